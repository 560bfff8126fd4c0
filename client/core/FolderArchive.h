// The folder archive: a folder tree packed into one byte stream (the interpreter's home
// folder is shipped this way inside the application).
//
// Layout: a sequence of records, each starting with a little-endian signed 32-bit n.
//
//   n > 0   enter folder   n bytes of folder name (UTF-8). Push the name; the folder
//                          root/stack is created if missing.
//   n = 0   leave folder   no further bytes. Pop the last name; popping an empty stack is an
//                          error.
//   n < 0   file           -n bytes of file name (UTF-8), then a little-endian signed 32-bit
//                          content size m >= 0, then m bytes of content. Creates or replaces
//                          root/stack/name.
//
// root/stack is the extraction root followed by the names on the stack joined with "/".
// The archive ends where fewer than 4 bytes remain for the next n. Names have no terminator,
// are 1..kMaxNameBytes bytes long, and are single path components: no "/", "\", NUL, and
// neither "." nor "..". The reader refuses anything else, so an archive can never write
// outside the folder it is unpacked into.
//
// The reader is GCIO::Uncompress (which calls ExtractFolderArchive); FolderArchiveWriter is
// the writer used by the packing tool and by tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <istream>
#include <string>

namespace folder_archive {

// Longest folder or file name a record may carry, and the size of the copy buffer.
constexpr int32_t kMaxNameBytes = 102400;
constexpr size_t kCopyBufferBytes = 102400;

inline void EncodeInt32(int32_t value, char out[4]) {
  uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((u >> (8 * i)) & 0xff);
}

inline int32_t DecodeInt32(const char in[4]) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return static_cast<int32_t>(u);
}

// Whether name may stand as one folder or file name of an archive (see the layout above).
bool IsSafeEntryName(const std::string& name);

}  // namespace folder_archive

// Unpacks an archive from stream into the existing folder root (which ends in "/").
// Raises GCError on a malformed archive, an unsafe name, or a read or write error; what was
// written before the error stays.
void ExtractFolderArchive(std::istream& stream, const std::string& root);

// Writes an archive record by record. Raises GCError on an unsafe name, a leave with no
// folder entered, or a failed write. The caller leaves every folder it entered (Finish checks).
class FolderArchiveWriter {
 public:
  explicit FolderArchiveWriter(std::ostream& out) : out_(out) {}

  void EnterFolder(const std::string& name);
  void LeaveFolder();
  void AddFile(const std::string& name, const std::string& content);
  // A file whose content is the next size bytes of content.
  void AddFile(const std::string& name, std::istream& content, int64_t size);
  // The entries of a folder on disk (not the folder itself), recursively, in name order.
  // Regular files are packed (symbolic links to files as their target's content); anything
  // else, a symbolic link to a folder included, is refused.
  void AddFolderTree(const std::string& disk_folder);
  // Raises unless every entered folder was left.
  void Finish();

  int depth() const { return depth_; }

 private:
  void WriteBytes(const char* data, size_t size);
  void WriteInt32(int32_t value);
  void WriteName(const std::string& name);

  std::ostream& out_;
  int depth_ = 0;
};
