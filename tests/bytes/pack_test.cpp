// Packing of native values: the byte layout, limits, errors and the reader's leniency.
#include "client/script/GCPack.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/bytes/support/BytesTestSupport.h"

namespace {

using List = GCPackValue::List;
using Map = GCPackValue::Map;

// Packs one value into a new pack and shows the bytes up to the position, leaving out the unused
// rest of the storage.
std::string Packed(const GCPackValue& v) {
  GCPack pack;
  pack.PackObj(v);
  const GCByteArray& a = *pack.GetByteArray();
  return Hex(a.GetBytes() ? a.GetBytes()->data() : nullptr, static_cast<size_t>(a.GetPosition()));
}

// Wraps given bytes for reading from the start; empty text gives storage of length 0.
GCPack FromBytes(const std::string& hex) {
  GCPack pack;
  pack.Unpack(std::make_shared<GCBytes>(FromHex(hex)));
  return pack;
}

// Returns the message, or "no error" when f finishes, so both outcomes can be compared as text.
// The kind is written only when an error is caught; callers start it at a default value.
std::string ErrorOf(const std::function<void()>& f, GCScriptErrorKind* kind = nullptr) {
  try {
    f();
  } catch (const GCScriptError& e) {
    if (kind) *kind = e.kind();
    return e.what();
  }
  return "no error";
}

// A Map keeps its entries in the order given, so "b" is written before "a". Counts and lengths
// take two bytes, low byte first. A float is turned into text at its own precision: 0.1f gives
// "0.1", while widened to double first it would give "0.10000000149011612".
TEST(GCPack, EncodesEachKindOfValue) {
  struct Case {
    const char* name;
    GCPackValue value;
    const char* bytes;
  };
  const Case cases[] = {
      {"none", GCPackValue(), "9C"},
      {"true", GCPackValue(true), "9B"},
      {"false", GCPackValue(false), "9A"},
      {"int", GCPackValue(1), "8B 01 00 00 00"},
      {"negative int", GCPackValue(-2), "8B FE FF FF FF"},
      {"list of ab and c", GCPackValue(List{"ab", "c"}), "96 02 00 90 02 00 61 62 90 01 00 63"},
      {"map {1: true}", GCPackValue(Map{{1, true}}), "92 01 00 8B 01 00 00 00 9B"},
      {"map keeps its order", GCPackValue(Map{{"b", nullptr}, {"a", 2}}),
       "92 02 00 90 01 00 62 9C 90 01 00 61 8B 02 00 00 00"},
      {"empty list", GCPackValue(List{}), "96 00 00"},
      {"empty string", GCPackValue(""), "90 00 00"},
      {"three CJK characters", GCPackValue("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"),
       "90 09 00 E4 B8 AD E6 96 87 E5 AD 97"},
      {"double 1.5 as text", GCPackValue(1.5), "90 03 00 31 2E 35"},
      {"float 0.1f as its own shortest text", GCPackValue(0.1f), "90 03 00 30 2E 31"},
      // The inner list is named as a value: List{List{...}} alone may read as a copy.
      {"nested", GCPackValue(List{GCPackValue(List{true})}), "96 01 00 96 01 00 9B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Packed(c.value), c.bytes) << c.name;
}

// The text is the shortest that reads back as the same double. The sum 0.3 + 0.6 is not the double
// nearest to 0.9, so it needs all the digits of 0.8999999999999999, while 100.0 needs no decimal
// point. The value comes back as a string, since the format has no number kind for it.
TEST(GCPack, FloatsBecomeShortestRoundTripText) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.5, "1.5"},       {0.1, "0.1"},     {-2.25, "-2.25"},  {100.0, "100"},
      {1e21, "1e+21"},    {1e-7, "1e-07"},  {0.3 + 0.6, "0.8999999999999999"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) {
    GCPack pack;
    pack.PackObj(c.value);
    pack.GetByteArray()->Reset();
    GCPackValue back = pack.UnpackObj();
    ASSERT_TRUE(back.Is<std::string>()) << c.text;
    EXPECT_EQ(*back.Get<std::string>(), c.text);
    if (std::isfinite(c.value)) {
      // Exact comparison is intended: a rounded text would parse to a neighbouring double.
      EXPECT_EQ(std::stod(*back.Get<std::string>()), c.value);
    }
  }
}

TEST(GCPack, RoundTripsNestedValues) {
  GCPackValue tree(Map{{"name", "gc"},
                       {7, List{true, false, nullptr, INT32_MIN, INT32_MAX}},
                       {"nested", Map{{"deeper", List{List{}, Map{}}}}}});
  GCPack pack;
  // The second value starts right after the first, with nothing between them, so they have to be
  // read back in the same order.
  pack.PackObj(tree).PackObj(5);  // chained
  EXPECT_EQ(pack.GetByteArray()->GetSize(), 1024);
  // Kept before Reset sets the position to 0. At the end it proves that the two reads used exactly
  // the bytes that were packed.
  int32_t length = pack.GetByteArray()->GetPosition();
  pack.GetByteArray()->Reset();
  EXPECT_EQ(pack.UnpackObj(), tree);
  EXPECT_EQ(pack.UnpackObj(), GCPackValue(5));
  EXPECT_EQ(pack.GetByteArray()->GetPosition(), length);
}

// Counts and lengths must fit two bytes, so 65535 is the largest. The check comes before the flag
// is written, so a value that is too long leaves no bytes of its own. Containers are not rolled
// back: in the last case the list header and its first entry stay.
TEST(GCPack, LimitsAreCheckedBeforeTheFlag) {
  struct Case {
    const char* name;
    GCPackValue value;
    std::string packed_prefix;  // what fits is written; the failing value leaves nothing
    const char* error;
  };
  const Case cases[] = {
      {"string of 65,536 bytes", GCPackValue(std::string(65536, 'a')), "", "pack str too long."},
      {"list of 65,536", GCPackValue(List(65536)), "", "pack list too long."},
      {"map of 65,536", GCPackValue([] {
         Map m;
         // Distinct keys make the size of the map the only thing to object to.
         for (int32_t i = 0; i < 65536; ++i) m.emplace_back(i, nullptr);
         return m;
       }()),
       "", "pack dict too long."},
      {"bad entry after a good one", GCPackValue(List{1, std::string(70000, 'x')}),
       "96 02 00 8B 01 00 00 00", "pack str too long."},
  };
  for (const Case& c : cases) {
    GCPack pack;
    GCScriptErrorKind kind{};
    EXPECT_EQ(ErrorOf([&] { pack.PackObj(c.value); }, &kind), c.error) << c.name;
    EXPECT_EQ(kind, GCScriptErrorKind::Value) << c.name;
    const GCByteArray& a = *pack.GetByteArray();
    EXPECT_EQ(Hex(a.GetBytes() ? a.GetBytes()->data() : nullptr,
                  static_cast<size_t>(a.GetPosition())),
              c.packed_prefix)
        << c.name;
  }
  // Exactly 65535 is still allowed. A default entry is none and takes one byte, so the list ends
  // at 3 + 65535 = 65538, and the string with its own 3-byte header ends at 131076.
  GCPack full;
  full.PackObj(List(65535));
  EXPECT_EQ(full.GetByteArray()->GetPosition(), 3 + 65535);
  full.PackObj(std::string(65535, 'z'));
  EXPECT_EQ(full.GetByteArray()->GetPosition(), 3 + 65535 + 3 + 65535);
}

TEST(GCPack, UnpackTakesUnknownFlagsAsNoneAndRefusesBadMaps) {
  // 97 is not a known flag and is read as none, using one byte. Reading goes on at the next byte:
  // 9C brings the position to 2 and the empty list with its two count bytes to 5.
  GCPack unknown = FromBytes("97 9C 96 00 00");
  EXPECT_TRUE(unknown.UnpackObj().IsNone());
  EXPECT_EQ(unknown.GetByteArray()->GetPosition(), 1);
  EXPECT_TRUE(unknown.UnpackObj().IsNone());
  GCPackValue empty = unknown.UnpackObj();
  ASSERT_TRUE(empty.Is<List>());
  EXPECT_TRUE(empty.Get<List>()->empty());
  EXPECT_EQ(unknown.GetByteArray()->GetPosition(), 5);

  // The key 1 appears twice with different values. The map is refused as a whole; neither the
  // first nor the last entry wins.
  GCPack repeated = FromBytes("92 02 00 8B 01 00 00 00 9B 8B 01 00 00 00 9A");
  EXPECT_EQ(ErrorOf([&] { repeated.UnpackObj(); }), "unpack dict key repeated.");
  GCPack none_key = FromBytes("92 01 00 9C 9B");
  EXPECT_EQ(ErrorOf([&] { none_key.UnpackObj(); }), "unpack dict key is none.");
}

TEST(GCPack, ReadingPastTheEndIsAnIndexError) {
  // Inputs cut off at different points: before the flag, inside an int, inside a text, inside a
  // list or map, and before the count. The messages differ by place, so only the kind is compared.
  const char* truncated[] = {"", "8B 01 00", "90 05 00 61", "96 02 00 9B", "92 01 00 9B", "96"};
  for (const char* hex : truncated) {
    GCPack pack = FromBytes(hex);
    GCScriptErrorKind kind{};
    EXPECT_NE(ErrorOf([&] { pack.UnpackObj(); }, &kind), "no error") << hex;
    EXPECT_EQ(kind, GCScriptErrorKind::Index) << hex;
  }
}

// Each element takes at least one byte (a map entry two), so a count the input cannot hold
// is refused before anything is made for it.
TEST(GCPack, CountsAreCheckedAgainstTheBytesLeft) {
  struct Case {
    const char* hex;
    const char* error;
  };
  // In the second case two map entries need at least 4 bytes and only 3 are left. In the third the
  // outer count of 1 passes with 5 bytes left; the inner count of 3 then meets only 2. The number
  // reported is what remains after the count itself has been read.
  const Case cases[] = {
      {"96 FF FF 9C", "unpack list count 65535 is more than the 1 bytes left."},
      {"92 02 00 9B 9B 9B", "unpack dict count 2 is more than the 3 bytes left."},
      {"96 01 00 96 03 00 9C 9C", "unpack list count 3 is more than the 2 bytes left."},
  };
  for (const Case& c : cases) {
    GCPack pack = FromBytes(c.hex);
    GCScriptErrorKind kind{};
    EXPECT_EQ(ErrorOf([&] { pack.UnpackObj(); }, &kind), c.error) << c.hex;
    EXPECT_EQ(kind, GCScriptErrorKind::Index) << c.hex;
  }
  // Exactly as many bytes as the count needs is fine.
  EXPECT_EQ(FromBytes("96 02 00 9C 9B").UnpackObj(), GCPackValue(List{nullptr, true}));
}

TEST(GCPack, DeepNestingIsRefusedNotAStackOverflow) {
  // A hostile input: a million nested one-entry lists.
  GCBytes deep;
  // Each list claims one entry and more bytes follow it, so the check against the bytes left does
  // not stop this input early. The depth limit has to do it.
  for (int i = 0; i < 1000000; ++i) deep.insert(deep.end(), {0x96, 0x01, 0x00});
  GCPack pack;
  pack.Unpack(std::make_shared<GCBytes>(std::move(deep)));
  GCScriptErrorKind kind{};
  EXPECT_EQ(ErrorOf([&] { pack.UnpackObj(); }, &kind), "unpack nesting too deep.");
  EXPECT_EQ(kind, GCScriptErrorKind::Runtime);

  GCPackValue nested;
  // Wraps none in kMaxDepth lists, one per round. The innermost none does not count as a level, so
  // this is the exact limit.
  for (int i = 0; i < pack_format::kMaxDepth; ++i) nested = GCPackValue(List{std::move(nested)});
  GCPack ok;
  ok.PackObj(nested);  // the deepest nesting allowed still packs and unpacks
  ok.GetByteArray()->Reset();
  EXPECT_EQ(ok.UnpackObj(), nested);
  GCPack too_deep;
  // One more list around the same value goes over the limit. Packing and unpacking thus share one
  // limit, and a value that packs can be unpacked again.
  EXPECT_EQ(ErrorOf([&] { too_deep.PackObj(GCPackValue(List{nested})); }),
            "pack nesting too deep.");
}

}  // namespace
