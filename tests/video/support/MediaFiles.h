// Small real media files for the video tests, written at test time with libavformat's muxer:
// raw RGB frames of a tiny picture, so no encoder is needed and the duration is exact.
#pragma once

#include <string>

#include "tests/support/TempFolder.h"

namespace videotest {

// Writes `frames` frames at `fps` frames per second (duration frames / fps seconds) in the
// given container ("mov", "avi", "matroska", ...). Returns "" or the reason it failed.
std::string WriteRawVideo(const std::string& path, int frames, int fps,
                          const std::string& container = "mov");

void WriteText(const std::string& path, const std::string& text);

using TempFolder = ::TempFolder;

}  // namespace videotest
