// `gcdevserver --client-dir DIR`: a client folder configured for the servers just started,
// so that a developer goes from a release tree to a running session with one more command.
//
// DIR gets:
//   resources/client_update_info.txt  the build configuration: update server, the release's
//                                     public key, join-step interface, game server
//   resources/py4a, resources/UI, ...  links to the build's other built-in resources
//   machine_info.bin                  the machine-info file the update server serves (unless
//                                     --machine-info names one): logic and log tool host
//   data/                             the client's data folder
// and the command that starts the client on it is returned.
#pragma once

#include <string>

struct ClientSetupOptions {
  std::string dir;           // the client folder (created when missing)
  std::string root;          // the release tree served (gcpack release --out)
  std::string logic;         // empty: the only game logic of the tree
  std::string bind;          // the servers' address
  int http_port = 0, log_port = 0, game_port = 0;
  std::string join_step_path;
  std::string machine_info;  // empty: DIR/machine_info.bin, written here
  std::string resources;     // the build's resources folder (holds py4a)
  std::string gcclient;      // the client program
};

// Checks what can be checked before the servers start (a tree with one release line, or the
// one named, and its public key) and fills in logic and machine_info. Throws
// gcpack::UsageError or std::runtime_error with a one-line message.
void PrepareClientSetup(ClientSetupOptions& options);

// Writes the folder for the bound ports; returns the command line that starts the client.
std::string WriteClientSetup(const ClientSetupOptions& options);

// The client's remote log channel always connects to this port (game id x 1000 + 1).
constexpr int kClientLogPort = 11001;
