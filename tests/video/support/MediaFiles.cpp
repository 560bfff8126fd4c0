/*
 * Builds an uncompressed video file by handing hand-made packets straight to a libavformat muxer,
 * and writes plain text files. The video path runs in a fixed order: allocate the context,
 * describe the stream, open the file, then header, packets and trailer. Its failures come back as
 * text, whereas a failed text write throws.
 */
#include "tests/video/support/MediaFiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/pixfmt.h>
}

namespace videotest {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 16;

// The result is never empty, so callers can use an empty string to mean success.
std::string Fail(const char* step, int rc) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, buf, sizeof buf);
  return std::string(step) + ": " + buf;
}

}  // namespace

std::string WriteRawVideo(const std::string& path, int frames, int fps,
                          const std::string& container) {
  AVFormatContext* oc = nullptr;
  int rc = avformat_alloc_output_context2(&oc, nullptr, container.c_str(), path.c_str());
  if (rc < 0 || !oc) return Fail("alloc output", rc);
  std::string error;
  AVStream* st = avformat_new_stream(oc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
  st->codecpar->width = kWidth;
  st->codecpar->height = kHeight;
  st->codecpar->format = AV_PIX_FMT_RGB24;
  // Only a request: avformat_write_header may replace it, which is why packets are rescaled below.
  st->time_base = AVRational{1, fps};
  st->avg_frame_rate = AVRational{fps, 1};

  if ((rc = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = Fail("open", rc);
  } else if ((rc = avformat_write_header(oc, nullptr)) < 0) {
    error = Fail("header", rc);
  } else {
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i < frames && error.empty(); ++i) {
      if ((rc = av_new_packet(pkt, kWidth * kHeight * 3)) < 0) {
        error = Fail("packet", rc);
        break;
      }
      // One byte value fills the whole frame, giving a flat grey that changes from frame to frame:
      // 0, 37, 74, and at frame 7, 259 & 0xff = 3.
      std::memset(pkt->data, (i * 37) & 0xff, pkt->size);
      pkt->pts = pkt->dts = i;
      pkt->duration = 1;
      pkt->stream_index = st->index;
      pkt->flags |= AV_PKT_FLAG_KEY;
      // Timestamps count frames until here; at 25 fps with a stream time base of 1/1000, frame 2
      // becomes 80.
      av_packet_rescale_ts(pkt, AVRational{1, fps}, st->time_base);
      if ((rc = av_interleaved_write_frame(oc, pkt)) < 0) error = Fail("write", rc);
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (error.empty() && (rc = av_write_trailer(oc)) < 0) error = Fail("trailer", rc);
  }
  // Reached after a failed open too, where pb is null and closing does nothing.
  avio_closep(&oc->pb);
  avformat_free_context(oc);
  return error;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // A failed open also sets the stream's error state, so this check covers it.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace videotest
