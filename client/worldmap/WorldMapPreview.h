// The data of a map preview: pieces of the map laid out by a designer, each a data asset of
// kind "WorldMapPreview", alone in a bundle "NAME.asset.ab" (the first asset of the bundle is
// the one read). WorldMapPreviewConfig builds them into the scene.
//
// Authored as JSON and built with `gcpack bundle` (the record is the bundle container's
// data-asset record, AssetBundleFormat.h; its values are checked by type there):
//
//   {"kind": "WorldMapPreview", "pos_z": 0, "pos_x": 20,
//    "items": [[1, 4, 3, 0.2, 0.1, "-map/tree"],          # one item per list:
//              ["grid_zero", 0, 0, 0, 0, "-map/rock"]]}   #   pos_flag, pos_z, pos_x,
//                                                          #   delta_z, delta_x, prefab_path
//
// An item is a list of exactly six values in that order: pos_flag as its number (0, 1, 2) or
// its name ("normal", "grid_center", "grid_zero"), four numbers, and the template's asset
// path without its ".prefab.ab" suffix. A list of any other shape is refused whole, as a
// field of the wrong type is (the piece is then built without items).
#pragma once

#include <string>
#include <vector>

#include "platform/assets/Asset.h"

enum class WorldMapPreviewPosFlag : int32_t {
  normal = 0,       // (pos_x, pos_z) are world units
  grid_center = 1,  // the centre of grid (pos_x, pos_z)
  grid_zero = 2,    // the corner of grid (pos_x, pos_z)
};

struct WorldMapPreviewItem {
  WorldMapPreviewPosFlag pos_flag = WorldMapPreviewPosFlag::normal;
  float pos_z = 0;
  float pos_x = 0;
  float delta_z = 0;
  float delta_x = 0;
  std::string prefab_path;
};

class WorldMapPreview : public engine::DataAsset {
 public:
  float pos_z = 0;
  float pos_x = 0;
  std::vector<WorldMapPreviewItem> items;
};

// The world map's kinds in the type registry: the preview data, and the components a scene
// may carry (WorldMapPreviewConfig with its config, WorldMapText with its screen_pos), and
// their fields in the scene dump. Registration is once per process; later calls return at
// once. Call it before anything that holds these kinds is loaded (the script module does, at
// import).
void RegisterWorldMapKinds();
