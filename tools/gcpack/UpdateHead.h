// The signed update head (client/config/UpdateHeadFormat.h) as the release tool makes it, and
// `gcpack resign-head`, which gives a served head a new expiry without rebuilding its release
// (an operator runs it from a scheduled job before the head expires).
#pragma once

#include <cstdint>
#include <string>

#include "tools/gcpack/PackUtil.h"

namespace gcpack {

// Seconds from a duration text: plain seconds, or a number followed by s, m, h or d. Raises
// UsageError unless it is a positive duration of at most ten years.
int64_t ParseDuration(const std::string& text, const std::string& what);
// Now plus seconds, in seconds since 1970 UTC.
int64_t ExpiryFromNow(int64_t seconds);
// The whole head file (a tab table, not yet gzip-compressed), signed with secret_key.
Bytes SignedHead(int32_t release, const std::string& build_id, const std::string& table_sha256_hex,
                 int64_t expires, const Bytes& secret_key);

int ResignHeadMain(int argc, char** argv);

}  // namespace gcpack
