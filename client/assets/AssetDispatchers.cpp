/*
 * Converts load requests to Python objects and registers which dispatcher class serves each
 * handler type. A dispatcher's Invoke wraps the request pointer in an argument, and
 * RequestToPython unwraps it with the interpreter lock held. The extra registrations must run
 * after the main ones, because their kinds follow the numbered kinds.
 */
#include "client/assets/AssetDispatchers.h"

#include <pybind11/pybind11.h>

#include "client/script/GCDelegate.h"

template <class R>
PyObject* RequestToPython(const bridge::Arg& a) {
  // The cast is unchecked: the argument must hold the shared_ptr<R> that
  // GCRequestDispatcher<R>::Invoke stored, with the same R.
  auto request = std::static_pointer_cast<const std::shared_ptr<R>>(a.object);
  try {
    return pybind11::cast(*request).release().ptr();
  } catch (pybind11::error_already_set& e) {
    // error_already_set is itself a std::exception, so it is caught first; otherwise a TypeError
    // would replace the original Python exception. Both paths return null with a Python error set.
    e.restore();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  }
  return nullptr;
}

// The header only declares the template, so a further request type needs its own instantiation
// here for its dispatcher to link.
template PyObject* RequestToPython<AsyncLoadSceneRequest>(const bridge::Arg&);
template PyObject* RequestToPython<AsyncLoadPrefabRequest>(const bridge::Arg&);
template PyObject* RequestToPython<AsyncLoadAudioRequest>(const bridge::Arg&);
template PyObject* RequestToPython<AsyncLoadABRequest>(const bridge::Arg&);

void RegAssetsDelegateForPython() {
  RegisterScriptCallbackKind<AsyncLoadSceneRequest::CompleteEventHandler, GCAsyncLoadSceneCompleteDispatcher>(
      "AsyncLoadSceneRequest.CompleteEventHandler");
  RegisterScriptCallbackKind<AsyncLoadSceneRequest::ProgressEventHandler, GCAsyncLoadSceneProgressDispatcher>(
      "AsyncLoadSceneRequest.ProgressEventHandler");
  RegisterScriptCallbackKind<AsyncLoadPrefabRequest::CompleteEventHandler, GCAsyncLoadPrefabCompleteDispatcher>(
      "AsyncLoadPrefabRequest.CompleteEventHandler");
  RegisterScriptCallbackKind<AsyncLoadPrefabRequest::ProgressEventHandler, GCAsyncLoadPrefabProgressDispatcher>(
      "AsyncLoadPrefabRequest.ProgressEventHandler");
  RegisterScriptCallbackKind<AsyncLoadAudioRequest::CompleteEventHandler, GCAsyncLoadAudioCompleteDispatcher>(
      "AsyncLoadAudioRequest.CompleteEventHandler");
}

void RegAssetsExtraDelegateForPython() {
  // The template request's error handlers and the handlers a script gives GCPrefab.AsyncLoadAB
  // take their request like the other handlers; their kinds have no place among the numbered
  // kinds, so they come after them.
  RegisterScriptCallbackKind<AsyncLoadPrefabRequest::ErrorEventHandler, GCAsyncLoadPrefabErrorDispatcher>(
      "AsyncLoadPrefabRequest.ErrorEventHandler");
  RegisterScriptCallbackKind<AsyncLoadABRequest::CompleteEventHandler, GCAsyncLoadABCompleteDispatcher>(
      "AsyncLoadABRequest.CompleteEventHandler");
}
