// The client's small shared hub. For now it holds two lookup tables:
//   - the string table, which lets the game scripts name asset paths and UI components by an
//     integer id (the world map, army lines and battle stage keep only ids);
//   - the soft-download table, which sends reads of a bundle file to the copy of the same
//     file shipped inside the application package, when the update had no need to download it.
// Both only grow and last for the process. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class GCHiddenRule;
namespace engine {
class AssetBundle;
}  // namespace engine
namespace ui {
class Component;
}  // namespace ui

class GCHelp {
 public:
  static GCHelp& Instance();
  // Soft downloads are checked against the packaged file list of rule (the process-wide
  // build configuration when none is given).
  GCHelp() = default;
  explicit GCHelp(GCHiddenRule& rule) : rule_(&rule) {}
  GCHelp(const GCHelp&) = delete;
  GCHelp& operator=(const GCHelp&) = delete;

  // --- String table ---
  // Appends str and returns its id. The same text registered twice gets two ids.
  int32_t RegisterStringId(const std::string& str);
  // The string with that id; an unknown id is logged and yields "".
  std::string GetString(int32_t id) const;

  // --- Soft downloads ---
  // Maps file_path to the packaged file resource_name, replacing an earlier mapping; false,
  // and nothing changes, when the package has no such file.
  bool AddSoftDownload(const std::string& file_path, const std::string& resource_name);
  // Where a bundle file is really read from: for a mapped path the packaged file
  // (package asset folder + "/" + name + ".bytes"), otherwise the path itself.
  std::string GetAssetBundleRealPath(const std::string& file_path) const;
  // Loads the bundle file at its real path; on failure logs
  // "GE_EXC file_path(<path>) can not read from resource(<real path>)" and gives null.
  std::shared_ptr<engine::AssetBundle> SyncLoadAssetBundleFromFileOrResource(const std::string& file_path);

  // --- Debug button ---
  // Arms the hidden debug button of a panel: its children "debug_btn" and "debug_text".
  // Without a panel, or one without those children, nothing happens. Panels come with the UI
  // toolkit; until it is part of this build no panel exists, so this does nothing.
  void BindDebugButton(const std::shared_ptr<ui::Component>& gcomponent);

  // --- Fields, as the scripts see them ---
  std::vector<std::string> string_id;
  std::unordered_map<std::string, std::string> soft_download_dict;

 private:
  GCHiddenRule& Rule();

  GCHiddenRule* rule_ = nullptr;
};
