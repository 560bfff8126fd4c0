/*
 * Runs one scene load as a small state machine, stepped by GCTime's update callback.
 * AsyncLoadScene registers AsyncLoop and opens the bundle; AsyncLoop polls first the bundle and
 * then the scene operation, and both success and failure end in Finish. Finish takes the step off
 * the list and resets the shared state before it reports the result.
 */
#include "client/assets/GCSceneMgr.h"

#include "client/assets/AsyncLoadPrefabRequest.h"
#include "client/assets/GCPrefab.h"
#include "client/config/GCHelp.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCPython.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/SceneLoad.h"

// The context outlives Finish and is given back only when the last reference to the request goes.
AsyncLoadSceneRequest::~AsyncLoadSceneRequest() { ReleaseRequestContext(context); }

GCSceneMgr& GCSceneMgr::Instance() {
  static GCSceneMgr* instance = new GCSceneMgr();
  return *instance;
}

void GCSceneMgr::AsyncLoadScene(const AsyncLoadSceneRequest::Ptr& request) {
  if (!request || loading) return;
  if (scene_ab) {
    // The old bundle goes before the new one is opened, so the same file can be loaded again.
    scene_ab->Unload(true);
    scene_ab.reset();
  }
  load_scene_request = request;
  loading = true;
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() + GCDelegate::EmptyDelegate::Bind(this, &GCSceneMgr::AsyncLoop));
  async_load_state = AsyncLoadSceneState::LoadAB;
  ab_create_request = engine::AssetBundle::LoadFromFileAsync(
      GCHelp::Instance().GetAssetBundleRealPath(GCPrefab::Instance().GetABFilePath(request->ab_path)));
}

// Calls a copy of the handlers, so one that changes progress_eh does not alter the list being run.
void GCSceneMgr::Progress(float value) {
  load_scene_request->progress = value;
  if (load_scene_request->progress_eh) {
    AsyncLoadSceneRequest::ProgressEventHandler handlers = load_scene_request->progress_eh;
    handlers(load_scene_request);
  }
}

// Needs scene_ab to hold at least one scene, which AsyncLoop checks beforehand, as front() of an
// empty list is undefined.
void GCSceneMgr::LoadScene() {
  async_load_state = AsyncLoadSceneState::Scene;
  async_operation = engine::SceneLoad::LoadSceneAsync(scene_ab->GetAllScenePaths().front());
}

void GCSceneMgr::AsyncLoop() {
  if (!load_scene_request) return;
  // Keeps the request alive for this step, since Finish clears the member.
  auto keep = load_scene_request;
  switch (async_load_state) {
    case AsyncLoadSceneState::LoadAB: {
      if (!ab_create_request->IsDone()) {
        // The bundle takes the first nine tenths: half loaded reports 0.45.
        Progress(ab_create_request->Progress() * 0.9f);
        return;
      }
      auto ab = ab_create_request->bundle();
      if (!ab || ab->GetAllScenePaths().empty()) {
        GCIO::Instance().WriteLine("GE_EXC [GCSceneMgr] LoadSceneFailed [" + keep->ab_path + "]");
        // scene_ab has not taken this bundle, so it must be unloaded here.
        if (ab) ab->Unload(true);
        keep->success = false;
        Finish();
        return;
      }
      scene_ab = ab;
      LoadScene();
      return;
    }
    case AsyncLoadSceneState::Scene:
      if (!async_operation->IsDone()) {
        // The scene takes the last tenth: half done reports 0.95. The frame that finds it done
        // goes to Finish without a progress call.
        Progress(0.9f + async_operation->Progress() * 0.1f);
        return;
      }
      if (async_operation->failed()) {
        GCIO::Instance().WriteLine("GE_EXC [GCSceneMgr] LoadSceneFailed [" + keep->ab_path + "]");
        keep->success = false;
      } else {
        keep->success = true;
      }
      Finish();
      return;
    case AsyncLoadSceneState::None:
      return;
  }
}

void GCSceneMgr::Finish() {
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() - GCDelegate::EmptyDelegate::Bind(this, &GCSceneMgr::AsyncLoop));
  AsyncLoadSceneRequest::Ptr request = std::move(load_scene_request);
  load_scene_request.reset();
  ab_create_request.reset();
  async_operation.reset();
  async_load_state = AsyncLoadSceneState::None;
  // Cleared before the handlers run, so complete_eh can start the next scene load itself.
  loading = false;
  if (!request) return;
  AsyncLoadSceneRequest::CompleteEventHandler done = request->complete_eh;
  done(request);
  GCPython& python = GCPython::Instance();
  // Released after the call, so a finished request no longer holds script functions.
  python.TryDisposePythonHandle(request->complete_eh);
  python.TryDisposePythonHandle(request->progress_eh);
  request->complete_eh = AsyncLoadSceneRequest::CompleteEventHandler();
  request->progress_eh = AsyncLoadSceneRequest::ProgressEventHandler();
}
