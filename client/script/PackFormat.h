// Value packing format, shared by the packer and the unpacker.
//
// Every value starts with one signed flag byte; counts, lengths and integers are
// little-endian:
//
//   none          9C (-100)
//   true / false  9B (-101) / 9A (-102)
//   int32         8B (-117), 4 bytes: the signed 32-bit value
//   string        90 (-112), 2 bytes: n (unsigned 16-bit), n UTF-8 bytes, no terminator
//   list          96 (-106), 2 bytes: count (unsigned 16-bit), count values in order
//   map           92 (-110), 2 bytes: count (unsigned 16-bit), count pairs: key, value
//
// Floating-point numbers are packed as strings of their shortest round-trip decimal text
// (the same in every locale), so they unpack as strings. The reader takes any flag it does
// not know, 9C included, as none and consumes only that byte.
#pragma once

#include <cstdint>

namespace pack_format {

constexpr int8_t NONE_FLAG = -100;
constexpr int8_t TRUE_FLAG = -101;
constexpr int8_t FALSE_FLAG = -102;
constexpr int8_t BIG_LIST_FLAG = -106;
constexpr int8_t BIG_DICT_FLAG = -110;
constexpr int8_t BIG_STRING_FLAG = -112;
constexpr int8_t SIGNED_INT32_FLAG = -117;

// A string holds at most this many UTF-8 bytes, a list or map at most this many entries.
constexpr int64_t kMaxCount = 65535;

// Nesting deeper than this is refused on both sides: the format has no limit, but the
// recursive coder would otherwise run out of stack on a cyclic value or a hostile input.
constexpr int kMaxDepth = 1000;

}  // namespace pack_format
