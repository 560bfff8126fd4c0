#include "client/config/GCHelp.h"

#include "client/config/GCHiddenRule.h"
#include "client/core/GCIO.h"
#include "platform/assets/AssetBundle.h"
#include "platform/engine/Application.h"

GCHelp& GCHelp::Instance() {
  static GCHelp* instance = new GCHelp();
  return *instance;
}

GCHiddenRule& GCHelp::Rule() { return rule_ ? *rule_ : GCHiddenRule::Instance(); }

int32_t GCHelp::RegisterStringId(const std::string& str) {
  string_id.push_back(str);
  return static_cast<int32_t>(string_id.size() - 1);
}

std::string GCHelp::GetString(int32_t id) const {
  if (id >= 0 && static_cast<size_t>(id) < string_id.size()) return string_id[static_cast<size_t>(id)];
  GCIO::Instance().WriteLine("GE_EXC [GCHelp::GetString] IndexOutOfRange " + std::to_string(id));
  return "";
}

bool GCHelp::AddSoftDownload(const std::string& file_path, const std::string& resource_name) {
  if (!Rule().HasResource(resource_name)) return false;
  soft_download_dict[file_path] = resource_name;
  return true;
}

std::string GCHelp::GetAssetBundleRealPath(const std::string& file_path) const {
  auto it = soft_download_dict.find(file_path);
  if (it == soft_download_dict.end()) return file_path;
  return engine::Application::Instance().package_asset_path + "/" + it->second + ".bytes";
}

std::shared_ptr<engine::AssetBundle> GCHelp::SyncLoadAssetBundleFromFileOrResource(
    const std::string& file_path) {
  std::string real_path = GetAssetBundleRealPath(file_path);
  auto bundle = engine::AssetBundle::LoadFromFile(real_path);
  if (!bundle)
    GCIO::Instance().WriteLine("GE_EXC file_path(" + file_path + ") can not read from resource(" +
                               real_path + ")");
  return bundle;
}

void GCHelp::BindDebugButton(const std::shared_ptr<ui::Component>& gcomponent) {
  // The panel's children and their click events are UI toolkit objects; a build without the
  // toolkit never has a panel to arm.
  if (!gcomponent) return;
}
