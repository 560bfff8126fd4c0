#include "platform/engine/Http.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/CurlLibrary.h"

namespace engine {

// The multi handle and its connection cache; shared by the service and its fetches so that
// either may go first.
// The library is loaded, and the handle made, when the first fetch starts.
struct HttpMulti {
  const CurlLibrary* curl = nullptr;
  CURLM* handle = nullptr;
  std::string error;  // why there is no handle
  int running = 0;
  bool Ready() {
    if (handle) return true;
    if (!curl) curl = LoadCurlLibrary(&error);
    if (curl) handle = curl->multi_init();
    if (curl && !handle) error = "out of memory";
    return handle != nullptr;
  }
  ~HttpMulti() {
    if (handle) curl->multi_cleanup(handle);
  }
};

namespace {

// A length header cannot make us reserve more than this up front; larger bodies still arrive,
// they just grow as they come.
constexpr int64_t kMaxReserve = 256ll << 20;
constexpr long kReceiveBuffer = 128l << 10;

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// --- HttpFetch ---

HttpFetch::~HttpFetch() {
  if (!easy_) return;
  multi_->curl->multi_remove_handle(multi_->handle, static_cast<CURL*>(easy_));
  multi_->curl->easy_cleanup(static_cast<CURL*>(easy_));
  --multi_->running;
}

float HttpFetch::Progress() const {
  if (done_) return 1.0f;
  if (expected_ <= 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(body_.size()) / expected_));
}

size_t HttpFetch::OnBody(char* data, size_t size, size_t n, void* self) {
  auto* f = static_cast<HttpFetch*>(self);
  size_t bytes = size * n;
  if (f->body_.empty() && f->expected_ < 0) {
    curl_off_t length = -1;
    f->multi_->curl->easy_getinfo(static_cast<CURL*>(f->easy_),
                                  CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    f->expected_ = length;
    if (f->max_body_ >= 0 && length > f->max_body_) return f->RefuseBody();
    if (length > 0) f->body_.reserve(static_cast<size_t>(std::min<int64_t>(length, kMaxReserve)));
  }
  if (f->max_body_ >= 0 && static_cast<int64_t>(f->body_.size() + bytes) > f->max_body_)
    return f->RefuseBody();
  f->body_.insert(f->body_.end(), data, data + bytes);
  return bytes;
}

size_t HttpFetch::OnHeader(char* data, size_t size, size_t n, void* self) {
  auto* f = static_cast<HttpFetch*>(self);
  size_t bytes = size * n;
  std::string line(data, bytes);
  // Each response of a redirect chain starts with its status line; only the last one counts.
  if (line.compare(0, 5, "HTTP/") == 0) {
    size_t code = line.find(' ');
    size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
    f->reason_ = reason == std::string::npos ? "" : Trim(line.substr(reason + 1));
    f->expected_ = -1;
    f->body_.clear();
  }
  return bytes;
}

size_t HttpFetch::RefuseBody() {
  too_large_ = true;
  body_.clear();
  body_.shrink_to_fit();
  return 0;  // anything but the size handed in makes libcurl end the transfer
}

void HttpFetch::Finish(int curl_code) {
  auto* easy = static_cast<CURL*>(easy_);
  const CurlLibrary& curl = *multi_->curl;
  curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status_);
  if (too_large_) {
    error_ = "body larger than " + std::to_string(max_body_) + " bytes";
  } else if (curl_code != CURLE_OK) {
    error_ = error_buffer_[0] ? Trim(error_buffer_)
                              : curl.easy_strerror(static_cast<CURLcode>(curl_code));
  } else if (status_ >= 400) {
    error_ = std::to_string(status_) + (reason_.empty() ? "" : " " + reason_);
  }
  curl.multi_remove_handle(multi_->handle, easy);
  curl.easy_cleanup(easy);
  easy_ = nullptr;
  --multi_->running;
  done_ = true;
}

// --- Http ---

Http& Http::Instance() {
  static Http* instance = new Http();  // never destroyed: no exit-order surprises
  return *instance;
}

Http::Http() : multi_(std::make_shared<HttpMulti>()) {}

Http::~Http() = default;

std::shared_ptr<HttpFetch> Http::Get(const std::string& url, int64_t max_body_bytes) {
  std::shared_ptr<HttpFetch> f(new HttpFetch());
  f->multi_ = multi_;
  f->url_ = url;
  f->max_body_ = max_body_bytes;
  if (!multi_->Ready()) {
    f->error_ = multi_->error;
    f->done_ = true;
    return f;
  }
  const CurlLibrary& curl = *multi_->curl;
  CURL* easy = curl.easy_init();
  if (!easy) {
    f->error_ = "out of memory";
    f->done_ = true;
    return f;
  }
  curl.easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
  curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall_timeout_s);
  curl.easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  // Transfers move only once per frame: a larger receive buffer lets one Update take in
  // several megabytes instead of the default's one and a half.
  curl.easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, f->error_buffer_);
  curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpFetch::OnBody);
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, f.get());
  curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpFetch::OnHeader);
  curl.easy_setopt(easy, CURLOPT_HEADERDATA, f.get());
  curl.easy_setopt(easy, CURLOPT_PRIVATE, f.get());
  f->easy_ = easy;
  ++multi_->running;
  CURLMcode rc = curl.multi_add_handle(multi_->handle, easy);
  if (rc != CURLM_OK) {
    --multi_->running;
    curl.easy_cleanup(easy);
    f->easy_ = nullptr;
    f->error_ = curl.multi_strerror(rc);
    f->done_ = true;
  }
  return f;
}

void Http::Update() {
  if (!multi_->handle) return;  // nothing was ever fetched
  const CurlLibrary& curl = *multi_->curl;
  int still_running = 0;
  curl.multi_perform(multi_->handle, &still_running);
  int left = 0;
  while (CURLMsg* msg = curl.multi_info_read(multi_->handle, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    HttpFetch* f = nullptr;
    curl.easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&f));
    // Finish detaches the handle; msg is not used after that.
    if (f) f->Finish(msg->data.result);
  }
}

void Http::Wait(int timeout_ms) {
  if (!multi_->handle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  int fds = 0;
  multi_->curl->multi_poll(multi_->handle, nullptr, 0, timeout_ms, &fds);
}

int Http::Running() const { return multi_->running; }

}  // namespace engine
