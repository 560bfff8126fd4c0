// java/io/File and its two streams, on the host's files. Failures carry the messages Java gives
// them ("<path> (No such file or directory)"), so logs read the same as on a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/java/HostClasses.h"

namespace java {
namespace {

namespace fs = std::filesystem;

// Class names are in the slash form the runtime's lookup uses, while the exceptions thrown below
// carry the dotted Java form.
constexpr const char* kFile = "java/io/File";
constexpr const char* kFileOutputStream = "java/io/FileOutputStream";
constexpr const char* kFileInputStream = "java/io/FileInputStream";

// java.io.File keeps its path normalised: no repeated or trailing separators.
std::string NormalisePath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // Drops a slash that follows one already kept, so "/data//files/" becomes "/data/files/" here
    // and loses its last slash below.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  // The size test keeps the root: "//" has shrunk to "/" by now and must not become an empty path.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Normalising in the constructor covers both ways a File is made, the Java constructor and
// NewHostFile, so the methods below and the exception messages can use path as it is.
class File : public Object {
 public:
  File(const Class* cls, std::string p) : Object(cls), path(NormalisePath(p)) {}
  std::string path;
};

// A file descriptor owned by a stream object; closed by close() or when the object goes.
class FdStream : public Object {
 public:
  FdStream(const Class* cls, int fd) : Object(cls), fd(fd) {}
  ~FdStream() override { Close(); }
  // Setting fd to -1 makes a second Close do nothing. Without it, the destructor running after a
  // Java close() could close a descriptor number the system has since given to another file.
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Reads and writes get the descriptor through here, so using a stream after close() ends in an
  // IOException instead of a system call on -1.
  int OpenFd() const {
    if (fd < 0) throw JavaException("java.io.IOException", "Stream Closed");
    return fd;
  }
  int fd;
};

// Copies the text at once, because strerror may reuse its buffer on a later call.
std::string ErrnoText(int err) { return std::strerror(err); }

// Puts the process's working directory in front of a relative path; an empty path gives that
// directory itself. Dots and links stay as they are: with "/w" as working directory, "a/../b"
// gives "/w/a/../b".
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::error_code ec;
  std::string cwd = fs::current_path(ec).string();
  return path.empty() ? cwd : cwd + "/" + path;
}

// Returns an open descriptor that the caller must hand to an FdStream, or throws
// FileNotFoundException. The mode 0666 matters only when O_CREAT makes the file, and the process's
// umask narrows it. O_CLOEXEC keeps the descriptor out of programs the process starts.
int OpenForStream(const File& file, int flags) {
  int fd = ::open(file.path.c_str(), flags | O_CLOEXEC, 0666);
  // Saved before fstat and close run, since either may overwrite errno.
  int err = errno;
  if (fd >= 0) {
    struct stat st;
    // Opening a folder read-only succeeds on the host, but Java refuses it, so a folder is closed
    // again and reported as EISDIR. Opening one for writing already fails in open.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      err = EISDIR;
    }
  }
  if (fd < 0) throw JavaException("java.io.FileNotFoundException", file.path + " (" + ErrnoText(err) + ")");
  return fd;
}

}  // namespace

void RegisterFileClasses(Vm& vm) {
  vm.DefineClass(kFile);
  // The constructor answers with a finished File and leaves its object parameter unused; the two
  // stream constructors do the same.
  vm.AddConstructor(kFile, "(Ljava/lang/String;)V", [](Vm& vm, const ObjectPtr&, const auto& args) {
    if (!RefArg(args[0])) ThrowNullPointer("File(String) of null");
    return JavaValue(ObjectPtr(vm.New<File>(kFile, StringArg(args[0]))));
  });
  // stat follows links, so a link whose target is gone counts as not existing. Any other stat
  // failure, such as a folder that may not be searched, also gives false.
  vm.AddMethod(kFile, "exists", "()Z", false, [](Vm&, const ObjectPtr& self, const auto&) {
    struct stat st;
    return JavaValue(::stat(static_cast<File&>(*self).path.c_str(), &st) == 0);
  });
  vm.AddMethod(kFile, "mkdirs", "()Z", false, [](Vm&, const ObjectPtr& self, const auto&) {
    // True only when this call made the folder, as Java's mkdirs reports it.
    const std::string& path = static_cast<File&>(*self).path;
    std::error_code ec;
    // A path that already exists, even as a plain file, gives false before anything is created.
    if (fs::exists(path, ec)) return JavaValue(false);
    bool made = fs::create_directories(path, ec);
    return JavaValue(made && !ec);
  });
  // Removes a file or an empty folder. A folder with content stays, and failure is reported as
  // false, not as an exception.
  vm.AddMethod(kFile, "delete", "()Z", false, [](Vm&, const ObjectPtr& self, const auto&) {
    return JavaValue(std::remove(static_cast<File&>(*self).path.c_str()) == 0);
  });
  vm.AddMethod(kFile, "getAbsolutePath", "()Ljava/lang/String;", false,
               [](Vm& vm, const ObjectPtr& self, const auto&) {
                 return JavaValue(vm.NewString(AbsolutePath(static_cast<File&>(*self).path)));
               });
  vm.AddMethod(kFile, "getCanonicalPath", "()Ljava/lang/String;", false,
               [](Vm& vm, const ObjectPtr& self, const auto&) {
                 std::error_code ec;
                 // Resolves links and dots in the part of the path that exists and tidies the rest
                 // by text alone, so the file itself need not exist.
                 fs::path p = fs::weakly_canonical(AbsolutePath(static_cast<File&>(*self).path), ec);
                 if (ec) throw JavaException("java.io.IOException", ec.message());
                 std::string s = NormalisePath(p.string());
                 return JavaValue(vm.NewString(s));
               });

  vm.DefineClass(kFileOutputStream);
  vm.AddConstructor(kFileOutputStream, "(Ljava/io/File;)V",
                    [](Vm& vm, const ObjectPtr&, const auto& args) {
                      auto file = ObjectArg<File>(args[0], kFile);
                      // O_TRUNC empties an existing file as soon as the stream is constructed,
                      // before any write.
                      int fd = OpenForStream(*file, O_WRONLY | O_CREAT | O_TRUNC);
                      return JavaValue(ObjectPtr(vm.New<FdStream>(kFileOutputStream, fd)));
                    });
  vm.AddMethod(kFileOutputStream, "write", "([B)V", false,
               [](Vm&, const ObjectPtr& self, const auto& args) {
                 // Checked before the array is looked at, so a closed stream throws even for an
                 // empty write.
                 int fd = static_cast<FdStream&>(*self).OpenFd();
                 const std::vector<uint8_t>& bytes = ObjectArg<ByteArray>(args[0], "[B")->value;
                 size_t done = 0;
                 // One write may take fewer bytes than asked. With 10 bytes and a first result of
                 // 6, done becomes 6 and the next call sends the last 4. An interrupted call
                 // (EINTR) is repeated from the same place.
                 while (done < bytes.size()) {
                   ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                   if (n < 0 && errno == EINTR) continue;
                   if (n < 0) throw JavaException("java.io.IOException", ErrnoText(errno));
                   done += static_cast<size_t>(n);
                 }
                 return JavaValue();
               });
  vm.AddMethod(kFileOutputStream, "close", "()V", false,
               [](Vm&, const ObjectPtr& self, const auto&) {
                 static_cast<FdStream&>(*self).Close();
                 return JavaValue();
               });

  vm.DefineClass(kFileInputStream);
  vm.AddConstructor(kFileInputStream, "(Ljava/io/File;)V",
                    [](Vm& vm, const ObjectPtr&, const auto& args) {
                      auto file = ObjectArg<File>(args[0], kFile);
                      int fd = OpenForStream(*file, O_RDONLY);
                      return JavaValue(ObjectPtr(vm.New<FdStream>(kFileInputStream, fd)));
                    });
  vm.AddMethod(kFileInputStream, "available", "()I", false,
               [](Vm&, const ObjectPtr& self, const auto&) {
                 int fd = static_cast<FdStream&>(*self).OpenFd();
                 struct stat st;
                 // Moving by 0 from the current position changes nothing and returns how far the
                 // stream has been read.
                 off_t at = ::lseek(fd, 0, SEEK_CUR);
                 if (::fstat(fd, &st) != 0 || at < 0)
                   throw JavaException("java.io.IOException", ErrnoText(errno));
                 // For a 10-byte file with 4 bytes read this gives 6. A file cut shorter than the
                 // position gives 0, not a negative count, and the next line caps large files at
                 // what a Java int can hold.
                 off_t left = st.st_size > at ? st.st_size - at : 0;
                 return JavaValue(static_cast<int32_t>(left > INT32_MAX ? INT32_MAX : left));
               });
  vm.AddMethod(kFileInputStream, "read", "([B)I", false,
               [](Vm&, const ObjectPtr& self, const auto& args) {
                 int fd = static_cast<FdStream&>(*self).OpenFd();
                 std::vector<uint8_t>& bytes = ObjectArg<ByteArray>(args[0], "[B")->value;
                 // Must come before the read: a zero-length read returns 0, which the last line
                 // would turn into -1, the end of the file.
                 if (bytes.empty()) return JavaValue(int32_t{0});
                 ssize_t n;
                 do {
                   // Fills the Java array in place from its start, with at most its length. The
                   // count may be smaller, and bytes past it keep their old values, so callers
                   // must use the returned count.
                   n = ::read(fd, bytes.data(), bytes.size());
                 } while (n < 0 && errno == EINTR);
                 if (n < 0) throw JavaException("java.io.IOException", ErrnoText(errno));
                 // The host marks the end of the file with 0, Java with -1.
                 return JavaValue(static_cast<int32_t>(n == 0 ? -1 : n));
               });
  vm.AddMethod(kFileInputStream, "close", "()V", false,
               [](Vm&, const ObjectPtr& self, const auto&) {
                 static_cast<FdStream&>(*self).Close();
                 return JavaValue();
               });
}

// The player's activity answers getFilesDir with a File; it lives here beside File.
ObjectPtr NewHostFile(Vm& vm, const std::string& path) { return vm.New<File>(kFile, path); }

}  // namespace java
