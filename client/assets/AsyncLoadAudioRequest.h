// A background load of one audio clip from its own bundle, made by the scripts and started by
// GCAudio::AsyncLoad; on success the clip is kept by GCAudio under `index`.
//
//   req = gcclient.AsyncLoadAudioRequest()
//   req.index = 3
//   req.ab_path = "sound/click.wav.ab"
//   req.complete_eh = on_done       # req.clip is None on failure
//   audio.AsyncLoad(req)
//
// Audio bundles are not cached by GCPrefab: each request owns its bundle, which stays loaded
// after completion until GCAudio unloads the clip. Main thread.
#pragma once

#include <memory>
#include <string>

#include "client/core/Delegate.h"

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
class AssetBundleRequest;
class AudioClip;
}  // namespace engine

class GCAudio;

enum class AsyncLoadAudioState { None = 0, LoadAB = 1, LoadAsset = 2 };

class AsyncLoadAudioRequest : public std::enable_shared_from_this<AsyncLoadAudioRequest> {
 public:
  using Ptr = std::shared_ptr<AsyncLoadAudioRequest>;
  using CompleteEventHandler = Delegate<const Ptr&>;

  void Load();
  void LoadAsset();
  void Update();
  void Finally();

  CompleteEventHandler complete_eh;
  int32_t index = 0;
  std::string ab_path;
  std::weak_ptr<GCAudio> gcaudio;
  std::shared_ptr<engine::AssetBundle> ab;
  std::shared_ptr<engine::AudioClip> clip;
  AsyncLoadAudioState state = AsyncLoadAudioState::None;
  std::shared_ptr<engine::AssetBundleCreateRequest> ab_create_request;
  std::shared_ptr<engine::AssetBundleRequest> create_asset_request;

 private:
  Ptr self_;  // alive while on the per-frame list
};
