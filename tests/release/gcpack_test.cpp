// The packing tool run as a user runs it: keygen, release and machine-info, checked with
// libsodium, zlib and the client's own tab table reader.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>

#include <string>
#include <vector>

#include "client/config/GCTabTable.h"
#include "client/config/UpdateSignature.h"
#include "tests/release/support/ReleaseTestSupport.h"

namespace {

GCTabTable Table(const std::string& bytes) { return GCTabTable(GCBytes(bytes.begin(), bytes.end())); }

// Counts newline characters, so a last line without one is not counted; an error of exactly one
// finished line gives 1.
size_t Lines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// Strips newlines and spaces from the end only, so that the hex text of a key file can be decoded
// or compared without its line ending.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// gtest builds a new fixture for each test, so each starts with its own temporary folder and the
// same small game tree. No keys exist until a test calls Keygen, which must come before Release,
// since Release passes sk() as the signing key.
class GcpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure.
    // Later tests in the same process get 1, hence the check for 0 or more.
    ASSERT_GE(sodium_init(), 0);
    // The value is computed when the module loads, so getting 42 back later shows that the packed
    // module's top level ran as well as its function.
    WriteFile(game("Download.py"),
              "VALUE = 41 + 1\n"
              "def download_call_by_c():\n    return VALUE\n");
    WriteFile(game("Client/main.py"), "print 'hello'\n");
    // The length is given because a C string would end at the leading zero byte; the nine bytes
    // run up to the "o".
    WriteFile(game("res/map.bin"), std::string("\0\1\2\xff zero\0", 9));
    // An empty file must still be listed and served, with size 0.
    WriteFile(game("res/empty.txt"), "");
    WriteFile(game("Client/main.pyc"), "stale");          // compiled files stay out
    WriteFile(game(".hidden/secret.txt"), "not shipped");  // so do dot names
    WriteFile(game(".editor.swp"), "x");
  }

  std::string game(const std::string& rel) const { return tmp / ("game/" + rel); }
  std::string sk() const { return tmp / "keys/release.sk"; }
  std::string pk() const { return tmp / "keys/release.pk"; }

  RunResult Gcpack(std::vector<std::string> args) {
    args.insert(args.begin(), Tool("gcpack"));
    return RunProgram(args);
  }
  // Being void lets this use ASSERT_EQ; a failure ends Keygen itself and marks the test as failed.
  void Keygen() {
    RunResult r = Gcpack({"keygen", sk(), pk()});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // The logic name slg and release number 7 set here are the ones in the Served("slg/7/...") paths
  // of the tests. Extra options go after the fixed ones.
  RunResult Release(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"release", "--game", tmp / "game", "--out", tmp / "www",
                                     "--secret-key", sk(), "--logic", "slg", "--release", "7"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Gcpack(args);
  }
  // This folder under --out mirrors the path in the table's file_root row, so a served file is
  // found where a client would ask for it.
  std::string Served(const std::string& rel) { return tmp / ("www/Develop/Client/Build/" + rel); }
  std::string PublicKey() { return FromHex(Trim(ReadFile(pk()))); }
  std::string PublicKeyHex() { return Trim(ReadFile(pk())); }
  // Reads the file anew on each call, so it shows a head that has just been re-signed, and a
  // caller may change the table it gets without affecting later calls.
  GCTabTable ServedHead() {
    return Table(Gunzip(ReadFile(Served("slg/7/client_update_info_head.bin"))));
  }
  // The served head as the client checks it.
  update_signature::Check CheckServedHead() {
    return update_signature::CheckUpdateHead(ServedHead(), PublicKeyHex());
  }

  TempDir tmp;
};

}  // namespace

TEST_F(GcpackTest, KeygenWritesAPairWithAPrivateSecretAndKeepsExistingKeys) {
  RunResult r = Gcpack({"keygen", sk(), pk()});
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(stat(sk().c_str(), &st), 0);
  // The mask drops the file type bits from st_mode; 0600 leaves read and write to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The key files hold hex text, so they are trimmed and decoded before their sizes are compared
  // with libsodium's.
  std::string secret = FromHex(Trim(ReadFile(sk())));
  std::string pub = PublicKey();
  ASSERT_EQ(secret.size(), size_t{crypto_sign_SECRETKEYBYTES});
  ASSERT_EQ(pub.size(), size_t{crypto_sign_PUBLICKEYBYTES});
  EXPECT_EQ(secret.substr(32), pub);  // libsodium's secret key ends with its public key
  EXPECT_EQ(r.out.find(Trim(ReadFile(sk()))), std::string::npos);  // never printed

  // A second run on the same paths must fail and leave the public key as it was; only --force,
  // below, replaces the pair.
  RunResult again = Gcpack({"keygen", sk(), pk()});
  EXPECT_NE(again.code, 0);
  EXPECT_EQ(Lines(again.err), 1u) << again.err;
  EXPECT_NE(again.err.find("exists"), std::string::npos);
  EXPECT_EQ(FromHex(Trim(ReadFile(pk()))), pub);

  ASSERT_EQ(Gcpack({"keygen", sk(), pk(), "--force"}).code, 0);
  EXPECT_NE(PublicKey(), pub);
}

TEST_F(GcpackTest, KeygenRefusesASecretGitWouldTrack) {
  std::string repo = tmp / "repo";
  // A fresh repository without commits is enough: what counts is that git would not ignore the
  // secret's path.
  ASSERT_EQ(RunProgram({"/usr/bin/git", "init", "-q", repo}).code, 0);
  RunResult r = Gcpack({"keygen", repo + "/release.sk", tmp / "r.pk"});
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("refusing"), std::string::npos);
  // The refusal has to come before the secret is written.
  EXPECT_FALSE(std::ifstream(repo + "/release.sk").good());

  // Once the folder is ignored, the same kind of path is accepted. The test does not create keys/
  // itself, so keygen has to.
  WriteFile(repo + "/.gitignore", "/keys/\n");
  RunResult ok = Gcpack({"keygen", repo + "/keys/release.sk", tmp / "r.pk"});
  EXPECT_EQ(ok.code, 0) << ok.err;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search moves on by one character, not by the length of part, so overlapping matches count
  // too; the messages counted below do not overlap themselves.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Without --secret-key a release signs with the developer's own key, made on first use.
TEST_F(GcpackTest, ReleaseWithoutAKeyMakesAPrivateDefaultKeyOnceAndReusesIt) {
  // HOME points into the temporary folder, so the developer's real default key is neither read nor
  // changed.
  const std::string home = tmp / "home", key = home + "/.config/gcpack/release.sk";
  // Builds one shell command line. Removing XDG_CONFIG_HOME keeps a setting inherited from the
  // machine from overriding HOME as the place for the key.
  auto release = [&](const std::string& out) {
    return "/usr/bin/env -u XDG_CONFIG_HOME HOME=" + home + " " + Tool("gcpack") +
           " release --game " + std::string(tmp / "game") + " --out " + out;
  };
  // Four first releases at once on a new machine: one key, made by one of them.
  std::string script;
  // Each command is put in the background, so the four overlap; the closing wait holds the shell
  // until they have all ended.
  for (int i = 0; i < 4; ++i) script += release(tmp / ("www" + std::to_string(i))) + " & ";
  RunResult first = RunProgram({"/bin/sh", "-c", script + "wait"});
  // A plain wait returns 0 whatever the background jobs returned, so success is judged by four
  // summary lines in the output, not by the exit code. The runs give neither --logic nor
  // --release, hence sample and 1.
  ASSERT_EQ(Count(first.out, "release: logic sample, release 1,"), 4u) << first.out << first.err;
  // One run reports making the key and the other three report using it; two makers would mean that
  // one had replaced the other's key.
  EXPECT_EQ(Count(first.out, "release: made the signing key " + key), 1u) << first.out;
  EXPECT_EQ(Count(first.out, "release: signing with the key " + key), 3u) << first.out;
  struct stat st {};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((home + "/.config/gcpack").c_str(), &st), 0);
  // The key's folder is closed to other users too, not just the key file.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string secret_hex = Trim(ReadFile(key));
  // The first 64 hex digits are the 32-byte seed, and the remaining 64 are the public key.
  const std::string public_hex = secret_hex.substr(64);  // libsodium's: seed, then public key
  // Every tree must publish the key that ended up on disk; a run that had signed with a key of its
  // own would differ here.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Trim(ReadFile(tmp / ("www" + std::to_string(i) +
                                   "/Develop/Client/Build/sample/update_public_key.txt"))),
              public_hex);
  EXPECT_EQ(Count(first.out, "public key " + public_hex), 4u) << first.out;
  EXPECT_EQ(first.out.find(secret_hex.substr(0, 64)), std::string::npos);  // the seed: never

  // Later: the same key, and resign-head finds it too.
  RunResult again = RunProgram({"/bin/sh", "-c", release(tmp / "www0")});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(Count(again.out, "signing with the key " + key + ", public key " + public_hex), 1u);
  // Neither --secret-key nor --logic is given, so resign-head has to arrive at the same defaults
  // as release.
  RunResult resign = RunProgram({"/usr/bin/env", "-u", "XDG_CONFIG_HOME", "HOME=" + home,
                                 Tool("gcpack"), "resign-head", "--out", tmp / "www0",
                                 "--release", "1"});
  EXPECT_EQ(resign.code, 0) << resign.err;

  // XDG_CONFIG_HOME, when set, is where the key goes.
  RunResult xdg = RunProgram({"/usr/bin/env", "XDG_CONFIG_HOME=" + std::string(tmp / "xdg"),
                              Tool("gcpack"), "release", "--game", tmp / "game", "--out",
                              tmp / "www_xdg"});
  ASSERT_EQ(xdg.code, 0) << xdg.err;
  EXPECT_TRUE(std::ifstream(tmp / "xdg/gcpack/release.sk").good());

  // A key others may read is refused, as is a release with nowhere to keep a key.
  ASSERT_EQ(chmod(key.c_str(), 0644), 0);
  RunResult shared = RunProgram({"/bin/sh", "-c", release(tmp / "www0")});
  EXPECT_EQ(shared.code, 1);
  EXPECT_EQ(Lines(shared.err), 1u) << shared.err;
  EXPECT_NE(shared.err.find("chmod 600"), std::string::npos) << shared.err;
  RunResult homeless = RunProgram({"/usr/bin/env", "-u", "XDG_CONFIG_HOME", "-u", "HOME",
                                   Tool("gcpack"), "release", "--game", tmp / "game", "--out",
                                   tmp / "www_none"});
  // Having no place for a key counts as a usage error, code 2, and the message names the option
  // that solves it; the unsuitable key file above gives 1.
  EXPECT_EQ(homeless.code, 2);
  EXPECT_NE(homeless.err.find("--secret-key"), std::string::npos) << homeless.err;
  EXPECT_FALSE(std::ifstream(tmp / "www_none/Develop/Client/Build/sample/default_release_number.bin").good());
}

TEST_F(GcpackTest, ReleaseTreeVerifiesAndItsFilesMatchTheirDigests) {
  Keygen();
  RunResult r = Release({"--operator", "op1"});
  ASSERT_EQ(r.code, 0) << r.err;

  EXPECT_FALSE(ReadFile(Served("ping.txt")).empty());
  // Without --default-release, the default is the number just released.
  EXPECT_EQ(ReadFile(Served("slg/default_release_number.bin")), "7");

  GCTabTable head = Table(Gunzip(ReadFile(Served("slg/7/client_update_info_head.bin"))));
  // The unpacked bytes are kept beside the parsed table because CheckTableAgainstHead works on the
  // bytes themselves.
  const std::string table_bytes = Gunzip(ReadFile(Served("slg/7/client_update_info_table.bin")));
  GCTabTable table = Table(table_bytes);

  // Index 1 is the value; index 0 of a row holds its key.
  const std::string build_id = head.GetHeadString("build_id", 1);
  EXPECT_FALSE(build_id.empty());
  // The head and the table carry the same build id, which ties the two files to one build.
  EXPECT_EQ(table.GetHeadString("build_id", 1), build_id);
  EXPECT_EQ(table.GetHeadString("game_logic", 1), "slg");
  EXPECT_EQ(table.GetHeadString("game_operator", 1), "op1");
  EXPECT_EQ(table.GetHeadString("file_root", 1), "/Develop/Client/Build/slg/7/files/");
  update_signature::Check check = update_signature::CheckUpdateHead(head, PublicKeyHex());
  ASSERT_TRUE(check.ok()) << check.reason;
  EXPECT_EQ(check.facts.release_number, 7);
  EXPECT_EQ(check.facts.build_id, build_id);
  // A head lasts a week by default. The clock is read after the release ran, so the expiry cannot
  // lie beyond now + week, and the 120 seconds below allow for the time the run took.
  const int64_t week = 7 * 24 * 3600, now = std::time(nullptr);
  EXPECT_LE(check.facts.expires, now + week);
  EXPECT_GE(check.facts.expires, now + week - 120);
  EXPECT_TRUE(update_signature::CheckTableAgainstHead(
                  reinterpret_cast<const uint8_t*>(table_bytes.data()), table_bytes.size(),
                  check.facts)
                  .ok());
  EXPECT_EQ(table.GetHeadString("release_number", 1), "7");

  // Every listed file is served with the listed size and digest, and matches its source.
  std::vector<std::string> expected = {"Client/main.py", "res/empty.txt", "res/map.bin"};
  // SetUp writes seven files. The .pyc and the two dot-named paths are left out and Download.py
  // travels in the tail, which leaves three; comparing the count catches an unexpected extra row.
  EXPECT_EQ(table.body.size(), expected.size());
  for (const std::string& path : expected) {
    SCOPED_TRACE(path);
    const GCTabTable::Row* row = table.GetBodyList(path);
    ASSERT_NE(row, nullptr);
    // A body row is the path, the size in decimal and the SHA-256 in hex.
    ASSERT_EQ(row->size(), 3u);
    std::string served = ReadFile(Served("slg/7/files/" + path));
    EXPECT_EQ(served, ReadFile(game(path)));
    EXPECT_EQ((*row)[1], std::to_string(served.size()));
    EXPECT_EQ((*row)[2], Sha256Hex(served));
  }
  EXPECT_EQ(table.GetBodyList("Download.py"), nullptr);

  // The tail is a Python 2.7 module the interpreter loads and runs.
  const GCBytes& tail = *table.GetTail();
  // A Python 2.7 compiled file opens with a four-byte magic number and a four-byte time, so more
  // than 8 bytes means that something follows the header.
  ASSERT_GT(tail.size(), 8u);
  EXPECT_EQ(std::string(tail.begin(), tail.begin() + 4), "\x03\xf3\r\n");
  WriteFile(tmp / "Download.pyc", std::string(tail.begin(), tail.end()));
  // -E makes Python ignore its PYTHON* environment variables, so the result does not depend on the
  // machine's settings. load_compiled runs the module before its function is called.
  RunResult py = RunProgram({"/usr/bin/python2.7", "-E", "-c",
                      "import imp, sys; m = imp.load_compiled('Download', sys.argv[1]); "
                      "print m.download_call_by_c(), m.__file__",
                      tmp / "Download.pyc"});
  EXPECT_EQ(py.code, 0) << py.err;
  // The module's file name follows the value, so only the start of the output is compared.
  EXPECT_EQ(py.out.substr(0, 3), "42 ");
}

TEST_F(GcpackTest, TamperedTableOrHeadOrKeyFailsVerification) {
  Keygen();
  ASSERT_EQ(Release().code, 0);
  update_signature::Check check = CheckServedHead();
  ASSERT_TRUE(check.ok()) << check.reason;
  const std::string table = Gunzip(ReadFile(Served("slg/7/client_update_info_table.bin")));
  // Checks a table against the facts of the untouched head, so a failure can only come from the
  // changed table bytes.
  auto table_ok = [&](const std::string& t) {
    return update_signature::CheckTableAgainstHead(reinterpret_cast<const uint8_t*>(t.data()),
                                                   t.size(), check.facts)
        .ok();
  };
  // The unchanged table must pass first, or the failures below would prove nothing.
  ASSERT_TRUE(table_ok(table));
  std::string body_changed = table;
  // Flips one bit in the middle and keeps the length the same; the next case changes the length
  // instead.
  body_changed[body_changed.size() / 2] ^= 0x01;
  EXPECT_FALSE(table_ok(body_changed));
  EXPECT_FALSE(table_ok(table + std::string(1, '\0')));  // appended bytes

  // Each signed row of the head, changed, breaks its signature.
  for (const char* key : {"build_id", "release_number", "table_sha256", "expires"}) {
    SCOPED_TRACE(key);
    // A new copy for each key, so only one row is altered at a time.
    GCTabTable head = ServedHead();
    std::string& value = head.head[key][1];
    // Swaps the last character for a 1, or for a 2 if it was 1 already, so the value surely
    // changes but keeps its length: release number 7 becomes 1. Digits stay digits, so the row
    // remains well formed and the signature is what fails.
    value = value == "1" ? "2" : (value.back() == '1' ? value.substr(0, value.size() - 1) + "2"
                                                       : value.substr(0, value.size() - 1) + "1");
    EXPECT_EQ(update_signature::CheckUpdateHead(head, PublicKeyHex()).verdict,
              update_signature::Verdict::BadSignature);
  }
  // The head is intact here, but it is checked with the public key of an unrelated pair.
  ASSERT_EQ(Gcpack({"keygen", tmp / "other.sk", tmp / "other.pk"}).code, 0);
  EXPECT_EQ(update_signature::CheckUpdateHead(ServedHead(), Trim(ReadFile(tmp / "other.pk"))).verdict,
            update_signature::Verdict::BadSignature);
}

// An operator renews a head before it expires, without rebuilding the release.
TEST_F(GcpackTest, HeadValidityAndResigningAHead) {
  Keygen();
  ASSERT_EQ(Release({"--expires-in", "2h"}).code, 0);
  update_signature::Check first = CheckServedHead();
  ASSERT_TRUE(first.ok()) << first.reason;
  // Read after the release but before the re-signing. The 2h expiry is therefore at most now +
  // 7200, while the renewed one may lie past now + 30 days and gets only a lower bound.
  const int64_t now = std::time(nullptr);
  EXPECT_LE(first.facts.expires, now + 7200);
  EXPECT_GE(first.facts.expires, now + 7200 - 120);
  // The served, still compressed bytes are kept, to show that re-signing leaves the table file
  // untouched.
  const std::string table_before = ReadFile(Served("slg/7/client_update_info_table.bin"));

  RunResult r = Gcpack({"resign-head", "--out", tmp / "www", "--secret-key", sk(), "--logic", "slg",
                        "--release", "7", "--expires-in", "30d"});
  ASSERT_EQ(r.code, 0) << r.err;
  update_signature::Check renewed = CheckServedHead();
  ASSERT_TRUE(renewed.ok()) << renewed.reason;
  EXPECT_GE(renewed.facts.expires, now + 30 * 86400 - 120);
  // Renewal moves the expiry only; the build and the table it names stay the same.
  EXPECT_EQ(renewed.facts.build_id, first.facts.build_id);
  EXPECT_EQ(renewed.facts.table_sha256, first.facts.table_sha256);
  EXPECT_EQ(ReadFile(Served("slg/7/client_update_info_table.bin")), table_before);

  // A head that no longer names its served table is not renewed.
  WriteFile(Served("slg/7/client_update_info_table.bin"), Gzip("another table"));
  r = Gcpack({"resign-head", "--out", tmp / "www", "--secret-key", sk(), "--logic", "slg",
              "--release", "7"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("does not name the served table's SHA-256"), std::string::npos) << r.err;

  // Zero, a negative, an unknown unit and an empty value are refused, and so is 4000d, which is
  // written just like the accepted 30d and so fails for its length.
  for (const char* bad : {"0", "-5", "7x", "", "20y", "4000d"}) {
    SCOPED_TRACE(bad);
    RunResult u = Release({"--expires-in", bad});
    EXPECT_EQ(u.code, 2);
    EXPECT_NE(u.err.find("--expires-in"), std::string::npos) << u.err;
  }
}

TEST_F(GcpackTest, ReleaseOptionsAndAReleaseReplacingTheSameNumber) {
  Keygen();
  // The default may name another release than the one being built: 5 here, while the files go
  // under 7.
  ASSERT_EQ(Release({"--build-id", "b-1", "--default-release", "5"}).code, 0);
  EXPECT_EQ(ReadFile(Served("slg/default_release_number.bin")), "5");
  GCTabTable head = Table(Gunzip(ReadFile(Served("slg/7/client_update_info_head.bin"))));
  EXPECT_EQ(head.GetHeadString("build_id", 1), "b-1");

  // Rebuilt with a file gone and one changed: the old release folder does not linger.
  std::remove(game("res/map.bin").c_str());
  WriteFile(game("res/empty.txt"), "now full");
  ASSERT_EQ(Release().code, 0);
  GCTabTable table = Table(Gunzip(ReadFile(Served("slg/7/client_update_info_table.bin"))));
  EXPECT_EQ(table.GetBodyList("res/map.bin"), nullptr);
  EXPECT_FALSE(std::ifstream(Served("slg/7/files/res/map.bin")).good());
  // Column 2 is the digest, which must belong to the new content and not to the empty file it
  // replaced.
  EXPECT_EQ((*table.GetBodyList("res/empty.txt"))[2], Sha256Hex("now full"));
  // A build id given once does not carry over: without --build-id, the rebuild gets a different
  // one. The operator is likewise empty when not given.
  EXPECT_NE(table.GetHeadString("build_id", 1), "b-1");
  EXPECT_EQ(table.GetHeadString("game_operator", 1), "");

  // Built data from another folder joins the release by its paths inside that folder.
  WriteFile(tmp / "built/map/blocks/b_0.bytes", "blocks");
  // Dot names are left out of a --with folder just as they are from the game folder.
  WriteFile(tmp / "built/map/.stamp", "");
  ASSERT_EQ(Release({"--with", tmp / "built"}).code, 0);
  table = Table(Gunzip(ReadFile(Served("slg/7/client_update_info_table.bin"))));
  ASSERT_NE(table.GetBodyList("map/blocks/b_0.bytes"), nullptr);
  EXPECT_EQ((*table.GetBodyList("map/blocks/b_0.bytes"))[2], Sha256Hex("blocks"));
  EXPECT_EQ(ReadFile(Served("slg/7/files/map/blocks/b_0.bytes")), "blocks");
  EXPECT_EQ(table.GetBodyList("map/.stamp"), nullptr);
  // The game's own files are still listed beside the added ones.
  EXPECT_NE(table.GetBodyList("res/empty.txt"), nullptr);
}

TEST_F(GcpackTest, ErrorsAreOneLineAndNonZero) {
  Keygen();
  // This is valid hex but decodes to 2 bytes, far short of a secret key's 64.
  WriteFile(tmp / "bad.sk", "abcd\n");
  WriteFile(tmp / "broken/Download.py", "def broken(:\n");
  WriteFile(tmp / "nodownload/a.py", "x = 1\n");
  WriteFile(tmp / "extra/x.txt", "x\n");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::string out = tmp / "www";
  // Each case is meant to have one fault. The bad machine id, for example, sits in an entry with
  // all 9 fields, so the field count cannot be what stops it. Passing the game folder to --with as
  // well makes the same paths turn up twice.
  std::vector<Case> cases = {
      {{"release", "--secret-key", sk()}, "--out is required"},
      {{"release", "--out", out, "--secret-key", sk(), "--game", tmp / "none"}, "not a folder"},
      {{"release", "--out", out, "--secret-key", sk(), "--game", tmp / "nodownload"}, "Download.py"},
      {{"release", "--out", out, "--secret-key", sk(), "--game", tmp / "broken"}, "cannot compile"},
      {{"release", "--out", out, "--secret-key", tmp / "bad.sk", "--game", tmp / "game"}, "secret key"},
      {{"release", "--out", out, "--secret-key", sk(), "--logic", "../up"}, "--logic"},
      {{"release", "--out", out, "--secret-key", sk(), "--release", "x7"}, "--release"},
      {{"release", "--out", tmp / "game/www", "--secret-key", sk(), "--game", tmp / "game"}, "inside"},
      {{"release", "--out", tmp / "extra/www", "--secret-key", sk(), "--game", tmp / "game", "--with",
        tmp / "extra"},
       "inside"},
      {{"release", "--out", out, "--secret-key", sk(), "--game", tmp / "game", "--with", tmp / "game"}, " is in "},
      {{"release", "--bogus"}, "unknown option --bogus"},
      {{"keygen", sk()}, "expected"},
      {{"machine-info", tmp / "m.bin", "Android|1|name"}, "expected 9"},
      {{"machine-info", tmp / "m.bin", "Android|x|n|||w|en|h:1|"}, "machine id"},
      {{"machine-info", tmp / "m.bin", "Android|1|n|||w|en|nohost|"}, "HOST:PORT"},
      {{"nosuch"}, "unknown subcommand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.says);
    RunResult r = Gcpack(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Nothing half-made was left behind by the failed releases.
  EXPECT_FALSE(std::ifstream(out + "/Develop/Client/Build/sample/default_release_number.bin").good());
}

TEST_F(GcpackTest, HelpForEachSubcommand) {
  for (const char* sub : {"keygen", "release", "machine-info"}) {
    RunResult r = Gcpack({sub, "--help"});
    EXPECT_EQ(r.code, 0) << sub;
    // rfind with position 0 can match only at the very start, so this checks that the help begins
    // with its usage line.
    EXPECT_EQ(r.out.rfind(std::string("usage: gcpack ") + sub, 0), 0u) << r.out;
  }
  RunResult r = Gcpack({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("release"), std::string::npos);
}

// Each argument becomes one row, split at the bars, with its first field as the key.
TEST_F(GcpackTest, MachineInfoFileReadsBackThroughTheTabTable) {
  RunResult r = Gcpack({"machine-info", tmp / "info.bin",
                        "Android|3|devbox||slg|w1|en|127.0.0.1:11080|127.0.0.1",
                        "dev-42|9|phone|op|slg|w2|zh|127.0.0.1:8000|"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Unlike a release's head and table, this file is read without unpacking.
  GCTabTable t = Table(ReadFile(tmp / "info.bin"));
  EXPECT_TRUE(t.head.empty());
  ASSERT_NE(t.GetBodyList("Android"), nullptr);
  // The empty fourth field stays in place, so the fields after it keep their positions.
  EXPECT_EQ(*t.GetBodyList("Android"),
            (GCTabTable::Row{"Android", "3", "devbox", "", "slg", "w1", "en", "127.0.0.1:11080",
                             "127.0.0.1"}));
  ASSERT_NE(t.GetBodyList("dev-42"), nullptr);
  EXPECT_EQ(t.GetBodyList("dev-42")->size(), 9u);
  // The bar at the end of the argument still makes a ninth, empty field.
  EXPECT_EQ((*t.GetBodyList("dev-42"))[8], "");
}
