// A device and an update server for the update flow's tests.
//
// The device: persistent, internal, external-storage, resources and package folders in a
// fresh temporary folder (the built Python home linked into the resources), the client log
// open, the virtual clock. The server: cpp-httplib on loopback in this process, serving a
// folder of release trees made by the real `gcpack release` with a key pair from
// `gcpack keygen`, plus the statistics interface ("/join_step") and a public address service
// ("/public_ip"). Every request is counted by path; while network_down is set the server
// answers 503 to everything.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/config/GCUpdate.h"
#include "tests/support/Gzip.h"
#include "tests/support/TempFolder.h"

namespace updatetest {

struct RunResult {
  int code = -1;
  std::string output;  // standard output and error together
};
// Runs a program to its end.
RunResult RunProgram(const std::vector<std::string>& argv);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);  // makes folders
bool Exists(const std::string& path);
using ::Gzip;  // tests/support/Gzip.h
using ::Gunzip;  // tests/support/Gzip.h

// The update script the tests release: counts its hand-overs and ticks, and logs the
// hand-over.
extern const char kDownloadScript[];

class UpdateFixture : public ::testing::Test {
 public:
  static constexpr const char* kLogic = "slg";

  void SetUp() override;
  void TearDown() override;

  // --- The build ---
  // Writes "client_update_info": game package, game_operator (empty: a development build),
  // game logic "slg" and this server as lines 1-4, then the statistics interface, the public
  // key (unless with_key is false), then extra lines. Call it before anything uses the
  // build configuration: GCHiddenRule reads it once.
  void WriteBuildConfig(const std::string& game_operator, const std::string& extra = "",
                        bool with_key = true);

  // --- Releases ---
  // gcpack release of the test game into the served folder; extra options appended.
  void MakeRelease(int release, int default_release, const std::vector<std::string>& extra = {});
  // A file of the served folder below /Develop/Client/Build/slg/release/.
  std::string ReleaseFile(int release, const std::string& name) const;
  std::string HeadPath(int release) const;
  std::string TablePath(int release) const;
  // The inflated update table of a release, as served.
  std::string ServedTable(int release) const;
  // Serves table (inflated) as the release's table, and a head with these rows.
  void ServeTable(int release, const std::string& table);
  void ServeHead(int release, const std::vector<std::vector<std::string>>& rows);
  // The Ed25519 signature (hexadecimal) of data with the release key.
  std::string Sign(const std::string& data) const;
  // A head for the given table, signed with the release key, served at release's path.
  // named_release is what the head says (default: release); expires_in is seconds from now
  // (negative: in the past).
  struct HeadOptions {
    int named_release = -1;
    std::string build_id;  // default: the table's own
    int64_t expires_in = 3600;
  };
  void ServeSignedHead(int release, const std::string& table, HeadOptions options);
  void ServeSignedHead(int release, const std::string& table) { ServeSignedHead(release, table, HeadOptions()); }
  // The hexadecimal SHA-256 of data.
  static std::string Sha256Hex(const std::string& data);
  // A second key pair, made on demand; its public key.
  std::string OtherPublicKey();

  // --- The client ---
  // The services the update flow needs, in boot order: operating-system service, clock,
  // interpreter.
  void StartServices();
  // A fresh update flow, started.
  void StartUpdate();
  // Ends this start (the update flow and the interpreter) and starts the services and the
  // flow again on the same device: a later start of the client.
  void Restart();
  // One client frame (a short real-time wait for the loopback server in it).
  void Frame();
  bool RunUntil(const std::function<bool()>& pred, int max_frames = 20000);
  // Frames until the flow runs or stops for good.
  bool RunUntilSettled(int max_frames = 20000);
  // Frames for ms of client time.
  void RunFor(int ms);
  bool HandedOver() const;

  // --- What happened ---
  int Hits(const std::string& path);
  void ClearHits();
  // The join steps the statistics interface received, in order, with their device ids.
  std::vector<int> JoinStepsSeen();
  std::vector<std::string> JoinDevicesSeen();
  // A global of the update script's module; -1 when the module was never imported.
  long DownloadValue(const std::string& name) const;
  std::vector<std::string> LogLines(const std::string& prefix = "") const;
  std::string LogText() const;
  std::string StoredTablePath() const { return persistent + "/" + GCUpdate::TABLE_FILE; }
  std::string ScriptPath() const { return persistent + "/pycode/" + GCUpdate::SCRIPT_FILE; }

  TempFolder folder_;
  std::string root, persistent, internal, external, resources, package, game, www, keys;
  std::string public_key;  // hexadecimal, of keys/release.pk
  std::string other_public_key_;
  httplib::Server server;
  std::string host_port;
  std::atomic<bool> network_down{false};
  // The network goes down when the server is first asked for path.
  void GoDownAt(const std::string& path);
  std::string public_ip_text = "203.0.113.7";
  std::unique_ptr<GCUpdate> update;

 private:
  std::thread server_thread_;
  std::mutex mutex_;
  std::map<std::string, int> hits_;
  std::vector<int> join_steps_;
  std::vector<std::string> join_devices_;
  std::string go_down_at_;
};

}  // namespace updatetest
