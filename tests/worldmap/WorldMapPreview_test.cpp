// The map preview built from real bundles made by gcpack: the sample preview scene (its
// config carried by the scene) as scene-dump facts and as a picture, and configs that name
// missing or wrong bundles and templates.
#include "client/worldmap/WorldMapPreviewConfig.h"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "client/assets/GCPrefab.h"
#include "client/config/GCUpdate.h"
#include "client/worldmap/Billboard.h"
#include "client/worldmap/WorldMapPreview.h"
#include "platform/assets/Asset.h"
#include "platform/assets/SceneLoad.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneDump.h"
#include "tests/render/support/Golden.h"
#include "tests/render/support/PictureTest.h"
#include "tests/worldmap/support/MapFixture.h"
#include "tests/worldmap/support/Squares.h"

namespace {

using nlohmann::json;

class PreviewTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    RegisterWorldMapKinds();  // as the script module does at import
    engine::Debug::SetSink([this](const std::string& line) { engine_log.push_back(line); });
    GCUpdate::Instance().game_logic = "sample";
    GCPrefab& prefab = GCPrefab::Instance();
    prefab.SetWRLDFolder(tmp / "public", tmp / "private");
    prefab.SetSyncLoadPrefabFlag(true);
    const std::string samples = std::string(GC_SOURCE_DIR) + "/bundles/";
    Bundle(samples + "preview_pieces", "public/-map/tree.prefab.ab");
    Bundle(samples + "preview_pieces", "public/-map/rock.prefab.ab");
    Bundle(samples + "preview_forest", "private/preview/forest.asset.ab");
    Bundle(samples + "preview_field", "private/preview/field.asset.ab");
    Bundle(samples + "preview_scene", "private/preview.scene.ab");
  }
  void TearDown() override { engine::Debug::SetSink(nullptr); }

  void Bundle(const std::string& source, const std::string& file) {
    const std::string out = tmp / file;
    const std::string cmd = "mkdir -p \"$(dirname '" + out + "')\" && '" + GC_BINARY_DIR + "/bin/gcpack' bundle '" +
                            source + "' '" + out + "' > '" + tmp / "gcpack.txt" + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadWholeFile(tmp / "gcpack.txt");
  }
  int EngineLogCount(const std::string& needle) const {
    int n = 0;
    for (const std::string& line : engine_log) n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }
  // The sample scene, loaded as a scene change; its objects exist once this returns, and its
  // components start with the next frame.
  void LoadPreviewScene() {
    ASSERT_TRUE(GCPrefab::Instance().LoadAB("preview.scene.ab"));
    auto op = engine::SceneLoad::LoadSceneAsync("Assets/Scenes/preview.scene");
    for (int i = 0; i < 10 && !op->IsDone(); ++i) engine::Engine::Instance().Frame();
    ASSERT_TRUE(op->IsDone());
    ASSERT_FALSE(op->failed());
  }

  std::vector<std::string> engine_log;
};

const json* Child(const json& object, const std::string& name) {
  for (const json& c : object.at("children"))
    if (c.at("name") == name) return &c;
  return nullptr;
}

const json* TopObject(const json& dump, const std::string& name) {
  for (const json& o : dump.at("objects"))
    if (o.at("name") == name) return &o;
  return nullptr;
}

// The children of a piece as (name, local position).
std::vector<std::pair<std::string, std::vector<double>>> Placed(const json& piece) {
  std::vector<std::pair<std::string, std::vector<double>>> out;
  for (const json& c : piece.at("children"))
    out.emplace_back(c.at("name").get<std::string>(), c.at("transform").at("local_position").get<std::vector<double>>());
  return out;
}

using Placement = std::vector<std::pair<std::string, std::vector<double>>>;

TEST_F(PreviewTest, TheSampleSceneLaysItsPiecesOnTheGridUnderTheRootAndTurnsTheBillboards) {
  LoadPreviewScene();
  auto eye = engine::Scene::Instance().Find("WorldMainCamera");
  ASSERT_TRUE(eye);
  eye->AddComponent<engine::Camera>();
  engine::Engine::Instance().Frame();  // the preview starts

  json dump = engine::DumpScene();
  const json* holder = TopObject(dump, "Preview");
  ASSERT_TRUE(holder) << dump.dump(1);
  json config;
  for (const json& c : holder->at("components"))
    if (c.at("type") == "WorldMapPreviewConfig") config = c.at("config");
  EXPECT_EQ(config, json({"preview/forest", "preview/field"})) << holder->dump(1);

  const json* root = TopObject(dump, "preview_root");
  ASSERT_TRUE(root) << dump.dump(1);
  ASSERT_EQ(root->at("children").size(), 2u);
  const json* forest = Child(*root, "piece_0");
  const json* field = Child(*root, "piece_1");
  ASSERT_TRUE(forest && field) << root->dump(1);
  EXPECT_EQ(forest->at("transform")["local_position"], json({0, 0, 0}));
  EXPECT_EQ(field->at("transform")["local_position"], json({12, 0, 2}));
  // Base points by pos_flag on grids of 2, plus the deltas; each template keeps its own height
  // (trees stand at 0.5, rocks at 0.25).
  EXPECT_EQ(Placed(*forest), (Placement{{"Tree(Clone)", {7.1, 0.5, 9.2}},   // centre of (3, 4) + (0.1, 0.2)
                                        {"Tree(Clone)", {2, 0.5, 2}},       // corner of (1, 1)
                                        {"Rock(Clone)", {9, 0.25, 3}},      // centre of (4, 1)
                                        {"Rock(Clone)", {1.5, 0.25, 8.5}}}))  // world units
      << forest->dump(1);
  EXPECT_EQ(Placed(*field), (Placement{{"Rock(Clone)", {0.5, 0.25, 0.5}},
                                       {"Rock(Clone)", {2.5, 0.25, 0.5}},
                                       {"Rock(Clone)", {4.5, 0.25, 0.5}},
                                       {"Tree(Clone)", {3, 0.5, 5}}}));
  EXPECT_EQ(field->at("children")[0]["transform"]["position"], json({12.5, 0.25, 2.5}));
  EXPECT_TRUE(Child(forest->at("children")[0], "Crown"));  // the whole template is copied

  EXPECT_LT(1 - std::fabs(glm::dot(Billboard::target_quaternion, eye->transform().Rotation())), 1e-6f);
  EXPECT_EQ(LogCount("GE_EXC"), 0) << Log();
  EXPECT_TRUE(engine_log.empty()) << engine_log.front();

  // Built once: a later frame adds nothing.
  engine::Engine::Instance().RunFrames(2);
  const json later = engine::DumpScene();
  EXPECT_EQ(TopObject(later, "preview_root")->at("children").size(), 2u);
}

class PreviewPictures : public PictureTest<PreviewTest> {
 protected:
  PreviewPictures() : PictureTest(240, 240) {}
};

TEST_F(PreviewPictures, TheSamplePreviewSeenFromItsCamera) {
  // The pieces' templates, given something to draw before the preview copies them.
  auto tree = engine::AssetCast<engine::TemplateAsset>(GCPrefab::Instance().LoadPrefab("-map/tree.prefab.ab"));
  auto rock = engine::AssetCast<engine::TemplateAsset>(GCPrefab::Instance().LoadPrefab("-map/rock.prefab.ab"));
  ASSERT_TRUE(tree && rock);
  AddSquare(*tree->root, 1.6f, {0.2f, 0.7f, 0.25f, 1});
  AddSquare(*rock->root, 1.0f, {0.6f, 0.6f, 0.65f, 1});

  LoadPreviewScene();
  // The picture is what the preview scene's own camera object sees.
  camera_ = engine::Scene::Instance().Find("WorldMainCamera")->AddComponent<engine::Camera>();
  engine::Engine::Instance().Frame();
  Picture p = Draw();
  auto pixel = [&](float x, float z) { return PixelAt(p, {x, 0.5f, z}); };
  EXPECT_TRUE(Near(pixel(7.1f, 9.2f), {51, 178, 64, 255})) << Describe(pixel(7.1f, 9.2f));    // a tree
  EXPECT_TRUE(Near(pixel(12.5f, 2.5f), {153, 153, 166, 255})) << Describe(pixel(12.5f, 2.5f));  // a rock
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "preview_sample", p));
}

TEST_F(PreviewTest, MissingAndWrongBundlesAndTemplatesAreLeftOutWithTheirLines) {
  const std::string fixtures = std::string(GC_SOURCE_DIR) + "/tests/worldmap/fixtures/";
  Bundle(fixtures + "preview_broken", "private/preview/broken.asset.ab");
  Bundle(fixtures + "preview_badlist", "private/preview/badlist.asset.ab");
  Bundle(fixtures + "preview_notpreview", "private/preview/notpreview.asset.ab");
  auto existing = engine::GameObject::Create("preview_root");
  existing->transform().SetPosition({100, 0, 0});
  auto holder = engine::GameObject::Create("Preview");
  auto preview = holder->AddComponent<WorldMapPreviewConfig>();
  preview->config = {"preview/missing", "preview/broken", "preview/notpreview", "preview/badlist", "preview/forest"};
  engine::Engine::Instance().Frame();

  const json dump = engine::DumpScene();
  ASSERT_TRUE(TopObject(dump, "preview_root"));
  json root = *TopObject(dump, "preview_root");  // the one that was there
  EXPECT_EQ(root["transform"]["position"], json({100, 0, 0}));
  std::vector<std::string> pieces;
  for (const json& c : root.at("children")) pieces.push_back(c.at("name").get<std::string>());
  // Numbered by their place in the config, gaps where an entry gave nothing.
  EXPECT_EQ(pieces, (std::vector<std::string>{"piece_1", "piece_3", "piece_4"}));
  EXPECT_EQ(Placed(*Child(root, "piece_1")), (Placement{{"Rock(Clone)", {2, 0.25, 2}}}));
  EXPECT_TRUE(Child(root, "piece_3")->at("children").empty());  // its item list was refused whole
  EXPECT_EQ(Child(root, "piece_4")->at("children").size(), 4u);

  EXPECT_EQ(EngineLogCount("[PreviewEditor] UnknownPrefab[-map/ghost]"), 1);
  EXPECT_EQ(EngineLogCount("[PreviewEditor] NotAPreview[preview/notpreview]"), 1);
  EXPECT_EQ(EngineLogCount("WorldMapPreview.items"), 1);
  EXPECT_EQ(LogCount("[PreviewEditor]"), 0) << Log();  // the preview's own lines are the engine's
  EXPECT_EQ(LogCount("GE_EXC file_path(" + tmp / "private/preview/missing.asset.ab" + ")"), 1) << Log();  // the loader's
  EXPECT_TRUE(engine::IsAlive(preview));
}

}  // namespace
