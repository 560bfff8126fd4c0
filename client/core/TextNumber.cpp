#include "client/core/TextNumber.h"

#include <charconv>
#include <system_error>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<int32_t> ParseInt32(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  // from_chars takes a minus but no plus: a plus is skipped, unless a sign follows it.
  if (begin < end && text[begin] == '+') {
    ++begin;
    if (begin < end && (text[begin] == '-' || text[begin] == '+')) return std::nullopt;
  }
  if (begin == end) return std::nullopt;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
  if (ec != std::errc() || ptr != text.data() + end) return std::nullopt;
  return value;
}
