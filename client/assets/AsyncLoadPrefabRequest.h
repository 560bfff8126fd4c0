// A background load of one object template with its dependency bundles, made by the scripts
// and started by GCPrefab::AsyncLoadPrefab.
//
//   req = gcclient.AsyncLoadPrefabRequest()
//   req.ab_path = "-ui/a.tpl.ab"
//   req.complete_eh = on_done          # called with the request; req.prefab is None on failure
//   req.progress_eh = on_progress      # 0.3 main bundle, 0.8 dependencies, 0.9 template
//   gcclient.GCPrefab.Instance.AsyncLoadPrefab(req)
//
// A template already cached completes inside AsyncLoadPrefab. Otherwise: the main bundle,
// then each external dependency in list order (each one bundle request of GCPrefab, shared
// with other loads of the same path), then the template asset in the background. A missing
// bundle ends the request without result; a missing template asset also calls the error
// handlers. The handlers are released when the request finishes; `prefab_name`, `prefab`,
// `progress` and `context` stay. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/assets/GCPrefab.h"
#include "client/core/Delegate.h"
#include "platform/bridge/Bridge.h"

namespace engine {
class AssetBundleRequest;
}  // namespace engine

class AsyncLoadPrefabRequest;

enum class AsyncLoadPrefabState { None = 0, LoadingMainAB = 1, LoadingDepAB = 2, LoadingMainAsset = 3 };

// Gives a request's context back to the interpreter when the request goes (main thread;
// nothing once the interpreter has stopped).
void ReleaseRequestContext(bridge::ScriptObject& context);

namespace prefab_request_kind {
struct Complete {};
struct Progress {};
struct Error {};
}  // namespace prefab_request_kind

class AsyncLoadPrefabRequest : public std::enable_shared_from_this<AsyncLoadPrefabRequest> {
 public:
  using Ptr = std::shared_ptr<AsyncLoadPrefabRequest>;
  using CompleteEventHandler = TaggedDelegate<prefab_request_kind::Complete, const Ptr&>;
  using ProgressEventHandler = TaggedDelegate<prefab_request_kind::Progress, const Ptr&>;
  using ErrorEventHandler = TaggedDelegate<prefab_request_kind::Error, const Ptr&>;

  AsyncLoadPrefabRequest();
  ~AsyncLoadPrefabRequest();

  void LoadMainAB();
  void OnLoadMainAB(const std::shared_ptr<AsyncLoadABRequest>& request);
  void LoadDepAB();
  void OnLoadDepAB(const std::shared_ptr<AsyncLoadABRequest>& request);
  void LoadMainAsset();
  void GeneratePrefab(const GCPrefab::Object& asset);
  void Update();
  void Finally();

  CompleteEventHandler complete_eh;
  ProgressEventHandler progress_eh;
  ErrorEventHandler error_eh;
  std::string ab_path;
  std::string prefab_name;
  float progress = 0;
  GCPrefab::Object prefab;
  bridge::ScriptObject context;
  AsyncLoadPrefabState async_load_state = AsyncLoadPrefabState::None;
  GCPrefab::Bundle main_ab;
  int32_t loaded_depend_count = 0;
  std::vector<std::string> depend_list;
  std::shared_ptr<engine::AssetBundleRequest> main_asset_request;

 private:
  void SetState(AsyncLoadPrefabState s);
  void Register();
  Ptr self_;  // alive while on the per-frame list
};
