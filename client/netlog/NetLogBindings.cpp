// Bindings of the remote log channel and the warning reports. Scripts have always reached
// them as members of gcclient.GCIO, so they are added to that class (bound by the core's
// bindings) and forward to the channel's and the filter's singletons.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "client/netlog/GCIONetLog.h"
#include "client/netlog/GCIOWarn.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"

namespace py = pybind11;

namespace script {
namespace {

using IOClass = py::class_<GCIO>;

template <class Owner, class V>
void ForwardField(IOClass& io, const char* name, V Owner::*field) {
  io.def_property(
      name, [field](const GCIO&) -> V { return Owner::Instance().*field; },
      [field](GCIO&, const V& v) { Owner::Instance().*field = v; });
}

template <class F>
void ForwardMethod(IOClass& io, const char* name, F f) {
  io.def(name, WrapMethod("GCIO", name, f));
}

}  // namespace

void BindNetLog(py::module_& m) {
  AttachNetLog();  // a script-run client watches its log as the booted one does
  IOClass io = py::reinterpret_borrow<IOClass>(m.attr("GCIO"));
  ForwardMethod(io, "StartNetLog", [](GCIO&) { GCIONetLog::Instance().StartNetLog(); });
  ForwardMethod(io, "Ping", [](GCIO&) { GCIONetLog::Instance().Ping(); });
  ForwardMethod(io, "SetWarnReport",
                [](GCIO&, int32_t role_id, int32_t season_id, const std::string& report_host,
                   const std::string& report_url) {
                  GCIOWarn::Instance().SetWarnReport(role_id, season_id, report_host, report_url);
                });
  io.def_static("WarnKey", WrapMethod("GCIO", "WarnKey", &GCIOWarn::WarnKey));
  ForwardField(io, "connect_version", &GCIONetLog::connect_version);
  ForwardField(io, "ping_time", &GCIONetLog::ping_time);
  ForwardField(io, "connect_time", &GCIONetLog::connect_time);
  ForwardField(io, "warn_role_id", &GCIOWarn::warn_role_id);
  ForwardField(io, "warn_season_id", &GCIOWarn::warn_season_id);
  ForwardField(io, "warn_report_host", &GCIOWarn::warn_report_host);
  ForwardField(io, "warn_report_url", &GCIOWarn::warn_report_url);
  ForwardField(io, "warn_end_flag", &GCIOWarn::warn_end_flag);
  ForwardField(io, "warn_surplus_line_cnt", &GCIOWarn::warn_surplus_line_cnt);
  ForwardField(io, "warn_string_list", &GCIOWarn::warn_string_list);
  ForwardField(io, "warn_md_set", &GCIOWarn::warn_md_set);
}

}  // namespace script
