// gcpack terrain run as a user runs it; its block files read back by the client's own
// terrain table reader.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "tests/release/support/ReleaseTestSupport.h"

namespace {

// A w × w PNG of the given colour type and depth; values row by row (palette: indices).
void WritePng(const std::string& path, int w, int color_type, int depth, const std::vector<uint32_t>& values) {
  // The helper returns void because gtest's ASSERT_ macros need that; a failed open ends the
  // helper and marks the test as failed.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, w, depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The 256 entries are value-initialised, so they are all the same black: a reader can tell
  // pixels apart by index only, not by colour.
  std::vector<png_color> palette(256);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), 256);
  png_write_info(png, info);
  const int channels = color_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
  // depth / 8 is the bytes per sample, so depth must be 8 or 16; a 16-bit grey row 4 pixels wide
  // takes 4 * 1 * 2 = 8 bytes.
  std::vector<png_byte> row(size_t(w) * channels * (depth / 8));
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < w * channels; ++x) {
      // x counts samples, not pixels; dividing by channels gives the three samples of an RGB pixel
      // the same value.
      uint32_t v = values[size_t(y) * w + x / channels];
      if (depth == 16) {
        // PNG keeps 16-bit samples high byte first, so 0x3A5F goes out as 0x3A, 0x5F.
        row[2 * x] = png_byte(v >> 8);
        row[2 * x + 1] = png_byte(v);
      } else {
        row[x] = png_byte(v);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

RunResult Terrain(std::vector<std::string> args) {
  args.insert(args.begin(), {Tool("gcpack"), "terrain"});
  return RunProgram(args);
}

// Every grid of the tables as the client reads them, row by row.
std::vector<uint32_t> ReadBack(const std::string& dir, int side, int split) {
  // Side and split are set before the two tables, and again on each call, because the tests read
  // maps of different sizes through the same Instance() managers. The last arguments below, 1 and
  // 2, match the bytes one grid takes in each table's block files.
  WorldMapMgr::Instance().Init(side, split);
  GridEditorMgr& mgr = GridEditorMgr::Instance();
  mgr.InitGridType(dir + "/grid_type_{0}.bytes", split, 1);
  mgr.InitGridDecorate(dir + "/grid_decorate_{0}.bytes", split, 2);
  std::vector<uint32_t> out;
  // The type fills the low byte and the decoration code the bits above it, so type 1 with code
  // 0x3A5F gives 0x3A5F01.
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) out.push_back(mgr.GetGridType(x, y) | (mgr.GetGridDecorate(x, y) << 8));
  return out;
}

}  // namespace

// The type source mixes a comment line, a blank line, commas and a tab with plain spaces; six rows
// of six values must still come out of it.
TEST(GcpackTerrain, TextGridsBecomeBlocksTheClientReadsBack) {
  TempDir dir;
  WriteFile(dir / "types.txt",
            "# terrain types, one row per grid_y\n"
            "1 2 3 4 5 6\n7 8 9 10 11 12\n\n13,14,15,16,17,18\n"
            "19\t20 21 22 23 24\n25 26 27 28 29 30\n31 32 33 34 35 255\n");
  std::string deco;
  std::vector<uint32_t> expected;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Diagonal grids share one code and the others get their own: x 2, y 1 gets 0x100C while x
      // 1, y 2 gets 0x1015, so swapped axes or misplaced blocks show in the comparison.
      uint32_t code = x == y ? 0x3A5F : 0x1000 + uint32_t(10 * y + x);
      deco += (x ? " 0x" : "0x");
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04x", code);
      deco += hex;
      // Types run from 1 in row order, except that the 36th grid holds 255, the highest type
      // accepted, to match the end of types.txt.
      expected.push_back((y * 6 + x + 1 == 36 ? 255 : y * 6 + x + 1) | (code << 8));
    }
    deco += "\n";
  }
  WriteFile(dir / "deco.txt", deco);
  RunResult r = Terrain({"--out", dir / "map", "--split", "3", "--types", dir / "types.txt",
                         "--decorations", dir / "deco.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Side 6 at split 3 gives 2 x 2 blocks for each table, and two tables make 8 files.
  EXPECT_EQ(r.out, "gcpack terrain: 6 x 6 grids, 8 block files of 3 x 3 in " + dir / "map" + "\n");
  // Block numbers go along x first: block 1 covers columns 3 to 5 of rows 0 to 2, stored row by
  // row at one byte a grid.
  EXPECT_EQ(ReadFile(dir / "map/grid_type_1.bytes"), std::string("\x04\x05\x06\x0a\x0b\x0c\x10\x11\x12", 9));
  // Nine grids at two bytes each.
  EXPECT_EQ(ReadFile(dir / "map/grid_decorate_3.bytes").size(), 18u);
  EXPECT_EQ(ReadBack(dir / "map", 6, 3), expected);
}

TEST(GcpackTerrain, PngsOfTypesAndCodesBecomeTheSameBlocks) {
  TempDir dir;
  std::vector<uint32_t> types, codes, expected;
  for (uint32_t i = 0; i < 16; ++i) {
    // Types run from 3 to 243 and so fit 8 bits; grid 1 has type 0x13 and code 0x1001, expected
    // back as 0x100113.
    types.push_back(i * 16 + 3);
    codes.push_back(i % 3 ? 0x1000 + i : 0x3A5F);
    expected.push_back(types.back() | (codes.back() << 8));
  }
  WritePng(dir / "types.png", 4, PNG_COLOR_TYPE_GRAY, 8, types);
  WritePng(dir / "codes.png", 4, PNG_COLOR_TYPE_GRAY, 16, codes);
  RunResult r = Terrain({"--out", dir / "map", "--split", "2", "--types", dir / "types.png",
                         "--decorations", dir / "codes.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBack(dir / "map", 4, 2), expected);

  // A palette image gives its indices as the types.
  WritePng(dir / "palette.png", 4, PNG_COLOR_TYPE_PALETTE, 8, types);
  // With the split equal to the side there is a single block, so its bytes are the types in plain
  // row order. A run with types alone is accepted.
  r = Terrain({"--out", dir / "map2", "--split", "4", "--types", dir / "palette.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "map2/grid_type_0.bytes"), std::string(types.begin(), types.end()));
}

// Exit code 1 goes with a source that cannot be used, 2 with options that are wrong in themselves.
TEST(GcpackTerrain, BadSourcesAndOptionsAreOneLineAndWriteNothing) {
  TempDir dir;
  WriteFile(dir / "ok.txt", "1 2\n3 4\n");
  WriteFile(dir / "ragged.txt", "1 2\n3\n");
  WriteFile(dir / "tall.txt", "1 2\n3 4\n5 6\n");
  WriteFile(dir / "big.txt", "1 256\n3 4\n");
  WriteFile(dir / "word.txt", "1 x\n3 4\n");
  WriteFile(dir / "negative.txt", "1 -2\n3 4\n");
  WriteFile(dir / "three.txt", "1 2 3\n4 5 6\n7 8 9\n");
  WritePng(dir / "rgb.png", 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4});
  WritePng(dir / "grey8.png", 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4});
  WriteFile(dir / "junk.png", "not a png at all");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const std::string out = dir / "out";
  const Case cases[] = {
      {{"--out", out, "--split", "1", "--types", dir / "ragged.txt"}, 1, "line 2: 1 values, the first row has 2"},
      {{"--out", out, "--split", "1", "--types", dir / "tall.txt"}, 1, "more rows than the 2 columns"},
      {{"--out", out, "--split", "1", "--types", dir / "big.txt"}, 1, "256 is above 255"},
      {{"--out", out, "--split", "1", "--types", dir / "word.txt"}, 1, "\"x\" is not a number"},
      {{"--out", out, "--split", "1", "--types", dir / "negative.txt"}, 1, "\"-2\" is not a number"},
      {{"--out", out, "--split", "2", "--types", dir / "three.txt"}, 1, "map side 3 is not a multiple of --split 2"},
      {{"--out", out, "--split", "1", "--types", dir / "ok.txt", "--decorations", dir / "three.txt"}, 1,
       "the types cover 2 grids a side, the decorations 3"},
      {{"--out", out, "--split", "1", "--types", dir / "rgb.png"}, 1, "terrain types need an 8-bit grey or palette image"},
      {{"--out", out, "--split", "1", "--decorations", dir / "grey8.png"}, 1, "decoration codes need a 16-bit grey image"},
      {{"--out", out, "--split", "1", "--types", dir / "junk.png"}, 1, "junk.png: "},
      {{"--out", out, "--split", "1", "--types", dir / "none.txt"}, 1, "none.txt"},
      {{"--out", out, "--split", "0", "--types", dir / "ok.txt"}, 2, "--split must be a positive whole number"},
      {{"--out", out, "--split", "1"}, 2, "give --types, --decorations or both"},
      {{"--out", out, "--split", "1", "--types", dir / "ok.txt", "--type-name", "../t_{0}"}, 2, "not a path"},
      {{"--out", out, "--split", "1", "--types", dir / "ok.txt", "--type-name", "t.bytes"}, 2, "must contain {0}"},
  };
  for (const Case& c : cases) {
    RunResult r = Terrain(c.args);
    EXPECT_EQ(r.code, c.code) << c.err;
    // The expected text is only a part of the message, so a case need not spell out the temporary
    // paths.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // The cases share one output folder, so this single check after the loop covers them all.
  EXPECT_FALSE(std::filesystem::exists(out));
}
