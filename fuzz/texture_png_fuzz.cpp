// libFuzzer target for texture loading: any bytes either decode as a picture whose pixel count
// matches its size, or give the placeholder, without reading outside the input.
//
//   make fuzz FUZZ_TARGETS=texture_png    # builds fuzz_texture_png with Clang, runs it from fuzz/seeds/texture_png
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
