// The map camera end to end: the real client runs the sample camera session over a small map
// cut by gcpack terrain, the timed input taps, drags, pinches and wheels, and the scripts'
// scene callbacks and the pictures of the frames before and after are checked.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/support/Golden.h"
#include "tests/support/TempFolder.h"
#include "tests/worldmap/support/MapLines.h"

namespace {

const std::string kBin = std::string(GC_BINARY_DIR) + "/bin/";
const std::string kSamples = std::string(GC_SOURCE_DIR) + "/samples/world_map/";

}  // namespace

TEST(CameraSession, TouchInputPansAndZoomsTheMapAndReachesTheScripts) {
  TempFolder tmp;
  const std::string pack = kBin + "gcpack terrain --out " + tmp / "map" + " --split 20 --types " + kSamples +
                           "small_types.txt > " + tmp / "pack.txt";
  ASSERT_EQ(std::system(pack.c_str()), 0) << ReadWholeFile(tmp / "pack.txt");

  const std::string run = "GC_SAMPLE_MAP=" + tmp / "map" + " " + kBin + "gcclient --data " + tmp / "data" +
                          " --virtual-clock --frames 80 --screen 320x240 --script " + kSamples +
                          "camera_session.py --input " + kSamples + "camera_session.input --snapshot " +
                          tmp / "shots" + " --snapshot-at 5,35,65,78 > " + tmp / "run.txt" + " 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << ReadWholeFile(tmp / "run.txt");
  const std::string log = ReadWholeFile(tmp / "data/gc_output.txt");
  EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
  // The only failures are the expected ones: no film, and no bundle with the terrain templates.
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("GE_EXC") != std::string::npos) {
      EXPECT_TRUE(line.find("[GCVideo] cannot play") != std::string::npos ||
                  line.find("-map/terrain/type_") != std::string::npos)
          << line;
    }
  }

  // 320 x 240 pixels, 40 degrees of view from height 20: a pixel is 0.0607 world units.
  // The tap 60 pixels left of the centre of grid (20, 20) lands 3.6 units lower in world x,
  // on grid_y 18. The drag of (-100, -40) pixels from where it began moves the camera by
  // (6.07, 0, 2.43) units to (47.07, 20, 43.43): centre grid (21, 23). The pinch about the
  // centre asks for 18.75 units down, the wheel -1.5 for 15 up: both stop at the limits.
  const std::vector<std::string> expected = {
      "Map: ready, height 20.00, centre (20, 20)",
      "Map: down (100, 120)",
      "Map: click (100, 120) on grid (20, 18), height 20.00, centre (20, 20)",
      "Map: down (200, 120)",
      "Map: drag stop (80, 80), height 20.00, centre (21, 23)",
      "Map: zoom, height 10.00, centre (21, 23)",
      "Map: zoom stop, height 10.00, centre (21, 23)",
      "Map: zoom, height 24.00, centre (21, 23)",
  };
  EXPECT_EQ(MapLines(log), expected) << log;

  const struct {
    int frame;
    const char* golden;
  } pictures[] = {{5, "camera_start"}, {35, "camera_after_pan"}, {65, "camera_after_pinch"},
                  {78, "camera_after_wheel"}};
  for (const auto& p : pictures) EXPECT_TRUE(SnapshotMatchesGolden("worldmap", p.golden, tmp / "shots", p.frame));
}
