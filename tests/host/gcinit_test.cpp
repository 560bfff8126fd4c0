// The boot component in the host's start scene, on the virtual clock, with a real opening film.
#include "client/boot/GCInit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "client/assets/GCVideo.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "host/StartScene.h"
#include "client/script/GCDelegate.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "tests/video/support/MediaFiles.h"

namespace {

// lstat looks at the path itself, so a link whose target is gone still counts as present. A
// failing call reads as "not there".
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Gives a test its own data and package folders and the virtual clock before a scene is built.
// Whether a boot counts as a first start depends on play_cg.json in the data folder, which is
// empty here, so a test that wants a later start creates that file itself.
class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = tmp_.path() + "/data";
    package_ = tmp_.path() + "/package";
    ::mkdir(data_.c_str(), 0755);
    ::mkdir(package_.c_str(), 0755);
    auto& app = engine::Application::Instance();
    app.persistent_data_path = data_;
    app.package_asset_path = package_;
    app.resources_path = std::string(GC_BINARY_DIR) + "/resources";
    // At 60 frames per second of virtual time, frame counts convert straight to time: Frames(60)
    // is one second, however fast the machine runs.
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  }

  // Reads the log afresh on each call. A log that cannot be opened gives an empty string, so a
  // check that some text is absent also passes when nothing was logged.
  std::string Log() {
    std::ifstream in(data_ + "/gc_output.txt");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Frames(int n) { engine::Engine::Instance().RunFrames(n); }
  bool Found(const char* name) { return engine::Scene::Instance().Find(name) != nullptr; }

  videotest::TempFolder tmp_;
  std::string data_, package_;
};

TEST_F(BootTest, FirstStartPlaysTheFilmAndStartsTheServicesWhenItEnds) {
  // A two-second film: 4 frames at 2 frames per second.
  ASSERT_EQ(videotest::WriteRawVideo(package_ + "/start.mp4", 4, 2), "");
  StartScene scene = BuildStartScene();
  Frames(1);
  // The marker is on disk after the first frame, while the film is still running. A start broken
  // off during the film therefore counts as a later start next time.
  EXPECT_TRUE(Exists(data_ + "/play_cg.json"));
  ASSERT_NE(scene.init->com_video, nullptr);
  // The kinds bundles are made of are known from the boot start on, before any service runs.
  for (const char* kind : {"Camera", "SkeletonAnimation", "UIPanel", "GCAutoDestruct", "FightMgr",
                           "FightOperationCreateTeam", "FightFormation", "WorldMapPreview"})
    EXPECT_TRUE(engine::TypeRegistry::Instance().Find(kind)) << kind;
  // That makes 101 frames, about 1.7 s, which is still inside the two-second film. The 60 frames
  // further down bring it to 161, about 2.7 s, past its end.
  Frames(100);
  EXPECT_FALSE(scene.init->IsGameStarted()) << "the services wait for the end of the film";
  EXPECT_EQ(GCTime::Instance().ClientUpMillisecond(), 0) << "the clock is not counting yet";
  EXPECT_TRUE(Found("Canvas"));
  Frames(60);
  ASSERT_TRUE(scene.init->IsGameStarted());
  // The start scene's objects are looked up one frame after the services are seen running, not in
  // the same frame.
  Frames(1);
  EXPECT_FALSE(Found("Canvas"));
  EXPECT_FALSE(Found("EventSystem"));
  EXPECT_EQ(engine::Application::Instance().sleep_timeout, engine::kSleepTimeoutNeverSleep);
  EXPECT_GT(GCTime::Instance().ClientUpMillisecond(), 0);
  // The end callback must be empty once it has been used, so the film's end cannot start the
  // services a second time.
  EXPECT_TRUE(scene.init->com_video->play_end_callback.empty());
  EXPECT_EQ(Log().find("GE_EXC"), std::string::npos) << Log();
}

TEST_F(BootTest, LaterStartPlaysNoFilm) {
  // An empty file is enough as a marker, since the boot skips the film because the file exists.
  std::ofstream(data_ + "/play_cg.json").close();
  // A playable film is in place, so a null com_video below is due to the marker and not to a lack
  // of something to play.
  ASSERT_EQ(videotest::WriteRawVideo(package_ + "/start.mp4", 4, 2), "");
  StartScene scene = BuildStartScene();
  Frames(1);
  EXPECT_TRUE(scene.init->IsGameStarted());
  EXPECT_EQ(scene.init->com_video, nullptr);
  EXPECT_EQ(Log().find("GE_EXC"), std::string::npos) << Log();
}

TEST_F(BootTest, MarkerThatCannotBeWrittenIsLoggedAndTheGameStartsAtOnce) {
  // The marker is not there, and a folder stands where its new content would be written.
  ASSERT_EQ(::mkdir((data_ + "/play_cg.json.tmp").c_str(), 0755), 0);
  StartScene scene = BuildStartScene();
  Frames(1);
  EXPECT_TRUE(scene.init->IsGameStarted());
  EXPECT_EQ(scene.init->com_video, nullptr);
  EXPECT_NE(Log().find("first-run marker"), std::string::npos) << Log();
  // No marker is left after the failed write, so the next boot is a first start again.
  EXPECT_FALSE(Exists(data_ + "/play_cg.json"));
}

TEST_F(BootTest, FirstStartWithoutAVideoPlayerStillStartsTheGame) {
  // A bare boot object without the rest of the start scene. With no marker the boot goes looking
  // for the player, fails to find it, logs that and starts the game within the same first frame.
  auto boot = engine::GameObject::Create("GCInit");
  auto init = boot->AddComponent<GCInit>();
  Frames(1);
  EXPECT_TRUE(init->IsGameStarted());
  EXPECT_NE(Log().find("[GCInit::PlayGCVideo] no scene object VideoPlayer"),
            std::string::npos)
      << Log();
}

TEST_F(BootTest, UnplayableFilmReportsItsEndAndTheGameStarts) {
  // The file exists but holds plain text, so opening it as a film fails. The failure has to lead
  // on to the same start as a film that ended, or the game would wait for ever.
  videotest::WriteText(package_ + "/start.mp4", "not a film");
  StartScene scene = BuildStartScene();
  Frames(3);
  EXPECT_TRUE(scene.init->IsGameStarted());
  EXPECT_NE(Log().find("GE_EXC [GCVideo] cannot play"), std::string::npos) << Log();
}

TEST_F(BootTest, MissingSceneObjectsAreSkippedQuietly) {
  // With the marker present the boot has no need of the video player. The same bare object that
  // logs a complaint on a first start must stay silent here.
  std::ofstream(data_ + "/play_cg.json").close();
  auto boot = engine::GameObject::Create("GCInit");
  auto init = boot->AddComponent<GCInit>();
  Frames(2);
  EXPECT_TRUE(init->IsGameStarted());
  EXPECT_EQ(Log().find("GE_EXC"), std::string::npos) << Log();
}

TEST_F(BootTest, FailingFrameCallbackIsLoggedAndLaterFramesRun) {
  std::ofstream(data_ + "/play_cg.json").close();
  StartScene scene = BuildStartScene();
  int calls = 0;
  // Added before the first frame, so the callback's own count and UpdateCnt both cover the five
  // frames. The counter goes up before the throw, so the failing second call is counted too.
  GCTime::Instance().update_driven += GCDelegate::EmptyDelegate::Of(&calls, [&calls] {
    if (++calls == 2) throw std::runtime_error("callback broke");
  });
  Frames(5);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(GCTime::Instance().UpdateCnt(), 5);
  EXPECT_NE(Log().find("callback broke"), std::string::npos) << Log();
}

TEST_F(BootTest, FocusChangesReachTheClock) {
  std::ofstream(data_ + "/play_cg.json").close();
  StartScene scene = BuildStartScene();
  // Neither of the values sent, 0 for lost and 1 for gained, so a callback that did not run shows
  // up.
  int last_focus = -1;
  GCTime::Instance().application_focus_driven +=
      GCDelegate::IntParamDelegate::Of(&last_focus, [&](int32_t f) { last_focus = f; });
  Frames(600);
  int lost_at = GCTime::Instance().ClientUpSecond();
  engine::Engine::Instance().SetFocus(false);
  // No frame runs between SetFocus and this check, so the change must reach the callback within
  // the call itself.
  EXPECT_EQ(last_focus, 0);
  Frames(300);
  int gained_at = GCTime::Instance().ClientUpSecond();
  engine::Engine::Instance().SetFocus(true);
  EXPECT_EQ(last_focus, 1);
  // 300 frames are 5 s, but both readings are whole seconds, so the bound leaves one second of
  // slack.
  EXPECT_GE(gained_at - lost_at, 4);
  // Holds exactly because each reading is taken right next to its SetFocus call, with no frame in
  // between that could move the clock on.
  EXPECT_EQ(GCTime::Instance().LostFocusSecond(), gained_at - lost_at);
}

TEST_F(BootTest, DestroyingTheBootObjectStopsTheServicesAndClosesTheLog) {
  std::ofstream(data_ + "/play_cg.json").close();
  StartScene scene = BuildStartScene();
  Frames(2);
  // Without this the last check would prove nothing, as a log that was not opened also reports
  // itself closed.
  ASSERT_TRUE(GCIO::Instance().IsFileLogOpen());
  engine::Destroy(scene.boot);
  // One frame is run so that the destruction has gone through before the log is checked.
  Frames(1);
  EXPECT_FALSE(GCIO::Instance().IsFileLogOpen());
}

}  // namespace
