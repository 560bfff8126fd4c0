#include "client/core/GCIO.h"

#include "client/core/GCTime.h"
#include "platform/engine/Application.h"

namespace {
constexpr const char* kLogFileName = "gc_output.txt";
}

GCIO& GCIO::Instance() {
  static GCIO* instance = new GCIO();
  return *instance;
}

void GCIO::StartFileLog() {
  std::lock_guard<std::mutex> lock(file_mutex_);
  if (file) std::fclose(file);
  file_path_ = engine::Application::Instance().persistent_data_path + "/" + kLogFileName;
  file = std::fopen(file_path_.c_str(), "wb");
  if (!file) return;  // the log never fails its caller
  std::string first = "void* :" + std::to_string(sizeof(void*)) + "\n";
  std::fwrite(first.data(), 1, first.size(), file);
  std::fflush(file);
}

void GCIO::Stop() {
  {
    std::lock_guard<std::mutex> lock(file_mutex_);
    if (file) std::fclose(file);
    file = nullptr;
  }
  // The remote log channel closes here once it exists.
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
  std::lock_guard<std::mutex> lock(file_mutex_);
  if (!file) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

void GCIO::WriteLine(const std::string& s) { write(s + "\n"); }

void GCIO::WriteLine(const char* s) { WriteLine(std::string(s ? s : "null")); }

void GCIO::write(const std::string& s) {
  FileWrite(s);
  // The remote log channel and the warning filter take the same text once they exist.
}

void GCIO::write(const char* s) { write(std::string(s ? s : "null")); }

void GCIO::WriteFileLine(const std::string& s) { FileWrite(s + "\n"); }

void GCIO::WriteTimeFileLine(const std::string& s, int t) {
  const GCTime& time = GCTime::Instance();
  if (time.client_up_msecond < write_time + t && write_update != time.update_cnt) return;
  write_time = time.client_up_msecond;
  write_update = time.update_cnt;
  WriteFileLine(s);
}
