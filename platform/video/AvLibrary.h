// The media library, loaded on first use rather than at start-up: it brings well over a hundred
// codec and container libraries with it, whose loading would otherwise cost every start of
// the client tens of milliseconds, film or no film.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace video {

struct AvLibrary {
  decltype(&::avformat_open_input) open_input;
  decltype(&::avformat_find_stream_info) find_stream_info;
  decltype(&::avformat_close_input) close_input;
  decltype(&::av_strerror) strerror;
  decltype(&::av_log_set_level) log_set_level;
  decltype(&::av_rescale_q) rescale_q;
  decltype(&::av_rescale) rescale;
};

// The loaded library, or null with the reason in *error. Loads once; any thread.
const AvLibrary* LoadAvLibrary(std::string* error);

}  // namespace video
