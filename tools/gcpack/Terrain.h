// `gcpack terrain`: the world map's terrain block files (client/worldmap/TerrainBlockFormat.h)
// from readable sources: a text grid or a PNG of terrain types, and one of decoration codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gcpack {

// A square grid of per-grid values, row by row: values[grid_x + grid_y × side].
struct TerrainGrid {
  int32_t side = 0;
  std::vector<uint32_t> values;
};

// A text grid: one line per grid_y, from 0 on, each with one number per grid_x, separated by
// spaces, tabs or commas; decimal or 0x-hexadecimal. Blank lines and lines starting with '#'
// are skipped. Every value must be at most max_value.
TerrainGrid ParseTerrainText(const std::string& text, uint32_t max_value, const std::string& what);
// A PNG: image row = grid_y, column = grid_x. For max_value 255 an 8-bit grey or palette
// image (the grey level or the palette index is the value); for 65535 a 16-bit grey image.
TerrainGrid ReadTerrainPng(const std::string& path, uint32_t max_value);
// By the file's extension: ".png" is a PNG, anything else a text grid.
TerrainGrid ReadTerrainSource(const std::string& path, uint32_t max_value);

int TerrainMain(int argc, char** argv);

}  // namespace gcpack
