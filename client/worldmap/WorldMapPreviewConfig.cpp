/*
 * Turns the preview assets named in config into scene objects. Start runs BuildPreview, which
 * loads each bundle, makes a piece for it and passes its items to PlaceItem; that instantiates the
 * template and puts it where ItemPosition says. Existing pieces are not cleared, so a second
 * BuildPreview adds another set under the same root.
 */
#include "client/worldmap/WorldMapPreviewConfig.h"

#include "client/assets/GCPrefab.h"
#include "client/core/Failure.h"
#include "client/worldmap/Billboard.h"
#include "client/worldmap/WorldMapPreview.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"

void WorldMapPreviewConfig::Start() {
  // Both steps share one guarded call, so an exception from the build also skips the billboard
  // rotation.
  GCGuard([&] {
    BuildPreview();
    if (auto eye = engine::Scene::Instance().Find("WorldMainCamera"))
      if (eye->GetComponent<engine::Camera>()) Billboard::SetTargetRotation(eye->transform().Rotation());
  });
}

engine::GameObject* WorldMapPreviewConfig::BuildPreview() {
  RegisterWorldMapKinds();  // the bundles below hold preview records
  std::shared_ptr<engine::GameObject> root = engine::Scene::Instance().Find(PREVIEW_ROOT_NAME);
  if (!root) root = engine::GameObject::Create(PREVIEW_ROOT_NAME);
  GCPrefab& prefab = GCPrefab::Instance();
  for (size_t i = 0; i < config.size(); ++i) {
    const std::string ab_path = config[i] + ".asset.ab";
    GCPrefab::Bundle ab = prefab.LoadAB(ab_path);
    if (!ab) continue;
    std::vector<std::shared_ptr<engine::Asset>> assets = ab->LoadAllAssets();
    std::shared_ptr<WorldMapPreview> preview =
        assets.empty() ? nullptr : engine::AssetCast<WorldMapPreview>(assets.front());
    if (!preview) {
      engine::Debug::LogError("[PreviewEditor] NotAPreview[" + config[i] + "]");
      continue;
    }
    // Numbered by place in config, so a skipped entry leaves a gap: piece_0, then piece_2.
    auto piece = engine::GameObject::Create("piece_" + std::to_string(i));
    piece->transform().SetParent(&root->transform(), false);
    piece->transform().SetLocalPosition({preview->pos_x, 0, preview->pos_z});
    for (const WorldMapPreviewItem& item : preview->items) PlaceItem(item, *piece);
  }
  return root.get();
}

engine::Vector3 WorldMapPreviewConfig::ItemPosition(const WorldMapPreviewItem& item) {
  const float g = static_cast<float>(GRID_SIZE);
  engine::Vector3 base(item.pos_x, 0, item.pos_z);
  // Here pos_x runs along x, without the axis swap of WorldMapMgr. For grid_center, pos_x 3 and
  // pos_z 4 give (7, 0, 9); deltas 0.1 and 0.2 are not scaled by the grid size and make it (7.1,
  // 0, 9.2).
  switch (item.pos_flag) {
    case WorldMapPreviewPosFlag::grid_zero:
      base = {item.pos_x * g, 0, item.pos_z * g};
      break;
    case WorldMapPreviewPosFlag::grid_center:
      base = {(item.pos_x + 0.5f) * g, 0, (item.pos_z + 0.5f) * g};
      break;
    case WorldMapPreviewPosFlag::normal:
      break;
  }
  return base + engine::Vector3(item.delta_x, 0, item.delta_z);
}

void WorldMapPreviewConfig::PlaceItem(const WorldMapPreviewItem& item, engine::GameObject& piece) {
  auto tmpl = engine::AssetCast<engine::TemplateAsset>(GCPrefab::Instance().LoadPrefab(item.prefab_path + ".prefab.ab"));
  if (!tmpl || !engine::IsAlive(tmpl->root)) {
    engine::Debug::LogError("[PreviewEditor] UnknownPrefab[" + item.prefab_path + "]");
    return;
  }
  std::shared_ptr<engine::GameObject> instance = engine::InstantiateTemplate(*tmpl->root);
  if (!instance) return;
  // Read before parenting, while it is still the instance's own height; it then becomes the local
  // y under the piece.
  const float h = instance->transform().Position().y;
  const engine::Vector3 at = ItemPosition(item);
  instance->transform().SetParent(&piece.transform());
  instance->transform().SetLocalPosition({at.x, h, at.z});
}
