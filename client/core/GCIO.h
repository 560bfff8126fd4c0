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
  // Whether a file can be created in an existing folder.
  bool TestFolderCanWrite(const std::string& folder_path);
  // Unpacks a folder archive into an existing folder; raises GCError on a bad archive.
  void Uncompress(std::istream& stream, const std::string& root_folder_path);
  // The working-copy root on a development desktop.
  std::string GetRootFolderPathOnWindows();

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
};
