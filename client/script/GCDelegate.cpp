#include "client/script/GCDelegate.h"

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/script/GCDispatchers.h"
#include "client/script/GCPython.h"

#include <pybind11/pybind11.h>

#include "client/script/GCByteArray.h"

SafeDispatcher::~SafeDispatcher() {
  if (released() || !bridge::IsInitialized() || !bridge::OnInterpreterThread()) return;
  bridge::ScopedLock lock;
  Release();
}

bool SafeDispatcher::SafeDispatch(const bridge::ArgList& args) {
  if (!GCPython::Instance().CheckMainThread()) return false;
  if (!bridge::IsInitialized()) return false;
  try {
    Dispatch(args);
    return true;
  } catch (const bridge::PythonException& e) {
    GCIO::Instance().WriteLine(e.text());  // released by Dispatch: only the text is left
  } catch (...) {
    LogFailureText(CurrentFailureText());
  }
  return false;
}

namespace {
PyObject* ByteArrayToPython(const bridge::Arg& a) {
  auto bytes = std::static_pointer_cast<const std::shared_ptr<GCByteArray>>(a.object);
  try {
    return pybind11::cast(*bytes).release().ptr();
  } catch (pybind11::error_already_set& e) {
    e.restore();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  }
  return nullptr;
}
}  // namespace

void GCByteArrayParamDispatcher::Invoke(const std::shared_ptr<GCByteArray>& bytes) {
  arr.clear();
  arr.Custom(std::make_shared<const std::shared_ptr<GCByteArray>>(bytes), &ByteArrayToPython);
  SafeDispatch(arr);
}

void GCDelegate::RegDelegateForPython() {
  // The order is the registration order the scripts were written against. Kinds of the UI
  // toolkit, the load requests and the tweening library join this list with their types.
  RegisterScriptCallbackKind<EmptyDelegate, GCEmptyDispatcher>("EmptyDelegate");
  RegisterScriptCallbackKind<IntParamDelegate, GCIntParamDispatcher>("IntParamDelegate");
  RegisterScriptCallbackKind<StringParamDelegate, GCStringParamDispatcher>("StringParamDelegate");
  RegisterScriptCallbackKind<LongLongParamDelegate, GCLongLongParamDispatcher>(
      "LongLongParamDelegate");
  RegisterScriptCallbackKind<StringStringParamDelegate, GCStringStringParamDispatcher>(
      "StringStringParamDelegate");
  RegisterScriptCallbackKind<IntStringParamDelegate, GCIntStringParamDispatcher>(
      "IntStringParamDelegate");
  RegisterScriptCallbackKind<ByteArrayParamDelegate, GCByteArrayParamDispatcher>(
      "ByteArrayParamDelegate");
  RegisterScriptCallbackKind<Vector3Delegate, GCVector3Dispatcher>("Vector3Delegate");
  RegisterScriptCallbackKind<IntVector3Delegate, GCIntVector3Dispatcher>("IntVector3Delegate");
}

void GCDelegate::LockDelegate() { bridge::lock_delegate.store(true); }
