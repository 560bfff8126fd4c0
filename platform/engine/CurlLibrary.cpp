/*
 * Opens libcurl at run time and fills a table of function pointers through which the rest of the
 * engine calls it. LoadCurlLibrary passes the loading steps to the run-once helper;
 * PreloadCurlLibrary makes the same call from a preload task, so both share one table.
 */
#include "platform/engine/CurlLibrary.h"

#include "platform/engine/RuntimeLibrary.h"

namespace engine {
namespace {

// The library the headers describe (its ABI has kept this major version for many years).
constexpr const char* kCurlLibrary = "libcurl.so.4";

constexpr const char* kWhat = "HTTP library";

// F is deduced from the table field, so each pointer keeps the signature declared in CurlLibrary.
template <class F>
bool Bind(void* library, const char* name, F* out, std::string* error) {
  return BindRuntimeFunction(library, name, out, kWhat, error);
}

}  // namespace

const CurlLibrary* LoadCurlLibrary(std::string* error) {
  return LoadRuntimeLibraryOnce<CurlLibrary>([](CurlLibrary& l, std::string* e) {
    void* curl = OpenRuntimeLibrary(kCurlLibrary, kWhat, e);
    // The chain stops at the first failure, so no name is looked up in a library that did not
    // open. A function added to CurlLibrary needs its own line here, or its pointer is never
    // bound.
    if (!(curl && Bind(curl, "curl_global_init", &l.global_init, e) &&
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
      return false;
    // libcurl wants its global set-up before other use, so it runs inside the one-time load, and a
    // failure here fails the whole load.
    if (l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      *e = "the HTTP library could not be initialised";
      return false;
    }
    return true;
  }, error);
}

void PreloadCurlLibrary(std::function<void()> then) {
  // The client's shutdown waits with LoadCurlLibrary, so that nothing is still loading while
  // the process winds down.
  PreloadRuntimeLibraryOnce([then = std::move(then)] {
    // The result is dropped and `then` runs even after a failed load, so it must not assume the
    // library is there.
    LoadCurlLibrary(nullptr);
    if (then) then();
  });
}

}  // namespace engine
