/*
 * Starts the development servers and the client as child processes and turns what they print into
 * data a test can query. DevServers reads one JSON object per line from the server's output, takes
 * the first as the announcement of its ports and keeps later ones in events_, which waiting and
 * listing share, so an event read by one is still there for the other. Device lays out a folder,
 * takes its configuration, then runs the client on a thread whose result may be read only after
 * the join. The order is therefore Configure, Run, Wait.
 */
#include "tests/game/support/GameRun.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace gametest {

namespace {

// The client's remote log channel port: game id 11 x 1000 + 1.
constexpr int kLogToolPort = 11001;

std::string RandomLoopback() {
  static std::mt19937 rng(static_cast<unsigned>(getpid()) * 7919u ^
                          static_cast<unsigned>(std::random_device{}()));
  std::uniform_int_distribution<int> part(2, 250);
  return "127." + std::to_string(part(rng)) + "." + std::to_string(part(rng)) + "." +
         std::to_string(part(rng));
}

}  // namespace

DevServers::~DevServers() { Stop(); }

// Only a server that prints no first line in time is stopped and tried again on a new address. A
// first line that is not the ports object ends the start at once; proc_ then stays set until Stop
// or the destructor ends it.
bool DevServers::Start(const std::vector<std::string>& extra) {
  // Another test may hold the channel port on the same address: try a few.
  for (int attempt = 0; attempt < 8; ++attempt) {
    bind_ = RandomLoopback();
    // Port 0 lets the system choose a free port, so the real numbers are known only from the line
    // the server prints.
    std::vector<std::string> argv = {Tool("gcdevserver"), "--bind", bind_, "--http-port", "0",
                                     "--game-port", "0", "--log-port",
                                     std::to_string(kLogToolPort)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    proc_ = std::make_unique<ChildProcess>(argv);
    std::string line;
    if (!proc_->ReadLine(line, 10000)) {
      proc_->Stop(SIGTERM);
      proc_.reset();
      continue;
    }
    // With exceptions off, text that is not JSON gives a discarded value, which fails is_object
    // like any other wrong line.
    json ports = json::parse(line, nullptr, false);
    if (!ports.is_object() || ports.value("kind", "") != "ports") return false;
    http_ = ports["http"];
    log_ = ports["log"];
    game_ = ports["game"];
    return true;
  }
  return false;
}

// Returns after the first 50 ms without a line, so a call costs at least that much while the
// server is quiet.
void DevServers::ReadPending() {
  std::string line;
  while (proc_ && proc_->ReadLine(line, 50)) {
    json e = json::parse(line, nullptr, false);
    if (e.is_object()) events_.push_back(e);
  }
}

bool DevServers::WaitFor(const std::function<bool(const json&)>& pred, int timeout_ms,
                         size_t from) {
  // Events already kept are tried first, so one that came before the call succeeds without
  // reading. Pass a Mark as from to demand a newer one.
  for (size_t i = from; i < events_.size(); ++i)
    if (pred(events_[i])) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  while (proc_ && std::chrono::steady_clock::now() < deadline) {
    // Short reads bring the loop back to its deadline; the wait can overrun by about one read.
    if (!proc_->ReadLine(line, 200)) continue;
    json e = json::parse(line, nullptr, false);
    if (!e.is_object()) continue;
    events_.push_back(e);
    if (pred(e)) return true;
  }
  return false;
}

bool DevServers::WaitForLog(const std::string& part, int timeout_ms, size_t from) {
  return WaitFor(
      [&](const json& e) {
        // The defaults let events without these keys pass through as no match instead of throwing.
        return e.value("kind", "") == "log" &&
               e.value("text", "").find(part) != std::string::npos;
      },
      timeout_ms, from);
}

void DevServers::Type(const std::string& line) {
  if (proc_) proc_->WriteStdin(line + "\n");
}

std::vector<json> DevServers::Events(const std::string& kind) {
  ReadPending();
  std::vector<json> out;
  for (const json& e : events_)
    if (e.value("kind", "") == kind) out.push_back(e);
  return out;
}

// The last lines are read before the signal, so Events still answers for them afterwards. With
// proc_ empty, a second Stop, Type and ReadPending do nothing.
void DevServers::Stop() {
  if (!proc_) return;
  ReadPending();
  proc_->Stop(SIGTERM);
  proc_.reset();
}

// The build's resources are linked, not copied. These calls throw when a link already exists, so a
// folder can serve one Device only.
Device::Device(const TempDir& dir)
    : root(dir.path()), data(dir / "data"), resources(dir / "resources") {
  fs::create_directories(resources);
  fs::create_symlink(std::string(GC_BINARY_DIR) + "/resources/py4a", resources + "/py4a");
  fs::create_directory_symlink(std::string(GC_BINARY_DIR) + "/resources/UI", resources + "/UI");
  fs::create_symlink(std::string(GC_BINARY_DIR) + "/resources/login_music.ogg", resources + "/login_music.ogg");
  // The opening film belongs to the boot, not to the game: mark it as already seen.
  WriteFile(data + "/play_cg.json", "");
}

void Device::Configure(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  WriteFile(resources + "/client_update_info.txt", text);
}

void Device::Run(const std::string& script, long max_frames) {
  std::vector<std::string> argv = {Tool("gcclient"), "--data", data, "--resources", resources,
                                   "--virtual-clock", "--frames", std::to_string(max_frames)};
  if (!script.empty()) {
    argv.push_back("--script");
    argv.push_back(script);
  }
  // argv is copied into the thread because the local one is gone when Run returns. Call Wait
  // before another Run: assigning to a thread that is still joinable terminates the program.
  thread_ = std::thread([this, argv] { result_ = RunProgram(argv); });
}

RunResult Device::Wait() {
  // The join makes result_ complete before it is read; a second Wait returns the same result.
  if (thread_.joinable()) thread_.join();
  return result_;
}

void Device::ConfigureWithoutUpdates(const std::vector<std::string>& lines) {
  // The update lines go by position, so the empty ones must stay: the caller's first line becomes
  // the fifth.
  std::vector<std::string> all = {"com.quillon.qv11", "", "sample", ""};
  all.insert(all.end(), lines.begin(), lines.end());
  Configure(all);
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // Searching backwards from position 0 can match only at the start of the line.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

std::string GameDir() { return std::string(GC_SOURCE_DIR) + "/game"; }

}  // namespace gametest
