// The remote log channel's frames from the tool, split by the transport and cut into command
// texts the way the channel does: no text reaches past its frame.
#include <string>

#include "client/netlog/NetLogFormat.h"
#include "fuzz/SocketFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int32_t kBuff = 65536;
  fuzz::FeedTransport(data, size, kBuff, netlog_format::kHeadSize,
                      [](const uint8_t* frame, int32_t n) {
                        const int32_t length = netlog_format::TransportLength(frame);
                        if (length > n) __builtin_trap();
                        if (length <= netlog_format::kHeadSize) return;
                        std::string command(reinterpret_cast<const char*>(frame) +
                                                netlog_format::kHeadSize,
                                            static_cast<size_t>(length - netlog_format::kHeadSize));
                        (void)command;
                      });
  return 0;
}
