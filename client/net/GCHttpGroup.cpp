/*
 * Creates requests and drives them from the frame clock. The access methods build a URL, put the
 * group on the per-frame list and store the request in http_requests; Update then steps each
 * request through CheckDone until the map is empty, leaves the list and fires the all-done
 * callback. Beside this, a failed attempt can start a ping that SecondCheckNetwork repeats until
 * it succeeds, and while ping_www is set no new fetch starts.
 */
#include "client/net/GCHttpGroup.h"

#include <random>

#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/net/NetBuildRules.h"
#include "client/script/GCDelegate.h"
#include "platform/engine/Application.h"
#include "platform/engine/Http.h"

namespace {

// A random non-negative 31-bit integer from a freshly seeded generator.
int32_t FreshRandom() {
  std::random_device device;
  std::mt19937 generator(device());
  return std::uniform_int_distribution<int32_t>(0, INT32_MAX)(generator);
}

// The engine's transfers advance once per frame, whichever group or check asks first.
void PumpHttpOncePerFrame() {
  // The start value differs from frame 0, so a call in that frame still pumps. If two groups and
  // the ping all ask in frame 57, the first call runs the engine's Update and the other two return
  // at once.
  static int32_t pumped_frame = -1;
  int32_t frame = GCTime::Instance().update_cnt;
  if (frame == pumped_frame) return;
  pumped_frame = frame;
  engine::Http::Instance().Update();
}

bool OnMobileData() {
  return engine::Application::Instance().internet_reachability ==
         engine::NetworkReachability::ReachableViaCarrierDataNetwork;
}

}  // namespace

// Only the pointer is static, so the destructor does not run at process exit. No shared_ptr owns
// this group, which is why weak_from_this gives null for it.
GCHttpGroup& GCHttpGroup::Instance() {
  static GCHttpGroup* instance = new GCHttpGroup();
  return *instance;
}

GCHttpGroup::~GCHttpGroup() {
  Unregister();
  // keep_alive_ covers only the per-frame registration, so a group can be destroyed while its ping
  // is still running and must then leave the once-per-second list here.
  if (is_second_registered_) {
    GCTime& time = GCTime::Instance();
    time.SetSecondCallback(time.SecondCallback() -
                           GCDelegate::EmptyDelegate::Bind(this, &GCHttpGroup::SecondCheckNetwork));
  }
}

std::shared_ptr<GCHttpRequest> GCHttpGroup::HttpAccess(const std::string& host_port,
                                                       const std::string& uri,
                                                       const std::string& getp) {
  return Access("http://", host_port, uri, getp);
}

std::shared_ptr<GCHttpRequest> GCHttpGroup::HttpsAccess(const std::string& host_port,
                                                        const std::string& uri,
                                                        const std::string& getp) {
  return Access("https://", host_port, uri, getp);
}

std::shared_ptr<GCHttpRequest> GCHttpGroup::HttpDownload(
    const std::string& host_port, const std::string& uri, const std::string& file_path,
    const std::string& resources_name, bool need_remove_metadata, bool need_gzip_decompress,
    bool need_async_download, bool need_soft_download) {
  auto request = HttpAccess(host_port, uri, "");
  // The request is already in the map, but no pass looks at it before a later Update, so these
  // fields are in place in time. A non-empty path is what makes CheckDone write the body to disk.
  request->download_file_path = file_path;
  request->resources_name = resources_name;
  request->need_remove_metadata = need_remove_metadata;
  request->need_gzip_decompress = need_gzip_decompress;
  request->need_async_download = need_async_download;
  request->need_soft_download = need_soft_download;
  return request;
}

std::shared_ptr<GCHttpRequest> GCHttpGroup::Access(const std::string& scheme,
                                                   const std::string& host_port,
                                                   const std::string& uri,
                                                   const std::string& getp) {
  // With uri "/a.txt" and a drawn number 7 the URL ends in "/a.txt?_v=(7)"; with getp "k=1" it
  // ends in "/a.txt?k=1" and gets no cache breaker.
  std::string query = getp.empty() ? "_v=(" + std::to_string(FreshRandom()) + ")" : getp;
  std::string url = scheme + host_port + uri + "?" + query;
  Register();
  int32_t id = AllotRequestID();
  auto request = std::make_shared<GCHttpRequest>(this, id, std::move(url));
  // The request refers to itself weakly, so that it can hand a shared owner to the background
  // worker without keeping itself alive.
  request->self = request;
  http_requests[id] = request;
  return request;
}

void GCHttpGroup::Register() {
  if (is_update) return;
  is_update = true;
  keep_alive_ = weak_from_this().lock();
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() +
                         GCDelegate::EmptyDelegate::Bind(this, &GCHttpGroup::Update));
}

void GCHttpGroup::Unregister() {
  if (!is_update) return;
  is_update = false;
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() -
                         GCDelegate::EmptyDelegate::Bind(this, &GCHttpGroup::Update));
  // Last: this may be the group's last owner, and nothing here touches the group after it.
  std::shared_ptr<GCHttpGroup> last = std::move(keep_alive_);
}

void GCHttpGroup::Update() {
  // A callback may drop the script's last reference: the group outlives its own pass.
  std::shared_ptr<GCHttpGroup> keep = weak_from_this().lock();
  PumpHttpOncePerFrame();
  // Transfers already started were still pumped above; only their handling and new starts are held
  // back. The group stays registered, so it resumes on the first pass after the condition ends.
  if (StopOnAll || (StopOnMobileNetWork && OnMobileData())) return;
  // Callbacks may add requests; they wait for the next pass.
  auto snapshot = http_requests;
  for (auto& entry : snapshot) {
    now_request_id = entry.first;
    // Reset for each request, so that a callback run from CheckDone does not read the error of a
    // request visited earlier.
    LastRequestError = "";
    is_error = false;
    if (entry.second->CheckDone()) http_requests.erase(entry.first);
    if (is_error) ++http_error_cnt;
    // Tested after the visit, so a pass that gets this far handles at least one pending request.
    // The next pass starts again from the lowest id.
    if (GCTime::Instance().IsRunFrameTime()) break;
  }
  if (!http_requests.empty()) return;
  // Must come before the callback: a request made there then registers the group anew, whereas
  // unregistering afterwards would strand it.
  Unregister();
  GCDelegate::IntParamDelegate callback = all_done_callback;
  // Cleared before the call, so that a callback that arms it again keeps its new value.
  all_done_callback = GCDelegate::IntParamDelegate();
  if (!callback) return;
  // The count is not reset here, so it runs on over batches: 2 errors in the first and 1 in the
  // second give 3.
  callback(http_error_cnt);
  ReleaseScriptCallback(callback);
}

namespace {

// A request whose bytes still count on their own: not served from the package, and not yet
// counted in WWWCompleteDownloadSize (which would count them twice until it is delivered).
bool Pending(const GCHttpRequest& r) { return !r.IsInResource() && !r.BodyCounted(); }

}  // namespace

// With 500 bytes completed, a pending request of 300 and one of 200 whose body is already counted,
// the sum is 800, not 1000. GetHaveDownloadSize starts from the same base, so the two can be
// compared.
int32_t GCHttpGroup::GetNeedDownloadSize() const {
  int64_t sum = WWWCompleteDownloadSize;
  for (const auto& entry : http_requests)
    if (Pending(*entry.second)) sum += entry.second->need_download_size;
  return static_cast<int32_t>(sum);
}

int32_t GCHttpGroup::GetHaveDownloadSize() const {
  int64_t sum = WWWCompleteDownloadSize;
  for (const auto& entry : http_requests)
    if (Pending(*entry.second)) sum += entry.second->GetWWWDownloadSize();
  return static_cast<int32_t>(sum);
}

void GCHttpGroup::StartCheckNetwork() {
  if (ping_url.empty() || ping_www) return;
  StartPing();
  if (is_second_registered_) return;
  is_second_registered_ = true;
  GCTime& time = GCTime::Instance();
  time.SetSecondCallback(time.SecondCallback() +
                         GCDelegate::EmptyDelegate::Bind(this, &GCHttpGroup::SecondCheckNetwork));
}

void GCHttpGroup::StartPing() {
  ping_www = engine::Http::Instance().Get("http://" + ping_url +
                                          "?_v=" + std::to_string(FreshRandom()));
}

void GCHttpGroup::SecondCheckNetwork() {
  // The ping may be running while no group has pending requests and so none pumps from Update;
  // this call then moves it on.
  PumpHttpOncePerFrame();
  if (ping_www && !ping_www->IsDone()) return;
  if (!ping_www || ping_www->Error().empty()) {
    bool was_checking = ping_www != nullptr;
    // Lifts the block, so requests waiting in WAIT_NETWORK_REACHABLE can fetch on their next
    // visit.
    ping_www.reset();
    is_second_registered_ = false;
    GCTime& time = GCTime::Instance();
    time.SetSecondCallback(time.SecondCallback() -
                           GCDelegate::EmptyDelegate::Bind(this, &GCHttpGroup::SecondCheckNetwork));
    if (!was_checking) return;
    GCIO::Instance().WriteLine("network is ok");
    NetBuildRules::Instance().SetNetText("");
    return;
  }
  if (GCTime::Instance().ClientUpSecond() % 10 == 0)
    GCIO::Instance().WriteFileLine("network is bad " + ping_www->Url() + "|" + ping_www->Error());
  // Replaces the failed ping without a null in between, so the block holds on. The log line above
  // needs the old one and must come first.
  StartPing();
  NetBuildRules::Instance().SetNetText("bad_network");
}
