// The client update flow: from the boot panel to the update script.
//
// Start settles which update server, game operator and game logic (version line) this device
// uses (the build configuration, or for developer devices and development builds the
// developers' machine-info file), fetches the release number, the release's update head and,
// when the head's build id differs from the stored table's or the script is missing, the
// update table. It stores the table ("client_update_info_table.bin", persistent folder) and
// the script it carries ("Download.pyc", script package folder), then hands over to the
// script module "Download": "download_call_by_c" once, then "call_per_100ms_by_c" whenever
// 100 ms of client up-time have passed, for the rest of the run.
//
// The update table is code fetched over plain HTTP: nothing from it is written or run unless
// the update head verifies against the build's "update_public_key" and the table's SHA-256 is
// the one the head names (client/config/UpdateSignature.h), both when it is fetched and when a
// stored table is used. A head past its expiry, for another release than the one asked for,
// or (in player builds) below the release floor, the highest release this device accepted
// ("update_release_floor"), is refused; so is a default release below the floor. After a
// refusal the device goes on with the verified release it has stored, or stops when it has
// none. A head or table that does not verify is fetched again, with the request group's
// back-off.
//
// It also reports join steps (the device's progress through its first start) to a
// statistics interface, gives the device id, and keeps what the update found for the game
// scripts. Main thread: Start runs from the boot sequence, every later step from callbacks of
// the process-wide request group, and Update from the frame clock's per-frame list. An
// object must outlive the requests it started.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/config/GCTabTable.h"
#include "client/config/UpdateSignature.h"

class GCByteArray;
class GCHttpRequest;

class GCUpdate {
 public:
  static GCUpdate& Instance();
  GCUpdate() = default;
  // Leaves the frame clock's per-frame list (the process-wide instance never ends).
  ~GCUpdate();
  GCUpdate(const GCUpdate&) = delete;
  GCUpdate& operator=(const GCUpdate&) = delete;

  static constexpr int32_t CSHARP_VERSION = 36;
  static inline const std::string DOWNLOAD_MODULE = "Download";
  static inline const std::string DOWNLOAD_CALL = "download_call_by_c";
  static inline const std::string DOWNLOAD_TICK = "call_per_100ms_by_c";
  static inline const std::string TABLE_FILE = "client_update_info_table.bin";
  static inline const std::string SCRIPT_FILE = "Download.pyc";
  static inline const std::string LAST_RELEASE_FILE = "last_release_number";
  // The verified head of the stored table, and the release floor, both in the persistent
  // folder.
  static inline const std::string HEAD_FILE = "client_update_info_head.bin";
  static inline const std::string RELEASE_FLOOR_FILE = "update_release_floor";
  static inline const std::string BUILD_ROOT = "/Develop/Client/Build/";
  static constexpr int32_t TICK_MS = 100;

  // Where the flow is; every change goes through SetState.
  enum class State { Idle, MachineInfo, ReleaseNumber, Head, Table, Running, Stopped };
  State GetState() const { return state_; }

  // Begins the flow, once, after the interpreter and the game connection have started. A
  // failure is logged and stops the flow.
  void Start();
  // Reports join_step once per device: stored through the build configuration (a step not
  // above the stored one is not sent), then a GET to the statistics interface named by
  // "interface_host_port" and "join_step_uri" when the build defines both. A failure to
  // store the step reaches the caller.
  void SendJoinStep(int32_t join_step);
  // machine_name, or when it is "unknown" the device name + "." + the process id.
  std::string GetIOToolName() const;
  void SetMachineName(const std::string& name) { machine_name = name; }
  // Asks the service at host_port + uri for this device's public address.
  void InitClientPublicIP(const std::string& host_port, const std::string& uri);
  // A head value of the update table in use; "" before the hand-over.
  std::string GetClientUpdateHeadString(const std::string& key, int32_t index) const;

  // --- Properties, as the scripts see them ---
  const std::string& GameOperator() const { return game_operator; }
  const std::string& GameLogic() const { return game_logic; }
  const std::string& GameWorld() const { return game_world; }
  const std::string& Language() const { return language; }
  std::string OperatingSystem() const { return "Android"; }
  // The device id: for developer devices and development builds kept in the keychain (so it
  // survives a reinstall), otherwise the engine's id for this installation. Cached.
  const std::string& UUID();
  int32_t ReleaseNumber() const { return release_number; }
  const std::string& ClientUpdateHostPort() const { return client_update_host_port; }
  // None until a public address service answered with an address.
  const std::optional<std::string>& ClientPublicIP() const { return client_public_ip; }
  int32_t MachineID() const { return machine_id; }
  int32_t CSharpVersion() const { return CSHARP_VERSION; }

  // --- The steps and their callbacks (internal) ---
  void Step1_DetermineClientUpdateInfo();
  void OnDownloadMachineInfo(const std::shared_ptr<GCByteArray>& bytes);
  void Step2_DetermineDefaultReleaseNumber();
  void OnDownloadDefaultReleaseNumber(const std::shared_ptr<GCByteArray>& bytes);
  void Step3_ClientUpdate();
  void OnDownloadClientUpdateInfoHead(const std::shared_ptr<GCByteArray>& bytes);
  void OnDownloadClientUpdateInfoTable(const std::shared_ptr<GCByteArray>& bytes);
  void Step4_ClientDownload(const std::shared_ptr<GCTabTable>& table);
  void OnClientPublicIPResponse(const std::shared_ptr<GCByteArray>& bytes);
  // The per-frame pass after the hand-over.
  void Update();

  // --- Fields, as the scripts see them ---
  int32_t machine_id = 0;
  // "unvisit" while the second machine-info server is asked.
  std::string machine_name = "unknown";
  std::string game_operator;
  std::string game_logic;
  std::string game_world;
  std::string language;
  std::optional<std::string> uuid;
  int32_t release_number = 0;
  std::string client_update_host_port;
  std::optional<std::string> client_public_ip;
  // The update table in use, from the hand-over on.
  std::shared_ptr<GCTabTable> client_update_table;
  // Handle of the held "call_per_100ms_by_c"; -1 when none is held.
  int32_t drive_python_function_index = -1;
  // Client up-time in ms of its last call.
  int32_t last_call_python_client_time = 0;

 private:
  void SetState(State s) { state_ = s; }
  // Runs a step; a failure stops the flow and goes on to whoever called (the request group
  // logs it around its callback).
  template <class F>
  void Step(F&& f);
  void TakeBuildSettings();
  void FetchMachineInfo(const std::string& host_port, const std::string& uri);
  // Fetch the head or the table; failed_attempts and why carry an earlier request's failures
  // on, so its back-off goes on.
  void FetchHead(int32_t failed_attempts, const std::string& why);
  void FetchTable(int32_t failed_attempts, const std::string& why);
  // Logs why something is refused; the flow stops.
  void Refuse(const std::string& what, const std::string& reason);
  // Logs why a verified head is refused, then goes on with the stored release.
  void RefuseHead(const std::string& reason);
  // Hands over to the stored table when the stored head verifies it and the script is its
  // own; otherwise the flow stops.
  void UseStoredRelease();
  // Stores the verified head beside its table and raises the release floor to its release.
  void AcceptRelease();
  // 0 when there is none yet (or it cannot be read, which is logged).
  int32_t ReadReleaseFloor() const;
  void WriteReleaseFloor(int32_t release);

  State state_ = State::Idle;
  // The verified head of step 3 and what it says; the table must be the one it names.
  std::shared_ptr<GCTabTable> update_head_;
  update_signature::HeadFacts head_facts_;
  std::shared_ptr<GCHttpRequest> head_request_;
  std::shared_ptr<GCHttpRequest> table_request_;
  bool on_frame_list_ = false;
};
