// Writing RGBA pictures as PNG files (libpng): snapshots, and the actual and difference
// pictures of a failed image comparison. Rows are given top first.
//
//   std::vector<uint8_t> png;
//   engine::EncodePng(w, h, pixels, &png);
//   engine::WritePngFile("/tmp/frame_0060.png", w, h, pixels);   // false, logged, on failure
//
// Files are written to a temporary file and renamed over the target, so a reader never sees
// half a picture. Snapshots favour speed: zlib level 1 and no row filters; a picture of 192
// rows or more is deflated in up to 4 strips side by side on short-lived threads (joined
// before the call returns) and joined into one image data stream. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/Color.h"

namespace engine {

bool EncodePng(int width, int height, const std::vector<Color32>& pixels, std::vector<uint8_t>* out);
bool WritePngFile(const std::string& path, int width, int height, const std::vector<Color32>& pixels);

}  // namespace engine
