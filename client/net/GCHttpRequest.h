// One HTTP GET of a request group: its wait state, retries, the body it received and what to
// do with it (write a file, cut a metadata trailer, inflate gzip, hand it to a callback).
//
// Everything here belongs to the main thread and is advanced by the owning group's per-frame
// pass, except that a request handed to the background worker has its file written there
// (AsyncDoSomething). While it is in WAIT_ASYNC_WRITE_FILE the main thread leaves its body,
// path and flags alone, and the worker touches nothing else; SyncDoSomething, on the main
// thread, hands it back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/GCASync.h"
#include "client/script/GCDelegate.h"

namespace engine {
class HttpFetch;
}
class GCHttpGroup;

class GCHttpRequest : public GCAsyncTask {
 public:
  using Bytes = std::vector<uint8_t>;

  static constexpr int32_t WAIT_INIT = 0;
  static constexpr int32_t WAIT_NETWORK_REACHABLE = 1;
  static constexpr int32_t WAIT_HTTP_RESPONSE = 2;
  static constexpr int32_t WAIT_PROCESSING_DATA = 3;
  static constexpr int32_t WAIT_ASYNC_WRITE_FILE = 4;
  static constexpr int32_t WAIT_CALLBACK = 5;
  static constexpr int32_t TRY_FOREVER_CNT = 99999999;
  // Inflating reads and writes this much at a time.
  static constexpr size_t GZIP_CHUNK = 8000;
  static constexpr int32_t DEFAULT_MAX_BODY_SIZE = 256 << 20;
  // Back-off of TryForever requests: no wait after the first two failed attempts, then
  // 1 s doubling up to 30 s, each with up to 20 % of jitter either way.
  static constexpr int32_t BACKOFF_AFTER_FAILURES = 3;
  static constexpr int32_t BACKOFF_FIRST_MS = 1000;
  static constexpr int32_t BACKOFF_MAX_MS = 30000;
  // The delay before the next attempt after failed_attempts failures, without jitter.
  static int32_t BackOffDelayMs(int32_t failed_attempts);

  GCHttpRequest(GCHttpGroup* group, int32_t id, std::string url);
  ~GCHttpRequest() override;

  // --- Configuration, right after the request was made ---
  const GCDelegate::ByteArrayParamDelegate& AfterResponse() const { return after_response; }
  void SetAfterResponse(const GCDelegate::ByteArrayParamDelegate& d) { after_response = d; }
  bool ErrorAsResponse() const { return error_as_response; }
  void SetErrorAsResponse(bool v) { error_as_response = v; }
  int32_t NeedDownloadSize() const { return need_download_size; }
  void SetNeedDownloadSize(int32_t v) { need_download_size = v; }
  // Retries for as long as the client runs; from the third failed attempt on, each next
  // attempt waits (see BackOffDelayMs).
  void TryForever() {
    try_cnt = TRY_FOREVER_CNT;
    try_forever_ = true;
  }
  // For a request that repeats one whose attempts failed failed_attempts times in all (the
  // last because its body could not be used, for why): the back-off goes on from there
  // instead of starting over, and its first attempt may wait.
  void ContinueAfterFailedAttempts(int32_t failed_attempts, const std::string& why);
  int32_t FailedAttempts() const { return failed_attempts_; }
  void SetNeedGZipDecompress(bool v) { need_gzip_decompress = v; }
  void SetNeedRemoveMetaData(bool v) { need_remove_metadata = v; }
  void SetNeedAsyncDownload(bool v) { need_async_download = v; }
  void SetNeedSoftDownload(bool v) { need_soft_download = v; }
  void SetResourcesName(const std::string& v) { resources_name = v; }
  void SetDownloadFilePath(const std::string& v) { download_file_path = v; }

  int32_t RequestID() const { return request_id; }
  // The request names a packaged file and the package holds it.
  bool IsInResource() const;
  // Expected bytes times the fetch's progress, at its highest so far: a failed attempt and
  // its retry do not take back what was shown. 0 before the first fetch moves.
  int32_t GetWWWDownloadSize() const;
  // The body of this request is counted in the group's WWWCompleteDownloadSize already.
  bool BodyCounted() const { return body_counted_; }

  // --- Class-wide, shared by every group ---
  static void SetCurrentCnt(int32_t cnt) { current_cnt = cnt; }
  static int32_t GetDownloadFromResourcesCnt() { return download_from_resources_cnt; }
  static int32_t GetDownloadFromHttpSize() { return download_from_http_size; }
  static void RestDownloadFromHttpSize() { download_from_http_size = 0; }

  // --- Steps of the group's pass and of the background worker ---
  // One pass over this request; true when it is finished (the group drops it).
  bool CheckDone();
  // The package step; true when the request was served from the package.
  bool CheckResources();
  // The fetch step on WAIT_HTTP_RESPONSE; true when the fetch is done.
  bool CheckWWW();
  // Writes the body to download_file_path (trailer cut, gzip inflated as asked) through a
  // temporary file renamed into place. Raises GCError on failure; the final name is then
  // left as it was. Safe on the worker thread: it reads only this request's body, path and
  // flags.
  void WriteBytesToFile_thread_safe();
  void AsyncDoSomething() override;
  void SyncDoSomething() override;

  // Inflates a whole gzip stream (RFC 1952, members may follow one another), reading and
  // producing GZIP_CHUNK bytes at a time; sink gets each piece. Raises GCError on a corrupt
  // or truncated stream, and "body larger than N bytes" once the output would pass
  // max_output (when it is >= 0), so a small bomb cannot inflate without end.
  static void InflateGzip(const uint8_t* data, size_t size,
                          const std::function<void(const uint8_t*, size_t)>& sink,
                          int64_t max_output = -1);
  // "body larger than N bytes".
  static std::string BodyTooLargeText(int64_t limit);

  // Largest body a request takes, as received and after inflating; read when a fetch
  // starts. Scripts may change it.
  static int32_t MaxBodySize;
  static int32_t current_cnt;
  static int32_t request_cnt;
  static int32_t download_from_resources_cnt;
  static int32_t download_from_http_size;

  GCHttpGroup* http_group;
  int32_t request_id;
  int32_t wait_state = WAIT_INIT;
  bool has_check_network = false;
  bool error_as_response = false;
  std::string url;
  int32_t try_cnt = 3;
  std::shared_ptr<engine::HttpFetch> www;
  std::shared_ptr<Bytes> bytes;
  bool need_gzip_decompress = false;
  bool need_remove_metadata = false;
  bool need_async_download = false;
  bool need_soft_download = false;
  int32_t need_download_size = 0;
  std::string resources_name;
  std::string download_file_path;
  GCDelegate::ByteArrayParamDelegate after_response;
  // The request itself, for handing it to the background worker (set by the group).
  std::weak_ptr<GCHttpRequest> self;
  // A warning report: its failure line stays out of the warning filter and names only the
  // start of its (long) URL.
  bool is_warn_report = false;

 private:
  // Every change of wait_state goes through here.
  void SetState(int32_t state) { wait_state = state; }
  bool AllotRequest();
  void FreeRequest();
  void Deliver();
  // The background write ended with a failure text.
  bool AsyncFailed() const;
  // Log lines of a file write, kept by the writer (which may be the worker) and written on
  // the main thread.
  void FlushWriteLog();

  // MaxBodySize when the current attempt started: the worker reads this, never the
  // class-wide value a script may be changing.
  int64_t max_body_size_ = MaxBodySize;
  // After a failed attempt of a TryForever request: counts it, and from the third on makes
  // the next attempt wait, logging the wait when it starts or doubles.
  void BackOff(const std::string& error);

  bool try_forever_ = false;
  int32_t failed_attempts_ = 0;
  int32_t logged_delay_ms_ = 0;
  // Client up-time in ms before which the next attempt does not start.
  int64_t next_attempt_ms_ = 0;
  bool holds_slot_ = false;
  bool body_counted_ = false;
  mutable int32_t shown_www_download_size_ = 0;
  // The file write on the main thread failed (the worker's failure is GetAsyncError).
  bool write_failed_ = false;
  std::vector<std::string> write_log_;
};

// Releases a script callback after its one use (its interpreter object goes with it).
void ReleaseScriptCallback(GCDelegate::ByteArrayParamDelegate& callback);
void ReleaseScriptCallback(GCDelegate::IntParamDelegate& callback);
