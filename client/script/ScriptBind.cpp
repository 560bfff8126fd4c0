#include "client/script/ScriptBind.h"

#include <cstddef>

namespace script {

namespace {

// What our descriptors keep after the property fields of their base type.
struct NativeFields {
  PropertyRead* read;  // null for a service instance
  PyObject* setter;    // a bound function (self, value), or null: read-only
  PyObject* value;     // the service instance, or null
};

size_t FieldsOffset(PyTypeObject* base) {
  constexpr size_t align = alignof(NativeFields);
  return (static_cast<size_t>(base->tp_basicsize) + align - 1) / align * align;
}

NativeFields& FieldsOf(PyObject* self) {
  // Both descriptor types have a base of the property object's size.
  static const size_t offset = FieldsOffset(&PyProperty_Type);
  return *reinterpret_cast<NativeFields*>(reinterpret_cast<char*>(self) + offset);
}

void DeallocNative(PyObject* self) {
  NativeFields& f = FieldsOf(self);
  delete f.read;
  f.read = nullptr;
  Py_CLEAR(f.setter);
  Py_CLEAR(f.value);
  Py_TYPE(self)->tp_base->tp_dealloc(self);
}

PyObject* GetProperty(PyObject* self, PyObject* object, PyObject*) {
  if (object == nullptr || object == Py_None) {
    Py_INCREF(self);
    return self;
  }
  return (*FieldsOf(self).read)(object);
}

PyObject* GetInstance(PyObject* self, PyObject*, PyObject*) {
  PyObject* value = FieldsOf(self).value;
  Py_INCREF(value);
  return value;
}

int SetNative(PyObject* self, PyObject* object, PyObject* value) {
  PyObject* setter = FieldsOf(self).setter;
  if (setter == nullptr || value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, value ? "can't set attribute" : "can't delete attribute");
    return -1;
  }
  PyObject* result = PyObject_CallFunctionObjArgs(setter, object, value, nullptr);
  if (result == nullptr) return -1;
  Py_DECREF(result);
  return 0;
}

PyTypeObject* MakeType(const char* name, PyTypeObject* base, descrgetfunc get) {
  if (static_cast<size_t>(base->tp_basicsize) != static_cast<size_t>(PyProperty_Type.tp_basicsize))
    pybind11::pybind11_fail(std::string(name) + ": unexpected base size");
  auto* type = new PyTypeObject{};
  Py_TYPE(type) = &PyType_Type;
  Py_REFCNT(type) = 1;
  type->tp_name = name;
  type->tp_basicsize = static_cast<Py_ssize_t>(FieldsOffset(base) + sizeof(NativeFields));
  type->tp_flags = Py_TPFLAGS_DEFAULT;
  type->tp_base = base;
  type->tp_dealloc = &DeallocNative;
  type->tp_descr_get = get;
  type->tp_descr_set = &SetNative;
  if (PyType_Ready(type) < 0) throw pybind11::error_already_set();
  return type;
}

// A property read straight through its native getter.
PyTypeObject* NativePropertyType() {
  static PyTypeObject* type = MakeType("gcclient.native_property", &PyProperty_Type, &GetProperty);
  return type;
}

// A static read-only property of a service class: its one instance. A static property of the
// binding layer underneath, so that assigning it on the class is refused, not a replacement.
PyTypeObject* ServiceInstanceType() {
  static PyTypeObject* type =
      MakeType("gcclient.service_instance", pybind11::detail::get_internals().static_property_type,
               &GetInstance);
  return type;
}

pybind11::object MakeDescriptor(PyTypeObject* type, const char* doc) {
  pybind11::object descriptor = pybind11::reinterpret_steal<pybind11::object>(
      PyObject_CallFunction(reinterpret_cast<PyObject*>(type), const_cast<char*>("OOOs"), Py_None,
                            Py_None, Py_None, doc));
  if (!descriptor) throw pybind11::error_already_set();
  return descriptor;
}

}  // namespace

void AddNativeProperty(PyObject* owner, const char* name, PropertyRead read, PyObject* setter) {
  pybind11::object descriptor = MakeDescriptor(NativePropertyType(), "");
  NativeFields& f = FieldsOf(descriptor.ptr());
  f.read = new PropertyRead(std::move(read));
  Py_XINCREF(setter);
  f.setter = setter;
  pybind11::handle(owner).attr(name) = descriptor;
}

void AddServiceInstance(PyObject* owner, PyObject* instance) {
  pybind11::object descriptor = MakeDescriptor(ServiceInstanceType(), "the service singleton");
  Py_INCREF(instance);
  FieldsOf(descriptor.ptr()).value = instance;
  pybind11::handle(owner).attr("Instance") = descriptor;
}

PyObject* RaiseWrongSelf(PyObject* self, const char* type_name) {
  PyErr_Format(PyExc_TypeError, "a property of %s read on a %s", type_name, Py_TYPE(self)->tp_name);
  return nullptr;
}

void SetPythonErrorFromCurrentException() {
  try {
    throw;
  } catch (pybind11::error_already_set& e) {
    e.restore();
    return;
  } catch (...) {
    // The binding layer's translators, newest first, as for any bound call.
    std::exception_ptr last = std::current_exception();
    for (auto& translate : pybind11::detail::get_internals().registered_exception_translators) {
      try {
        translate(last);
      } catch (...) {
        last = std::current_exception();
        continue;
      }
      if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "an exception translated to no error");
      return;
    }
    PyErr_SetString(PyExc_SystemError, "an exception escaped every translator");
  }
}

}  // namespace script
