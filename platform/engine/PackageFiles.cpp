/*
 * Loads whole package files into memory from the folder that Init stores. Read copies the folder
 * name under the mutex and opens the file after releasing it, so slow reads do not hold each other
 * up.
 */
#include "platform/engine/PackageFiles.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/engine/Application.h"
#include "platform/engine/PathNames.h"

namespace engine {
namespace {

std::mutex g_mutex;
std::string g_folder;  // guarded by g_mutex
std::atomic<bool> g_initialized{false};

}  // namespace

void PackageFiles::Init() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_folder = Application::Instance().package_asset_path;
  g_initialized = true;
}

bool PackageFiles::IsInitialized() { return g_initialized; }

std::shared_ptr<std::vector<uint8_t>> PackageFiles::Read(const std::string& name) {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Before the boot sequence initialises the reader, use the folder as configured.
    folder = g_initialized ? g_folder : Application::Instance().package_asset_path;
  }
  // With an empty folder the joined path would start at the file system root: "a.txt" would become
  // "/a.txt".
  if (folder.empty() || !StaysInsideFolder(name)) return nullptr;
  std::ifstream in(folder + "/" + name, std::ios::binary);
  if (!in) return nullptr;
  // An empty file gives an empty vector, not null.
  return std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                std::istreambuf_iterator<char>());
}

}  // namespace engine
