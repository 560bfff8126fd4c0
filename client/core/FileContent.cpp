/*
 * Reads and writes whole files and reports errors as text, with an empty string for success.
 * Replacing runs in a fixed order: write a temporary file, flush it, close it, then rename it over
 * the target; a step that fails after the creation removes the temporary file.
 */
#include "client/core/FileContent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string ReplaceFileContent(const std::string& path, std::initializer_list<std::string_view> pieces) {
  const std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + temp + ": " + std::strerror(errno);
  bool ok = true;
  for (std::string_view piece : pieces) ok = ok && WriteAll(fd, piece);
  // Flushing must come before the rename, or a crash could leave the new name on data that never
  // reached the disk. After a failed write it is skipped, so errno still holds the first error.
  ok = ok && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    std::remove(temp.c_str());
    return "cannot write " + temp + ": " + std::strerror(err);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    err = errno;
    std::remove(temp.c_str());
    return "cannot replace " + path + ": " + std::strerror(err);
  }
  return "";
}

std::FILE* OpenFreshFile(const std::string& path) {
  ::unlink(path.c_str());
  return std::fopen(path.c_str(), "wb");
}

std::string ReadFileContent(const std::string& path, bool create_if_missing, std::string* content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (create_if_missing ? O_CREAT : 0), 0644);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  // Cleared only once the file is open: a failed open leaves the caller's string alone, a failed
  // read leaves the part read so far.
  content->clear();
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return "cannot read " + path + ": " + std::strerror(err);
    }
    if (n == 0) break;
    content->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return "";
}
