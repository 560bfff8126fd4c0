/*
 * Signs the update head that ties a release to the SHA-256 of its update table, and renews the
 * head of a release already in the tree. ResignHeadMain checks that the old head and the table
 * belong together, then has SignedHead sign the same build id, release and hash with a later
 * moment from ExpiryFromNow. The secret key is loaded only after those checks and wiped before the
 * new head is written.
 */
#include "tools/gcpack/UpdateHead.h"

#include <sodium.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "client/config/GCTabTable.h"
#include "client/config/TabTableFormat.h"
#include "client/config/UpdateHeadFormat.h"
#include "tools/gcpack/Args.h"
#include "tools/gcpack/Keygen.h"

namespace fs = std::filesystem;
namespace fmt = update_head_format;

namespace gcpack {
namespace {

const char kHelp[] =
    "usage: gcpack resign-head --out DIR --release N [--secret-key FILE] [options]\n"
    "\n"
    "Signs the update head of a release already in the tree again, with a new expiry; the\n"
    "release itself is left as it is. The head is checked first: it must be the release's\n"
    "and must name the SHA-256 of the release's update table as served.\n"
    "\n"
    "  --out DIR              root of the tree `gcpack release` wrote\n"
    "  --secret-key FILE      secret key file made by `gcpack keygen` (default: the key\n"
    "                         `gcpack release` signs with when it names none)\n"
    "  --release N            release whose head to renew\n"
    "  --logic NAME           game logic (default: sample)\n"
    "  --expires-in TIME      how long the new head stays valid: seconds, or a number with s,\n"
    "                         m, h or d (default: 7d)\n";

// Counts every year as 366 days, which gives 316,224,000 seconds, or 3660d.
constexpr int64_t kMaxValidity = int64_t{10} * 366 * 24 * 3600;

}  // namespace

// Takes one optional unit letter at the end: "7d" is 7 x 86400 = 604800 seconds, and a bare "90"
// is 90 seconds.
int64_t ParseDuration(const std::string& text, const std::string& what) {
  if (text.empty()) throw UsageError(what + " needs a duration");
  int64_t unit = 1;
  std::string digits = text;
  switch (text.back()) {
    case 's': unit = 1; digits.pop_back(); break;
    case 'm': unit = 60; digits.pop_back(); break;
    case 'h': unit = 3600; digits.pop_back(); break;
    case 'd': unit = 86400; digits.pop_back(); break;
    default: break;
  }
  // Nine digits at most keep both the conversion and the product in range: 999,999,999 days is
  // about 8.6e13 seconds, far below the 64-bit limit. A sign or a unit letter on its own is
  // refused here, a zero further down.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError(what + " must be a number of seconds, or a number with s, m, h or d");
  const int64_t seconds = std::stoll(digits) * unit;
  if (seconds <= 0 || seconds > kMaxValidity)
    throw UsageError(what + " must be more than 0 and at most ten years");
  return seconds;
}

int64_t ExpiryFromNow(int64_t seconds) { return static_cast<int64_t>(std::time(nullptr)) + seconds; }

// The same strings go into the signed statement and into the rows, so the two cannot differ in
// spelling. The result is not compressed; ResignHeadMain gzips it.
Bytes SignedHead(int32_t release, const std::string& build_id, const std::string& table_sha256_hex,
                 int64_t expires, const Bytes& secret_key) {
  // A repeated call returns 1, not an error, so only negative results count as failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  // The signing call takes a bare pointer and reads a fixed number of bytes, so a shorter key
  // would be read past its end.
  if (secret_key.size() != crypto_sign_SECRETKEYBYTES) throw std::runtime_error("bad secret key");
  const std::string release_text = std::to_string(release), expires_text = std::to_string(expires);
  const std::string statement = fmt::Statement(release_text, build_id, table_sha256_hex, expires_text);
  uint8_t sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const uint8_t*>(statement.data()),
                       statement.size(), secret_key.data());
  std::string head;
  tab_table_format::AppendRow(head, {fmt::BUILD_ID, build_id});
  tab_table_format::AppendRow(head, {fmt::RELEASE_NUMBER, release_text});
  tab_table_format::AppendRow(head, {fmt::TABLE_SHA256, table_sha256_hex});
  tab_table_format::AppendRow(head, {fmt::EXPIRES, expires_text});
  tab_table_format::AppendRow(head, {fmt::HEAD_SIGNATURE, ToHex(sig, sizeof sig)});
  return tab_table_format::Encode(head, "", {});
}

int ResignHeadMain(int argc, char** argv) {
  Args args(argc, argv, {"out", "secret-key", "release", "logic", "expires-in"}, {});
  if (args.Flag("help")) {
    std::cout << kHelp;
    return 0;
  }
  if (!args.Positional().empty()) throw UsageError("unexpected argument " + args.Positional()[0]);
  const fs::path out = args.Required("out");
  const std::string key_path =
      args.Has("secret-key") ? args.Value("secret-key") : DefaultSecretKeyPath();
  const std::string release_text = args.Required("release");
  // The length test comes before the conversion, so stoll cannot overflow; the comparison then
  // keeps the number within int32_t before the cast.
  if (release_text.empty() || release_text.size() > 10 ||
      release_text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoll(release_text) > 0x7fffffff)
    throw UsageError("--release must be a decimal number");
  const int32_t release = static_cast<int32_t>(std::stoll(release_text));
  const std::string logic = args.Value("logic", "sample");
  // The name becomes a folder in the path below, so separators, "." and ".." would lead to a
  // different folder.
  if (logic.empty() || logic.find_first_of("/\\") != std::string::npos || logic == "." || logic == "..")
    throw UsageError("--logic must be a plain name");
  const int64_t valid_for = ParseDuration(args.Value("expires-in", "7d"), "--expires-in");

  // The path uses the parsed number rather than the typed text, so "007" finds the folder 7.
  const fs::path dir = out / "Develop" / "Client" / "Build" / logic / std::to_string(release);
  const fs::path head_path = dir / "client_update_info_head.bin";
  // Inflated first because the head names the hash of the inflated table, not of the gzip file.
  const Bytes table = Gunzip(ReadFileBytes((dir / "client_update_info_table.bin").string()));
  GCTabTable old_head(Gunzip(ReadFileBytes(head_path.string())));
  // Column 0 of a head row is its key, and column 1 the value.
  const std::string build_id = old_head.GetHeadString(fmt::BUILD_ID, 1);
  const std::string sha = Sha256Hex(table);
  if (old_head.GetHeadString(fmt::RELEASE_NUMBER, 1) != std::to_string(release))
    throw std::runtime_error(head_path.string() + " is not the head of release " + release_text);
  // Without this comparison a table changed since the release would get a fresh, valid signature.
  if (old_head.GetHeadString(fmt::TABLE_SHA256, 1) != sha)
    throw std::runtime_error(head_path.string() + " does not name the served table's SHA-256");

  Bytes sk = ReadSecretKey(key_path);
  const int64_t expires = ExpiryFromNow(valid_for);
  Bytes head;
  // SignedHead can throw, for instance on a key of the wrong size, so the key is wiped on this
  // path as well as on the normal one. sodium_memzero is used because a plain memset of a dying
  // buffer may be optimised away.
  try {
    head = SignedHead(release, build_id, sha, expires, sk);
  } catch (...) {
    sodium_memzero(sk.data(), sk.size());
    throw;
  }
  sodium_memzero(sk.data(), sk.size());
  // Only the head file is replaced; the table and the release's files are not touched.
  WriteFileReplacing(head_path.string(), Gzip(head));
  std::cout << "resign-head: logic " << logic << ", release " << release << ", build " << build_id
            << ", expires " << expires << " -> " << head_path.string() << "\n";
  return 0;
}

}  // namespace gcpack
