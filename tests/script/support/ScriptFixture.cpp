/*
 * Prepares a throwaway client environment for script tests and runs Python inside it. A Sandbox
 * points the process-wide engine paths at its own folders and opens the log there, so one should
 * be live at a time. ScriptTest builds on it: scripts are copied first, then the clock and the
 * interpreter start, and teardown undoes this in reverse. Run and Global share the globals of
 * __main__, so a test can execute statements and then read their results.
 */
#include "tests/script/support/ScriptFixture.h"

#include <Python.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCPython.h"
#include "platform/bridge/Bridge.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"

namespace fs = std::filesystem;

namespace script_test {

Sandbox::Sandbox() {
  fs::create_directories(persistent());
  fs::create_directories(internal());
  auto& app = engine::Application::Instance();
  app.persistent_data_path = persistent();
  app.internal_files_path = internal();
  app.resources_path = std::string(GC_BINARY_DIR) + "/resources";
  // Time moves in fixed virtual steps at 60 frames a second, so results don't depend on how fast
  // the machine runs.
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  // The log opens last because its location depends on the paths set above.
  GCIO::Instance().StartFileLog();
}

Sandbox::~Sandbox() {
  GCIO::Instance().Stop();
}

void Sandbox::CopyGameScripts() const {
  fs::path code = fs::path(persistent()) / "pycode";
  fs::create_directories(code);
  fs::copy(std::string(GC_SOURCE_DIR) + "/game", code,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void Sandbox::WriteScript(const std::string& relative_path, const std::string& text) const {
  fs::path p = fs::path(persistent()) / "pycode" / relative_path;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string Sandbox::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Sandbox::LogText() const { return ReadFile(GCIO::Instance().LogFilePath()); }

int Sandbox::LogCount(const std::string& needle) const {
  std::string text = LogText();
  int n = 0;
  // The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice
  // in "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

void ScriptTest::SetUp() {
  box = new Sandbox();
  box->CopyGameScripts();
  GCTime::Instance().Start();
  GCPython::Instance().Start();
  ASSERT_TRUE(GCPython::Instance().IsRunning()) << box->LogText();
}

void ScriptTest::TearDown() {
  // The interpreter stops while the sandbox still exists, because deleting the box closes the log.
  GCPython::Instance().Stop();
  delete box;
  box = nullptr;
}

bool ScriptTest::Run(const std::string& statements) {
  bridge::ScopedLock lock;
  PyObject* main = PyImport_AddModule("__main__");
  PyObject* globals = PyModule_GetDict(main);
  PyObject* r = PyRun_String(statements.c_str(), Py_file_input, globals, globals);
  if (!r) {
    bridge::PythonException e = bridge::PythonException::Fetch();
    ADD_FAILURE() << e.text();
    e.Release();
    return false;
  }
  Py_DECREF(r);
  return true;
}

long Global(PyObject* globals, const std::string& name) {
  PyObject* v = PyDict_GetItemString(globals, name.c_str());
  // The lookup gives a borrowed reference, so nothing is released. A missing name yields -999999,
  // which keeps it distinct from ordinary small results.
  return v ? PyInt_AsLong(v) : -999999;
}

long ScriptTest::Global(const std::string& name) {
  bridge::ScopedLock lock;
  return script_test::Global(PyModule_GetDict(PyImport_AddModule("__main__")), name);
}

void Frame(int count) {
  for (int i = 0; i < count; ++i) {
    engine::Time::Instance().BeginFrame();
    GCTime::Instance().Update();
    engine::Time::Instance().EndFrame();
  }
}

}  // namespace script_test

// The interpreter is finalised by every test, but CPython 2.7 keeps some of its own
// allocations past Py_Finalize by design; those are not leaks of the code under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython2.7.so\n"; }
