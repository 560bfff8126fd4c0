// Dispatchers of the load requests' handlers: each calls the script callable with the request
// as its one argument. Registered with the other callback kinds by
// GCDelegate::RegDelegateForPython (through RegAssetsDelegateForPython).
#pragma once

#include <memory>

#include "client/assets/AsyncLoadABRequest.h"
#include "client/assets/AsyncLoadAudioRequest.h"
#include "client/assets/AsyncLoadPrefabRequest.h"
#include "client/assets/GCSceneMgr.h"
#include "client/script/GCDispatchers.h"

// Turns the request an argument holds into its script object (lock held).
template <class R>
PyObject* RequestToPython(const bridge::Arg& a);

template <class R>
class GCRequestDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(const std::shared_ptr<R>& request) {
    arr.clear();
    arr.Custom(std::make_shared<const std::shared_ptr<R>>(request), &RequestToPython<R>);
    SafeDispatch(arr);
  }
};

class GCAsyncLoadSceneCompleteDispatcher : public GCRequestDispatcher<AsyncLoadSceneRequest> {
 public:
  using GCRequestDispatcher::GCRequestDispatcher;
};
class GCAsyncLoadSceneProgressDispatcher : public GCRequestDispatcher<AsyncLoadSceneRequest> {
 public:
  using GCRequestDispatcher::GCRequestDispatcher;
};
class GCAsyncLoadPrefabCompleteDispatcher : public GCRequestDispatcher<AsyncLoadPrefabRequest> {
 public:
  using GCRequestDispatcher::GCRequestDispatcher;
};
class GCAsyncLoadPrefabProgressDispatcher : public GCRequestDispatcher<AsyncLoadPrefabRequest> {
 public:
  using GCRequestDispatcher::GCRequestDispatcher;
};
class GCAsyncLoadPrefabErrorDispatcher : public GCRequestDispatcher<AsyncLoadPrefabRequest> {
 public:
  using GCRequestDispatcher::GCRequestDispatcher;
};
class GCAsyncLoadABCompleteDispatcher : public GCRequestDispatcher<AsyncLoadABRequest> {
 public:
  using GCRequestDispatcher::GCRequestDispatcher;
};
class GCAsyncLoadAudioCompleteDispatcher : public GCRequestDispatcher<AsyncLoadAudioRequest> {
 public:
  using GCRequestDispatcher::GCRequestDispatcher;
};
