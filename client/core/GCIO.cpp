/*
 * Sends each log text first to the file, under file_mutex_, and then to the hooks, which run only
 * on the main thread. Text from another thread waits in a queue that is emptied before the next
 * main-thread text is handed on. StartFileLog decides which thread counts as the main one, and
 * routes the engine's and the UI toolkit's lines into the same path. The path helpers below build
 * on the persistent folder and create missing folders as they go.
 */
#include "client/core/GCIO.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "client/core/Failure.h"
#include "client/core/FileContent.h"
#include "client/core/FolderArchive.h"
#include "client/core/GCTime.h"
#include "platform/ui/UIConfig.h"
#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogFileName = "gc_output.txt";

// The folder exists afterwards; a file-system failure reaches the caller as GCError.
void EnsureFolder(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return;
  fs::create_directory(path, ec);
  // Creation can also fail because someone else made the folder in the meantime, so the error
  // counts only if the folder is still absent.
  std::error_code check;
  if (ec && !fs::is_directory(path, check)) throw GCError("cannot create folder " + path + ": " + ec.message());
}

}  // namespace

GCIO& GCIO::Instance() {
  static GCIO* instance = new GCIO();
  return *instance;
}

GCIO::GCIO() = default;
GCIO::~GCIO() = default;

void GCIO::StartFileLog() {
  main_thread_.store(std::this_thread::get_id());
  // The UI toolkit's failure lines belong in the client's log.
  ui::UIConfig::log_line = [](const std::string& line) { GCIO::Instance().WriteLine(line); };
  std::lock_guard<std::mutex> lock(file_mutex_);
  if (file) std::fclose(file);
  file_path_ = engine::Application::Instance().persistent_data_path + "/" + kLogFileName;
  file = OpenFreshFile(file_path_);
  if (!file) return;  // the log never fails its caller
  // Written with fwrite here because FileWrite would lock file_mutex_ again, which this method
  // already holds. With 8-byte pointers the line reads "void* :8".
  std::string first = "void* :" + std::to_string(sizeof(void*)) + "\n";
  if (echo_.load(std::memory_order_relaxed)) std::fwrite(first.data(), 1, first.size(), stderr);
  std::fwrite(first.data(), 1, first.size(), file);
  std::fflush(file);
  // The engine's own failures (a texture that cannot load, a refused mesh) belong in the
  // client's log too, not only on stderr.
  engine::Debug::SetSink([](const std::string& line) { GCIO::Instance().WriteLine(line); });
}

void GCIO::Stop() {
  engine::Debug::SetSink(nullptr);
  {
    // The lock ends before the hooks run, so an OnStop that logs can enter FileWrite without
    // blocking on it.
    std::lock_guard<std::mutex> lock(file_mutex_);
    if (file) std::fclose(file);
    file = nullptr;
  }
  for (size_t i = 0; i < hooks_.size(); ++i) hooks_[i]->OnStop();
}

bool GCIO::IsFileLogOpen() const {
  std::lock_guard<std::mutex> lock(file_mutex_);
  return file != nullptr;
}

std::string GCIO::LogFilePath() const {
  std::lock_guard<std::mutex> lock(file_mutex_);
  return file_path_;
}

void GCIO::FileWrite(const std::string& text) {
  std::lock_guard<std::mutex> lock(file_mutex_);  // also keeps the echoed lines whole
  if (echo_.load(std::memory_order_relaxed)) std::fwrite(text.data(), 1, text.size(), stderr);
  if (!file) return;
  std::fwrite(text.data(), 1, text.size(), file);
  // Flushed after each text, so the last lines before a crash are not left in the stdio buffer.
  std::fflush(file);
}

void GCIO::WriteLine(const std::string& s) { write(s + "\n"); }

void GCIO::WriteLine(const char* s) { WriteLine(std::string(s ? s : "null")); }

void GCIO::write(const std::string& s) {
  FileWrite(s);
  PassOnText(s);
}

void GCIO::write(const char* s) { write(std::string(s ? s : "null")); }

void GCIO::PassOnText(const std::string& text) {
  if (std::this_thread::get_id() != main_thread_.load()) {
    // The hooks belong to the main thread.
    std::lock_guard<std::mutex> lock(pending_mutex_);
    // With 256 texts waiting, the next one pushes out the oldest, which bounds memory while the
    // main thread is stalled.
    if (pending_texts_.size() >= kMaxPendingTexts) pending_texts_.pop_front();
    pending_texts_.push_back(text);
    has_pending_texts_.store(true, std::memory_order_release);
    return;
  }
  DrainPendingTexts();  // keeps the order in which the texts were written
  HandText(text);
}

void GCIO::DrainPendingTexts() {
  if (!has_pending_texts_.load(std::memory_order_acquire)) return;
  std::deque<std::string> texts;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    // Taken out under the lock but handed on after it: a hook may write again, and that path can
    // come back here and need pending_mutex_.
    texts.swap(pending_texts_);
    has_pending_texts_.store(false, std::memory_order_release);
  }
  for (const std::string& text : texts) HandText(text);
}

void GCIO::HandText(const std::string& text) {
  // The log never fails its caller, and a failure here must not be logged through the path
  // that failed: it goes to the file only. By index: a hook may attach another.
  for (size_t i = 0; i < hooks_.size(); ++i) {
    try {
      hooks_[i]->OnText(text);
    } catch (...) {
      FileWrite(CurrentFailureText() + "\n");
    }
  }
}

void GCIO::AddHook(GCIOHook* hook) {
  hooks_.push_back(hook);
  if (sethost_version > 0) hook->OnHostSet();
}

void GCIO::SetHost(const char* new_host) {
  if (new_host) host = new_host;
  // Counts calls, not changes: a null or unchanged host raises it too, and the hooks are told all
  // the same.
  sethost_version += 1;
  WriteFileLine("Set IO Tool Host: " + std::string(new_host ? new_host : "") + " " +
                std::to_string(sethost_version));
  for (size_t i = 0; i < hooks_.size(); ++i) hooks_[i]->OnHostSet();
}

// c_str is never null, so an empty string clears the host, where a null pointer would keep it.
void GCIO::SetHost(const std::string& new_host) { SetHost(new_host.c_str()); }

std::string GCIO::IOToolName() const {
  return io_tool_name_source_ ? io_tool_name_source_() : std::string();
}

std::optional<int32_t> GCIO::IOToolPort() const {
  if (!io_tool_port_source_) return std::nullopt;
  return io_tool_port_source_();
}

int32_t GCIO::ReleaseNumber() const { return release_number_source_ ? release_number_source_() : 0; }

void GCIO::WriteFileLine(const std::string& s) { FileWrite(s + "\n"); }

void GCIO::WriteLineUnreported(const std::string& s) {
  DrainPendingTexts();  // texts of other threads keep their order, and are reported as usual
  // A depth instead of a flag, so a nested call does not end the outer one's unreported state;
  // both ways out lower it.
  ++unreported_depth_;
  try {
    WriteLine(s);
  } catch (...) {
    --unreported_depth_;
    throw;
  }
  --unreported_depth_;
}

// All callers share one last-write stamp, whatever their text. With t = 1000 and a write at 5000
// ms, a line at 5400 in a later frame is dropped and one at 6000 passes; further lines within the
// writing frame pass as well.
void GCIO::WriteTimeFileLine(const std::string& s, int t) {
  const GCTime& time = GCTime::Instance();
  // In 64 bits: a large t must not overflow the sum.
  if (time.client_up_msecond < int64_t{write_time} + t && write_update != time.update_cnt) return;
  write_time = time.client_up_msecond;
  write_update = time.update_cnt;
  WriteFileLine(s);
}

// For "a/b/c.txt" the folders "a" and then "a/b" are made in turn, since EnsureFolder creates a
// single level; "c.txt" is only appended, not created.
std::string GCIO::GetExistFolderFilePath(const std::string& relative_file_path) {
  std::string path = engine::Application::Instance().persistent_data_path;
  size_t start = 0;
  for (size_t slash; (slash = relative_file_path.find('/', start)) != std::string::npos;
       start = slash + 1) {
    path += "/" + relative_file_path.substr(start, slash - start);
    EnsureFolder(path);
  }
  return path + "/" + relative_file_path.substr(start);
}

std::string GCIO::GetPresistenceFolderPath(const std::string& folder) {
  std::string path = engine::Application::Instance().persistent_data_path + "/" + folder;
  EnsureFolder(path);
  return path;
}

bool GCIO::TestFolderCanWrite(const std::string& folder_path) {
  try {
    std::error_code ec;
    // A missing folder is a plain no, without a log line; failures to create or write the file go
    // through the catch below.
    if (!fs::is_directory(folder_path, ec)) return false;
    std::string path = folder_path + "/test.txt";
    std::FILE* out = OpenFreshFile(path);
    if (!out) throw GCError("cannot create " + path + ": " + std::strerror(errno));
    bool written = std::fputc(0, out) == 0;
    // fputc may only fill the buffer, so a full disk can first show at fclose. Closing comes
    // before the throw, which would otherwise leak the handle.
    bool closed = std::fclose(out) == 0;
    if (!written || !closed) throw GCError("cannot write " + path);
    return true;
  } catch (...) {
    std::string text = CurrentFailureText();
    GCGuard([&] {
      if (develop_build_check_ && develop_build_check_()) WriteLine(text);
    });
    return false;
  }
}

void GCIO::Uncompress(std::istream& stream, const std::string& root_folder_path) {
  std::string root = root_folder_path;
  if (root.empty() || root.back() != '/') root += "/";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw GCError("不存在的解压根目录" + root);
  ExtractFolderArchive(stream, root);
}

std::string GCIO::GetRootFolderPathOnWindows() {
  std::error_code ec;
  std::string cwd = fs::current_path(ec).string();
  // For "D:/work/Develop/client" the match is at 8 and the result is "D:/work". A match at 0 is
  // refused because at - 1 would wrap around to a huge length.
  size_t at = cwd.find("Develop");
  if (ec || at == std::string::npos || at == 0) throw GCError("不能找到根目录");
  return cwd.substr(0, at - 1);
}
