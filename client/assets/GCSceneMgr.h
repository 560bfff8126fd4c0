// Scene loading from a bundle: one scene load at a time; a request that comes while one runs
// is ignored (its handlers are never called).
//
//   req = gcclient.AsyncLoadSceneRequest()
//   req.ab_path = "world.scene.ab"
//   req.progress_eh = on_progress     # progress below 0.9 while the bundle loads, then 0.9..1
//   req.complete_eh = on_done         # req.success tells the outcome
//   gcclient.GCSceneMgr.Instance.AsyncLoadScene(req)
//
// The previous scene's bundle is unloaded with its objects when the next load starts. The
// bundle's first scene replaces the current scene; objects kept across scene changes stay.
// Main thread.
#pragma once

#include <memory>
#include <string>

#include "client/core/Delegate.h"
#include "platform/bridge/Bridge.h"

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
class SceneLoad;
}  // namespace engine

class AsyncLoadSceneRequest;

namespace scene_request_kind {
struct Complete {};
struct Progress {};
}  // namespace scene_request_kind

class AsyncLoadSceneRequest {
 public:
  AsyncLoadSceneRequest() = default;
  ~AsyncLoadSceneRequest();
  using Ptr = std::shared_ptr<AsyncLoadSceneRequest>;
  using CompleteEventHandler = TaggedDelegate<scene_request_kind::Complete, const Ptr&>;
  using ProgressEventHandler = TaggedDelegate<scene_request_kind::Progress, const Ptr&>;

  CompleteEventHandler complete_eh;
  ProgressEventHandler progress_eh;
  std::string ab_path;
  float progress = 0;
  bool success = false;
  bridge::ScriptObject context;
};

enum class AsyncLoadSceneState { None = 0, LoadAB = 1, Scene = 2 };

class GCSceneMgr {
 public:
  static GCSceneMgr& Instance();
  GCSceneMgr() = default;

  void AsyncLoadScene(const AsyncLoadSceneRequest::Ptr& request);
  void LoadScene();
  void AsyncLoop();
  void Finish();

  bool loading = false;
  AsyncLoadSceneState async_load_state = AsyncLoadSceneState::None;
  AsyncLoadSceneRequest::Ptr load_scene_request;
  std::shared_ptr<engine::AssetBundle> scene_ab;
  std::shared_ptr<engine::AssetBundleCreateRequest> ab_create_request;
  std::shared_ptr<engine::SceneLoad> async_operation;

 private:
  void Progress(float value);
};
