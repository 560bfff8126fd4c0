// libFuzzer target for texture loading: any bytes either decode as a picture whose pixel count
// matches its size, or give the placeholder, without reading outside the input.
//
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address -I. fuzz/texture_png_fuzz.cpp \
//       platform/render/Texture.cpp platform/engine/*.cpp -o texture_png_fuzz -lpng -ldl -lpthread
//   ./texture_png_fuzz -max_len=65536 corpus/    # corpus: a few small PNG files
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/engine/Debug.h"
#include "platform/render/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (engine::Debug::SetSink([](const std::string&) {}), true);
  (void)quiet;
  auto t = engine::Texture::LoadPng(std::vector<uint8_t>(data, data + size), "fuzz");
  if (!t || t->Pixels().size() != static_cast<size_t>(t->Width()) * t->Height()) std::abort();
  return 0;
}
