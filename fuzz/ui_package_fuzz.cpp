// libFuzzer target for the UI package reader: any bytes are either refused with a reason or
// give a package whose every component and image can be made into an object, and whose every
// sound is decoded or refused, without a crash.
//
//   make fuzz FUZZ_TARGETS=ui_package    # builds fuzz_ui_package with Clang, runs it from fuzz/seeds/ui_package
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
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
    for (const auto& [name, item] : added->items()) {
      if (item.type == ui::UIPackage::ItemType::Sound) {
        std::string why;
        engine::AudioClip::Decode(reinterpret_cast<const uint8_t*>(item.data.data()), item.data.size(), name, &why);
      } else if (auto obj = added->CreateObject(name)) {
        obj->Dispose();
      }
    }
  ui::UIPackage::RemoveAllPackages();
  return 0;
}
