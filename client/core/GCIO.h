// The client's log, its file and path services, the remote log channel to a log tool on a
// development host, and the warning reports.
//
// Every line any part of the client writes goes through WriteLine: to "gc_output.txt" in the
// persistent folder, then to the remote log channel while it exists, then through the
// warning filter. Main thread, with two exceptions: WriteLine and write may be called from
// any thread (the file write is locked; text from another thread is handed to the main thread
// through a small locked queue and reaches the channel and the warning filter there, on the
// next main-thread write or channel step), and the leak counters are atomic.
//
// The channel (GCIONetLog.cpp) streams every log text to the tool in frames of
// client/core/NetLogFormat.h, answers its liveness checks and passes its text commands to the
// game scripts. The warning filter (GCIOWarn.cpp) captures failure lines and interpreter
// tracebacks and reports each distinct one once per run as an HTTP access.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class GCSocket;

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
  // Closes the log file, then the remote log channel.
  void Stop();
  bool IsFileLogOpen() const;
  std::string LogFilePath() const;

  // s plus "\n" to the file, the remote log channel and the warning filter.
  void WriteLine(const std::string& s);
  void WriteLine(const char* s);  // none becomes "null"
  // The same without a line end, for callers that supply their own.
  void write(const std::string& s);
  void write(const char* s);
  // s plus "\n" to the file only.
  void WriteFileLine(const std::string& s);
  // Like WriteLine, but the warning filter does not see s: for the failures of the warning
  // reports themselves. Main thread.
  void WriteLineOutsideWarnings(const std::string& s);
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

  // --- Remote log channel (main thread) ---
  // Sets the log tool's host (none keeps the previous one) and starts the channel; a new
  // host takes effect on the next channel step.
  void SetHost(const std::string& host);
  void SetHost(const char* host);
  // Creates the channel and subscribes its per-frame step and focus handler, once.
  void StartNetLog();
  // Sends a liveness check to the tool unless one is outstanding.
  void Ping();
  // The per-frame channel step (on GCTime's per-frame list while the channel exists).
  void UpdateIOCommand();
  bool HasNetLog() const { return socket != nullptr; }
  const GCSocket* NetLogSocket() const { return socket.get(); }

  // Where the channel and the reports take the build's identity from; set by the update flow
  // when it comes up. Unset: an empty tool name, release 0, and the port of the build
  // configuration (GCHiddenRule's game id x 1000 + 1).
  void SetIOToolNameSource(std::function<std::string()> f) { io_tool_name_source_ = std::move(f); }
  void SetIOToolPortSource(std::function<int32_t()> f) { io_tool_port_source_ = std::move(f); }
  void SetReleaseNumberSource(std::function<int32_t()> f) { release_number_source_ = std::move(f); }

  // --- Warning reports (main thread) ---
  // Configures the reports; an empty report_host turns them off. Ends a capture in progress.
  void SetWarnReport(int32_t role_id, int32_t season_id, const std::string& report_host,
                     const std::string& report_url);
  // The key under which a warning text is reported once per run: over the UTF-16 code units
  // outside parentheses, their number, XOR and sum.
  static int64_t WarnKey(const std::string& warning_text);

  // Channel state (main thread).
  std::string host;
  std::unique_ptr<GCSocket> socket;
  int32_t sethost_version = 0;
  int32_t connect_version = 0;
  int32_t ping_time = 0;  // client ms of the unanswered ping; 0 = none outstanding
  int32_t connect_time = 0;

  // Warning filter state (main thread).
  int32_t warn_role_id = 0;
  int32_t warn_season_id = 0;
  std::string warn_report_host;
  std::string warn_report_url;
  std::string warn_end_flag = "Error";
  int32_t warn_surplus_line_cnt = 0;  // line ends still to capture; <= 0 = idle
  std::vector<std::string> warn_string_list;
  std::set<int64_t> warn_md_set;
  int32_t warn_capture_paused_ = 0;  // > 0 while WriteLineOutsideWarnings writes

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
  // The channel write and the warning capture of one written text, or its hand-over to the
  // main thread when written elsewhere.
  void PassOnText(const std::string& text);
  void DrainPendingTexts();
  void HandText(const std::string& text);
  void ChannelWrite(const std::string& text);
  void ChannelWritePiece(const char* text, size_t bytes);
  void SendIOToolName();
  void ApplicationFocus(int32_t i);
  bool ReportLeaks();
  void PassCommandToScripts(const std::string& command);
  void StopNetLog();
  int32_t IOToolPort() const;
  void CheckWarn(const std::string& text);
  void SendWarn();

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
};
