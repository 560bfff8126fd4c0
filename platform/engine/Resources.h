// Built-in resources: files shipped in the resources folder (Application::resources_path),
// loaded by name.
//
//   std::optional<std::string> info = engine::Resources::LoadText("client_update_info");
//   auto py = engine::Resources::LoadBytes("py4a");   // std::nullopt when missing
//
// A name is a path below the resources folder, with "/" between folders and without the
// file's extension, as the phone engine names its resources. The file is the first that
// exists of: name + ".txt", name + ".bytes", name + ".json", name + ".xml", name + ".csv",
// then name itself (for files shipped without an extension). LoadText and LoadBytes read
// the same file; text is returned as stored (UTF-8, no conversion). A missing or unreadable
// resource yields std::nullopt and nothing is thrown. Names that could leave the folder
// (absolute, or with a ".." part) are refused and logged. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Resources {
 public:
  static std::optional<std::string> LoadText(const std::string& name);
  static std::optional<std::vector<uint8_t>> LoadBytes(const std::string& name);
  static bool Exists(const std::string& name) { return FindFile(name).has_value(); }
  // The file a name stands for, trying `extensions` in order ("" for the bare name); with
  // no extensions given, the list above. Lets other loaders (audio, video) share the rule.
  static std::optional<std::string> FindFile(const std::string& name,
                                             const std::vector<std::string>& extensions = {});
};

}  // namespace engine
