/*
 * Compares rendered pictures with stored PNGs and leaves evidence on disk when they differ. The
 * comparison entry points all end in MatchesGoldenIn, which rewrites the golden in update mode, or
 * else checks that it exists, then its size, then its pixels. Pictures come either from a
 * renderer, drawn and read back at once, or from a snapshot PNG. An empty Picture, with width 0,
 * is how a failed read travels between these functions.
 */
#include "tests/render/support/Golden.h"

#include "platform/render/GlRenderer.h"
#include "platform/render/RenderFrame.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/render/PngFile.h"
#include "platform/render/Texture.h"

namespace {

void MakeFolders(const std::string& path) {
  // Starts at 1 so that a leading slash gives no empty prefix: "/a/b" makes "/a" here and "/a/b"
  // after the loop. Results are ignored because a folder that already exists also makes mkdir
  // fail.
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
  ::mkdir(path.c_str(), 0755);
}

}  // namespace

// Alpha counts like the colour channels, and a difference equal to the tolerance still matches.
bool Near(engine::Color32 a, engine::Color32 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

std::string Describe(engine::Color32 c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(c.a) + ")";
}

testing::AssertionResult MatchesGolden(const std::string& name, const Picture& actual, int tolerance,
                                       double max_bad_fraction) {
  return MatchesGoldenIn("render", name, actual, tolerance, max_bad_fraction);
}

testing::AssertionResult MatchesGoldenIn(const std::string& area, const std::string& name, const Picture& actual,
                                         int tolerance, double max_bad_fraction) {
  std::string golden = std::string(GC_SOURCE_DIR) + "/tests/" + area + "/golden/" + name + ".png";
  const char* update = std::getenv("GC_UPDATE_GOLDEN");
  // Nothing is compared in this mode, so the test passes whatever the picture shows. Values other
  // than exactly "1" leave the comparison on.
  if (update && std::string(update) == "1") {
    engine::WritePngFile(golden, actual.width, actual.height, actual.pixels);
    return testing::AssertionSuccess() << "golden written";
  }
  auto expected = engine::Texture::LoadFile(golden);
  std::string out_dir = std::string(GC_BINARY_DIR) + "/test-output/" + area;
  std::string actual_path = out_dir + "/" + name + ".actual.png";
  std::string diff_path = out_dir + "/" + name + ".diff.png";
  // Saves the actual picture before building the message, so the path it names has been written to
  // by then. It also creates the output folder, which the difference picture relies on.
  auto fail = [&](const std::string& why) {
    MakeFolders(out_dir);
    engine::WritePngFile(actual_path, actual.width, actual.height, actual.pixels);
    return testing::AssertionFailure() << name << ": " << why << "; actual: " << actual_path;
  };
  if (expected->IsPlaceholder()) return fail("no golden picture " + golden);
  // Must precede the pixel loop, which uses one index for both pictures.
  if (expected->Width() != actual.width || expected->Height() != actual.height)
    return fail("size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", golden " +
                std::to_string(expected->Width()) + "x" + std::to_string(expected->Height()));
  size_t bad = 0;
  std::vector<engine::Color32> diff(actual.pixels.size());
  for (size_t i = 0; i < actual.pixels.size(); ++i) {
    engine::Color32 a = actual.pixels[i], e = expected->Pixels()[i];
    if (Near(a, e, tolerance)) {
      // A quarter of the brightness keeps the shape visible behind the red pixels: a channel of
      // 200 becomes 50.
      diff[i] = {uint8_t(a.r / 4), uint8_t(a.g / 4), uint8_t(a.b / 4), 255};
    } else {
      diff[i] = {255, 0, 0, 255};
      ++bad;
    }
  }
  // The limit itself passes. At 160x120 there are 19200 pixels, and a fraction of 0.002 allows
  // 38.4, so 38 bad pixels pass and 39 fail.
  if (bad > max_bad_fraction * actual.pixels.size()) {
    auto result = fail(std::to_string(bad) + " of " + std::to_string(actual.pixels.size()) +
                       " pixels differ by more than " + std::to_string(tolerance));
    engine::WritePngFile(diff_path, actual.width, actual.height, diff);
    return result << "; difference: " << diff_path;
  }
  return testing::AssertionSuccess();
}

Picture ReadPicture(const std::string& path) {
  auto texture = engine::Texture::LoadFile(path);
  Picture p;
  if (texture->IsPlaceholder()) return p;
  p.width = texture->Width();
  p.height = texture->Height();
  p.pixels = texture->Pixels();
  return p;
}

testing::AssertionResult SnapshotMatchesGolden(const std::string& area, const std::string& name,
                                               const std::string& folder, int frame) {
  char file[32];
  // Frame numbers are padded to six digits: 42 gives "/frame_000042.png".
  std::snprintf(file, sizeof file, "/frame_%06d.png", frame);
  const std::string path = folder + file;
  const Picture shot = ReadPicture(path);
  // Checked before the comparison so that in update mode a missing snapshot cannot replace the
  // golden with an empty picture.
  if (shot.width == 0) return testing::AssertionFailure() << path << ": no snapshot";
  return MatchesGoldenIn(area, name, shot) << " (frame " << frame << ")";
}

Picture DrawPicture(engine::GlRenderer& gl, const engine::Camera* camera, int width, int height) {
  engine::RenderFrame frame;
  engine::BuildRenderFrame(camera, width, height, &frame);
  gl.Draw(frame);
  Picture p;
  p.width = width;
  p.height = height;
  gl.ReadPixels(&p.pixels);
  return p;
}
