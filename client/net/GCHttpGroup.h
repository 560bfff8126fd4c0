// A group of HTTP GET requests: queues them, caps how many fetch at once (over all groups),
// retries failed attempts, holds every fetch back while a network check against a ping file
// runs, serves downloads from the application package where it can, writes downloads to
// disk (on the background worker when asked) and hands each result to its callback.
//
// The group advances only on the main thread, once per frame, from the frame clock's
// per-frame list, on which it stays registered while it has pending requests. The network
// check belongs to the process-wide group (Instance) and holds back the requests of every
// group.
//
// Scripts may make further groups (gcclient.GCHttpGroup()). Such a group is owned by a shared
// pointer and keeps itself alive while it has pending requests, so that dropping the script's
// last reference neither loses its requests nor frees it in the middle of its own pass.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "client/net/GCHttpRequest.h"
#include "client/script/GCDelegate.h"

namespace engine {
class HttpFetch;
}

class GCHttpGroup : public std::enable_shared_from_this<GCHttpGroup> {
 public:
  static GCHttpGroup& Instance();
  GCHttpGroup() = default;
  ~GCHttpGroup();
  GCHttpGroup(const GCHttpGroup&) = delete;
  GCHttpGroup& operator=(const GCHttpGroup&) = delete;

  // New GET of scheme + host_port + uri + "?" + getp; an empty getp becomes a cache breaker
  // "_v=(<random>)". Nothing is escaped. The fetch starts on a later pass.
  std::shared_ptr<GCHttpRequest> HttpAccess(const std::string& host_port, const std::string& uri,
                                            const std::string& getp);
  std::shared_ptr<GCHttpRequest> HttpsAccess(const std::string& host_port,
                                             const std::string& uri, const std::string& getp);
  std::shared_ptr<GCHttpRequest> HttpDownload(const std::string& host_port,
                                              const std::string& uri,
                                              const std::string& file_path,
                                              const std::string& resources_name,
                                              bool need_remove_metadata,
                                              bool need_gzip_decompress,
                                              bool need_async_download,
                                              bool need_soft_download);

  int32_t AllotRequestID() { return ++http_request_id; }
  int32_t GetMaxRequestCnt() const { return http_request_id; }
  int32_t GetWaitRequestCnt() const { return static_cast<int32_t>(http_requests.size()); }
  int32_t GetHaveDownloadSize() const;
  int32_t GetNeedDownloadSize() const;
  bool IsBlockNetwork() const { return ping_www != nullptr; }
  void SetPingURL(const std::string& url) { ping_url = url; }
  void StartCheckNetwork();

  int32_t NowRequestID() const { return now_request_id; }
  const GCDelegate::IntParamDelegate& AllDoneCallback() const { return all_done_callback; }
  void SetAllDoneCallback(const GCDelegate::IntParamDelegate& d) { all_done_callback = d; }

  // The per-frame pass.
  void Update();
  // The network check's once-per-second step.
  void SecondCheckNetwork();

  // Raised by a request's pass when it ends in error; counted by Update.
  void RaiseError() { is_error = true; }
  void ClearError() { is_error = false; }

  bool is_update = false;
  int32_t http_error_cnt = 0;
  int32_t http_request_id = 0;
  int32_t now_request_id = 0;
  GCDelegate::IntParamDelegate all_done_callback;
  std::map<int32_t, std::shared_ptr<GCHttpRequest>> http_requests;
  std::shared_ptr<engine::HttpFetch> ping_www;
  std::string ping_url;
  bool StopOnAll = false;
  bool StopOnMobileNetWork = false;
  int32_t WWWCompleteDownloadSize = 0;
  std::string LastRequestError;
  bool is_error = false;

 private:
  std::shared_ptr<GCHttpRequest> Access(const std::string& scheme, const std::string& host_port,
                                        const std::string& uri, const std::string& getp);
  void Register();
  void Unregister();
  void StartPing();

  bool is_second_registered_ = false;
  // Set while registered, for a group owned by a shared pointer (none for Instance).
  std::shared_ptr<GCHttpGroup> keep_alive_;
};
