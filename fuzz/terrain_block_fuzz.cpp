// libFuzzer target for the terrain block reader: a block file's bytes, of any length, copied
// into a table of a shape taken from the input's first bytes. Nothing may be read or written
// outside the file's bytes or the table.
//
//   make fuzz FUZZ_TARGETS=terrain_block    # builds fuzz_terrain_block with Clang, runs it from fuzz/seeds/terrain_block
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/worldmap/TerrainBlockFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  terrain::TableShape shape;
  shape.side_grid_cnt = data[0] % 65;     // N 0 … 64
  shape.split_size = data[1] % 33;        // S 0 … 32 (0 is refused)
  shape.grid_byte_cnt = data[2] % 3;      // B 0 … 2 (0 is refused)
  if (!shape.Problem().empty()) return 0;
  const int32_t count = shape.BlocksPerSide();
  if (count == 0) return 0;
  const int32_t i = data[3] % count, j = (data[3] / count) % count;
  std::vector<uint8_t> table(shape.TableBytes(), 0);
  // Copy straight out of a heap buffer of exactly the file's size, so a read past its end is
  // caught.
  std::vector<uint8_t> file(data + 4, data + size);
  terrain::CopyBlockToTable(shape, i, j, file.data(), file.size(), table.data());
  const std::string back = terrain::BlockFromTable(shape, i, j, table.data());
  if (back.size() != shape.BlockBytes()) __builtin_trap();
  for (size_t k = 0; k < back.size() && k < file.size(); ++k)
    if (static_cast<uint8_t>(back[k]) != file[k]) __builtin_trap();
  return 0;
}
