/*
 * Gives the byte and packing tests a temporary folder with a running file log, an embedded Python
 * interpreter and hex conversion. SetUp and TearDown start and stop the log around each test.
 * RunPython starts the interpreter on first use, and all scripts share the globals of __main__, so
 * names set by one run are visible to the next.
 */
#include "tests/bytes/support/BytesTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/core/GCIO.h"
#include "platform/engine/Application.h"

namespace fs = std::filesystem;

// The data path is set first, so that it is in place when the log starts.
void TempFolderTest::SetUp() {
  engine::Application::Instance().persistent_data_path = folder_.path();
  GCIO::Instance().StartFileLog();
}

void TempFolderTest::TearDown() {
  GCIO::Instance().Stop();
}

std::string TempFolderTest::LogText() const {
  std::ifstream in(GCIO::Instance().LogFilePath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<uint8_t> TempFolderTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void TempFolderTest::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool TempFolderTest::FileExists(const std::string& path) { return fs::exists(path); }

void EnsurePython() {
  if (Py_IsInitialized()) return;
  // Static because Py_SetProgramName keeps the pointer, not a copy; it must be called before
  // initialisation. The 0 then leaves signal handlers uninstalled.
  static char program[] = GC_PYTHON;  // Debian's interpreter: its prefix gives the home
  Py_SetProgramName(program);
  Py_InitializeEx(0);
}

PyObject* RunPython(const std::string& source) {
  EnsurePython();
  PyObject* main = PyImport_AddModule("__main__");
  PyObject* globals = PyModule_GetDict(main);
  PyObject* ran = PyRun_String(source.c_str(), Py_file_input, globals, globals);
  if (!ran) {
    PyErr_Print();
    ADD_FAILURE() << "python failed:\n" << source;
    return nullptr;
  }
  Py_DECREF(ran);
  PyObject* result = PyDict_GetItemString(globals, "result");
  // The dictionary only lends its entry, so a reference is added for the caller to release. A
  // script that sets no result can give null or a value left by an earlier run.
  Py_XINCREF(result);
  return result;
}

std::string Hex(const uint8_t* data, size_t n) {
  std::string out;
  // Room for a space, two digits and the terminator.
  char byte[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
    out += byte;
  }
  return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

// The interpreter lives until the process ends and is never finalised, so what it holds at
// exit is not a leak of the code under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython2.7.so\n"; }
