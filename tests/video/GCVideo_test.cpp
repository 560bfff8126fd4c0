/*
 * Plays short raw films through GCVideo and a real VideoPlayback in the engine's frame loop, and
 * checks on which frame each script callback runs and when it is released. A test sets callbacks
 * on the component, calls PlayVideo between frames and then runs a counted number of frames. The
 * clock is virtual, so the expected frames are exact: PlayVideo on frame 0 gives the start on
 * frame 1, and n seconds of film end 60n frames after that. Weak pointers to the callbacks' owners
 * show whether a callback is still held.
 */
#include "client/assets/GCVideo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/core/GCIO.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "tests/video/support/MediaFiles.h"

namespace {

using Callback = GCDelegate::EmptyDelegate;

// Stands for the interpreter objects a script callback holds: alive while the callback is.
struct ScriptObject : DelegateTarget {};

// "VideoPlayer" as the start scene has it: a camera on the object, the playback component on
// a child, GCVideo added last so that it finds both when it wakes. 60 frames a second on the
// virtual clock; relative films are looked up in the temporary folder.
class GCVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
    engine::Application& app = engine::Application::Instance();
    app.persistent_data_path = dir.path();
    app.package_asset_path = dir.path();
    GCIO::Instance().StartFileLog();

    root = engine::GameObject::Create(GCVideo::kObjectName);
    camera = root->AddComponent<engine::Camera>();
    auto child = engine::GameObject::Create("Player");
    child->transform().SetParent(&root->transform());
    player = child->AddComponent<video::VideoPlayback>();
    com = root->AddComponent<GCVideo>();
  }

  void TearDown() override {
    engine::Engine::Instance().Shutdown();
    GCIO::Instance().Stop();
  }

  // Tests compare this with absolute numbers such as 1 and 61, so they rely on the count being 0
  // when SetUp ends.
  static int Now() { return engine::Time::Instance().FrameCount(); }
  static void Frames(int n) { engine::Engine::Instance().RunFrames(n); }

  void Clip(const std::string& name, int frames, int fps) {
    // A fatal assertion leaves only this function, not the test that called it, and gtest allows
    // it only where the return type is void.
    ASSERT_EQ(videotest::WriteRawVideo(dir.File(name), frames, fps), "");
  }

  // A callback that records the frame it was called on, owned by a stand-in script object
  // whose lifetime shows whether the callback has been released.
  Callback Recorder(std::vector<int>* calls, std::weak_ptr<ScriptObject>* owner) {
    auto object = std::make_shared<ScriptObject>();
    *owner = object;
    // The local reference goes when this returns, so the weak pointer expires once no copy of the
    // callback is left. The lambda keeps a raw pointer to the list, which must therefore outlive
    // the callback.
    return Callback(DelegateIdentity::Of(calls, 0), [calls] { calls->push_back(Now()); }, object);
  }

  std::string Log() const {
    std::ifstream in(GCIO::Instance().LogFilePath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  videotest::TempFolder dir;
  std::shared_ptr<engine::GameObject> root;
  std::shared_ptr<engine::Camera> camera;
  std::shared_ptr<video::VideoPlayback> player;
  std::shared_ptr<GCVideo> com;
  std::vector<int> starts, ends;
  std::weak_ptr<ScriptObject> start_owner, end_owner;
};

TEST_F(GCVideoTest, WakesWithItsCameraAndPlayerAndTheCameraHidden) {
  EXPECT_EQ(com->video_player, player);
  EXPECT_EQ(com->video_camera, camera);
  EXPECT_FALSE(camera->Enabled());
}

TEST_F(GCVideoTest, PlaysTheOpeningFilmThroughToItsEnd) {
  Clip("start.mp4", 2, 1);  // two seconds
  com->play_start_callback = Recorder(&starts, &start_owner);
  // The boot sequence's continuation: removes itself, then releases the film from inside the
  // end notification.
  Callback boot;
  // The lambda refers to boot in order to remove it, so the variable is declared first and must
  // stay alive while the film plays. Its address is the identity by which -= finds the entry.
  boot = Callback::Of(&boot, [&] {
    ends.push_back(Now());
    com->play_end_callback -= boot;
    com->UnloadVideo();
  });
  com->play_end_callback += boot;

  EXPECT_EQ(com->PlayVideo("start.mp4"), player);
  // With auto-play off the player would stop at ready; the film still starts in frame 1, so
  // GCVideo itself has to start it.
  EXPECT_FALSE(player->auto_play);
  EXPECT_EQ(player->GetPath(), dir.File("start.mp4"));
  EXPECT_EQ(player->GetDuration(), 2000);
  Frames(1);  // ready, playing and the first frame on screen
  EXPECT_EQ(starts, std::vector<int>{1});
  EXPECT_TRUE(com->play_start_callback.empty());
  EXPECT_TRUE(start_owner.expired());
  EXPECT_TRUE(camera->Enabled());
  EXPECT_TRUE(player->IsPlaying());

  // 2 s at 16666667 ns a frame: the frame that starts 120 steps after frame 1.
  Frames(119);
  EXPECT_TRUE(ends.empty());
  Frames(1);
  EXPECT_EQ(ends, std::vector<int>{121});
  EXPECT_TRUE(com->play_end_callback.empty());
  EXPECT_FALSE(camera->Enabled());
  EXPECT_EQ(player->GetState(), video::VideoPlayback::State::Empty);
  Frames(200);
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(ends.size(), 1u);
  EXPECT_EQ(Log().find("GE_EXC"), std::string::npos) << Log();
}

TEST_F(GCVideoTest, SeekTakesAShareOfTheDurationTruncated) {
  Clip("ten.mp4", 10, 1);     // 10000 ms
  Clip("seven.mp4", 7, 1000); // 7 ms
  struct Case {
    const char* film;
    int64_t duration;
    int32_t percent;
    int64_t position;
  } cases[] = {
      {"ten.mp4", 10000, 50, 5000}, {"ten.mp4", 10000, 0, 0},  {"ten.mp4", 10000, 100, 10000},
      {"ten.mp4", 10000, 33, 3300}, {"seven.mp4", 7, 50, 3},   {"seven.mp4", 7, 99, 6},
  };
  // No frame runs between PlayVideo and the reads, so duration, seek and position must all work
  // while the film is still loading. 33% of 10000 ms is 3300; 50% of 7 ms is 3.5 and becomes 3,
  // and 99% is 6.93 and becomes 6.
  for (const Case& c : cases) {
    com->PlayVideo(c.film);
    ASSERT_EQ(player->GetDuration(), c.duration) << c.film;
    com->Seek(c.percent);
    EXPECT_EQ(player->GetPosition(), c.position) << c.film << " " << c.percent << "%";
    com->UnloadVideo();
  }
  // Nothing loaded: pause, resume and seek change nothing.
  com->Seek(50);
  com->PauseVideo();
  com->ResumeVideo();
  EXPECT_EQ(player->GetState(), video::VideoPlayback::State::Empty);
  EXPECT_EQ(player->GetPosition(), 0);
}

TEST_F(GCVideoTest, AStartCallbackSetAfterTheFirstFrameIsNeverCalled) {
  Clip("ten.mp4", 10, 1);
  com->PlayVideo("ten.mp4");
  Frames(2);
  ASSERT_TRUE(player->IsFirstFrameShown());
  com->play_start_callback = Recorder(&starts, &start_owner);
  com->play_end_callback = Recorder(&ends, &end_owner);
  Frames(700);
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(ends.size(), 1u);
  EXPECT_TRUE(end_owner.expired());
  // It waits for the next film, unless the film is released first.
  EXPECT_FALSE(start_owner.expired());
  com->UnloadVideo();
  EXPECT_TRUE(start_owner.expired());
  EXPECT_TRUE(starts.empty());
}

TEST_F(GCVideoTest, AThrowingCallbackIsLoggedAndStillCalledOnlyOnce) {
  Clip("one.mp4", 1, 1);
  int calls = 0;
  // The slot has to be emptied even when the call throws, and the exception must not stop
  // playback: the one-second film still ends on frame 61.
  com->play_start_callback = Callback::Of(&calls, [&] {
    ++calls;
    throw std::runtime_error("start handler broke");
  });
  com->play_end_callback = Recorder(&ends, &end_owner);
  com->PlayVideo("one.mp4");
  Frames(80);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(com->play_start_callback.empty());
  EXPECT_EQ(ends, std::vector<int>{61});
  EXPECT_NE(Log().find("start handler broke"), std::string::npos) << Log();
}

TEST_F(GCVideoTest, AnEndCallbackMayChainTheNextFilm) {
  Clip("one.mp4", 1, 1);
  std::vector<int> first_end;
  com->play_end_callback = Callback::Of(&first_end, [&] {
    first_end.push_back(Now());
    // This fills the very slot the running callback came from. The component must therefore empty
    // the slot before making the call; clearing it afterwards would wipe out the new callback, and
    // ends would stay empty.
    com->play_end_callback = Recorder(&ends, &end_owner);
    com->PlayVideo("one.mp4");
  });
  com->PlayVideo("one.mp4");
  Frames(200);
  EXPECT_EQ(first_end, std::vector<int>{61});
  EXPECT_EQ(ends, std::vector<int>{122});  // ready on 62, then 60 steps of play
  EXPECT_TRUE(end_owner.expired());
}

TEST_F(GCVideoTest, AnUnplayableFilmReportsItsEndOnTheNextFrame) {
  videotest::WriteText(dir.File("notes.mp4"), "not a film at all\n");
  struct Case {
    const char* film;
    // The leading line break ties the match to the start of a log line, so the first case also
    // shows that a missing film is logged without the GE_EXC mark.
    const char* logged;
  } cases[] = {
      {"missing.mp4", "\n[GCVideo] nothing to play: no such file: "},
      {"notes.mp4", "\nGE_EXC [GCVideo] cannot play: not a media file: "},
  };
  for (const Case& c : cases) {
    starts.clear(), ends.clear();
    com->play_start_callback = Recorder(&starts, &start_owner);
    com->PlayVideo(c.film);
    // A failed film must not report its end from inside PlayVideo, since the end callback is only
    // set below. The first case plays on frame 0 and ends on frame 1, the second plays on frame 3
    // and ends on frame 4.
    int played_at = Now();
    // Listeners added right after PlayVideo still hear the end.
    com->play_end_callback = Recorder(&ends, &end_owner);
    Frames(3);
    EXPECT_EQ(ends, std::vector<int>{played_at + 1}) << c.film;
    EXPECT_TRUE(end_owner.expired());
    EXPECT_TRUE(starts.empty()) << c.film;
    EXPECT_FALSE(camera->Enabled());
    EXPECT_NE(Log().find(std::string(c.logged) + dir.File(c.film)), std::string::npos) << Log();
    com->UnloadVideo();
    EXPECT_TRUE(start_owner.expired());
  }
}

TEST_F(GCVideoTest, UnloadVideoReleasesTheCallbacksWithoutCallingThem) {
  Clip("ten.mp4", 10, 1);
  com->play_start_callback = Recorder(&starts, &start_owner);
  com->play_end_callback = Recorder(&ends, &end_owner);
  com->PlayVideo("ten.mp4");
  com->UnloadVideo();
  EXPECT_TRUE(com->play_start_callback.empty());
  EXPECT_TRUE(com->play_end_callback.empty());
  EXPECT_TRUE(start_owner.expired());
  EXPECT_TRUE(end_owner.expired());
  Frames(700);
  EXPECT_TRUE(starts.empty());
  EXPECT_TRUE(ends.empty());
  // The component's own listeners on the player have to go as well. Those left behind would react
  // to the next film too and could deliver its notifications twice.
  EXPECT_EQ(player->ready_to_play.size(), 0u);
  EXPECT_EQ(player->first_frame_ready.size(), 0u);
  EXPECT_EQ(player->playback_ended.size(), 0u);

  // The next film plays as usual, each notification heard once.
  com->play_start_callback = Recorder(&starts, &start_owner);
  com->play_end_callback = Recorder(&ends, &end_owner);
  // This is frame 700: the film starts on 701 and ends 600 steps later, on 1301.
  int played_at = Now();
  com->PlayVideo("ten.mp4");
  Frames(700);
  EXPECT_EQ(starts, std::vector<int>{played_at + 1});
  EXPECT_EQ(ends, std::vector<int>{played_at + 601});
}

TEST_F(GCVideoTest, PauseAndResumeHoldThePosition) {
  Clip("ten.mp4", 10, 1);
  com->play_end_callback = Recorder(&ends, &end_owner);
  com->PlayVideo("ten.mp4");
  Frames(60);
  // The first picture was shown on frame 1, and between frames the position counts up to the start
  // of frame 61, so 60 steps give 1000 ms.
  EXPECT_EQ(player->GetPosition(), 1000);
  com->PauseVideo();
  Frames(600);
  EXPECT_EQ(player->GetPosition(), 1000);
  EXPECT_TRUE(ends.empty());
  com->ResumeVideo();
  Frames(60);
  EXPECT_EQ(player->GetPosition(), 2000);
  com->Seek(90);  // 1 s left: the end comes in the frame that starts 60 steps on
  Frames(60);
  EXPECT_TRUE(ends.empty());
  Frames(1);
  EXPECT_EQ(ends.size(), 1u);
}

TEST_F(GCVideoTest, SurvivesSceneChangesAndPlaysOn) {
  Clip("ten.mp4", 10, 1);
  com->play_end_callback = Recorder(&ends, &end_owner);
  // A plain object as a control: its loss proves that the load really cleared the scene, while
  // nothing here asks for the video object or its child to be kept.
  auto other = engine::GameObject::Create("Canvas");
  com->PlayVideo("ten.mp4");
  Frames(10);
  engine::Scene::Instance().LoadScene("world");
  Frames(1);
  EXPECT_FALSE(engine::IsAlive(other));
  EXPECT_TRUE(engine::IsAlive(com));
  EXPECT_TRUE(engine::IsAlive(player));
  EXPECT_EQ(engine::Scene::Instance().Find(GCVideo::kObjectName), root);
  Frames(600);
  EXPECT_EQ(ends.size(), 1u);
}

TEST_F(GCVideoTest, WithoutAPlayerEveryOperationIsRefusedQuietly) {
  auto bare = engine::GameObject::Create("Bare")->AddComponent<GCVideo>();
  EXPECT_EQ(bare->video_player, nullptr);
  EXPECT_EQ(bare->video_camera, nullptr);
  bare->play_end_callback = Recorder(&ends, &end_owner);
  EXPECT_EQ(bare->PlayVideo("start.mp4"), nullptr);
  bare->PauseVideo();
  bare->ResumeVideo();
  bare->Seek(50);
  bare->UnloadVideo();
  // An unplayable film reports its end one frame later, but with no player there is nothing to
  // report it, so the end callback stays silent however many frames run.
  Frames(3);
  EXPECT_TRUE(ends.empty());
  EXPECT_NE(Log().find("GE_EXC [GCVideo::PlayVideo] no video player for start.mp4"),
            std::string::npos)
      << Log();
}

TEST_F(GCVideoTest, ACopyOfATemplateFindsItsOwnPlayer) {
  auto tmpl = engine::GameObject::CreateTemplate(GCVideo::kObjectName);
  tmpl->AddComponent<video::VideoPlayback>();
  // This callback belongs to the template alone; a copy must start with none, or it would call
  // into script objects set up for another instance.
  tmpl->AddComponent<GCVideo>()->play_end_callback = Recorder(&ends, &end_owner);
  auto copy = engine::Scene::Instance().Instantiate(*tmpl);
  auto copied = copy->GetComponent<GCVideo>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->video_player, copy->GetComponent<video::VideoPlayback>());
  // Needed beside the comparison above, which would also hold if both sides were null.
  EXPECT_NE(copied->video_player, nullptr);
  EXPECT_TRUE(copied->play_end_callback.empty());
}

}  // namespace
