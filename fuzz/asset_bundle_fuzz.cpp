// libFuzzer target for the asset bundle reader: any bytes either open as a container or are
// refused, and every asset of one that opens either loads or is refused, without reading
// outside the input.
//
//   make fuzz FUZZ_TARGETS=asset_bundle    # builds fuzz_asset_bundle with Clang, runs it from fuzz/seeds/asset_bundle
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (engine::Debug::SetSink([](const std::string&) {}), true);
  (void)quiet;
  auto bundle = engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data, data + size), "fuzz");
  if (bundle) {
    bundle->LoadAllAssets();
    bundle->Unload(true);
  }
  engine::Engine::Instance().Shutdown();
  return 0;
}
