// A shared library the client opens when it first needs it rather than at start-up (the HTTP
// and media libraries): fewer libraries for the loader at every start, and a machine without
// one still runs everything else. Each user keeps its functions in a table of its own, filled
// once (under std::call_once) with these two helpers.
#pragma once

#include <dlfcn.h>

#include <string>

namespace engine {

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
