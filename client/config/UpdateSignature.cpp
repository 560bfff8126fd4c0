#include "client/config/UpdateSignature.h"

#include <sodium.h>

namespace update_signature {
namespace {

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

Check Fail(Verdict v, std::string reason) { return Check{v, std::move(reason)}; }

}  // namespace

bool DecodeHex(const std::string& hex, size_t expected, std::vector<uint8_t>* out) {
  if (hex.size() != expected * 2) return false;
  std::vector<uint8_t> bytes(expected);
  for (size_t i = 0; i < expected; ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  *out = std::move(bytes);
  return true;
}

Check CheckUpdateTable(const uint8_t* table, size_t size, const std::string& signature_hex,
                       const std::string& public_key_hex) {
  const std::string key_text = Trim(public_key_hex), sig_text = Trim(signature_hex);
  if (key_text.empty())
    return Fail(Verdict::NoKey, "the build configuration has no " + PUBLIC_KEY_KEY);
  std::vector<uint8_t> key, sig;
  if (!DecodeHex(key_text, crypto_sign_PUBLICKEYBYTES, &key))
    return Fail(Verdict::BadKey, PUBLIC_KEY_KEY + " is not a " +
                                     std::to_string(crypto_sign_PUBLICKEYBYTES) +
                                     "-byte hexadecimal Ed25519 public key");
  if (sig_text.empty())
    return Fail(Verdict::NoSignature, "the update head has no " + SIGNATURE_ROW);
  if (!DecodeHex(sig_text, crypto_sign_BYTES, &sig))
    return Fail(Verdict::BadSignature, SIGNATURE_ROW + " is not a " +
                                           std::to_string(crypto_sign_BYTES) +
                                           "-byte hexadecimal signature");
  if (sodium_init() < 0) return Fail(Verdict::Mismatch, "libsodium cannot start");
  static const uint8_t kNothing = 0;
  if (crypto_sign_verify_detached(sig.data(), size ? table : &kNothing, size, key.data()) != 0)
    return Fail(Verdict::Mismatch, "the " + SIGNATURE_ROW +
                                       " does not verify the update table with " + PUBLIC_KEY_KEY);
  return Check{Verdict::Ok, ""};
}

}  // namespace update_signature
