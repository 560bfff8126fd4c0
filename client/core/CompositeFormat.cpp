/*
 * Expands composite format strings in one pass from left to right, copying literal text to the
 * output and putting an argument in place of each item. An item is split into index, width and
 * style, the argument is turned into text, and that text is padded before it is appended. A
 * failure at any point gives up the whole result, so a caller gets complete text or nothing.
 */
#include "client/core/CompositeFormat.h"

#include <cctype>
#include <cstdio>

namespace {

// Digits only, bounded so a hostile width cannot ask for gigabytes of padding.
std::optional<int> ParseSmallNumber(std::string_view text) {
  // Three digits at most keep the value within 0..999, so the multiplication below cannot
  // overflow. Empty text, a sign or an inner space is refused too.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::string> FormatInteger(int64_t value, std::string_view style) {
  if (style.empty()) return std::to_string(value);
  const char kind = style[0];
  int digits = 0;
  if (style.size() > 1) {
    auto parsed = ParseSmallNumber(style.substr(1));
    if (!parsed) return std::nullopt;
    digits = *parsed;
  }
  if (kind == 'D' || kind == 'd') {
    // Negating the most negative int64 would overflow, so the magnitude is built as -(value + 1)
    // plus an unsigned 1. The digit count leaves out the sign: -5 with D3 gives "5", then "005",
    // then "-005".
    std::string body = std::to_string(value < 0 ? -(value + 1) + uint64_t{1} : uint64_t(value));
    if (static_cast<int>(body.size()) < digits) body.insert(0, digits - body.size(), '0');
    return value < 0 ? "-" + body : body;
  }
  if (kind == 'X' || kind == 'x') {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, kind == 'X' ? "%llX" : "%llx",
                  static_cast<unsigned long long>(static_cast<uint64_t>(value)));
    std::string body = buffer;
    if (static_cast<int>(body.size()) < digits) body.insert(0, digits - body.size(), '0');
    return body;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FormatComposite(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '}') {
      if (i + 1 < format.size() && format[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      return std::nullopt;
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    const size_t close = format.find('}', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view item = format.substr(i + 1, close - i - 1);
    i = close;

    std::string_view style;
    // The style is cut off before the comma is looked for, so a comma after the colon is never
    // taken for a width: {1,-5:D2} gives style "D2", then width 5 aligned left, then index 1.
    if (size_t colon = item.find(':'); colon != std::string_view::npos) {
      style = item.substr(colon + 1);
      item = item.substr(0, colon);
    }
    int width = 0;
    bool left_align = false;
    if (size_t comma = item.find(','); comma != std::string_view::npos) {
      std::string_view width_text = item.substr(comma + 1);
      item = item.substr(0, comma);
      while (!width_text.empty() && width_text.front() == ' ') width_text.remove_prefix(1);
      if (!width_text.empty() && width_text.front() == '-') {
        left_align = true;
        width_text.remove_prefix(1);
      }
      auto parsed = ParseSmallNumber(width_text);
      if (!parsed) return std::nullopt;
      width = *parsed;
    }
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    auto index = ParseSmallNumber(item);
    if (!index || static_cast<size_t>(*index) >= args.size()) return std::nullopt;

    std::optional<std::string> text;
    // A string argument that comes with a style sets no text and so fails below.
    if (const auto* number = std::get_if<int64_t>(&args[*index]))
      text = FormatInteger(*number, style);
    else if (style.empty())
      text = std::get<std::string>(args[*index]);
    if (!text) return std::nullopt;
    if (static_cast<int>(text->size()) < width) {
      const size_t pad = width - text->size();
      if (left_align)
        text->append(pad, ' ');
      else
        text->insert(0, pad, ' ');
    }
    out += *text;
  }
  return out;
}
