// The update table carries the code the client runs (its tail is Download.pyc) and comes over
// plain HTTP, so nothing of it is used unless the key's owner vouched for it: the update head
// (client/config/UpdateHeadFormat.h) carries a statement signed with the release key that
// names the release, the table's build id, the SHA-256 of the table's exact bytes and an
// expiry time. The build configuration carries the matching public key as the
// "update_public_key" definition of "client_update_info", hexadecimal.
//
// CheckUpdateHead verifies the head before anything in it is used; CheckTableAgainstHead then
// ties a table to a verified head. Expiry, release floor and the release asked for are the
// caller's decisions, made on the facts of a verified head. Plain functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class GCTabTable;

namespace update_signature {

// Key of the build configuration named above.
inline const std::string PUBLIC_KEY_KEY = "update_public_key";

enum class Verdict {
  Ok,
  NoKey,         // the build carries no public key
  BadKey,        // the key is not 32 bytes of hexadecimal
  Malformed,     // a row is missing or not in its form
  BadSignature,  // well-formed, but not what the key's owner signed
  HashMismatch,  // the table is not the one the head names
};

// What a verified head says.
struct HeadFacts {
  int32_t release_number = 0;
  std::string build_id;
  std::array<uint8_t, 32> table_sha256{};
  int64_t expires = 0;  // seconds since 1970 UTC
};

struct Check {
  Verdict verdict = Verdict::BadSignature;
  // What went wrong, for the log; "" when it verifies.
  std::string reason;
  HeadFacts facts;  // filled when verdict is Ok
  bool ok() const { return verdict == Verdict::Ok; }
};

// Whether head is a well-formed head signed with public_key_hex (white space around the key is
// ignored; an empty key counts as missing).
Check CheckUpdateHead(const GCTabTable& head, const std::string& public_key_hex);

// Whether table (the exact inflated bytes) is the one a verified head names.
Check CheckTableAgainstHead(const uint8_t* table, size_t size, const HeadFacts& head);

// The SHA-256 of data.
std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size);

// Exactly expected bytes from hexadecimal text (either case); false on anything else.
bool DecodeHex(const std::string& hex, size_t expected, std::vector<uint8_t>* out);

// Plain decimal digits (no sign, no leading zero but "0" itself) within [0, max]; false else.
bool ParseCanonicalDecimal(const std::string& text, int64_t max, int64_t* out);

}  // namespace update_signature
