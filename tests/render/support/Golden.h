// Pictures compared with golden PNGs in tests/render/golden/ (or tests/AREA/golden/). A pixel matches when no channel
// differs by more than `tolerance`; a picture matches when at most `max_bad_fraction` of its
// pixels do not (software rasterisers differ by a pixel at some triangle edges). On a mismatch
// the actual picture and a difference picture (bad pixels red on a dimmed copy) are written to
// build/test-output/render/ (or AREA), and the message names them. GC_UPDATE_GOLDEN=1 writes the
// goldens instead.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render/Color.h"

namespace engine {
class Camera;
class GlRenderer;
}  // namespace engine

struct Picture {
  int width = 0, height = 0;
  std::vector<engine::Color32> pixels;  // top row first
  engine::Color32 At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// One frame of what `camera` sees (none: the screen overlay only), drawn by `gl` and read back.
Picture DrawPicture(engine::GlRenderer& gl, const engine::Camera* camera, int width, int height);
// A PNG the client wrote (a snapshot); empty when the file is missing or unreadable.
Picture ReadPicture(const std::string& path);

testing::AssertionResult MatchesGolden(const std::string& name, const Picture& actual,
                                       int tolerance = 24, double max_bad_fraction = 0.002);
// The same for the goldens of another test area, tests/AREA/golden/NAME.png.
testing::AssertionResult MatchesGoldenIn(const std::string& area, const std::string& name, const Picture& actual,
                                         int tolerance = 24, double max_bad_fraction = 0.002);
// The snapshot of `frame` the client wrote into `folder` (its --snapshot folder) against
// tests/AREA/golden/NAME.png; a snapshot that is missing or unreadable fails.
testing::AssertionResult SnapshotMatchesGolden(const std::string& area, const std::string& name,
                                               const std::string& folder, int frame);
// Channels within `tolerance` of each other.
bool Near(engine::Color32 a, engine::Color32 b, int tolerance = 24);
std::string Describe(engine::Color32 c);
