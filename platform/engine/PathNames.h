// Names that loaders resolve below a folder of their own (resources, package files).
#pragma once

#include <string>

namespace engine {

// True when `name` is a relative path that stays below the folder it is resolved in: not
// empty, not absolute, no ".." part, no backslash or NUL.
inline bool StaysInsideFolder(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    size_t end = slash == std::string::npos ? name.size() : slash;
    if (name.compare(start, end - start, "..") == 0) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace engine
