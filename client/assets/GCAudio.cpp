/*
 * Plays clips that load requests have registered by id, through audio sources added to the
 * component's own object when first needed. PlayLoginMusic comes first: it reads the switches and
 * marks the component initialised, without which OnDestroy does not save them. The play methods
 * look a clip up by id and only set a source and its fade times; the per-frame Update then moves
 * the volumes. Effect cool-downs are stored as end times, which PlaySound checks and a
 * once-per-second step removes.
 */
#include "client/assets/GCAudio.h"

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "client/assets/AsyncLoadAudioRequest.h"
#include "client/core/FileContent.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCDelegate.h"
#include "platform/assets/AssetBundle.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

namespace {

constexpr float kLoginFadeSeconds = 10;
// Stands in for a fade time of about zero, because Update divides by the fade length.
constexpr float kShortestFade = 0.1f;

// A request for 0 becomes 0.1 s, while 2 stays 2.
float FadeTime(float t) { return std::fabs(t) < 1e-4f ? kShortestFade : t; }

}  // namespace

std::shared_ptr<GCAudio> GCAudio::Find() {
  auto go = engine::Scene::Instance().Find(kObjectName);
  return go ? go->GetComponent<GCAudio>() : nullptr;
}

std::shared_ptr<engine::AudioSource> GCAudio::NewPlayer() {
  return game_object() ? game_object()->AddComponent<engine::AudioSource>() : nullptr;
}

// Starts from the defaults and replaces them only when the whole file parses to an object. A
// missing file is created with the defaults; an unreadable one is left as it is.
void GCAudio::ReadConfig() {
  audio_config = AudioConfig();
  std::string path = GCIO::Instance().GetExistFolderFilePath(kConfigFile);
  std::string text;
  std::ifstream probe(path);
  if (!probe) {
    SaveConfig();
    return;
  }
  probe.close();
  if (!ReadFileContent(path, false, &text).empty()) return;
  // With exceptions turned off, broken text gives a discarded value, which the object test below
  // turns away.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return;  // not a configuration: the defaults
  AudioConfig c;
  // Only integers are taken, so an entry such as true keeps the default of 1.
  if (j.contains("enable_music") && j["enable_music"].is_number_integer()) c.enable_music = j["enable_music"].get<int32_t>();
  if (j.contains("enable_sound") && j["enable_sound"].is_number_integer()) c.enable_sound = j["enable_sound"].get<int32_t>();
  audio_config = c;
}

// A write failure is only logged; the switches in memory stay in force.
void GCAudio::SaveConfig() {
  nlohmann::ordered_json j;
  j["enable_music"] = audio_config.enable_music;
  j["enable_sound"] = audio_config.enable_sound;
  std::string path = GCIO::Instance().GetExistFolderFilePath(kConfigFile);
  std::string error = ReplaceFileContent(path, j.dump());
  if (!error.empty()) GCIO::Instance().WriteLine("GE_EXC [GCAudio] SaveConfig " + path + ": " + error);
}

void GCAudio::PlayLoginMusic() {
  engine::RegisterAudioClipDecoder();
  audio_request.clear();
  sound_effect_cd.clear();
  expire_ids.clear();
  ReadConfig();
  // Set after ReadConfig, so that OnDestroy saves values that came from the file.
  initialised_ = true;
  if (game_object()) engine::DontDestroyOnLoad(game_object());
  if (!effect) effect = NewPlayer();
  engine::AudioMixer::Instance().SetInterfaceSoundEnabled(audio_config.enable_sound == 1);
  if (audio_config.enable_music != 1) return;
  if (!main_music) main_music = NewPlayer();
  if (!main_music) return;
  main_music->clip = engine::AudioClip::LoadResource(kLoginMusic);
  main_music->loop = true;
  // Starts silent; Update raises the volume over the fade set below.
  main_music->volume = 0;
  main_music->Play();
  main_music_fade_time = main_music_fade_max_time = kLoginFadeSeconds;
}

void GCAudio::Update() {
  float dt = engine::Time::Instance().DeltaTime();
  if (main_music_fade_time > 0) {
    // With a 10 s fade and 7.5 s left the volume is 1 - 7.5 / 10 = 0.25.
    if (main_music) main_music->volume = 1 - main_music_fade_time / main_music_fade_max_time;
    main_music_fade_time = std::max(0.0f, main_music_fade_time - dt);
    // The volume above trails the time left by one frame; at the end of the fade the music
    // is at full volume, not a frame's worth below it.
    if (main_music_fade_time == 0 && main_music) main_music->volume = 1;
  }
  if (addition_music && addition_music->IsPlaying() && addition_music_fade_time > 0) {
    addition_music_fade_time = std::max(0.0f, addition_music_fade_time - dt);
    // The sign of the maximum gives the direction. With 0.5 s left of 2 s, a fade in (2) gives 1 -
    // 0.25 = 0.75 and a fade out (-2) gives 0.5 / 2 = 0.25.
    if (addition_music_fade_max_time > 0)
      addition_music->volume = 1 - addition_music_fade_time / addition_music_fade_max_time;
    else
      addition_music->volume = addition_music_fade_time / -addition_music_fade_max_time;
  }
}

// Null for an unknown id, an empty entry, a request whose clip has not arrived, and a clip already
// destroyed, so callers need a single test.
std::shared_ptr<engine::AudioClip> GCAudio::ClipOf(int32_t id) const {
  auto it = audio_request.find(id);
  if (it == audio_request.end() || !it->second) return nullptr;
  auto clip = it->second->clip;
  return clip && !clip->IsDestroyed() ? clip : nullptr;
}

std::shared_ptr<engine::AudioSource> GCAudio::PlayMainMusic(int32_t id) {
  auto clip = ClipOf(id);
  if (!clip) return nullptr;
  if (!main_music) main_music = NewPlayer();
  if (!main_music) return nullptr;
  main_music->clip = clip;
  main_music->loop = true;
  main_music->volume = 1;
  main_music->Play();
  return main_music;
}

// Needs an existing main music source, since the new track takes its position from it.
std::shared_ptr<engine::AudioSource> GCAudio::PlayAdditionMusic(int32_t id, float fade_time) {
  auto clip = ClipOf(id);
  if (!clip || !main_music) return nullptr;
  if (!addition_music) addition_music = NewPlayer();
  if (!addition_music) return nullptr;
  addition_music->clip = clip;
  addition_music->loop = true;
  addition_music->SetTime(main_music->Time());
  addition_music->Play();
  // Set again after Play, so the two tracks are in step even if starting moved the position.
  addition_music->SetTime(main_music->Time());
  fade_time = FadeTime(fade_time);
  addition_music_fade_time = addition_music_fade_max_time = fade_time;
  addition_music->volume = 0;
  play_addition_music = true;
  return addition_music;
}

// Only reverses the fade; the flag makes a second call return early instead of starting the fade
// out again.
void GCAudio::StopAdditionMusic(float fade_time) {
  if (!addition_music || !play_addition_music) return;
  fade_time = FadeTime(fade_time);
  addition_music_fade_time = fade_time;
  // The negative length tells Update to fade out.
  addition_music_fade_max_time = -fade_time;
  play_addition_music = false;
}

// Adds or removes the per-second step. The flag keeps it on the list at most once, and removal
// works by subtracting a delegate bound to the same object and method.
void GCAudio::SetSecondStep(bool on) {
  if (on == second_step_on_) return;
  GCTime& time = GCTime::Instance();
  auto step = GCDelegate::EmptyDelegate::Bind(this, &GCAudio::ExpireCoolDowns);
  time.SetSecondCallback(on ? time.SecondCallback() + step : time.SecondCallback() - step);
  second_step_on_ = on;
}

void GCAudio::PlaySound(int32_t id) {
  if (sound_effect_cd.count(id)) return;
  auto clip = ClipOf(id);
  if (!clip) return;
  if (enable_effect_cd) {
    SetSecondStep(true);
    // The cool-down lasts as long as the clip: started at second 100 with a 2.5 s clip, it ends at
    // 102.5 and is removed by the first step that sees a later time, such as 103.
    sound_effect_cd[id] = static_cast<float>(GCTime::Instance().ClientUpSecond()) + clip->Length();
  }
  if (!effect) effect = NewPlayer();
  if (effect) effect->PlayOneShot(clip);
}

// Takes itself off the per-second list when it finds no cool-downs left; PlaySound puts it back.
void GCAudio::ExpireCoolDowns() {
  if (sound_effect_cd.empty()) {
    SetSecondStep(false);
    return;
  }
  float now = static_cast<float>(GCTime::Instance().ClientUpSecond());
  // Ids are collected first, because erasing from the map inside the loop over it would invalidate
  // the iterator.
  expire_ids.clear();
  for (const auto& cd : sound_effect_cd)
    if (cd.second < now) expire_ids.push_back(cd.first);
  for (int32_t id : expire_ids) sound_effect_cd.erase(id);
}

void GCAudio::AsyncLoad(const std::shared_ptr<AsyncLoadAudioRequest>& request) {
  if (!request) return;
  // Registered here as well, so a load does not depend on PlayLoginMusic having run.
  engine::RegisterAudioClipDecoder();
  request->gcaudio = std::static_pointer_cast<GCAudio>(shared_from_this());
  request->Load();
}

void GCAudio::RegRequest(int32_t id, const std::shared_ptr<AsyncLoadAudioRequest>& request) {
  audio_request[id] = request;
}

// Files the request under its own index, where RegRequest lets the caller choose the id.
void GCAudio::AddAudio(const std::shared_ptr<AsyncLoadAudioRequest>& request) {
  if (request) audio_request[request->index] = request;
}

// Main music stops whichever index is given, before the bundle is unloaded together with its clip.
void GCAudio::Unload(int32_t index) {
  if (main_music) main_music->Stop();
  auto it = audio_request.find(index);
  if (it == audio_request.end()) return;
  if (it->second && it->second->ab) it->second->ab->Unload(true);
  audio_request.erase(it);
}

void GCAudio::UnloadAll() {
  for (auto& r : audio_request)
    if (r.second && r.second->ab) r.second->ab->Unload(true);
  audio_request.clear();
}

// Switching on starts nothing; music returns with the next play call. The file changes only when
// SaveConfig runs.
void GCAudio::SetEnableMusic(bool value) {
  audio_config.enable_music = value ? 1 : 0;
  if (!value) {
    if (main_music) main_music->Stop();
    if (addition_music) addition_music->Stop();
  }
}

void GCAudio::SetEnableSound(bool value) {
  audio_config.enable_sound = value ? 1 : 0;
  if (!value && effect) effect->Stop();
  engine::AudioMixer::Instance().SetInterfaceSoundEnabled(value);
}

void GCAudio::SetEnableEffectCD(bool value) {
  enable_effect_cd = value;
  if (!value) {
    // PlaySound looks at the entries without asking for the switch, so leftovers would go on
    // blocking their effects.
    sound_effect_cd.clear();
    SetSecondStep(false);
  }
}

void GCAudio::OnDestroy() {
  // The step is bound to this object's address and must leave GCTime's list before the object
  // goes.
  SetSecondStep(false);
  // Without initialisation the switches are mere defaults and would overwrite the stored choice.
  if (initialised_) SaveConfig();
}
