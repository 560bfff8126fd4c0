// The template manager and its requests against the sample game's bundles.
#include <gtest/gtest.h>

#include <fstream>

#include "client/assets/AsyncLoadABRequest.h"
#include "client/assets/AsyncLoadPrefabRequest.h"
#include "client/assets/GCPrefab.h"
#include "client/assets/GCSceneMgr.h"
#include "client/config/GCHelp.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "tests/assets/support/ClientAssets.h"

namespace {

using engine::AssetBundle;

// Stands in for a game component in the sample bundles. Its hp value is what the cases read to
// tell that a template or scene arrived with its own fields filled in.
struct UnitInfo : engine::Copyable<UnitInfo> {
  int hp = 0;
  float speed = 0;
  engine::AssetRef banner;
  std::weak_ptr<engine::GameObject> watch;
};

// The registry belongs to the process and outlives each case, so the guard keeps the kind from
// being registered twice.
void RegisterUnitInfo() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::TypeRegistry::Instance().RegisterComponent<UnitInfo>("UnitInfo")
      .Field("hp", &UnitInfo::hp)
      .Field("speed", &UnitInfo::speed)
      .Field("banner", &UnitInfo::banner)
      .Field("watch", &UnitInfo::watch);
}

// Gives null when the object is none, is not a template or has been destroyed, so a case can
// assert on the result directly.
std::shared_ptr<engine::GameObject> RootOf(const GCPrefab::Object& o) {
  auto t = engine::AssetCast<engine::TemplateAsset>(o);
  return t ? t->root : nullptr;
}

// The base class sets up first, then the kind is registered and the bundles are built, all before
// a case loads anything. The reference to the manager is bound even earlier, when the fixture is
// constructed, and every case shares that one instance.
class PrefabTest : public ClientAssetsTest {
 protected:
  void SetUp() override {
    ClientAssetsTest::SetUp();
    RegisterUnitInfo();
    AllBundles();
  }
  GCPrefab& prefab = GCPrefab::Instance();
};

TEST_F(PrefabTest, SyncLoadReadsDependenciesAndCachesTheSameObject) {
  int64_t opened = AssetBundle::FilesOpened();
  auto soldier = prefab.LoadPrefab("units/soldier.prefab.ab");
  auto root = RootOf(soldier);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Name(), "Soldier");
  EXPECT_EQ(root->GetComponent<UnitInfo>()->hp, 120);
  EXPECT_EQ(AssetBundle::FilesOpened(), opened + 3);  // the template's bundle and its two dependencies
  EXPECT_TRUE(prefab.GetLoadedAB("-common.prefab.ab"));
  EXPECT_TRUE(prefab.GetLoadedAB("units/army.prefab.ab"));
  // The key is the bundle path without its .ab ending, so a lookup with the full path would find
  // nothing.
  EXPECT_EQ(prefab.prefab_dict.count("units/soldier.prefab"), 1u);

  // The second load must return the same object and leave the count of opened files at three.
  EXPECT_EQ(prefab.LoadPrefab("units/soldier.prefab.ab"), soldier);
  EXPECT_EQ(AssetBundle::FilesOpened(), opened + 3);
  EXPECT_EQ(GeExcCount(), 0) << Log();

  // A public path reads the public folder and the public asset name.
  auto common = RootOf(prefab.LoadPrefab("-common.prefab.ab"));
  ASSERT_TRUE(common);
  EXPECT_EQ(common->Name(), "Common");
  // The leading dash selects the public side, both for the folder on disk here and for the asset
  // name inside the bundle below.
  EXPECT_EQ(prefab.GetABFilePath("-common.prefab.ab"), tmp / "public/-common.prefab.ab");
  EXPECT_EQ(prefab.GetAssetNameInAB("-ui/a.tpl"), "Assets/Resources/Public/OperatingSystem/-ui/a.tpl");
  EXPECT_EQ(prefab.GetAssetNameInAB("ui/a.tpl"), "Assets/Resources/Private/sample/OperatingSystem/ui/a.tpl");

  // A data asset loads through the same path.
  auto wedge = prefab.LoadAB("units/army.prefab.ab")->LoadAsset("Assets/Resources/Private/sample/OperatingSystem/units/wedge.asset");
  ASSERT_TRUE(wedge);
  EXPECT_EQ(wedge->Kind(), engine::AssetKind::DataAsset);
}

TEST_F(PrefabTest, WarningsPathsWithoutExtensionAndFolders) {
  // With the flag off a synchronous load still works, but each call writes one line to the log.
  prefab.SetSyncLoadPrefabFlag(false);
  EXPECT_TRUE(prefab.LoadPrefab("units/soldier.prefab.ab"));
  EXPECT_EQ(LogCount("GE_EXC SyncLoadPrefabFlag [units/soldier.prefab.ab]"), 1);
  EXPECT_FALSE(prefab.LoadPrefab("no_extension"));
  // Two calls, so two flag lines. The path without an extension returns none and adds no line of
  // its own.
  EXPECT_EQ(GeExcCount(), 2);  // the flag warning only

  // One folder is given with its closing slash and one without. The setter adds the slash only
  // where it is missing, so file paths can be built by plain joining.
  prefab.SetWRLDFolder("/a/pub/", "/a/priv");
  EXPECT_EQ(prefab.wrld_public_folder, "/a/pub/");
  EXPECT_EQ(prefab.wrld_private_folder, "/a/priv/");
}

TEST_F(PrefabTest, MissingDependencyIsNotCachedAndIsRetried) {
  // The file is moved aside and not deleted, so that it can be put back for the second attempt.
  std::rename(Private("units/army.prefab.ab").c_str(), (tmp / "army.keep").c_str());
  EXPECT_FALSE(prefab.LoadPrefab("units/soldier.prefab.ab"));
  EXPECT_EQ(LogCount("GE_EXC [GCPrefab] [units/soldier.prefab.ab] UnknownDependentPrefab[units/army.prefab.ab]"), 1)
      << Log();
  // Caching the failure would make the retry below return none even after the file is back.
  EXPECT_EQ(prefab.prefab_dict.count("units/soldier.prefab"), 0u);

  std::rename((tmp / "army.keep").c_str(), Private("units/army.prefab.ab").c_str());
  EXPECT_TRUE(RootOf(prefab.LoadPrefab("units/soldier.prefab.ab")));
}

TEST_F(PrefabTest, RemovingUnloadsAndDestroys) {
  auto soldier = prefab.LoadPrefab("units/soldier.prefab.ab");
  auto root = RootOf(soldier);
  // Removal destroys the template and drops its own bundle. The dependencies remain because other
  // templates may still use them.
  prefab.RemoveLoaderPrefab("units/soldier.prefab.ab");
  EXPECT_TRUE(soldier->IsDestroyed());
  EXPECT_TRUE(root->IsDestroyed());
  EXPECT_FALSE(prefab.GetLoadedAB("units/soldier.prefab.ab"));
  EXPECT_TRUE(prefab.GetLoadedAB("units/army.prefab.ab"));  // dependencies stay

  auto again = prefab.LoadPrefab("units/soldier.prefab.ab");
  EXPECT_TRUE(RootOf(again));
  // The destroyed object is still held by soldier, so its address cannot be reused and the
  // inequality really means a new object.
  EXPECT_NE(again, soldier);
  prefab.Stop();
  EXPECT_TRUE(prefab.ab_dict.empty());
  EXPECT_TRUE(prefab.prefab_dict.empty());
  EXPECT_TRUE(again->IsDestroyed());
}

TEST_F(PrefabTest, ConcurrentBundleLoadsOpenTheFileOnceAndCallEveryHandler) {
  int64_t opened = AssetBundle::FilesOpened();
  std::vector<std::string> calls;
  // The inner lambda copies who, because that parameter is gone once this function returns while
  // the handler runs frames later. The list of calls outlives the frames run here and can be taken
  // by reference.
  auto handler = [&](const char* who) {
    return GCPrefab::ABHandler::Of(who, [&calls, who](const std::shared_ptr<AsyncLoadABRequest>& r) {
      calls.push_back(std::string(who) + (r->ab ? ":bundle" : ":none"));
    });
  };
  prefab.AsyncLoadAB("units/army.prefab.ab", handler("first"));
  prefab.AsyncLoadAB("units/army.prefab.ab", handler("second"));
  // The second call joins the request that is already pending for the same path, which is why one
  // entry is left and the file is opened once.
  EXPECT_EQ(prefab.async_load_ab_request.size(), 1u);
  Frames(4);
  // Handlers run in the order in which they were added.
  EXPECT_EQ(calls, (std::vector<std::string>{"first:bundle", "second:bundle"}));
  EXPECT_EQ(AssetBundle::FilesOpened(), opened + 1);
  EXPECT_TRUE(prefab.async_load_ab_request.empty());
  // Cached now: a third load completes inside the call.
  prefab.AsyncLoadAB("units/army.prefab.ab", handler("third"));
  EXPECT_EQ(calls.back(), "third:bundle");
  EXPECT_EQ(AssetBundle::FilesOpened(), opened + 1);
}

// Collects what one request reports. Counters are used and not flags, so a handler that runs twice
// is noticed.
struct Recorded {
  std::vector<float> progress;
  int complete = 0;
  int errors = 0;
};

// Builds a request without starting it. The handlers keep the raw pointer, so rec must outlive
// every frame in which the request can still report.
std::shared_ptr<AsyncLoadPrefabRequest> Request(const std::string& path, Recorded* rec) {
  auto r = std::make_shared<AsyncLoadPrefabRequest>();
  r->ab_path = path;
  r->complete_eh = AsyncLoadPrefabRequest::CompleteEventHandler::Of(rec, [rec](const AsyncLoadPrefabRequest::Ptr&) { ++rec->complete; });
  r->progress_eh = AsyncLoadPrefabRequest::ProgressEventHandler::Of(
      rec, [rec](const AsyncLoadPrefabRequest::Ptr& q) { rec->progress.push_back(q->progress); });
  r->error_eh += AsyncLoadPrefabRequest::ErrorEventHandler::Of(rec, [rec](const AsyncLoadPrefabRequest::Ptr&) { ++rec->errors; });
  return r;
}

TEST_F(PrefabTest, TemplateRequestStepsThroughItsDependenciesAndTakesTheSameFramesEachRun) {
  Recorded rec;
  auto r = Request("units/soldier.prefab.ab", &rec);
  int start = engine::Time::Instance().FrameCount();
  prefab.AsyncLoadPrefab(r);
  int frames = 0;
  while (!rec.complete && frames < 50) Frames(1), ++frames;
  ASSERT_EQ(rec.complete, 1);
  ASSERT_TRUE(RootOf(r->prefab));
  EXPECT_EQ(RootOf(r->prefab)->Name(), "Soldier");
  EXPECT_EQ(rec.errors, 0);
  EXPECT_EQ(r->async_load_state, AsyncLoadPrefabState::None);
  // Each of the three bundles takes two frames to read and two for its assets, the template
  // asset two more: the same count on every run.
  EXPECT_EQ(frames, 14) << "started at frame " << start;
  std::vector<float> runs;
  // Repeated values are collapsed: 0.3, 0.8, 0.8, 0.8, 0.9 becomes 0.3, 0.8, 0.9. The check then
  // covers the order of the stages and not how long each lasts.
  for (float p : rec.progress)
    if (runs.empty() || runs.back() != p) runs.push_back(p);
  EXPECT_EQ(runs, (std::vector<float>{0.3f, 0.8f, 0.9f}));
  EXPECT_GE(std::count(rec.progress.begin(), rec.progress.end(), 0.8f), 3);

  // The same template again: done inside the call, the same object.
  Recorded again;
  auto r2 = Request("units/soldier.prefab.ab", &again);
  prefab.AsyncLoadPrefab(r2);
  EXPECT_EQ(again.complete, 1);
  EXPECT_EQ(r2->prefab, r->prefab);
  // The synchronous path finds the object that the background request stored, so both share one
  // cache.
  EXPECT_EQ(prefab.LoadPrefab("units/soldier.prefab.ab"), r->prefab);
}

TEST_F(PrefabTest, TemplateRequestFailures) {
  std::remove(Private("units/army.prefab.ab").c_str());
  Recorded dep;
  auto r = Request("units/soldier.prefab.ab", &dep);
  prefab.AsyncLoadPrefab(r);
  Frames(20);
  // A failed dependency still completes the request, with no template and without running the
  // error handlers. Callers have to check prefab in the complete handler.
  EXPECT_EQ(dep.complete, 1);
  EXPECT_FALSE(r->prefab);
  EXPECT_EQ(dep.errors, 0);
  EXPECT_EQ(LogCount("GE_EXC [AsyncLoadABRequest] LoadABError [units/army.prefab.ab]"), 1) << Log();

  // A bundle without the template asset: the error handlers run too.
  Recorded missing;
  auto m = Request("units/wedge.tpl.ab", &missing);
  // The moved file is a valid bundle under the wrong name: it opens, but the template asset its
  // path promises is not in it.
  std::rename(Private("sound/click.ab").c_str(), Private("units/wedge.tpl.ab").c_str());
  prefab.AsyncLoadPrefab(m);
  Frames(20);
  EXPECT_EQ(missing.complete, 1);
  EXPECT_EQ(missing.errors, 1);
  EXPECT_FALSE(m->prefab);
  EXPECT_EQ(LogCount("GE_EXC [AsyncLoadPrefabRequest] LoadMainAssetFailed [units/wedge.tpl.ab]"), 1) << Log();

  Recorded nodot;
  auto n = Request("nodot", &nodot);
  prefab.AsyncLoadPrefab(n);
  // No frames are run here, so a path without an extension has to complete inside the call itself.
  EXPECT_EQ(nodot.complete, 1);
  EXPECT_FALSE(n->prefab);
}

// Writing a std::string puts out its full length, zero bytes included, and the temporary stream is
// closed by the end of the statement.
void WriteBytes(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(PrefabTest, BadBundleFilesGiveOneLineAndNoneAndTheClientRunsOn) {
  std::string good = ReadWholeFile(Private("units/army.prefab.ab"));
  std::string corrupt = good;
  corrupt[5] = 9;  // the version
  // Covers a file cut in half, one with a changed version byte and one with no bytes at all. The
  // same log lines are expected for each.
  struct Case {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"cut.prefab.ab", good.substr(0, good.size() / 2)},
      {"corrupt.prefab.ab", corrupt},
      {"empty.prefab.ab", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(Private(c.file), c.bytes);
    // The log grows over the loop, so the total is compared with its value at the start of each
    // round. The two specific lines must account for the whole increase of 2.
    int before = GeExcCount();
    EXPECT_FALSE(prefab.LoadPrefab(c.file));
    EXPECT_EQ(LogCount(std::string("GE_EXC file_path(") + Private(c.file) + ") can not read from resource(" +
                       Private(c.file) + ")"), 1) << Log();
    EXPECT_EQ(LogCount(std::string("GE_EXC [GCPrefab] UnknownPrefab[") + c.file + "]"), 1);
    EXPECT_EQ(GeExcCount(), before + 2);

    Recorded rec;
    auto r = Request(c.file, &rec);
    // Goes for the same bad file through a request. Its own LoadABError line shows that the
    // earlier synchronous failure was not kept as the answer.
    prefab.AsyncLoadPrefab(r);
    Frames(5);
    EXPECT_EQ(rec.complete, 1);
    EXPECT_FALSE(r->prefab);
    EXPECT_EQ(LogCount(std::string("GE_EXC [AsyncLoadABRequest] LoadABError [") + c.file + "]"), 1);
  }
  // A bundle that holds no such template: none, cached as none, one line from nothing else.
  int before = GeExcCount();
  std::rename(Private("sound/click.ab").c_str(), Private("units/nothing.tpl.ab").c_str());
  EXPECT_FALSE(prefab.LoadPrefab("units/nothing.tpl.ab"));
  EXPECT_EQ(GeExcCount(), before);
  // Unlike a missing dependency, an asset absent from a readable bundle is remembered, so the key
  // exists with none as its value.
  EXPECT_EQ(prefab.prefab_dict.count("units/nothing.tpl"), 1u);
  // And the client goes on loading what is there.
  EXPECT_TRUE(RootOf(prefab.LoadPrefab("units/soldier.prefab.ab")));
  Frames(3);
}

TEST_F(PrefabTest, SoftDownloadsAreReadFromThePackage) {
  ASSERT_EQ(::system(("mkdir -p '" + tmp / "package" + "'").c_str()), 0);
  std::rename(Private("units/army.prefab.ab").c_str(), (tmp / "package/army_res.bytes").c_str());
  GCHelp& help = GCHelp::Instance();
  // The key is the full path the file would normally have, and the value is the name in the
  // package folder without its .bytes ending. The lookup below puts the two together.
  help.soft_download_dict[Private("units/army.prefab.ab")] = "army_res";
  EXPECT_EQ(help.GetAssetBundleRealPath(Private("units/army.prefab.ab")), tmp / "package/army_res.bytes");
  EXPECT_TRUE(RootOf(prefab.LoadPrefab("units/army.prefab.ab")));
  EXPECT_EQ(GeExcCount(), 0) << Log();
}

struct SceneRec {
  std::vector<float> progress;
  int complete = 0;
};

TEST_F(PrefabTest, SceneReplacesTheOldObjectsAndKeepsTheKeptOnes) {
  auto old_one = engine::GameObject::Create("OldThing");
  SceneRec rec;
  auto r = std::make_shared<AsyncLoadSceneRequest>();
  r->ab_path = "world.scene.ab";
  r->progress_eh = AsyncLoadSceneRequest::ProgressEventHandler::Of(
      &rec, [&rec](const AsyncLoadSceneRequest::Ptr& q) { rec.progress.push_back(q->progress); });
  r->complete_eh = AsyncLoadSceneRequest::CompleteEventHandler::Of(&rec, [&rec](const AsyncLoadSceneRequest::Ptr&) { ++rec.complete; });
  GCSceneMgr& mgr = GCSceneMgr::Instance();
  mgr.AsyncLoadScene(r);
  SceneRec ignored_rec;
  auto ignored = std::make_shared<AsyncLoadSceneRequest>();
  ignored->ab_path = "world.scene.ab";
  ignored->complete_eh = AsyncLoadSceneRequest::CompleteEventHandler::Of(&ignored_rec, [&](const AsyncLoadSceneRequest::Ptr&) { ++ignored_rec.complete; });
  // Sent while the first load is still running, so it is dropped: its complete handler must stay
  // at zero after all the frames.
  mgr.AsyncLoadScene(ignored);
  Frames(10);
  EXPECT_EQ(rec.complete, 1);
  EXPECT_EQ(ignored_rec.complete, 0);
  EXPECT_TRUE(r->success);
  EXPECT_FALSE(mgr.loading);
  ASSERT_FALSE(rec.progress.empty());
  bool in_scene = false;
  for (float p : rec.progress) {
    // The flag is not reset once progress reaches 0.9. From then on every value must lie between
    // 0.9 and 1, so a sequence such as 0.5, 0.9, 0.4 fails at its last step.
    if (p >= 0.9f) in_scene = true;
    if (in_scene) EXPECT_TRUE(p >= 0.9f && p <= 1.0f) << p;
    else EXPECT_LT(p, 0.9f);
  }
  EXPECT_TRUE(in_scene);
  EXPECT_EQ(r->progress, rec.progress.back());
  auto& scene = engine::Scene::Instance();
  EXPECT_TRUE(old_one->IsDestroyed());
  EXPECT_TRUE(scene.Find("Clock"));  // kept across the change
  auto castle = scene.Find("Castle");
  ASSERT_TRUE(castle);
  EXPECT_EQ(castle->GetComponent<UnitInfo>()->hp, 5000);
  EXPECT_TRUE(scene.Find("MainCamera"));

  // A bundle without a scene fails with one line.
  auto bad = std::make_shared<AsyncLoadSceneRequest>();
  bad->ab_path = "units/army.prefab.ab";
  mgr.AsyncLoadScene(bad);
  Frames(5);
  EXPECT_FALSE(bad->success);
  EXPECT_EQ(LogCount("GE_EXC [GCSceneMgr] LoadSceneFailed [units/army.prefab.ab]"), 1);
  // A failed load must leave the current scene in place, so the castle from the earlier one is
  // still there.
  EXPECT_TRUE(scene.Find("Castle"));
}

}  // namespace
