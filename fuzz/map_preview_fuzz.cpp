// libFuzzer target for map preview bundles: any bytes either open as a bundle or are
// refused, and a preview record in one either reads with its items checked (each item a list
// of six values of the right types, numbers finite as floats) or is refused, without reading outside the
// input.
//
//   make fuzz FUZZ_TARGETS=map_preview    # builds fuzz_map_preview with Clang, runs it from fuzz/seeds/map_preview
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "client/worldmap/WorldMapPreview.h"
#include "client/worldmap/WorldMapPreviewConfig.h"
#include "platform/assets/Asset.h"
#include "platform/assets/AssetBundle.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (engine::Debug::SetSink([](const std::string&) {}), RegisterWorldMapKinds(), true);
  (void)ready;
  auto bundle = engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data, data + size), "fuzz");
  if (bundle) {
    for (const auto& asset : bundle->LoadAllAssets()) {
      auto preview = engine::AssetCast<WorldMapPreview>(asset);
      if (!preview) continue;
      for (const WorldMapPreviewItem& item : preview->items) {
        if (static_cast<int>(item.pos_flag) < 0 || static_cast<int>(item.pos_flag) > 2) std::abort();
        if (!std::isfinite(item.pos_x) || !std::isfinite(item.pos_z) || !std::isfinite(item.delta_x) ||
            !std::isfinite(item.delta_z))
          std::abort();
        (void)WorldMapPreviewConfig::ItemPosition(item);
      }
    }
    bundle->Unload(true);
  }
  engine::Engine::Instance().Shutdown();
  return 0;
}
