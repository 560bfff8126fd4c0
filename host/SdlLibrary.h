// SDL2, loaded when the first window or sound device opens rather than linked: runs with
// neither (the usual headless run) never load it. One table serves the window
// (host/DesktopWindow.h) and the sound device (host/DesktopAudio.h).
//
//   std::string error;
//   const SdlLibrary* sdl = LoadSdlLibrary(&error);   // null: error says why
//
// Loads once.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#define GC_SDL_FUNCTIONS(X)                                                                    \
  X(SDL_Init) X(SDL_Quit) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError)           \
  X(SDL_SetHint) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowSurface)             \
  X(SDL_UpdateWindowSurface) X(SDL_PollEvent) X(SDL_CreateRGBSurfaceWithFormatFrom)           \
  X(SDL_FreeSurface) X(SDL_UpperBlitScaled) X(SDL_GetCurrentVideoDriver) X(SDL_GetWindowSize) \
  X(SDL_GetModState) X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice)   \
  X(SDL_QueueAudio) X(SDL_GetQueuedAudioSize) X(SDL_GetCurrentAudioDriver)

struct SdlLibrary {
#define GC_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  GC_SDL_FUNCTIONS(GC_SDL_MEMBER)
#undef GC_SDL_MEMBER
};

const SdlLibrary* LoadSdlLibrary(std::string* error);
