// Bindings of the client core's services: GCTime, GCIO, GCLog, GCDebug.
#include <optional>
#include <sstream>
#include <string>

#include "client/core/TouchInput.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"

#include "client/core/GCLog.h"
#include "client/core/GCDebug.h"

namespace py = pybind11;

namespace script {

namespace {
// Script text goes to the log whole (an embedded NUL included); None reads as `none_text`.
using ScriptText = std::optional<std::string>;
// Only a missing value is replaced, so an empty string stays empty: None with "null" gives "null",
// while "" with "null" gives "". The result is a copy and does not depend on the script's argument
// afterwards.
std::string TextOr(const ScriptText& text, const char* none_text) {
  return text ? *text : std::string(none_text);
}
}  // namespace

// TouchInput is bound straight through pybind11, with a shared_ptr holder. Its static property
// getters and setters receive the Python class as their first argument, which is why each lambda
// takes an unused py::object. lock_cnt has no setter, so scripts can only move it through
// IncLockCnt and DecLockCnt. The two float settings are stored as given, with no range check here.
void BindCore(py::module_& m) {
  // The gesture dispatcher's process-wide switches.
  py::class_<TouchInput, std::shared_ptr<TouchInput>>(m, "TouchInput")
      .def_static("IncLockCnt", &TouchInput::IncLockCnt)
      .def_static("DecLockCnt", &TouchInput::DecLockCnt)
      .def_property_static("lock_cnt", [](py::object) { return TouchInput::lock_cnt; }, nullptr)
      .def_property_static(
          "drag_start_distance", [](py::object) { return TouchInput::drag_start_distance; },
          [](py::object, float v) { TouchInput::drag_start_distance = v; })
      .def_property_static(
          "pinch_start_time", [](py::object) { return TouchInput::pinch_start_time; },
          [](py::object, float v) { TouchInput::pinch_start_time = v; })
      .def_property_readonly("TouchClickCnt", &TouchInput::TouchClickCnt);
  // The properties go through GCTime's accessors, while the fields bind the data members
  // themselves, so using a field runs no accessor. That matters for update_driven:
  // GCBatchCall::Start hangs its Update on this same delegate, and a script that replaces the
  // whole value instead of adding to it would drop that step.
  Class<GCTime>(m, "GCTime")
      .Instance()
      .Method("Start", &GCTime::Start)
      .Method("Update", &GCTime::Update)
      .Method("OnApplicationFocus", &GCTime::OnApplicationFocus)
      .Method("IsRunFrameTime", &GCTime::IsRunFrameTime)
      .Property("UpdateCnt", &GCTime::UpdateCnt)
      .Property("UpdateJap", &GCTime::UpdateJap)
      .Property("ClientUpMillisecond", &GCTime::ClientUpMillisecond)
      .Property("ClientUpSecond", &GCTime::ClientUpSecond)
      .Property("LostFocusSecond", &GCTime::LostFocusSecond)
      .Property("ServerUnixTime", &GCTime::ServerUnixTime, &GCTime::SetServerUnixTime)
      .Property("UpdateCallback", &GCTime::UpdateCallback, &GCTime::SetUpdateCallback)
      .Property("SecondCallback", &GCTime::SecondCallback, &GCTime::SetSecondCallback)
      .Property("ApplicationFocusCallback", &GCTime::ApplicationFocusCallback,
                &GCTime::SetApplicationFocusCallback)
      .Property("SyncServerUnixTimeDriven", &GCTime::SyncServerUnixTimeDriven,
                &GCTime::SetSyncServerUnixTimeDriven)
      .Field("update_cnt", &GCTime::update_cnt)
      .Field("update_jap", &GCTime::update_jap)
      .Field("client_up_msecond", &GCTime::client_up_msecond)
      .Field("client_up_second", &GCTime::client_up_second)
      .Field("base_client_second", &GCTime::base_client_second)
      .Field("base_server_unixtime", &GCTime::base_server_unixtime)
      .Field("lost_focus_start_time", &GCTime::lost_focus_start_time)
      .Field("lost_focus_time_length", &GCTime::lost_focus_time_length)
      .Field("update_driven", &GCTime::update_driven)
      .Field("second_driven", &GCTime::second_driven)
      .Field("application_focus_driven", &GCTime::application_focus_driven)
      .Field("sync_server_unix_time_driven", &GCTime::sync_server_unix_time_driven);

  // WriteLine and write pass through TextOr, so None is written as "null". WriteFileLine and
  // WriteTimeFileLine are bound directly and get no such replacement. SetHost needs its cast
  // because the plain member name does not say which overload is meant.
  Class<GCIO>(m, "GCIO")
      .Instance()
      .Method("StartFileLog", &GCIO::StartFileLog)
      .Method("Stop", &GCIO::Stop)
      .Method("IsFileLogOpen", &GCIO::IsFileLogOpen)
      .Method("LogFilePath", &GCIO::LogFilePath)
      .Method("WriteLine", [](GCIO& io, const ScriptText& s) { io.WriteLine(TextOr(s, "null")); })
      .Method("write", [](GCIO& io, const ScriptText& s) { io.write(TextOr(s, "null")); })
      .Method("WriteFileLine", &GCIO::WriteFileLine)
      .Method("WriteTimeFileLine", &GCIO::WriteTimeFileLine)
      .Method("GetExistFolderFilePath", &GCIO::GetExistFolderFilePath)
      .Method("GetPresistenceFolderPath", &GCIO::GetPresistenceFolderPath)
      .Method("TestFolderCanWrite", &GCIO::TestFolderCanWrite)
      // The scripts hand the archive over as a byte string.
      .Method("Uncompress",
              [](GCIO& io, const py::bytes& archive, const std::string& root) {
                // The bytes object is copied with its full length, so zero bytes inside the
                // archive survive, and the stream reads from its own copy.
                std::istringstream in(std::string(archive), std::ios::binary);
                // The stream is a local of this lambda, so Uncompress has to be done with it when
                // it returns and must not keep a reference to it.
                io.Uncompress(in, root);
              })
      .Method("GetRootFolderPathOnWindows", &GCIO::GetRootFolderPathOnWindows)
      // The remote log channel's settings; the channel and the warning reports add their
      // own members to this class (client/netlog/NetLogBindings.cpp).
      .Method("SetHost", static_cast<void (GCIO::*)(const char*)>(&GCIO::SetHost))
      .Field("host", &GCIO::host)
      .Field("sethost_version", &GCIO::sethost_version)
      .Field("python_gil_dispose_error_cnt", &GCIO::python_gil_dispose_error_cnt)
      .Field("python_object_dispose_error_cnt", &GCIO::python_object_dispose_error_cnt)
      .Field("python_exception_dispose_error_cnt", &GCIO::python_exception_dispose_error_cnt)
      .Field("python_delegate_dispose_error_cnt", &GCIO::python_delegate_dispose_error_cnt);

  // None is handled differently by the two calls: Log(None) logs "null", while LogError(None) logs
  // an empty text.
  Class<GCLog>(m, "GCLog")
      .Instance()
      .Method("Log", [](GCLog& log, const ScriptText& s) { log.Log(TextOr(s, "null")); })
      .Method("LogError", [](GCLog& log, const ScriptText& s) { log.LogError(TextOr(s, "")); });
  // These are bound by plain member address. Adding an overload of one of these names to GCDebug
  // would make that address ambiguous, and the binding would then need a cast like the one on
  // SetHost.
  Class<GCDebug>(m, "GCDebug")
      .Instance()
      .Method("StasticsPythonCallCSharp", &GCDebug::StasticsPythonCallCSharp)
      .Method("IsCounting", &GCDebug::IsCounting)
      .Method("CallCount", &GCDebug::CallCount);
}

}  // namespace script
