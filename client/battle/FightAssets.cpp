/*
 * Resolves registry paths to templates or assets through one process-wide loader that can be
 * swapped. Requests go through the installed pair of functions; the default pair opens a bundle,
 * takes its first matching entry and unloads the bundle.
 */
#include "client/battle/FightAssets.h"

#include <utility>

#include "platform/assets/AssetBundle.h"

namespace {

// The bundle's entries in stored order; the bytes are released once the one asset wanted is
// decoded (the asset itself stays alive).
std::shared_ptr<engine::Asset> FirstAsset(const std::string& path, bool templates_only) {
  auto bundle = engine::AssetBundle::LoadFromFile(path);
  if (!bundle) return nullptr;
  std::shared_ptr<engine::Asset> found;
  for (const std::string& name : bundle->GetAllAssetNames()) {
    engine::AssetKind kind;
    if (!bundle->KindOf(name, &kind)) continue;
    if (templates_only && kind != engine::AssetKind::Template) continue;
    // The first match decides: if it fails to load, the result is null and later entries are not
    // tried.
    found = bundle->LoadAsset(name);
    break;
  }
  bundle->Unload(false);
  return found;
}

FightAssetLoader BundleFileLoader() {
  FightAssetLoader l;
  l.load_prefab = [](const std::string& path) -> std::shared_ptr<engine::GameObject> {
    auto t = engine::AssetCast<engine::TemplateAsset>(FirstAsset(path, true));
    return t ? t->root : nullptr;
  };
  l.load_first_asset = [](const std::string& path) { return FirstAsset(path, false); };
  return l;
}

FightAssetLoader& Loader() {
  static FightAssetLoader* loader = new FightAssetLoader(BundleFileLoader());
  return *loader;
}

}  // namespace

const FightAssetLoader& CurrentFightAssetLoader() { return Loader(); }

// Assigns into the existing object, so a reference from CurrentFightAssetLoader stays valid and
// sees the new functions.
void SetFightAssetLoader(FightAssetLoader loader) { Loader() = std::move(loader); }
