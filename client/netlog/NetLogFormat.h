// The remote log channel's frame, the same in both directions:
//
//   offset 0  4 bytes  L  total frame length in bytes, these 4 included (little-endian int32)
//   offset 4  L - 4    UTF-8 text, no terminator
//
// The client reads the tool's frames through the game transport, which takes the first two
// bytes as a little-endian uint16 length and bytes 2-3 as a message type; a frame from the
// tool is therefore shorter than 65,536 bytes and its type reads as 0. The client's own
// frames to the tool carry at most kMaxPieceUnits UTF-16 code units of text (at most 30,000
// UTF-8 bytes), so every piece fits one send chunk of the transport.
#pragma once

#include <array>
#include <cstdint>

namespace netlog_format {

constexpr int32_t kHeadSize = 4;
// Longest text of one frame the client sends, in UTF-16 code units.
constexpr int32_t kMaxPieceUnits = 10000;

inline std::array<uint8_t, kHeadSize> EncodeHead(int32_t text_bytes) {
  uint32_t total = static_cast<uint32_t>(text_bytes + kHeadSize);
  return {static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8),
          static_cast<uint8_t>(total >> 16), static_cast<uint8_t>(total >> 24)};
}

inline int32_t DecodeHead(const uint8_t* head) {
  return static_cast<int32_t>(uint32_t{head[0]} | uint32_t{head[1]} << 8 |
                              uint32_t{head[2]} << 16 | uint32_t{head[3]} << 24);
}

// The length as the transport reads it when it splits the tool's frames.
inline int32_t TransportLength(const uint8_t* head) {
  return static_cast<int32_t>(head[0] | (head[1] << 8));
}

}  // namespace netlog_format
