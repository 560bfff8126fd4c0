/*
 * Turns finished engine frames into PNG files, window contents and a closing scene dump.
 * AfterFrame and AtEnd both draw through Draw, which remembers the last frame number it rendered,
 * so several outputs of one frame share a single render. Open comes before the frame loop, because
 * the window branches do nothing until it has set window_.
 */
#include "host/Pictures.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "platform/engine/Time.h"
#include "platform/render/SceneDump.h"
#include "platform/render/ScreenRenderer.h"

// The options are held by reference and must outlive this object. Copying the frame numbers into a
// set drops duplicates.
Pictures::Pictures(const HostOptions& options)
    : options_(options), at_(options.snapshot_at.begin(), options.snapshot_at.end()) {}

Pictures::~Pictures() = default;

bool Pictures::Open(std::string* error) {
  if (!options_.window) return true;
  window_ = DesktopWindow::Open(options_.screen_width, options_.screen_height, error);
  if (!window_) return false;
  std::fprintf(stderr, "gcclient: window open (video driver %s)\n", window_->VideoDriver().c_str());
  return true;
}

bool Pictures::PollWindow() { return !window_ || window_->PollEvents(); }

bool Pictures::Draw() {
  int frame = engine::Time::Instance().FrameCount();
  // A failed render leaves drawn_frame_ as it was, so the next output of the same frame tries
  // again.
  if (drawn_frame_ == frame) return true;
  if (!engine::ScreenRenderer::Instance().Render()) return false;
  drawn_frame_ = frame;
  return true;
}

void Pictures::Write(const std::string& path) {
  if (Draw() && engine::ScreenRenderer::Instance().WriteSnapshot(path)) ++written_;
}

std::string Pictures::RequestFolder() {
  if (!options_.snapshot_dir.empty()) return options_.snapshot_dir;
  std::string dir = options_.data_dir + "/snapshots";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

void Pictures::AfterFrame(int frame) {
  auto& screen = engine::ScreenRenderer::Instance();
  // The test for zero comes first and keeps the modulo from dividing by zero. With 30, frames 30,
  // 60 and 90 match.
  bool periodic = options_.snapshot_every > 0 && frame % options_.snapshot_every == 0;
  if (!options_.snapshot_dir.empty() && (periodic || at_.count(frame))) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
    Write(options_.snapshot_dir + name);
  }
  for (const std::string& name : screen.TakeSnapshotRequests()) Write(RequestFolder() + "/" + name);
  if (window_ && Draw()) {
    std::vector<engine::Color32> pixels;
    int w = 0, h = 0;
    if (screen.ReadPixels(&pixels, &w, &h)) window_->Present(pixels, w, h);
  }
}

void Pictures::AtEnd(int frame) {
  bool last_only = !options_.snapshot_dir.empty() && options_.snapshot_every == 0 && at_.empty();
  if (last_only) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
    Write(options_.snapshot_dir + name);
  }
  if (!options_.dump_scene_file.empty()) engine::WriteSceneDump(options_.dump_scene_file);
  if (window_) {
    std::fprintf(stderr, "gcclient: window closed after %d frames shown\n", window_->FramesShown());
    window_.reset();
  }
}
