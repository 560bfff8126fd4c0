/*
 * Runs FormatComposite over a table of format strings that share one argument list, comparing each
 * result with the expected text, or with nullopt where the whole format must be refused. A second
 * test covers the one int64_t value that has no positive counterpart.
 */
#include "client/core/CompositeFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(CompositeFormat, FormatsItemsWidthsAndIntegerSpecs) {
  const std::vector<FormatArg> args = {int64_t{1}, int64_t{2}, int64_t{5}, std::string("ab"), int64_t{-7},
                                       int64_t{255}};
  const struct {
    const char* format;
    std::optional<std::string> result;
  } cases[] = {
      {"{0}:{1}:{2}", "1:2:5"},
      {"{0:D2}:{1:D2}:{2:D2}", "01:02:05"},
      {"{2}{2}{0}", "551"},
      {"left {3} right", "left ab right"},
      {"[{3,4}] [{3,-4}]", "[  ab] [ab  ]"},
      {"[{1,3:D2}]", "[ 02]"},
      {"{4:D3} {4}", "-007 -7"},
      {"{5:X} {5:x4}", "FF 00ff"},
      {"{{0}} {0}", "{0} 1"},
      {"", ""},
      {"{6}", std::nullopt},        // no such argument
      {"{3:D2}", std::nullopt},     // a string takes no style
      {"{0:F2}", std::nullopt},     // unknown style
      {"{0", std::nullopt},         // unclosed
      {"a } b", std::nullopt},      // lone closing brace
      {"{-1}", std::nullopt},
      {"{0,99999}", std::nullopt},  // width beyond any label
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatComposite(c.format, args), c.result) << c.format;
}

// Negating INT64_MIN overflows int64_t, so its digits cannot come from a plain negation. D21 pads
// the 19 digits with two zeros, and the sign is not counted in the 21.
TEST(CompositeFormat, MostNegativeIntegerKeepsItsDigits) {
  EXPECT_EQ(FormatComposite("{0:D21}", {int64_t{INT64_MIN}}), "-009223372036854775808");
}

}  // namespace
