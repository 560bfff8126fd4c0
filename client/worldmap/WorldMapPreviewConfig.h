// Builds a still preview of pieces of the map when it starts: for each name in `config` the
// preview data asset of bundle "NAME.asset.ab" (WorldMapPreview.h) becomes an object
// "piece_" + its position in `config` under the scene object "preview_root", and each item of
// the piece an instance of its template, placed on grids of GRID_SIZE. Then the billboards'
// shared target rotation becomes the rotation of the camera on "WorldMainCamera" (left as it
// is when there is no such camera). The preview is built once and not updated.
//
// A name whose bundle does not load is skipped (the loader has said why), and so is a bundle
// whose first asset is not a preview (said on the engine's error log). An item whose template
// does not load is reported on the engine's error log as "[PreviewEditor] UnknownPrefab[PATH]"
// and left out. Nothing here throws. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

struct WorldMapPreviewItem;

namespace engine {
class GameObject;
}

class WorldMapPreviewConfig : public engine::Copyable<WorldMapPreviewConfig> {
 public:
  static constexpr int32_t GRID_SIZE = 2;
  static constexpr const char* PREVIEW_ROOT_NAME = "preview_root";

  std::vector<std::string> config;

  // The preview root, with the pieces of `config` added under it.
  engine::GameObject* BuildPreview();
  // Where an item stands in its piece, before its own height is kept: its base point by
  // pos_flag plus its deltas, on y = 0.
  static engine::Vector3 ItemPosition(const WorldMapPreviewItem& item);

 protected:
  void Start() override;

 private:
  void PlaceItem(const WorldMapPreviewItem& item, engine::GameObject& piece);
};
