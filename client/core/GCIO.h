// The client's log and its file and path services, with the settings of the remote log
// channel to a log tool on a development host.
//
// Every line any part of the client writes goes through WriteLine: to "gc_output.txt" in the
// persistent folder, then to the hooks: the remote log channel, then the warning filter
// (client/netlog/). Main thread, with two exceptions: WriteLine and write may be called from
// any thread (the file write is locked; text from another thread is handed to the main thread
// through a small locked queue and reaches the hooks there, on the next main-thread write or
// channel step), and the leak counters are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What the log passes each written text on to after the file: the remote log channel and the
// warning filter (client/netlog/), which sit above the subsystems and attach themselves here.
class GCIOHook {
 public:
  virtual ~GCIOHook() = default;
  // Every written text, on the main thread, in the order written. A failure is logged to the
  // file only, never through the path that failed.
  virtual void OnText(const std::string& text) = 0;
  // GCIO::SetHost was called.
  virtual void OnHostSet() {}
  // GCIO::Stop, after the file was closed.
  virtual void OnStop() {}
};

class GCIO {
 public:
  static GCIO& Instance();
  GCIO();
  ~GCIO();
  GCIO(const GCIO&) = delete;
  GCIO& operator=(const GCIO&) = delete;

  // --- Log file ---
  // Opens (replacing) "gc_output.txt" in the persistent folder and writes its first line.
  void StartFileLog();
  // Closes the log file, then tells the hooks (the remote log channel closes).
  void Stop();
  bool IsFileLogOpen() const;
  std::string LogFilePath() const;
  // Also writes everything the log file gets to standard error (a developer watching a run).
  void SetEcho(bool on) { echo_.store(on); }

  // s plus "\n" to the file and the hooks.
  void WriteLine(const std::string& s);
  void WriteLine(const char* s);  // none becomes "null"
  // The same without a line end, for callers that supply their own.
  void write(const std::string& s);
  void write(const char* s);
  // s plus "\n" to the file only.
  void WriteFileLine(const std::string& s);
  // Like WriteLine, for a failure of the warning reports themselves: while it is written
  // IsWritingUnreported is true, so the warning filter leaves it out (a report's failure must
  // not become a new report to the same endpoint). Main thread.
  void WriteLineUnreported(const std::string& s);
  bool IsWritingUnreported() const { return unreported_depth_ > 0; }
  // s plus "\n" to the file only, at most once per t milliseconds except within one frame.
  void WriteTimeFileLine(const std::string& s, int t);

  // --- Files and paths ---
  // Full path of a file below the persistent folder; the folders on the way exist afterwards.
  std::string GetExistFolderFilePath(const std::string& relative_file_path);
  // Full path of a folder directly below the persistent folder; it exists afterwards.
  std::string GetPresistenceFolderPath(const std::string& folder);
  // Whether a file can be created in an existing folder: writes "test.txt" (one zero byte)
  // there and leaves it. Never raises.
  bool TestFolderCanWrite(const std::string& folder_path);
  // Unpacks a folder archive (client/core/FolderArchive.h) into an existing folder; raises
  // GCError on a missing root, a malformed archive, a name that is not one plain path
  // component, or a read or write error. What was written before an error stays.
  void Uncompress(std::istream& stream, const std::string& root_folder_path);
  // The working-copy root on a development desktop: the current directory up to the
  // separator before its first "Develop". Raises GCError when there is none.
  std::string GetRootFolderPathOnWindows();

  // Set by the build configuration once it exists: whether this is a development build.
  // TestFolderCanWrite logs its failures only there. Unset means not a development build.
  void SetDevelopBuildCheck(std::function<bool()> check) { develop_build_check_ = std::move(check); }

  // --- Remote log channel settings (main thread) ---
  // Sets the log tool's host (none keeps the previous one) and tells the hooks, which start
  // the channel; a new host takes effect on the next channel step.
  void SetHost(const std::string& host);
  void SetHost(const char* host);

  // Where the channel and the reports take the build's identity from; set by the update flow
  // when it comes up. Unset: an empty tool name, release 0, and no port (the channel then
  // takes the port of the build configuration, GCHiddenRule's game id x 1000 + 1).
  void SetIOToolNameSource(std::function<std::string()> f) { io_tool_name_source_ = std::move(f); }
  void SetIOToolPortSource(std::function<int32_t()> f) { io_tool_port_source_ = std::move(f); }
  void SetReleaseNumberSource(std::function<int32_t()> f) { release_number_source_ = std::move(f); }
  std::string IOToolName() const;
  std::optional<int32_t> IOToolPort() const;
  int32_t ReleaseNumber() const;

  // --- Hooks (main thread) ---
  // Appends a hook; texts reach the hooks in the order they were added. A hook added after a
  // host was set is told of it at once. Hooks live for the rest of the process.
  void AddHook(GCIOHook* hook);
  // Hands the texts written on other threads to the hooks now (the channel's per-frame step
  // does, so that they do not wait for the next main-thread write).
  void DrainPendingTexts();

  // The log tool's host and the number of times it was set.
  std::string host;
  int32_t sethost_version = 0;

  // Texts written on other threads that wait for the main thread; the oldest are dropped
  // beyond this many.
  static constexpr size_t kMaxPendingTexts = 256;

  // Leak counters raised by the script bridge when it reclaims a wrapper that was never
  // released explicitly; read and reset on the main thread.
  std::atomic<int32_t> python_gil_dispose_error_cnt{0};
  std::atomic<int32_t> python_object_dispose_error_cnt{0};
  std::atomic<int32_t> python_exception_dispose_error_cnt{0};
  std::atomic<int32_t> python_delegate_dispose_error_cnt{0};

 private:
  void FileWrite(const std::string& text);
  // The hooks' share of one written text, or its hand-over to the main thread when written
  // elsewhere.
  void PassOnText(const std::string& text);
  void HandText(const std::string& text);

  std::atomic<bool> echo_{false};
  mutable std::mutex file_mutex_;  // guards file (written from the connect thread too)
  std::FILE* file = nullptr;
  std::string file_path_;
  int32_t write_time = -99999;
  int32_t write_update = 0;
  std::function<bool()> develop_build_check_;

  std::function<std::string()> io_tool_name_source_;
  std::function<int32_t()> io_tool_port_source_;
  std::function<int32_t()> release_number_source_;

  // The thread that made the log or last opened its file (the boot's first step).
  std::atomic<std::thread::id> main_thread_{std::this_thread::get_id()};
  std::mutex pending_mutex_;  // guards pending_texts_
  std::deque<std::string> pending_texts_;
  std::atomic<bool> has_pending_texts_{false};

  std::vector<GCIOHook*> hooks_;
  int32_t unreported_depth_ = 0;  // > 0 while WriteLineUnreported writes
};
