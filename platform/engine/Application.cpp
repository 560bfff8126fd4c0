/*
 * Holds the process's one Application and produces its installation id. The first request reads
 * the id from the persistent folder, or makes and saves a new one; later requests answer from
 * memory.
 */
#include "platform/engine/Application.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace engine {
namespace {

constexpr const char* kDeviceIdFile = ".engine_device_id";

std::string NewId() {
  std::random_device rd;
  std::ostringstream out;
  const char* hex = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) out << hex[rd() % 16];
  return out.str();
}

}  // namespace

Application& Application::Instance() {
  static Application* instance = new Application();
  return *instance;
}

std::string Application::DeviceUniqueIdentifier() {
  if (!unique_id_.empty()) return unique_id_;
  std::string path = persistent_data_path + "/" + kDeviceIdFile;
  std::ifstream in(path);
  std::string id;
  // Only the length is checked: an empty or cut-off line is replaced by a new id.
  if (in && std::getline(in, id) && id.size() == 32) return unique_id_ = id;
  id = NewId();
  ::mkdir(persistent_data_path.c_str(), 0755);
  // Written beside the target and renamed once the inner block has closed the stream, so an
  // interrupted write leaves no partial id under the real name.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << id << "\n";
  }
  std::rename(tmp.c_str(), path.c_str());
  return unique_id_ = id;
}

}  // namespace engine
