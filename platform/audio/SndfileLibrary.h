// The sound file library, loaded when the first sound is decoded or a sound file is written
// (or ahead, on a thread of its own) rather than at start-up: with the codec libraries it
// brings (FLAC, Vorbis, Opus, MPEG) it would cost every start of the process most of a
// millisecond before main().
#pragma once

#include <sndfile.h>

#include <string>

namespace engine {

struct SndfileLibrary {
  decltype(&::sf_open) open;
  decltype(&::sf_open_virtual) open_virtual;
  decltype(&::sf_close) close;
  decltype(&::sf_command) command;
  decltype(&::sf_readf_float) readf_float;
  decltype(&::sf_writef_short) writef_short;
  decltype(&::sf_strerror) strerror;
};

// The loaded library, or null with the reason in *error (when error is not null). Loads once;
// any thread.
const SndfileLibrary* LoadSndfileLibrary(std::string* error);
// Starts loading it on a thread of its own, for a process that plays sound in its first
// frames; any later LoadSndfileLibrary waits for that load. Once per process.
void PreloadSndfileLibrary();

}  // namespace engine
