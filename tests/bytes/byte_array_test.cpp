/*
 * Pins down how a growable byte buffer reads, writes, grows and saves itself. One position drives
 * both directions: typed writes and reads start there and move it on, so most tests write, rewind
 * with SetPosition or Reset, then read back. Storage is a shared GCBytes that can be absent, can
 * be held by a caller as well, and is replaced when a write does not fit. The later tests run in a
 * temporary folder and check the saved form, a four-byte little-endian length followed by the
 * content, and what stays untouched when a load or save is refused.
 */
#include "client/script/GCByteArray.h"

#include <functional>

#include "client/script/ByteArrayFile.h"
#include "tests/bytes/support/BytesTestSupport.h"

namespace {

// Shows only the bytes before the position, because storage is larger than what was written: one
// WriteI8 on a new array leaves 1024 bytes of storage but gives two hex digits here. An array
// without storage has position 0 and gives an empty string.
std::string Written(const GCByteArray& a) {
  return Hex(a.GetBytes() ? a.GetBytes()->data() : nullptr, static_cast<size_t>(a.GetPosition()));
}

std::shared_ptr<GCBytes> Storage(const std::string& hex) {
  return std::make_shared<GCBytes>(FromHex(hex));
}

// Runs f and returns the kind of the GCScriptError it throws. Exceptions of other types pass
// through to the test framework. When nothing is thrown the test has already failed, so the value
// returned then only completes the function.
template <class F>
GCScriptErrorKind KindOf(F&& f) {
  try {
    f();
  } catch (const GCScriptError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no error raised";
  return GCScriptErrorKind::Runtime;
}

TEST(GCByteArray, NewArrayFirstByteGrowsOneStep) {
  GCByteArray a;
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetPosition(), 0);
  EXPECT_EQ(a.GetBytes(), nullptr);
  // 200 is stored as C8. Read unsigned it is 200 again, read signed it is 200 - 256 = -56.
  a.WriteI8(200);
  EXPECT_EQ(a.GetSize(), 1024);
  EXPECT_EQ(a.GetPosition(), 1);
  a.SetPosition(0);
  EXPECT_EQ(a.ReadUI8(), 200);
  a.SetPosition(0);
  EXPECT_EQ(a.ReadI8(), -56);
  // New storage is zero-filled after the written extent.
  EXPECT_EQ(a.ReadI32(), 0);
}

// Each write drops the bits above its width and puts the lowest byte first: 0x12345 as 16 bits
// keeps 0x2345 and becomes 45 23. Strings go in as their raw bytes, with no length and no
// terminator.
TEST(GCByteArray, WritesAreLittleEndianAndKeepTheLowBits) {
  struct Case {
    const char* name;
    std::function<void(GCByteArray&)> write;
    const char* bytes;
  };
  const Case cases[] = {
      {"I8 low bits", [](GCByteArray& a) { a.WriteI8(0x1FF); }, "FF"},
      {"UI8 of -1", [](GCByteArray& a) { a.WriteUI8(-1); }, "FF"},
      {"I16 of -2", [](GCByteArray& a) { a.WriteI16(-2); }, "FE FF"},
      {"UI16 low bits", [](GCByteArray& a) { a.WriteUI16(0x12345); }, "45 23"},
      {"I32", [](GCByteArray& a) { a.WriteI32(0x01020304); }, "04 03 02 01"},
      {"I32 min", [](GCByteArray& a) { a.WriteI32(INT32_MIN); }, "00 00 00 80"},
      {"I64", [](GCByteArray& a) { a.WriteI64(-2); }, "FE FF FF FF FF FF FF FF"},
      {"string UTF-8", [](GCByteArray& a) { a.WriteString("h\xC3\xA9"); }, "68 C3 A9"},
      {"empty string", [](GCByteArray& a) { a.WriteString(""); }, ""},
  };
  for (const Case& c : cases) {
    // A fresh array for each case makes the position equal to the number of bytes this one write
    // produced.
    GCByteArray a;
    c.write(a);
    EXPECT_EQ(Written(a), c.bytes) << c.name;
  }
}

TEST(GCByteArray, ReadsDecodeSignAndAdvance) {
  // Offsets: 0 and 2 hold FE FF, 4 to 7 hold 80 FF FF FF, 8 to 15 the 64-bit value, 16 to 18 the
  // text, and 19 a spare byte that stays unread.
  GCByteArray a(Storage("FE FF FE FF 80 FF FF FF 7F 00 00 00 00 00 00 80 68 C3 A9 01"));
  EXPECT_EQ(a.ReadUI16(), 65534);
  EXPECT_EQ(a.ReadI16(), -2);
  EXPECT_EQ(a.GetPosition(), 4);
  EXPECT_EQ(a.ReadI8(), -128);
  EXPECT_EQ(a.ReadUI8(), 255);
  a.SetPosition(8);
  // The low byte 7F comes first and the top byte 80 sets the sign, which gives 0x800000000000007F.
  EXPECT_EQ(a.ReadI64(), INT64_MIN + 0x7F);
  EXPECT_EQ(a.ReadString(3), "h\xC3\xA9");
  EXPECT_EQ(a.ReadString(0), "");
  EXPECT_EQ(a.GetPosition(), 19);
  // Goes back over bytes already read singly: 80 FF FF FF as one word is 0xFFFFFF80, so -128.
  a.SetPosition(4);
  EXPECT_EQ(a.ReadI32(), -128);
}

// Growth adds whole steps of 1024 to the old size until position plus length fits. From size 10,
// writing 3000 bytes at 8 needs 3008: two steps give 2058, three give 3082.
TEST(GCByteArray, GrowthIsTheSmallestStepThatFits) {
  struct Case {
    int32_t start_size;
    int32_t position;
    size_t write;
    int32_t size_after;
  };
  const Case cases[] = {
      {0, 0, 2000, 2048},      // a string of 2,000 bytes into a new array
      {1024, 1024, 1, 2048},   // one byte at the end of a full step
      {1024, 1023, 1, 1024},   // the last free byte: no growth
      {1024, 1022, 4, 2048},   // a word across the end
      {10, 8, 3000, 3082},     // from an odd size: the old size plus whole steps
      {0, 0, 0, 0},            // an empty write does not make storage
  };
  for (const Case& c : cases) {
    GCByteArray a;
    // Storage has to be set before the position, since SetPosition clamps to the current length. A
    // start size of 0 leaves the array without storage. The filler 7 differs from both the written
    // 'x' and the zero fill.
    if (c.start_size) a.SetBytes(std::make_shared<GCBytes>(c.start_size, 7));
    a.SetPosition(c.position);
    a.WriteString(std::string(c.write, 'x'));
    EXPECT_EQ(a.GetSize(), c.size_after) << c.start_size << "+" << c.write;
    EXPECT_EQ(a.GetPosition(), c.position + static_cast<int32_t>(c.write));
    // The writes in these cases begin at 8 or later, so byte 0 can only change if growth loses the
    // old content.
    if (c.start_size) {
      EXPECT_EQ((*a.GetBytes())[0], 7) << "old content kept";
    }
    // Looks at the last byte only when room is left behind the write. In the no-growth case that
    // byte is the written 'x', and after the empty write there is no storage to look at.
    if (c.size_after > c.position + static_cast<int32_t>(c.write)) {
      EXPECT_EQ(a.GetBytes()->back(), 0) << "new room zero-filled";
    }
  }
}

TEST(GCByteArray, GrowthAdoptsNewStorageAndLeavesHeldStorageAlone) {
  GCByteArray a;
  a.WriteI32(1);
  std::shared_ptr<GCBytes> held = a.GetBytes();
  // Position 1024 equals the storage length, so the next byte needs 1025 and forces growth. The
  // array then moves to a new block, while the block held here keeps its size.
  a.SetPosition(1024);
  a.WriteI8(5);
  EXPECT_NE(a.GetBytes(), held);
  EXPECT_EQ(held->size(), 1024u);
  EXPECT_EQ((*a.GetBytes())[0], 1);
  // Writes that fit go into the shared storage itself.
  a.SetBytes(held);
  // Lands at index 0, which shows that SetBytes also rewinds: the position was 1025 before it.
  a.WriteI8(9);
  EXPECT_EQ((*held)[0], 9);
}

TEST(GCByteArray, SetPositionClampsAtTheStorageLength) {
  GCByteArray a(std::make_shared<GCBytes>(1024));
  // The upper limit is the length itself, not the last index, so that appending at the end is
  // possible.
  a.SetPosition(5000);
  EXPECT_EQ(a.GetPosition(), 1024);
  a.SetPosition(1024);
  EXPECT_EQ(a.GetPosition(), 1024);
  a.SetPosition(3);
  EXPECT_EQ(a.GetPosition(), 3);
  // Reset only rewinds; the storage and its size stay.
  a.Reset();
  EXPECT_EQ(a.GetPosition(), 0);
  EXPECT_EQ(a.GetSize(), 1024);
  GCByteArray none;
  // Missing storage counts as length 0, so the position is clamped to 0.
  none.SetPosition(7);
  EXPECT_EQ(none.GetPosition(), 0);
}

// The range is checked before the position moves, so a caller that catches the error still stands
// where the failed read began. At position 2 of 3 one byte is left, and each sized read in the
// table asks for at least two. A negative length is refused in the same way.
TEST(GCByteArray, ReadsPastTheEndRaiseAndKeepThePosition) {
  struct Case {
    const char* name;
    std::function<void(GCByteArray&)> read;
  };
  const Case cases[] = {
      {"I16", [](GCByteArray& a) { a.ReadI16(); }},
      {"I32", [](GCByteArray& a) { a.ReadI32(); }},
      {"I64", [](GCByteArray& a) { a.ReadI64(); }},
      {"String", [](GCByteArray& a) { a.ReadString(2); }},
      {"String negative", [](GCByteArray& a) { a.ReadString(-1); }},
      {"Bytes", [](GCByteArray& a) { a.ReadBytes(2); }},
  };
  for (const Case& c : cases) {
    GCByteArray a(Storage("01 02 03"));
    a.SetPosition(2);
    EXPECT_EQ(KindOf([&] { c.read(a); }), GCScriptErrorKind::Index) << c.name;
    EXPECT_EQ(a.GetPosition(), 2) << c.name;
  }
  GCByteArray one(Storage("01"));
  // Reading the last byte is fine and leaves the position at the length; the next read raises.
  EXPECT_EQ(one.ReadUI8(), 1);
  EXPECT_EQ(KindOf([&] { one.ReadUI8(); }), GCScriptErrorKind::Index);
  EXPECT_EQ(one.GetPosition(), 1);
  GCByteArray empty;
  EXPECT_EQ(KindOf([&] { empty.ReadI8(); }), GCScriptErrorKind::Index);
  GCByteArray negative(Storage("01 02"));
  // Only the upper end is clamped. A negative position is kept as given, and the next read or
  // write raises without changing it.
  negative.SetPosition(-1);
  EXPECT_EQ(KindOf([&] { negative.ReadUI8(); }), GCScriptErrorKind::Index);
  EXPECT_EQ(KindOf([&] { negative.WriteI8(1); }), GCScriptErrorKind::Index);
  EXPECT_EQ(KindOf([&] { negative.WriteI32(1); }), GCScriptErrorKind::Index);
  EXPECT_EQ(negative.GetPosition(), -1);
  try {
    GCByteArray b(Storage("01"));
    b.ReadI32();
  } catch (const GCScriptError& e) {
    EXPECT_STREQ(e.what(), "byte array read out of range (position 0, length 4, size 1)");
  }
}

// Unlike the typed reads, ReadBytes leaves the position alone, so two calls in a row return the
// same range. The result is a new array with its own storage, exactly as long as asked and
// positioned at 0.
TEST(GCByteArray, ReadBytesCopiesWithoutMovingThePosition) {
  GCByteArray a(Storage("0A 0B 0C 0D 0E"));
  a.SetPosition(1);
  auto first = a.ReadBytes(3);
  auto second = a.ReadBytes(3);
  EXPECT_EQ(a.GetPosition(), 1);
  EXPECT_EQ(Hex(first->GetBytes()->data(), 3), "0B 0C 0D");
  EXPECT_EQ(*first->GetBytes(), *second->GetBytes());
  EXPECT_EQ(first->GetPosition(), 0);
  EXPECT_EQ(first->GetSize(), 3);
  (*first->GetBytes())[0] = 0xFF;  // a copy: the source is untouched
  EXPECT_EQ((*a.GetBytes())[1], 0x0B);
  // A length of zero gives a usable array of size 0, not an error.
  EXPECT_EQ(a.ReadBytes(0)->GetSize(), 0);
}

// WriteBytes copies the source's full storage, not just the part before its position. One byte was
// written to src, yet 1024 are copied: dst moves from 1 to 1025 and grows to 2048.
TEST(GCByteArray, WriteBytesCopiesTheWholeCapacityEvenOfItself) {
  GCByteArray src;
  src.WriteI8(1);
  GCByteArray dst;
  dst.WriteI8(9);
  dst.WriteBytes(src);
  EXPECT_EQ(dst.GetPosition(), 1 + 1024);
  EXPECT_EQ((*dst.GetBytes())[1], 1);
  EXPECT_EQ(dst.GetSize(), 2048);

  GCByteArray self(Storage("01 02 03"));
  self.SetPosition(3);
  // Source and target are the same array, and the write makes it grow. The length to copy is the 3
  // bytes from before growth; taken afterwards it would be 3 + 1024.
  self.WriteBytes(self);
  EXPECT_EQ(self.GetPosition(), 6);
  EXPECT_EQ(Written(self), "01 02 03 01 02 03");

  GCByteArray none;
  // A source without storage adds nothing and is not an error.
  dst.WriteBytes(none);
  EXPECT_EQ(dst.GetPosition(), 1025);
}

// Gives the file tests their own suite name on top of the temporary folder fixture.
class GCByteArrayFile : public TempFolderTest {};

// SaveToFile stores the whole storage, so ten written bytes make a file of 4 + 1024; the length
// 1024 is 0x400, stored as 00 04 00 00. SaveToFileEx stores the given number of bytes, cut down to
// the storage size when it is larger, as with 99999.
TEST_F(GCByteArrayFile, SaveWritesTheCapacityAndSaveExTheGivenSize) {
  GCByteArray a;
  a.WriteString("0123456789");
  a.SaveToFile(Path("all.bytes"));
  std::vector<uint8_t> all = ReadFile(Path("all.bytes"));
  ASSERT_EQ(all.size(), 4u + 1024u);
  EXPECT_EQ(Hex(all.data(), 4), "00 04 00 00");

  a.SaveToFileEx(Path("ten.bytes"), a.GetPosition());
  std::vector<uint8_t> ten = ReadFile(Path("ten.bytes"));
  EXPECT_EQ(Hex(ten.data(), ten.size()), "0A 00 00 00 30 31 32 33 34 35 36 37 38 39");
  a.SaveToFileEx(Path("big.bytes"), 99999);
  EXPECT_EQ(ReadFile(Path("big.bytes")).size(), 4u + 1024u);
  // No temporary file may remain beside the target once a save is done.
  EXPECT_FALSE(FileExists(Path("ten.bytes.tmp")));

  GCByteArray back;
  // Loaded storage is exactly as long as the stored content, not rounded up to a 1024 step, and
  // reading starts at 0.
  back.LoadFromFile(Path("ten.bytes"));
  EXPECT_EQ(back.GetSize(), 10);
  EXPECT_EQ(back.GetPosition(), 0);
  EXPECT_EQ(back.ReadString(10), "0123456789");
}

// A file is taken only if its header is complete, its length is not negative and that many bytes
// follow. Otherwise the load raises nothing and keeps both content and position. A length of 0 is
// valid and empties the array, and bytes after the stated length are ignored.
TEST_F(GCByteArrayFile, LoadKeepsTheContentOfShortOrTruncatedFiles) {
  struct Case {
    const char* name;
    const char* file;
    int32_t size_after;
  };
  const Case cases[] = {
      {"3 bytes", "01 00 00", 2},
      {"N 100 with 50 bytes", nullptr, 2},
      {"negative N", "FF FF FF FF 01", 2},
      {"empty content", "00 00 00 00", 0},
      {"trailing bytes ignored", "01 00 00 00 41 42 43", 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    // A null file text selects the built case: 64 00 00 00 announces 100 bytes but only 50 follow.
    if (c.file) {
      bytes = FromHex(c.file);
    } else {
      bytes = FromHex("64 00 00 00");
      bytes.resize(4 + 50, 1);
    }
    WriteFile(Path("f.bytes"), bytes);
    GCByteArray a(Storage("AA BB"));
    // Starting at 1 tells an untouched array from a rewound one.
    a.SetPosition(1);
    a.LoadFromFile(Path("f.bytes"));
    EXPECT_EQ(a.GetSize(), c.size_after) << c.name;
    // Size 2 marks the refused files, since no accepted file in the table has two bytes of
    // content.
    if (c.size_after == 2) {
      EXPECT_EQ(Hex(a.GetBytes()->data(), 2), "AA BB") << c.name;
      EXPECT_EQ(a.GetPosition(), 1) << c.name;
    } else {
      EXPECT_EQ(a.GetPosition(), 0) << c.name;
    }
  }
}

// Loading from a missing path creates an empty file there. With no header to read, the array keeps
// its one byte.
TEST_F(GCByteArrayFile, LoadCreatesAMissingFileEmpty) {
  GCByteArray a(Storage("AA"));
  a.LoadFromFile(Path("missing.bytes"));
  EXPECT_TRUE(FileExists(Path("missing.bytes")));
  EXPECT_TRUE(ReadFile(Path("missing.bytes")).empty());
  EXPECT_EQ(a.GetSize(), 1);
}

TEST_F(GCByteArrayFile, FileErrorsReachTheCallerAndKeepTheOldFile) {
  GCByteArray a;
  EXPECT_EQ(KindOf([&] { a.LoadFromFile(Path("no/such/folder/x.bytes")); }),
            GCScriptErrorKind::IO);
  // The folder is missing here too, but the storage check comes first, so the kind is Value. Once
  // a byte is written, the same call gets as far as the path and gives IO.
  EXPECT_EQ(KindOf([&] { a.SaveToFile(Path("no/such/folder/x.bytes")); }),
            GCScriptErrorKind::Value);  // no storage yet
  a.WriteI8(1);
  EXPECT_EQ(KindOf([&] { a.SaveToFile(Path("no/such/folder/x.bytes")); }),
            GCScriptErrorKind::IO);
  EXPECT_EQ(KindOf([&] { a.LoadFromFile(folder_.path()); }), GCScriptErrorKind::IO);

  // An array without storage refuses to save and the old file stays whole.
  a.SaveToFileEx(Path("keep.bytes"), 1);
  GCByteArray none;
  EXPECT_EQ(KindOf([&] { none.SaveToFile(Path("keep.bytes")); }), GCScriptErrorKind::Value);
  EXPECT_EQ(KindOf([&] { none.SaveToFileEx(Path("keep.bytes"), 0); }), GCScriptErrorKind::Value);
  EXPECT_EQ(KindOf([&] { a.SaveToFileEx(Path("keep.bytes"), -1); }), GCScriptErrorKind::Value);
  // Length 1 and the byte 1 from the first save: none of the three refused saves touched the file.
  EXPECT_EQ(Hex(ReadFile(Path("keep.bytes")).data(), 5), "01 00 00 00 01");
}

// The second content is shorter than the first, so leftover bytes of the old file would show after
// the fifth byte.
TEST_F(GCByteArrayFile, SaveReplacesAnOldFile) {
  GCByteArray a(Storage("01 02 03"));
  a.SaveToFile(Path("r.bytes"));
  GCByteArray b(Storage("09"));
  b.SaveToFile(Path("r.bytes"));
  std::vector<uint8_t> now = ReadFile(Path("r.bytes"));
  EXPECT_EQ(Hex(now.data(), now.size()), "01 00 00 00 09");
}

}  // namespace
