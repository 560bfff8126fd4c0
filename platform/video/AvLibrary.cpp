#include "platform/video/AvLibrary.h"

#include <mutex>

#include "platform/engine/RuntimeLibrary.h"

#define GC_STRINGIFY_(x) #x
#define GC_STRINGIFY(x) GC_STRINGIFY_(x)

namespace video {
namespace {

// The versions the headers describe: a library of another major version has other layouts.
constexpr const char* kFormatLibrary = "libavformat.so." GC_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kUtilLibrary = "libavutil.so." GC_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

constexpr const char* kWhat = "media library";

template <class F>
bool Bind(void* library, const char* name, F* out, std::string* error) {
  return engine::BindRuntimeFunction(library, name, out, kWhat, error);
}

}  // namespace

const AvLibrary* LoadAvLibrary(std::string* error) {
  static std::once_flag once;
  static AvLibrary library;
  static const AvLibrary* loaded = nullptr;
  static std::string load_error;
  std::call_once(once, [] {
    void* format = engine::OpenRuntimeLibrary(kFormatLibrary, kWhat, &load_error);
    void* util = format ? engine::OpenRuntimeLibrary(kUtilLibrary, kWhat, &load_error) : nullptr;
    if (!format || !util) return;
    if (Bind(format, "avformat_open_input", &library.open_input, &load_error) &&
        Bind(format, "avformat_find_stream_info", &library.find_stream_info, &load_error) &&
        Bind(format, "avformat_close_input", &library.close_input, &load_error) &&
        Bind(util, "av_strerror", &library.strerror, &load_error) &&
        Bind(util, "av_log_set_level", &library.log_set_level, &load_error) &&
        Bind(util, "av_rescale_q", &library.rescale_q, &load_error) &&
        Bind(util, "av_rescale", &library.rescale, &load_error)) {
      // The library reports its own probing doubts on stderr; the player reports failures
      // through its error text instead, so only the library's fatal messages go through.
      library.log_set_level(AV_LOG_FATAL);
      loaded = &library;
    }
  });
  if (!loaded && error) *error = load_error;
  return loaded;
}

}  // namespace video
