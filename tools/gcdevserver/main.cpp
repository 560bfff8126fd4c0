// gcdevserver: the development servers on one host, for the demo and the end-to-end tests:
// the update server (HTTP), the log tool (the client's remote log channel) and a game server
// for the sample game. Everything it receives is reported as JSON lines on standard output.
#include <signal.h>
#include <pthread.h>

#include <cstring>
#include <filesystem>
#include <exception>
#include <iostream>
#include <thread>

#include "tools/gcdevserver/ClientSetup.h"
#include "tools/gcdevserver/EventLoop.h"
#include "tools/gcdevserver/GameServer.h"
#include "tools/gcdevserver/LogTool.h"
#include "tools/gcdevserver/Recorder.h"
#include "tools/gcdevserver/UpdateServer.h"
#include "tools/gcpack/Args.h"

namespace {

// The defaults are repeated here as text: the ports and the address are set in Main, the three
// paths in UpdateServerOptions. A change in one place needs the other.
const char kHelp[] =
    "usage: gcdevserver [options]\n"
    "\n"
    "Runs the development servers until SIGINT or SIGTERM:\n"
    "  update server  HTTP: the static files of a release tree (gcpack release), the\n"
    "                 machine-info file, the join-step interface, the warning report endpoint\n"
    "                 and the public-address answer\n"
    "  log tool       TCP: shows the client's remote log stream, answers its pings, sends\n"
    "                 commands (from --command, and each line typed on standard input)\n"
    "  game server    TCP: the sample game's protocol (tools/gcdevserver/GameProtocol.h)\n"
    "\n"
    "Standard output gets one JSON object per line. The first is the bound ports:\n"
    "  {\"kind\":\"ports\",\"bind\":\"127.0.0.1\",\"http\":N,\"log\":N,\"game\":N}\n"
    "then one line per event (\"join_step\", \"warn\", \"http\", \"log_client\", \"log\",\n"
    "\"log_ping\", \"command_sent\", \"game_login\", ...), and \"stopped\" at the end.\n"
    "\n"
    "  --bind ADDR            address every server listens on (default: 127.0.0.1)\n"
    "  --http-port N          update server port (default: 11080; 0 = pick a free one)\n"
    "  --log-port N           log tool port (default: 11001, the client's game id x 1000 + 1)\n"
    "  --game-port N          game server port (default: 11000)\n"
    "  --root DIR             release tree to serve as static files\n"
    "  --machine-info FILE    served at /qv11_machine_info.bin and /Web/qv11_machine_info.bin\n"
    "  --join-step-path P     join-step interface path (default: /join_step)\n"
    "  --warn-path P          warning report path (default: /warn_report)\n"
    "  --public-ip-path P     public-address path (default: /public_ip)\n"
    "  --public-ip ADDR       public-address answer (default: the caller's address)\n"
    "  --record FILE          also append every event line to FILE\n"
    "  --command TEXT         command sent to each log client once it names itself\n"
    "                         (repeatable)\n"
    "  --login-token TOKEN    game logins must carry TOKEN (default: any token)\n"
    "  --fault MODE           answer update requests faultily (tools/gcdevserver/UpdateFaults.h):\n"
    "                         old-release:N, table-of:N, expired-head, broken, stall, endless,\n"
    "                         gzip-bomb, refuse-all\n"
    "  --fault-once           only the first matching request of each path gets the fault\n"
    "  --secret-key FILE      release key, for --fault expired-head\n"
    "  --client-dir DIR       also make DIR a client folder configured for these servers and\n"
    "                         the release in --root (build configuration, Python home,\n"
    "                         machine-info file, data folder), and print the gcclient\n"
    "                         command that starts it (on standard error, and as the event\n"
    "                         \"client\" with its \"command\")\n"
    "  --logic NAME           with --client-dir: the release line of the tree to configure\n"
    "                         (default: the only one)\n";

// A program of the same build, in the folder of this one.
std::string ProgramBeside(const std::string& name) {
  std::error_code ec;
  // /proc/self/exe is Linux's link to the running program, so the folder is found whatever the
  // working directory or PATH. Only the path is built; whether the named program exists is not
  // checked.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find this program's folder");
  return (self.parent_path() / name).string();
}

int Port(const gcpack::Args& args, const std::string& name, int fallback) {
  if (!args.Has(name)) return fallback;
  const std::string v = args.Value(name);
  // The checks run in this order so that stoi gets one to five digits and cannot throw: 65535
  // passes, 70000 fails the last test and -1 fails the digit test.
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(v) > 65535)
    throw gcpack::UsageError("--" + name + " must be a port number 0..65535");
  return std::stoi(v);
}

std::string UrlPath(const gcpack::Args& args, const std::string& name, const std::string& fallback) {
  std::string v = args.Value(name, fallback);
  // The value is matched against a request's path, which ends before any '?' or '#', and a request
  // line cannot hold raw blanks there; a value with one of these would never match.
  if (v.empty() || v[0] != '/' || v.find_first_of("?# \t\r\n") != std::string::npos)
    throw gcpack::UsageError("--" + name + " must be a path beginning with /");
  return v;
}

int Main(int argc, char** argv) {
  gcpack::Args args(argc, argv,
                    {"bind", "http-port", "log-port", "game-port", "root", "machine-info",
                     "join-step-path", "warn-path", "public-ip-path", "public-ip", "record",
                     "command", "login-token", "fault", "secret-key", "client-dir", "logic"},
                    {"fault-once"});
  if (args.Flag("help")) {
    std::cout << kHelp;
    return 0;
  }
  if (!args.Positional().empty())
    throw gcpack::UsageError("unexpected argument " + args.Positional()[0]);

  // Signals are taken by sigwait below; every thread started from here on blocks them.
  sigset_t stop_signals;
  // sigwait needs its signals blocked, and a thread inherits the mask of the one that starts it.
  // Blocking them later would leave server threads in which SIGINT or SIGTERM still ends the
  // process at once.
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a peer that has closed then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  UpdateServerOptions http;
  http.bind = args.Value("bind", "127.0.0.1");
  http.port = Port(args, "http-port", 11080);
  http.root = args.Value("root");
  http.machine_info = args.Value("machine-info");
  http.join_step_path = UrlPath(args, "join-step-path", http.join_step_path);
  http.warn_path = UrlPath(args, "warn-path", http.warn_path);
  http.public_ip_path = UrlPath(args, "public-ip-path", http.public_ip_path);
  http.public_ip = args.Value("public-ip");
  http.fault = args.Value("fault");
  http.fault_once = args.Flag("fault-once");
  http.secret_key = args.Value("secret-key");

  ClientSetupOptions client;
  const bool make_client = args.Has("client-dir");
  if (make_client) {
    client.dir = args.Value("client-dir");
    if (client.dir.empty()) throw gcpack::UsageError("--client-dir needs a folder");
    client.root = http.root;
    client.logic = args.Value("logic");
    client.machine_info = http.machine_info;
    client.resources = GC_RESOURCES_DIR;
    client.gcclient = ProgramBeside("gcclient");
    // Setting up the client takes two steps: the update server needs the machine-info path before
    // it is built, but the client's files need the ports, which are known only once all three are
    // bound.
    PrepareClientSetup(client);
    http.machine_info = client.machine_info;  // read on each request: written below
  } else if (args.Has("logic")) {
    throw gcpack::UsageError("--logic goes with --client-dir");
  }

  // Locals are destroyed in reverse order, so the recorder and the loop outlive the servers that
  // hold references to them, also when a later line throws.
  Recorder recorder(args.Value("record"));
  EventLoop loop;
  LogTool log_tool(loop, recorder, args.All("command"));
  GameServer game(recorder, args.Value("login-token"));
  // The ports that Listen and Start return, not the options, go into the events and the client
  // setup below, because an option may be 0.
  const int log_port = loop.Listen(http.bind, Port(args, "log-port", 11001), &log_tool);
  const int game_port = loop.Listen(http.bind, Port(args, "game-port", 11000), &game);
  // LogTool has no lock, so these lines must arrive on the thread that runs its connection
  // callbacks.
  loop.ReadStdin([&log_tool](const std::string& line) { log_tool.Command(line); });
  UpdateServer update(http, recorder);
  const int http_port = update.Start();

  recorder.Record({{"kind", "ports"}, {"bind", http.bind}, {"http", http_port},
                   {"log", log_port}, {"game", game_port}});
  if (make_client) {
    client.bind = http.bind;
    client.http_port = http_port;
    client.log_port = log_port;
    client.game_port = game_port;
    client.join_step_path = http.join_step_path;
    const std::string command = WriteClientSetup(client);
    recorder.Record({{"kind", "client"}, {"dir", client.dir}, {"command", command}});
    std::cerr << "gcdevserver: a client for these servers is set up in " << client.dir
              << "; start it with:\n  " << command << "\n";
    // This is a note and not an error: the servers work on another log port, but this client would
    // look for the log tool at the wrong one.
    if (log_port != kClientLogPort)
      std::cerr << "gcdevserver: note: the client's log channel connects to port "
                << kClientLogPort << ", the log tool listens on " << log_port << "\n";
  }
  // An exception leaving a std::thread would end the program, so it is kept here. The main thread
  // reads it only after the join, so it needs no lock.
  std::exception_ptr loop_failure;
  std::thread loop_thread([&] {
    try {
      loop.Run();
    } catch (...) {
      loop_failure = std::current_exception();
      // The signal is blocked in every thread started here, so it stays pending until sigwait
      // takes it, even if the loop fails before the main thread gets there.
      kill(getpid(), SIGTERM);  // wake the main thread
    }
  });

  int sig = 0;
  sigwait(&stop_signals, &sig);
  // The loop is stopped and joined first, then the update server, so the stopped event is recorded
  // after both have ended.
  loop.Stop();
  loop_thread.join();
  update.Stop();
  // A loop failure skips the stopped event and leaves through main with exit code 1. Rethrowing
  // before the join would destroy a joinable loop_thread and end the program.
  if (loop_failure) std::rethrow_exception(loop_failure);
  recorder.Record({{"kind", "stopped"}, {"signal", sig == SIGINT ? "SIGINT" : "SIGTERM"}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc - 1, argv + 1);
  } catch (const gcpack::UsageError& e) {
    std::cerr << "gcdevserver: " << e.what() << " (see gcdevserver --help)\n";
    // Exit code 2 is for mistakes reported as UsageError, 1 for other failures. A bad --fault
    // gives 1, because UpdateFaults throws std::invalid_argument.
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "gcdevserver: " << e.what() << "\n";
    return 1;
  }
}
