// The client's log, its file and path services, and (later) the remote log channel.
//
// Every line any part of the client writes goes through WriteLine: to "gc_output.txt" in the
// persistent folder, then to the remote log channel while it exists, then through the
// warning filter. Main thread, except that the file write is safe from any thread (the socket
// layer logs connect failures from its connect thread) and the leak counters are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <mutex>
#include <string>

class GCIO {
 public:
  static GCIO& Instance();
  GCIO() = default;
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

  // Leak counters raised by the script bridge when it reclaims a wrapper that was never
  // released explicitly; read and reset on the main thread.
  std::atomic<int32_t> python_gil_dispose_error_cnt{0};
  std::atomic<int32_t> python_object_dispose_error_cnt{0};
  std::atomic<int32_t> python_exception_dispose_error_cnt{0};
  std::atomic<int32_t> python_delegate_dispose_error_cnt{0};

 private:
  void FileWrite(const std::string& text);

  mutable std::mutex file_mutex_;  // guards file (written from the connect thread too)
  std::FILE* file = nullptr;
  std::string file_path_;
  int32_t write_time = -99999;
  int32_t write_update = 0;
  std::function<bool()> develop_build_check_;
};
