/*
 * Loads an audio bundle, then one clip from it, advancing whenever the per-frame Update finds the
 * current engine request done. Load subscribes and starts the bundle read, LoadAsset asks for the
 * clip, and Finally unsubscribes and reports. Success and failure both end in complete_eh.
 */
#include "client/assets/AsyncLoadAudioRequest.h"

#include "client/assets/GCAudio.h"
#include "client/assets/GCPrefab.h"
#include "client/config/GCHelp.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCPython.h"
#include "platform/assets/AssetBundle.h"
#include "platform/audio/AudioClip.h"

void AsyncLoadAudioRequest::Load() {
  // self_ also marks the request as subscribed: a second Load during a run starts again from the
  // bundle without adding Update twice.
  if (!self_) {
    self_ = shared_from_this();
    GCTime& time = GCTime::Instance();
    time.SetUpdateCallback(time.UpdateCallback() +
                           GCDelegate::EmptyDelegate::Bind(this, &AsyncLoadAudioRequest::Update));
  }
  state = AsyncLoadAudioState::LoadAB;
  // Cleared so that a failed reload does not report the previous clip.
  clip.reset();
  ab_create_request = engine::AssetBundle::LoadFromFileAsync(
      GCHelp::Instance().GetAssetBundleRealPath(GCPrefab::Instance().GetABFilePath(ab_path)));
}

void AsyncLoadAudioRequest::LoadAsset() {
  state = AsyncLoadAudioState::LoadAsset;
  // The full path remains the name if TemplateName writes nothing to it.
  std::string name = ab_path;
  GCPrefab::TemplateName(ab_path, &name);
  create_asset_request = ab->LoadAssetAsync(GCPrefab::Instance().GetAssetNameInAB(name));
}

void AsyncLoadAudioRequest::Update() {
  switch (state) {
    case AsyncLoadAudioState::LoadAB:
      if (!ab_create_request->IsDone()) return;
      ab = ab_create_request->bundle();
      if (!ab) {
        GCIO::Instance().WriteLine("GE_EXC [AsyncLoadAudio] LoadABError [" + ab_path + "]");
        Finally();
        return;
      }
      LoadAsset();
      return;
    case AsyncLoadAudioState::LoadAsset: {
      if (!create_asset_request->IsDone()) return;
      clip = engine::AssetCast<engine::AudioClip>(create_asset_request->asset());
      if (clip) {
        // The reference is weak: if the GCAudio is gone, the clip is not registered, but the
        // handlers still receive it through the request.
        if (auto audio = gcaudio.lock()) audio->AddAudio(shared_from_this());
      } else {
        GCIO::Instance().WriteLine("GE_EXC [AsyncLoadAudio] LoadAssetError [" + ab_path + "]");
      }
      Finally();
      return;
    }
    case AsyncLoadAudioState::None:
      return;
  }
}

void AsyncLoadAudioRequest::Finally() {
  auto keep = shared_from_this();
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() -
                         GCDelegate::EmptyDelegate::Bind(this, &AsyncLoadAudioRequest::Update));
  state = AsyncLoadAudioState::None;
  // Calling a copy lets a handler reassign complete_eh while the list is running.
  CompleteEventHandler done = complete_eh;
  done(keep);
  GCPython::Instance().TryDisposePythonHandle(complete_eh);
  complete_eh = CompleteEventHandler();
  ab_create_request.reset();
  create_asset_request.reset();
  self_.reset();
}
