// Terrain block files: the world map's per-grid terrain tables cut into square blocks.
//
// A table covers the N × N grids of the map with B bytes per grid at B × map index
// (map index = grid_x + grid_y × N): B = 1 for the terrain type table (one type byte per
// grid), B = 2 for the decoration table (a 16-bit code, little-endian). The table is cut into
// blocks of S × S grids, C = N ÷ S blocks per side (grids beyond the last whole block belong
// to no file and stay 0).
//
// The block in block column i (grid_x from i·S) and block row j (grid_y from j·S) is the
// file named by the path format with every "{0}" replaced by the decimal j·C + i.
//
// A block file has no header and holds exactly S·S·B bytes:
//
//   row v (grid_y = j·S + v), for v = 0 … S−1:   S·B bytes
//     grid u of the row (grid_x = i·S + u):      B bytes at file offset (v·S + u)·B
//
// An empty file stands for a block of zeros. A shorter file fills its whole rows and the
// start of the first incomplete one and leaves the rest 0; bytes beyond S·S·B are ignored.
// The reader never reads past either end; both the reader (GridEditorMgr) and the writer
// (gcpack terrain) use the helpers below.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace terrain {

// The largest table the client keeps in memory: 256 MiB (N = 11585 with 2 bytes per grid).
constexpr uint64_t kMaxTableBytes = uint64_t{256} << 20;

struct TableShape {
  int32_t side_grid_cnt = 0;   // N
  int32_t split_size = 0;      // S
  int32_t grid_byte_cnt = 0;   // B

  // "" when the shape can be read, else why not.
  std::string Problem() const {
    if (side_grid_cnt < 0) return "map side " + std::to_string(side_grid_cnt) + " is negative";
    if (split_size <= 0) return "block size " + std::to_string(split_size) + " is not positive";
    if (grid_byte_cnt <= 0) return "bytes per grid " + std::to_string(grid_byte_cnt) + " is not positive";
    if (TableBytes() > kMaxTableBytes) return "table of " + std::to_string(TableBytes()) + " bytes is too large";
    return "";
  }
  uint64_t TableBytes() const {
    return uint64_t(side_grid_cnt) * uint64_t(side_grid_cnt) * uint64_t(grid_byte_cnt);
  }
  int32_t BlocksPerSide() const { return side_grid_cnt / split_size; }
  size_t RowBytes() const { return size_t(split_size) * size_t(grid_byte_cnt); }
  size_t BlockBytes() const { return RowBytes() * size_t(split_size); }
  int32_t FileIndex(int32_t i, int32_t j) const { return j * BlocksPerSide() + i; }
  // Table offset of the first grid of row v of block (i, j).
  size_t TableOffset(int32_t i, int32_t j, int32_t v) const {
    return (size_t(i) * size_t(split_size) +
            (size_t(j) * size_t(split_size) + size_t(v)) * size_t(side_grid_cnt)) *
           size_t(grid_byte_cnt);
  }
};

inline std::string BlockFilePath(const std::string& format, int32_t file_index) {
  const std::string token = "{0}", number = std::to_string(file_index);
  std::string out;
  size_t from = 0;
  for (size_t at; (at = format.find(token, from)) != std::string::npos; from = at + token.size())
    out.append(format, from, at - from).append(number);
  return out.append(format, from, std::string::npos);
}

// Copies the bytes of block (i, j), as read from its file, into a table of shape.TableBytes()
// bytes. Only min(size, BlockBytes()) bytes are taken; the rest of the block is untouched.
// The shape must have passed Problem(), and i, j must be below BlocksPerSide().
inline void CopyBlockToTable(const TableShape& shape, int32_t i, int32_t j, const uint8_t* data,
                             size_t size, uint8_t* table) {
  const size_t row = shape.RowBytes();
  size_t left = std::min(size, shape.BlockBytes());
  for (int32_t v = 0; v < shape.split_size && left > 0; ++v) {
    size_t n = std::min(row, left);
    std::copy_n(data + size_t(v) * row, n, table + shape.TableOffset(i, j, v));
    left -= n;
  }
}

// The file content of block (i, j) of a whole table: exactly BlockBytes() bytes.
inline std::string BlockFromTable(const TableShape& shape, int32_t i, int32_t j,
                                  const uint8_t* table) {
  std::string out;
  out.reserve(shape.BlockBytes());
  for (int32_t v = 0; v < shape.split_size; ++v) {
    const uint8_t* from = table + shape.TableOffset(i, j, v);
    out.append(reinterpret_cast<const char*>(from), shape.RowBytes());
  }
  return out;
}

}  // namespace terrain
