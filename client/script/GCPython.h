// The embedded interpreter: its installation from the Python home resource, its start and
// stop, and native code's calls into the game scripts.
//
// Start unpacks the home on the first start on a device, starts the interpreter from it with
// a fixed search path and registers the callback kinds. Every entry into the interpreter runs
// on the main thread (the thread that called Start) under the interpreter lock; any other
// thread is refused with "Python Thread Error" and its call stack in the log. Stop releases
// everything native code still holds of the interpreter before shutting it down.
//
// Script callbacks: native code that is done with a callback the scripts gave it calls
// TryDisposePythonHandle, so that the script callable is freed at once on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/core/Delegate.h"
#include "platform/bridge/Bridge.h"

class GCPython {
 public:
  static GCPython& Instance();
  GCPython() = default;
  GCPython(const GCPython&) = delete;
  GCPython& operator=(const GCPython&) = delete;

  // The integer argument value that means "no integer argument".
  static constexpr int32_t NO_INT_ARG = INT32_MIN;

  // --- Start-up ---
  void Start();
  void Stop();
  bool CheckMainThread();
  std::string GetExistPythonPackageFilePath(const std::string& relative_file_path);
  // The Python home, installed if missing; returns its folder.
  std::string Install();
  std::string FindPythonInstallFolder();
  void SetSyspath();
  bool IsRunning() const { return bridge::IsInitialized(); }

  // --- Calling script functions ---
  // s == nullptr: no string argument; i == NO_INT_ARG: no integer argument.
  void CallPythonModuleFunction(const std::string& module_name, const std::string& function_name,
                                const char* s, int32_t i);
  int32_t HoldPythonModuleFunction(const std::string& module_name,
                                   const std::string& function_name);
  bool CallHoldPythonFunction(int32_t index);
  int32_t GetPythonReturnInt() const { return python_return_int; }
  // The object a script handed back (SetReturnObject); empty stands for the empty string.
  PyObject* GetPythonReturnObject() const { return python_return_object.get(); }
  void SetReturnObject(PyObject* obj);  // lock held (a script call)

  // Whether d wraps a script callable; false while the interpreter is not running.
  template <class... A>
  bool IsPythonHandle(const Delegate<A...>& d) const {
    if (!IsRunning()) return false;
    for (const auto& e : d.entries())
      if (IsScriptOwner(e.owner.get())) return true;
    return false;
  }
  // Releases the script callables d wraps; nothing for other callbacks or while the
  // interpreter is not running. Main thread.
  template <class... A>
  void TryDisposePythonHandle(const Delegate<A...>& d) {
    if (!IsRunning() || d.empty()) return;
    for (const auto& e : d.entries()) DisposeScriptOwner(e.owner.get());
  }
  // Releases the script callables of old that replaced does not keep (a callback field that
  // a script assigns anew).
  template <class... A>
  void DisposeReplacedPythonHandles(const Delegate<A...>& old, const Delegate<A...>& replaced) {
    if (!IsRunning() || old.empty()) return;
    for (const auto& e : old.entries()) {
      bool kept = false;
      for (const auto& n : replaced.entries()) kept = kept || n.owner == e.owner;
      if (!kept) DisposeScriptOwner(e.owner.get());
    }
  }

  int32_t main_thread_id = 0;
  std::string python_install_path;
  std::string python_lib_path;
  std::string python_dll_path;
  std::string python_code_path;
  std::vector<bridge::ScriptObject> python_hold_functions;
  int32_t python_return_int = 0;
  bridge::ScriptObject python_return_object;

 private:
  static bool IsScriptOwner(const DelegateTarget* owner);
  void DisposeScriptOwner(DelegateTarget* owner);
};
