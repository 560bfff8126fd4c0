// The development servers run as the demo runs them, on loopback ports they pick, and are
// spoken to as the client speaks to them: HTTP with libcurl, the log channel's and the game
// connection's frames over plain sockets.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/config/GCTabTable.h"
#include "client/config/UpdateSignature.h"
#include "tests/release/support/ReleaseTestSupport.h"
#include "tools/gcdevserver/GameProtocol.h"

using nlohmann::json;

namespace {

// The status stays 0 when no answer came, so a failed transfer cannot be taken for an HTTP status.
struct Response {
  long status = 0;
  std::string body;
};

// libcurl may deliver a body in several pieces, so each is appended with its length, which also
// keeps NUL bytes. Returning fewer bytes than were offered would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

Response Fetch(const std::string& url) {
  Response r;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  // Without this option libcurl resolves ".." itself before sending, and the request for a path
  // outside the tree would never reach the server in that form.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_cleanup(curl);
  return r;
}

// A blocking loopback client whose reads give up after 5 s.
class Peer {
 public:
  // A constructor cannot use the ASSERT macros, which return from the function, so the outcome is
  // kept for connected() and the test checks it.
  explicit Peer(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Peer() { close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion. Without it
    // SIGPIPE could end the whole test program.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Exactly n bytes, or fewer when the peer closed or went quiet.
  std::string Read(size_t n) {
    std::string out;
    char buf[65536];
    // TCP keeps no frame borders: one recv may bring part of a frame or the start of the next.
    // Asking for no more than is still missing leaves later bytes in the socket for the next call.
    while (out.size() < n) {
      ssize_t r = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
      if (r <= 0) break;
      out.append(buf, static_cast<size_t>(r));
    }
    return out;
  }
  // One log channel frame's text; "<none>" when no whole frame came.
  std::string ReadLogFrame() {
    std::string head = Read(4);
    if (head.size() < 4) return "<none>";
    uint32_t n = 0;
    // The length is little-endian and counts its own four bytes: "gm level 9" has 10 characters,
    // so the head is 0E 00 00 00. The cast to uint8_t stops bytes from 0x80 up from being
    // sign-extended.
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(head[i])) << (8 * i);
    EXPECT_LT(n, 65536u);  // the client's socket layer reads two bytes of length
    // Below 4 the subtraction n - 4 would wrap around to a huge unsigned count.
    if (n < 4) return "<bad>";
    std::string text = Read(n - 4);
    return text.size() == n - 4 ? text : "<none>";
  }
  // One game frame: type and body; type 0 when none came.
  std::pair<uint16_t, std::string> ReadGameFrame() {
    std::string head = Read(4);
    if (head.size() < 4) return {0, ""};
    const uint8_t* h = reinterpret_cast<const uint8_t*>(head.data());
    // As in the log channel the length includes the four-byte head, but here length and type share
    // those four bytes.
    uint16_t n = frame_format::FrameLength(h);
    std::string body = Read(n - 4);
    return {frame_format::FrameType(h), body};
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The counterpart of ReadLogFrame: "ping\n" has 5 bytes, so its frame starts with 09 00 00 00.
std::string LogFrame(const std::string& text) {
  uint32_t n = static_cast<uint32_t>(text.size() + 4);
  std::string f(4, '\0');
  for (int i = 0; i < 4; ++i) f[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  return f + text;
}

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 1 when the library is already initialised, as it is from the second test
    // on in one process, so only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    WriteFile(tmp / "game/Download.py", "def download_call_by_c():\n    pass\n");
    WriteFile(tmp / "game/Client/start.py", "START = 1\n");
    WriteFile(tmp / "game/res/blob.bin", std::string(70000, '\x5a'));
    // The key pair has to exist before the release command, which is given the secret key. The
    // public key is what the table test later checks the release with.
    ASSERT_EQ(RunProgram({Tool("gcpack"), "keygen", tmp / "k/sk", tmp / "k/pk"}).code, 0);
    RunResult r = RunProgram({Tool("gcpack"), "release", "--game", tmp / "game", "--out",
                              tmp / "www", "--secret-key", tmp / "k/sk", "--logic", "slg",
                              "--release", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(RunProgram({Tool("gcpack"), "machine-info", tmp / "info.bin",
                          "Android|1|dev||slg|1|en|127.0.0.1:1|"})
                  .code,
              0);
  }

  // Port 0 lets the system choose free ports, so the real numbers are known only from the first
  // line the server prints. Reading that line also makes the test wait until the ports are there.
  // Options in extra go after the standard ones.
  void Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {Tool("gcdevserver"), "--http-port", "0", "--log-port", "0",
                                     "--game-port", "0", "--root", tmp / "www",
                                     "--machine-info", tmp / "info.bin", "--record",
                                     tmp / "record.jsonl"};
    args.insert(args.end(), extra.begin(), extra.end());
    server.reset(new ChildProcess(args));
    std::string line;
    ASSERT_TRUE(server->ReadLine(line)) << server->Stderr();
    json ports = json::parse(line);
    ASSERT_EQ(ports["kind"], "ports");
    EXPECT_EQ(ports["bind"], "127.0.0.1");
    http = ports["http"];
    log = ports["log"];
    game = ports["game"];
    ASSERT_GT(http, 0);
    ASSERT_GT(log, 0);
    ASSERT_GT(game, 0);
  }
  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(http) + path; }
  // The next event of kind on standard output.
  json Event(const std::string& kind) {
    std::string line;
    while (server->ReadLine(line)) {
      json e = json::parse(line);
      if (e["kind"] == kind) return e;
    }
    return json{{"kind", "<none>"}};
  }

  // Members are destroyed in reverse order, so the server object goes before the folder it works
  // in.
  TempDir tmp;
  std::unique_ptr<ChildProcess> server;
  int http = 0, log = 0, game = 0;
};

// The field order is part of the message: account first, then token.
std::string Login(const std::string& account, const std::string& token) {
  return game_protocol::Writer().Str(account).Str(token).Frame(game_protocol::LOGIN);
}

}  // namespace

TEST_F(DevServerTest, ServesTheReleaseTreeWithAVerifiableTable) {
  Start();
  const std::string base = "/Develop/Client/Build/";
  EXPECT_EQ(Fetch(Url(base + "ping.txt")).status, 200);
  // The query is not part of the file name: the same file must be found whatever follows the
  // question mark.
  Response number = Fetch(Url(base + "slg/default_release_number.bin?r=123"));  // random query
  EXPECT_EQ(number.status, 200);
  EXPECT_EQ(number.body, "3");
  Response head = Fetch(Url(base + "slg/3/client_update_info_head.bin"));
  Response table = Fetch(Url(base + "slg/3/client_update_info_table.bin"));
  ASSERT_EQ(head.status, 200);
  ASSERT_EQ(table.status, 200);
  EXPECT_EQ(head.body, ReadFile(tmp / "www/Develop/Client/Build/slg/3/client_update_info_head.bin"));

  // The client's view: inflate both, check the head, then the table against it.
  const std::string head_bytes = Gunzip(head.body), table_bytes = Gunzip(table.body);
  GCTabTable head_table(GCBytes(head_bytes.begin(), head_bytes.end()));
  GCTabTable t(GCBytes(table_bytes.begin(), table_bytes.end()));
  update_signature::Check check =
      update_signature::CheckUpdateHead(head_table, ReadFile(tmp / "k/pk").substr(0, 64));
  // The facts used in the next check come from the head, so the test stops here if the head was
  // not accepted.
  ASSERT_TRUE(check.ok()) << check.reason;
  EXPECT_EQ(check.facts.release_number, 3);
  EXPECT_TRUE(update_signature::CheckTableAgainstHead(
                  reinterpret_cast<const uint8_t*>(table_bytes.data()), table_bytes.size(),
                  check.facts)
                  .ok());

  // Every file the table lists is served under its file root, as listed.
  const std::string root = t.GetHeadString("file_root", 1);
  ASSERT_EQ(t.body.size(), 2u);
  for (const auto& [path, row] : t.body) {
    SCOPED_TRACE(path);
    Response f = Fetch(Url(root + path));
    EXPECT_EQ(f.status, 200);
    // Column 1 holds the size as decimal text and column 2 the SHA-256 as hex, so the bytes served
    // are compared with the table and not just with the files on disk.
    EXPECT_EQ(std::to_string(f.body.size()), row[1]);
    EXPECT_EQ(Sha256Hex(f.body), row[2]);
  }

  for (const char* path : {"/qv11_machine_info.bin", "/Web/qv11_machine_info.bin"}) {
    Response info = Fetch(Url(path));
    EXPECT_EQ(info.status, 200) << path;
    EXPECT_EQ(info.body, ReadFile(tmp / "info.bin")) << path;
  }
  EXPECT_EQ(Fetch(Url("/public_ip")).body, "127.0.0.1");
  EXPECT_EQ(Fetch(Url(base + "slg/3/missing.bin")).status, 404);
  // The base path is three folders deep, so three ".." reach the served root and the fourth leaves
  // it. The rest, k/sk, names a file that exists, so the 404 comes from the refusal and not from a
  // missing file.
  EXPECT_EQ(Fetch(Url(base + "../../../../k/sk")).status, 404);  // nothing outside the tree

  // Requests are recorded once answered, by the server's worker threads: the order of the
  // lines need not be the order of the requests.
  json e;
  do {
    e = Event("http");
  } while (e["kind"] == "http" && e["path"] != base + "ping.txt");
  EXPECT_EQ(e["path"], base + "ping.txt");
  EXPECT_EQ(e["status"], 200);
}

TEST_F(DevServerTest, RecordsJoinStepsAndWarningsToStdoutAndTheRecordFile) {
  Start({"--public-ip", "203.0.113.9"});
  // %2D decodes to "-", and the step arrives as a JSON number, while the fields of a warning
  // further down stay strings.
  EXPECT_EQ(Fetch(Url("/join_step?device_id=dev%2D1&join_step=30")).status, 200);
  json step = Event("join_step");
  EXPECT_EQ(step["device_id"], "dev-1");
  EXPECT_EQ(step["join_step"], 30);

  // As the client escapes it: reserved characters of the text itself stay as they are.
  const std::string warn_text = "GE_EXC, read count(3) a=b&c <x>";
  char* escaped_text = curl_easy_escape(nullptr, "GE_EXC, read count(3) a", 0);
  // The text after warn= holds a raw "=" and "&". Splitting at every "&" would end the warning at
  // "a=b", so warn has to be the last parameter and run to the end of the query.
  const std::string query = "compile_time=2024-01-02%2003:04&release_number=3&role_id=77&season_id=2"
                            "&warn=" + std::string(escaped_text) + "=b&c%20%3Cx%3E";
  // The string belongs to libcurl and needs curl_free. It was copied into query above, so it can
  // go now.
  curl_free(escaped_text);
  EXPECT_EQ(Fetch(Url("/warn_report?" + query)).status, 200);
  json warn = Event("warn");
  EXPECT_EQ(warn["warn"], warn_text);
  EXPECT_EQ(warn["compile_time"], "2024-01-02 03:04");
  EXPECT_EQ(warn["release_number"], "3");
  EXPECT_EQ(warn["role_id"], "77");
  EXPECT_EQ(warn["season_id"], "2");

  // With join_step missing the request is refused, yet it still leaves an event with the raw
  // query, so a client's mistake can be seen.
  EXPECT_EQ(Fetch(Url("/join_step?device_id=x")).status, 400);
  EXPECT_EQ(Event("join_step_malformed")["query"], "device_id=x");
  EXPECT_EQ(Fetch(Url("/public_ip")).body, "203.0.113.9");

  // The server is stopped before the file is read, so the record is complete and its last line is
  // the stop itself.
  ASSERT_EQ(server->Stop(SIGTERM), 0);
  std::vector<json> recorded;
  std::string file = ReadFile(tmp / "record.jsonl");
  // Only text ended by a line break is parsed; a part after the last break would be left out.
  for (size_t at = 0, nl; (nl = file.find('\n', at)) != std::string::npos; at = nl + 1)
    recorded.push_back(json::parse(file.substr(at, nl - at)));
  // A field an event lacks counts as "", so one comparison serves both kinds: a join step differs
  // by its device, a warning by its text.
  auto has = [&](const json& want) {
    for (const json& e : recorded)
      if (e["kind"] == want["kind"] && e.value("device_id", "") == want.value("device_id", "") &&
          e.value("warn", "") == want.value("warn", ""))
        return true;
    return false;
  };
  EXPECT_TRUE(has(step));
  EXPECT_TRUE(has(warn));
  EXPECT_EQ(recorded.back()["kind"], "stopped");
}

TEST_F(DevServerTest, LogToolShowsTheStreamAnswersPingsAndDeliversCommands) {
  Start({"--command", "gm level 9"});
  Peer client(log);
  ASSERT_TRUE(client.connected());
  // The first frame on this channel is the client's name, and later events carry it.
  client.Send(LogFrame("devbox.1234"));
  EXPECT_EQ(Event("log_client")["name"], "devbox.1234");
  EXPECT_EQ(client.ReadLogFrame(), "gm level 9");  // sent once the client named itself

  client.Send(LogFrame("ping\n"));
  EXPECT_EQ(client.ReadLogFrame(), "");  // an empty frame: 4 bytes
  EXPECT_EQ(Event("log_ping")["name"], "devbox.1234");

  // Two frames go out in one send, so the server must separate them by their lengths. The second
  // checks that multi-byte text passes unchanged.
  client.Send(LogFrame("Download: hand-over 1\n") + LogFrame("第二行\n"));
  EXPECT_EQ(Event("log")["text"], "Download: hand-over 1\n");
  EXPECT_EQ(Event("log")["text"], "第二行\n");

  // The line ending, here with a carriage return, is cut off before the command is framed.
  server->WriteStdin("gm add_gold 100\r\n");
  EXPECT_EQ(client.ReadLogFrame(), "gm add_gold 100");
  EXPECT_EQ(Event("command_sent")["text"], "gm add_gold 100");

  // A command too long for the client's two-byte frame length is not sent.
  server->WriteStdin(std::string(70000, 'x') + "\n" + "after\n");
  EXPECT_EQ(Event("command_too_long")["bytes"], 70000);
  EXPECT_EQ(client.ReadLogFrame(), "after");
}

TEST_F(DevServerTest, LogToolKeepsTypedCommandsForTheNextClientAndDropsBadFrames) {
  Start();
  // No client is connected yet, so the command is held back and reported as pending.
  server->WriteStdin("gm early\n");
  EXPECT_EQ(Event("command_pending")["text"], "gm early");
  {
    Peer bad(log);
    // The explicit size is needed because the literal contains NUL bytes. This client is dropped
    // without having named itself, so it must not use up the waiting command.
    bad.Send(std::string("\x02\x00\x00\x00", 4));  // shorter than its own length field
    EXPECT_EQ(Event("log_bad_frame")["length"], 2);
    EXPECT_EQ(bad.Read(1), "");  // closed
  }
  Peer client(log);
  client.Send(LogFrame("late"));
  EXPECT_EQ(client.ReadLogFrame(), "gm early");
}

TEST_F(DevServerTest, GameServerRequiresLoginThenAnswersEchoHeartbeatAndBigMessages) {
  using namespace game_protocol;
  Start();
  Peer c(game);
  ASSERT_TRUE(c.connected());

  // Nothing but a login is in order yet. The answer is an ERROR frame whose body starts with the
  // code, and the connection stays open for the login that follows.
  c.Send(Writer().Raw("too early").Frame(ECHO));
  auto refused = c.ReadGameFrame();
  ASSERT_EQ(refused.first, ERROR);
  int32_t code = 0;
  Reader(refused.second).I32(code);
  EXPECT_EQ(code, kNotLoggedIn);

  c.Send(Login("alice", "anything"));
  auto login = c.ReadGameFrame();
  ASSERT_EQ(login.first, LOGIN_RESULT);
  Reader lr(login.second);
  int32_t result = -1, role = 0;
  int64_t server_ms = 0;
  // Fields are read in the order they were written, and AtEnd shows that nothing follows the
  // server time.
  ASSERT_TRUE(lr.I32(result) && lr.I32(role) && lr.I64(server_ms) && lr.AtEnd());
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(role, 1001);
  EXPECT_GT(server_ms, 0);
  EXPECT_EQ(Event("game_login")["account"], "alice");

  // The length 14 keeps the NUL and the text after it; as a plain literal the payload would end
  // after "echo".
  const std::string payload("echo\0with zero", 14);
  c.Send(Writer().Raw(payload).Frame(ECHO));
  EXPECT_EQ(c.ReadGameFrame(), std::make_pair(uint16_t{ECHO_REPLY}, payload));

  // The client's own number comes back unchanged, followed by a second value from the server.
  c.Send(Writer().I64(123456789).Frame(HEARTBEAT));
  auto ack = c.ReadGameFrame();
  ASSERT_EQ(ack.first, HEARTBEAT_ACK);
  Reader ar(ack.second);
  int64_t echoed = 0, now = 0;
  ASSERT_TRUE(ar.I64(echoed) && ar.I64(now));
  EXPECT_EQ(echoed, 123456789);

  // A frame holds at most 65535 bytes, and the head takes 4 and the two numbers 8, which leaves
  // 65523 for data. Two parts carry at most 131046 bytes, so 150000 need three.
  const int32_t total = 150000;
  c.Send(Writer().I32(total).Frame(BIG_REQUEST));
  std::string assembled;
  int parts = 0;
  // The limit of ten parts ends the loop even if parts arrive that carry no data.
  while (static_cast<int32_t>(assembled.size()) < total && parts < 10) {
    auto part = c.ReadGameFrame();
    ASSERT_EQ(part.first, BIG_PART);
    EXPECT_LE(part.second.size() + 4, 65535u);
    Reader pr(part.second);
    int32_t t = 0, offset = -1;
    ASSERT_TRUE(pr.I32(t) && pr.I32(offset));
    EXPECT_EQ(t, total);
    // The offset must equal what has been collected so far, so parts come in order, without gaps
    // or overlaps.
    EXPECT_EQ(offset, static_cast<int32_t>(assembled.size()));
    assembled += pr.Rest();
    ++parts;
  }
  ASSERT_EQ(assembled.size(), static_cast<size_t>(total));
  EXPECT_EQ(parts, 3);
  // The size was asserted first, so the index stays in range. ASSERT stops at the first wrong byte
  // instead of reporting thousands.
  for (int32_t i = 0; i < total; ++i)
    ASSERT_EQ(static_cast<uint8_t>(assembled[i]), BigByte(i)) << i;

  // A second connection of the same account gets the same role; a frame shorter than its
  // head ends the connection.
  Peer again(game);
  // The first connection is still open here, so the account is logged in twice at once.
  again.Send(Login("alice", ""));
  auto second = again.ReadGameFrame();
  ASSERT_EQ(second.first, LOGIN_RESULT);
  Reader ar2(second.second);
  ASSERT_TRUE(ar2.I32(result) && ar2.I32(role));
  EXPECT_EQ(role, 1001);
  again.Send(std::string("\x03\x00\x05\x00", 4));
  auto bad = again.ReadGameFrame();
  EXPECT_EQ(bad.first, ERROR);
  EXPECT_EQ(again.Read(1), "");
}

TEST_F(DevServerTest, GameServerWithATokenRefusesOtherTokens) {
  using namespace game_protocol;
  Start({"--login-token", "s3cret"});
  struct Case {
    std::string frame;
    int32_t want;
  };
  // All rows use one connection, so a refused login must leave it open, and the accepted row has
  // to stand last. A wrong token counts as refused, while an empty or 65-character account or a
  // missing field is a bad request even with the right token.
  std::vector<Case> cases = {
      {Login("bob", "wrong"), kRefused},
      {Login("", "s3cret"), kBadRequest},
      {Login(std::string(65, 'a'), "s3cret"), kBadRequest},
      {Writer().Str("bob").Frame(LOGIN), kBadRequest},  // no token field
      {Login("bob", "s3cret"), kOk},
  };
  Peer c(game);
  for (const Case& k : cases) {
    c.Send(k.frame);
    auto r = c.ReadGameFrame();
    ASSERT_EQ(r.first, LOGIN_RESULT);
    int32_t result = -1;
    Reader(r.second).I32(result);
    EXPECT_EQ(result, k.want);
  }
  c.Send(Login("bob", "s3cret"));
  auto twice = c.ReadGameFrame();
  // A repeated login is answered with ERROR and not LOGIN_RESULT, although the account and token
  // are right.
  ASSERT_EQ(twice.first, ERROR);
  int32_t code = 0;
  Reader(twice.second).I32(code);
  EXPECT_EQ(code, kAlreadyLoggedIn);
}

TEST_F(DevServerTest, StopsCleanlyOnEitherSignal) {
  for (int sig : {SIGINT, SIGTERM}) {
    Start();
    Peer held(log);  // an open connection does not hold the stop up
    held.Send(LogFrame("name"));
    // Waiting for this event makes sure the server has taken the connection before the signal is
    // sent.
    EXPECT_EQ(Event("log_client")["name"], "name");
    EXPECT_EQ(server->Stop(sig), 0) << server->Stderr();
    EXPECT_EQ(held.Read(1), "");
  }
}

TEST_F(DevServerTest, BadOptionsAndBusyPortsAreOneLineErrors) {
  // This server stays up during the test: its log and HTTP ports are the busy ones that two of the
  // rows ask for.
  Start();
  struct Case {
    // Exit code 2 goes with options that are unknown, malformed or in a wrong combination. Code 1
    // goes with busy ports, unusable folders and mistakes in --fault.
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  std::vector<Case> cases = {
      {{"--http-port", "70000"}, 2, "--http-port"},
      {{"--bogus"}, 2, "unknown option"},
      {{"--warn-path", "nopath"}, 2, "--warn-path"},
      {{"--http-port", "0", "--game-port", "0", "--log-port", std::to_string(log)}, 1, "cannot listen"},
      {{"--http-port", std::to_string(http), "--game-port", "0", "--log-port", "0"}, 1, "cannot bind"},
      {{"--http-port", "0", "--game-port", "0", "--log-port", "0", "--root", tmp / "nowhere"}, 1, "not a folder"},
      {{"--client-dir", tmp / "client"}, 2, "--client-dir needs --root"},
      {{"--logic", "slg"}, 2, "--logic goes with --client-dir"},
      {{"--root", tmp / "game", "--client-dir", tmp / "client"}, 1, "no release made by gcpack release"},
      {{"--root", tmp / "www", "--client-dir", tmp / "client", "--logic", "other"}, 1, "no public key"},
      {{"--http-port", "0", "--game-port", "0", "--log-port", "0", "--fault", "flood"}, 1, "unknown --fault flood"},
      {{"--http-port", "0", "--game-port", "0", "--log-port", "0", "--fault", "table-of:x"}, 1, "table-of:N"},
      {{"--http-port", "0", "--game-port", "0", "--log-port", "0", "--root", tmp / "", "--fault", "expired-head"}, 1, "needs --secret-key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = {Tool("gcdevserver")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = RunProgram(args);
    EXPECT_EQ(r.code, c.code);
    // Exactly one line break, so neither a usage text nor a second message may follow the error.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  RunResult help = RunProgram({Tool("gcdevserver"), "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("usage: gcdevserver", 0), 0u);
}
