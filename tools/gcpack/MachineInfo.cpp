/*
 * Turns command-line rows of nine '|'-separated fields into a tab table. Each ROW is split,
 * checked and appended to a body string in the order given, while a set of device ids catches
 * repeats. A bad row throws UsageError from inside the loop, before the output is touched, so an
 * existing file stays as it was.
 */
#include "tools/gcpack/MachineInfo.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/config/TabTableFormat.h"
#include "tools/gcpack/Args.h"
#include "tools/gcpack/PackUtil.h"

namespace gcpack {
namespace {

const char kHelp[] =
    "usage: gcpack machine-info OUTPUT_FILE ROW [ROW...]\n"
    "\n"
    "Writes the developers' machine-info file: a tab table with one body row per ROW.\n"
    "A ROW is nine fields separated by '|':\n"
    "\n"
    "  DEVICE_ID|MACHINE_ID|MACHINE_NAME|GAME_OPERATOR|GAME_LOGIC|GAME_WORLD|LANGUAGE|"
    "UPDATE_HOST:PORT|LOG_TOOL_HOST\n"
    "\n"
    "DEVICE_ID \"Android\" is the row development builds fall back to. MACHINE_ID is decimal.\n"
    "LOG_TOOL_HOST may be empty (the client keeps its log tool host).\n"
    "\n"
    "example:\n"
    "  gcpack machine-info out/qv11_machine_info.bin \\\n"
    "    'Android|1|devbox||sample|1|en|127.0.0.1:11080|127.0.0.1'\n";

// Keeps empty fields: "a||b" gives "a", "" and "b", and an empty row gives one empty field. The
// field count is thus the number of bars plus one.
std::vector<std::string> SplitRow(const std::string& row) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = row.find('|', start);
    fields.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return fields;
}

// The digit limit keeps later conversions in range: five digits, at most 99999, fit the int that
// std::stoi returns in CheckRow.
bool IsDecimal(const std::string& s, size_t max_digits) {
  return !s.empty() && s.size() <= max_digits &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void CheckRow(const std::vector<std::string>& f, const std::string& row) {
  // The count comes first because the checks below index f[0] to f[7].
  if (f.size() != 9)
    throw UsageError("row '" + row + "' has " + std::to_string(f.size()) +
                     " fields, expected 9 separated by '|'");
  for (const std::string& v : f)
    if (v.find_first_of("\t\r\n") != std::string::npos)
      throw UsageError("row '" + f[0] + "' holds TAB, CR or LF");
  if (f[0].empty()) throw UsageError("row '" + row + "' has no device id");
  if (!IsDecimal(f[1], 9)) throw UsageError("row '" + f[0] + "': machine id must be decimal");
  size_t colon = f[7].rfind(':');
  if (colon == std::string::npos || colon == 0 || !IsDecimal(f[7].substr(colon + 1), 5) ||
      std::stoi(f[7].substr(colon + 1)) > 65535)
    throw UsageError("row '" + f[0] + "': update server must be HOST:PORT");
}

}  // namespace

int MachineInfoMain(int argc, char** argv) {
  Args args(argc, argv, {}, {});
  if (args.Flag("help")) {
    std::cout << kHelp;
    return 0;
  }
  const auto& pos = args.Positional();
  if (pos.size() < 2) throw UsageError("expected OUTPUT_FILE and at least one ROW");
  std::string body;
  std::set<std::string> devices;
  for (size_t i = 1; i < pos.size(); ++i) {
    std::vector<std::string> fields = SplitRow(pos[i]);
    CheckRow(fields, pos[i]);
    // A later row would silently replace an earlier one for the reader.
    if (!devices.insert(fields[0]).second) throw UsageError("device " + fields[0] + " is listed twice");
    tab_table_format::AppendRow(body, fields);
  }
  WriteFileReplacing(pos[0], tab_table_format::Encode("", body, {}));
  std::cout << "machine-info: " << devices.size() << " rows -> " << pos[0] << "\n";
  return 0;
}

}  // namespace gcpack
