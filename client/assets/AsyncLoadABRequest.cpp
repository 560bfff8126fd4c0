/*
 * Loads a bundle and then all its assets by polling two engine requests from GCTime's per-frame
 * callback. LoadAB subscribes and starts the file read, Update moves from one stage to the next,
 * and Finally unsubscribes, calls the handlers and drops what the request held. A failed load
 * reaches the handlers too, with a null ab.
 */
#include "client/assets/AsyncLoadABRequest.h"

#include "client/config/GCHelp.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCPython.h"
#include "platform/assets/AssetBundle.h"

void AsyncLoadABRequest::SetState(AsyncLoadABState s) { state = s; }

void AsyncLoadABRequest::LoadAB() {
  self_ = shared_from_this();
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() +
                         GCDelegate::EmptyDelegate::Bind(this, &AsyncLoadABRequest::Update));
  SetState(AsyncLoadABState::LoadingAB);
  GCPrefab& prefab = GCPrefab::Instance();
  ab_create_request = engine::AssetBundle::LoadFromFileAsync(
      GCHelp::Instance().GetAssetBundleRealPath(prefab.GetABFilePath(ab_path)));
}

void AsyncLoadABRequest::Update() {
  switch (state) {
    case AsyncLoadABState::LoadingAB:
      if (!ab_create_request->IsDone()) return;
      ab = ab_create_request->bundle();
      if (!ab) {
        GCIO::Instance().WriteLine("GE_EXC [AsyncLoadABRequest] LoadABError [" + ab_path + "]");
        Finally();
        return;
      }
      SetState(AsyncLoadABState::LoadingAssets);
      asset_request = ab->LoadAllAssetsAsync();
      return;
    case AsyncLoadABState::LoadingAssets:
      if (!asset_request->IsDone()) return;
      // A bundle that yields no asset is logged but still cached and passed on as loaded.
      if (!asset_request->asset())
        GCIO::Instance().WriteLine("GE_EXC [AsyncLoadABRequest] LoadAssetFailed [" + ab_path + "]");
      GCPrefab::Instance().AddLoadedAB(ab_path, ab);
      Finally();
      return;
    case AsyncLoadABState::None:
      return;
  }
}

void AsyncLoadABRequest::Finally() {
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() -
                         GCDelegate::EmptyDelegate::Bind(this, &AsyncLoadABRequest::Update));
  // Off the table of loads in progress whatever the outcome, so that a later load of the
  // same path starts afresh (AddLoadedAB already did it for a success).
  auto& running = GCPrefab::Instance().async_load_ab_request;
  auto it = running.find(ab_path);
  // The entry under this path may belong to a different request, which must stay listed, hence the
  // pointer comparison.
  if (it != running.end() && it->second.get() == this) running.erase(it);
  // self_ may be the last owner, so keep holds the object until this function returns, past the
  // reset of self_ below.
  auto keep = shared_from_this();
  // The member is emptied before the call, so a handler added to it meanwhile is not part of this
  // round.
  CompleteEventHandler handlers = std::move(complete_eh);
  complete_eh = CompleteEventHandler();
  handlers(keep);
  GCPython::Instance().TryDisposePythonHandle(handlers);  // a script's handlers go back now
  SetState(AsyncLoadABState::None);
  ab_create_request.reset();
  asset_request.reset();
  ab.reset();
  self_.reset();
}
