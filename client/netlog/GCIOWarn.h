// The warning filter: watches every log text, captures a failure line ("GE_EXC ...") alone or
// an interpreter traceback up to its end word or 50 line ends, and reports each distinct
// warning once per run as an HTTP access to the report endpoint. Main thread. Attached to the
// log together with the remote log channel (GCIONetLog.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "client/core/GCIO.h"

class GCIOWarn : public GCIOHook {
 public:
  static GCIOWarn& Instance();
  GCIOWarn(const GCIOWarn&) = delete;
  GCIOWarn& operator=(const GCIOWarn&) = delete;

  // Configures the reports; an empty report_host turns them off. Ends a capture in progress.
  void SetWarnReport(int32_t role_id, int32_t season_id, const std::string& report_host,
                     const std::string& report_url);
  // The key under which a warning text is reported once per run: over the UTF-16 code units
  // outside parentheses, their number, XOR and sum.
  static int64_t WarnKey(const std::string& warning_text);

  void OnText(const std::string& text) override { CheckWarn(text); }

  int32_t warn_role_id = 0;
  int32_t warn_season_id = 0;
  std::string warn_report_host;
  std::string warn_report_url;
  std::string warn_end_flag = "Error";
  int32_t warn_surplus_line_cnt = 0;  // line ends still to capture; <= 0 = idle
  std::vector<std::string> warn_string_list;
  std::set<int64_t> warn_md_set;

 private:
  GCIOWarn() = default;
  ~GCIOWarn() override = default;

  void CheckWarn(const std::string& text);
  void SendWarn();
};
