// The update flow's second start, side by side with its reference measured in the same run:
//   client     gcclient process, from spawn to the moment the update script's
//              download_call_by_c runs, on a device that a first start has set up
//   reference  /usr/bin/python2.7 -S -c with the client's pre-imports that then fetches the
//              update head from the same server with its own urllib2 (no proxy), spawn to
//              the moment code runs after the fetch
// Prints the medians of several rounds (the sides interleaved, round by round), the ratio,
// and a "result:" line for the benchmark runner's table (goal: bench/README.md).
//
// Set-up, not timed: a key pair from `gcpack keygen`, `gcpack release` of a tiny game whose
// Download.py writes a wall-clock stamp and stops the client with SIGTERM (the host shuts
// down cleanly on it), a cpp-httplib static server on a free loopback port in this process,
// the client's built-in resources (the build configuration naming that server and the
// release's public key, the built Python home), and one first start, which fetches the
// update table and stores it with Download.pyc. Every timed start is then a second start:
// the release number and the head are fetched, the stored table is verified against the
// head's signature, and the stored script runs. The bench checks that no timed start
// fetched the table, so a run that fell back to a first start cannot pass as a second one.
//
// The client's figure is spawn to the stamp its script writes (what a player waits for
// before the update script can show anything); its whole process time (to the end of the
// clean shutdown) is printed beside it, with the moments the server got the release-number
// and head requests, which split the time into start-up, network and hand-over.
//
// Both sides run without the PYTHON* variables of this process, as on a device. When some
// are set (a developer's shell often has PYTHONDONTWRITEBYTECODE, which keeps the client from
// storing the compiled standard library in its Python home, so every start compiles it from
// source while the reference reads the system's compiled files), a second row shows the
// figures with them, measured before the client has stored any compiled module.
//
// Usage: bench_update [ROUNDS]   (default 15)
#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kBin = std::string(GC_BINARY_DIR) + "/bin/";
constexpr const char* kLogic = "slg";
constexpr int kRelease = 1;

// Must match the pre-imports GCPython::Start runs.
const char* kPreImport =
    "import cPickle;import cStringIO;import binascii;import strop;import math;import time;"
    "import datetime;import itertools;import operator;import _socket;import _collections;"
    "import _bisect;import _json;import _struct;import _random;import _heapq;import _functools;";

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// A path as a Python string literal.
std::string PyLiteral(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// The environment the timed processes get: this process's, or without the variables named.
std::vector<std::string> Environment(const std::vector<std::string>& without = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool dropped = false;
    for (const std::string& name : without) dropped |= entry.rfind(name + "=", 0) == 0;
    if (!dropped) env.push_back(entry);
  }
  return env;
}

// Runs argv to its end with no standard input and its output into output_file (/dev/null
// when empty). The exit status; -1 when it could not start or a signal ended it.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& output_file = "") {
  const std::string out = output_file.empty() ? "/dev/null" : output_file;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One timed process: when it was spawned (wall clock, seconds), and from then to its stamp
// (when it writes one) and to its end, in microseconds.
struct Timed {
  bool ok = false;
  double start = 0, ready_us = 0, whole_us = 0;
};

Timed TimeRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& stamp_file) {
  if (!stamp_file.empty()) std::remove(stamp_file.c_str());
  Timed t;
  t.start = WallSeconds();
  const int code = Run(argv, env);
  const double end = WallSeconds();
  t.whole_us = (end - t.start) * 1e6;
  if (code != 0) return t;
  if (stamp_file.empty()) {
    t.ready_us = t.whole_us;
  } else {
    std::istringstream in(ReadFile(stamp_file));
    double stamp = 0;
    if (!(in >> stamp)) return t;
    t.ready_us = (stamp - t.start) * 1e6;
  }
  t.ok = true;
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The update server: the release tree as static files, every request counted by path.
class Server {
 public:
  bool Start(const std::string& root) {
    // Without it a response's body waits for the client's delayed acknowledgement of its
    // headers (about 40 ms) on every request after the first of a kept-alive connection,
    // which no production web server makes its clients wait.
    server_.set_tcp_nodelay(true);
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++hits_[req.path];
      last_at_[req.path] = WallSeconds();
      return httplib::Server::HandlerResponse::Unhandled;
    });
    if (!server_.set_mount_point("/", root)) return false;
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server_.is_running();
  }
  ~Server() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  int Hits(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_[path];
  }
  // Wall-clock time of the latest request for path; 0 when none came.
  double LastAt(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_at_[path];
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, int> hits_;
  std::map<std::string, double> last_at_;
};

int Fail(const std::string& what, const std::string& detail_file = "") {
  std::fprintf(stderr, "bench_update: %s\n", what.c_str());
  if (!detail_file.empty()) std::fprintf(stderr, "%s\n", ReadFile(detail_file).c_str());
  return 1;
}

int Main(int argc, char** argv) {
  int rounds = 15;
  if (argc > 1) rounds = std::max(3, std::atoi(argv[1]));

  std::string root = (fs::temp_directory_path() / "gc_bench_update_XXXXXX").string();
  if (!::mkdtemp(root.data())) return Fail("mkdtemp");
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } cleanup{root};
  const std::string game = root + "/game", www = root + "/www", keys = root + "/keys";
  const std::string data = root + "/data", resources = root + "/resources";
  const std::string client_stamp = root + "/client_stamp", python_stamp = root + "/python_stamp";
  const std::string tool_output = root + "/tool_output.txt";

  // The update script: the stamp first, so that nothing the reference does not do is
  // counted after the entry point is reached.
  WriteFile(game + "/Download.py",
            "import time\n"
            "def download_call_by_c():\n"
            "    open(" + PyLiteral(client_stamp) + ", 'w').write(repr(time.time()))\n"
            "    import os, signal\n"
            "    os.kill(os.getpid(), signal.SIGTERM)\n"
            "def call_per_100ms_by_c():\n"
            "    pass\n");
  WriteFile(game + "/data/first.txt", "the first file of the release\n");
  fs::create_directories(keys);
  const std::vector<std::string> env = Environment();
  if (Run({kBin + "gcpack", "keygen", keys + "/release.sk", keys + "/release.pk"}, env,
          tool_output) != 0)
    return Fail("gcpack keygen failed", tool_output);
  const std::string public_key = Trimmed(ReadFile(keys + "/release.pk"));
  if (Run({kBin + "gcpack", "release", "--game", game, "--out", www, "--secret-key",
           keys + "/release.sk", "--logic", kLogic, "--release", std::to_string(kRelease)},
          env, tool_output) != 0)
    return Fail("gcpack release failed", tool_output);

  Server server;
  if (!server.Start(www)) return Fail("the update server did not start");
  const std::string build = std::string("/Develop/Client/Build/") + kLogic + "/";
  const std::string release_path = build + "default_release_number.bin";
  const std::string head_path = build + std::to_string(kRelease) + "/client_update_info_head.bin";
  const std::string table_path = build + std::to_string(kRelease) + "/client_update_info_table.bin";

  // A release build (game operator set): it takes the update server from the build
  // configuration, with no developers' machine-info server to ask.
  fs::create_directories(resources);
  fs::create_symlink(std::string(GC_BINARY_DIR) + "/resources/py4a", resources + "/py4a");
  fs::create_directory_symlink(std::string(GC_BINARY_DIR) + "/resources/UI", resources + "/UI");
  WriteFile(resources + "/client_update_info.txt",
            "com.quillon.qv11\nbench\n" + std::string(kLogic) + "\n" + server.HostPort() + "\n" +
                "update_public_key " + public_key + "\n");

  const std::vector<std::string> client = {kBin + "gcclient", "--data", data, "--resources",
                                           resources, "--virtual-clock"};
  const std::vector<std::string> python = {
      "/usr/bin/python2.7", "-S", "-c",
      std::string(kPreImport) + "import urllib2;urllib2.build_opener(urllib2.ProxyHandler({}))"
          ".open(" + PyLiteral("http://" + server.HostPort() + head_path) + ").read();open(" +
          PyLiteral(python_stamp) + ", 'w').write(repr(time.time()))"};

  // A device has no PYTHON* variables; a developer's shell may (PYTHONDONTWRITEBYTECODE keeps
  // the client from storing compiled modules in its Python home, so that every start compiles
  // the standard library it imports from source, while the reference reads the system's
  // compiled files).
  const std::vector<std::string> inherited = Environment();
  std::vector<std::string> python_variables;
  for (const std::string& e : inherited)
    if (e.rfind("PYTHON", 0) == 0) python_variables.push_back(e.substr(0, e.find('=')));
  const std::vector<std::string> device = Environment(python_variables);

  // The first start installs the Python home and stores the table and the script. A bound
  // on frames keeps a flow that never hands over from running for ever.
  auto first_start = [&](const std::vector<std::string>& env) {
    std::vector<std::string> first = client;
    first.insert(first.end(), {"--frames", "600000"});
    std::remove(client_stamp.c_str());
    return Run(first, env, tool_output) == 0 && fs::exists(client_stamp);
  };
  if (!first_start(inherited))
    return Fail("the first start did not reach download_call_by_c; client output and log:\n" +
                ReadFile(tool_output) + ReadFile(data + "/gc_output.txt"));
  if (server.Hits(table_path) != 1) return Fail("the first start did not fetch the update table");
  std::remove(python_stamp.c_str());
  if (Run(python, inherited) != 0 || !fs::exists(python_stamp))
    return Fail("the reference could not fetch " + head_path);

  struct Figures {
    double ours = 0, ours_whole = 0, reference = 0;
    double release_at = 0, head_at = 0;  // when the server got those requests
    double ours_min = 0, ours_max = 0, reference_min = 0, reference_max = 0;
  };
  std::string failure;
  auto measure = [&](const std::vector<std::string>& env, Figures* f) {
    const int table_before = server.Hits(table_path), head_before = server.Hits(head_path);
    const int release_before = server.Hits(release_path);
    std::vector<double> ours, ours_whole, reference, release_at, head_at;
    for (int i = 0; i < rounds; ++i) {
      Timed c = TimeRun(client, env, client_stamp);
      if (!c.ok) return failure = "a second start did not reach download_call_by_c", false;
      release_at.push_back((server.LastAt(release_path) - c.start) * 1e6);
      head_at.push_back((server.LastAt(head_path) - c.start) * 1e6);
      Timed p = TimeRun(python, env, python_stamp);
      if (!p.ok) return failure = "a reference run failed", false;
      ours.push_back(c.ready_us);
      ours_whole.push_back(c.whole_us);
      reference.push_back(p.ready_us);
    }
    // Each timed start asked for the release number and the head once, and never for the
    // table (the reference asked for the head once a round too).
    const int tables = server.Hits(table_path) - table_before;
    const int heads = server.Hits(head_path) - head_before - rounds;
    const int releases = server.Hits(release_path) - release_before;
    if (tables != 0 || heads != rounds || releases != rounds)
      return failure = "the timed starts were not all second starts: " + std::to_string(tables) +
                       " table, " + std::to_string(heads) + " head, " + std::to_string(releases) +
                       " release-number requests in " + std::to_string(rounds) + " rounds",
             false;
    *f = {Median(ours), Median(ours_whole), Median(reference), Median(release_at), Median(head_at),
          *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()),
          *std::min_element(reference.begin(), reference.end()),
          *std::max_element(reference.begin(), reference.end())};
    return true;
  };

  Figures shell;
  const bool with_variables = !python_variables.empty();
  if (with_variables && !measure(inherited, &shell)) return Fail(failure);
  // Started once in a device's environment, the client stores its compiled modules; the
  // timed starts then read them.
  if (with_variables && !first_start(device)) return Fail("a start without PYTHON* variables failed");
  Figures main_figures;
  if (!measure(device, &main_figures)) return Fail(failure);

  auto row = [&](const char* name, const Figures& f, const char* key) {
    const double ratio = f.ours / f.reference;
    std::printf("%-26s %9.0f us %11.0f us %8.2fx   (medians of %d rounds)\n", name, f.ours,
                f.reference, ratio, rounds);
    std::printf("result: %s %.3f\n", key, ratio);
  };
  auto details = [&](const Figures& f) {
    std::printf("    client: release number asked at %.0f us, head at %.0f us, entry point at %.0f us,"
                " process ended at %.0f us (range %.0f .. %.0f)\n",
                f.release_at, f.head_at, f.ours, f.ours_whole, f.ours_min, f.ours_max);
    std::printf("    reference: python2.7 -S, pre-imports, the head by urllib2, %.0f us"
                " (range %.0f .. %.0f)\n",
                f.reference, f.reference_min, f.reference_max);
  };
  std::printf("%-26s %12s %14s %9s\n", "", "client", "reference", "ratio");
  row("update second start", main_figures, "second_start_download");
  details(main_figures);
  if (with_variables) {
    std::string names;
    for (const std::string& n : python_variables) names += (names.empty() ? "" : " ") + n;
    row("  with this shell's PYTHON*", shell, "second_start_download_shell_env");
    std::printf("    (%s set; not a device's environment)\n", names.c_str());
    details(shell);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
