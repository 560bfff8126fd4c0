// The game server's TCP frame, the same in both directions:
//
//   offset 0  2 bytes  L  total frame length in bytes, head included (little-endian uint16)
//   offset 2  2 bytes  T  message type (little-endian uint16)
//   offset 4  L - 4    body
//
// The transport reads the head only to find where a frame ends and hands the whole frame,
// head included, to its reader; it sends the caller's bytes unchanged (the caller builds its
// own frames). A frame is therefore at most 65,535 bytes, and never shorter than its head.
#pragma once

#include <cstdint>

namespace frame_format {

constexpr int32_t kHeadSize = 4;
constexpr int32_t kMaxFrameSize = 0xFFFF;

inline uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t FrameLength(const uint8_t* head) { return ReadU16(head); }
inline uint16_t FrameType(const uint8_t* head) { return ReadU16(head + 2); }

// Writes the head of a frame of body_size body bytes at out; false when it would not fit.
inline bool WriteHead(uint8_t* out, int32_t body_size, uint16_t type) {
  if (body_size < 0 || body_size > kMaxFrameSize - kHeadSize) return false;
  WriteU16(out, static_cast<uint16_t>(body_size + kHeadSize));
  WriteU16(out + 2, type);
  return true;
}

}  // namespace frame_format
