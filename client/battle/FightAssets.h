// Where the battle's registry paths are loaded from: object templates and the first asset of
// an asset bundle. The client's template manager installs its own loader once it exists;
// until then paths name bundle files, read through the engine's asset bundles (a template
// path gives the bundle's first template).
//
// Loaders never throw and log nothing of their own for a missing file beyond the engine's
// line; the callers write their "Unknown..." lines. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/assets/Asset.h"
#include "platform/engine/GameObject.h"

struct FightAssetLoader {
  // An object template; null when it cannot be loaded.
  std::function<std::shared_ptr<engine::GameObject>(const std::string& path)> load_prefab;
  // The first asset of the bundle at path; null when there is none.
  std::function<std::shared_ptr<engine::Asset>(const std::string& path)> load_first_asset;
};

// The loader in use (the bundle-file one unless another was installed).
const FightAssetLoader& CurrentFightAssetLoader();
void SetFightAssetLoader(FightAssetLoader loader);
