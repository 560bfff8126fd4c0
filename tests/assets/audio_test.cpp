// The audio service: its configuration file, the login music's fade as the mixer plays it,
// effect cool-downs, the additional track, and audio requests on the sample bundles.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "client/assets/AsyncLoadAudioRequest.h"
#include "client/assets/GCAudio.h"
#include "client/core/GCTime.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "tests/assets/support/ClientAssets.h"
#include "tests/support/TempFolder.h"

namespace {

class AudioTest : public ClientAssetsTest {
 protected:
  void SetUp() override {
    ClientAssetsTest::SetUp();
    Bundle("audio_click", "private/sound/click.ab");
    Bundle("audio_click", "private/sound/broken.ab");
    player = engine::GameObject::Create(GCAudio::kObjectName);
    audio = player->AddComponent<GCAudio>();
  }

  // Loads sound/NAME.ab under id; the request once done.
  std::shared_ptr<AsyncLoadAudioRequest> Load(const std::string& name, int id, int* completions) {
    auto r = std::make_shared<AsyncLoadAudioRequest>();
    r->index = id;
    r->ab_path = "sound/" + name + ".ab";
    r->complete_eh = AsyncLoadAudioRequest::CompleteEventHandler::Of(
        completions, [completions](const AsyncLoadAudioRequest::Ptr&) { ++*completions; });
    audio->AsyncLoad(r);
    Frames(6);
    return r;
  }

  // Effect starts heard by the mixer: one-shots begin at the effect player's mix.
  int Shots() const { return static_cast<int>(audio->effect ? audio->effect->Audible() : 0); }

  std::shared_ptr<engine::GameObject> player;
  std::shared_ptr<GCAudio> audio;
};

double Rms(const std::vector<short>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count && i < s.size(); ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / count);
}

TEST_F(AudioTest, FirstStartWritesTheConfigurationAndTheLoginMusicFadesInOverTenSeconds) {
  std::string wav = tmp / "mix.wav";
  ASSERT_TRUE(engine::AudioMixer::Instance().SetOutputFile(wav));
  audio->PlayLoginMusic();
  EXPECT_EQ(ReadWholeFile(tmp / "audio_config.json"), "{\"enable_music\":1,\"enable_sound\":1}");
  ASSERT_TRUE(audio->main_music);
  ASSERT_TRUE(audio->main_music->clip);
  EXPECT_TRUE(audio->main_music->loop);
  Frames(12 * 60);
  engine::AudioMixer::Instance().CloseOutput();
  EXPECT_FLOAT_EQ(audio->main_music->volume, 1.0f);

  SF_INFO info = {};
  SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_TRUE(f);
  std::vector<short> s(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_short(f, s.data(), info.frames);
  sf_close(f);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, 12.0, 0.05);
  // The loop is 8 s: compare each second with the same second of the loop at full volume.
  const size_t sec = 44100 * 2;
  std::vector<double> level;
  for (int i = 0; i < 12; ++i) level.push_back(Rms(s, i * sec, sec));
  for (int i = 1; i < 10; ++i) EXPECT_LT(level[i - 1], level[i] * 1.05) << "second " << i;
  EXPECT_LT(level[0], level[8] * 0.15);                  // silence rising at the start
  EXPECT_NEAR(level[10], level[2] / ((2.5) / 10.0), level[10] * 0.35);  // ~25 % at 2-3 s
  EXPECT_NEAR(level[11], level[3] / (3.5 / 10.0), level[11] * 0.3);
}

TEST_F(AudioTest, SavedSwitchesAreReadAndMusicOffPlaysNothing) {
  WriteWholeFile(tmp / "audio_config.json", "{\"enable_music\":0,\"enable_sound\":0}");
  audio->PlayLoginMusic();
  EXPECT_FALSE(audio->EnableMusic());
  EXPECT_FALSE(audio->EnableSound());
  EXPECT_FALSE(audio->main_music);
  EXPECT_FALSE(engine::AudioMixer::Instance().InterfaceSoundEnabled());
  audio->SetEnableSound(true);
  audio->SaveConfig();
  EXPECT_EQ(ReadWholeFile(tmp / "audio_config.json"), "{\"enable_music\":0,\"enable_sound\":1}");

  WriteWholeFile(tmp / "audio_config.json", "not json");
  audio->PlayLoginMusic();
  EXPECT_TRUE(audio->EnableMusic());  // the defaults
  EXPECT_TRUE(audio->main_music);
}

TEST_F(AudioTest, EffectCoolDownBlocksForTheClipLength) {
  audio->PlayLoginMusic();
  int done = 0;
  auto r = Load("click", 7, &done);
  ASSERT_EQ(done, 1);
  ASSERT_TRUE(r->clip);
  EXPECT_NEAR(r->clip->Length(), 2.5, 0.01);
  EXPECT_EQ(audio->audio_request.count(7), 1u);

  audio->SetEnableEffectCD(true);
  audio->PlaySound(7);
  audio->PlaySound(7);  // the same second: cooling down
  Frames(1);
  EXPECT_EQ(audio->sound_effect_cd.size(), 1u);
  int played_at = GCTime::Instance().ClientUpSecond();
  // Still blocked two seconds on; free again after at most floor(2.5) + 1 seconds.
  Frames(2 * 60);
  audio->PlaySound(7);
  EXPECT_EQ(audio->sound_effect_cd.count(7), 1u);
  Frames(2 * 60);
  EXPECT_GE(GCTime::Instance().ClientUpSecond(), played_at + 4);
  EXPECT_EQ(audio->sound_effect_cd.count(7), 0u);
  audio->PlaySound(7);
  EXPECT_EQ(audio->sound_effect_cd.count(7), 1u);
  // Switching cool-downs off forgets every pending one at once.
  audio->SetEnableEffectCD(false);
  EXPECT_TRUE(audio->sound_effect_cd.empty());
}

TEST_F(AudioTest, AdditionMusicFollowsTheMainTrackAndFadesToSilence) {
  audio->PlayLoginMusic();
  int done = 0;
  Load("click", 1, &done);
  EXPECT_FALSE(GCAudio().PlayAdditionMusic(1, 1.0f));  // no main player there
  ASSERT_TRUE(audio->PlayMainMusic(1));
  Frames(30);
  auto add = audio->PlayAdditionMusic(1, 0.5f);
  ASSERT_TRUE(add);
  EXPECT_NEAR(add->Time(), audio->main_music->Time(), 1e-3);
  Frames(40);
  EXPECT_FLOAT_EQ(add->volume, 1.0f);
  audio->StopAdditionMusic(0);
  Frames(7);  // 0.1 s
  EXPECT_FLOAT_EQ(add->volume, 0.0f);
  EXPECT_TRUE(add->IsPlaying());
  EXPECT_FALSE(audio->play_addition_music);
  audio->PlayAdditionMusic(1, 0.5f);
  EXPECT_NEAR(add->Time(), audio->main_music->Time(), 1e-3);
  EXPECT_FALSE(audio->PlayMainMusic(99));
  audio->PlaySound(99);  // unknown ids are ignored
  audio->Unload(1);
  EXPECT_FALSE(audio->main_music->IsPlaying());
  EXPECT_EQ(audio->audio_request.count(1), 0u);
}

TEST_F(AudioTest, BadAudioLoadsGiveOneLineAndNoClip) {
  audio->PlayLoginMusic();
  int before = GeExcCount();
  int done = 0;
  auto broken = Load("broken", 2, &done);  // the bundle holds "broken", which is not audio
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(broken->clip);
  EXPECT_TRUE(broken->ab);
  EXPECT_EQ(LogCount("GE_EXC [AsyncLoadAudio] LoadAssetError [sound/broken.ab]"), 1) << Log();
  auto missing = Load("nothing", 3, &done);
  EXPECT_EQ(done, 2);
  EXPECT_FALSE(missing->clip);
  EXPECT_EQ(LogCount("GE_EXC [AsyncLoadAudio] LoadABError [sound/nothing.ab]"), 1);
  EXPECT_EQ(GeExcCount(), before + 2);
  EXPECT_EQ(audio->audio_request.size(), 0u);
}

TEST(AudioMixer, MixesThirtyTwoSourcesAndStopsShotsAtTheirEnd) {
  std::vector<float> tone(44100 * 2);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.01f;
  auto clip = engine::AudioClip::FromSamples(tone, "tone");
  std::vector<std::shared_ptr<engine::GameObject>> keep;
  for (int i = 0; i < 32; ++i) {
    auto go = engine::GameObject::Create("S");
    auto src = go->AddComponent<engine::AudioSource>();
    src->clip = clip;
    src->loop = true;
    src->Play();
    keep.push_back(go);
  }
  auto& mixer = engine::AudioMixer::Instance();
  mixer.Mix(1000);
  EXPECT_NEAR(mixer.LastMix()[0], 0.32f, 1e-4);
  auto shot = keep[0]->GetComponent<engine::AudioSource>();
  shot->Stop();
  shot->PlayOneShot(engine::AudioClip::FromSamples(std::vector<float>(200, 0.5f), "short"));
  mixer.Mix(1000);
  EXPECT_NEAR(mixer.LastMix()[0], 0.31f + 0.5f, 1e-4);
  EXPECT_NEAR(mixer.LastMix()[400], 0.31f, 1e-4);  // the 100-frame shot has ended
  EXPECT_FALSE(shot->Audible());
}

// Built-in resources decode ahead on a thread while they play; what is read from them must
// be what a full decode gives, whatever the rate, channels and length of the stream.
class AudioClipAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = engine::Application::Instance().resources_path;
    engine::Application::Instance().resources_path = tmp.path();
  }
  void TearDown() override { engine::Application::Instance().resources_path = saved_; }

  // A float WAV resource of `frames` frames whose every sample is value(frame).
  void WriteWav(const std::string& name, int rate, int channels, int frames, float (*value)(int)) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open((tmp / (name + ".wav")).c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    std::vector<float> s(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) s[i * channels + c] = value(i);
    sf_writef_float(f, s.data(), frames);
    sf_close(f);
  }

  std::shared_ptr<engine::AudioClip> DecodeFile(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    std::string error;
    return engine::AudioClip::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                     "sync", &error);
  }

  TempFolder tmp;
  std::string saved_;
};

TEST_F(AudioClipAhead, ResampledMonoMatchesTheInterpolatedInputFrameByFrame) {
  // 22,050 Hz mono ramp: every output frame o lies at input o / 2, halfway frames interpolated;
  // the last one has no input after it and repeats its own.
  WriteWav("ramp", 22050, 1, 10000, [](int i) { return i / 10000.f; });
  auto ahead = engine::AudioClip::LoadResource("ramp");
  ASSERT_TRUE(ahead);
  EXPECT_GE(ahead->FramesReady(1), 1);
  ASSERT_EQ(ahead->FrameCount(), 20000);
  EXPECT_EQ(ahead->SourceRate(), 22050);
  EXPECT_EQ(ahead->SourceChannels(), 1);
  for (int o = 0; o < 20000; ++o) {
    float want = o == 19999 ? 9999 / 10000.f : static_cast<float>(o * 0.5 / 10000);
    ASSERT_NEAR(ahead->samples[o * 2], want, 1e-6) << "frame " << o;
    ASSERT_EQ(ahead->samples[o * 2 + 1], ahead->samples[o * 2]) << "frame " << o;
  }
  auto sync = DecodeFile(tmp / "ramp.wav");
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->samples, ahead->samples);
}

TEST_F(AudioClipAhead, AMissingResourceIsNullAndOneThatIsNotAudioHasNoFrames) {
  std::vector<std::string> logged;
  std::mutex mutex;
  engine::Debug::SetSink([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    logged.push_back(line);
  });
  WriteWholeFile(tmp / "noise.wav", "RIFF and then nothing a decoder can read");
  EXPECT_FALSE(engine::AudioClip::LoadResource("absent"));
  auto noise = engine::AudioClip::LoadResource("noise");
  ASSERT_TRUE(noise);
  EXPECT_EQ(noise->FramesReady(1), 0);
  EXPECT_EQ(noise->FrameCount(), 0);
  EXPECT_EQ(noise->SourceRate(), engine::AudioClip::kSampleRate);  // no header: the defaults
  engine::Debug::SetSink(nullptr);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "GE_EXC [AudioClip] no audio resource absent");
  EXPECT_EQ(logged[1].rfind("GE_EXC [AudioClip] resource noise: not audio: ", 0), 0u) << logged[1];
}

TEST_F(AudioClipAhead, TheDecodeRunsOnlyASecondAheadOfTheFurthestFrameAskedFor) {
  // Ten seconds at the mixer's rate: nothing asked beyond the first frame, the thread stops
  // within a second and a chunk of it; asking further lets it go on, and the whole clip still
  // comes out as a full decode gives it.
  WriteWav("long", 44100, 2, 441000, [](int i) { return static_cast<float>(std::sin(i * 0.02)); });
  auto ahead = engine::AudioClip::LoadResource("long");
  ASSERT_TRUE(ahead);
  const int64_t second = engine::AudioClip::kSampleRate, chunk = 4096;
  int64_t ready = ahead->FramesReady(1);
  for (int i = 0; i < 400 && ready < second; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ready = ahead->FramesReady(1);
  }
  EXPECT_GE(ready, second);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(ahead->FramesReady(1), second + chunk);
  EXPECT_GE(ahead->FramesReady(5 * second), 5 * second);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(ahead->FramesReady(1), 6 * second + chunk);
  EXPECT_EQ(ahead->FrameCount(), 441000);
  EXPECT_EQ(ahead->samples, DecodeFile(tmp / "long.wav")->samples);
}

TEST_F(AudioClipAhead, ReadersWaitForTheFramesTheyNeedAndGetTheSameSoundAsAFullDecode) {
  // The login music (Ogg at the mixer's rate) and stereo WAV streams at the mixer's rate and
  // resampled from 32,000 Hz: each read ahead equals its full decode.
  std::string music = ReadWholeFile(std::string(GC_BINARY_DIR) + "/resources/login_music.ogg");
  ASSERT_FALSE(music.empty());
  WriteWholeFile(tmp / "music.ogg", music);
  auto wave = [](int i) { return static_cast<float>(std::sin(i * 0.01)); };
  WriteWav("wave44100", 44100, 2, 100000, wave);
  WriteWav("wave32000", 32000, 2, 100000, wave);
  for (const char* name : {"music.ogg", "wave44100.wav", "wave32000.wav"}) {
    SCOPED_TRACE(name);
    auto sync = DecodeFile(tmp / name);
    ASSERT_TRUE(sync);
    const int64_t total = sync->FrameCount();
    ASSERT_GT(total, 40000);
    auto ahead = engine::AudioClip::LoadResource(std::string(name).substr(0, std::string(name).find('.')));
    ASSERT_TRUE(ahead);
    int64_t ready = ahead->FramesReady(total / 2);
    EXPECT_GE(ready, total / 2);
    EXPECT_LE(ready, total);
    EXPECT_EQ(ahead->FramesReady(total + 1000), total);  // the whole clip, no more
    EXPECT_EQ(ahead->FrameCount(), total);
    EXPECT_EQ(ahead->samples, sync->samples);
  }

  // Played from the first frame on, looping: the mix of the clip read ahead is the mix of
  // the clip decoded in full.
  auto& mixer = engine::AudioMixer::Instance();
  auto mix = [&](std::shared_ptr<engine::AudioClip> clip) {
    auto go = engine::GameObject::Create("S");
    auto src = go->AddComponent<engine::AudioSource>();
    src->clip = clip;
    src->loop = true;
    src->Play();
    std::vector<float> heard;
    for (int i = 0; i < 60 * 10; ++i) {  // 10 s of a 8 s loop
      mixer.Mix(735);
      heard.insert(heard.end(), mixer.LastMix().begin(), mixer.LastMix().end());
    }
    engine::DestroyImmediate(go);
    return heard;
  };
  std::vector<float> from_ahead = mix(engine::AudioClip::LoadResource("music"));
  EXPECT_EQ(from_ahead, mix(DecodeFile(tmp / "music.ogg")));

  // A clip dropped while it still decodes stops its thread.
  engine::AudioClip::LoadResource("music").reset();
}

}  // namespace

namespace {

int RunClient(const std::string& args, std::string* output) {
  std::string cmd = std::string("'") + GC_BINARY_DIR + "/bin/gcclient' " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[512];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
  int status = p ? ::pclose(p) : -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ClientAudioOut, TheBootPlaysTheLoginMusicRisingOverTenSeconds) {
  TempFolder tmp;
  std::string out;
  ASSERT_EQ(RunClient("--data '" + tmp.path() + "' --virtual-clock --seconds 11 --audio-out '" + tmp / "login.wav" + "'", &out), 0)
      << out;
  EXPECT_EQ(ReadWholeFile(tmp / "audio_config.json"), "{\"enable_music\":1,\"enable_sound\":1}");
  SF_INFO info = {};
  SNDFILE* f = sf_open((tmp / "login.wav").c_str(), SFM_READ, &info);
  ASSERT_TRUE(f) << out;
  std::vector<short> s(static_cast<size_t>(info.frames) * 2);
  sf_readf_short(f, s.data(), info.frames);
  sf_close(f);
  EXPECT_NEAR(info.frames / 44100.0, 11.0, 0.1);
  const size_t half = 44100;  // half a second of stereo samples
  double first = Rms(s, 0, half), late = Rms(s, 8 * 2 * 44100, half), end = Rms(s, 10 * 2 * 44100, half);
  EXPECT_GT(late, 0);
  EXPECT_LT(first, late * 0.2);  // about 2 % of the volume against about 80 %
  EXPECT_GT(end, first * 10);

  std::string bad;
  EXPECT_EQ(RunClient("--data '" + tmp.path() + "' --frames 1 --audio-out /no/such/folder/x.wav", &bad), 2);
  EXPECT_NE(bad.find("--audio-out /no/such/folder/x.wav"), std::string::npos) << bad;
}

}  // namespace
