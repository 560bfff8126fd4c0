// Numbers read from small text files and table cells written by people and servers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Decimal int32 with optional surrounding white space (space, tab, CR, LF, VT, FF) and sign,
// after an optional UTF-8 byte order mark; anything else ("", "+", "+-1", "12x", out of
// range) does not parse.
std::optional<int32_t> ParseInt32(std::string text);
