// A shared library the client opens when it first needs it rather than at start-up (the HTTP,
// media and sound file libraries): fewer libraries for the loader at every start, and a
// machine without one still runs everything else. Each user keeps its functions in a table of
// its own, filled once by LoadRuntimeLibraryOnce with the two helpers after it
// (OpenRuntimeLibrary, BindRuntimeFunction); PreloadRuntimeLibraryOnce starts such a load
// early on a thread of its own:
//
//   const CurlLibrary* LoadCurlLibrary(std::string* error) {
//     return LoadRuntimeLibraryOnce<CurlLibrary>([](CurlLibrary& l, std::string* e) {
//       void* curl = OpenRuntimeLibrary("libcurl.so.4", "HTTP library", e);
//       return curl && BindRuntimeFunction(curl, "curl_easy_init", &l.easy_init, "HTTP library", e);
//     }, error);
//   }
//   void PreloadCurlLibrary() { PreloadRuntimeLibraryOnce([] { LoadCurlLibrary(nullptr); }); }
#pragma once

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <thread>

namespace engine {

// The table T that fill(T&, std::string* error) completes (returning true), filled the first
// time any thread asks; every later call gets the same table, or null with the same reason in
// *error (when error is not null). Each call site (each fill) has a table of its own.
template <class T, class Fill>
const T* LoadRuntimeLibraryOnce(Fill fill, std::string* error) {
  static std::once_flag once;
  static T table;
  static const T* loaded = nullptr;
  static std::string load_error;
  std::call_once(once, [&fill] {
    if (fill(table, &load_error)) loaded = &table;
  });
  if (!loaded && error) *error = load_error;
  return loaded;
}

// Runs load on a thread of its own the first time it is called from this call site (each
// load, a distinct callable, has its own once): the preload of a library a process knows it
// will need soon. Not joined: a caller that may end soon after waits with the library's own
// Load function, which waits for a load under way.
template <class Load>
void PreloadRuntimeLibraryOnce(Load load) {
  static std::once_flag started;
  std::call_once(started, [&load] { std::thread(std::move(load)).detach(); });
}

// dlopen of file (a versioned soname), local symbols, calls bound when first made (as for
// the libraries linked at start-up); null with "<what> not available: ..." in error when it
// cannot be opened.
inline void* OpenRuntimeLibrary(const char* file, const char* what, std::string* error) {
  void* library = ::dlopen(file, RTLD_LAZY | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    *error = std::string(what) + " not available: " + (why ? why : "unknown");
  }
  return library;
}

// Sets *out to the function name of library; false with "missing <name> in the <what>" in
// error when the library has no such symbol.
template <class F>
bool BindRuntimeFunction(void* library, const char* name, F* out, const char* what,
                         std::string* error) {
  *out = reinterpret_cast<F>(::dlsym(library, name));
  if (!*out) *error = std::string("missing ") + name + " in the " + what;
  return *out != nullptr;
}

}  // namespace engine
