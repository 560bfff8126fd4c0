/*
 * Makes Ed25519 key pairs, stores them as hexadecimal text and reads them back. KeygenMain writes
 * a pair to two named files, while UseDefaultSecretKey creates a secret key on first use, normally
 * at the path from DefaultSecretKeyPath, and then loads it. Both refuse a path git could pick up
 * before they create a folder or key, and both wipe the secret's text once it is written or the
 * write fails. Loading goes through ReadSecretKey, which checks that the two halves of the key
 * belong together.
 */
#include "tools/gcpack/Keygen.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "tools/gcpack/Args.h"

namespace fs = std::filesystem;

namespace gcpack {
namespace {

const char kHelp[] =
    "usage: gcpack keygen SECRET_KEY_FILE PUBLIC_KEY_FILE [--force]\n"
    "\n"
    "Makes an Ed25519 key pair (libsodium) for signing update tables and writes each key as\n"
    "hexadecimal text. The secret key file gets mode 0600. Keep it out of the repository:\n"
    "the command refuses a secret key path inside a git work tree unless git ignores it.\n"
    "Missing folders are created.\n"
    "\n"
    "  --force   replace existing key files (otherwise an existing file is an error)\n";

// Strips line ends and spaces from the end only, such as the newline the key files are written
// with; the rest goes to FromHex as it is.
std::string Trimmed(const Bytes& b) {
  std::string s(b.begin(), b.end());
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// The git work tree holding path's folder, or "" when there is none.
fs::path EnclosingWorkTree(const fs::path& path) {
  std::error_code ec;
  // weakly_canonical resolves links and ".." in the part of the path that exists, so the key file
  // itself need not exist yet.
  fs::path dir = fs::weakly_canonical(fs::absolute(path), ec).parent_path();
  for (fs::path d = dir; !d.empty(); d = d.parent_path()) {
    // Tests for existence, not for a folder, because .git is a plain file in linked work trees and
    // submodules.
    if (fs::exists(d / ".git", ec)) return d;
    // The root is its own parent, so without this stop the walk would never end.
    if (d == d.root_path()) break;
  }
  return {};
}

// A secret written inside a work tree must be one git ignores, or a plain "git add ." would
// put it in the repository.
void RefuseTrackableSecret(const std::string& path) {
  fs::path tree = EnclosingWorkTree(path);
  if (tree.empty()) return;
  fs::path abs = fs::weakly_canonical(fs::absolute(path));
  ProcessResult r;
  try {
    // With -q the answer is the exit code alone: 0 means ignored, 1 not ignored, and higher values
    // an error. Only 0 lets the key be written. The path is absolute because -C changes the folder
    // git works in.
    r = RunProcess({"/usr/bin/git", "-C", tree.string(), "check-ignore", "-q", abs.string()});
  } catch (const std::exception&) {
    r.exit_code = -1;  // cannot tell: refuse below
  }
  if (r.exit_code == 0) return;
  throw std::runtime_error("refusing to write the secret key " + path +
                           " inside the git work tree " + tree.string() +
                           " where git does not ignore it; choose a path outside the repository");
}

// A fresh key pair as the key files' text; the caller wipes the secret when done.
void NewKeyPair(std::string& secret_hex, std::string& public_hex) {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure and
  // repeated calls do no harm.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  secret_hex = ToHex(sk, sizeof sk) + "\n";
  // sodium_memzero is used because a compiler may drop a plain memset on a buffer that is not read
  // again.
  sodium_memzero(sk, sizeof sk);
  // No newline here, unlike the secret: KeygenMain prints this text inside a line and adds the
  // newline when it writes the file.
  public_hex = ToHex(pk, sizeof pk);
}

// A secret others can read is no secret, and one others can replace signs their releases.
void RefuseSharedSecret(const fs::path& file) {
  struct stat st {};
  const fs::path dir = file.parent_path();
  if (::stat(dir.c_str(), &st) != 0)
    throw std::runtime_error("cannot read " + dir.string() + ": " + std::strerror(errno));
  // Write access to the folder is enough to swap the file, so group and other write bits are
  // refused: 0755 passes, but 0775 & 022 leaves 020 and fails.
  if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
    throw std::runtime_error("the key folder " + dir.string() +
                             " may be changed by other users: chmod 700 it");
  if (::stat(file.c_str(), &st) != 0)
    throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
  // The file is held to more than its folder, with no group or other bits at all: 0600 and 0400
  // pass, 0640 fails.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    throw std::runtime_error("the secret key " + file.string() +
                             " may be read or changed by other users: chmod 600 it");
}

}  // namespace

// Only builds the path and creates nothing. With HOME=/home/u and no XDG_CONFIG_HOME it gives
// /home/u/.config/gcpack/release.sk.
std::string DefaultSecretKeyPath() {
  fs::path base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config && config[0] == '/') {  // a relative value is ignored, as the convention asks
    base = config;
  } else if (home && home[0] == '/') {
    base = fs::path(home) / ".config";
  } else {
    throw UsageError("no home folder for the default signing key (HOME is not set): "
                     "name a key with --secret-key");
  }
  return (base / "gcpack" / "release.sk").string();
}

Bytes UseDefaultSecretKey(const std::string& path, bool& created) {
  const fs::path file(path), dir = file.parent_path();
  created = false;
  if (!fs::exists(file)) {
    RefuseTrackableSecret(path);
    fs::create_directories(dir.parent_path());
    // Sets the mode at creation, so the last folder never has wider rights for a moment. EEXIST is
    // accepted because the folder may be there already; RefuseSharedSecret judges its rights
    // below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create " + dir.string() + ": " + std::strerror(errno));
    std::string secret_hex, public_hex;
    NewKeyPair(secret_hex, public_hex);
    try {
      // Two releases started at once on a new machine end up signing with the same key.
      created = WriteFileOnce(path, secret_hex, 0600);
    } catch (...) {
      sodium_memzero(&secret_hex[0], secret_hex.size());
      throw;
    }
    sodium_memzero(&secret_hex[0], secret_hex.size());
  }
  // Checks old and new keys alike. The key is then read from the file and not kept from memory, so
  // a run that found another's key there signs with that one.
  RefuseSharedSecret(file);
  return ReadSecretKey(path);
}

Bytes ReadSecretKey(const std::string& path) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  Bytes sk = FromHex(Trimmed(ReadFileBytes(path)), crypto_sign_SECRETKEYBYTES,
                     "secret key file " + path);
  uint8_t pk[crypto_sign_PUBLICKEYBYTES], seed[crypto_sign_SEEDBYTES];
  uint8_t pk2[crypto_sign_PUBLICKEYBYTES], sk2[crypto_sign_SECRETKEYBYTES];
  // libsodium's secret key is the 32-byte seed followed by the public key. Deriving the pair again
  // from the seed and comparing public keys shows damage that a length check would miss.
  crypto_sign_ed25519_sk_to_seed(seed, sk.data());
  crypto_sign_ed25519_sk_to_pk(pk, sk.data());
  crypto_sign_seed_keypair(pk2, sk2, seed);
  bool ok = sodium_memcmp(pk, pk2, sizeof pk) == 0;
  // Cleared before the result is acted on, so the throw below leaves no seed behind in these
  // buffers.
  sodium_memzero(seed, sizeof seed);
  sodium_memzero(sk2, sizeof sk2);
  if (!ok) throw std::runtime_error("secret key file " + path + " is not a valid Ed25519 secret key");
  return sk;
}

Bytes ReadPublicKey(const std::string& path) {
  return FromHex(Trimmed(ReadFileBytes(path)), crypto_sign_PUBLICKEYBYTES,
                 "public key file " + path);
}

int KeygenMain(int argc, char** argv) {
  Args args(argc, argv, {}, {"force"});
  if (args.Flag("help")) {
    std::cout << kHelp;
    return 0;
  }
  if (args.Positional().size() != 2)
    throw UsageError("expected SECRET_KEY_FILE and PUBLIC_KEY_FILE");
  const std::string secret_path = args.Positional()[0], public_path = args.Positional()[1];
  // Compares normalized text, which works before either file exists: "keys/../a" and "a" count as
  // the same.
  if (fs::absolute(secret_path).lexically_normal() == fs::absolute(public_path).lexically_normal())
    throw UsageError("the secret and public key files must differ");
  // Both files are checked before either is written, so an existing public key file cannot leave a
  // new secret key behind without its partner.
  if (!args.Flag("force")) {
    for (const std::string& p : {secret_path, public_path})
      if (fs::exists(p)) throw std::runtime_error(p + " exists (use --force to replace it)");
  }
  RefuseTrackableSecret(secret_path);
  for (const std::string& p : {secret_path, public_path}) {
    fs::path dir = fs::absolute(p).parent_path();
    if (!fs::exists(dir)) {
      fs::create_directories(dir);
      // Tightens only a folder created here; an existing one keeps its rights. The secret path
      // comes first in the list, so a missing folder shared by both files is still made private.
      if (p == secret_path) fs::permissions(dir, fs::perms::owner_all);  // a folder of its own
    }
  }
  std::string sk_hex, pk_hex;
  NewKeyPair(sk_hex, pk_hex);
  try {
    WriteFileReplacing(secret_path, sk_hex, 0600);
  } catch (...) {
    sodium_memzero(&sk_hex[0], sk_hex.size());
    throw;
  }
  sodium_memzero(&sk_hex[0], sk_hex.size());
  // Comes after the secret key, so a failure to write that one leaves an existing public key file
  // as it was.
  WriteFileReplacing(public_path, pk_hex + "\n", 0644);
  std::cout << "keygen: public key " << pk_hex << " -> " << public_path << ", secret key -> "
            << secret_path << " (mode 0600)\n";
  return 0;
}

}  // namespace gcpack
