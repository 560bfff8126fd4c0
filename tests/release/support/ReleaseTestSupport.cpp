/*
 * Runs programs as child processes for the release tests and gives them small file, hash and hex
 * helpers. Spawn() connects three pipes to the child. RunProgram() then collects both outputs
 * until they end, while ChildProcess keeps the pipes open and hands out standard output line by
 * line. In a ChildProcess, bytes wait in pending_ until a line is complete, and standard error
 * gathers in err_ whenever Stderr() is called. Stop() reaps the child and clears pid_, which tells
 * the destructor that nothing is left to kill.
 */
#include "tests/release/support/ReleaseTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& argv, int* in_fd, int* out_fd, int* err_fd) {
  int out[2], err[2], in[2];
  // O_CLOEXEC keeps the pipe ends themselves out of the started program; the dup2 copies on 0, 1
  // and 2 do not carry the flag and stay open there.
  if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || pipe2(in, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a path to the program, and argv must not
  // be empty.
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent has to drop its copies of the child's ends: with a write end still open here,
  // reading would never reach end of output.
  close(out[1]);
  close(err[1]);
  close(in[0]);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  *out_fd = out[0];
  *err_fd = err[0];
  if (in_fd) {
    *in_fd = in[1];
  } else {
    // With the last write end closed, the child reads end of file from standard input at once.
    close(in[1]);
  }
  return pid;
}

// Reads what is there on fd into buf; false at end of output.
bool Drain(int fd, std::string& buf) {
  char tmp[4096];
  ssize_t r = read(fd, tmp, sizeof tmp);
  // An error counts as the end too. On the non-blocking stderr pipe this includes "nothing there
  // right now", which is what ends the loop in Stderr().
  if (r <= 0) return false;
  buf.append(tmp, static_cast<size_t>(r));
  return true;
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string Tool(const std::string& name) { return std::string(GC_BINARY_DIR) + "/bin/" + name; }

// Both pipes are polled together, because a child that fills one pipe while the parent waits on
// the other would block.
RunResult RunProgram(const std::vector<std::string>& argv) {
  RunResult r;
  int out = -1, err = -1;
  pid_t pid = Spawn(argv, nullptr, &out, &err);
  auto deadline = Clock::now() + std::chrono::seconds(60);
  bool out_open = true, err_open = true;
  while ((out_open || err_open) && Clock::now() < deadline) {
    // poll ignores an entry whose descriptor is -1 and leaves its revents at 0, so a finished
    // stream is not read again.
    pollfd fds[2] = {{out_open ? out : -1, POLLIN, 0}, {err_open ? err : -1, POLLIN, 0}};
    if (poll(fds, 2, 1000) <= 0) continue;
    if (fds[0].revents && !Drain(out, r.out)) out_open = false;
    if (fds[1].revents && !Drain(err, r.err)) err_open = false;
  }
  if (out_open || err_open) kill(pid, SIGKILL);
  close(out);
  close(err);
  r.code = WaitExit(pid);
  return r;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  pid_ = Spawn(argv, &in_fd_, &out_fd_, &err_fd_);
  // Only stderr is made non-blocking, so that Stderr() can be called while the child runs.
  // Standard output is read after poll reports something.
  fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    WaitExit(pid_);
  }
  for (int fd : {out_fd_, err_fd_, in_fd_})
    if (fd >= 0) close(fd);
}

// Lines already buffered are returned before the time is checked. With "a\nb\nc" in pending_, two
// calls give "a" and "b"; the "c" waits for its line end, and is not returned if the output ends
// first.
bool ChildProcess::ReadLine(std::string& line, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || out_fd_ < 0) return false;
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    if (!Drain(out_fd_, pending_)) {
      close(out_fd_);
      out_fd_ = -1;
    }
  }
}

// The time limit covers the whole search, not each line. Lines that do not match are consumed.
bool ChildProcess::WaitForLine(const std::string& part, std::string& line, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !ReadLine(line, static_cast<int>(left.count()))) return false;
    if (line.find(part) != std::string::npos) return true;
  }
}

void ChildProcess::WriteStdin(const std::string& text) {
  if (in_fd_ < 0) return;
  if (write(in_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("write to child failed");
}

int ChildProcess::Stop(int sig) {
  if (pid_ <= 0) return -1;
  kill(pid_, sig);
  // A child that does not stop within 10 s is a failure, not a hung test.
  int status = 0, code = -2;
  // 1000 tries with 10 ms between them make up the 10 s.
  for (int i = 0; i < 1000; ++i) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    usleep(10000);
  }
  if (code == -2) {
    kill(pid_, SIGKILL);
    WaitExit(pid_);
  }
  // A cleared pid_ keeps the destructor and a second Stop() from signalling a process id the
  // system may have reused.
  pid_ = -1;
  Stderr();
  return code;
}

const std::string& ChildProcess::Stderr() {
  while (err_fd_ >= 0 && Drain(err_fd_, err_)) {
  }
  return err_;
}

std::string Sha256Hex(const std::string& data) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char hex[2 * sizeof d + 1];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

// Two digits make one byte, so "0aff" gives 2 bytes. An odd count or a character that is not a hex
// digit throws.
std::string FromHex(const std::string& hex) {
  std::string out(hex.size() / 2, '\0');
  size_t n = 0;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(&out[0]), out.size(), hex.data(),
                     hex.size(), nullptr, &n, nullptr) != 0 || n != out.size())
    throw std::runtime_error("not hexadecimal: " + hex);
  return out;
}
