// Bindings of the network services for the scripts' module: GCNet (and the socket it holds,
// for diagnosis).
//
// The scripts bind two bytearray objects as the game connection's read and write buffers.
// The client writes frames into the read buffer in place, so each bound bytearray is held by
// a buffer export while it is bound: the object then cannot be freed or resized under the
// client (a resize raises BufferError in the script instead of moving the bytes away).
#include <Python.h>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/net/GCNet.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"

namespace py = pybind11;

namespace script {
namespace {

// One bound bytearray: its export, held from binding until the next binding.
class BoundBuffer {
 public:
  bool Take(PyObject* obj) {
    if (PyObject_GetBuffer(obj, &view_, PyBUF_WRITABLE) != 0) return false;
    held_ = true;
    return true;
  }
  void Release() {
    if (held_) PyBuffer_Release(&view_);
    held_ = false;
  }
  uint8_t* head() const { return held_ ? static_cast<uint8_t*>(view_.buf) : nullptr; }
  int32_t size() const {
    if (!held_) return -1;
    return view_.len > INT32_MAX ? INT32_MAX : static_cast<int32_t>(view_.len);
  }

 private:
  Py_buffer view_{};
  bool held_ = false;
};

BoundBuffer& ReadBound() {
  static BoundBuffer* b = new BoundBuffer();
  return *b;
}
BoundBuffer& WriteBound() {
  static BoundBuffer* b = new BoundBuffer();
  return *b;
}

// Lock held (a script call).
void BindBuffers(GCNet& net, py::object rbuffer, py::object wbuffer) {
  if (!PyByteArray_Check(rbuffer.ptr())) {
    GCIO::Instance().WriteLine("GE_EXC, rbuffer is not bytearray");
    return;
  }
  if (!PyByteArray_Check(wbuffer.ptr())) {
    GCIO::Instance().WriteLine("GE_EXC, wbuffer is not bytearray");
    return;
  }
  net.BindReadWriteBuffer(nullptr, -1, nullptr, -1);
  ReadBound().Release();
  WriteBound().Release();
  if (!ReadBound().Take(rbuffer.ptr()) || !WriteBound().Take(wbuffer.ptr())) {
    ReadBound().Release();
    throw py::error_already_set();
  }
  net.BindReadWriteBuffer(ReadBound().head(), ReadBound().size(), WriteBound().head(),
                          WriteBound().size());
}

}  // namespace

void BindNet(py::module_& m) {
  Class<GCNet>(m, "GCNet")
      .Instance()
      .Method("Start", &GCNet::Start)
      .Method("Stop", &GCNet::Stop)
      .Method("BindReadWriteBuffer",
              [](GCNet& net, py::object rbuffer, py::object wbuffer) {
                try {
                  BindBuffers(net, std::move(rbuffer), std::move(wbuffer));
                } catch (py::error_already_set& e) {
                  // Logged with its full text, as any binding failure; nothing reaches the
                  // script.
                  GCIO::Instance().WriteLine(std::string("GE_EXC, ") + e.what());
                }
              })
      .Method("Connect", &GCNet::Connect)
      .Method("Disconnect", &GCNet::Disconnect)
      .Method("SendByteArray", &GCNet::SendByteArray)
      .Method("SetWaitBigMsg", &GCNet::SetWaitBigMsg)
      .Method("Update", &GCNet::Update)
      .Method("BindTimeDrive", &GCNet::BindTimeDrive)
      .Method("ApplicationFocus", &GCNet::ApplicationFocus)
      .Property("StopRecvMsg", [](const GCNet& net) { return net.stop_recv; },
                &GCNet::SetStopRecvMsg)
      .Property("OnMsgCallback", &GCNet::OnMsgCallback, &GCNet::SetOnMsgCallback)
      .Property("AfterConnectCallback", &GCNet::AfterConnectCallback,
                &GCNet::SetAfterConnectCallback)
      .Property("AfterDisonnectCallback", &GCNet::AfterDisonnectCallback,
                &GCNet::SetAfterDisonnectCallback)
      .Property("AfterApplicationFocusCallback", &GCNet::AfterApplicationFocusCallback,
                &GCNet::SetAfterApplicationFocusCallback)
      .Property("DebugMsgSize", &GCNet::DebugMsgSize)
      .Property("DebugMsgType", &GCNet::DebugMsgType)
      .Property("DebugWaitMsgSize", &GCNet::DebugWaitMsgSize)
      .Property("DebugRecvMsgSize", &GCNet::DebugRecvMsgSize)
      .Field("stop_recv", &GCNet::stop_recv)
      .Field("wait_big_msg", &GCNet::wait_big_msg)
      .ReadOnlyField("read_max_size", &GCNet::read_max_size)
      .ReadOnlyField("write_max_size", &GCNet::write_max_size)
      .Field("on_msg_callback", &GCNet::on_msg_callback)
      .Field("after_connect_callback", &GCNet::after_connect_callback)
      .Field("after_disconnect_callback", &GCNet::after_disconnect_callback)
      .Field("after_application_focus_callback", &GCNet::after_application_focus_callback);
}

}  // namespace script
