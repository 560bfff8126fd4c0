// Helpers for the release tests: temporary folders, files, and running the built tools as
// child processes (whole runs, or servers whose output lines are read as they come).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Gzip.h"
#include "tests/support/TempFolder.h"

using TempDir = TempFolder;

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);  // makes folders

// A program built into the build's bin folder.
std::string Tool(const std::string& name);

struct RunResult {
  int code = -1;  // exit status; -1 when killed by a signal
  std::string out, err;
};
// Runs argv to its end (killed after 60 s), with no standard input.
RunResult RunProgram(const std::vector<std::string>& argv);

// A long-running child: its standard output is read line by line.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of standard output without its line end; false when none came in time or
  // the output ended.
  bool ReadLine(std::string& line, int timeout_ms = 10000);
  // Reads lines until one contains part; false on time-out.
  bool WaitForLine(const std::string& part, std::string& line, int timeout_ms = 10000);
  void WriteStdin(const std::string& text);
  // Sends sig and waits for the exit; the exit status, -1 when a signal ended it, -2 when
  // it had not ended after 10 s (it is then killed).
  int Stop(int sig);
  const std::string& Stderr();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1, in_fd_ = -1;
  std::string pending_, err_;
};

std::string Sha256Hex(const std::string& data);
// Gunzip: tests/support/Gzip.h
std::string FromHex(const std::string& hex);
