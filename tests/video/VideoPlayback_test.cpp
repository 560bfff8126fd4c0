/*
 * Tests VideoPlayback on its own, without engine objects or a scene: the fixture advances the
 * virtual clock and calls Update by hand. Three listeners note the frames on which the player
 * reports ready, first frame and end, and the tests compare those lists with frame numbers worked
 * out from the film's length. One step is slightly over 1/60 s, so 60 steps complete a full
 * second. The last test covers the notification list by itself.
 */
#include "platform/video/VideoPlayback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "tests/video/support/MediaFiles.h"

using video::VideoPlayback;
using State = video::VideoPlayback::State;

namespace {

// 60 frames per second on the virtual clock: one frame is 16666667 ns.
class VideoPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
    player.first_frame_ready.Add([this] { first_frame.push_back(Now()); });
    player.ready_to_play.Add([this] { ready.push_back(Now()); });
    player.playback_ended.Add([this] { ended.push_back(Now()); });
  }

  static int Now() { return engine::Time::Instance().FrameCount(); }

  // One frame as the frame driver runs it.
  void Frame() {
    // BeginFrame gives the frame its number, so a listener called in Update records the current
    // frame. The time moves on at the end, which is why a position read between frames belongs to
    // the next frame's start.
    engine::Time::Instance().BeginFrame();
    player.Update();
    engine::Time::Instance().EndFrame();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  std::string Clip(const std::string& name, int frames, int fps,
                   const std::string& container = "mov") {
    std::string path = dir.File(name);
    std::string error = videotest::WriteRawVideo(path, frames, fps, container);
    // Not an ASSERT, because gtest's fatal assertions need a void function and this one returns
    // the path.
    EXPECT_EQ(error, "") << path;
    return path;
  }

  videotest::TempFolder dir;
  VideoPlayback player;
  std::vector<int> first_frame, ready, ended;
};

TEST_F(VideoPlaybackTest, ProbesTheDurationOfRealFiles) {
  struct Case {
    const char* name;
    const char* container;
    int frames, fps;
    int64_t duration_ms;
  } cases[] = {
      {"ten.mp4", "mov", 10, 1, 10000},
      {"short.avi", "avi", 3, 2, 1500},
      {"clip.mov", "mov", 75, 25, 3000},
  };
  // The length is frames over rate: 3 frames at 2 a second are 1500 ms, 75 at 25 are 3000 ms. The
  // same player takes file after file without an Unload between, and the duration is known before
  // a frame has run.
  for (const Case& c : cases) {
    std::string path = Clip(c.name, c.frames, c.fps, c.container);
    video::MediaInfo info = video::ProbeMediaFile(path);
    EXPECT_TRUE(info.ok) << c.name << ": " << info.error;
    EXPECT_EQ(info.duration_ms, c.duration_ms) << c.name;
    EXPECT_EQ(info.video_streams, 1) << c.name;
    EXPECT_TRUE(player.Load(path)) << c.name;
    EXPECT_EQ(player.GetDuration(), c.duration_ms) << c.name;
    EXPECT_EQ(player.ErrorText(), "") << c.name;
  }
}

TEST_F(VideoPlaybackTest, PlaysOnTheFrameClockFromReadyToEnd) {
  std::string path = Clip("ten.mp4", 10, 1);
  player.auto_play = false;
  Frame();  // frame 1
  ASSERT_TRUE(player.Load(path));
  EXPECT_EQ(player.GetState(), State::Loading);
  Frame();  // frame 2: ready, but auto-play is off
  EXPECT_EQ(ready, std::vector<int>{2});
  EXPECT_EQ(player.GetState(), State::Ready);
  Frames(5);
  EXPECT_TRUE(first_frame.empty());
  EXPECT_EQ(player.GetPosition(), 0);

  player.Play();  // between frames 7 and 8
  Frame();        // frame 8: first frame shown; the clock starts here
  EXPECT_EQ(first_frame, std::vector<int>{8});
  // Ten seconds at 16666667 ns a frame take 600 frames (599 fall 0.02 s short). Between
  // frames the position reads as of the start of the next one.
  Frames(598);
  // Frame 606 has ended, so the position is that of frame 607's start, 599 steps after frame 8:
  // 599 x 16666667 ns is 9983.3 ms, cut to 9983.
  EXPECT_EQ(player.GetPosition(), 9983);
  Frame();
  EXPECT_EQ(player.GetPosition(), 10000);
  EXPECT_TRUE(ended.empty());
  Frame();  // the end is reported in the frame that reaches it
  EXPECT_EQ(ended, std::vector<int>{608});
  EXPECT_EQ(player.GetState(), State::Ended);
  EXPECT_EQ(player.GetPosition(), 10000);
  Frames(10);
  EXPECT_EQ(ended.size(), 1u);
  EXPECT_EQ(first_frame.size(), 1u);
  EXPECT_EQ(ready.size(), 1u);
}

TEST_F(VideoPlaybackTest, AutoPlayStartsOnTheReadyFrameAndTimeScaleDoesNotSlowIt) {
  std::string path = Clip("one.mp4", 1, 1);
  // At a quarter of the speed a one-second film would need 240 frames; ending on frame 61 shows
  // that playback uses unscaled time.
  engine::Time::Instance().SetTimeScale(0.25f);
  ASSERT_TRUE(player.Load(path));
  Frame();  // frame 1
  EXPECT_EQ(ready, std::vector<int>{1});
  EXPECT_EQ(first_frame, std::vector<int>{1});
  Frames(60);
  EXPECT_EQ(ended, std::vector<int>{61});
  // The clock is shared by the whole process, so the scale is put back for the tests that follow.
  engine::Time::Instance().SetTimeScale(1);
}

TEST_F(VideoPlaybackTest, PauseAndResumeHoldThePosition) {
  std::string path = Clip("ten.mp4", 10, 1);
  ASSERT_TRUE(player.Load(path));
  Frames(60);  // ready and first frame on frame 1; read at the start of frame 61
  EXPECT_EQ(player.GetPosition(), 1000);
  player.Pause();
  EXPECT_EQ(player.GetState(), State::Paused);
  Frames(300);
  engine::Time::Instance().AdvanceVirtual(5000000000LL);  // a long stall changes nothing
  EXPECT_EQ(player.GetPosition(), 1000);
  player.Play();
  Frames(60);
  EXPECT_EQ(player.GetPosition(), 2000);
  EXPECT_EQ(first_frame.size(), 1u);  // resuming shows no new first frame
  EXPECT_TRUE(ended.empty());
}

TEST_F(VideoPlaybackTest, SeekMovesAndClampsThePosition) {
  std::string path = Clip("ten.mp4", 10, 1);
  player.SeekTo(100);  // nothing loaded: ignored
  EXPECT_EQ(player.GetPosition(), 0);
  ASSERT_TRUE(player.Load(path));
  Frame();
  player.SeekTo(5000);
  EXPECT_EQ(player.GetPosition(), 5000);
  player.SeekTo(-20);
  EXPECT_EQ(player.GetPosition(), 0);
  player.SeekTo(9500);
  // 500 ms are left and 30 steps make just over 500 ms, so the end falls in the 31st frame after
  // the seek, not the 30th.
  Frames(30);
  EXPECT_TRUE(ended.empty());
  Frame();  // the frame that starts 30 steps (0.5 s) after the seek
  EXPECT_EQ(ended.size(), 1u);
  // Sent back after the end it holds there until played again.
  player.SeekTo(2000);
  EXPECT_EQ(player.GetState(), State::Paused);
  Frames(10);
  EXPECT_EQ(player.GetPosition(), 2000);
  player.SeekTo(20000);
  EXPECT_EQ(player.GetPosition(), 10000);
}

TEST_F(VideoPlaybackTest, AnUnplayableFileReportsOnlyItsEndOnTheNextFrame) {
  videotest::WriteText(dir.File("notes.mp4"), "this is not a film\n");
  std::string empty = Clip("empty.mp4", 0, 1);
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir.File("missing.mp4"), "no such file"},
      {dir.File("notes.mp4"), "not a media file"},
      {dir.path(), "not a file"},
      {empty, "no audio or video stream"},
  };
  for (const Case& c : cases) {
    ready.clear(), first_frame.clear(), ended.clear();
    Frame();
    int load_frame = Now();
    EXPECT_FALSE(player.Load(c.path)) << c.path;
    EXPECT_NE(player.ErrorText().find(c.reason), std::string::npos)
        << c.path << ": " << player.ErrorText();
    EXPECT_EQ(player.GetState(), State::Failed);
    EXPECT_EQ(player.GetDuration(), 0);
    // Calls Update again without BeginFrame, so the frame number is unchanged. The end must wait
    // for the next frame, which leaves the caller of Load time to add listeners.
    player.Update();  // same frame: not yet
    EXPECT_TRUE(ended.empty());
    // Neither call may revive a failed player, nor cancel or repeat the end it still owes.
    player.Play();
    player.SeekTo(10);
    Frames(3);
    EXPECT_EQ(ended, std::vector<int>{load_frame + 1}) << c.path;
    EXPECT_TRUE(ready.empty());
    EXPECT_TRUE(first_frame.empty());
  }
}

TEST_F(VideoPlaybackTest, UnloadAndStopReportNothing) {
  std::string path = Clip("ten.mp4", 10, 1);
  ASSERT_TRUE(player.Load(path));
  player.Unload();
  Frames(3);
  EXPECT_TRUE(ready.empty());
  EXPECT_EQ(player.GetState(), State::Empty);

  ASSERT_TRUE(player.Load(path));
  Frames(30);
  player.Stop();
  EXPECT_EQ(player.GetState(), State::Ready);
  EXPECT_EQ(player.GetPosition(), 0);
  // Stop leaves the film loaded but at rest: a replay from 0 would end after 600 steps, so 700
  // frames are enough to expose one.
  Frames(700);
  EXPECT_TRUE(ended.empty());
  // A listener that unloads the player during a notification ends that frame's work.
  player.ready_to_play.Add([this] { player.Unload(); });
  ASSERT_TRUE(player.Load(path));
  Frames(700);
  EXPECT_EQ(ready.size(), 2u);
  EXPECT_EQ(first_frame.size(), 1u);
  EXPECT_TRUE(ended.empty());
}

TEST_F(VideoPlaybackTest, RelativePathsAreTakenBelowThePackageFolder) {
  Clip("start.mp4", 2, 1);
  engine::Application::Instance().package_asset_path = dir.path();
  EXPECT_EQ(VideoPlayback::ResolvePath("start.mp4"), dir.File("start.mp4"));
  EXPECT_EQ(VideoPlayback::ResolvePath("/abs/x.mp4"), "/abs/x.mp4");
  EXPECT_TRUE(player.Load("start.mp4")) << player.ErrorText();
  EXPECT_EQ(player.GetDuration(), 2000);
}

TEST(VideoNotification, ListenersMayRemoveThemselvesAndOthersWhileFiring) {
  video::Notification n;
  std::vector<int> calls;
  video::Notification::Id a = 0, b = 0, c = 0;
  // The ids are captured by reference, since a listener's own id is known only after Add returns.
  // In the first Fire the second listener removes the third before its turn, so 3 is never seen,
  // and the listener it adds has to wait for the next Fire, so 4 is missing too.
  a = n.Add([&] { calls.push_back(1); n.Remove(a); });
  b = n.Add([&] { calls.push_back(2); n.Remove(c); n.Add([&] { calls.push_back(4); }); });
  c = n.Add([&] { calls.push_back(3); });
  n.Fire();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  calls.clear();
  n.Remove(b);
  n.Fire();
  EXPECT_EQ(calls, (std::vector<int>{4}));
  EXPECT_FALSE(n.Contains(a));
  // Zero, the value the ids start from, matches no listener, so the one that records 4 stays.
  n.Remove(0);
  EXPECT_EQ(n.size(), 1u);
}

}  // namespace
