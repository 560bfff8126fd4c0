#include "platform/video/AvLibrary.h"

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
  return engine::LoadRuntimeLibraryOnce<AvLibrary>([](AvLibrary& l, std::string* e) {
    void* format = engine::OpenRuntimeLibrary(kFormatLibrary, kWhat, e);
    void* util = format ? engine::OpenRuntimeLibrary(kUtilLibrary, kWhat, e) : nullptr;
    if (!(util && Bind(format, "avformat_open_input", &l.open_input, e) &&
          Bind(format, "avformat_find_stream_info", &l.find_stream_info, e) &&
          Bind(format, "avformat_close_input", &l.close_input, e) &&
          Bind(util, "av_strerror", &l.strerror, e) &&
          Bind(util, "av_log_set_level", &l.log_set_level, e) &&
          Bind(util, "av_rescale_q", &l.rescale_q, e) && Bind(util, "av_rescale", &l.rescale, e)))
      return false;
    // The library reports its own probing doubts on stderr; the player reports failures
    // through its error text instead, so only the library's fatal messages go through.
    l.log_set_level(AV_LOG_FATAL);
    return true;
  }, error);
}

}  // namespace video
