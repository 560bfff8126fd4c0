#include "platform/render/PngFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/engine/Debug.h"

namespace engine {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

constexpr int kMinRowsPerStrip = 96;
constexpr int kMaxStrips = 4;

struct Strip {
  int first_row = 0, rows = 0;
  bool last = false;
  std::vector<uint8_t> deflated;  // raw deflate, ending on a byte boundary (or the final block)
  uLong adler = 1;
  size_t raw_size = 0;
  bool ok = false;
};

// One strip of the picture's image data: each row as filter byte 0 and its pixels, deflated
// on its own. Strips end with a sync flush, so that their outputs join into one stream.
void DeflateStrip(int width, const std::vector<Color32>& pixels, Strip* s) {
  size_t row_bytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> raw(static_cast<size_t>(s->rows) * (row_bytes + 1));
  for (int r = 0; r < s->rows; ++r) {
    uint8_t* dst = raw.data() + static_cast<size_t>(r) * (row_bytes + 1);
    dst[0] = 0;
    const auto* src = reinterpret_cast<const uint8_t*>(pixels.data() + static_cast<size_t>(s->first_row + r) * width);
    std::copy(src, src + row_bytes, dst + 1);
  }
  s->raw_size = raw.size();
  s->adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  s->deflated.resize(deflateBound(&z, raw.size()) + 16);
  z.next_in = raw.data();
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = s->deflated.data();
  z.avail_out = static_cast<uInt>(s->deflated.size());
  int rc = deflate(&z, s->last ? Z_FINISH : Z_SYNC_FLUSH);
  s->ok = s->last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
  s->deflated.resize(z.total_out);
  deflateEnd(&z);
}

// The whole zlib stream of a large picture, its strips deflated side by side (a 1334x750
// snapshot compresses in a quarter of the time). The threads share nothing but the read-only
// pixels and are joined before this returns.
bool DeflateInStrips(int width, int height, const std::vector<Color32>& pixels, std::vector<uint8_t>* zdata) {
  int strips = std::min({kMaxStrips, height / kMinRowsPerStrip,
                         static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))});
  std::vector<Strip> parts(strips);
  int row = 0;
  for (int i = 0; i < strips; ++i) {
    parts[i].first_row = row;
    parts[i].rows = (height - row) / (strips - i);
    parts[i].last = i == strips - 1;
    row += parts[i].rows;
  }
  std::vector<std::thread> threads;
  for (int i = 1; i < strips; ++i) threads.emplace_back(DeflateStrip, width, std::cref(pixels), &parts[i]);
  DeflateStrip(width, pixels, &parts[0]);
  for (auto& t : threads) t.join();
  zdata->assign({0x78, 0x01});  // deflate, 32 KiB window, fastest level
  uLong adler = 1;
  for (const Strip& s : parts) {
    if (!s.ok) return false;
    zdata->insert(zdata->end(), s.deflated.begin(), s.deflated.end());
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.raw_size));
  }
  for (int shift = 24; shift >= 0; shift -= 8) zdata->push_back(static_cast<uint8_t>(adler >> shift));
  return true;
}

}  // namespace

bool EncodePng(int width, int height, const std::vector<Color32>& pixels, std::vector<uint8_t>* out) {
  out->clear();
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) return false;
  std::vector<uint8_t> zdata;
  // volatile: it lives across libpng's setjmp below.
  volatile bool in_strips = height >= 2 * kMinRowsPerStrip && DeflateInStrips(width, height, pixels, &zdata);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out->clear();
    return false;
  }
  out->reserve(static_cast<size_t>(width) * height);
  png_set_write_fn(png, out, &AppendBytes, &NoFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  if (in_strips) {
    // libpng writes the signature, the header and the chunk framing; the image data is ready.
    static const png_byte kIdat[5] = {'I', 'D', 'A', 'T', 0};
    static const png_byte kIend[5] = {'I', 'E', 'N', 'D', 0};
    png_write_chunk(png, kIdat, zdata.data(), zdata.size());
    png_write_chunk(png, kIend, nullptr, 0);
  } else {
    for (int y = 0; y < height; ++y) {
      png_write_row(png, reinterpret_cast<png_const_bytep>(pixels.data() + static_cast<size_t>(y) * width));
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePngFile(const std::string& path, int width, int height, const std::vector<Color32>& pixels) {
  std::vector<uint8_t> bytes;
  if (!EncodePng(width, height, pixels, &bytes)) {
    Debug::LogError("[PngFile] cannot encode " + std::to_string(width) + "x" + std::to_string(height) +
                    " picture for \"" + path + "\"");
    return false;
  }
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      Debug::LogError("[PngFile] cannot write \"" + path + "\"");
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    Debug::LogError("[PngFile] cannot write \"" + path + "\"");
    return false;
  }
  return true;
}

}  // namespace engine
