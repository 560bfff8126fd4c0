/*
 * Turns a resource name into a file below the resources folder and reads that file whole. LoadText
 * and LoadBytes both go through FindFile and ReadWhole, so they differ only in the container they
 * return.
 */
#include "platform/engine/Resources.h"
#include "platform/engine/PathNames.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"

namespace engine {
namespace {

const std::vector<std::string>& DefaultExtensions() {
  // Order decides which file wins when several share a name; the empty entry tries the bare name
  // last.
  static const std::vector<std::string>* list =
      new std::vector<std::string>{".txt", ".bytes", ".json", ".xml", ".csv", ""};
  return *list;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // A folder of the same name also passes stat, so S_ISREG is needed to skip it.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <class Out>
std::optional<Out> ReadWhole(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration. An empty file
  // gives an empty value, not nullopt.
  Out out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> Resources::FindFile(const std::string& name,
                                               const std::vector<std::string>& extensions) {
  if (!StaysInsideFolder(name)) {
    Debug::LogError("[Resources] refused resource name \"" + name + "\"");
    return std::nullopt;
  }
  std::string root = Application::Instance().resources_path;
  if (root.empty()) root = ".";
  std::string base = root + "/" + name;
  for (const std::string& ext : extensions.empty() ? DefaultExtensions() : extensions) {
    // Extensions carry their own dot: root "res" and name "ui/info" give "res/ui/info.txt" first,
    // then "res/ui/info.bytes".
    std::string path = base + ext;
    if (IsRegularFile(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& name) {
  return ReadWhole<std::string>(FindFile(name));
}

std::optional<std::vector<uint8_t>> Resources::LoadBytes(const std::string& name) {
  return ReadWhole<std::vector<uint8_t>>(FindFile(name));
}

}  // namespace engine
