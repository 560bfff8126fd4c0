/*
 * Builds one signed release as static files. ReleaseMain checks options and folders and obtains
 * the key, then fills a staging folder with copies of the source files, adding a table row for
 * each, and compiles Download.py into the table's tail. The order follows the dependencies: the
 * table needs the file digests, a derived build id needs the table's content, and the head signs
 * the SHA-256 of the finished table. The complete staging folder is then renamed into place and
 * the files beside it are written. A failure while staging leaves a former release of that number
 * as it was.
 */
#include "tools/gcpack/Release.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/config/TabTableFormat.h"
#include "tools/gcpack/Args.h"
#include "tools/gcpack/Keygen.h"
#include "tools/gcpack/PackUtil.h"
#include "tools/gcpack/UpdateHead.h"

namespace fs = std::filesystem;

namespace gcpack {
namespace {

const char kHelp[] =
    "usage: gcpack release --out DIR [--secret-key FILE] [options]\n"
    "\n"
    "Makes a complete update-server tree from a game folder: the network check file, the\n"
    "default release number, the gzip update head and update table, and the release's files,\n"
    "ready to serve as static files. The update head is signed with the Ed25519 secret key:\n"
    "it names the release, the table's build id and SHA-256, and the time it expires (renew\n"
    "it with `gcpack resign-head` before then). Download.py of the game folder is compiled\n"
    "with /usr/bin/python2.7 and becomes the table's tail, Download.pyc.\n"
    "\n"
    "  --out DIR              root of the tree to write (created when missing)\n"
    "  --secret-key FILE      secret key file made by `gcpack keygen` (default: your own\n"
    "                         key, ~/.config/gcpack/release.sk, or in $XDG_CONFIG_HOME/gcpack\n"
    "                         when that is set; made on first use with mode 0600 in a folder\n"
    "                         of mode 0700, reused after)\n"
    "  --game DIR             game folder (default: game)\n"
    "  --with DIR             also the files below DIR, by their paths inside it, as if they\n"
    "                         lay in the game folder (built data such as a map's blocks and\n"
    "                         bundles); repeatable; a path that two folders both hold is refused\n"
    "  --logic NAME           game logic: the release line on the server (default: sample)\n"
    "  --release N            release number (default: 1)\n"
    "  --default-release N    number written as the default release (default: the release)\n"
    "  --operator NAME        game operator the table names (default: empty, keep the client's)\n"
    "  --build-id ID          identity of the table (default: derived from its content)\n"
    "  --expires-in TIME      how long the head stays valid: seconds, or a number with s, m,\n"
    "                         h or d (default: 7d)\n"
    "\n"
    "Tree: OUT/Develop/Client/Build/ping.txt, .../LOGIC/default_release_number.bin,\n"
    ".../LOGIC/update_public_key.txt (the key the client checks the table with),\n"
    ".../LOGIC/RELEASE/client_update_info_head.bin, .../client_update_info_table.bin and\n"
    ".../LOGIC/RELEASE/files/PATH for every file of the release.\n";

const char kPython[] = "/usr/bin/python2.7";
const char kPingText[] = "ok\n";
const char kPublicKeyFileName[] = "update_public_key.txt";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A value that becomes a path component on the server: no separators, no dot names.
std::string PathComponent(const std::string& value, const std::string& what) {
  // The value goes into folder names and into the URL path alike, so ".." or a slash would lead
  // out of the build folder.
  if (value.empty() || value == "." || value == ".." || value.size() > 128)
    throw UsageError(what + " must be a plain name");
  for (char c : value) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) throw UsageError(what + " may hold only letters, digits, '_', '-' and '.'");
  }
  return value;
}

int32_t ReleaseNumber(const std::string& text, const std::string& what) {
  // Ten digits are enough for 2147483647 and keep std::stoll from overflowing; the next test then
  // refuses 2147483648 and up, while 0 and leading zeros pass ("007" becomes 7).
  if (text.empty() || text.size() > 10 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw UsageError(what + " must be a decimal number");
  long long v = std::stoll(text);
  if (v > 0x7fffffff) throw UsageError(what + " is larger than a 32-bit number");
  return static_cast<int32_t>(v);
}

// A field value the tab table can carry.
std::string TableValue(const std::string& value, const std::string& what) {
  if (value.find('\t') != std::string::npos || value.find('\n') != std::string::npos ||
      value.find('\r') != std::string::npos)
    throw UsageError(what + " may not hold TAB, CR or LF");
  return value;
}

struct ReleaseFile {
  std::string path;  // relative, "/"-separated
  fs::path source;
};

// Walks one source folder and returns what it publishes, sorted by path. Names that start with a
// dot, __pycache__ folders and compiled .pyc and .pyo files are left out. Links to files count as
// files, but the iterator does not descend into links to folders.
std::vector<ReleaseFile> ListReleaseFiles(const fs::path& game) {
  std::vector<ReleaseFile> files;
  auto it = fs::recursive_directory_iterator(game);
  for (auto end = fs::recursive_directory_iterator(); it != end; ++it) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      // Skipping the entry alone would not be enough: the iterator would still enter the folder on
      // its next step.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory() && name == "__pycache__") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    if (EndsWith(name, ".pyc") || EndsWith(name, ".pyo")) continue;
    std::string rel = fs::relative(it->path(), game).generic_string();
    // Matches only at the root of the folder being listed, for --with folders too; a Download.py
    // deeper down, such as lib/Download.py, is published like other files.
    if (rel == "Download.py") continue;
    TableValue(rel, "file name " + rel);
    files.push_back({rel, it->path()});
  }
  std::sort(files.begin(), files.end(),
            [](const ReleaseFile& a, const ReleaseFile& b) { return a.path < b.path; });
  return files;
}

// Download.py compiled by the interpreter the client embeds. The code object names
// "Download.py", not the build machine's path.
Bytes CompileDownload(const fs::path& source, const fs::path& work) {
  if (!fs::is_regular_file(source)) throw std::runtime_error(source.string() + ": no such file");
  if (::access(kPython, X_OK) != 0)
    throw std::runtime_error(std::string(kPython) + " is not installed");
  fs::path out = work / "Download.pyc";
  // -E ignores PYTHON* variables and -S skips the site module, so the developer's own setup has
  // less influence on the result. With doraise a syntax error raises and gives a nonzero exit code
  // instead of just a printed message.
  ProcessResult r = RunProcess(
      {kPython, "-E", "-S", "-c",
       "import py_compile, sys\n"
       "py_compile.compile(sys.argv[1], cfile=sys.argv[2], dfile='Download.py', doraise=True)\n",
       source.string(), out.string()});
  if (r.exit_code != 0) {
    std::string msg = r.output;
    while (!msg.empty() && msg.back() == '\n') msg.pop_back();
    size_t last = msg.rfind('\n');
    if (last != std::string::npos) msg = msg.substr(last + 1);
    throw std::runtime_error("cannot compile " + source.string() + ": " +
                             (msg.empty() ? "python2.7 failed" : msg));
  }
  Bytes pyc = ReadFileBytes(out.string());
  // work is the staging folder, so a file left here would be published with the release.
  fs::remove(out);
  // Python 2.7's magic number: a different interpreter would make a module the client
  // cannot load.
  static const uint8_t kMagic[4] = {0x03, 0xf3, 0x0d, 0x0a};
  if (pyc.size() < 8 || !std::equal(kMagic, kMagic + 4, pyc.begin()))
    throw std::runtime_error(std::string(kPython) + " did not write a Python 2.7 module");
  return pyc;
}

}  // namespace

int ReleaseMain(int argc, char** argv) {
  Args args(argc, argv,
            {"out", "secret-key", "game", "with", "logic", "release", "default-release", "operator",
             "build-id", "expires-in"},
            {});
  if (args.Flag("help")) {
    std::cout << kHelp;
    return 0;
  }
  if (!args.Positional().empty()) throw UsageError("unexpected argument " + args.Positional()[0]);
  const fs::path out = args.Required("out");
  const bool default_key = !args.Has("secret-key");
  const std::string key_path = default_key ? DefaultSecretKeyPath() : args.Value("secret-key");
  const fs::path game = args.Value("game", "game");
  const std::string logic = PathComponent(args.Value("logic", "sample"), "--logic");
  const int32_t release = ReleaseNumber(args.Value("release", "1"), "--release");
  const int32_t default_release =
      ReleaseNumber(args.Value("default-release", std::to_string(release)), "--default-release");
  const std::string op = TableValue(args.Value("operator", ""), "--operator");
  const int64_t valid_for = ParseDuration(args.Value("expires-in", "7d"), "--expires-in");
  // The game folder is always sources[0]; the file listing below relies on this and starts the
  // extra folders at 1.
  std::vector<fs::path> sources{game};
  for (const std::string& extra : args.All("with")) sources.emplace_back(extra);
  for (const fs::path& source : sources) {
    if (!fs::is_directory(source)) throw std::runtime_error(source.string() + ": not a folder");
    // A tree inside a source folder would be listed as part of the next release.
    const fs::path g = fs::weakly_canonical(source), o = fs::weakly_canonical(out);
    // Compares whole path components: with source /w/game, an out of /w/game/dist uses up g and is
    // refused, as is /w/game itself, while /w/game2 differs in the last name and passes.
    auto mismatch = std::mismatch(g.begin(), g.end(), o.begin(), o.end());
    if (mismatch.first == g.end())
      throw UsageError("--out may not lie inside " + std::string(source == game ? "the game folder" : source.string()));
  }

  bool key_created = false;
  // Comes after the checks above, so a mistyped option or folder caught there does not lead to a
  // new key file being made.
  Bytes sk = default_key ? UseDefaultSecretKey(key_path, key_created) : ReadSecretKey(key_path);
  uint8_t pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_ed25519_sk_to_pk(pk, sk.data());
  // Only where the secret is and its public half are said; the secret itself never is.
  if (key_created)
    std::cout << "release: made the signing key " << key_path
              << " (mode 0600, folder 0700; keep it private, later releases sign with it too),"
              << " public key " << ToHex(pk, sizeof pk) << "\n";
  else if (default_key)
    std::cout << "release: signing with the key " << key_path << ", public key "
              << ToHex(pk, sizeof pk) << "\n";
  const std::string build_root = "/Develop/Client/Build/";
  const std::string release_url = build_root + logic + "/" + std::to_string(release) + "/";
  const fs::path build_dir = out / "Develop" / "Client" / "Build";
  const fs::path logic_dir = build_dir / logic;
  const fs::path release_dir = logic_dir / std::to_string(release);
  fs::create_directories(logic_dir);
  // A sibling of the release folder, so the final rename stays within one file system; the process
  // id keeps two runs apart.
  const fs::path staging = logic_dir / ("." + std::to_string(release) + ".staging-" +
                                        std::to_string(::getpid()));
  fs::remove_all(staging);
  fs::create_directories(staging / "files");

  try {
    // Body: the release's files, copied as they are listed so size and digest match.
    std::string body;
    std::vector<ReleaseFile> files = ListReleaseFiles(game);
    for (size_t i = 1; i < sources.size(); ++i) {
      std::vector<ReleaseFile> more = ListReleaseFiles(sources[i]);
      files.insert(files.end(), more.begin(), more.end());
    }
    // Equal paths end up side by side, which is what the loop below needs to find duplicates.
    // Being stable, the sort keeps the order of sources, so the message names the earlier folder
    // first.
    std::stable_sort(files.begin(), files.end(),
                     [](const ReleaseFile& a, const ReleaseFile& b) { return a.path < b.path; });
    for (size_t i = 1; i < files.size(); ++i)
      if (files[i].path == files[i - 1].path)
        throw UsageError(files[i].path + " is in " + files[i - 1].source.string() + " and in " +
                         files[i].source.string());
    long long total = 0;
    for (const ReleaseFile& f : files) {
      Bytes content = ReadFileBytes(f.source.string());
      tab_table_format::AppendRow(
          body, {f.path, std::to_string(content.size()), Sha256Hex(content)});
      fs::path dest = staging / "files" / fs::path(f.path);
      fs::create_directories(dest.parent_path());
      WriteFileReplacing(dest.string(), content);
      total += static_cast<long long>(content.size());
    }
    Bytes tail = CompileDownload(game / "Download.py", staging);

    // The head rows without build_id, kept apart because a derived id is computed over them and
    // cannot be part of its own input.
    std::string rest;
    tab_table_format::AppendRow(rest, {"game_operator", op});
    tab_table_format::AppendRow(rest, {"game_logic", logic});
    tab_table_format::AppendRow(rest, {"release_number", std::to_string(release)});
    tab_table_format::AppendRow(rest, {"file_root", release_url + "files/"});
    std::string build_id = args.Value("build-id", "");
    if (build_id.empty()) {
      // Hashes the whole table as it would be without an id and keeps the first 16 of 64 hex
      // digits, so a changed file, operator or release number gives a new id. The tail counts as
      // well, and a .pyc holds its source's modification time, so touching Download.py changes the
      // id too.
      Bytes identity = tab_table_format::Encode(rest, body, tail);
      build_id = Sha256Hex(identity).substr(0, 16);
    }
    TableValue(build_id, "--build-id");
    std::string table_head;
    tab_table_format::AppendRow(table_head, {"build_id", build_id});
    table_head += rest;
    const Bytes table = tab_table_format::Encode(table_head, body, tail);

    // The digest covers the table before compression, so it has to be compared with the unpacked
    // table. The head can be made only now, because it fixes both the build id and this digest.
    const Bytes head = SignedHead(release, build_id, Sha256Hex(table), ExpiryFromNow(valid_for), sk);
    // The key is needed for nothing after this, so it is wiped before the remaining file work; the
    // handler below wipes it when something in this block throws earlier.
    sodium_memzero(sk.data(), sk.size());

    WriteFileReplacing((staging / "client_update_info_table.bin").string(), Gzip(table));
    WriteFileReplacing((staging / "client_update_info_head.bin").string(), Gzip(head));

    // rename cannot replace a folder that holds files, so the former release goes first, at a
    // point when the new one is complete.
    fs::remove_all(release_dir);
    fs::rename(staging, release_dir);
    WriteFileReplacing((build_dir / "ping.txt").string(), std::string(kPingText));
    // Rewritten on each run, so releasing 5 makes 5 the default unless --default-release says
    // otherwise. It follows the rename, so this run does not announce its release before the
    // folder is in place.
    WriteFileReplacing((logic_dir / "default_release_number.bin").string(),
                       std::to_string(default_release));
    // The public half of the signing key, for whoever configures a client for this tree
    // (gcdevserver --client-dir). Public: it only lets a client check the tables.
    WriteFileReplacing((logic_dir / kPublicKeyFileName).string(), ToHex(pk, sizeof pk) + "\n");
    std::cout << "release: logic " << logic << ", release " << release << ", build " << build_id
              << ", " << files.size() << " files, " << total << " bytes, table "
              << table.size() << " bytes -> " << release_dir.string() << "\n";
  } catch (...) {
    sodium_memzero(sk.data(), sk.size());
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, so the first error is the one
    // that gets out. After a successful rename the staging folder is gone and this does nothing,
    // leaving the new release in place.
    fs::remove_all(staging, ec);
    throw;
  }
  return 0;
}

}  // namespace gcpack
