// The static terrain of the world map: two tables over every grid (a terrain type byte and
// a 16-bit decoration code), read from block files (client/worldmap/TerrainBlockFormat.h),
// the scripts' mapping from types and decoration codes to object templates, the pool of grid
// editors the screen window builds, and the root of the ground surface layer.
//
// Decoration code: bits 12–15 are the kind t. t = 1 is a single decoration whose type is
// bits 0–11; a registered link kind is a linked decoration with the variants (0–7) of the
// four quarters in bits 0–2, 3–5, 6–8 and 9–11; any other kind has no decoration. The link
// key of quarter i with variant v is (t << 16) | (i << 8) | v.
//
// The scripts set everything up once, before the window is first built. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "client/worldmap/GridDecorateInfo.h"
#include "client/worldmap/GridEditor.h"
#include "client/worldmap/RectIter.h"

namespace engine {
class GameObject;
}

class GridEditorMgr {
 public:
  static GridEditorMgr& Instance();
  GridEditorMgr();
  GridEditorMgr(const GridEditorMgr&) = delete;
  GridEditorMgr& operator=(const GridEditorMgr&) = delete;

  using DecorateSlots = std::array<GridDecorateInfo, GridEditor::MAX_DECORATE>;

  // --- Set-up ---
  // Read the tables for the current map size (WorldMapMgr::Init comes first). A missing
  // block file is created empty and reads as zeros; a block file of the wrong size is
  // logged in one line and read as far as it goes. A file that cannot be opened or read
  // raises IOError to the script; the table keeps what was read before it.
  void InitGridType(const std::string& file_path_format, int32_t world_map_split_size,
                    int32_t grid_byte_cnt);
  void InitGridDecorate(const std::string& file_path_format, int32_t world_map_split_size,
                        int32_t grid_byte_cnt);
  // The ground tiles: square_grid × square_grid grids each, made from the template at
  // surface_ab_path (an asset path, not a string id).
  void InitSurface(int32_t square_grid, const std::string& surface_ab_path);
  void RegGridTypeToStringID(int32_t grid_type, int32_t string_id);
  void RegGridDecorateSingleToStringID(int32_t single_decorate_type, int32_t string_id);
  void RegGridDecorateLinkToStringID(int32_t key, int32_t string_id);
  void RegGridDecorateLinkExtraToStringID(int32_t main_decorate_type, int32_t string_id);
  void RegGridDecorateLink(int32_t main_decorate_type);

  // --- Queries. A grid or index outside the loaded table reads as 0 (no terrain). ---
  int32_t GetGridType(int32_t grid_x, int32_t grid_y) const;
  int32_t GetGridTypeByIndex(int32_t index) const;
  int32_t GetGridDecorate(int32_t grid_x, int32_t grid_y) const;
  int32_t GetGridDecorateByIndex(int32_t index) const;
  // The type's template string id, 0 when the type is not registered.
  int32_t GetGridTypeOfStringID(int32_t grid_x, int32_t grid_y) const;
  // Fills the decoration slots of the grid; answers how many (0, 1, 4 or 5). A missing
  // single or link entry is logged and answers 0 (slots filled before it keep their values).
  int32_t GetGridDecorateOfStringID(int32_t grid_x, int32_t grid_y, DecorateSlots& list) const;
  // For the scripts: (count, the five slots as (string id, position) pairs).
  std::tuple<int32_t, std::vector<std::tuple<int32_t, int32_t>>> GetGridDecorateOfStringID(
      int32_t grid_x, int32_t grid_y) const;

  // --- The screen window's editors ---
  GridEditor* GetGridEditorFromPool(int32_t grid_x, int32_t grid_y);
  void BackGridEditorToPool(GridEditor* grid_editor);
  // Lays ground tiles under every tile the window touches; tiles it left go idle where they
  // are. Tile key: (tile row << 16) | tile column, row = grid_y ÷ square_grid, column =
  // grid_x ÷ square_grid.
  void ShowSurface(const RectIter& rect);
  // Ground tiles made so far, in use and idle.
  size_t SurfaceTileCnt() const { return surface_tiles_made_; }
  // Editors made so far (in use and idle): the pool only grows.
  size_t GridEditorCnt() const { return grid_editors_.size(); }

  engine::GameObject* GridSurfaceRoot() const { return grid_surface_root.get(); }

  std::vector<uint8_t> grid_type_config;
  std::vector<uint8_t> grid_decorate_config;
  std::unordered_map<int32_t, int32_t> grid_type_to_string_id_dict;
  std::unordered_map<int32_t, int32_t> grid_decorate_single_to_string_id_dict;
  std::vector<int32_t> grid_decorate_link;
  std::unordered_map<int32_t, int32_t> grid_decorate_link_to_string_id_dict;
  std::unordered_map<int32_t, int32_t> grid_decorate_link_extra;
  int32_t square_grid = 0;
  std::shared_ptr<engine::GameObject> grid_surface_root;
  std::shared_ptr<engine::GameObject> grid_surface_prefab;  // none: empty tiles
  std::vector<std::shared_ptr<engine::GameObject>> grid_surface_pool;
  std::unordered_map<int32_t, std::shared_ptr<engine::GameObject>> grid_surface_show;
  std::vector<GridEditor*> grid_editor_pool;

 private:
  void ReadTable(const char* operation, const std::string& file_path_format,
                 int32_t world_map_split_size, int32_t grid_byte_cnt, std::vector<uint8_t>& table);
  bool IsLinkKind(int32_t kind) const;

  std::vector<std::unique_ptr<GridEditor>> grid_editors_;  // owns every editor ever made
  size_t surface_tiles_made_ = 0;
};
