/*
 * Runs script callables on behalf of native callbacks and tells the bridge which dispatcher serves
 * each callback kind. An Invoke fills the dispatcher's own arr and passes it to SafeDispatch, or
 * to SafeDispatchResult when the native side wants a value back. Both refuse to run off the main
 * thread or without an interpreter, and both turn exceptions into log lines and a false result.
 * The destructors let go of the callable under the interpreter lock, and RegDelegateForPython has
 * to run before scripts can pass callables for these kinds.
 */
#include "client/script/GCDelegate.h"

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/script/GCDispatchers.h"
#include "client/script/GCPython.h"

#include <pybind11/pybind11.h>

#include "client/script/GCByteArray.h"

SafeDispatcher::~SafeDispatcher() {
  // These tests come before the lock because there is nothing to lock once the interpreter is
  // gone.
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
    // Catches whatever else was thrown, so that no exception reaches the native code that fired
    // the callback.
    LogFailureText(CurrentFailureText());
  }
  return false;
}

bool SafeDispatcher::SafeDispatchResult(const bridge::ArgList& args,
                                        void (*convert)(PyObject*, void*), void* out) {
  if (!GCPython::Instance().CheckMainThread()) return false;
  if (!bridge::IsInitialized()) return false;
  try {
    bridge::ScriptObject result;
    Dispatch(args, &result);
    bridge::ScopedLock lock;
    try {
      convert(result.get(), out);
    } catch (...) {
      // Unwinding would destroy lock before result, as it was declared later, and the script
      // object would then be dropped without the lock. Both the failing and the normal path
      // therefore release it by hand here.
      result.Release();
      throw;
    }
    result.Release();
    return true;
  } catch (const bridge::PythonException& e) {
    GCIO::Instance().WriteLine(e.text());
  } catch (pybind11::error_already_set& e) {
    // The lock taken in the try block is already gone, and reading and restoring a Python error
    // needs it again.
    bridge::ScopedLock lock;
    GCIO::Instance().WriteLine(e.what());
    // restore puts the error back into the interpreter's error indicator and PyErr_Clear empties
    // that, so no pending error leaks into the next script call.
    e.restore();
    PyErr_Clear();
  } catch (...) {
    LogFailureText(CurrentFailureText());
  }
  return false;
}

std::string GCIntParamDispatcher::InvokeForText(int32_t i) {
  arr.clear();
  arr.Int32(i);
  std::string text;
  // The converter is passed as a plain function pointer and cannot capture, so text travels
  // through the void pointer. It stays "" if the call is refused or fails.
  SafeDispatchResult(
      arr,
      [](PyObject* r, void* out) {
        // Accepts byte strings and unicode; None, numbers and other values leave the text empty.
        if (r && (PyString_Check(r) || PyUnicode_Check(r)))
          *static_cast<std::string*>(out) = pybind11::cast<std::string>(pybind11::handle(r));
      },
      &text);
  return text;
}

ScriptCallbackOwner::~ScriptCallbackOwner() {
  if (!d_ || d_->released() || !GCPython::Instance().IsRunning() || !bridge::OnInterpreterThread())
    return;
  bridge::ScopedLock lock;
  // d_ itself is destroyed after this body, when the lock is released; ~SafeDispatcher takes the
  // lock again if something is still left to release.
  d_->SafeBreakCycle();
}

namespace {
PyObject* ByteArrayToPython(const bridge::Arg& a) {
  // The cast is unchecked: a.object must hold exactly the pointer type that
  // GCByteArrayParamDispatcher::Invoke stores.
  auto bytes = std::static_pointer_cast<const std::shared_ptr<GCByteArray>>(a.object);
  try {
    // release() hands the new reference to the caller. On failure the function follows the Python
    // convention of returning null with an error set.
    return pybind11::cast(*bytes).release().ptr();
  } catch (pybind11::error_already_set& e) {
    // This handler must stay first, because error_already_set is itself a std::exception and would
    // otherwise lose its Python type to TypeError.
    e.restore();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  }
  return nullptr;
}
}  // namespace

void GCByteArrayParamDispatcher::Invoke(const std::shared_ptr<GCByteArray>& bytes) {
  arr.clear();
  // Copies the shared pointer, not the bytes, so the script works on the same array as the native
  // side.
  arr.Custom(std::make_shared<const std::shared_ptr<GCByteArray>>(bytes), &ByteArrayToPython);
  SafeDispatch(arr);
}

void GCDelegate::RegDelegateForPython() {
  // The order is the registration order the scripts were written against. Kinds of the UI
  // toolkit, the load requests and the tweening library join this list with their types.
  RegisterScriptCallbackKind<EmptyDelegate, GCEmptyDispatcher>("EmptyDelegate");
  // Kinds are keyed by their C++ type, so one dispatcher class can serve several, as
  // GCEmptyDispatcher does below.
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
  // The UI toolkit's kinds. The item provider and the create-cell callback want a result: it
  // is the script's return value, and a failure gives the toolkit's default (the list's
  // default item, the tree's default cell).
  RegisterUICallbackKind<ui::EventCallback0, GCEmptyDispatcher, &GCEmptyDispatcher::Invoke>(
      "EventCallback0");
  RegisterUICallbackKind<ui::EventCallback1, GCFguiParamDispatcher, &GCFguiParamDispatcher::Invoke>(
      "EventCallback1");
  RegisterUICallbackKind<ui::ListItemRenderer, GCListItemDispatcher, &GCListItemDispatcher::Invoke>(
      "ListItemRenderer");
  RegisterUICallbackKind<ui::ListItemProvider, GCIntParamDispatcher,
                         &GCIntParamDispatcher::InvokeForText>("ListItemProvider");
  RegisterUICallbackKind<ui::TreeNodeCreateCellDelegate, TreeNodeCreateCellDispatcher,
                         &TreeNodeCreateCellDispatcher::InvokeForCell>("TreeNodeCreateCellDelegate");
  RegisterUICallbackKind<ui::TreeNodeRenderDelegate, TreeNodeRenderDispatcher,
                         &TreeNodeRenderDispatcher::Invoke>("TreeNodeRenderDelegate");
  RegisterUICallbackKind<ui::TreeNodeWillExpandDelegate, TreeNodeWillExpandDispatcher,
                         &TreeNodeWillExpandDispatcher::Invoke>("TreeNodeWillExpandDelegate");
  // The seventeenth kind, after nine plain ones and seven of the toolkit's, so the load requests'
  // five take 18 to 22 and TweenCallback is 23. Inserting a kind shifts all later numbers.
  RegisterUICallbackKind<ui::PlayCompleteCallback, GCEmptyDispatcher, &GCEmptyDispatcher::Invoke>(
      "PlayCompleteCallback");
  // The load requests' kinds.
  RegAssetsDelegateForPython();
  RegisterScriptCallbackKind<TweenCallback, GCEmptyDispatcher>("TweenCallback");  // 23
  RegAssetsExtraDelegateForPython();
}

void GCDelegate::LockDelegate() { bridge::lock_delegate.store(true); }
