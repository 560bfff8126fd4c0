// The sound device under SDL's dummy audio driver: the mixer's output reaches the device,
// an overfull queue drops instead of growing, and closing unhooks the mixer.
#include "host/DesktopAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/AudioMixer.h"

namespace {

TEST(DesktopAudio, QueuesEachMixDropsWhenFullAndUnhooksOnClose) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  auto audio = DesktopAudio::Open(&error);
  ASSERT_TRUE(audio) << error;
  EXPECT_EQ(audio->Driver(), "dummy");
  engine::AudioMixer& mixer = engine::AudioMixer::Instance();
  mixer.Mix(735);  // one frame at 60 a second
  mixer.Mix(735);
  EXPECT_EQ(audio->FramesQueued(), 1470);
  EXPECT_EQ(audio->FramesDropped(), 0);
  mixer.Mix(44100);  // a whole second at once: more than the queue holds
  EXPECT_EQ(audio->FramesQueued(), 1470);
  EXPECT_EQ(audio->FramesDropped(), 44100);
  audio.reset();
  mixer.Mix(735);  // no device any more: must not reach the closed one

  // It opens again after a close.
  audio = DesktopAudio::Open(&error);
  ASSERT_TRUE(audio) << error;
  mixer.Mix(100);
  EXPECT_EQ(audio->FramesQueued(), 100);
  audio.reset();

  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(DesktopAudio::Open(&error));
  EXPECT_NE(error.find("SDL cannot start its audio"), std::string::npos) << error;
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
