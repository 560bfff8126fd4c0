#include "client/net/GCHttpRequest.h"
#include "platform/engine/PackageFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/net/GCHttpGroup.h"
#include "client/net/MetadataTrailer.h"
#include "client/net/NetBuildRules.h"
#include "client/script/GCByteArray.h"
#include "client/script/GCPython.h"
#include "platform/engine/Application.h"
#include "platform/engine/Http.h"

int32_t GCHttpRequest::MaxBodySize = GCHttpRequest::DEFAULT_MAX_BODY_SIZE;
int32_t GCHttpRequest::current_cnt = 9;
int32_t GCHttpRequest::request_cnt = 0;
int32_t GCHttpRequest::download_from_resources_cnt = 0;
int32_t GCHttpRequest::download_from_http_size = 0;

namespace {

// A file that is being written lies under this suffix until it is complete.
constexpr const char* kPartSuffix = ".download";

// Counters are 32-bit by contract; they wrap instead of overflowing.
int32_t WrapAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Writes to a temporary file beside path and renames it over path once complete, so that a
// failure never leaves a truncated file under the final name.
class PartFile {
 public:
  explicit PartFile(const std::string& path) : path_(path), part_(path + kPartSuffix) {
    file_ = std::fopen(part_.c_str(), "wb");
    if (!file_) throw GCError("can not create file(" + part_ + "): " + std::strerror(errno));
  }
  ~PartFile() {
    if (file_) std::fclose(file_);
    if (!committed_) std::remove(part_.c_str());
  }
  void Write(const uint8_t* data, size_t n) {
    if (n && std::fwrite(data, 1, n, file_) != n)
      throw GCError("can not write file(" + part_ + "): " + std::strerror(errno));
  }
  void Commit() {
    FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0)
      throw GCError("can not write file(" + part_ + "): " + std::strerror(errno));
    if (std::rename(part_.c_str(), path_.c_str()) != 0)
      throw GCError("can not rename file(" + part_ + ") to (" + path_ +
                    "): " + std::strerror(errno));
    committed_ = true;
  }

 private:
  std::string path_;
  std::string part_;
  FILE* file_ = nullptr;
  bool committed_ = false;
};

// A URL cut to a length a log line can carry.
std::string ShortUrl(const std::string& url) {
  constexpr size_t kKeep = 160;
  if (url.size() <= kKeep) return url;
  return url.substr(0, kKeep) + "...(" + std::to_string(url.size()) + " bytes)";
}

}  // namespace

GCHttpRequest::GCHttpRequest(GCHttpGroup* group, int32_t id, std::string url_)
    : http_group(group), request_id(id), url(std::move(url_)) {}

GCHttpRequest::~GCHttpRequest() { FreeRequest(); }

bool GCHttpRequest::IsInResource() const {
  return !resources_name.empty() && NetBuildRules::Instance().HasResource(resources_name);
}

int32_t GCHttpRequest::GetWWWDownloadSize() const {
  if (www && !(www->IsDone() && !www->Error().empty())) {
    // nearbyint in the default rounding mode: to nearest, ties to even.
    const int32_t now = static_cast<int32_t>(
        std::nearbyint(static_cast<double>(need_download_size) * www->Progress()));
    shown_www_download_size_ = std::max(shown_www_download_size_, now);
  }
  return shown_www_download_size_;
}

bool GCHttpRequest::AllotRequest() {
  if (request_cnt >= current_cnt) return false;
  ++request_cnt;
  holds_slot_ = true;
  return true;
}

void GCHttpRequest::FreeRequest() {
  if (!holds_slot_) return;
  holds_slot_ = false;
  --request_cnt;
}

bool GCHttpRequest::CheckDone() {
  // The worker owns the request's data until it hands it back.
  if (wait_state != WAIT_ASYNC_WRITE_FILE && CheckResources()) {
    FreeRequest();
    www.reset();
    return true;
  }
  GCHttpGroup& network = GCHttpGroup::Instance();
  if (wait_state == WAIT_INIT) {
    if (next_attempt_ms_ > GCTime::Instance().ClientUpMillisecond()) return false;
    if (!AllotRequest()) return false;
    SetState(WAIT_NETWORK_REACHABLE);
  }
  if (wait_state == WAIT_NETWORK_REACHABLE) {
    if (network.IsBlockNetwork()) return false;
    max_body_size_ = std::max<int32_t>(MaxBodySize, 0);
    www = engine::Http::Instance().Get(url, max_body_size_);
    SetState(WAIT_HTTP_RESPONSE);
    return false;
  }
  if (wait_state == WAIT_HTTP_RESPONSE) {
    if (!CheckWWW()) return false;
    if (!bytes && network.IsBlockNetwork()) {
      // The attempt failed while the network is being checked: it does not count.
      http_group->ClearError();
      SetState(WAIT_NETWORK_REACHABLE);
      return false;
    }
    FreeRequest();
    if (bytes) {
      SetState(WAIT_PROCESSING_DATA);
    } else if (try_cnt > 0) {
      --try_cnt;
      if (try_forever_) BackOff(www ? www->Error() : std::string());
      SetState(WAIT_INIT);
      return false;
    } else {
      http_group->RaiseError();
      SetState(WAIT_CALLBACK);
    }
  }
  if (wait_state == WAIT_PROCESSING_DATA) {
    SetState(WAIT_CALLBACK);
    if (!download_file_path.empty()) {
      if (need_async_download) {
        SetState(WAIT_ASYNC_WRITE_FILE);
        GCASync::Instance().AddTask(self.lock());
      } else {
        try {
          WriteBytesToFile_thread_safe();
        } catch (...) {
          write_failed_ = true;
          GCIO::Instance().WriteLine(CurrentFailureText());
        }
        FlushWriteLog();
      }
    }
  }
  if (wait_state == WAIT_ASYNC_WRITE_FILE) return false;
  if (wait_state != WAIT_CALLBACK) {
    http_group->RaiseError();
    GCIO::Instance().WriteLine("未知的请求状态(" + std::to_string(wait_state) + ")");
    return true;
  }
  Deliver();
  return true;
}

int32_t GCHttpRequest::BackOffDelayMs(int32_t failed_attempts) {
  if (failed_attempts < BACKOFF_AFTER_FAILURES) return 0;
  int32_t delay = BACKOFF_FIRST_MS;
  for (int32_t i = BACKOFF_AFTER_FAILURES; i < failed_attempts && delay < BACKOFF_MAX_MS; ++i)
    delay *= 2;
  return std::min(delay, BACKOFF_MAX_MS);
}

void GCHttpRequest::ContinueAfterFailedAttempts(int32_t failed_attempts, const std::string& why) {
  if (failed_attempts <= 0) return;
  failed_attempts_ = failed_attempts - 1;
  logged_delay_ms_ = BackOffDelayMs(failed_attempts_);
  BackOff(why);
}

void GCHttpRequest::BackOff(const std::string& error) {
  ++failed_attempts_;
  const int32_t delay = BackOffDelayMs(failed_attempts_);
  if (delay == 0) return;
  // Many clients failing together must not come back together.
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int32_t> jitter(-delay / 5, delay / 5);
  const int32_t wait = delay + jitter(random);
  next_attempt_ms_ = int64_t{GCTime::Instance().ClientUpMillisecond()} + wait;
  if (delay == logged_delay_ms_) return;
  logged_delay_ms_ = delay;
  GCIO::Instance().WriteLine("GE_EXC, retrying(attempt " + std::to_string(failed_attempts_) +
                             " failed, next in " + std::to_string(wait) + " ms) " + url + "|" +
                             error);
}

bool GCHttpRequest::CheckResources() {
  if (resources_name.empty()) return false;
  try {
    if (!NetBuildRules::Instance().HasResource(resources_name)) return false;
    if (need_soft_download) {
      NetBuildRules::Instance().AddSoftDownload(download_file_path, resources_name);
      return true;
    }
    std::shared_ptr<Bytes> packaged = engine::PackageFiles::Read(resources_name + ".bytes");
    if (packaged) {
      ++download_from_resources_cnt;
      // Packaged copies are stored plain.
      need_gzip_decompress = false;
      need_remove_metadata = false;
      bytes = std::move(packaged);
      WriteBytesToFile_thread_safe();
      FlushWriteLog();
      return true;
    }
    GCIO::Instance().WriteLine("GE_EXC, can not find resources(" + resources_name + ")");
    resources_name.clear();
    return false;
  } catch (...) {
    http_group->RaiseError();
    FlushWriteLog();
    GCIO::Instance().WriteLine(CurrentFailureText());
    // A packaged copy that cannot be written would fail the same way on every pass; the
    // request goes to the network instead, and its own write reports the outcome.
    resources_name.clear();
    bytes.reset();
    return false;
  }
}

bool GCHttpRequest::CheckWWW() {
  try {
    if (!www || !www->IsDone()) return !www;
    const std::string& error = www->Error();
    if (error.empty()) {
      bytes = std::make_shared<Bytes>(www->TakeBody());
      int64_t length = static_cast<int64_t>(bytes->size());
      download_from_http_size = WrapAdd(download_from_http_size, length);
      http_group->WWWCompleteDownloadSize = WrapAdd(http_group->WWWCompleteDownloadSize, length);
      body_counted_ = true;
      if (need_download_size >= 1 && need_download_size != length)
        GCIO::Instance().WriteLine("GE_EXC download file(" + url + ")download size(" +
                                   std::to_string(length) + ") != need size(" +
                                   std::to_string(need_download_size) + ")");
    } else if (error_as_response) {
      if (!www->Body().empty())
        bytes = std::make_shared<Bytes>(www->TakeBody());
      else
        bytes = std::make_shared<Bytes>(error.begin(), error.end());
      http_group->LastRequestError = error;
    } else {
      bytes.reset();
      if (!has_check_network) {
        has_check_network = true;
        GCHttpGroup::Instance().StartCheckNetwork();
      }
      if (try_cnt == 0) {
        if (is_warn_report)
          GCIO::Instance().WriteLineUnreported("GE_EXC, " + ShortUrl(url) + "|" + error);
        else
          GCIO::Instance().WriteLine("GE_EXC, " + url + "|" + error);
      }
    }
  } catch (...) {
    GCIO::Instance().WriteLine(CurrentFailureText());
  }
  return true;
}

void GCHttpRequest::Deliver() {
  bool is_download = !download_file_path.empty();
  bool write_ok = !(write_failed_ || AsyncFailed());
  // A download that could not be stored is a failed request, whoever listens.
  if (is_download && bytes && !write_ok) http_group->RaiseError();
  GCDelegate::ByteArrayParamDelegate callback = after_response;
  after_response = GCDelegate::ByteArrayParamDelegate();
  if (callback) {
    std::shared_ptr<GCByteArray> result;
    if (bytes) {
      if (is_download) {
        if (write_ok) result = std::make_shared<GCByteArray>(bytes);
      } else if (need_gzip_decompress) {
        try {
          // Measured first, then inflated into room of exactly that size: a stream that
          // inflates past the limit is refused before anything is held for it, and a page
          // never holds the spare room of a growing buffer.
          size_t inflated = 0;
          InflateGzip(
              bytes->data(), bytes->size(), [&](const uint8_t*, size_t n) { inflated += n; },
              max_body_size_);
          auto plain = std::make_shared<Bytes>();
          plain->reserve(inflated);
          InflateGzip(
              bytes->data(), bytes->size(),
              [&](const uint8_t* p, size_t n) { plain->insert(plain->end(), p, p + n); },
              max_body_size_);
          result = std::make_shared<GCByteArray>(std::move(plain));
        } catch (...) {
          // The caller still hears back, with nothing, rather than waiting for ever.
          http_group->RaiseError();
          GCIO::Instance().WriteLine(CurrentFailureText());
        }
      } else {
        result = std::make_shared<GCByteArray>(bytes);
      }
    }
    try {
      callback(result);
    } catch (...) {
      GCIO::Instance().WriteLine(CurrentFailureText());
    }
    ReleaseScriptCallback(callback);
  }
  bytes.reset();
}

void GCHttpRequest::WriteBytesToFile_thread_safe() {
  if (!bytes) throw GCError("no body to write to file(" + download_file_path + ")");
  const Bytes& body = *bytes;
  int64_t length = static_cast<int64_t>(body.size());
  if (need_remove_metadata) {
    int32_t n = gctrailer::MetadataLength(body.data(), body.size());
    int64_t content = gctrailer::ContentLength(body.size(), n);
    const bool fits = gctrailer::Fits(body.size(), n);
    if (!fits || content == 0)
      write_log_.push_back("GE_EXC, file(" + download_file_path + ")size(" +
                           std::to_string(length) + "|" + std::to_string(n) + "|" +
                           std::to_string(content) + ") error");
    // An N outside the body would make the content run past it (N < 0) or before its start.
    if (!fits)
      throw GCError("metadata trailer of file(" + download_file_path + ") does not fit its body");
    length = content;
  }
  PartFile file(download_file_path);
  if (need_gzip_decompress) {
    InflateGzip(
        body.data(), static_cast<size_t>(length),
        [&](const uint8_t* p, size_t n) { file.Write(p, n); }, max_body_size_);
  } else {
    file.Write(body.data(), static_cast<size_t>(length));
  }
  file.Commit();
}

void GCHttpRequest::AsyncDoSomething() { WriteBytesToFile_thread_safe(); }

void GCHttpRequest::SyncDoSomething() {
  FlushWriteLog();
  if (wait_state == WAIT_ASYNC_WRITE_FILE) SetState(WAIT_CALLBACK);
}

void GCHttpRequest::FlushWriteLog() {
  for (const std::string& line : write_log_) GCIO::Instance().WriteLine(line);
  write_log_.clear();
}

std::string GCHttpRequest::BodyTooLargeText(int64_t limit) {
  return "body larger than " + std::to_string(limit) + " bytes";
}

void GCHttpRequest::InflateGzip(const uint8_t* data, size_t size,
                                const std::function<void(const uint8_t*, size_t)>& sink,
                                int64_t max_output) {
  if (size == 0) return;  // nothing to inflate is no content, not a broken stream
  z_stream zs{};
  // 16 + MAX_WBITS: a gzip wrapper (RFC 1952) around the deflate data, checked to its CRC.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw GCError("gzip: can not start inflating");
  struct End {
    z_stream* zs;
    ~End() { inflateEnd(zs); }
  } end{&zs};
  uint8_t out[GZIP_CHUNK];
  size_t offset = 0;
  int64_t total_out = 0;
  bool member_done = false;
  while (true) {
    size_t in_now = std::min(size - offset, GZIP_CHUNK);
    if (in_now == 0) break;
    zs.next_in = const_cast<Bytef*>(data + offset);
    zs.avail_in = static_cast<uInt>(in_now);
    do {
      zs.next_out = out;
      zs.avail_out = sizeof(out);
      int rc = inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
        throw GCError("gzip: corrupt stream: " +
                      (zs.msg ? std::string(zs.msg) : "error " + std::to_string(rc)));
      size_t produced = sizeof(out) - zs.avail_out;
      total_out += static_cast<int64_t>(produced);
      if (max_output >= 0 && total_out > max_output) throw GCError(BodyTooLargeText(max_output));
      if (produced) sink(out, produced);
      member_done = rc == Z_STREAM_END;
      if (member_done) break;
      if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
    } while (zs.avail_out == 0 || zs.avail_in > 0);
    offset += in_now - zs.avail_in;
    if (member_done) {
      // Another member may follow (concatenated gzip files inflate to their concatenation);
      // anything else after the end of the stream is not part of it.
      if (size - offset >= 2 && data[offset] == 0x1f && data[offset + 1] == 0x8b) {
        inflateReset(&zs);
        member_done = false;
        continue;
      }
      return;
    }
  }
  if (!member_done) throw GCError("gzip: stream ends early (truncated body?)");
}

bool GCHttpRequest::AsyncFailed() const { return GetAsyncError().has_value(); }

// A one-shot callback is released at once after its call, so the script callable it wraps
// does not wait for the last native copy to go.
void ReleaseScriptCallback(GCDelegate::ByteArrayParamDelegate& callback) {
  GCPython::Instance().TryDisposePythonHandle(callback);
  callback = GCDelegate::ByteArrayParamDelegate();
}

void ReleaseScriptCallback(GCDelegate::IntParamDelegate& callback) {
  GCPython::Instance().TryDisposePythonHandle(callback);
  callback = GCDelegate::IntParamDelegate();
}
