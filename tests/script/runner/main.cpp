// Runs one Python 2.7 test script inside the client's embedded interpreter, against the real
// `gcclient` module: `script_test_runner tests/script/test_x.py`. The script's unittest cases
// run after a full GCPython::Start in a fresh sandbox; the runner then stops the interpreter
// and fails if the stop reported leaks. Prints "N passed, N failed"; exits 0 only when all
// passed and at least one case ran.
#include <Python.h>

#include <cstdio>
#include <string>

#include "client/boot/ClientKinds.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCPython.h"
#include "platform/bridge/Bridge.h"
#include "tests/script/runner/GCTestModule.h"
#include "tests/script/support/ScriptFixture.h"

namespace {

const char* kDriver = R"PY(
import imp, os, sys, unittest
# The test scripts and their helpers are imported from the source tree: no bytecode there.
sys.dont_write_bytecode = True
_path = __gc_test_path
sys.path.append(os.path.dirname(_path))
_module = imp.load_source(os.path.splitext(os.path.basename(_path))[0], _path)
_suite = unittest.TestLoader().loadTestsFromModule(_module)
_result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(_suite)
__gc_ran = _result.testsRun
__gc_failed = len(_result.failures) + len(_result.errors) + len(getattr(_result, 'unexpectedSuccesses', []))
)PY";

long IntGlobal(PyObject* globals, const char* name) {
  PyObject* v = PyDict_GetItemString(globals, name);
  return v && PyInt_Check(v) ? PyInt_AsLong(v) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: script_test_runner SCRIPT.py\n");
    return 2;
  }
  script_test::Sandbox box;
  box.CopyGameScripts();
  AddTestModule();
  RegisterClientKinds();  // as the boot start does, before any bundle is read
  GCTime::Instance().Start();
  GCPython& python = GCPython::Instance();
  python.Start();
  if (!python.IsRunning()) {
    std::printf("interpreter did not start:\n%s\n0 passed, 1 failed\n", box.LogText().c_str());
    return 1;
  }

  long ran = -1, failed = -1;
  {
    bridge::ScopedLock lock;
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* path = PyString_FromString(argv[1]);
    PyDict_SetItemString(globals, "__gc_test_path", path);
    Py_DECREF(path);
    PyObject* r = PyRun_String(kDriver, Py_file_input, globals, globals);
    if (!r) {
      PyErr_Print();
    } else {
      Py_DECREF(r);
      ran = IntGlobal(globals, "__gc_ran");
      failed = IntGlobal(globals, "__gc_failed");
    }
    std::fflush(stdout);
  }

  python.Stop();
  GCIO& io = GCIO::Instance();
  int leaks = io.python_gil_dispose_error_cnt + io.python_object_dispose_error_cnt +
              io.python_exception_dispose_error_cnt + io.python_delegate_dispose_error_cnt;
  bool stopped_clean = !python.IsRunning();
  if (ran < 0) {
    std::printf("0 passed, 1 failed\n");
    return 1;
  }
  // The scripts reset the counters they raise on purpose; anything left is a leak.
  if (leaks != 0 || !stopped_clean) {
    std::printf("stop left %d leak counts (running: %d)\n", leaks, python.IsRunning() ? 1 : 0);
    ++failed;
  }
  long passed = ran - (failed > ran ? ran : failed);
  std::printf("%ld passed, %ld failed\n", passed, failed);
  return failed == 0 && ran > 0 ? 0 : 1;
}
