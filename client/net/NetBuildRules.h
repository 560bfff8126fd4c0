// What the HTTP requests take from the build configuration, which sits above them: whether a
// file ships inside the package, the player-facing network-state text, and the record of
// files left for a later soft download. The build configuration installs the three when it
// comes up (GCHiddenRule::Instance()); until then no file ships inside the package and
// nothing is shown or recorded.
#pragma once

#include <functional>
#include <string>

struct NetBuildRules {
  static NetBuildRules& Instance();

  std::function<bool(const std::string& resource_name)> has_resource;
  std::function<void(const std::string& text)> set_net_text;
  std::function<void(const std::string& file_path, const std::string& resource_name)>
      add_soft_download;

  bool HasResource(const std::string& resource_name) const {
    return has_resource && has_resource(resource_name);
  }
  void SetNetText(const std::string& text) const {
    if (set_net_text) set_net_text(text);
  }
  void AddSoftDownload(const std::string& file_path, const std::string& resource_name) const {
    if (add_soft_download) add_soft_download(file_path, resource_name);
  }
};
