// The sample game's world map end to end: a signed release of the game with the map data the
// build makes (terrain blocks, map bundles), the real client running the release's map module
// on the files beside it, the timed input tapping, panning there and back twice, pinching and
// wheeling, and the scripts' lines and the pictures before and after the pan and the zoom.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/support/Golden.h"
#include "tests/support/TempFolder.h"
#include "tests/worldmap/support/MapLines.h"

namespace {

const std::string kBuild = std::string(GC_BINARY_DIR) + "/";
const std::string kGame = std::string(GC_SOURCE_DIR) + "/game/";
const std::string kSamples = std::string(GC_SOURCE_DIR) + "/samples/world_map/";

}  // namespace

TEST(GameMap, PanAndZoomOverTheSampleGameMap) {
  TempFolder tmp;
  const std::string pack = kBuild + "bin/gcpack keygen " + tmp / "k.sk" + " " + tmp / "k.pk" + " && " + kBuild +
                           "bin/gcpack release --out " + tmp / "www" + " --secret-key " + tmp / "k.sk" +
                           " --game " + kGame + " --with " + kBuild + "game_map > " + tmp / "pack.txt" + " 2>&1";
  ASSERT_EQ(std::system(pack.c_str()), 0) << ReadWholeFile(tmp / "pack.txt");
  const std::string files = tmp / "www/Develop/Client/Build/sample/1/files/";
  for (const char* f : {"map/blocks/grid_type_35.bytes", "map/blocks/grid_decorate_0.bytes",
                        "map/bundles/public/-map/color.prefab.ab", "map/bundles/public/-map/units/castle.prefab.ab"})
    EXPECT_FALSE(ReadWholeFile(files + f).empty()) << f;
  EXPECT_TRUE(ReadWholeFile(files + "map/.bundles.stamp").empty());

  // No folders named: the module finds its map beside itself, as an installed release has it.
  const std::string run = "env -u GC_MAP_BLOCKS -u GC_GAME_BUNDLES " + kBuild + "bin/gcclient --data " +
                          tmp / "data" + " --virtual-clock --frames 140 --screen 320x240 --script " + files +
                          "WorldMap.py --input " + kSamples + "game_map_session.input --snapshot " +
                          tmp / "shots" + " --snapshot-at 5,30,112,130 > " + tmp / "run.txt" + " 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << ReadWholeFile(tmp / "run.txt");
  const std::string log = ReadWholeFile(tmp / "data/gc_output.txt");
  EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
  // Every template and the atlas come from the bundles, and the missing film is no failure.
  EXPECT_EQ(log.find("GE_EXC"), std::string::npos) << log;

  const std::vector<std::string> lines = MapLines(log);
  ASSERT_EQ(lines.size(), 10u) << log;
  EXPECT_EQ(lines[0], "Map: 13 templates from the bundles, atlas 32x32");
  // 320 x 240 pixels, 40 degrees of view from height 20: a pixel is 0.0607 world units, the
  // screen sees 3 grids each way along grid_x and 4 along grid_y, and the window reaches 2
  // further. The tap 60 pixels left of the centre of grid (275, 295) lands 3.6 units lower
  // in world x, on grid_y 293, in the river. A drag counts from its first move: the pan of
  // (-180, -72) pixels moves the camera by (10.9, 0, 4.4) units, to centre grid (277, 300),
  // into the next row of views (one column of views leaves, one enters), and the mirrored
  // drag brings it back. The second round trip finds the pools warm: the scene holds as many
  // objects as after the first.
  const std::regex line_format(
      "Map: (.*)centre \\((\\d+), (\\d+)\\), height ([0-9.]+), views (\\d+), objects (\\d+)");
  struct Step {
    const char* what;
    int x, y;
    const char* height;
  } steps[] = {{"ready, window 11 x 13 grids, ", 275, 295, "20.00"},
               {"tap (100, 120) on grid (275, 293) of type 1, ", 275, 295, "20.00"},
               {"pan ends at (60, 80), ", 277, 300, "20.00"},
               {"pan ends at (260, 160), ", 275, 295, "20.00"},
               {"pan ends at (60, 80), ", 277, 300, "20.00"},
               {"pan ends at (260, 160), ", 275, 295, "20.00"},
               {"zoom, ", 275, 295, "10.00"},
               {"pinch ends, ", 275, 295, "10.00"},
               {"zoom, ", 275, 295, "24.00"}};
  std::vector<long> objects;
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i + 1], m, line_format)) << lines[i + 1];
    EXPECT_EQ(m[1], steps[i].what) << lines[i + 1];
    EXPECT_EQ(std::stoi(m[2]), steps[i].x) << lines[i + 1];
    EXPECT_EQ(std::stoi(m[3]), steps[i].y) << lines[i + 1];
    EXPECT_EQ(m[4], steps[i].height) << lines[i + 1];
    EXPECT_EQ(m[5], "9") << lines[i + 1];
    objects.push_back(std::stol(m[6]));
  }
  // Steps 2-5 are pan, back, pan, back; the first pan grows the pools.
  EXPECT_GT(objects[2], objects[1]);
  EXPECT_EQ(objects[4], objects[2]);
  EXPECT_EQ(objects[5], objects[3]);
  EXPECT_EQ(objects[8], objects[5]);  // zooming changes the camera, not the window

  const struct {
    int frame;
    const char* golden;
  } pictures[] = {{5, "game_map_start"}, {30, "game_map_after_pan"}, {112, "game_map_after_pinch"},
                  {130, "game_map_after_wheel"}};
  for (const auto& p : pictures) EXPECT_TRUE(SnapshotMatchesGolden("worldmap", p.golden, tmp / "shots", p.frame));
}
