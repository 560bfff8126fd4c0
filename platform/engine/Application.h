// What the engine knows about the application and the device it runs on: folders, screen,
// focus, network reachability, device name and id, locale. The host program fills it in from
// its options before the first frame; the client only reads it (and sets the screen sleep
// time-out and focus through the engine's own calls). Main thread.
#pragma once

#include <string>

namespace engine {

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

// Screen sleep time-out value that means "never sleep".
constexpr int kSleepTimeoutNeverSleep = -1;

class Application {
 public:
  static Application& Instance();

  // Writable data folder kept between runs.
  std::string persistent_data_path = "./gcdata";
  // The app's internal files folder; empty means the persistent folder.
  std::string internal_files_path;
  // Root of shared external storage; empty means not mounted.
  std::string external_storage_root;
  // Folder of files shipped inside the application package.
  std::string package_asset_path;
  // Folder of built-in resources loaded by name.
  std::string resources_path;

  std::string device_name = "gcclient-host";
  std::string device_model = "host";
  // Language and country, "ll-CC"; empty means the host's locale settings.
  std::string locale;

  NetworkReachability internet_reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  bool is_focused = true;

  // Screen size in pixels; screen positions are pixels from the bottom-left corner.
  int screen_width = 1334;
  int screen_height = 750;
  // Dots per inch; 0 when the device does not say.
  float screen_dpi = 0;
  int sleep_timeout = 0;

  std::string InternalFilesPath() const {
    return internal_files_path.empty() ? persistent_data_path : internal_files_path;
  }
  bool ExternalStorageMounted() const { return !external_storage_root.empty(); }

  // A stable id for this installation: made once and kept in the persistent folder.
  std::string DeviceUniqueIdentifier();

 private:
  std::string unique_id_;
};

}  // namespace engine
