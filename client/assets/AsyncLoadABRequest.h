// A background load of one bundle with all its assets, made by GCPrefab::AsyncLoadAB; every
// handler of the path is called once, by one completion, with the request. The bundle is
// cached in GCPrefab before the handlers run; `ab` is valid only while they run.
//
// Steps: LoadAB (start) -> Update each frame -> Finally. States None, LoadingAB,
// LoadingAssets; the request is on GCTime's per-frame list exactly while not None, and keeps
// itself alive for that time. Main thread.
#pragma once

#include <memory>
#include <string>

#include "client/assets/GCPrefab.h"

namespace engine {
class AssetBundleCreateRequest;
class AssetBundleRequest;
}  // namespace engine

enum class AsyncLoadABState { None = 0, LoadingAB = 1, LoadingAssets = 2 };

class AsyncLoadABRequest : public std::enable_shared_from_this<AsyncLoadABRequest> {
 public:
  using CompleteEventHandler = GCPrefab::ABHandler;

  void LoadAB();
  void Update();
  void Finally();

  CompleteEventHandler complete_eh;
  AsyncLoadABState state = AsyncLoadABState::None;
  std::string ab_path;
  std::shared_ptr<engine::AssetBundleCreateRequest> ab_create_request;
  GCPrefab::Bundle ab;
  std::shared_ptr<engine::AssetBundleRequest> asset_request;

 private:
  void SetState(AsyncLoadABState s);
  std::shared_ptr<AsyncLoadABRequest> self_;  // alive while on the per-frame list
};
