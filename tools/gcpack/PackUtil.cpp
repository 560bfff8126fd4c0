/*
 * Does the file, compression, digest and process work of the subcommands on whole buffers in
 * memory. Failed system calls mostly become exceptions that carry errno's text; a path that
 * already exists and a child's exit status come back as results instead. Both writers fill a
 * temporary file in the target's own folder, sync and close it, and only then give it its final
 * name; on failure they unlink it and rethrow.
 */
#include "tools/gcpack/PackUtil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace gcpack {
namespace {

// Reads errno when called, so it must run before another call can change it; code with a saved
// error number puts it back in errno first.
std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

void WriteAll(int fd, const uint8_t* data, size_t n, const std::string& path) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw SystemError("cannot write " + path);
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SystemError("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw SystemError("cannot read " + path);
  std::string text = s.str();
  return Bytes(text.begin(), text.end());
}

void WriteFileReplacing(const std::string& path, const Bytes& content, mode_t mode) {
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(&tmp[0]);  // created 0600: a secret is never readable by others
  if (fd < 0) throw SystemError("cannot create a file beside " + path);
  try {
    // fchmod sets the exact mode, which the umask does not reduce, and does so before any content
    // is written.
    if (::fchmod(fd, mode) != 0) throw SystemError("cannot set the mode of " + tmp);
    WriteAll(fd, content.data(), content.size(), tmp);
    if (::fsync(fd) != 0) throw SystemError("cannot write " + tmp);
    if (::close(fd) != 0) {
      // The descriptor is given up even when close fails, so the handler below must not close it
      // again.
      fd = -1;
      throw SystemError("cannot write " + tmp);
    }
    fd = -1;
    if (::rename(tmp.c_str(), path.c_str()) != 0) throw SystemError("cannot replace " + path);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
}

void WriteFileReplacing(const std::string& path, const std::string& content, mode_t mode) {
  WriteFileReplacing(path, Bytes(content.begin(), content.end()), mode);
}

bool WriteFileOnce(const std::string& path, const std::string& content, mode_t mode) {
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(&tmp[0]);
  if (fd < 0) throw SystemError("cannot create a file beside " + path);
  int rc = -1, err = 0;
  try {
    if (::fchmod(fd, mode) != 0) throw SystemError("cannot set the mode of " + tmp);
    WriteAll(fd, reinterpret_cast<const uint8_t*>(content.data()), content.size(), tmp);
    if (::fsync(fd) != 0) throw SystemError("cannot write " + tmp);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw SystemError("cannot write " + tmp);
    // link() fails with EEXIST where rename() would replace: of two writers, one wins.
    rc = ::link(tmp.c_str(), path.c_str());
    // Saved at once, because the unlink below may overwrite errno. A failed link does not throw
    // here: the temporary name must go in either case, and EEXIST is an answer rather than an
    // error.
    err = errno;
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  ::unlink(tmp.c_str());
  if (rc == 0) return true;
  if (err == EEXIST) return false;
  errno = err;
  throw SystemError("cannot create " + path);
}

Bytes Gzip(const Bytes& data) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: cannot start zlib");
  // Sized by zlib's upper bound, so a single deflate call with Z_FINISH can take the input and end
  // the stream; the buffer is cut to total_out afterwards.
  Bytes out(deflateBound(&z, data.size()) + 32);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  size_t n = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: compression failed");
  out.resize(n);
  return out;
}

Bytes Gunzip(const Bytes& gz) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("gunzip: cannot start zlib");
  Bytes out;
  uint8_t buf[65536];
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // When input runs out before the stream ends, inflate can make no progress and returns
    // Z_BUF_ERROR, which ends the loop here instead of letting it spin; empty input fails the same
    // way.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      throw std::runtime_error("gunzip: malformed or truncated gzip stream");
    }
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  }
  inflateEnd(&z);
  return out;
}

std::string Sha256Hex(const Bytes& data) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, data.data(), data.size());
  return ToHex(digest, sizeof digest);
}

std::string ToHex(const uint8_t* data, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

Bytes FromHex(const std::string& text, size_t n, const std::string& what) {
  if (text.size() != 2 * n)
    throw std::runtime_error(what + ": expected " + std::to_string(2 * n) +
                             " hexadecimal digits, found " + std::to_string(text.size()) +
                             " characters");
  auto digit = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::runtime_error(what + ": not hexadecimal");
  };
  Bytes out(n);
  // High digit first: "f3" gives 15 << 4 | 3, which is 243. The length test above keeps 2 * i + 1
  // inside text.
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<uint8_t>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
  return out;
}

ProcessResult RunProcess(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  // Both ends close on exec; the copies that adddup2 makes on 1 and 2 do not inherit the flag, so
  // the child keeps the pipe as its standard output and error.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw SystemError("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    // posix_spawn returns its error number instead of setting errno, which SystemError reads.
    errno = rc;
    throw SystemError("cannot run " + argv[0]);
  }
  ProcessResult result;
  char buf[4096];
  // The output is drained before waitpid, since a child that fills the pipe would block and never
  // exit. End of file comes only when the last write end closes, which is why the parent closed
  // its own above.
  for (;;) {
    ssize_t r = ::read(pipe_fds[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    result.output.append(buf, static_cast<size_t>(r));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace gcpack
