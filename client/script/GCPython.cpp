#include "client/script/GCPython.h"

#include <Python.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/script/GCBatchCall.h"
#include "client/script/GCDelegate.h"
#include "client/script/GCDispatchers.h"
#include "client/script/ScriptModule.h"
#include "platform/engine/Application.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kHomeResource = "py4a";
constexpr const char* kInstallingTag = ".installing.";
constexpr const char* kPreImport =
    "import cPickle;import cStringIO;import binascii;import strop;import math;import time;"
    "import datetime;import itertools;import operator;import _socket;import _collections;"
    "import _bisect;import _json;import _struct;import _random;import _heapq;import _functools;";

// Asked on every call into a script: a constant-initialised slot of the initial TLS block
// costs one load, where a dynamically initialised thread_local costs a guarded call.
int32_t CurrentThreadId() {
  static thread_local int32_t tid __attribute__((tls_model("initial-exec"))) = 0;
  if (!tid) tid = static_cast<int32_t>(::syscall(SYS_gettid));
  return tid;
}

// Logs the failure being handled. A Python exception is written as its traceback text (what
// the warning filter recognises) and released; the lock must be held.
void LogCaught() {
  try {
    throw;
  } catch (bridge::PythonException& e) {
    GCIO::Instance().WriteLine(e.text());
    e.Release();
  } catch (...) {
    LogFailureText(CurrentFailureText());
  }
}

// A path as a Python string literal: raw as usual, escaped when a raw literal cannot hold it.
std::string PathLiteral(const std::string& p) {
  bool raw_ok = p.find_first_of("'\n\r") == std::string::npos && (p.empty() || p.back() != '\\');
  if (raw_ok) return "r'" + p + "'";
  std::string out = "'";
  for (char c : p) {
    if (c == '\\' || c == '\'') out += '\\';
    if (c == '\n') { out += "\\n"; continue; }
    if (c == '\r') { out += "\\r"; continue; }
    out += c;
  }
  return out + "'";
}

// Temporary folders of installs whose process is gone (killed mid-install).
void RemoveAbandonedInstalls(const std::string& folder) {
  fs::path target(folder);
  std::string prefix = target.filename().string() + kInstallingTag;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(target.parent_path(), ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
    fs::remove_all(e.path(), ec);
  }
}

}  // namespace

GCPython& GCPython::Instance() {
  static GCPython* instance = new GCPython();
  return *instance;
}

// --- Start-up ---

void GCPython::Start() {
  python_hold_functions.clear();
  python_install_path = Install();
  ::setenv("PYTHONHOME", python_install_path.c_str(), 1);
  const char* home = std::getenv("PYTHONHOME");
  GCIO::Instance().WriteLine(std::string("PYTHONHOME :") + (home ? home : ""));
  main_thread_id = CurrentThreadId();
  GCGuard([&] {
    GCIO& io = GCIO::Instance();
    bridge::SetLeakCounters({&io.python_gil_dispose_error_cnt, &io.python_object_dispose_error_cnt,
                             &io.python_exception_dispose_error_cnt,
                             &io.python_delegate_dispose_error_cnt});
    script::AddModuleToInterpreter();
    bridge::Initialize(python_install_path);
    SetSyspath();
    GCDelegate::Instance().RegDelegateForPython();
  });
}

std::string GCPython::FindPythonInstallFolder() {
  engine::Application& app = engine::Application::Instance();
  std::string d = app.InternalFilesPath();
  GCIO::Instance().WriteLine("PYTHON_HOME_TEST " + d);
  if (!GCIO::Instance().TestFolderCanWrite(d)) d = app.persistent_data_path;
  return d + "/python";
}

std::string GCPython::Install() {
  std::string folder = FindPythonInstallFolder();
  if (fs::exists(folder)) return folder;

  // Unpack beside the install folder and rename it into place once complete: an install that
  // dies half-way leaves only a temporary folder, never a home that later starts trust.
  RemoveAbandonedInstalls(folder);
  std::string tmp = folder + kInstallingTag + std::to_string(::getpid());
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  std::string resource = engine::Application::Instance().resources_path + "/" + kHomeResource;
  try {
    std::ifstream in(resource, std::ios::binary);
    if (!in) throw GCError("cannot load the resource " + std::string(kHomeResource) + ": " + resource);
    GCIO::Instance().Uncompress(in, tmp);
  } catch (...) {
    std::error_code ec;
    fs::remove_all(tmp, ec);
    throw;
  }
  std::error_code ec;
  fs::rename(tmp, folder, ec);
  if (ec) {
    // Another process may have completed the same install first; its home is as good.
    std::error_code ignore;
    fs::remove_all(tmp, ignore);
    if (!fs::exists(folder)) throw GCError("cannot move the Python home into " + folder + ": " + ec.message());
    return folder;
  }
  GCIO::Instance().WriteLine("Install Python: " + folder);
  return folder;
}

void GCPython::SetSyspath() {
  python_lib_path = python_install_path + "/lib/python2.7";
  python_dll_path = python_install_path + "/lib/python2.7/lib-dynload";
  python_code_path = GCIO::Instance().GetPresistenceFolderPath("pycode");
  std::string statement = "import sys;sys.path = [" + PathLiteral(python_lib_path) + ", " +
                          PathLiteral(python_dll_path) + ", " + PathLiteral(python_code_path) + "];";
  bridge::LockToken lock = bridge::AcquireLock();
  try {
    bridge::RunStatement(statement);
    GCIO::Instance().WriteLine("Fix python depend bug in adnroid");
    bridge::RunStatement(kPreImport);
  } catch (...) {
    LogCaught();
  }
  bridge::ReleaseLock(lock);
}

void GCPython::Stop() {
  if (!IsRunning()) {
    python_hold_functions.clear();
    return;
  }
  // Shutting down from inside a script call or from another thread would pull the
  // interpreter from under the code running in it.
  if (!CheckMainThread()) return;
  if (bridge::LockDepth() > 0) {
    GCIO::Instance().WriteLine("GE_EXC [GCPython::Stop] refused inside a script call");
    return;
  }
  {
    bridge::LockToken lock = bridge::AcquireLock();
    for (auto& f : python_hold_functions) f.Release();
    python_hold_functions.clear();
    python_return_object.Release();
    bridge::ReleaseLock(lock);
  }
  // Buffers bound in place point into script bytearrays that die with the interpreter.
  // (A service that binds one adds its unbinding here.)
  GCBatchCall::Instance().BindInt32Buffer(nullptr, 0);
  // Everything else the client still holds (script callbacks kept by services) is released
  // by the bridge before the interpreter goes.
  bridge::Shutdown();
}

bool GCPython::CheckMainThread() {
  if (CurrentThreadId() == main_thread_id) return true;
  GCIO::Instance().WriteLine("Python Thread Error");
  GCIO::Instance().WriteLine(NativeStackTrace());
  return false;
}

std::string GCPython::GetExistPythonPackageFilePath(const std::string& relative_file_path) {
  std::string path = python_code_path + "/";
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = relative_file_path.find('/', start);
    parts.push_back(relative_file_path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    std::string q = path + parts[k];
    if (!fs::exists(q)) fs::create_directory(q);
    path = q + "/";
    std::string init = path + "__init__.py";
    if (!fs::exists(init)) std::ofstream(init, std::ios::binary).close();
  }
  return path + parts.back();
}

// --- Calling script functions ---

void GCPython::CallPythonModuleFunction(const std::string& module_name,
                                        const std::string& function_name, const char* s,
                                        int32_t i) {
  if (!IsRunning()) return;
  if (!CheckMainThread()) return;
  bridge::LockToken lock = bridge::AcquireLock();
  {
    // Every reference made here is dropped at the end of this scope, lock still held.
    bridge::TempObject text, number, args, module, function, result;
    try {
      PyObject* items[2];
      size_t n = 0;
      if (s) {
        text = bridge::TempString(s);
        items[n++] = text.get();
      }
      if (i != NO_INT_ARG) {
        number = bridge::TempInt(i);
        items[n++] = number.get();
      }
      args = bridge::TempTuple(items, n);
      module = bridge::TempImportModule(module_name);
      function = bridge::TempGetAttr(module.get(), function_name);
      result = bridge::TempInvoke(function.get(), args.get());
    } catch (...) {
      LogCaught();
    }
  }
  bridge::ReleaseLock(lock);
}

int32_t GCPython::HoldPythonModuleFunction(const std::string& module_name,
                                           const std::string& function_name) {
  if (!IsRunning() || !CheckMainThread()) return -1;
  int32_t index = -1;
  bridge::LockToken lock = bridge::AcquireLock();
  try {
    bridge::TempObject module = bridge::TempImportModule(module_name);
    bridge::ScriptObject function = bridge::GetAttr(module.get(), function_name);
    python_hold_functions.push_back(std::move(function));
    index = static_cast<int32_t>(python_hold_functions.size()) - 1;
  } catch (...) {
    LogCaught();
    index = -1;
  }
  bridge::ReleaseLock(lock);
  return index;
}

bool GCPython::CallHoldPythonFunction(int32_t index) {
  python_return_int = 0;
  if (index < 0 || index >= static_cast<int32_t>(python_hold_functions.size())) {
    if (python_return_object && IsRunning() && CheckMainThread()) {
      bridge::ScopedLock lock;
      python_return_object.Release();
    }
    return false;
  }
  if (!CheckMainThread()) return false;
  if (!IsRunning()) return false;
  // Native code calls held functions many times a frame: the call goes straight to the
  // interpreter, without the bridge's scoped handles around it.
  PyObject* function = python_hold_functions[index].get();
  bool completed = false;
  bridge::LockToken lock = bridge::AcquireLock();
  if (!python_return_object.empty()) python_return_object.Release();  // back to the empty string
  if (PyObject* result = PyObject_CallObject(function, nullptr)) {
    if (PyInt_Check(result)) python_return_int = static_cast<int32_t>(PyInt_AS_LONG(result));
    Py_DECREF(result);
    completed = true;
  } else {
    try {
      throw bridge::PythonException::Fetch();
    } catch (...) {
      LogCaught();
    }
  }
  bridge::ReleaseLock(lock);
  return completed;
}

void GCPython::SetReturnObject(PyObject* obj) {
  python_return_object.Release();
  python_return_object = bridge::ScriptObject::Borrow(obj);
}

bool GCPython::IsScriptOwner(const DelegateTarget* owner) {
  auto* d = dynamic_cast<const SafeDispatcher*>(owner);
  return d && !d->released();
}

void GCPython::DisposeScriptOwner(DelegateTarget* owner) {
  auto* d = dynamic_cast<SafeDispatcher*>(owner);
  if (!d || d->released()) return;
  if (!CheckMainThread()) return;
  bridge::ScopedLock lock;
  d->SafeBreakCycle();
}
