/*
 * Fills the table of SDL functions by name; after the first failure the remaining bindings are
 * skipped, so the table is reported as loaded only when complete.
 */
#include "host/SdlLibrary.h"

#include "platform/engine/RuntimeLibrary.h"

const SdlLibrary* LoadSdlLibrary(std::string* error) {
  return engine::LoadRuntimeLibraryOnce<SdlLibrary>([](SdlLibrary& l, std::string* e) {
    void* sdl = engine::OpenRuntimeLibrary("libSDL2-2.0.so.0", "SDL2", e);
    bool ok = sdl != nullptr;
#define GC_SDL_BIND(name) ok = ok && engine::BindRuntimeFunction(sdl, #name, &l.name, "SDL2 library", e);
    GC_SDL_FUNCTIONS(GC_SDL_BIND)
#undef GC_SDL_BIND
    return ok;
  }, error);
}
