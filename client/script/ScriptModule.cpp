/*
 * Builds the scripts' built-in module and turns C++ exceptions into Python ones.
 * AddModuleToInterpreter registers InitModule; at import, InitModule installs the exception
 * translator and then runs the bind functions in list order. If one throws, the rest are skipped
 * and the import fails with an ImportError.
 */
#include "client/script/ScriptModule.h"

#include <set>
#include <stdexcept>
#include <string>

#include "client/core/GCDebug.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptError.h"
#include "platform/bridge/Bridge.h"

namespace script {

// pybind11 refuses a class whose base class is not yet registered, so an entry must come after
// those that bind its bases.
const std::vector<Binding>& ModuleBindings() {
  static const std::vector<Binding> kBindings = {
      {"script types", &BindScriptTypes},
      {"engine", &BindEngine},
      {"core", &BindCore},
      {"script host", &BindScriptHost},
      {"bytes", &BindBytes},
      {"asset scene objects", &BindAssetSceneObjects},
      {"ui toolkit", &BindUI},
      {"config", &BindConfig},
      {"http", &BindHttp},
      {"net", &BindNet},
      {"publisher sdk", &BindVelkorAbroadSDK},
      {"os", &BindOS},
      {"assets", &BindAssets},
      {"battle", &BindBattle},
      {"update", &BindUpdate},
      {"world map", &BindWorldMap},
      {"netlog", &BindNetLog},
  };
  return kBindings;
}

void CountScriptCall(const char* type_name, const char* method_name) {
  static GCDebug& debug = GCDebug::Instance();
  if (debug.IsCounting()) debug.StasticsPythonCallCSharpMethod(type_name, type_name, method_name);
}

namespace {

PyObject* ExceptionTypeOf(GCScriptErrorKind kind) {
  switch (kind) {
    case GCScriptErrorKind::Index: return PyExc_IndexError;
    case GCScriptErrorKind::Value: return PyExc_ValueError;
    case GCScriptErrorKind::Type: return PyExc_TypeError;
    case GCScriptErrorKind::IO: return PyExc_IOError;
    case GCScriptErrorKind::ZeroDivision: return PyExc_ZeroDivisionError;
    // Also covers PythonErrorSet when no Python error is pending after all.
    default: return PyExc_RuntimeError;
  }
}

// An exception of neither type leaves through the rethrow, and pybind11 offers it to the
// translators registered before this one.
void TranslateScriptErrors(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const GCScriptError& e) {
    // PyErr_SetString would replace the pending error, so it is left alone.
    if (e.kind() == GCScriptErrorKind::PythonErrorSet && PyErr_Occurred()) return;
    PyErr_SetString(ExceptionTypeOf(e.kind()), e.what());
  } catch (const bridge::PythonException& e) {
    // A Python error that native code carried out of a nested call goes back as it was.
    const_cast<bridge::PythonException&>(e).Restore();
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, e.what());
  }
}

void InitModule() {
  // Static because Python keeps a pointer to the definition while the module lives.
  static pybind11::module_::module_def def;
  auto m = pybind11::module_::create_extension_module(kModuleName, nullptr, &def);
  try {
    pybind11::register_exception_translator(&TranslateScriptErrors);
    std::set<std::string> seen;
    for (const Binding& b : ModuleBindings()) {
      if (!seen.insert(b.subsystem).second)
        throw std::logic_error(std::string("bindings listed twice: ") + b.subsystem);
      b.bind(m);
    }
  } catch (pybind11::error_already_set& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  }
}

}  // namespace

void AddModuleToInterpreter() {
  static bool added = false;
  // The flag is set last, so a registration that throws can be tried again.
  if (added) return;
  bridge::AddBuiltinModule(kModuleName, &InitModule);
  added = true;
}

}  // namespace script
