/*
 * Sets up the client singletons around a temporary folder, so that a test can pack bundles, run
 * engine frames and read back what the client logged. SetUp points the paths at the folder before
 * it starts the file log and GCPrefab. A component then drives GCTime from the engine's frames, so
 * client time moves only while Frames or the engine runs. The log helpers read the file again on
 * each call.
 */
#include "tests/assets/support/ClientAssets.h"

#include <sstream>

#include "client/assets/GCPrefab.h"
#include "client/assets/GCSceneMgr.h"
#include "client/config/GCUpdate.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "tests/assets/support/Bundles.h"

namespace {

// Stands in for the boot component: the client's frame step once per engine frame.
class ClockStep : public engine::Component {
 protected:
  void Update() override { GCTime::Instance().Update(); }
};

}  // namespace

void ClientAssetsTest::SetUp() {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  engine::Application& app = engine::Application::Instance();
  app.persistent_data_path = tmp.path();
  app.package_asset_path = tmp / "package";
  app.resources_path = std::string(GC_BINARY_DIR) + "/resources";
  GCIO::Instance().StartFileLog();
  GCTime::Instance().Start();
  GCUpdate::Instance().game_logic = "sample";
  GCPrefab& prefab = GCPrefab::Instance();
  // The singleton outlives a single test, so it is stopped before it gets this test's folders.
  prefab.Stop();
  prefab.SetWRLDFolder(tmp / "public", tmp / "private");
  prefab.SetSyncLoadPrefabFlag(true);
  auto clock = engine::GameObject::Create("Clock");
  clock->AddComponent<ClockStep>();
  // Without this a scene load would destroy the clock, and GCTime would no longer be updated.
  engine::DontDestroyOnLoad(clock);
}

void ClientAssetsTest::TearDown() {
  engine::Engine::Instance().Shutdown();
  GCIO::Instance().Stop();
}

void ClientAssetsTest::Bundle(const std::string& folder, const std::string& file) {
  std::string out = tmp / file;
  // The file may lie in nested folders: private/units/army.prefab.ab needs private/units to exist
  // before gcpack writes there.
  ASSERT_EQ(::system(("mkdir -p \"$(dirname '" + out + "')\"").c_str()), 0);
  std::string text;
  ASSERT_EQ(GcpackBundle(std::string(GC_SOURCE_DIR) + "/bundles/" + folder, out, &text), 0) << text;
}

void ClientAssetsTest::AllBundles() {
  Bundle("soldier", "private/units/soldier.prefab.ab");
  Bundle("common", "public/-common.prefab.ab");
  Bundle("army", "private/units/army.prefab.ab");
  Bundle("audio_click", "private/sound/click.ab");
  Bundle("audio_click", "private/sound/broken.ab");
  Bundle("world", "private/world.scene.ab");
}

void ClientAssetsTest::Frames(int n) { engine::Engine::Instance().RunFrames(n); }

std::string ClientAssetsTest::Log() const { return ReadWholeFile(GCIO::Instance().LogFilePath()); }

int ClientAssetsTest::LogCount(const std::string& text) const {
  std::istringstream in(Log());
  int n = 0;
  // A line counts once, however often it contains the text.
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}
