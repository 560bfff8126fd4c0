// The game's sound: one looping main music track (the login music first), one looping
// additional track laid over it in step and faded in and out, and one-shot effects with an
// optional per-effect cool-down. The music and sound switches are kept in
// "audio_config.json" in the persistent folder: {"enable_music":1,"enable_sound":1}.
//
// A component on the start scene's "AudioPlayer" object, found with GCAudio.Find() by the
// scripts; the boot calls PlayLoginMusic, which initialises it and keeps the object across
// scene changes. The fade runs as its frame step, the cool-down expiry on GCTime's
// per-second list. Ids without a loaded clip are ignored. Main thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

class AsyncLoadAudioRequest;

struct AudioConfig {
  int32_t enable_music = 1;
  int32_t enable_sound = 1;
};

class GCAudio : public engine::Component {
 public:
  static constexpr const char* kObjectName = "AudioPlayer";
  static constexpr const char* kConfigFile = "audio_config.json";
  static constexpr const char* kLoginMusic = "login_music";

  // The component on the live "AudioPlayer" object, or null.
  static std::shared_ptr<GCAudio> Find();

  void PlayLoginMusic();
  std::shared_ptr<engine::AudioSource> PlayMainMusic(int32_t id);
  std::shared_ptr<engine::AudioSource> PlayAdditionMusic(int32_t id, float fade_time);
  void StopAdditionMusic(float fade_time);
  void PlaySound(int32_t id);
  void AsyncLoad(const std::shared_ptr<AsyncLoadAudioRequest>& request);
  void RegRequest(int32_t id, const std::shared_ptr<AsyncLoadAudioRequest>& request);
  void AddAudio(const std::shared_ptr<AsyncLoadAudioRequest>& request);
  void Unload(int32_t index);
  void UnloadAll();
  bool EnableMusic() const { return audio_config.enable_music == 1; }
  void SetEnableMusic(bool value);
  bool EnableSound() const { return audio_config.enable_sound == 1; }
  void SetEnableSound(bool value);
  bool EnableEffectCD() const { return enable_effect_cd; }
  void SetEnableEffectCD(bool value);
  void SaveConfig();

  std::map<int32_t, std::shared_ptr<AsyncLoadAudioRequest>> audio_request;
  std::map<int32_t, float> sound_effect_cd;
  std::vector<int32_t> expire_ids;
  std::shared_ptr<engine::AudioSource> main_music;
  std::shared_ptr<engine::AudioSource> addition_music;
  bool play_addition_music = false;
  std::shared_ptr<engine::AudioSource> effect;
  AudioConfig audio_config;
  float main_music_fade_time = 0;
  float main_music_fade_max_time = 0;
  float addition_music_fade_time = 0;
  float addition_music_fade_max_time = 0;
  bool enable_effect_cd = false;

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<engine::AudioClip> ClipOf(int32_t id) const;
  std::shared_ptr<engine::AudioSource> NewPlayer();
  void ReadConfig();
  void ExpireCoolDowns();
  void SetSecondStep(bool on);
  bool initialised_ = false;
  bool second_step_on_ = false;
};
