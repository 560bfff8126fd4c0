// Counts the scripts' calls of native methods, by method, for performance diagnosis, and
// writes the table to the log. The script bridge reports every bound call here, so the
// report is an inline test of one pointer while counting is off. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class GCDebug {
 public:
  static GCDebug& Instance();
  GCDebug() = default;

  // true: counting on (the table is made if missing; counts carry on) and one line per
  // method, "type:method ==> count", written through WriteLine in first-call order.
  // false: counting off, all counts dropped.
  void StasticsPythonCallCSharp(bool b);

  // One call of method_name: counted under instance_type (the called object's run-time type
  // name) or, when that is empty (a static method), under declaring_type.
  void StasticsPythonCallCSharpMethod(std::string_view instance_type, std::string_view declaring_type,
                                      std::string_view method_name) {
    if (!table_) return;
    Count(instance_type.empty() ? declaring_type : instance_type, method_name);
  }

  bool IsCounting() const { return table_ != nullptr; }
  // Calls counted under "type:method"; 0 when none or counting is off.
  int64_t CallCount(const std::string& key) const;

 private:
  struct Table {
    std::vector<std::pair<std::string, int64_t>> entries;  // first-call order
    std::unordered_map<std::string, size_t> index;          // key -> entries position
    std::string scratch;                                     // key buffer, reused
  };

  void Count(std::string_view type, std::string_view method);

  std::unique_ptr<Table> table_;  // exists only while counting is on
};
