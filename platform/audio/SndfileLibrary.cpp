/*
 * Opens the sound file library at run time and fills a table of its functions through the shared
 * runtime loader. Binding stops at the first function that cannot be resolved, and the whole load
 * then counts as failed.
 */
#include "platform/audio/SndfileLibrary.h"

#include "platform/engine/RuntimeLibrary.h"

namespace engine {
namespace {

constexpr const char* kSndfileLibrary = "libsndfile.so.1";
constexpr const char* kWhat = "sound file library";

template <class F>
bool Bind(void* library, const char* name, F* out, std::string* error) {
  return BindRuntimeFunction(library, name, out, kWhat, error);
}

}  // namespace

const SndfileLibrary* LoadSndfileLibrary(std::string* error) {
  return LoadRuntimeLibraryOnce<SndfileLibrary>([](SndfileLibrary& l, std::string* e) {
    void* sf = OpenRuntimeLibrary(kSndfileLibrary, kWhat, e);
    // A null handle ends the chain before any lookup, so e keeps the first failure.
    return sf && Bind(sf, "sf_open", &l.open, e) && Bind(sf, "sf_open_virtual", &l.open_virtual, e) &&
           Bind(sf, "sf_close", &l.close, e) && Bind(sf, "sf_command", &l.command, e) &&
           Bind(sf, "sf_readf_float", &l.readf_float, e) &&
           Bind(sf, "sf_writef_short", &l.writef_short, e) && Bind(sf, "sf_strerror", &l.strerror, e);
  }, error);
}

void PreloadSndfileLibrary() {
  // Passes no error string, so this call reports no reason for a failure.
  PreloadRuntimeLibraryOnce([] { LoadSndfileLibrary(nullptr); });
}

}  // namespace engine
