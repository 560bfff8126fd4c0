// Bindings of the script host itself: Vector3, GCDelegate with its callback kinds, GCPython.
#include <glm/vec3.hpp>

#include <sstream>

#include "client/script/GCDelegate.h"
#include "client/script/GCPython.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"

#include "client/script/GCByteArray.h"

namespace py = pybind11;

// Reads the first three floats of the argument as x, y and z and returns a new reference, which
// release() hands to the caller. On failure it returns null with the Python error set, so the
// caller must check for null before using the result.
PyObject* Vector3ToPython(const bridge::Arg& a) {
  try {
    return py::cast(glm::vec3(a.f[0], a.f[1], a.f[2])).release().ptr();
  } catch (py::error_already_set& e) {
    // Puts the caught Python error back as the interpreter's current one, so the null below goes
    // out with its cause.
    e.restore();
  } catch (const std::exception& e) {
    // Any other standard exception becomes a TypeError, since a null return without an error set
    // would break the Python calling convention.
    PyErr_SetString(PyExc_TypeError, e.what());
  }
  return nullptr;
}

namespace script {
namespace {

// Applies f to the first callback kind obj is an instance of.
template <class F>
bool WithCallback(py::handle obj, F&& f) {
  // The comma drops f's result, so true only means that a kind matched. The test is on the bound
  // class: None or a plain function matches no line, f is not run and the result is false. A kind
  // added to the bindings needs a line here too, or the handle methods of GCPython will ignore its
  // objects.
  if (py::isinstance<GCDelegate::EmptyDelegate>(obj)) return f(obj.cast<const GCDelegate::EmptyDelegate&>()), true;
  if (py::isinstance<GCDelegate::IntParamDelegate>(obj)) return f(obj.cast<const GCDelegate::IntParamDelegate&>()), true;
  if (py::isinstance<GCDelegate::StringParamDelegate>(obj)) return f(obj.cast<const GCDelegate::StringParamDelegate&>()), true;
  if (py::isinstance<GCDelegate::LongLongParamDelegate>(obj)) return f(obj.cast<const GCDelegate::LongLongParamDelegate&>()), true;
  if (py::isinstance<GCDelegate::StringStringParamDelegate>(obj)) return f(obj.cast<const GCDelegate::StringStringParamDelegate&>()), true;
  if (py::isinstance<GCDelegate::IntStringParamDelegate>(obj)) return f(obj.cast<const GCDelegate::IntStringParamDelegate&>()), true;
  if (py::isinstance<GCDelegate::ByteArrayParamDelegate>(obj)) return f(obj.cast<const GCDelegate::ByteArrayParamDelegate&>()), true;
  if (py::isinstance<GCDelegate::Vector3Delegate>(obj)) return f(obj.cast<const GCDelegate::Vector3Delegate&>()), true;
  if (py::isinstance<GCDelegate::IntVector3Delegate>(obj)) return f(obj.cast<const GCDelegate::IntVector3Delegate&>()), true;
  return false;
}

}  // namespace

void BindScriptTypes(py::module_& m) {
  py::class_<glm::vec3>(m, "Vector3")
      .def(py::init<>())
      .def(py::init<float, float, float>(), py::arg("x"), py::arg("y"), py::arg("z"))
      .def_readwrite("x", &glm::vec3::x)
      .def_readwrite("y", &glm::vec3::y)
      .def_readwrite("z", &glm::vec3::z)
      .def("__eq__", [](const glm::vec3& a, const glm::vec3& b) { return a == b; })
      .def("__ne__", [](const glm::vec3& a, const glm::vec3& b) { return a != b; })
      .def("__repr__", [](const glm::vec3& v) {
        std::ostringstream s;
        // Default stream formatting gives six significant digits: (1, 2.5, 0) prints as written,
        // while an x of 1234567 prints as 1.23457e+06. The text is for display, not for an exact
        // round trip.
        s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
        return s.str();
      });

  // The class object is kept because it is the scope of the callback kinds below, which scripts
  // reach as GCDelegate.EmptyDelegate and so on.
  auto delegate = Class<GCDelegate>(m, "GCDelegate")
                      .Instance()
                      .Method("RegDelegateForPython", &GCDelegate::RegDelegateForPython)
                      .Method("LockDelegate", &GCDelegate::LockDelegate);
  // Each kind must be a C++ type of its own, because the binding layer refuses to register one
  // type twice.
  BindCallbackKind<GCDelegate::EmptyDelegate>(delegate, "EmptyDelegate");
  BindCallbackKind<GCDelegate::IntParamDelegate>(delegate, "IntParamDelegate");
  BindCallbackKind<GCDelegate::StringParamDelegate>(delegate, "StringParamDelegate");
  BindCallbackKind<GCDelegate::LongLongParamDelegate>(delegate, "LongLongParamDelegate");
  BindCallbackKind<GCDelegate::StringStringParamDelegate>(delegate, "StringStringParamDelegate");
  BindCallbackKind<GCDelegate::IntStringParamDelegate>(delegate, "IntStringParamDelegate");
  BindCallbackKind<GCDelegate::ByteArrayParamDelegate>(delegate, "ByteArrayParamDelegate");
  BindCallbackKind<GCDelegate::Vector3Delegate>(delegate, "Vector3Delegate");
  BindCallbackKind<GCDelegate::IntVector3Delegate>(delegate, "IntVector3Delegate");
}

void BindScriptHost(py::module_& m) {
  Class<GCPython>(m, "GCPython")
      .Instance()
      .Constant("NO_INT_ARG", GCPython::NO_INT_ARG)
      .Method("Start", &GCPython::Start)
      .Method("Stop", &GCPython::Stop)
      .Method("CheckMainThread", &GCPython::CheckMainThread)
      .Method("GetExistPythonPackageFilePath", &GCPython::GetExistPythonPackageFilePath)
      .Method("CallPythonModuleFunction",
              [](GCPython& p, const std::string& module, const std::string& function,
                 py::object s, int32_t i) {
                // None becomes a null pointer, meaning no string argument, whereas an empty string
                // still counts as an argument.
                if (s.is_none()) return p.CallPythonModuleFunction(module, function, nullptr, i);
                // A value that does not convert to a string throws a pybind11 cast error, which
                // Guarded lets through to the script. The local also owns the characters that the
                // next line points to, so it has to outlive the call.
                std::string text = s.cast<std::string>();
                p.CallPythonModuleFunction(module, function, text.c_str(), i);
              })
      .Method("HoldPythonModuleFunction", &GCPython::HoldPythonModuleFunction)
      .Method("CallHoldPythonFunction", &GCPython::CallHoldPythonFunction)
      .Method("GetPythonReturnInt", &GCPython::GetPythonReturnInt)
      .Method("SetReturnObject", [](GCPython& p, py::object obj) { p.SetReturnObject(obj.ptr()); })
      .Method("GetPythonReturnObject",
              [](const GCPython& p) -> py::object {
                // The pointer is borrowed from GCPython, so the script is given a reference of its
                // own and keeps the object even after a later SetReturnObject.
                PyObject* o = p.GetPythonReturnObject();
                return o ? py::reinterpret_borrow<py::object>(o) : py::str("");
              })
      .Method("IsPythonHandle",
              [](const GCPython& p, py::object d) {
                // Stays false when d is no callback kind, so a bare Python function gives False
                // here although it is a script callable.
                bool is = false;
                WithCallback(d, [&](const auto& cb) { is = p.IsPythonHandle(cb); });
                return is;
              })
      .Method("TryDisposePythonHandle",
              [](GCPython& p, py::object d) {
                // An object that is no callback kind is silently left alone.
                WithCallback(d, [&](const auto& cb) { p.TryDisposePythonHandle(cb); });
              })
      .Property("python_hold_functions",
                [](const GCPython& p) {
                  // A new list is built on every read, so changing it in a script leaves the
                  // native vector as it was.
                  py::list out;
                  // Empty entries are kept as None so that positions match the vector: a function,
                  // an empty entry and a function give a list of three, with the last still at
                  // index 2.
                  for (const auto& f : p.python_hold_functions)
                    out.append(f ? py::reinterpret_borrow<py::object>(f.get()) : py::none());
                  return out;
                })
      .Field("main_thread_id", &GCPython::main_thread_id)
      .Field("python_install_path", &GCPython::python_install_path)
      .Field("python_lib_path", &GCPython::python_lib_path)
      .Field("python_dll_path", &GCPython::python_dll_path)
      .Field("python_code_path", &GCPython::python_code_path)
      .Field("python_return_int", &GCPython::python_return_int);
}

}  // namespace script
