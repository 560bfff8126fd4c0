// Composite format strings as the servers and scripts write them: "{0}", "{1:D2}", "{2,-5}", with "{{" and
// "}}" for literal braces. Countdown and label texts come from downloaded tables, so a bad format gives
// nothing rather than a guess.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using FormatArg = std::variant<int64_t, std::string>;

// Each item is {index[,width][:style]}. Integers take "D" or "Dn" (at least n digits, zero padded, sign
// first) and "X"/"x" with an optional n (hexadecimal, two's complement for negatives); strings take no
// style. A positive width pads on the left, a negative one on the right. An index without an argument, an
// unknown style, a lone brace or an unclosed item gives nullopt.
std::optional<std::string> FormatComposite(std::string_view format, const std::vector<FormatArg>& args);
