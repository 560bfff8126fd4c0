// The tab table file: three length-prefixed sections, all lengths little-endian signed 32-bit.
//
//   offset 0           4 bytes  A  length of the head text
//   offset 4           A bytes     head text, UTF-8
//   offset 4 + A       4 bytes  B  length of the body text
//   offset 8 + A       B bytes     body text, UTF-8
//   offset 8 + A + B   4 bytes  T  length of the tail
//   offset 12 + A + B  T bytes     tail: any bytes (an embedded file)
//
// Bytes after the tail are ignored. A text is a list of rows separated by LF; empty lines are
// skipped; a row's fields are separated by TAB; field 0 is the row's key, and the row is kept
// whole under it (so its first value is at index 1). A later row with the same key replaces an
// earlier one. Nothing strips CR: a writer that puts one there makes it part of the last field.
//
// The reader is GCTabTable (client/config/GCTabTable.h); the writer below is what the packing
// tools use, and it refuses fields that the reader would split differently.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tab_table_format {

constexpr char kRowSeparator = '\n';
constexpr char kFieldSeparator = '\t';

inline void AppendInt32(std::vector<uint8_t>& out, int32_t value) {
  uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xff));
}

inline int32_t ReadInt32(const uint8_t* in) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

// Appends one row (key first) to a head or body text. Throws std::invalid_argument when a
// field holds a TAB or LF, or the key is empty: the reader would not give the row back as
// written.
inline void AppendRow(std::string& text, const std::vector<std::string>& fields) {
  if (fields.empty() || fields[0].empty())
    throw std::invalid_argument("tab table row without a key");
  for (const std::string& f : fields)
    if (f.find(kFieldSeparator) != std::string::npos || f.find(kRowSeparator) != std::string::npos)
      throw std::invalid_argument("tab table field holds a TAB or LF in row " + fields[0]);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += kFieldSeparator;
    text += fields[i];
  }
  text += kRowSeparator;
}

// The whole file of a table. Throws std::length_error when a section is longer than a
// signed 32-bit length can say.
inline std::vector<uint8_t> Encode(const std::string& head_text, const std::string& body_text,
                                   const std::vector<uint8_t>& tail) {
  const size_t kMax = 0x7fffffff;
  if (head_text.size() > kMax || body_text.size() > kMax || tail.size() > kMax ||
      head_text.size() + body_text.size() + tail.size() > kMax - 12)
    throw std::length_error("tab table too large");
  std::vector<uint8_t> out;
  out.reserve(12 + head_text.size() + body_text.size() + tail.size());
  AppendInt32(out, static_cast<int32_t>(head_text.size()));
  out.insert(out.end(), head_text.begin(), head_text.end());
  AppendInt32(out, static_cast<int32_t>(body_text.size()));
  out.insert(out.end(), body_text.begin(), body_text.end());
  AppendInt32(out, static_cast<int32_t>(tail.size()));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace tab_table_format
