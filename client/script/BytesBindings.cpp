// Bindings of the byte array, the packing format and the batched call channel.
//
// Storage as the scripts see it: GetBytes gives a GCBytes, the storage itself (a shared
// object with the buffer interface, len, indexing and tostring), so what a script changes in
// it the array sees and GetBytes/SetBytes round trips share, as native code does. SetBytes
// and Unpack also take any object with the buffer interface (bytearray, str); that is copied
// into new storage, since the interpreter may move or free the bytes of its own objects.
#include <cstring>

#include "client/script/GCBatchCall.h"
#include "client/script/GCByteArray.h"
#include "client/script/GCPack.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"

// The storage is a class of its own to the scripts, not a list of ints.
PYBIND11_MAKE_OPAQUE(GCBytes)

namespace py = pybind11;

namespace script {
namespace {

std::shared_ptr<GCBytes> StorageFrom(py::handle obj) {
  if (obj.is_none()) return nullptr;
  if (py::isinstance<GCBytes>(obj)) return obj.cast<std::shared_ptr<GCBytes>>();
  Py_buffer view;
  if (PyObject_GetBuffer(obj.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  auto storage = std::make_shared<GCBytes>(static_cast<size_t>(view.len));
  if (view.len) std::memcpy(storage->data(), view.buf, static_cast<size_t>(view.len));
  PyBuffer_Release(&view);
  return storage;
}

size_t IndexOf(const GCBytes& b, Py_ssize_t i) {
  Py_ssize_t n = static_cast<Py_ssize_t>(b.size());
  if (i < 0) i += n;
  if (i < 0 || i >= n) throw py::index_error("GCBytes index out of range");
  return static_cast<size_t>(i);
}

}  // namespace

void BindBytes(py::module_& m) {
  py::class_<GCBytes, std::shared_ptr<GCBytes>>(m, "GCBytes", py::buffer_protocol())
      .def_buffer([](GCBytes& b) {
        return py::buffer_info(b.data(), 1, py::format_descriptor<uint8_t>::format(), 1,
                               {b.size()}, {1});
      })
      .def("__len__", [](const GCBytes& b) { return b.size(); })
      .def("__getitem__", [](const GCBytes& b, Py_ssize_t i) { return b[IndexOf(b, i)]; })
      .def("__setitem__",
           [](GCBytes& b, Py_ssize_t i, int v) { b[IndexOf(b, i)] = static_cast<uint8_t>(v); })
      .def("tostring", [](const GCBytes& b) {
        return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
      });

  Class<GCByteArray, std::shared_ptr<GCByteArray>> byte_array(m, "GCByteArray");
  byte_array.def(py::init<>());
  byte_array.Method("GetBytes", [](const GCByteArray& a) { return a.GetBytes(); })
      .Method("SetBytes", [](GCByteArray& a, py::object b) { a.SetBytes(StorageFrom(b)); })
      .Method("Reset", &GCByteArray::Reset)
      .Method("GetSize", &GCByteArray::GetSize)
      .Method("GetPosition", &GCByteArray::GetPosition)
      .Method("SetPosition", &GCByteArray::SetPosition)
      .Method("ReadI8", &GCByteArray::ReadI8)
      .Method("ReadUI8", &GCByteArray::ReadUI8)
      .Method("ReadI16", &GCByteArray::ReadI16)
      .Method("ReadUI16", &GCByteArray::ReadUI16)
      .Method("ReadI32", &GCByteArray::ReadI32)
      .Method("ReadI64", &GCByteArray::ReadI64)
      .Method("ReadString", &GCByteArray::ReadString)
      .Method("ReadBytes", &GCByteArray::ReadBytes)
      .Method("WriteI8", &GCByteArray::WriteI8)
      .Method("WriteUI8", &GCByteArray::WriteUI8)
      .Method("WriteI16", &GCByteArray::WriteI16)
      .Method("WriteUI16", &GCByteArray::WriteUI16)
      .Method("WriteI32", &GCByteArray::WriteI32)
      .Method("WriteI64", &GCByteArray::WriteI64)
      .Method("WriteString", &GCByteArray::WriteString)
      .Method("WriteBytes", &GCByteArray::WriteBytes)
      .Method("LoadFromFile", &GCByteArray::LoadFromFile)
      .Method("SaveToFile", &GCByteArray::SaveToFile)
      .Method("SaveToFileEx", &GCByteArray::SaveToFileEx)
      .Field("fence", &GCByteArray::fence)
      .Property("bytes", [](const GCByteArray& a) { return a.bytes; },
                [](GCByteArray& a, py::object b) { a.bytes = StorageFrom(b); });

  Class<GCPack, std::shared_ptr<GCPack>> pack(m, "GCPack");
  pack.def(py::init<>());
  pack.Constant("NONE_FLAG", GCPack::NONE_FLAG)
      .Constant("TRUE_FLAG", GCPack::TRUE_FLAG)
      .Constant("FALSE_FLAG", GCPack::FALSE_FLAG)
      .Constant("BIG_LIST_FLAG", GCPack::BIG_LIST_FLAG)
      .Constant("BIG_DICT_FLAG", GCPack::BIG_DICT_FLAG)
      .Constant("BIG_STRING_FLAG", GCPack::BIG_STRING_FLAG)
      .Constant("SIGNED_INT32_FLAG", GCPack::SIGNED_INT32_FLAG)
      // Returns the same script object, so calls chain.
      .Method("PackObj",
              [](py::object self, py::object obj) {
                self.cast<GCPack&>().PackPyObj(obj.ptr());
                return self;
              })
      .Method("GetByteArray", [](const GCPack& p) { return p.GetByteArray(); })
      .Method("Unpack", [](GCPack& p, py::object b) { p.Unpack(StorageFrom(b)); })
      .Method("UnpackObj",
              [](GCPack& p) { return py::reinterpret_steal<py::object>(p.UnpackPyObj()); })
      .Property("byte_array", [](const GCPack& p) { return p.byte_array; });

  Class<GCBatchCall> batch(m, "GCBatchCall");
  batch.def_property("CallCntPerUpdate", nullptr,
                     WrapMethod("GCBatchCall", "CallCntPerUpdate",
                                &GCBatchCall::SetCallCntPerUpdate));
  batch.Instance()
      .Constant("FUNCTION_CNT", GCBatchCall::FUNCTION_CNT)
      .Constant("WRITE_LINE", static_cast<int32_t>(GCBatchCall::WRITE_LINE))
      .Constant("WRITE_FILE_LINE", static_cast<int32_t>(GCBatchCall::WRITE_FILE_LINE))
      .Constant("WRITE_INTS", static_cast<int32_t>(GCBatchCall::WRITE_INTS))
      .Method("BindInt32Buffer",
              [](GCBatchCall& b, py::object buffer) { b.BindInt32Buffer(buffer.ptr()); })
      .Method("SetWriteCnt", &GCBatchCall::SetWriteCnt)
      .Method("ReadNextInt32", &GCBatchCall::ReadNextInt32)
      .Method("Start", &GCBatchCall::Start)
      .Method("CallAll", &GCBatchCall::CallAll)
      .Field("read_cnt", &GCBatchCall::read_cnt)
      .Field("write_cnt", &GCBatchCall::write_cnt)
      .Field("call_cnt_per_update", &GCBatchCall::call_cnt_per_update)
      .Field("buffer_byte_size", &GCBatchCall::buffer_byte_size);
}

}  // namespace script
