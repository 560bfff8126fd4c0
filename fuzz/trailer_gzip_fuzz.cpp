// A downloaded body with a metadata trailer and gzip content, written to its file the way a
// request does it (on the main thread or the worker): the file is the inflated content or
// nothing, and no byte outside the body is ever read.
#include <filesystem>

#include "client/core/Failure.h"
#include "client/net/GCHttpRequest.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the flags; the rest is the body as it came over the wire.
  const uint8_t flags = data[0];
  // Small enough that an inflation bomb ends at once.
  GCHttpRequest::MaxBodySize = 1 << 20;
  GCHttpRequest request(nullptr, 1, "http://fuzz/body");
  request.need_remove_metadata = flags & 1;
  request.need_gzip_decompress = flags & 2;
  request.download_file_path = fuzz::ScratchFolder() + "/body.bin";
  // An exact-size copy: a read past the body is a heap overflow the sanitizer reports.
  request.bytes = std::make_shared<GCHttpRequest::Bytes>(data + 1, data + size);
  try {
    request.WriteBytesToFile_thread_safe();
    if (!std::filesystem::exists(request.download_file_path)) __builtin_trap();
  } catch (const GCError&) {
    if (std::filesystem::exists(request.download_file_path)) __builtin_trap();
  }
  fuzz::ClearScratch();
  return 0;
}
