// The metadata trailer some downloads carry after their content.
//
//   content (C bytes) | metadata (N bytes) | N (4 bytes, little-endian signed int32)
//
// C = total - 4 - N. The reader cuts the trailer off before writing the content; the writer
// (the release packer) appends it. A body shorter than 4 bytes has no readable N, and an N
// below 0 or above total - 4 describes bytes the body does not have: both are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gctrailer {

constexpr size_t kLengthSize = 4;

// N of the trailer at the end of a body of total bytes; 0 when the body is too short to hold
// one (its content length then comes out negative).
inline int32_t MetadataLength(const uint8_t* data, size_t total) {
  if (total < kLengthSize) return 0;
  const uint8_t* p = data + total - kLengthSize;
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// C = total - 4 - N, in 64 bits so that no N can wrap it; negative when the trailer claims
// more than the body holds.
inline int64_t ContentLength(size_t total, int32_t metadata_length) {
  return static_cast<int64_t>(total) - static_cast<int64_t>(kLengthSize) - metadata_length;
}

// N fits the body: 0 <= N <= total - 4 (so 0 <= C).
inline bool Fits(size_t total, int32_t metadata_length) {
  return total >= kLengthSize && metadata_length >= 0 &&
         static_cast<uint64_t>(metadata_length) <= total - kLengthSize;
}

// Appends a trailer holding metadata to body.
inline void Append(std::string& body, const std::string& metadata) {
  body += metadata;
  uint32_t n = static_cast<uint32_t>(metadata.size());
  for (int k = 0; k < 4; ++k) body += static_cast<char>((n >> (8 * k)) & 0xff);
}

}  // namespace gctrailer
