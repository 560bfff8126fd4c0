#include "client/worldmap/GridEditorMgr.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "client/script/ScriptError.h"
#include "client/worldmap/GridEditor.h"
#include "client/worldmap/TerrainBlockFormat.h"
#include "client/worldmap/WorldMapMgr.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

class TerrainTest : public MapTest {
 protected:
  std::string Format(const std::string& name = "type_{0}.bytes") const { return tmp / name; }
  // A block file whose bytes count up from `first`.
  void WriteBlock(int32_t index, size_t size, uint8_t first, const std::string& name = "type_{0}.bytes") {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(first + i));
    WriteWholeFile(terrain::BlockFilePath(Format(name), index), bytes);
  }
  WorldMapMgr& map = WorldMapMgr::Instance();
  GridEditorMgr& mgr = GridEditorMgr::Instance();
};

}  // namespace

TEST_F(TerrainTest, BlockFilesLandByColumnAndRowAndMissingOnesAreCreated) {
  map.Init(8, 4);
  WriteBlock(1, 16, 100);  // block column 1, row 0: grid_x 4-7, grid_y 0-3
  WriteBlock(2, 16, 200);  // block column 0, row 1: grid_x 0-3, grid_y 4-7
  mgr.InitGridType(Format(), 4, 1);
  ASSERT_EQ(mgr.grid_type_config.size(), 64u);
  EXPECT_EQ(mgr.GetGridType(4, 0), 100);
  EXPECT_EQ(mgr.GetGridType(7, 0), 103);
  EXPECT_EQ(mgr.GetGridType(4, 1), 104);
  EXPECT_EQ(mgr.GetGridType(7, 3), 115);
  EXPECT_EQ(mgr.GetGridType(0, 4), 200);
  EXPECT_EQ(mgr.GetGridType(3, 7), 215);
  EXPECT_EQ(mgr.GetGridTypeByIndex(4 + 1 * 8), 104);
  EXPECT_EQ(mgr.GetGridType(0, 0), 0);  // block 0 was missing
  EXPECT_EQ(mgr.GetGridType(7, 7), 0);
  EXPECT_TRUE(Exists(tmp / "type_0.bytes"));
  EXPECT_TRUE(Exists(tmp / "type_3.bytes"));
  EXPECT_EQ(ReadWholeFile(tmp / "type_3.bytes"), "");
  // Outside the table reads as no terrain.
  EXPECT_EQ(mgr.GetGridType(8, 0), 0);
  EXPECT_EQ(mgr.GetGridTypeByIndex(-1), 0);
  EXPECT_EQ(mgr.GetGridTypeByIndex(64), 0);
  EXPECT_EQ(LogCount("GE_EXC"), 0);
}

TEST_F(TerrainTest, DecorationCodesAreLittleEndianPairs) {
  map.Init(4, 2);
  WriteBlock(0, 8, 0x10, "deco_{0}.bytes");  // grid (0,0) = 0x1110, (1,0) = 0x1312, (0,1) = 0x1514
  mgr.InitGridDecorate(Format("deco_{0}.bytes"), 2, 2);
  EXPECT_EQ(mgr.GetGridDecorate(0, 0), 0x1110);
  EXPECT_EQ(mgr.GetGridDecorate(1, 0), 0x1312);
  EXPECT_EQ(mgr.GetGridDecorate(0, 1), 0x1514);
  EXPECT_EQ(mgr.GetGridDecorateByIndex(5), 0x1716);
  EXPECT_EQ(mgr.GetGridDecorate(2, 0), 0);
  EXPECT_EQ(mgr.GetGridDecorateByIndex(16), 0);
}

TEST_F(TerrainTest, ShortAndOversizedFilesGiveOneLineAndNoReadPastTheirEnd) {
  map.Init(8, 4);
  WriteBlock(0, 6, 1);    // one whole row and two grids of the next
  WriteBlock(1, 40, 50);  // 24 bytes too many
  WriteBlock(2, 0, 0);    // empty: a block of zeros, no line
  mgr.InitGridType(Format(), 4, 1);
  EXPECT_EQ(mgr.GetGridType(3, 0), 4);
  EXPECT_EQ(mgr.GetGridType(1, 1), 6);
  EXPECT_EQ(mgr.GetGridType(2, 1), 0);
  EXPECT_EQ(mgr.GetGridType(3, 3), 0);
  EXPECT_EQ(mgr.GetGridType(7, 3), 65);
  EXPECT_EQ(mgr.GetGridType(4, 4), 0);  // the extra bytes went nowhere
  EXPECT_EQ(LogCount("GE_EXC GridEditorMgr::InitGridType block file " + tmp / "type_0.bytes" +
                     " holds 6 bytes, a block is 16: the rest reads as 0"), 1);
  EXPECT_EQ(LogCount("GE_EXC GridEditorMgr::InitGridType block file " + tmp / "type_1.bytes" +
                     " holds 40 bytes, a block is 16: the rest is ignored"), 1);
  EXPECT_EQ(LogCount("GE_EXC"), 2);
}

TEST_F(TerrainTest, ABlockSizeThatDoesNotDivideTheSideIsReadAndSaidOnce) {
  map.Init(10, 5);
  WriteBlock(0, 16, 1);
  mgr.InitGridType(Format(), 4, 1);  // 2 x 2 blocks of 4: grids 8 and 9 are in none
  EXPECT_EQ(mgr.GetGridType(3, 3), 16);
  EXPECT_EQ(mgr.GetGridType(9, 9), 0);
  EXPECT_EQ(LogCount("GE_EXC GridEditorMgr::InitGridType map side 10 is not a multiple of block size 4: "
                     "grids from 8 on in x or y are in no block and read as 0"), 1);
  // A block larger than the map: no file is read or created.
  mgr.InitGridType(Format("big_{0}.bytes"), 20, 1);
  EXPECT_EQ(LogCount("GE_EXC GridEditorMgr::InitGridType map side 10 is not a multiple of block size 20: "
                     "grids from 0 on in x or y are in no block and read as 0"), 1);
  EXPECT_FALSE(Exists(tmp / "big_0.bytes"));
  EXPECT_EQ(LogCount("GE_EXC"), 2);
}

TEST_F(TerrainTest, AnUnreadableBlockRaisesAndKeepsWhatWasRead) {
  map.Init(8, 4);
  WriteBlock(0, 16, 1);
  WriteBlock(2, 16, 9);
  // Blocks go column by column: 0, 2, then 1, which is a folder and cannot be read.
  ASSERT_EQ(mkdir((tmp / "type_1.bytes").c_str(), 0755), 0);
  try {
    mgr.InitGridType(Format(), 4, 1);
    FAIL() << "no error for a block that cannot be read";
  } catch (const GCScriptError& e) {
    EXPECT_EQ(e.kind(), GCScriptErrorKind::IO);
    EXPECT_NE(std::string(e.what()).find("cannot read block file " + tmp / "type_1.bytes"), std::string::npos);
  }
  ASSERT_EQ(mgr.grid_type_config.size(), 64u);
  EXPECT_EQ(mgr.GetGridType(0, 0), 1);
  EXPECT_EQ(mgr.GetGridType(0, 4), 9);
  EXPECT_FALSE(Exists(tmp / "type_3.bytes"));  // not reached

  // A block in a folder that does not exist can be neither opened nor created.
  EXPECT_THROW(mgr.InitGridType(tmp / "no_folder/type_{0}.bytes", 4, 1), GCScriptError);

  // A shape the table cannot take is refused before anything is read.
  EXPECT_THROW(mgr.InitGridType(Format(), 0, 1), GCScriptError);
  EXPECT_THROW(mgr.InitGridType(Format(), 4, 0), GCScriptError);
  map.Init(20000, 10);
  EXPECT_THROW(mgr.InitGridDecorate(Format(), 10, 2), GCScriptError);
}

TEST_F(TerrainTest, DecorationCodesYieldTheirSlots) {
  map.Init(4, 2);
  mgr.RegGridDecorateSingleToStringID(5, 501);
  mgr.RegGridDecorateLink(3);
  mgr.RegGridDecorateLink(3);  // listed once
  EXPECT_EQ(mgr.grid_decorate_link, std::vector<int32_t>{3});
  auto key = [](int32_t t, int32_t i, int32_t v) { return (t << 16) | (i << 8) | v; };
  // 0x3A5F: quarters 0-3 have variants 7, 3, 1, 5.
  mgr.RegGridDecorateLinkToStringID(key(3, 0, 7), 300);
  mgr.RegGridDecorateLinkToStringID(key(3, 1, 3), 301);
  mgr.RegGridDecorateLinkToStringID(key(3, 2, 1), 302);
  mgr.RegGridDecorateLinkToStringID(key(3, 3, 5), 303);
  mgr.RegGridDecorateLink(4);
  mgr.RegGridDecorateLinkToStringID(key(4, 0, 0), 400);  // quarter 1 of kind 4 is missing

  const uint16_t codes[] = {0x1005, 0x1006, 0x3A5F, 0x2123, 0x4000, 0};
  mgr.grid_decorate_config.assign(32, 0);
  for (int i = 0; i < 6; ++i) {
    mgr.grid_decorate_config[2 * i] = codes[i] & 0xFF;
    mgr.grid_decorate_config[2 * i + 1] = codes[i] >> 8;
  }
  using Slot = std::tuple<int32_t, int32_t>;
  auto slots = [&](int32_t index) { return mgr.GetGridDecorateOfStringID(index % 4, index / 4); };
  const int32_t half = 1, q0 = 2;
  EXPECT_EQ(slots(0), std::make_tuple(1, std::vector<Slot>{{501, half}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(std::get<0>(slots(1)), 0);
  EXPECT_EQ(LogCount("GE_EXC [GetGridDecorateOfStringID] SingleError6\n"), 1);
  EXPECT_EQ(slots(2), std::make_tuple(4, std::vector<Slot>{{300, q0}, {301, q0 + 1}, {302, q0 + 2}, {303, q0 + 3}, {0, 0}}));
  mgr.RegGridDecorateLinkExtraToStringID(3, 399);
  EXPECT_EQ(std::get<1>(slots(2))[4], Slot(399, half));
  EXPECT_EQ(std::get<0>(slots(2)), 5);
  // Kind 2 is neither single nor registered: nothing, silently.
  EXPECT_EQ(std::get<0>(slots(3)), 0);
  EXPECT_EQ(std::get<0>(slots(5)), 0);
  EXPECT_EQ(LogCount("GE_EXC"), 1);
  // A missing link entry: logged, 0, and the slot filled before it keeps its value.
  EXPECT_EQ(slots(4), std::make_tuple(0, std::vector<Slot>{{400, q0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(LogCount("GE_EXC [GetGridDecorateOfStringID] LinkError4\n"), 1);

  // An editor shows only what was answered: the half-filled slot of a link error is dropped.
  GridEditor* editor = mgr.GetGridEditorFromPool(0, 1);
  EXPECT_EQ(editor->DecorateCnt(), 0);
  EXPECT_EQ(editor->grid_decorate_info[0].grid_decorate_string_id, 0);
  mgr.BackGridEditorToPool(editor);
  EXPECT_EQ(mgr.GetGridEditorFromPool(2, 0), editor);
  EXPECT_EQ(editor->DecorateCnt(), 5);
  EXPECT_EQ(editor->grid_decorate_info[3].grid_decorate_string_id, 303);
}

TEST_F(TerrainTest, TypesMapToTemplatesOnlyWhenRegistered) {
  map.Init(4, 2);
  mgr.grid_type_config = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  mgr.RegGridTypeToStringID(1, 11);
  mgr.RegGridTypeToStringID(2, 12);
  mgr.RegGridTypeToStringID(2, 22);  // replaced
  EXPECT_EQ(mgr.GetGridTypeOfStringID(1, 0), 11);
  EXPECT_EQ(mgr.GetGridTypeOfStringID(2, 0), 22);
  EXPECT_EQ(mgr.GetGridTypeOfStringID(3, 0), 0);
  GridEditor* editor = mgr.GetGridEditorFromPool(2, 0);
  EXPECT_EQ(editor->grid_type_string_id, 22);
  mgr.BackGridEditorToPool(editor);
  EXPECT_EQ(editor->grid_type_string_id, 0);
}
