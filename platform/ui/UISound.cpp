/*
 * Turns a sound name into a decoded clip and plays it as a one-shot on a source of its own.
 * PlayInterfaceSound checks the switches, gets the clip from InterfaceSoundClip, which decodes on
 * a miss and caches the result by name, and hands it to the source from Player(). The cache and
 * the weak reference to the source live for the whole process.
 */
#include "platform/ui/UISound.h"

#include <map>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackage.h"

namespace ui {

namespace {

constexpr const char* kPlayerObject = "UISound";

struct Cached {
  std::shared_ptr<engine::AudioClip> clip;  // null: could not be decoded
  // The package the clip came from: a package added again under its name is read again.
  std::weak_ptr<UIPackage> package;
};

std::map<std::string, Cached>& Cache() {
  static auto* cache = new std::map<std::string, Cached>();
  return *cache;
}

std::weak_ptr<engine::AudioSource>& PlayerSource() {
  static auto* source = new std::weak_ptr<engine::AudioSource>();
  return *source;
}

// Reuses the source while it and its object are alive and not being destroyed, and otherwise makes
// a new object. The stored reference is weak, so it does not keep a destroyed source alive.
std::shared_ptr<engine::AudioSource> Player() {
  std::shared_ptr<engine::AudioSource> source = PlayerSource().lock();
  if (source && !source->IsBeingDestroyed() && source->game_object() &&
      !source->game_object()->IsBeingDestroyed())
    return source;
  auto go = engine::GameObject::Create(kPlayerObject);
  engine::DontDestroyOnLoad(go);
  source = go->AddComponent<engine::AudioSource>();
  PlayerSource() = source;
  return source;
}

std::shared_ptr<UIPackage> PackageOf(const std::string& url) {
  if (url.compare(0, 5, "ui://") != 0) return nullptr;
  size_t slash = url.find('/', 5);
  return slash == std::string::npos ? nullptr : UIPackage::GetByName(url.substr(5, slash - 5));
}

}  // namespace

bool InterfaceSoundsOn() {
  return UIConfig::interface_sound_enabled && engine::AudioMixer::Instance().InterfaceSoundEnabled();
}

std::shared_ptr<engine::AudioClip> InterfaceSoundClip(const std::string& name) {
  std::shared_ptr<UIPackage> pkg = PackageOf(name);
  auto& cache = Cache();
  // An entry holds while its package is the one of that name now (none for resources).
  if (auto it = cache.find(name); it != cache.end() && it->second.package.lock() == pkg)
    return it->second.clip;
  Cached entry;
  entry.package = pkg;
  if (name.compare(0, 5, "ui://") == 0) {
    const UIPackage::Item* item = UIPackage::GetItemByURL(name);
    if (!item || item->type != UIPackage::ItemType::Sound) {
      LogUIError("[UISound] no sound item " + name);
    } else {
      std::string error;
      entry.clip = engine::AudioClip::Decode(reinterpret_cast<const uint8_t*>(item->data.data()),
                                             item->data.size(), name, &error);
      if (!entry.clip) LogUIError("[UISound] cannot decode " + name + ": " + error);
    }
  } else {
    entry.clip = engine::AudioClip::LoadResource(name);  // logs a missing resource itself
  }
  // A null clip is stored too, so a sound that failed is neither decoded nor logged again until
  // its package changes.
  cache[name] = entry;
  return entry.clip;
}

bool PlayInterfaceSound(const std::string& name, float volume_scale) {
  if (name.empty() || !InterfaceSoundsOn()) return false;
  std::shared_ptr<engine::AudioClip> clip = InterfaceSoundClip(name);
  if (!clip) return false;
  // Player() is asked only once there is a clip, so a silent name creates no scene object.
  Player()->PlayOneShot(clip, volume_scale);
  return true;
}

}  // namespace ui
