/*
 * Reads the map's type and decoration codes from block files into two flat tables and turns a
 * grid's code into template string ids through registered dictionaries. GetGridEditorFromPool
 * resets an editor, which calls back here for those ids, so tables and registrations have to be in
 * place before editors are handed out. Separately, ShowSurface lays ground tiles under a rectangle
 * of grids, keeping shown tiles by packed key and released ones in a pool. WorldMapMgr supplies
 * the map side, the grid size and the table index.
 */
#include "client/worldmap/GridEditorMgr.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "client/core/GCIO.h"
#include "client/script/ScriptError.h"
#include "client/worldmap/LayerRoot.h"
#include "client/worldmap/MapArithmetic.h"
#include "client/worldmap/TemplateSource.h"
#include "client/worldmap/TerrainBlockFormat.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace {

constexpr int32_t kSingleKind = 1;

std::string Errno() { return std::strerror(errno); }

// Reads at most max_bytes of an open file; its full size in *file_size.
bool ReadBounded(std::FILE* f, size_t max_bytes, std::string* out, uint64_t* file_size) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return false;
  *file_size = static_cast<uint64_t>(st.st_size);
  // Caps the read at max_bytes, so an oversized file costs no extra memory, while *file_size still
  // reports its real length to the caller.
  size_t n = static_cast<size_t>(std::min<uint64_t>(*file_size, max_bytes));
  out->resize(n);
  return n == 0 || std::fread(&(*out)[0], 1, n, f) == n;
}

}  // namespace

GridEditorMgr& GridEditorMgr::Instance() {
  static GridEditorMgr* instance = new GridEditorMgr();
  return *instance;
}

GridEditorMgr::GridEditorMgr() : grid_surface_root(worldmap::MakeLayerRoot("GridSurfaceRoot")) {}

void GridEditorMgr::InitGridType(const std::string& file_path_format,
                                 int32_t world_map_split_size, int32_t grid_byte_cnt) {
  ReadTable("InitGridType", file_path_format, world_map_split_size, grid_byte_cnt,
            grid_type_config);
}

void GridEditorMgr::InitGridDecorate(const std::string& file_path_format,
                                     int32_t world_map_split_size, int32_t grid_byte_cnt) {
  ReadTable("InitGridDecorate", file_path_format, world_map_split_size, grid_byte_cnt,
            grid_decorate_config);
}

void GridEditorMgr::ReadTable(const char* operation, const std::string& file_path_format,
                              int32_t world_map_split_size, int32_t grid_byte_cnt,
                              std::vector<uint8_t>& table) {
  const std::string who = std::string("GridEditorMgr::") + operation;
  // The side comes from WorldMapMgr, so the map size has to be set before either table is read.
  terrain::TableShape shape{WorldMapMgr::Instance().WorldMapSideGridCnt(), world_map_split_size,
                            grid_byte_cnt};
  // Checked before anything is sized or divided by these numbers; the old table survives a
  // rejected shape.
  std::string problem = shape.Problem();
  if (!problem.empty()) throw GCScriptError(GCScriptErrorKind::Value, who + ": " + problem);
  // Zeroing the full table first is what makes missing, empty and short blocks read as 0. A later
  // throw leaves the blocks copied so far in place.
  table.assign(shape.TableBytes(), 0);
  const int32_t count = shape.BlocksPerSide();
  // A block size that does not divide the side leaves the map's last rows and columns (with
  // a size above the side, the whole map) out of every file: legal, but never what was meant.
  if (shape.side_grid_cnt % world_map_split_size != 0)
    GCIO::Instance().WriteLine("GE_EXC " + who + " map side " + std::to_string(shape.side_grid_cnt) +
                               " is not a multiple of block size " + std::to_string(world_map_split_size) +
                               ": grids from " + std::to_string(count * world_map_split_size) +
                               " on in x or y are in no block and read as 0");
  std::string block;
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = 0; j < count; ++j) {
      const std::string path = terrain::BlockFilePath(file_path_format, shape.FileIndex(i, j));
      std::FILE* f = std::fopen(path.c_str(), "rb");
      if (!f && errno == ENOENT) {
        // A block nobody wrote is all zeros; it is created so the set of files is complete.
        f = std::fopen(path.c_str(), "ab");
        // The new file is empty and the table is already zero here, so there is nothing to read.
        // If creating it failed, f stays null and the throw below reports that error.
        if (f) {
          std::fclose(f);
          continue;
        }
      }
      if (!f)
        throw GCScriptError(GCScriptErrorKind::IO, who + " cannot open block file " + path + ": " + Errno());
      uint64_t file_size = 0;
      bool read = ReadBounded(f, shape.BlockBytes(), &block, &file_size);
      std::fclose(f);
      if (!read)
        throw GCScriptError(GCScriptErrorKind::IO, who + " cannot read block file " + path + ": " + Errno());
      // Length 0 is normal, as it is what creating a missing block leaves behind, so it is not
      // logged.
      if (file_size != 0 && file_size != shape.BlockBytes()) {
        GCIO::Instance().WriteLine("GE_EXC " + who + " block file " + path + " holds " +
                                   std::to_string(file_size) + " bytes, a block is " +
                                   std::to_string(shape.BlockBytes()) +
                                   (file_size < shape.BlockBytes() ? ": the rest reads as 0"
                                                                   : ": the rest is ignored"));
      }
      terrain::CopyBlockToTable(shape, i, j, reinterpret_cast<const uint8_t*>(block.data()),
                                block.size(), table.data());
    }
  }
}

void GridEditorMgr::InitSurface(int32_t p_square_grid, const std::string& surface_ab_path) {
  if (p_square_grid <= 0)
    throw GCScriptError(GCScriptErrorKind::Value,
                        "GridEditorMgr::InitSurface square_grid " + std::to_string(p_square_grid) + " is not positive");
  square_grid = p_square_grid;
  // A null template is allowed: ShowSurface then makes empty objects as tiles.
  grid_surface_prefab = worldmap::LoadTemplate(surface_ab_path);
  if (!grid_surface_prefab)
    GCIO::Instance().WriteLine("GE_EXC GridEditorMgr::InitSurface load surface(" + surface_ab_path + ") is null");
}

void GridEditorMgr::ShowSurface(const RectIter& rect) {
  if (square_grid <= 0) return;  // no ground tiles set up
  // The keys shown on entry are copied, so the release loop below can erase from the map and does
  // not visit tiles added in this call.
  std::vector<int32_t> old_keys;
  old_keys.reserve(grid_surface_show.size());
  for (const auto& entry : grid_surface_show) old_keys.push_back(entry.first);
  std::vector<int32_t> new_keys;
  if (!rect.HoldsNoGrid()) {
    // Integer division gives the tiles touching the rectangle, both ends included: with
    // square_grid 10, top 15 and bottom 37 give rows 1 to 3. Row 2, column 3 packs into 2 × 65536
    // + 3 = 131075.
    for (int32_t row = rect.top / square_grid; row <= rect.bottom / square_grid; ++row)
      for (int32_t column = rect.left / square_grid; column <= rect.right / square_grid; ++column)
        new_keys.push_back(static_cast<int32_t>((static_cast<uint32_t>(row) << 16) | static_cast<uint32_t>(column)));
  }
  const int32_t g = WorldMapMgr::Instance().GridSize;
  for (int32_t key : new_keys) {
    // Tiles already in view stay untouched, so a small move of the rectangle only handles its
    // edges.
    if (grid_surface_show.count(key)) continue;
    std::shared_ptr<engine::GameObject> tile;
    if (grid_surface_pool.empty()) {
      tile = grid_surface_prefab ? engine::Instantiate(*grid_surface_prefab) : engine::GameObject::Create("GridSurface");
      ++surface_tiles_made_;
    } else {
      tile = std::move(grid_surface_pool.back());
      grid_surface_pool.pop_back();
    }
    // Row and column come back from all 16 bits of their halves of the key, so a map of
    // more than 256 tiles a side still places every tile where it belongs.
    const int32_t row = (key >> 16) & 0xFFFF, column = key & 0xFFFF;
    tile->transform().SetParent(&grid_surface_root->transform(), false);
    // The root moves only along y, so local x and z are world x and z; the tile keeps its
    // own height above the root.
    const float y = tile->transform().LocalPosition().y;
    tile->transform().SetLocalPosition({static_cast<float>(worldmap::WrapMul(worldmap::WrapMul(row, square_grid), g)), y,
                                        static_cast<float>(worldmap::WrapMul(worldmap::WrapMul(column, square_grid), g))});
    grid_surface_show[key] = std::move(tile);
  }
  std::sort(new_keys.begin(), new_keys.end());
  for (int32_t key : old_keys) {
    if (std::binary_search(new_keys.begin(), new_keys.end(), key)) continue;
    auto it = grid_surface_show.find(key);
    grid_surface_pool.push_back(std::move(it->second));
    grid_surface_show.erase(it);
  }
}

void GridEditorMgr::RegGridTypeToStringID(int32_t grid_type, int32_t string_id) {
  grid_type_to_string_id_dict[grid_type] = string_id;
}

void GridEditorMgr::RegGridDecorateSingleToStringID(int32_t single_decorate_type, int32_t string_id) {
  grid_decorate_single_to_string_id_dict[single_decorate_type] = string_id;
}

// The key must be built as the lookup builds it: kind << 16 | quarter << 8 | variant, with quarter
// 0 to 3 and variant 0 to 7.
void GridEditorMgr::RegGridDecorateLinkToStringID(int32_t key, int32_t string_id) {
  grid_decorate_link_to_string_id_dict[key] = string_id;
}

void GridEditorMgr::RegGridDecorateLinkExtraToStringID(int32_t main_decorate_type, int32_t string_id) {
  grid_decorate_link_extra[main_decorate_type] = string_id;
}

void GridEditorMgr::RegGridDecorateLink(int32_t main_decorate_type) {
  if (!IsLinkKind(main_decorate_type)) grid_decorate_link.push_back(main_decorate_type);
}

bool GridEditorMgr::IsLinkKind(int32_t kind) const {
  return std::find(grid_decorate_link.begin(), grid_decorate_link.end(), kind) !=
         grid_decorate_link.end();
}

int32_t GridEditorMgr::GetGridType(int32_t grid_x, int32_t grid_y) const {
  return GetGridTypeByIndex(WorldMapMgr::Instance().GridPosToIndex(grid_x, grid_y));
}

int32_t GridEditorMgr::GetGridTypeByIndex(int32_t index) const {
  // Also the answer before the table is loaded, when its size is 0. The index is used directly as
  // a byte offset, so the lookup takes one byte per grid.
  if (index < 0 || static_cast<size_t>(index) >= grid_type_config.size()) return 0;
  return grid_type_config[index];
}

int32_t GridEditorMgr::GetGridDecorate(int32_t grid_x, int32_t grid_y) const {
  return GetGridDecorateByIndex(WorldMapMgr::Instance().GridPosToIndex(grid_x, grid_y));
}

int32_t GridEditorMgr::GetGridDecorateByIndex(int32_t index) const {
  if (index < 0) return 0;
  // Two bytes per grid, low byte first: 0x34, 0x12 gives 0x1234. Widened before doubling so that a
  // large index cannot overflow int32_t.
  size_t at = static_cast<size_t>(index) * 2;
  if (at + 1 >= grid_decorate_config.size()) return 0;
  return grid_decorate_config[at] | (grid_decorate_config[at + 1] << 8);
}

int32_t GridEditorMgr::GetGridTypeOfStringID(int32_t grid_x, int32_t grid_y) const {
  auto it = grid_type_to_string_id_dict.find(GetGridType(grid_x, grid_y));
  // 0 tells GridEditor::Reset to show no type object.
  return it == grid_type_to_string_id_dict.end() ? 0 : it->second;
}

int32_t GridEditorMgr::GetGridDecorateOfStringID(int32_t grid_x, int32_t grid_y,
                                                 DecorateSlots& list) const {
  const int32_t code = GetGridDecorate(grid_x, grid_y);
  // The top 4 bits are the kind and the low 12 its payload: a type for a single decoration, four
  // 3-bit variants for a linked one. 0x1005 is single type 5.
  const int32_t kind = (code >> 12) & 0xF;
  if (kind == kSingleKind) {
    const int32_t type = code & 0xFFF;
    auto it = grid_decorate_single_to_string_id_dict.find(type);
    if (it == grid_decorate_single_to_string_id_dict.end()) {
      GCIO::Instance().WriteLine("GE_EXC [GetGridDecorateOfStringID] SingleError" + std::to_string(type));
      return 0;
    }
    list[0].Set(it->second, GridObjectPos::half);
    return 1;
  }
  if (!IsLinkKind(kind)) return 0;
  for (int32_t i = 0; i < 4; ++i) {
    // With code 0x2053, i = 0 gives variant 3, i = 1 gives 2, i = 2 gives 1 and i = 3 gives 0; the
    // key for i = 1 is 0x20102.
    const int32_t variant = (code >> (3 * i)) & 0x7;
    auto it = grid_decorate_link_to_string_id_dict.find((kind << 16) | (i << 8) | variant);
    if (it == grid_decorate_link_to_string_id_dict.end()) {
      GCIO::Instance().WriteLine("GE_EXC [GetGridDecorateOfStringID] LinkError" + std::to_string(kind));
      return 0;
    }
    list[i].Set(it->second, static_cast<GridObjectPos>(static_cast<int32_t>(GridObjectPos::quad_0) + i));
  }
  // The extra piece takes the slot after the four quarters; a kind without one is complete with 4.
  auto extra = grid_decorate_link_extra.find(kind);
  if (extra == grid_decorate_link_extra.end()) return 4;
  list[4].Set(extra->second, GridObjectPos::half);
  return 5;
}

std::tuple<int32_t, std::vector<std::tuple<int32_t, int32_t>>>
GridEditorMgr::GetGridDecorateOfStringID(int32_t grid_x, int32_t grid_y) const {
  DecorateSlots slots{};
  int32_t n = GetGridDecorateOfStringID(grid_x, grid_y, slots);
  std::vector<std::tuple<int32_t, int32_t>> out;
  // All five slots are returned, empty ones with string id 0; n says how many count.
  for (const GridDecorateInfo& s : slots) out.emplace_back(s.grid_decorate_string_id, s.grid_decorate_pos_enum);
  return {n, out};
}

GridEditor* GridEditorMgr::GetGridEditorFromPool(int32_t grid_x, int32_t grid_y) {
  GridEditor* editor;
  if (grid_editor_pool.empty()) {
    // grid_editors_ owns the editor while the pool holds bare pointers. Owning through unique_ptr
    // keeps an editor's address when the vector grows.
    grid_editors_.push_back(std::make_unique<GridEditor>());
    editor = grid_editors_.back().get();
  } else {
    editor = grid_editor_pool.back();
    grid_editor_pool.pop_back();
  }
  // A pooled editor was cleared on its return, which Reset relies on.
  editor->Reset(grid_x, grid_y);
  return editor;
}

void GridEditorMgr::BackGridEditorToPool(GridEditor* grid_editor) {
  if (!grid_editor) return;
  // Clear gives the grid objects back to their own pools first. Hand an editor back only once: a
  // second entry in the pool would give one editor to two grids.
  grid_editor->Clear();
  grid_editor_pool.push_back(grid_editor);
}
