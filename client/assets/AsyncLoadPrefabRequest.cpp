/*
 * Loads a prefab in order: its main bundle, the bundles it depends on one at a time, then the main
 * asset. Bundle handlers given to GCPrefab drive the first two stages, while the per-frame Update
 * polls the third and reports progress. Every outcome goes through Finally, which calls the
 * complete handlers and resets the request's working state.
 */
#include "client/assets/AsyncLoadPrefabRequest.h"

#include "client/assets/AsyncLoadABRequest.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCPython.h"
#include "platform/assets/AssetBundle.h"

// error_eh starts with a handler that does nothing, so Update calls it without the test it makes
// for progress_eh.
AsyncLoadPrefabRequest::AsyncLoadPrefabRequest()
    : error_eh(ErrorEventHandler::Of(this, [](const Ptr&) {})) {}

void ReleaseRequestContext(bridge::ScriptObject& context) {
  // The last reference may go after the interpreter has shut down or on another thread; the
  // context is then not released here. The tests precede the lock because taking it needs a live
  // interpreter.
  if (!context || !bridge::IsInitialized() || !GCPython::Instance().CheckMainThread()) return;
  bridge::ScopedLock lock;
  context.Release();
}

AsyncLoadPrefabRequest::~AsyncLoadPrefabRequest() { ReleaseRequestContext(context); }

void AsyncLoadPrefabRequest::SetState(AsyncLoadPrefabState s) { async_load_state = s; }

void AsyncLoadPrefabRequest::Register() {
  if (self_) return;
  self_ = shared_from_this();
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() +
                         GCDelegate::EmptyDelegate::Bind(this, &AsyncLoadPrefabRequest::Update));
}

void AsyncLoadPrefabRequest::LoadMainAB() {
  // Subscription and state come before AsyncLoadAB, so OnLoadMainAB finds both in place even if it
  // is called before that returns. self_ also keeps this object alive while bundle handlers are
  // bound to it.
  Register();
  SetState(AsyncLoadPrefabState::LoadingMainAB);
  GCPrefab::Instance().AsyncLoadAB(ab_path, GCPrefab::ABHandler::Bind(this, &AsyncLoadPrefabRequest::OnLoadMainAB));
}

void AsyncLoadPrefabRequest::OnLoadMainAB(const std::shared_ptr<AsyncLoadABRequest>& request) {
  // A bundle failure is reported through complete_eh alone; error_eh is called only when the main
  // asset comes back null.
  if (!request->ab) {
    Finally();
    return;
  }
  GCPrefab& gp = GCPrefab::Instance();
  main_ab = request->ab;
  // prefab_name must be filled first: the dependency lookup, the asset name and the key in
  // GCPrefab all come from it.
  GCPrefab::TemplateName(ab_path, &prefab_name);
  depend_list = gp.ReadDependencyList(main_ab, gp.ExternalDependencyName(prefab_name));
  loaded_depend_count = 0;
  if (!depend_list.empty()) {
    SetState(AsyncLoadPrefabState::LoadingDepAB);
    LoadDepAB();
  } else {
    LoadMainAsset();
  }
}

void AsyncLoadPrefabRequest::LoadDepAB() {
  // Needs a non-empty list. With two dependencies, index 0 loads and the count becomes 1, then
  // index 1 loads and the count becomes 2, which equals the size, so the main asset follows.
  GCPrefab::Instance().AsyncLoadAB(depend_list[loaded_depend_count],
                                   GCPrefab::ABHandler::Bind(this, &AsyncLoadPrefabRequest::OnLoadDepAB));
}

void AsyncLoadPrefabRequest::OnLoadDepAB(const std::shared_ptr<AsyncLoadABRequest>& request) {
  if (!request->ab) {
    Finally();
    return;
  }
  ++loaded_depend_count;
  if (loaded_depend_count >= static_cast<int32_t>(depend_list.size()))
    LoadMainAsset();
  else
    LoadDepAB();
}

void AsyncLoadPrefabRequest::LoadMainAsset() {
  SetState(AsyncLoadPrefabState::LoadingMainAsset);
  main_asset_request = main_ab->LoadAssetAsync(GCPrefab::Instance().GetAssetNameInAB(prefab_name));
}

void AsyncLoadPrefabRequest::GeneratePrefab(const GCPrefab::Object& asset) {
  // Stored in GCPrefab and in the request before Finally, so that the complete handlers can
  // already use it.
  GCPrefab::Instance().AddLoadedPrefab(prefab_name, asset);
  prefab = asset;
  Finally();
}

void AsyncLoadPrefabRequest::Update() {
  auto keep = shared_from_this();  // a handler may drop the last other reference
  switch (async_load_state) {
    case AsyncLoadPrefabState::None:
      return;
    case AsyncLoadPrefabState::LoadingMainAsset:
      if (main_asset_request && main_asset_request->IsDone()) {
        if (GCPrefab::Object asset = main_asset_request->asset()) {
          GeneratePrefab(asset);
        } else {
          GCIO::Instance().WriteLine("GE_EXC [AsyncLoadPrefabRequest] LoadMainAssetFailed [" + ab_path + "]");
          // A missing asset triggers both kinds of handler: the error handlers here, then the
          // complete handlers in Finally.
          ErrorEventHandler errors = error_eh;
          errors(keep);
          Finally();
        }
        return;
      }
      // Progress is a fixed mark for each stage, 0.3, 0.8 or 0.9, not a measured share. The
      // finishing frame returns above, so it makes no progress call.
      progress = 0.9f;
      break;
    case AsyncLoadPrefabState::LoadingDepAB:
      progress = 0.8f;
      break;
    case AsyncLoadPrefabState::LoadingMainAB:
      progress = 0.3f;
      break;
  }
  if (progress_eh) {
    ProgressEventHandler handlers = progress_eh;
    handlers(keep);
  }
}

void AsyncLoadPrefabRequest::Finally() {
  auto keep = shared_from_this();
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() -
                         GCDelegate::EmptyDelegate::Bind(this, &AsyncLoadPrefabRequest::Update));
  SetState(AsyncLoadPrefabState::None);
  CompleteEventHandler done = complete_eh;
  done(keep);
  // Done with the script's callbacks: give them back now rather than at reclamation.
  GCPython& python = GCPython::Instance();
  python.TryDisposePythonHandle(complete_eh);
  python.TryDisposePythonHandle(progress_eh);
  python.TryDisposePythonHandle(error_eh);
  complete_eh = CompleteEventHandler();
  progress_eh = ProgressEventHandler();
  error_eh = ErrorEventHandler::Of(this, [](const Ptr&) {});
  main_ab.reset();
  loaded_depend_count = 0;
  depend_list.clear();
  main_asset_request.reset();
  // Dropped last, with keep still holding the object until return. prefab is not cleared, so
  // whoever holds the request can still read it.
  self_.reset();
}
