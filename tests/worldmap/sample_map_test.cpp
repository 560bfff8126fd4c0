// The sample map end to end: its sources cut into blocks by gcpack terrain, then the real
// client running the sample script that reads them and sweeps the whole map twice.
#include <cstdlib>
#include <regex>
#include <string>

#include "tests/support/TempFolder.h"
#include <gtest/gtest.h>

namespace {

const std::string kBin = std::string(GC_BINARY_DIR) + "/bin/";
const std::string kSamples = std::string(GC_SOURCE_DIR) + "/samples/world_map/";

}  // namespace

TEST(SampleMap, BlocksFromTheSourcesAndTwoSweepsOfTheWholeMap) {
  TempFolder tmp;
  const std::string pack = kBin + "gcpack terrain --out " + tmp / "map" + " --split 100 --types " + kSamples +
                           "types.png --decorations " + kSamples + "decorations.png > " + tmp / "pack.txt";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  EXPECT_EQ(ReadWholeFile(tmp / "pack.txt"),
            "gcpack terrain: 600 x 600 grids, 72 block files of 100 x 100 in " + tmp / "map" + "\n");
  EXPECT_EQ(ReadWholeFile(tmp / "map/grid_type_35.bytes").size(), 10000u);
  EXPECT_EQ(ReadWholeFile(tmp / "map/grid_decorate_0.bytes").size(), 20000u);

  const std::string run = "GC_SAMPLE_MAP=" + tmp / "map" + " " + kBin + "gcclient --data " + tmp / "data" +
                          " --frames 2 --virtual-clock --script " + kSamples + "world_map.py > " +
                          tmp / "run.txt" + " 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << ReadWholeFile(tmp / "run.txt");
  const std::string log = ReadWholeFile(tmp / "data/gc_output.txt");

  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("Map: 600 x 600 grids, views of 10, terrain "
                                                   "1:(\\d+), 2:(\\d+), 3:(\\d+), 4:(\\d+)\n")))
      << log;
  long grids = 0;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_GT(std::stol(m[i]), 0) << "terrain type " << i;
    grids += std::stol(m[i]);
  }
  EXPECT_EQ(grids, 600 * 600);
  EXPECT_NE(log.find("Map: 4 views coloured\n"), std::string::npos);

  const std::regex sweep("Map: sweep (\\d) of 10800 steps, centre now \\(0, 595\\); grid editors (\\d+), "
                         "grid objects (\\d+), ground tiles (\\d+), window (\\d+) grids\n");
  std::string counts[3];
  int sweeps = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), sweep); it != std::sregex_iterator(); ++it) {
    const std::smatch& s = *it;
    ++sweeps;
    counts[sweeps] = s[2].str() + " " + s[3].str() + " " + s[4].str();
    EXPECT_EQ(s[2], "225");  // a 15 × 15 window's worth of editors, never more
  }
  ASSERT_EQ(sweeps, 2) << log;
  // Once the pools have grown over the whole map, a second sweep makes nothing new.
  EXPECT_EQ(counts[1], counts[2]);
  for (const char* fault : {"Traceback", "GE_EXC ScreenMgr", "RectIter::MoveNext is end", "block file"})
    EXPECT_EQ(log.find(fault), std::string::npos) << fault;
}
