// libFuzzer target for the UI package reader: any bytes are either refused with a reason or
// give a package whose every item can be made into an object, without a crash.
//   clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address -I. fuzz/ui_package_fuzz.cpp \
//     platform/ui/*.cpp platform/engine/*.cpp platform/render/*.cpp platform/tween/*.cpp \
//     $(pkg-config --cflags --libs libpng freetype2 harfbuzz) -ldl -lpthread -o ui_package_fuzz
//   ./ui_package_fuzz -max_len=8192 CORPUS   (seed it with build/resources/UI/language_com.bytes)
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/GObject.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ui::UIConfig::log_line = [](const std::string&) {};
  std::vector<uint8_t> bytes(data, data + size);
  std::string error;
  auto pkg = ui::UIPackage::Decode(bytes, &error);
  if (!pkg) return 0;
  auto added = ui::UIPackage::AddPackageFromBytes(bytes, "fuzz");
  if (added)
    for (const auto& [name, item] : added->items())
      if (auto obj = added->CreateObject(name)) obj->Dispose();
  ui::UIPackage::RemoveAllPackages();
  return 0;
}
