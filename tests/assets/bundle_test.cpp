// The asset container end to end: folders made into containers by the real gcpack, loaded by
// the engine, with native kinds registered the way the game's subsystems register theirs.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/SceneLoad.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/TextureAsset.h"
#include "platform/skeleton/SkeletonAnimation.h"
#include "platform/skeleton/SkeletonAsset.h"
#include "tests/assets/support/Bundles.h"
#include "tests/support/TempFolder.h"

namespace {

using engine::AssetBundle;
using engine::AssetCast;

// A component with one field for each shape of value the cases check: a number, text, a vector, a
// colour, a list, a reference to an object and a reference to an asset. The target is a weak
// pointer, so a Mover does not keep the object it points at alive, and readers must lock it first.
struct Mover : engine::Copyable<Mover> {
  double speed = 0;
  std::string label;
  engine::Vector3 offset{0, 0, 0};
  engine::Color tint;
  std::vector<int> steps;
  int count = 0;
  std::weak_ptr<engine::GameObject> target;
  engine::AssetRef icon;
};

// A plain data asset with no object tree behind it. Its list of slots is what lets the clone check
// tell a deep copy from a shared one.
struct Formation : engine::DataAsset {
  std::string name;
  std::vector<engine::Vector3> slots;
  float spacing = 0;
};

// Runs before each case, but the guard covers just the two kinds declared here. The texture
// decoder and the skeleton kinds are registered again on every call, so those two functions have
// to tolerate repeats within one process.
void RegisterKinds() {
  engine::RegisterTextureDecoder();
  skeleton::RegisterSkeletonKinds();
  static bool done = false;  // once per process: all cases may share one
  if (done) return;
  done = true;
  auto& reg = engine::TypeRegistry::Instance();
  // The strings are the keys that matter: packed data finds the kind and its fields through them,
  // and so do GetField and SetField. Renaming a C++ member is harmless as long as its string stays
  // the same.
  reg.RegisterComponent<Mover>("Mover")
      .Field("speed", &Mover::speed)
      .Field("label", &Mover::label)
      .Field("offset", &Mover::offset)
      .Field("tint", &Mover::tint)
      .Field("steps", &Mover::steps)
      .Field("count", &Mover::count)
      .Field("target", &Mover::target)
      .Field("icon", &Mover::icon);
  reg.RegisterData<Formation>("Formation")
      .Field("name", &Formation::name)
      .Field("slots", &Formation::slots)
      .Field("spacing", &Formation::spacing);
}

// Each case gets its own fixture object, so its own temporary folder and a freshly packed
// container at path. The engine and the type registry are process-wide singletons and are shared
// between cases.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is virtual, so time moves with the frames a case runs and not with the wall clock.
    // The cases that count frames depend on this.
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
    RegisterKinds();
    path = tmp / "basic.ab";
    // A fatal failure here makes gtest skip the body of the case, so no case runs against a
    // container that was not built.
    ASSERT_EQ(GcpackBundle("basic", path), 0);
  }
  // The engine outlives the fixture, so it is shut down after every case to keep objects and
  // pending loads from reaching the next one.
  void TearDown() override { engine::Engine::Instance().Shutdown(); }

  TempFolder tmp;
  std::string path;
};

TEST_F(BundleTest, TemplateFieldsComeBackTypedAndReferencesResolve) {
  auto b = AssetBundle::LoadFromFile(path);
  ASSERT_TRUE(b);
  // The name is spelled here in a different case from the one other cases use for the same asset,
  // which pins down that lookup by name ignores case.
  auto t = AssetCast<engine::TemplateAsset>(b->LoadAsset("assets/test/units/SOLDIER.prefab"));
  ASSERT_TRUE(t);
  const engine::GameObject& root = *t->root;
  EXPECT_TRUE(root.IsTemplate());
  EXPECT_EQ(root.Name(), "Soldier");
  EXPECT_EQ(root.Tag(), "Unit");
  EXPECT_EQ(root.transform().LocalPosition(), engine::Vector3(1, 2, 3));
  // The angle is allowed an error of 0.001, while the position above must compare equal.
  EXPECT_NEAR(root.transform().LocalEulerAngles().y, 90, 1e-3);
  auto mover = root.GetComponent<Mover>();
  ASSERT_TRUE(mover);
  EXPECT_EQ(mover->speed, 2.5);
  EXPECT_EQ(mover->label, "front");
  EXPECT_EQ(mover->offset, engine::Vector3(0, 1, 0));
  // The extra parentheses are for the preprocessor: without them the commas inside the braces
  // would split the value into several macro arguments. The list below needs them for the same
  // reason.
  EXPECT_EQ(mover->tint, (engine::Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(mover->steps, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(mover->count, 7);
  // A resolved reference carries both the name it was written with and the loaded object, so each
  // is checked separately.
  EXPECT_EQ(mover->icon.name, "Assets/Test/units/flag");
  // An asset reference names an asset of the same bundle, loaded with the template.
  auto icon = AssetCast<engine::TextureAsset>(mover->icon.asset);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->texture->Width(), 2);
  engine::Transform* tip = root.transform().Find("Weapon/Tip");
  ASSERT_TRUE(tip);
  // The reference must lead to the very object inside this template's own tree, so the addresses
  // are compared and not the names.
  EXPECT_EQ(mover->target.lock().get(), tip->game_object());
  // Weapon is switched off, yet the search for Weapon/Tip above passed through it: Find does not
  // skip inactive objects.
  EXPECT_FALSE(root.transform().Find("Weapon")->game_object()->ActiveSelf());

  // A kind nobody registered keeps its fields by name.
  auto marker = root.GetComponent<engine::RecordComponent>();
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->data.kind, "Marker");
  auto& reg = engine::TypeRegistry::Instance();
  EXPECT_EQ(reg.GetField(*marker, "note"), engine::Value("kept by name"));
  EXPECT_EQ(reg.GetField(*marker, "where"), engine::Value(engine::Vector3(4, 5, 6)));
  // And field access by name reaches native fields too.
  EXPECT_EQ(reg.GetField(*mover, "count"), engine::Value(7));
  // The field is a double and the value an integer, so the write converts it: 4 is stored as 4.0.
  // Text is refused just below, and SetField reports that by returning false.
  EXPECT_TRUE(reg.SetField(*mover, "speed", engine::Value(4)));
  EXPECT_EQ(mover->speed, 4.0);
  EXPECT_FALSE(reg.SetField(*mover, "speed", engine::Value("fast")));
  EXPECT_FALSE(reg.SetField(*mover, "no_such_field", engine::Value(1)));
  // Reading an unknown field gives an empty value and no error, so a caller has to test for it.
  EXPECT_TRUE(reg.GetField(*mover, "no_such_field").IsNone());
}

TEST_F(BundleTest, InstantiatePointsReferencesAtTheCopy) {
  auto b = AssetBundle::LoadFromFile(path);
  auto t = AssetCast<engine::TemplateAsset>(b->LoadAsset("Assets/Test/units/soldier.prefab"));
  ASSERT_TRUE(t);
  // Created outside the template's tree, this object serves further down as a target that copying
  // must not redirect.
  auto outside = engine::GameObject::Create("Outside");
  auto copy = engine::InstantiateTemplate(*t->root);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Name(), "Soldier(Clone)");
  auto mover = copy->GetComponent<Mover>();
  ASSERT_TRUE(mover);
  // In the template, target leads to the template's own Tip. After copying it must lead to the
  // copy's Tip, or scripts on the copy would move parts of the template.
  EXPECT_EQ(mover->target.lock().get(), copy->transform().Find("Weapon/Tip")->game_object());
  auto marker = copy->GetComponent<engine::RecordComponent>();
  // Record components get the same treatment as native ones: the reference stored in the field
  // named self now leads to the root of the copy.
  EXPECT_EQ(marker->data.Find("self")->Get<engine::ObjectRef>()->object.lock().get(), copy.get());

  // A reference out of the copied tree is left as it was.
  mover->target = outside;
  // This time the source is a live object and not a template. Its target lies outside the tree
  // being copied, so there is no counterpart to redirect to and the second copy shares it.
  auto second = engine::Instantiate(*copy);
  EXPECT_EQ(second->GetComponent<Mover>()->target.lock(), outside);
  // The template itself is untouched.
  EXPECT_EQ(t->root->GetComponent<Mover>()->target.lock().get(),
            t->root->transform().Find("Weapon/Tip")->game_object());
}

TEST_F(BundleTest, DataAssetsTextTexturesAndTheDependencyLists) {
  auto b = AssetBundle::LoadFromFile(path);
  auto f = AssetCast<Formation>(b->LoadAsset("Assets/Test/units/formation.asset"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->name, "wedge");
  ASSERT_EQ(f->slots.size(), 3u);
  EXPECT_EQ(f->slots[1], engine::Vector3(1, 0, -1));
  EXPECT_EQ(f->spacing, 1.5f);
  // CloneData hands back the base type, so the cast also proves that the clone has the same
  // concrete kind.
  auto clone = std::dynamic_pointer_cast<Formation>(engine::TypeRegistry::Instance().CloneData(*f));
  ASSERT_TRUE(clone);
  // Writing 9 into the clone's first slot must leave the original's x at 0. If the two shared one
  // list, the next check would read 9.
  clone->slots[0].x = 9;
  EXPECT_EQ(f->slots[0].x, 0);
  EXPECT_EQ(clone->name, "wedge");

  EXPECT_EQ(b->LoadTextAsset("Assets/Test/units/notes.txt")->Text(), "first line\nsecond line\n");
  auto tex = AssetCast<engine::TextureAsset>(b->LoadAsset("Assets/Test/units/flag"));
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->Kind(), engine::AssetKind::Texture);
  ASSERT_TRUE(tex->texture);
  EXPECT_EQ(tex->texture->Width(), 2);
  EXPECT_EQ(tex->texture->Height(), 2);
  // A placeholder could also have a size, so this check is what shows that a real picture was
  // decoded.
  EXPECT_FALSE(tex->texture->IsPlaceholder());
  EXPECT_FALSE(b->LoadTextAsset("Assets/Test/units/flag"));  // not text

  // The dependency list: one packed list of strings (flag -106, count, then strings).
  auto dep = b->LoadTextAsset("assets/test/units/soldier.prefab@dep.bytes");
  ASSERT_TRUE(dep);
  // 0x96 read as a signed byte is 150 - 256 = -106, the flag. The bytes 2 0 are the count, low
  // byte first, and 17 0 is the length of the first string: -common.prefab.ab has 17 characters,
  // which therefore fill bytes 6 up to 23.
  const std::vector<uint8_t> expect_head = {0x96, 2, 0, 0x90, 17, 0};
  EXPECT_EQ(std::vector<uint8_t>(dep->bytes.begin(), dep->bytes.begin() + 6), expect_head);
  EXPECT_EQ(std::string(dep->bytes.begin() + 6, dep->bytes.begin() + 23), "-common.prefab.ab");
  // This second list covers references inside the same bundle. The template's icon points at flag,
  // so that name has to appear in it; the rest of the text is not checked.
  auto internal = b->LoadTextAsset("assets/test/units/soldier.prefab@depinternal.bytes");
  ASSERT_TRUE(internal);
  EXPECT_NE(internal->Text().find("Assets/Test/units/flag"), std::string::npos);

  EXPECT_EQ(b->GetAllScenePaths(), std::vector<std::string>{"Assets/Test/level.scene"});
  EXPECT_EQ(b->GetAllAssetNames().size(), 6u);
}

TEST_F(BundleTest, SameObjectUntilUnloadAndUnloadDestroysOnlyWhenAsked) {
  auto b = AssetBundle::LoadFromFile(path);
  auto a1 = b->LoadAsset("Assets/Test/units/soldier.prefab");
  // Equality of shared pointers means the same object, so a repeated load is answered from the
  // bundle and not decoded again.
  EXPECT_EQ(b->LoadAsset("Assets/Test/units/soldier.prefab"), a1);
  auto all = b->LoadAllAssets();
  EXPECT_EQ(all.size(), 6u);
  // Loading everything also reuses what was loaded singly before, so there is no second copy of
  // the template.
  EXPECT_TRUE(std::find(all.begin(), all.end(), a1) != all.end());
  EXPECT_FALSE(b->LoadAsset("Assets/Test/missing"));

  // With false, the bundle stops answering loads but the assets it already handed out stay usable.
  b->Unload(false);
  EXPECT_FALSE(a1->IsDestroyed());
  EXPECT_FALSE(b->LoadAsset("Assets/Test/units/soldier.prefab"));

  // The same file can be opened again after an unload. The new bundle builds new objects, and a1
  // is still held here, so the inequality below compares two live addresses.
  auto b2 = AssetBundle::LoadFromFile(path);
  auto a2 = AssetCast<engine::TemplateAsset>(b2->LoadAsset("Assets/Test/units/soldier.prefab"));
  EXPECT_NE(a2, a1);
  // With true, the assets are destroyed together with the object tree of the template. The shared
  // pointer still keeps the memory readable, which is why IsDestroyed can be asked afterwards.
  b2->Unload(true);
  EXPECT_TRUE(a2->IsDestroyed());
  EXPECT_TRUE(a2->root->IsDestroyed());
  // AssetCast gives none for a destroyed asset even though the pointer is not null. Converting to
  // the base type first makes the call look like a normal one on a LoadAsset result.
  EXPECT_FALSE(AssetCast<engine::TemplateAsset>(std::shared_ptr<engine::Asset>(a2)));
}

TEST_F(BundleTest, BackgroundLoadsTakeTheSameFramesEveryRun) {
  auto& eng = engine::Engine::Instance();
  // The counter is process-wide and includes files opened by earlier cases, so only its growth is
  // compared.
  int64_t opened = AssetBundle::FilesOpened();
  // Every load reads in one frame and hands over in the next.
  auto op = AssetBundle::LoadFromFileAsync(path);
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(op->Progress(), 0.0f);
  eng.Frame();
  // After one frame the bytes are read, which counts as half way; the result is handed over in the
  // second frame. Progress therefore goes 0, 0.5, 1.
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(op->Progress(), 0.5f);
  eng.Frame();
  ASSERT_TRUE(op->IsDone());
  EXPECT_EQ(op->Progress(), 1.0f);
  ASSERT_TRUE(op->bundle());
  EXPECT_EQ(AssetBundle::FilesOpened(), opened + 1);

  auto all = op->bundle()->LoadAllAssetsAsync();
  EXPECT_FALSE(all->IsDone());
  eng.Frame();
  EXPECT_FALSE(all->IsDone());
  EXPECT_EQ(all->Progress(), 0.5f);
  eng.Frame();
  ASSERT_TRUE(all->IsDone());
  EXPECT_EQ(all->allAssets().size(), 6u);
  // A single load after the background one must return the object from that list, so both ways of
  // loading share one cache. The index 1 ties the check to the order of assets in the container.
  EXPECT_EQ(op->bundle()->LoadAsset("Assets/Test/units/formation.asset"), all->allAssets()[1]);

  auto one = op->bundle()->LoadAssetAsync("Assets/Test/units/soldier.prefab");
  eng.RunFrames(2);
  ASSERT_TRUE(one->IsDone());
  EXPECT_EQ(one->asset(), op->bundle()->LoadAsset("Assets/Test/units/soldier.prefab"));

  // An unknown name is not an error that hangs the request: it finishes like any other, with no
  // asset in it.
  auto missing = op->bundle()->LoadAssetAsync("nothing");
  eng.RunFrames(2);
  EXPECT_TRUE(missing->IsDone());
  EXPECT_FALSE(missing->asset());
}

TEST_F(BundleTest, SceneReplacesTheOldObjectsButNotTheKeptOnes) {
  auto old_one = engine::GameObject::Create("OldThing");
  auto kept = engine::GameObject::Create("Kept");
  engine::DontDestroyOnLoad(kept);
  // The bundle is not passed to the scene load below, but it must be open beforehand, since the
  // scene is asked for by name alone.
  auto b = AssetBundle::LoadFromFile(path);
  auto op = engine::SceneLoad::LoadSceneAsync("assets/test/LEVEL.scene");
  auto& eng = engine::Engine::Instance();
  int frames = 0;
  // The limit of 10 frames turns a load that does not finish into a failed assertion and not an
  // endless loop.
  while (!op->IsDone() && frames < 10) {
    eng.Frame();
    ++frames;
  }
  ASSERT_TRUE(op->IsDone());
  EXPECT_FALSE(op->failed());
  EXPECT_EQ(frames, 2);  // polled between frames: the change applies at the hand-over
  auto& scene = engine::Scene::Instance();
  EXPECT_EQ(scene.ActiveSceneName(), "Assets/Test/level.scene");
  EXPECT_TRUE(old_one->IsDestroyed());
  EXPECT_FALSE(kept->IsDestroyed());
  auto hero = scene.Find("Hero");
  ASSERT_TRUE(hero);
  EXPECT_TRUE(hero->transform().Find("Shield"));
  // References in a scene may point from one of its objects to another, so they can be resolved
  // only once both objects exist.
  EXPECT_EQ(hero->GetComponent<Mover>()->target.lock(), scene.Find("Ground"));

  auto bad = engine::SceneLoad::LoadSceneAsync("Assets/Test/nowhere");
  eng.RunFrames(2);
  // A failed scene load still reports itself done, so waiting code must look at failed() before it
  // relies on the new scene.
  EXPECT_TRUE(bad->IsDone());
  EXPECT_TRUE(bad->failed());
  EXPECT_NE(bad->error().find("Assets/Test/nowhere"), std::string::npos);
}

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened comes back as an
// empty vector, with no other signal.
std::vector<uint8_t> ReadBytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// caller opens the file again.
void WriteBytes(const std::string& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST_F(BundleTest, BadContainersGiveNoneAndOneLineNamingThePath) {
  std::vector<uint8_t> good = ReadBytes(path);
  std::vector<uint8_t> corrupt_kind = good;
  corrupt_kind[16] = 99;  // first entry's kind
  std::vector<uint8_t> huge_count = good;
  // Filling the three low bytes of the little-endian count claims at least 16,777,215 entries in a
  // file of ordinary size. The loader has to refuse that from the size alone.
  huge_count[8] = 0xff, huge_count[9] = 0xff, huge_count[10] = 0xff;
  std::vector<uint8_t> bad_offset = good;
  // The sum gives position 43. With 0x7f in the top byte the offset is enormous but still positive
  // as a signed number, so a test for negative values would not catch it.
  bad_offset[16 + 3 + 17 + 7] = 0x7f;  // high byte of the first entry's offset
  // Each entry pairs the bytes of a damaged file with a fragment that its log line must contain,
  // so a file refused for the wrong reason fails as well.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  } cases[] = {
      {"empty.ab", {}, "empty file"},
      {"magic.ab", {'N', 'O', 'P', 'E', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not an asset bundle"},
      {"header.ab", std::vector<uint8_t>(good.begin(), good.begin() + 10), "truncated"},
      {"table.ab", std::vector<uint8_t>(good.begin(), good.begin() + 100), "beyond the data"},
      {"kind.ab", corrupt_kind, "unknown kind"},
      {"count.ab", huge_count, "beyond the data"},
      {"offset.ab", bad_offset, "beyond the data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = tmp / c.name;
    WriteBytes(p, c.bytes);
    // Declared inside the loop so that each file starts with an empty log and must produce exactly
    // one line of its own.
    EngineLog log;
    EXPECT_FALSE(AssetBundle::LoadFromFile(p));
    // This must be fatal, because the checks below index the first line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("GE_EXC [AssetBundle] " + p), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(c.why), std::string::npos) << log.lines()[0];
  }
  EngineLog log;
  EXPECT_FALSE(AssetBundle::LoadFromFile(tmp / "absent.ab"));
  EXPECT_EQ(log.Count("absent.ab"), 1);
}

TEST_F(BundleTest, EveryCutAndEveryFlippedByteIsSafe) {
  // Any prefix of a container either opens or is refused; what opens loads or refuses each
  // asset without crashing, and so does a container with any one byte changed.
  std::vector<uint8_t> good = ReadBytes(path);
  EngineLog log;
  // Starts at 0, so the empty container is among the prefixes tried.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    auto b = AssetBundle::LoadFromMemory(std::vector<uint8_t>(good.begin(), good.begin() + cut), "cut");
    if (b) b->LoadAllAssets();
  }
  int opened = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<uint8_t> bytes = good;
    // XOR with a value other than zero changes every byte it meets: 0x00 becomes 0xA5 and 0xA5
    // becomes 0x00. No round of the loop runs on unchanged data.
    bytes[i] ^= 0xA5;
    auto b = AssetBundle::LoadFromMemory(bytes, "flip");
    if (!b) continue;
    ++opened;
    b->LoadAllAssets();
    for (const auto& s : b->GetAllScenePaths()) (void)s;
  }
  // Without this the loop could pass by refusing every container and would not have tested any
  // loading of assets.
  EXPECT_GT(opened, 0);
  // A payload broken inside an object tree: the bundle opens, the asset is refused with one
  // line naming bundle and asset.
  std::vector<uint8_t> bytes = good;
  // Opened from the undamaged bytes just to learn where the template's payload lies. An entry's
  // offset counts from data_start, so the two are added to get a position in the file.
  auto b0 = AssetBundle::LoadFromMemory(bytes, "probe");
  ASSERT_TRUE(b0);
  engine::AssetBundle::Entry* e = b0->FindEntry("Assets/Test/units/soldier.prefab");
  size_t at = b0->data_start() + e->info.offset;
  bytes[at] = 0xff, bytes[at + 1] = 0xff;  // object count far beyond the payload
  auto b = AssetBundle::LoadFromMemory(bytes, "broken.ab");
  // The bundle must still open, since the damage is inside a payload and comes to light when that
  // asset is loaded.
  ASSERT_TRUE(b);
  // A new log is needed because the outer one has already collected lines from the loops above.
  EngineLog one;
  EXPECT_FALSE(b->LoadAsset("Assets/Test/units/soldier.prefab"));
  ASSERT_EQ(one.lines().size(), 1u);
  EXPECT_NE(one.lines()[0].find("broken.ab [Assets/Test/units/soldier.prefab]"), std::string::npos);
}

TEST_F(BundleTest, TexturesDecodeToPixelsAndACorruptOneIsRefusedWithOneLine) {
  // The fixture's picture, whole and cut after its header (gcpack only checks the signature).
  std::string src = tmp / "pictures";
  ASSERT_EQ(::system(("mkdir -p '" + src + "'").c_str()), 0);
  std::string png = ReadWholeFile(FixtureDir("basic") + "/units/flag.png");
  WriteWholeFile(src + "/good.png", png);
  // A PNG has an 8-byte signature and a 25-byte header chunk, 33 bytes in all. Keeping 40 leaves
  // the size readable but cuts inside the start of the next chunk, before any pixel data.
  WriteWholeFile(src + "/cut.png", png.substr(0, 40));
  std::string out;
  ASSERT_EQ(GcpackBundle(src, tmp / "pictures.ab", &out), 0) << out;

  auto b = AssetBundle::LoadFromFile(tmp / "pictures.ab");
  ASSERT_TRUE(b);
  // The same picture decoded straight from its file gives the pixels to compare with, so no
  // colours are written into the test.
  auto reference = engine::Texture::LoadFile(FixtureDir("basic") + "/units/flag.png");
  auto good = AssetCast<engine::TextureAsset>(b->LoadAsset("good"));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->texture->Name(), tmp / "pictures.ab" + std::string(" [good]"));
  // Fatal on purpose: the loop below indexes both lists by the reference's size.
  ASSERT_EQ(good->texture->Pixels().size(), reference->Pixels().size());
  for (size_t i = 0; i < reference->Pixels().size(); ++i) {
    EXPECT_EQ(good->texture->Pixels()[i].r, reference->Pixels()[i].r) << i;
    EXPECT_EQ(good->texture->Pixels()[i].a, reference->Pixels()[i].a) << i;
  }

  EngineLog log;
  EXPECT_FALSE(b->LoadAsset("cut"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("pictures.ab [cut]"), std::string::npos) << log.lines()[0];

  // The same through a background load: decoded on the loader thread, handed over whole.
  auto b2 = AssetBundle::LoadFromFile(tmp / "pictures.ab");
  auto req = b2->LoadAssetAsync("good");
  // Bounded at 100 frames, so a request that does not complete fails the assertion below.
  for (int i = 0; i < 100 && !req->IsDone(); ++i) engine::Engine::Instance().RunFrames(1);
  ASSERT_TRUE(req->IsDone());
  auto bg = AssetCast<engine::TextureAsset>(req->asset());
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->texture->Width(), 2);
}

TEST_F(BundleTest, SkeletonsDecodeToSkeletonDataAndACorruptOneIsRefusedWithOneLine) {
  // A skeleton described in JSON (stored as its file), bytes that are not one, and a template
  // whose skeleton component names the good one and starts it on a skin and an animation.
  std::string src = tmp / "skeletons";
  ASSERT_EQ(::system(("mkdir -p '" + src + "'").c_str()), 0);
  // The packer drops the last extension from the asset's name: good.skel.json is loaded as
  // good.skel, and cut.skel.bytes as cut.skel.
  WriteWholeFile(src + "/good.skel.json",
                 R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "a"}],
                     "skins": {"default": {"s": {"a": {"width": 2, "height": 4}}}, "sk_run": {"s": {"a": {"width": 3}}}},
                     "animations": {"animation": {"duration": 0.5,
                       "bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 30}]}}}}})");
  WriteWholeFile(src + "/cut.skel.bytes", "not a skeleton");
  WriteWholeFile(src + "/unit.prefab.json",
                 R"({"name": "unit", "components": [{"kind": "SkeletonAnimation", "skeleton": {"asset": "good.skel"},
                     "skin": "sk_run", "animation": "animation", "loop": false, "time_scale": 2}]})");
  WriteWholeFile(src + "/lost.prefab.json",
                 R"({"name": "lost", "components": [{"kind": "SkeletonAnimation", "skeleton": {"asset": "none.skel"}}]})");
  std::string out;
  ASSERT_EQ(GcpackBundle(src, tmp / "skeletons.ab", &out), 0) << out;
  auto b = AssetBundle::LoadFromFile(tmp / "skeletons.ab");
  ASSERT_TRUE(b);

  auto good = AssetCast<skeleton::SkeletonAsset>(b->LoadAsset("good.skel"));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->Kind(), engine::AssetKind::Skeleton);
  ASSERT_TRUE(good->data);
  EXPECT_EQ(good->data->slots.size(), 1u);
  EXPECT_TRUE(good->data->FindAnimation("animation"));

  auto unit = AssetCast<engine::TemplateAsset>(b->LoadAsset("unit.prefab"));
  ASSERT_TRUE(unit);
  auto live = engine::InstantiateTemplate(*unit->root);
  auto anim = live->GetComponent<skeleton::SkeletonAnimation>();
  // HasData is tested after the pointer in the same assertion, so a missing component fails here
  // and is not dereferenced.
  ASSERT_TRUE(anim && anim->HasData());
  EXPECT_EQ(anim->Data(), good->data);  // shared with the bundle's asset, not decoded again
  EXPECT_EQ(anim->skeleton()->SkinName(), "sk_run");
  EXPECT_EQ(anim->time_scale, 2);
  ASSERT_TRUE(anim->state().GetCurrent(0));
  EXPECT_EQ(anim->state().GetCurrent(0)->animation->name, "animation");
  EXPECT_FALSE(anim->state().GetCurrent(0)->loop);

  EngineLog log;
  EXPECT_FALSE(b->LoadAsset("cut.skel"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("skeletons.ab [cut.skel]"), std::string::npos) << log.lines()[0];
  // A reference to a skeleton the bundle does not hold: the template loads without one.
  auto lost = AssetCast<engine::TemplateAsset>(b->LoadAsset("lost.prefab"));
  ASSERT_TRUE(lost);
  // A broken reference costs just the skeleton and one log line. Users of the component must ask
  // HasData before they touch its state.
  EXPECT_FALSE(lost->root->GetComponent<skeleton::SkeletonAnimation>()->HasData());
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[1].find("no asset none.skel in the bundle"), std::string::npos) << log.lines()[1];
}

// Uses no fixture, since it runs only the packer and loads nothing into the engine.
TEST(GcpackBundle, RefusesMistakesInTheSourceFolder) {
  struct Case {
    const char* file;
    const char* content;
    const char* message;
  } cases[] = {
      {"a.prefab.json", "{\"components\": [{\"speed\": 1}]}", "needs a \"kind\""},
      {"a.prefab.json", "{\"components\": [{\"kind\": \"K\", \"t\": {\"ref\": \"Nope\"}}]}", "names no object"},
      {"a.prefab.json", "{not json", "a.prefab.json"},
      {"a.scene.json", "[]", "a scene is"},
      {"a.png", "not a picture", "not a png file"},
      {"a.wav", "RIFF....JUNK", "not a wav file"},
  };
  for (const Case& c : cases) {
    // The content is part of the trace because several cases share the file name a.prefab.json.
    SCOPED_TRACE(c.file + std::string(" ") + c.content);
    // A new folder for each case, so a container left by one could not upset the check for a
    // missing output in the next.
    TempFolder tmp;
    std::string src = tmp / "src";
    ASSERT_EQ(::system(("mkdir -p '" + src + "'").c_str()), 0);
    WriteWholeFile(src + "/" + c.file, c.content);
    std::string out;
    EXPECT_EQ(GcpackBundle(src, tmp / "out.ab", &out), 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // A refused folder must leave no container behind, or a later step could pick up a partial
    // one.
    EXPECT_FALSE(Exists(tmp / "out.ab"));
  }
}

}  // namespace
