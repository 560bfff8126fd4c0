#include "platform/engine/CurlLibrary.h"

#include <mutex>
#include <thread>

#include "platform/engine/RuntimeLibrary.h"

namespace engine {
namespace {

// The library the headers describe (its ABI has kept this major version for many years).
constexpr const char* kCurlLibrary = "libcurl.so.4";

constexpr const char* kWhat = "HTTP library";

template <class F>
bool Bind(void* library, const char* name, F* out, std::string* error) {
  return BindRuntimeFunction(library, name, out, kWhat, error);
}

}  // namespace

// At namespace scope: built before, and so destroyed after, the preloading thread's holder.
std::once_flag g_once;
CurlLibrary g_library;
const CurlLibrary* g_loaded = nullptr;
std::string g_load_error;

const CurlLibrary* LoadCurlLibrary(std::string* error) {
  std::call_once(g_once, [] {
    void* curl = OpenRuntimeLibrary(kCurlLibrary, kWhat, &g_load_error);
    if (!curl) return;
    CurlLibrary& l = g_library;
    std::string* e = &g_load_error;
    if (!(Bind(curl, "curl_global_init", &l.global_init, e) &&
          Bind(curl, "curl_multi_init", &l.multi_init, e) &&
          Bind(curl, "curl_multi_cleanup", &l.multi_cleanup, e) &&
          Bind(curl, "curl_multi_add_handle", &l.multi_add_handle, e) &&
          Bind(curl, "curl_multi_remove_handle", &l.multi_remove_handle, e) &&
          Bind(curl, "curl_multi_perform", &l.multi_perform, e) &&
          Bind(curl, "curl_multi_info_read", &l.multi_info_read, e) &&
          Bind(curl, "curl_multi_poll", &l.multi_poll, e) &&
          Bind(curl, "curl_multi_strerror", &l.multi_strerror, e) &&
          Bind(curl, "curl_easy_init", &l.easy_init, e) &&
          Bind(curl, "curl_easy_cleanup", &l.easy_cleanup, e) &&
          Bind(curl, "curl_easy_setopt", &l.easy_setopt, e) &&
          Bind(curl, "curl_easy_getinfo", &l.easy_getinfo, e) &&
          Bind(curl, "curl_easy_strerror", &l.easy_strerror, e)))
      return;
    if (l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      g_load_error = "the HTTP library could not be initialised";
      return;
    }
    g_loaded = &g_library;
  });
  if (!g_loaded && error) *error = g_load_error;
  return g_loaded;
}

void PreloadCurlLibrary(std::function<void()> then) {
  // Joined at exit, so that the process never ends in the middle of loading a library.
  struct Preloader {
    std::thread thread;
    ~Preloader() {
      if (thread.joinable()) thread.join();
    }
  };
  static Preloader preloader;
  static std::once_flag started;
  std::call_once(started, [&then] {
    preloader.thread = std::thread([then = std::move(then)] {
      LoadCurlLibrary(nullptr);
      if (then) then();
    });
  });
}

}  // namespace engine
