// The engine's asynchronous HTTP fetch: a GET of an http or https URL that runs while the
// frame loop goes on, with a done flag, an error text, the body, a progress fraction and the
// URL it was made for.
//
// All transfers of one Http service share one libcurl multi handle, so connections (and TLS
// sessions) to the same host are reused from one fetch to the next. Redirects are followed
// (http and https only); https peers are verified against the system's certificate store.
// Bodies are taken as they come on the wire: no content decoding is asked for, so a .gz file
// arrives as the gzip stream it is.
//
// Nothing runs in the background: transfers advance only inside Update, which the frame loop
// calls once per frame on the main thread and which never blocks. Fetches and the service are
// main-thread objects; a fetch may outlive the service that made it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Http;
struct HttpMulti;

class HttpFetch {
 public:
  ~HttpFetch();
  HttpFetch(const HttpFetch&) = delete;
  HttpFetch& operator=(const HttpFetch&) = delete;

  bool IsDone() const { return done_; }
  // Empty while running and after a success. Otherwise the transport's failure text, or
  // "<status> <reason>" (e.g. "404 Not Found") when the server answered with an HTTP error;
  // the error page's body is kept in that case.
  const std::string& Error() const { return error_; }
  // Bytes received so far; complete once IsDone.
  const std::vector<uint8_t>& Body() const { return body_; }
  // Moves the body out (for large downloads that must not be copied).
  std::vector<uint8_t> TakeBody() { return std::move(body_); }
  // 0..1: received / announced length while running (0 when the server announced none), 1
  // once done.
  float Progress() const;
  // The URL the fetch was started for (before any redirect).
  const std::string& Url() const { return url_; }
  // Last HTTP status seen (0 before any response).
  long StatusCode() const { return status_; }

 private:
  friend class Http;
  HttpFetch() = default;
  void Finish(int curl_code);

  std::shared_ptr<HttpMulti> multi_;
  void* easy_ = nullptr;  // CURL*, owned; null once finished
  std::string url_;
  std::string error_;
  std::string reason_;  // reason phrase of the last status line
  std::vector<uint8_t> body_;
  int64_t expected_ = -1;
  int64_t max_body_ = -1;  // < 0: no limit
  bool too_large_ = false;
  long status_ = 0;
  bool done_ = false;
  char error_buffer_[256] = {0};

  static size_t OnBody(char* data, size_t size, size_t n, void* self);
  static size_t OnHeader(char* data, size_t size, size_t n, void* self);
  // Marks the body as over its limit and drops what was held; the return value ends the
  // transfer.
  size_t RefuseBody();
};

class Http {
 public:
  static Http& Instance();
  Http();
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  // Starts a GET. The transfer begins on the next Update. A URL libcurl refuses gives a fetch
  // that is done at once with the refusal as its error. With max_body_bytes >= 0 a body that
  // announces or reaches more than that ends the transfer as it streams, with the error
  // "body larger than N bytes", before more of it is held.
  std::shared_ptr<HttpFetch> Get(const std::string& url, int64_t max_body_bytes = -1);

  // Advances every transfer as far as it can go without waiting; finished fetches become done
  // here. Main thread, once per frame.
  void Update();
  // Sleeps until a transfer has work (data, a connect, a timer) or timeout_ms pass. For
  // idle loops of tools and tests that have nothing else to do between frames.
  void Wait(int timeout_ms);
  // Transfers not yet done.
  int Running() const;

  // A connect (including the TLS handshake) that takes longer fails.
  long connect_timeout_ms = 30000;
  // A transfer that moves less than one byte per second for this long fails, so a stalled
  // server cannot keep a fetch open for ever.
  long stall_timeout_s = 30;

 private:
  std::shared_ptr<HttpMulti> multi_;
};

}  // namespace engine
