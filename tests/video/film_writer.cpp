// Writes a small real film for the script-side video tests, which cannot make one themselves:
//   video_film_writer PATH FRAMES FPS
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/video/support/MediaFiles.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: video_film_writer PATH FRAMES FPS\n");
    return 2;
  }
  std::filesystem::path path(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string error = videotest::WriteRawVideo(path.string(), std::atoi(argv[2]), std::atoi(argv[3]));
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
