/*
 * Runs the client updater in tests against a real HTTP server on the loopback interface, with its
 * directories under one temporary root. SetUp builds the directories, points the engine at them,
 * makes a signing key and starts the server; a test then writes a build config, publishes a
 * release, and calls StartServices before StartUpdate. Frames are pumped by hand on a virtual
 * clock, while requests are answered on server threads, so the hit counts, the outage trigger and
 * the join records sit behind one mutex. Results are read back from the updater state, the Python
 * module, the log file and those records.
 */
#include "tests/update/support/UpdateFixture.h"

#include <Python.h>
#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "client/config/GCTabTable.h"
#include "client/config/OSWrapper.h"
#include "client/config/TabTableFormat.h"
#include "client/config/UpdateHeadFormat.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCPython.h"
#include "platform/bridge/Bridge.h"
#include "platform/engine/Application.h"
#include "platform/engine/Http.h"
#include "platform/engine/Time.h"
#include "tests/support/ClientFrames.h"

extern char** environ;

namespace fs = std::filesystem;

namespace updatetest {

// SetUp writes this into the game directory as Download.py. DownloadValue reads the module-level
// counters by name, so renaming one here breaks its readers, HandedOver among them.
const char kDownloadScript[] =
    "import gcclient\n"
    "handed_over = 0\n"
    "ticks = 0\n"
    "def download_call_by_c():\n"
    "    global handed_over\n"
    "    handed_over += 1\n"
    "    gcclient.GCIO.Instance.WriteLine('Download: hand-over %d' % handed_over)\n"
    "def call_per_100ms_by_c():\n"
    "    global ticks\n"
    "    ticks += 1\n";

// Runs argv[0] to completion and returns its exit code with stdout and stderr merged. Output goes
// to a temporary file instead of a pipe, so a child that prints a lot cannot block on a full pipe
// while the parent waits. argv must not be empty, and argv[0] must be a path because posix_spawn
// does not search PATH.
RunResult RunProgram(const std::vector<std::string>& argv) {
  char out_path[] = "/tmp/gc_update_run_XXXXXX";
  int fd = ::mkstemp(out_path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams share one open file and so one offset, which keeps their output in written order
  // instead of overwriting each other.
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_adddup2(&actions, fd, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the spawn call; the list must end with a null
  // pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fd);
  RunResult result;
  if (rc == 0) {
    int status = 0;
    // A signal can interrupt the wait before the child ends, so EINTR means wait again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit code and is reported as -1.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Read after the wait, when the child has finished writing.
  result.output = ReadFile(out_path);
  ::unlink(out_path);
  return result;
}

// Returns the raw bytes; a file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates missing parent directories and replaces old content. The temporary stream closes at the
// end of the statement, so the data can be read back at once.
void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Turns pairs of hex digits into bytes: "0aff" becomes 10, 255. An odd last digit is dropped, and
// a pair that does not start with a hex digit makes stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

void Keygen(const std::string& sk, const std::string& pk) {
  RunResult r = RunProgram({GC_GCPACK, "keygen", sk, pk});
  if (r.code != 0) throw std::runtime_error("gcpack keygen: " + r.output);
}

}  // namespace

void UpdateFixture::SetUp() {
  root = folder_.path();
  persistent = root + "/persistent";
  internal = root + "/internal";
  external = root + "/sdcard";
  resources = root + "/resources";
  package = root + "/package";
  game = root + "/game";
  www = root + "/www";
  keys = root + "/keys";
  // www has to exist before it is mounted below, since set_mount_point fails on a missing
  // directory.
  for (const std::string& d : {persistent, internal, external, resources, package, game, www})
    fs::create_directories(d);
  // Links to the built resources instead of copying them for each test.
  fs::create_symlink(std::string(GC_BINARY_DIR) + "/resources/py4a", resources + "/py4a");

  engine::Application& app = engine::Application::Instance();
  // The paths are set before the file log starts and before a test starts any service.
  app.persistent_data_path = persistent;
  app.internal_files_path = internal;
  app.external_storage_root = external;
  app.resources_path = resources;
  app.package_asset_path = package;
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  GCIO::Instance().StartFileLog();

  WriteFile(game + "/Download.py", kDownloadScript);
  WriteFile(game + "/data/first.txt", "the first file of the release\n");
  Keygen(keys + "/release.sk", keys + "/release.pk");
  public_key = Trimmed(ReadFile(keys + "/release.pk"));

  // An idle kept-alive connection occupies a pool thread, so a short timeout frees it sooner.
  server.set_keep_alive_timeout(1);
  server.set_tcp_nodelay(true);  // no delayed-ack stall on kept-alive requests
  server.new_task_queue = [] { return new httplib::ThreadPool(8); };
  // Runs before the routes and the mounted files, so a request is counted even when it is then
  // refused with 503.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++hits_[req.path];
      // The trigger fires once: it clears itself and takes the network down before the check
      // below, so the matching request is already refused. Later ones fail too until network_down
      // is reset.
      if (!go_down_at_.empty() && req.path == go_down_at_) {
        go_down_at_.clear();
        network_down = true;
      }
    }
    if (!network_down) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 503;
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/join_step", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    join_steps_.push_back(std::stoi(req.get_param_value("join_step")));
    join_devices_.push_back(req.get_param_value("device_id"));
    res.set_content("ok", "text/plain");
  });
  server.Get("/public_ip", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(public_ip_text, "text/plain");
  });
  ASSERT_TRUE(server.set_mount_point("/", www));
  // The system picks a free port. Binding here, before the thread starts, makes host_port known to
  // WriteBuildConfig.
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  host_port = "127.0.0.1:" + std::to_string(port);
  server_thread_ = std::thread([this] { server.listen_after_bind(); });
  // Uses the real clock, because the engine clock is virtual and moves with frames.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The updater goes before the interpreter, and the log is stopped last, after the parts that may
// write to it.
void UpdateFixture::TearDown() {
  update.reset();
  GCPython::Instance().Stop();
  server.stop();
  // SetUp can return early on a failed assertion, before the thread exists.
  if (server_thread_.joinable()) server_thread_.join();
  GCIO::Instance().Stop();
}

// Writes the client's build config: four lines identified by position, then key and value lines.
// Needs host_port and public_key from SetUp. extra is appended as it stands, so it must bring its
// own newlines.
void UpdateFixture::WriteBuildConfig(const std::string& game_operator, const std::string& extra,
                                     bool with_key) {
  std::string text = "com.quillon.qv11\n" + game_operator + "\n" + kLogic + "\n" + host_port + "\n";
  text += "interface_host_port " + host_port + "\n";
  text += "join_step_uri /join_step\n";
  if (with_key) text += "update_public_key " + public_key + "\n";
  text += extra;
  WriteFile(resources + "/client_update_info.txt", text);
}

// Packs the game directory into www, where the server picks it up, signed with the key whose
// public half WriteBuildConfig writes. extra holds further command-line arguments.
void UpdateFixture::MakeRelease(int release, int default_release,
                                const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {GC_GCPACK,     "release",    "--game",
                                    game,          "--out",      www,
                                    "--secret-key", keys + "/release.sk",
                                    "--logic",     kLogic,       "--release",
                                    std::to_string(release), "--default-release",
                                    std::to_string(default_release)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  RunResult r = RunProgram(argv);
  ASSERT_EQ(r.code, 0) << r.output;
}

// Path on disk, for changing a published file; HeadPath and TablePath give the matching URL paths,
// which are what Hits and GoDownAt compare against.
std::string UpdateFixture::ReleaseFile(int release, const std::string& name) const {
  return www + "/Develop/Client/Build/" + kLogic + "/" + std::to_string(release) + "/" + name;
}

std::string UpdateFixture::HeadPath(int release) const {
  return std::string("/Develop/Client/Build/") + kLogic + "/" + std::to_string(release) +
         "/client_update_info_head.bin";
}

std::string UpdateFixture::TablePath(int release) const {
  return std::string("/Develop/Client/Build/") + kLogic + "/" + std::to_string(release) +
         "/client_update_info_table.bin";
}

std::string UpdateFixture::ServedTable(int release) const {
  return Gunzip(ReadFile(ReleaseFile(release, "client_update_info_table.bin")));
}

// Replaces the table alone. The head keeps its old hash unless ServeSignedHead is called as well.
void UpdateFixture::ServeTable(int release, const std::string& table) {
  WriteFile(ReleaseFile(release, "client_update_info_table.bin"), Gzip(table));
}

// Publishes the rows exactly as given, with no signature added, so a test can serve a malformed or
// unsigned head.
void UpdateFixture::ServeHead(int release, const std::vector<std::vector<std::string>>& rows) {
  std::string head;
  for (const auto& row : rows) tab_table_format::AppendRow(head, row);
  std::vector<uint8_t> file = tab_table_format::Encode(head, "", {});
  WriteFile(ReleaseFile(release, "client_update_info_head.bin"),
            Gzip(std::string(file.begin(), file.end())));
}

std::string UpdateFixture::Sign(const std::string& data) const {
  // sodium_init returns 1 when already initialised, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  std::vector<uint8_t> sk = FromHex(Trimmed(ReadFile(keys + "/release.sk")));
  if (sk.size() != crypto_sign_SECRETKEYBYTES) throw std::runtime_error("secret key file");
  uint8_t sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                       sk.data());
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : sig) {
    // High half first: byte 0xa7 gives index 10, 'a', then index 7, '7'.
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

std::string UpdateFixture::Sha256Hex(const std::string& data) {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : digest) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// Publishes a head for the given uncompressed table, signed with the release key. The options
// change fields before signing, so a wrong build id, release or expiry still carries a valid
// signature. The table itself is not published here; use ServeTable.
void UpdateFixture::ServeSignedHead(int release, const std::string& table, HeadOptions options) {
  namespace fmt = update_head_format;
  GCTabTable t(GCBytes(table.begin(), table.end()));
  const std::string build_id = options.build_id.empty() ? t.GetHeadString("build_id", 1) : options.build_id;
  // A negative named_release means the real number; 0 is taken literally.
  const std::string named = std::to_string(options.named_release < 0 ? release : options.named_release);
  const std::string sha = Sha256Hex(table);
  // Wall-clock seconds, not the virtual clock; a negative expires_in gives a head that has already
  // expired.
  const std::string expires =
      std::to_string(static_cast<int64_t>(std::time(nullptr)) + options.expires_in);
  ServeHead(release, {{fmt::BUILD_ID, build_id},
                      {fmt::RELEASE_NUMBER, named},
                      {fmt::TABLE_SHA256, sha},
                      {fmt::EXPIRES, expires},
                      {fmt::HEAD_SIGNATURE, Sign(fmt::Statement(named, build_id, sha, expires))}});
}

// A second key pair, unrelated to the release key, made on first use and then reused.
std::string UpdateFixture::OtherPublicKey() {
  if (other_public_key_.empty()) {
    Keygen(keys + "/other.sk", keys + "/other.pk");
    other_public_key_ = Trimmed(ReadFile(keys + "/other.pk"));
  }
  return other_public_key_;
}

void UpdateFixture::StartServices() {
  OSWrapper::Instance().Init();
  GCTime::Instance().Start();
  GCPython::Instance().Start();
  ASSERT_TRUE(GCPython::Instance().IsRunning()) << LogText();
}

void UpdateFixture::StartUpdate() {
  update = std::make_unique<GCUpdate>();
  update->Start();
}

// Simulates a new client launch: the files on disk and the server stay as they are, while the
// updater and the interpreter start afresh. The old updater is destroyed before Python stops.
void UpdateFixture::Restart() {
  update.reset();
  GCPython::Instance().Stop();
  GCPython::Instance().Start();
  ASSERT_TRUE(GCPython::Instance().IsRunning()) << LogText();
  StartUpdate();
}

void UpdateFixture::Frame() { RunClientFrame(); }

bool UpdateFixture::RunUntil(const std::function<bool()>& pred, int max_frames) {
  return RunClientFramesUntil(pred, max_frames, 30);
}

// Needs a live updater, so call StartUpdate first. Stopped also counts as settled; check the state
// to tell success from failure.
bool UpdateFixture::RunUntilSettled(int max_frames) {
  return RunUntil(
      [this] {
        GCUpdate::State s = update->GetState();
        return s == GCUpdate::State::Running || s == GCUpdate::State::Stopped;
      },
      max_frames);
}

void UpdateFixture::RunFor(int ms) {
  // Measured on the client clock: from 500 with ms 200, frames run until it reads at least 700.
  const int32_t end = GCTime::Instance().ClientUpMillisecond() + ms;
  for (int frames = 0; GCTime::Instance().ClientUpMillisecond() < end; ++frames) {
    // Turns a stuck clock into a test failure instead of an endless loop.
    ASSERT_LT(frames, 100000) << "the client clock does not move";
    Frame();
  }
}

void UpdateFixture::GoDownAt(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  go_down_at_ = path;
}

// Requires both the Running state and a call seen by the script. DownloadValue's negative error
// results fail the comparison too.
bool UpdateFixture::HandedOver() const {
  return update && update->GetState() == GCUpdate::State::Running &&
         DownloadValue("handed_over") >= 1;
}

int UpdateFixture::Hits(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A path never requested is inserted with 0, so this returns 0 for it and cannot be const.
  return hits_[path];
}

void UpdateFixture::ClearHits() {
  std::lock_guard<std::mutex> lock(mutex_);
  hits_.clear();
}

std::vector<int> UpdateFixture::JoinStepsSeen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return join_steps_;
}

std::vector<std::string> UpdateFixture::JoinDevicesSeen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return join_devices_;
}

// Reads an integer global of the Download module. Gives -1 when Python is not running or the
// module is not imported, and -2 when the name is absent.
long UpdateFixture::DownloadValue(const std::string& name) const {
  if (!GCPython::Instance().IsRunning()) return -1;
  // Must be held across the Python calls below.
  bridge::ScopedLock lock;
  // Both calls return borrowed references, so module is not released; the attribute fetched next
  // is owned and is.
  PyObject* module = PyDict_GetItemString(PyImport_GetModuleDict(), "Download");
  if (!module) return -1;
  PyObject* value = PyObject_GetAttrString(module, name.c_str());
  if (!value) {
    // Drops the pending AttributeError so that it does not surface in a later Python call.
    PyErr_Clear();
    return -2;
  }
  long v = PyInt_AsLong(value);
  Py_DECREF(value);
  return v;
}

std::string UpdateFixture::LogText() const { return ReadFile(GCIO::Instance().LogFilePath()); }

// Returns the log lines that start with prefix, in file order. A line shorter than the prefix does
// not match, and an empty prefix matches every line.
std::vector<std::string> UpdateFixture::LogLines(const std::string& prefix) const {
  std::istringstream in(LogText());
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

}  // namespace updatetest

// CPython 2.7 keeps some of its own allocations past Py_Finalize by design.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython2.7.so\n"; }
// The system's prebuilt cpp-httplib hands requests between its own threads out of the
// sanitizer's sight.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
