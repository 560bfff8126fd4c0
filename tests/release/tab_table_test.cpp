/*
 * Checks how GCTabTable reads a file made of a head, a body and a tail, and which rows its writer
 * refuses. Most inputs are built with tab_table_format::Encode and then cut or altered byte by
 * byte to reach the failure paths. The fixture sends the log to a temporary folder, so a test can
 * also tell a silent empty table from one that was reported.
 */
#include "client/config/GCTabTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/config/TabTableFormat.h"
#include "client/core/GCIO.h"
#include "platform/engine/Application.h"
#include "tests/release/support/ReleaseTestSupport.h"

namespace {

GCBytes Bytes(const std::string& s) { return GCBytes(s.begin(), s.end()); }

GCBytes Table(const std::string& head, const std::string& body, const std::string& tail) {
  return tab_table_format::Encode(head, body, Bytes(tail));
}

// The data path is set before the file log starts, so that gc_output.txt lands in this test's own
// folder. TearDown() stops the log before tmp is destroyed.
class TabTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::Instance().persistent_data_path = tmp.path();
    GCIO::Instance().StartFileLog();
  }
  void TearDown() override { GCIO::Instance().Stop(); }
  std::string Log() { return ReadFile(tmp / "gc_output.txt"); }
  TempDir tmp;
};

// An empty table has a tail of one zero byte, which sets it apart from a valid table whose tail
// has no bytes.
void ExpectEmpty(const GCTabTable& t) {
  EXPECT_TRUE(t.head.empty());
  EXPECT_TRUE(t.body.empty());
  EXPECT_EQ(*t.GetTail(), GCBytes(1, 0));
}

}  // namespace

TEST_F(TabTableTest, ParsesHeadBodyAndTail) {
  // The blank line between the two body rows must not become a row, hence the body size of 2
  // below. The tail is given with its length of 6 because it contains a zero byte.
  GCBytes file = Table("build_id\tb42\ngame_logic\tslg\textra\n",
                       "a.py\t12\tabc\n\nb/c.txt\t0\t\n", std::string("\x03\xf3\r\n\0z", 6));
  GCTabTable t(file);
  EXPECT_EQ(*t.GetBytes(), file);
  EXPECT_EQ(t.GetHeadString("build_id", 1), "b42");
  EXPECT_EQ(t.GetHeadString("build_id", 0), "build_id");
  EXPECT_EQ(t.GetHeadString("game_logic", 2), "extra");
  // The row has fields 0 to 2, the key being field 0. An index outside them gives an empty string,
  // as a missing key does.
  EXPECT_EQ(t.GetHeadString("game_logic", 3), "");
  EXPECT_EQ(t.GetHeadString("game_logic", -1), "");
  EXPECT_EQ(t.GetHeadString("missing", 1), "");
  ASSERT_NE(t.GetBodyList("a.py"), nullptr);
  EXPECT_EQ(*t.GetBodyList("a.py"), (GCTabTable::Row{"a.py", "12", "abc"}));
  // An empty last field is kept as a field.
  EXPECT_EQ(*t.GetBodyList("b/c.txt"), (GCTabTable::Row{"b/c.txt", "0", ""}));
  EXPECT_EQ(t.GetBodyList("build_id"), nullptr);  // head and body are separate
  EXPECT_EQ(t.body.size(), 2u);
  EXPECT_EQ(*t.GetTail(), Bytes(std::string("\x03\xf3\r\n\0z", 6)));
}

TEST_F(TabTableTest, LaterRowReplacesEarlierAndCarriageReturnStays) {
  // Rows end at the line feed alone, so the carriage return belongs to the last field.
  GCTabTable t(Table("k\told\r\nk\tnew\r\n", "", ""));
  EXPECT_EQ(t.GetHeadString("k", 1), "new\r");
  EXPECT_EQ(t.head.size(), 1u);
  EXPECT_TRUE(t.GetTail()->empty());  // a real table with no tail has an empty one
}

// Files of no or one byte, and a null pointer, count as "no table" rather than as damage. The
// bytes passed in are still returned unchanged.
TEST_F(TabTableTest, ShortFilesAreEmptyWithoutALogLine) {
  for (const GCBytes& b : {GCBytes{}, GCBytes{7}}) {
    GCTabTable t(b);
    ExpectEmpty(t);
    EXPECT_EQ(*t.GetBytes(), b);
  }
  GCTabTable none(std::shared_ptr<GCBytes>{});
  ExpectEmpty(none);
  EXPECT_EQ(Log().find("tab table"), std::string::npos);
}

TEST_F(TabTableTest, LengthsOutsideTheFileGiveAnEmptyTableAndALogLine) {
  GCBytes good = Table("build_id\tx\n", "row\t1\n", "tail");
  struct Case {
    const char* name;
    GCBytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"two bytes", GCBytes{1, 0}});
  cases.push_back({"truncated tail", GCBytes(good.begin(), good.end() - 1)});
  // Cuts after the head length (4), the head (11), the body length (4) and the body (6), so 25
  // bytes remain and the tail length is gone.
  cases.push_back({"no tail length", GCBytes(good.begin(), good.begin() + 4 + 11 + 4 + 6)});
  GCBytes big_head = good;
  // Byte 3 is the top byte of the head length: 11 becomes 0x1000000B, or 268435467.
  big_head[3] = 0x10;  // A far past the end
  cases.push_back({"head too long", big_head});
  GCBytes negative = good;
  negative[3] = 0x80;  // A < 0
  cases.push_back({"negative head", negative});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GCTabTable t(c.bytes);
    ExpectEmpty(t);
    // Unlike the short files above, a damaged file does not keep its bytes: they are replaced by
    // one zero byte.
    EXPECT_EQ(*t.GetBytes(), GCBytes(1, 0));
    EXPECT_EQ(t.GetHeadString("build_id", 1), "");
  }
  std::string log = Log();
  size_t n = 0;
  for (size_t at = log.find("points outside"); at != std::string::npos;
       at = log.find("points outside", at + 1))
    ++n;
  EXPECT_EQ(n, 3u);  // the two missing-length cases say "no room"
  EXPECT_NE(log.find("no room for the head length"), std::string::npos);
  EXPECT_NE(log.find("no room for the tail length"), std::string::npos);
}

TEST_F(TabTableTest, WriterRefusesFieldsTheReaderWouldSplit) {
  std::string text;
  tab_table_format::AppendRow(text, {"key", "a", ""});
  EXPECT_EQ(text, "key\ta\t\n");
  EXPECT_THROW(tab_table_format::AppendRow(text, {"k", "a\tb"}), std::invalid_argument);
  EXPECT_THROW(tab_table_format::AppendRow(text, {"k\n"}), std::invalid_argument);
  // An empty field is fine later in a row, as in the first call, but not as the key.
  EXPECT_THROW(tab_table_format::AppendRow(text, {""}), std::invalid_argument);
  EXPECT_THROW(tab_table_format::AppendRow(text, {}), std::invalid_argument);
  // The refused rows left nothing behind in text, not even a part of a row.
  EXPECT_EQ(text, "key\ta\t\n");
}
