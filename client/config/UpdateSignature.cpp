/*
 * Checks a signed update head, then ties a table's bytes to it. CheckUpdateHead decodes the key,
 * tests the form of the head's rows, rebuilds the signed statement from those same strings and
 * verifies the signature over it. The facts it returns go to CheckTableAgainstHead, which compares
 * hashes and takes the facts as given, so it must run only after the first check returned Ok.
 * Failures come back as a verdict and a reason through Fail.
 */
#include "client/config/UpdateSignature.h"

#include <sodium.h>

#include <cstring>

#include "client/config/GCTabTable.h"
#include "client/config/UpdateHeadFormat.h"

namespace update_signature {
namespace {

namespace fmt = update_head_format;

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Starts from a fresh Check, so facts already parsed when a later test fails do not reach the
// caller.
Check Fail(Verdict v, std::string reason) {
  Check c;
  c.verdict = v;
  c.reason = std::move(reason);
  return c;
}

// True for an empty string as well; the caller tests the length first.
bool IsLowerHex(const std::string& s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

bool DecodeHex(const std::string& hex, size_t expected, std::vector<uint8_t>* out) {
  // The exact length is settled first, which keeps the index 2 * i + 1 inside the string. The
  // output is written only once all digits have passed.
  if (hex.size() != expected * 2) return false;
  std::vector<uint8_t> bytes(expected);
  for (size_t i = 0; i < expected; ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The first digit is the high half: "3f" gives 3 and 15, and 3 << 4 | 15 is 63.
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  *out = std::move(bytes);
  return true;
}

bool ParseCanonicalDecimal(const std::string& text, int64_t max, int64_t* out) {
  // At most 18 digits are taken, and the largest such number is below the int64 limit, so the sum
  // cannot overflow. "0" passes, "007" does not.
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size) {
  static_assert(crypto_hash_sha256_BYTES == 32, "SHA-256 is 32 bytes");
  std::array<uint8_t, 32> digest{};
  static const uint8_t kNothing = 0;
  // With size 0 the data pointer may be null, so the hash gets the address of a real byte instead
  // and reads nothing from it.
  crypto_hash_sha256(digest.data(), size ? data : &kNothing, size);
  return digest;
}

Check CheckUpdateHead(const GCTabTable& head, const std::string& public_key_hex) {
  const std::string key_text = Trim(public_key_hex);
  if (key_text.empty())
    return Fail(Verdict::NoKey, "the build configuration has no " + PUBLIC_KEY_KEY);
  std::vector<uint8_t> key;
  if (!DecodeHex(key_text, crypto_sign_PUBLICKEYBYTES, &key))
    return Fail(Verdict::BadKey, PUBLIC_KEY_KEY + " is not a " +
                                     std::to_string(crypto_sign_PUBLICKEYBYTES) +
                                     "-byte hexadecimal Ed25519 public key");

  const std::string release = head.GetHeadString(fmt::RELEASE_NUMBER, 1);
  const std::string build_id = head.GetHeadString(fmt::BUILD_ID, 1);
  const std::string sha = head.GetHeadString(fmt::TABLE_SHA256, 1);
  const std::string expires = head.GetHeadString(fmt::EXPIRES, 1);
  const std::string signature = head.GetHeadString(fmt::HEAD_SIGNATURE, 1);
  Check check;
  int64_t number = 0;
  // The limit is the largest int32, so the cast below keeps the value: 2147483647 passes and
  // 2147483648 is Malformed.
  if (!ParseCanonicalDecimal(release, 0x7fffffff, &number))
    return Fail(Verdict::Malformed, "the update head's " + fmt::RELEASE_NUMBER +
                                        " is missing or not a number");
  check.facts.release_number = static_cast<int32_t>(number);
  if (!ParseCanonicalDecimal(expires, INT64_C(999999999999), &check.facts.expires))
    return Fail(Verdict::Malformed,
                "the update head's " + fmt::EXPIRES + " is missing or not a time");
  std::vector<uint8_t> digest, sig;
  // DecodeHex takes either case, so the lowercase rule needs its own test.
  if (sha.size() != 64 || !IsLowerHex(sha) || !DecodeHex(sha, 32, &digest))
    return Fail(Verdict::Malformed, "the update head's " + fmt::TABLE_SHA256 +
                                        " is not 64 lowercase hexadecimal digits");
  std::memcpy(check.facts.table_sha256.data(), digest.data(), 32);
  if (signature.empty())
    return Fail(Verdict::Malformed, "the update head has no " + fmt::HEAD_SIGNATURE);
  if (!DecodeHex(signature, crypto_sign_BYTES, &sig))
    return Fail(Verdict::Malformed, fmt::HEAD_SIGNATURE + " is not a " +
                                        std::to_string(crypto_sign_BYTES) +
                                        "-byte hexadecimal signature");
  check.facts.build_id = build_id;
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return Fail(Verdict::BadSignature, "libsodium cannot start");
  // Built from the row texts, not from the parsed numbers, because the signature covers exact
  // bytes.
  const std::string statement = fmt::Statement(release, build_id, sha, expires);
  if (crypto_sign_verify_detached(sig.data(), reinterpret_cast<const uint8_t*>(statement.data()),
                                  statement.size(), key.data()) != 0)
    return Fail(Verdict::BadSignature, "the " + fmt::HEAD_SIGNATURE +
                                           " does not verify the update head with " +
                                           PUBLIC_KEY_KEY);
  check.verdict = Verdict::Ok;
  return check;
}

Check CheckTableAgainstHead(const uint8_t* table, size_t size, const HeadFacts& head) {
  if (Sha256(table, size) != head.table_sha256)
    return Fail(Verdict::HashMismatch,
                "the update table's SHA-256 is not the one its update head names");
  Check check;
  check.verdict = Verdict::Ok;
  check.facts = head;
  return check;
}

}  // namespace update_signature
