// The game connection's framing on any byte stream from the server: every frame handed out
// lies within the buffer and holds its whole head, and a bad length ends the connection.
#include "client/net/FrameFormat.h"
#include "fuzz/SocketFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int32_t kBuff = 65536;
  fuzz::FeedTransport(data, size, kBuff, frame_format::kHeadSize,
                      [](const uint8_t* frame, int32_t n) {
                        if (n < frame_format::kHeadSize || n > kBuff ||
                            frame_format::FrameLength(frame) != n)
                          __builtin_trap();
                      });
  return 0;
}
