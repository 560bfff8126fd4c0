// The HTTP library, loaded when the first fetch starts rather than at start-up: with its own
// dependencies it costs every start of the process several milliseconds before the first
// script line can run, whether or not anything is fetched.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>

namespace engine {

struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_strerror) multi_strerror;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  decltype(&::curl_easy_strerror) easy_strerror;
};

// The loaded and globally initialised library, or null with the reason in *error. Loads once;
// any thread.
const CurlLibrary* LoadCurlLibrary(std::string* error);
// Starts loading it on a thread of its own, for a process that knows it will fetch soon, and
// then runs `then` on that thread (more start-up work that should not hold up the main
// thread). Any later LoadCurlLibrary waits for the load, not for `then`. Once per process.
void PreloadCurlLibrary(std::function<void()> then = nullptr);

}  // namespace engine
