#include "client/netlog/GCIOWarn.h"

#include <ctime>
#include <string>

#include "client/assets/GCAuto.h"
#include "client/net/GCHttpGroup.h"
#include "client/netlog/GCIONetLog.h"
#include "client/netlog/GCIOText.h"

namespace {

constexpr int32_t kFailureLineEnds = 1;
constexpr int32_t kTracebackLineEnds = 50;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

std::string LocalDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A query value with every byte outside the URI's unreserved set percent-encoded, so that
// the text's own "&", "=", "#", "+" or "%" arrive as text instead of changing the query.
std::string EscapeQueryValue(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

GCIOWarn& GCIOWarn::Instance() {
  static GCIOWarn* instance = new GCIOWarn();
  AttachNetLog();
  return *instance;
}

void GCIOWarn::SetWarnReport(int32_t role_id, int32_t season_id, const std::string& report_host,
                         const std::string& report_url) {
  warn_surplus_line_cnt = 0;
  warn_role_id = role_id;
  warn_season_id = season_id;
  warn_report_host = report_host;
  warn_report_url = report_url;
  warn_string_list.clear();
}

void GCIOWarn::CheckWarn(const std::string& text) {
  if (GCIO::Instance().IsWritingUnreported()) return;
  if (warn_surplus_line_cnt <= 0) {
    if (StartsWith(text, "GE_EXC"))
      warn_surplus_line_cnt = kFailureLineEnds;
    else if (StartsWith(text, "Traceback"))
      warn_surplus_line_cnt = kTracebackLineEnds;
    else
      return;
  }
  warn_string_list.push_back(text);

  // The end word must appear whole within one line of this text: scattered letters of it are
  // common in a traceback's file and function names and would end it at a random line.
  const std::string& word = warn_end_flag;
  size_t line_chars = 0;  // characters scanned since the scan began or the last line end
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      line_chars = 0;
      if (--warn_surplus_line_cnt <= 0) {
        SendWarn();
        return;
      }
      continue;
    }
    ++line_chars;
    if (!word.empty() && line_chars >= word.size() &&
        text.compare(i + 1 - word.size(), word.size(), word) == 0) {
      SendWarn();
      return;
    }
  }
}

void GCIOWarn::SendWarn() {
  GCIO::Instance().WriteFileLine(LocalDateTime());
  // The capture ends here either way. While reports are off nothing can ever send the pieces
  // (turning reports on empties the list), so they go too instead of piling up for the run.
  warn_surplus_line_cnt = 0;
  if (warn_report_host.empty()) {
    warn_string_list.clear();
    return;
  }
  std::string warning;
  for (const std::string& piece : warn_string_list) warning += piece;
  warn_string_list.clear();

  if (!warn_md_set.insert(WarnKey(warning)).second) return;  // reported in this run already

  const int32_t release_number = GCIO::Instance().ReleaseNumber();
  const std::string query = "compile_time=" + std::to_string(GCAuto::package_compile_time) +
                            "&release_number=" + std::to_string(release_number) +
                            "&role_id=" + std::to_string(warn_role_id) +
                            "&season_id=" + std::to_string(warn_season_id) +
                            "&warn=" + EscapeQueryValue(warning);
  auto request = GCHttpGroup::Instance().HttpAccess(warn_report_host, warn_report_url, query);
  // Its own failure must not come back here as a new warning, sent to the same endpoint.
  request->is_warn_report = true;
}

int64_t GCIOWarn::WarnKey(const std::string& warning_text) {
  // Parenthesised parts carry the variable numbers of most messages: one failure repeated
  // with other numbers keeps its key.
  // Unsigned: a long enough line carries the sum's bits past the top, which must wrap rather
  // than be undefined.
  uint64_t n = 0, x = 0, sum = 0;
  bool in_parentheses = false;
  gcio_text::ForEachUtf16Unit(warning_text, [&](uint16_t unit) {
    if (in_parentheses) {
      if (unit == ')') in_parentheses = false;
      return;
    }
    if (unit == '(') {
      in_parentheses = true;
      return;
    }
    n += 1;
    x ^= unit;
    sum += unit;
  });
  return static_cast<int64_t>(n | (x << 24) | (sum << 32));
}
