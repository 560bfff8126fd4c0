// Files shipped inside the application package (Application::package_asset_path), read by
// name. The phone build reads them through its package; here they are a folder. Names that
// could leave the folder are refused. Main thread (Read may be called from any thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class PackageFiles {
 public:
  // Called once by the boot sequence; takes the package folder as it is now.
  static void Init();
  static bool IsInitialized();
  // The whole file, or none when it is missing, unreadable or the name is refused.
  static std::shared_ptr<std::vector<uint8_t>> Read(const std::string& name);
};

}  // namespace engine
