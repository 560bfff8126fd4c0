/*
 * Unpacks and writes folder archives, with the same name check on both sides. The reader keeps a
 * stack of entered folder names: a positive number pushes one, zero pops one, and a negative
 * number creates a file in the folder the stack names. The writer emits the same records but keeps
 * only a depth count, which LeaveFolder and Finish use to check that enters and leaves balance.
 */
#include "client/core/FolderArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "client/core/Failure.h"

namespace fs = std::filesystem;

namespace {

// A name as it can be shown in a message: control bytes escaped, long names cut.
std::string Printable(const std::string& name) {
  // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable, while a line feed becomes
  // \x0a and cannot break the message's line.
  std::string out;
  for (size_t i = 0; i < name.size() && i < 200; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (name.size() > 200) out += "...";
  return out;
}

// Reads up to size bytes, retrying after short reads until the stream has no more.
// Returns how many bytes were read; raises on a stream error.
size_t ReadFully(std::istream& stream, char* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    stream.read(data + got, static_cast<std::streamsize>(size - got));
    std::streamsize n = stream.gcount();
    // Tested before the clear below, which would wipe the bad flag and hide the error.
    if (stream.bad()) throw GCError("folder archive read error");
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    // A short read sets eof and fail even when the source only paused; clear them and ask
    // again: a stream that really ended answers the next read with nothing.
    if (got < size) stream.clear();
  }
  return got;
}

// With root "r/" and the stack a, b this gives "r/a/b", without a slash at the end; an empty stack
// gives "r/" as it stands. A caller that adds a file name must tell the two apart.
std::string JoinStack(const std::string& root, const std::vector<std::string>& stack) {
  std::string path = root;  // ends in "/"
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) path += "/";
    path += stack[i];
  }
  return path;
}

void RefuseUnsafe(const std::string& kind, const std::string& name) {
  if (!folder_archive::IsSafeEntryName(name))
    throw GCError("unsafe " + kind + " name in folder archive: \"" + Printable(name) + "\"");
}

// The folder path exists afterwards as a real folder. An existing symbolic link is refused:
// entering it could lead outside the extraction root.
void EnsureArchiveFolder(const std::string& path) {
  // With an error code a missing path does not throw: none of the three tests below matches, and
  // mkdir runs. One level is enough, as the outer folders were made when their own records were
  // read.
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  if (fs::is_symlink(st))
    throw GCError("folder archive would leave its root through a link: " + path);
  if (fs::is_directory(st)) return;
  if (fs::exists(st)) throw GCError("folder archive folder is in the way of a file: " + path);
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw GCError("cannot create folder " + path + ": " + std::strerror(errno));
}

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  // Closes now, reporting a failed close (the last chance to see a write error).
  bool Close() {
    int fd = fd_;
    // Cleared before the close, so the destructor does not close the same number again, even when
    // the close fails.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw GCError("cannot write file " + path + ": " + std::strerror(errno));
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The stream must stand just after the file's name. The size is read and checked before the file
// is opened, so a bad size leaves an existing file as it was.
void ExtractFile(std::istream& stream, const std::string& path, std::vector<char>& buffer) {
  char head[4];
  if (ReadFully(stream, head, 4) < 4)
    throw GCError("folder archive ends inside the size of file " + path);
  int32_t size = folder_archive::DecodeInt32(head);
  if (size < 0)
    throw GCError("bad file size " + std::to_string(size) + " in folder archive: " + path);

  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec)))
    throw GCError("folder archive would leave its root through a link: " + path);
  // O_NOFOLLOW: a link put in place after the check above is refused as well.
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                         0666));
  if (file.fd() < 0) throw GCError("cannot create file " + path + ": " + std::strerror(errno));
  size_t left = static_cast<size_t>(size);
  while (left > 0) {
    // A file of 250000 bytes goes through the 102400-byte buffer as 102400, 102400 and 45200. What
    // arrived of a short piece is written before the error is raised.
    size_t want = std::min(left, buffer.size());
    size_t got = ReadFully(stream, buffer.data(), want);
    WriteAll(file.fd(), buffer.data(), got, path);
    if (got < want) throw GCError("folder archive ends inside file " + path);
    left -= got;
  }
  if (!file.Close()) throw GCError("cannot write file " + path + ": " + std::strerror(errno));
}

}  // namespace

bool folder_archive::IsSafeEntryName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.size() > static_cast<size_t>(kMaxNameBytes)) return false;
  // The explicit length 3 brings the NUL into the set; without it the string would end after the
  // backslash.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void ExtractFolderArchive(std::istream& stream, const std::string& root) {
  // A stream that failed before the first read (a file that did not open) is not an empty
  // archive: unpacking nothing would look like success.
  if (!stream) throw GCError("folder archive stream cannot be read");
  std::vector<char> buffer(folder_archive::kCopyBufferBytes);
  std::vector<std::string> stack;
  for (;;) {
    char head[4];
    if (ReadFully(stream, head, 4) < 4) return;  // the archive is complete
    int32_t n = folder_archive::DecodeInt32(head);
    if (n == 0) {
      if (stack.empty()) throw GCError("folder archive leaves a folder it never entered.");
      stack.pop_back();
      continue;
    }
    // In 64 bits: -n of the most negative int32 does not fit an int32.
    int64_t length = n > 0 ? int64_t{n} : -int64_t{n};
    // Checked before the string is allocated, so a corrupt number cannot ask for up to 2 GiB.
    if (length > folder_archive::kMaxNameBytes)
      throw GCError(n > 0 ? "folder name is too long." : "file name is too long.");
    std::string name(static_cast<size_t>(length), '\0');
    if (ReadFully(stream, &name[0], name.size()) < name.size())
      throw GCError("folder archive ends inside a name.");
    if (n > 0) {
      // The name is checked before it joins the stack, since the paths of later records are built
      // from it.
      RefuseUnsafe("folder", name);
      stack.push_back(name);
      EnsureArchiveFolder(JoinStack(root, stack));
    } else {
      RefuseUnsafe("file", name);
      std::string folder = JoinStack(root, stack);
      std::string path = stack.empty() ? folder + name : folder + "/" + name;
      ExtractFile(stream, path, buffer);
    }
  }
}

void FolderArchiveWriter::WriteBytes(const char* data, size_t size) {
  out_.write(data, static_cast<std::streamsize>(size));
  if (!out_) throw GCError("cannot write folder archive");
}

void FolderArchiveWriter::WriteInt32(int32_t value) {
  char b[4];
  folder_archive::EncodeInt32(value, b);
  WriteBytes(b, 4);
}

void FolderArchiveWriter::WriteName(const std::string& name) {
  WriteBytes(name.data(), name.size());
}

void FolderArchiveWriter::EnterFolder(const std::string& name) {
  // Checked before anything is written, so a refused name leaves no half record in the stream; the
  // length then also fits an int32.
  RefuseUnsafe("folder", name);
  WriteInt32(static_cast<int32_t>(name.size()));
  WriteName(name);
  ++depth_;
}

void FolderArchiveWriter::LeaveFolder() {
  if (depth_ == 0) throw GCError("folder archive writer: leave with no folder entered");
  WriteInt32(0);
  --depth_;
}

void FolderArchiveWriter::AddFile(const std::string& name, const std::string& content) {
  if (content.size() > static_cast<size_t>(INT32_MAX))
    throw GCError("file too large for a folder archive: " + name);
  RefuseUnsafe("file", name);
  // The minus sign marks a file. "a.txt" holding 3 bytes becomes -5, the name, 3, the content: 4 +
  // 5 + 4 + 3 = 16 bytes.
  WriteInt32(-static_cast<int32_t>(name.size()));
  WriteName(name);
  WriteInt32(static_cast<int32_t>(content.size()));
  WriteBytes(content.data(), content.size());
}

// The size goes out before the content, so the stream must deliver at least that many bytes. If it
// ends early, the record is already partly written when the error is raised.
void FolderArchiveWriter::AddFile(const std::string& name, std::istream& content, int64_t size) {
  if (size < 0 || size > INT32_MAX) throw GCError("file too large for a folder archive: " + name);
  RefuseUnsafe("file", name);
  WriteInt32(-static_cast<int32_t>(name.size()));
  WriteName(name);
  WriteInt32(static_cast<int32_t>(size));
  std::vector<char> buffer(folder_archive::kCopyBufferBytes);
  int64_t left = size;
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(left, buffer.size()));
    size_t got = ReadFully(content, buffer.data(), want);
    if (got < want) throw GCError("file content ended early while packing " + name);
    WriteBytes(buffer.data(), got);
    left -= static_cast<int64_t>(got);
  }
}

void FolderArchiveWriter::AddFolderTree(const std::string& disk_folder) {
  std::vector<fs::directory_entry> entries;
  for (const auto& entry : fs::directory_iterator(disk_folder)) entries.push_back(entry);
  // Directory order is unspecified; sorting makes the same tree give the same sequence of records.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    std::string path = entry.path().string();
    // This status does not follow links, so a link to a folder falls through to the refusal and
    // the recursion cannot run in a circle of links. entry.status() below does follow, which lets
    // links to files in.
    fs::file_status own = entry.symlink_status();
    if (fs::is_directory(own)) {
      EnterFolder(name);
      AddFolderTree(path);
      LeaveFolder();
    } else if (fs::is_regular_file(entry.status())) {
      std::ifstream in(path, std::ios::binary);
      if (!in) throw GCError("cannot read " + path);
      AddFile(name, in, static_cast<int64_t>(fs::file_size(path)));
    } else {
      throw GCError("cannot pack " + path + ": neither a regular file nor a folder");
    }
  }
}

// Call it last. No end mark is written, since the archive simply ends; the flush brings out write
// errors the stream was still buffering.
void FolderArchiveWriter::Finish() {
  if (depth_ != 0)
    throw GCError("folder archive writer: " + std::to_string(depth_) + " folder(s) not left");
  out_.flush();
  if (!out_) throw GCError("cannot write folder archive");
}
