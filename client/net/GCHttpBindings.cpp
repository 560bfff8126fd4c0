// Bindings of the HTTP request group and its requests for the scripts.
#include "client/net/GCHttpGroup.h"
#include "client/net/GCHttpRequest.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"

namespace py = pybind11;

namespace script {

// Exposes the HTTP requests and their groups to scripts by registering two classes on the module.
// Both are held by shared_ptr, matching the group's own map and the pointers its access methods
// return, so a request lives on while a script or the group still holds it. A script gets a
// request from HttpAccess, HttpsAccess or HttpDownload, sets its flags and its AfterResponse
// callback, and the group's frame pass does the rest. Properties go through accessors while fields
// reach the members directly, so one value can often be reached under two names.
void BindHttp(py::module_& m) {
  using R = GCHttpRequest;
  // No constructor is bound here, since a request needs a group, an id and a place in that group's
  // map, which the access methods give it. The static counters are one writable set for all
  // groups: AllotRequest gives out a slot only while request_cnt is below current_cnt, so at
  // current_cnt 9 with 9 slots taken a tenth request stays in WAIT_INIT until another frees its
  // slot.
  Class<R, std::shared_ptr<R>>(m, "GCHttpRequest")
      .Constant("WAIT_INIT", R::WAIT_INIT)
      .Constant("WAIT_NETWORK_REACHABLE", R::WAIT_NETWORK_REACHABLE)
      .Constant("WAIT_HTTP_RESPONSE", R::WAIT_HTTP_RESPONSE)
      .Constant("WAIT_PROCESSING_DATA", R::WAIT_PROCESSING_DATA)
      .Constant("WAIT_ASYNC_WRITE_FILE", R::WAIT_ASYNC_WRITE_FILE)
      .Constant("WAIT_CALLBACK", R::WAIT_CALLBACK)
      .Property("AfterResponse", &R::AfterResponse, &R::SetAfterResponse)
      .Property("ErrorAsResponse", &R::ErrorAsResponse, &R::SetErrorAsResponse)
      .Property("NeedDownloadSize", &R::NeedDownloadSize, &R::SetNeedDownloadSize)
      // Set by the scripts only; reading gives the value as set.
      .Property("NeedGZipDecompress", [](const R& r) { return r.need_gzip_decompress; },
                &R::SetNeedGZipDecompress)
      .Property("NeedRemoveMetaData", [](const R& r) { return r.need_remove_metadata; },
                &R::SetNeedRemoveMetaData)
      .Property("NeedAsyncDownload", [](const R& r) { return r.need_async_download; },
                &R::SetNeedAsyncDownload)
      .Property("NeedSoftDownload", [](const R& r) { return r.need_soft_download; },
                &R::SetNeedSoftDownload)
      .Property("ResourcesName", [](const R& r) { return r.resources_name; },
                &R::SetResourcesName)
      .Property("DownloadFilePath", [](const R& r) { return r.download_file_path; },
                &R::SetDownloadFilePath)
      .Property("RequestID", &R::RequestID)
      .Method("TryForever", &R::TryForever)
      .Method("IsInResource", &R::IsInResource)
      .Method("GetWWWDownloadSize", &R::GetWWWDownloadSize)
      .StaticMethod("SetCurrentCnt", &R::SetCurrentCnt)
      .StaticMethod("GetDownloadFromResourcesCnt", &R::GetDownloadFromResourcesCnt)
      .StaticMethod("GetDownloadFromHttpSize", &R::GetDownloadFromHttpSize)
      .StaticMethod("RestDownloadFromHttpSize", &R::RestDownloadFromHttpSize)
      .Field("request_id", &R::request_id)
      .Field("wait_state", &R::wait_state)
      .Field("has_check_network", &R::has_check_network)
      .Field("error_as_response", &R::error_as_response)
      .Field("url", &R::url)
      .Field("try_cnt", &R::try_cnt)
      .Field("need_gzip_decompress", &R::need_gzip_decompress)
      .Field("need_remove_metadata", &R::need_remove_metadata)
      .Field("need_async_download", &R::need_async_download)
      .Field("need_soft_download", &R::need_soft_download)
      .Field("need_download_size", &R::need_download_size)
      .Field("resources_name", &R::resources_name)
      .Field("download_file_path", &R::download_file_path)
      .Field("after_response", &R::after_response)
      .def_readwrite_static("MaxBodySize", &R::MaxBodySize)
      .def_readwrite_static("current_cnt", &R::current_cnt)
      .def_readwrite_static("request_cnt", &R::request_cnt)
      .def_readwrite_static("download_from_resources_cnt", &R::download_from_resources_cnt)
      .def_readwrite_static("download_from_http_size", &R::download_from_http_size);

  using G = GCHttpGroup;
  // The shared_ptr holder is what lets Register find an owner through weak_from_this and keep a
  // script's group alive while it has pending requests.
  Class<G, std::shared_ptr<G>> group(m, "GCHttpGroup");
  group.def(py::init<>());  // further groups, beside the process-wide one
  // Some of these fields are working state. Lowering http_request_id while requests are pending
  // can give out an id still in use, and the new request then replaces the old one in the map.
  // Setting is_update by hand makes Register skip joining the frame clock.
  group.Instance()
      .Method("HttpAccess", &G::HttpAccess)
      .Method("HttpsAccess", &G::HttpsAccess)
      .Method("HttpDownload", &G::HttpDownload)
      .Method("AllotRequestID", &G::AllotRequestID)
      .Method("GetMaxRequestCnt", &G::GetMaxRequestCnt)
      .Method("GetWaitRequestCnt", &G::GetWaitRequestCnt)
      .Method("GetHaveDownloadSize", &G::GetHaveDownloadSize)
      .Method("GetNeedDownloadSize", &G::GetNeedDownloadSize)
      .Method("IsBlockNetwork", &G::IsBlockNetwork)
      .Method("SetPingURL", &G::SetPingURL)
      .Method("StartCheckNetwork", &G::StartCheckNetwork)
      .Property("NowRequestID", &G::NowRequestID)
      .Property("AllDoneCallback", &G::AllDoneCallback, &G::SetAllDoneCallback)
      .Field("StopOnAll", &G::StopOnAll)
      .Field("StopOnMobileNetWork", &G::StopOnMobileNetWork)
      .Field("WWWCompleteDownloadSize", &G::WWWCompleteDownloadSize)
      .Field("LastRequestError", &G::LastRequestError)
      .Field("is_update", &G::is_update)
      .Field("http_error_cnt", &G::http_error_cnt)
      .Field("http_request_id", &G::http_request_id)
      .Field("now_request_id", &G::now_request_id)
      .Field("all_done_callback", &G::all_done_callback)
      .Field("ping_url", &G::ping_url);
}

}  // namespace script
