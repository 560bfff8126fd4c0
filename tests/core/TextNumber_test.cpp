/*
 * Checks that ParseInt32 reads a whole text as one signed decimal in the int32 range, allowing
 * surrounding whitespace, a leading byte order mark and one sign, and gives no value for the
 * malformed texts listed.
 */
#include "client/core/TextNumber.h"

#include <gtest/gtest.h>

namespace {

TEST(TextNumber, ParseInt32TakesOneDecimalWithSpaceAroundIt) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"7", 7},           {" \t42\r\n", 42},   {"\xEF\xBB\xBF" "12", 12}, {"+5", 5},
      {"-2147483648", INT32_MIN},              {"2147483647", INT32_MAX},
      {"", std::nullopt}, {"  ", std::nullopt}, {"+", std::nullopt},      {"+-1", std::nullopt},
      {"++1", std::nullopt}, {"12x", std::nullopt}, {"1 2", std::nullopt},
      {"2147483648", std::nullopt},            {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
