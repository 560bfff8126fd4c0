// Writes the client's folder archive: a stream of records, each opened by a little-endian
// int32 n. n > 0: enter a folder whose UTF-8 name is the next n bytes; n == 0: leave the
// current folder; n < 0: a file whose name is the next -n bytes, then an int32 content size
// m and m bytes of content. The reader stops where fewer than 4 bytes remain, so a writer
// never needs a trailer. Names carry no separator and are at most 102,400 bytes.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

namespace gcpack {

class ArchiveWriter {
 public:
  static constexpr int32_t kMaxNameBytes = 102400;

  explicit ArchiveWriter(std::ostream& out) : out_(out) {}

  void EnterFolder(const std::string& name) {
    CheckName(name);
    WriteInt(static_cast<int32_t>(name.size()));
    out_.write(name.data(), static_cast<std::streamsize>(name.size()));
    ++depth_;
  }

  void LeaveFolder() {
    if (depth_ == 0) throw std::logic_error("leave folder with no folder entered");
    WriteInt(0);
    --depth_;
  }

  void File(const std::string& name, const std::string& content) {
    CheckName(name);
    if (content.size() > static_cast<size_t>(INT32_MAX))
      throw std::runtime_error("file too large for the archive: " + name);
    WriteInt(-static_cast<int32_t>(name.size()));
    out_.write(name.data(), static_cast<std::streamsize>(name.size()));
    WriteInt(static_cast<int32_t>(content.size()));
    out_.write(content.data(), static_cast<std::streamsize>(content.size()));
  }

  int depth() const { return depth_; }

 private:
  static void CheckName(const std::string& name) {
    if (name.empty() || name.size() > static_cast<size_t>(kMaxNameBytes) ||
        name.find('/') != std::string::npos)
      throw std::runtime_error("name not allowed in an archive: '" + name + "'");
  }
  void WriteInt(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                 static_cast<char>(u >> 24)};
    out_.write(b, 4);
  }

  std::ostream& out_;
  int depth_ = 0;
};

}  // namespace gcpack
