// The update table carries the code the client runs (its tail is Download.pyc) and comes over
// plain HTTP, so the release tool (tools/gcpack release) signs it: an Ed25519 signature
// (libsodium, detached) over the exact bytes of the inflated update table, sent as the update
// head's row "table_signature" (value at index 1, hexadecimal). The build configuration carries
// the matching public key as the "update_public_key" definition of "client_update_info",
// also hexadecimal.
//
// Nothing from a table may be written or run before CheckUpdateTable says it is the one the
// key's owner signed. Plain functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace update_signature {

// Key of the build configuration and head row named above.
inline const std::string PUBLIC_KEY_KEY = "update_public_key";
inline const std::string SIGNATURE_ROW = "table_signature";

enum class Verdict {
  Ok,
  NoKey,         // the build carries no public key
  BadKey,        // the key is not 32 bytes of hexadecimal
  NoSignature,   // the head has no signature
  BadSignature,  // the signature is not 64 bytes of hexadecimal
  Mismatch,      // well-formed, but the table is not what was signed with this key
};

struct Check {
  Verdict verdict = Verdict::Mismatch;
  // What went wrong, for the log; "" when the table verifies.
  std::string reason;
  bool ok() const { return verdict == Verdict::Ok; }
};

// Whether table is what signature_hex signs under public_key_hex. An empty key or signature
// text counts as missing; white space around either is ignored.
Check CheckUpdateTable(const uint8_t* table, size_t size, const std::string& signature_hex,
                       const std::string& public_key_hex);

// Exactly expected bytes from hexadecimal text (either case); false on anything else.
bool DecodeHex(const std::string& hex, size_t expected, std::vector<uint8_t>* out);

}  // namespace update_signature
