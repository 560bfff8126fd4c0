// Script host costs, each side by side with its reference measured in the same run:
//   held call       CallHoldPythonFunction of an empty function  vs  raw C API call, lock per call
//   frame callback  a per-frame callback dispatched to a script   vs  the same raw call
//   call by name    CallPythonModuleFunction                      vs  raw import + getattr + call
//   script side     GCTime.Instance.UpdateCnt + a bound op(1,2,3)  vs  the same in pure Python
// Prints nanoseconds per call and the ratio (goals: 1.5x, 1.5x, 1.5x, 3x).
#include <Python.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCPython.h"
#include "client/script/ScriptBind.h"
#include "platform/bridge/Bridge.h"
#include "platform/engine/Application.h"

namespace fs = std::filesystem;
namespace py = pybind11;

namespace {

class BenchProbe {
 public:
  static BenchProbe& Instance() {
    static BenchProbe* p = new BenchProbe();
    return *p;
  }
  int32_t Add3(int32_t a, int32_t b, int32_t c) { return a + b + c; }
};

void InitBenchModule() {
  static py::module_::module_def def;
  auto m = py::module_::create_extension_module("gcbench", nullptr, &def);
  script::Class<BenchProbe>(m, "BenchProbe").Instance().Method("Add3", &BenchProbe::Add3);
}

// Best of several rounds, in nanoseconds per call.
double Measure(int calls, const std::function<void()>& body) {
  double best = 1e30;
  for (int round = 0; round < 7; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) body();
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ns / calls);
  }
  return best;
}

void Row(const char* name, double ours, double reference, double goal) {
  double ratio = ours / reference;
  std::printf("%-16s %10.1f ns %14.1f ns %8.2fx   (goal <= %.1fx%s)\n", name, ours, reference,
              ratio, goal, ratio <= goal ? "" : ", MISSED");
}

const char* kModule = R"PY(
def empty():
    pass

class PyTime(object):
    update_cnt = 0
    @property
    def UpdateCnt(self):
        return self.update_cnt

class PyProbe(object):
    def Add3(self, a, b, c):
        return a + b + c

PyTime.Instance = PyTime()
PyProbe.Instance = PyProbe()

def script_side(n):
    import gcclient, gcbench
    for _ in xrange(n):
        gcclient.GCTime.Instance.UpdateCnt
        gcbench.BenchProbe.Instance.Add3(1, 2, 3)

def pure_python(n):
    import benchmod
    for _ in xrange(n):
        benchmod.PyTime.Instance.UpdateCnt
        benchmod.PyProbe.Instance.Add3(1, 2, 3)
)PY";

}  // namespace

int main() {
  std::string root = (fs::temp_directory_path() / "gc_bench_XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  auto& app = engine::Application::Instance();
  app.persistent_data_path = root;
  app.internal_files_path = root;
  app.resources_path = std::string(GC_BINARY_DIR) + "/resources";
  GCIO::Instance().StartFileLog();
  fs::create_directories(root + "/pycode");
  std::ofstream(root + "/pycode/benchmod.py") << kModule;
  bridge::AddBuiltinModule("gcbench", &InitBenchModule);
  GCPython& python = GCPython::Instance();
  python.Start();
  if (!python.IsRunning()) {
    std::fprintf(stderr, "the interpreter did not start; see %s\n", GCIO::Instance().LogFilePath().c_str());
    return 1;
  }

  int held = python.HoldPythonModuleFunction("benchmod", "empty");
  PyObject* empty = python.python_hold_functions[held].get();
  auto raw_call = [empty] {
    PyGILState_STATE s = PyGILState_Ensure();
    PyObject* r = PyObject_CallObject(empty, nullptr);
    Py_XDECREF(r);
    PyGILState_Release(s);
  };
  const int n = 200000;
  std::printf("%-16s %13s %17s %9s\n", "", "client", "reference", "ratio");
  double hold = Measure(n, [&] { python.CallHoldPythonFunction(held); });
  double raw = Measure(n, raw_call);
  Row("held call", hold, raw, 1.5);

  {
    bridge::ScopedLock lock;
    GCTime::Instance().update_driven =
        script::DelegateFromCallable<GCDelegate::EmptyDelegate>(empty);
  }
  const GCDelegate::EmptyDelegate& frame = GCTime::Instance().update_driven;
  double dispatched = Measure(n, [&] { frame(); });
  raw = Measure(n, raw_call);
  Row("frame callback", dispatched, raw, 1.5);
  python.TryDisposePythonHandle(GCTime::Instance().update_driven);

  double by_name = Measure(n / 4, [&] {
    python.CallPythonModuleFunction("benchmod", "empty", nullptr, GCPython::NO_INT_ARG);
  });
  double raw_name = Measure(n / 4, [] {
    PyGILState_STATE s = PyGILState_Ensure();
    PyObject* args = PyTuple_New(0);
    PyObject* mod = PyImport_ImportModule("benchmod");
    PyObject* fn = mod ? PyObject_GetAttrString(mod, "empty") : nullptr;
    PyObject* r = fn ? PyObject_CallObject(fn, args) : nullptr;
    Py_XDECREF(r);
    Py_XDECREF(fn);
    Py_XDECREF(mod);
    Py_XDECREF(args);
    PyGILState_Release(s);
  });
  Row("call by name", by_name, raw_name, 1.5);

  const int loops = 100000;
  double script_side = 0, pure = 0;
  {
    bridge::ScopedLock lock;
    PyObject* mod = PyImport_ImportModule("benchmod");
    PyObject* ours = PyObject_GetAttrString(mod, "script_side");
    PyObject* theirs = PyObject_GetAttrString(mod, "pure_python");
    auto run = [](PyObject* f, int count) {
      PyObject* r = PyObject_CallFunction(f, const_cast<char*>("i"), count);
      if (!r) PyErr_Print();
      Py_XDECREF(r);
    };
    script_side = Measure(1, [&] { run(ours, loops); }) / loops;
    pure = Measure(1, [&] { run(theirs, loops); }) / loops;
    Py_DECREF(ours);
    Py_DECREF(theirs);
    Py_DECREF(mod);
  }
  Row("script side", script_side, pure, 3.0);

  python.Stop();
  GCIO::Instance().Stop();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
