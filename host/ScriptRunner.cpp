/*
 * Reads a whole script file, compiles it and executes it in the namespace of __main__, where the
 * names it defines remain after the run. The running interpreter, the calling thread and the file
 * are checked before the lock is taken.
 */
#include <Python.h>

#include "host/ScriptRunner.h"

#include <fstream>
#include <sstream>

#include "client/core/GCIO.h"
#include "client/script/GCPython.h"
#include "platform/bridge/Bridge.h"

bool RunMainScript(const std::string& path) {
  GCIO& log = GCIO::Instance();
  GCPython& python = GCPython::Instance();
  if (!python.IsRunning()) {
    log.WriteLine("GE_EXC [gcclient] --script " + path + ": the interpreter is not running");
    return false;
  }
  if (!python.CheckMainThread()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    log.WriteLine("GE_EXC [gcclient] --script " + path + ": cannot read the file");
    return false;
  }
  std::ostringstream source;
  source << in.rdbuf();

  bridge::ScopedLock lock;
  PyObject* main = PyImport_AddModule("__main__");  // borrowed
  PyObject* globals = main ? PyModule_GetDict(main) : nullptr;
  PyObject* file = PyString_FromString(path.c_str());
  // The dictionary takes its own reference to the string, so the one held here is released on
  // success and failure alike.
  bool ok = globals && file && PyDict_SetItemString(globals, "__file__", file) == 0;
  Py_XDECREF(file);
  if (ok) {
    // Compiled under its own path, so that tracebacks name the developer's file and lines.
    PyObject* code = Py_CompileString(source.str().c_str(), path.c_str(), Py_file_input);
    // One dictionary serves as globals and locals, as for a module, so the script's functions see
    // its top-level names.
    PyObject* result = code ? PyEval_EvalCode(reinterpret_cast<PyCodeObject*>(code), globals,
                                              globals)
                            : nullptr;
    Py_XDECREF(code);
    ok = result != nullptr;
    Py_XDECREF(result);
  }
  if (!ok && PyErr_Occurred()) {
    // The exit code is not looked at: sys.exit(1) also returns true.
    if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
      // sys.exit() in a developer's script ends the script, not the client.
      PyErr_Clear();
      return true;
    }
    bridge::PythonException e = bridge::PythonException::Fetch();
    log.WriteLine(e.text());
    e.Release();
  }
  return ok;
}
