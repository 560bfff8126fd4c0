// What this build of the client is configured with, and what marks a device as a developer's.
//
// The build carries its settings as built-in text resources:
//   "client_update_info"   lines separated by LF (a CR ending a line is dropped). Lines 1-4 are
//                          game package, game operator, game logic and the update server's
//                          host:port, taken only when there are at least 4 lines. Every line is
//                          also a "key[ ]value" definition for GetStringDefineInResource.
//   "client_resource_info" names of the files shipped in the application package, one per LF
//                          line, taken as they are; a name N stands for the package file
//                          N + ".bytes".
//   "pack"                 the pack time, whole.
// and keeps two small files in the persistent folder:
//   "developer"            empty; its existence marks a developer device.
//   "join_step"            the highest join step reported from this device, decimal UTF-8 text;
//                          empty or missing means 0. It only grows.
//
// It also owns the boot panel shown before the game scripts draw their own screens. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace ui {
class UIPackage;
class GComponent;
}  // namespace ui

class GCHiddenRule {
 public:
  // Created on first use; it then also tells the log whether this is a development build.
  static GCHiddenRule& Instance();
  // Reads "client_update_info" at once and writes what it found to the log file.
  GCHiddenRule();
  GCHiddenRule(const GCHiddenRule&) = delete;
  GCHiddenRule& operator=(const GCHiddenRule&) = delete;

  // Keys of "client_update_info" that may name the two developer machine-info servers; the
  // host program may also set the fields below directly.
  static inline const std::string WINDOWS_MACHINE_INFO_KEY = "windows_machine_info_host_port";
  static inline const std::string LINUX_MACHINE_INFO_KEY = "linux_machine_info_host_port";

  // --- Identity and ports ---
  int32_t GameID() const { return game_id; }
  std::string GameKey() const { return "qv" + std::to_string(game_id); }
  const std::string& GameName() const { return game_name; }
  int32_t GetBasePort() const { return game_id * 1000; }
  // The remote log channel's port.
  int32_t GetIOToolPort() const { return game_id * 1000 + 1; }
  int32_t GetClientIndex() const { return 0; }
  std::string GetOperatingSystem() const { return "Android"; }

  // --- Lines 1-4 of "client_update_info" ("" when it has fewer than 4 lines) ---
  const std::string& GetGamePackageDefnieInResource() const { return game_package_define_in_resource; }
  const std::string& GetGameOperatorDefineInResource() const { return game_operator_define_in_resource; }
  const std::string& GetGameLogicDefineInResource() const { return game_logic_define_in_resource; }
  const std::string& GetClientUpdateHostPortDefineInResource() const {
    return client_update_host_port_define_in_resources;
  }
  // A development build carries no game operator.
  bool IsDevelop() const { return game_operator_define_in_resource.empty(); }

  // The value the first line beginning with key defines (one space after the key skipped),
  // or key itself when no line does: callers tell a missing key by comparing with it. The
  // first match wins, so a key that is a prefix of another must be looked up after it.
  std::string GetStringDefineInResource(const std::string& key) const;

  // Whether name is a file shipped in the application package. The list is read once.
  bool HasResource(const std::string& resource_name);

  // The pack time from "pack"; "" when there is none.
  std::string GetPackTime() const;

  // --- Developer machine-info servers ---
  const std::string& GetWindowsMachineInfoHostPort() const { return windows_machine_info_host_port; }
  std::string GetWindowsMachineInfoURL() const { return "/Web/" + GameKey() + "_machine_info.bin"; }
  const std::string& GetLinuxMachineInfoHostPort() const { return linux_machine_info_host_port; }
  std::string GetLinuxMachineInfoURL() const { return "/" + GameKey() + "_machine_info.bin"; }

  // --- Developer device ---
  // Cached; re-read from the file after each SetDeveloper.
  bool IsDeveloper();
  // Creates or deletes the marker file. A failure is ignored: the file is read again next time.
  void SetDeveloper(bool b);

  // --- Join steps ---
  // The highest step stored; creates an empty "join_step" when it is missing. A file that
  // cannot be opened raises GCError.
  int32_t GetJoinStep();
  // Stores join_step when it is higher than the stored one and says whether it did. The file
  // is replaced whole; a failure to write it raises GCError and leaves the stored step as it
  // was.
  bool SetJoinStep(int32_t join_step);

  // --- Boot panel ---
  // Builds the boot panel from the UI package "UI/language_com". Without the UI toolkit it
  // logs one line and leaves no panel; the panel operations below then do nothing.
  void Init();
  const std::shared_ptr<ui::GComponent>& LanguageComponent() const { return language_panel; }
  void SetDebugText(const std::string& text);
  // Shows the localised text for key text: text + language + country, else text + language,
  // else text itself looked up (the bare key when none is defined). Empty clears the field.
  void SetNetText(const std::string& text);
  // What SetNetText shows for text, with the language and country of the operating-system
  // service (which must have been started).
  std::string GetNetText(const std::string& text) const;
  // Removes the boot panel and its UI package.
  void DestroyLauguageComponent();

  // --- Fields, as the scripts see them ---
  int32_t game_id = 11;
  std::string game_name = "SLG项目";
  // 0 not read yet, 1 developer, 2 not a developer.
  int32_t developer_flag = 0;
  // 0 when none is stored or it was not read yet.
  int32_t join_step = 0;
  std::string game_package_define_in_resource;
  std::string game_operator_define_in_resource;
  std::string game_logic_define_in_resource;
  std::string client_update_host_port_define_in_resources;
  // Every line of "client_update_info"; empty when the resource is missing.
  std::vector<std::string> define_in_resource;
  // Packaged file names, read on the first HasResource.
  std::unordered_set<std::string> resource_set;
  // Settings, not part of any build: empty unless "client_update_info" defines them or the
  // host program sets them.
  std::string windows_machine_info_host_port;
  std::string linux_machine_info_host_port;
  std::shared_ptr<ui::UIPackage> language_package;
  std::shared_ptr<ui::GComponent> language_panel;

 private:
  void ReadDefineInResource();
  // Sets the text of the panel's child text field, or logs error_line when it has none.
  void SetPanelText(const std::string& child, const std::string& text, const std::string& error_line);

  bool define_in_resource_loaded_ = false;
  bool resource_set_loaded_ = false;
};
