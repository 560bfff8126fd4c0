// What the host does with the drawn frames: PNG snapshots (--snapshot, --snapshot-every,
// --snapshot-at, and the scripts' requests), the desktop window (--window) and the scene dump
// at the end (--dump-scene). A frame is drawn only when one of them needs it, so a plain
// headless run draws nothing and loads no GL.
//
//   Pictures pictures(options);
//   if (!pictures.Open(&error)) ...          // the window could not open
//   while (pictures.PollWindow()) { eng.Frame(); pictures.AfterFrame(frame); }
//   pictures.AtEnd(frame);
//
// Snapshots are named "frame_NNNNNN.png" after the frame number; a script's request keeps its
// own plain file name and goes to the snapshot folder, or to "snapshots" in the data folder
// when none was given. Main thread.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "host/DesktopWindow.h"
#include "host/Options.h"

class Pictures {
 public:
  explicit Pictures(const HostOptions& options);
  ~Pictures();

  bool Open(std::string* error);
  // Feeds the window's input; false once the window was closed (always true without one).
  bool PollWindow();
  void AfterFrame(int frame);
  void AtEnd(int frame);
  int SnapshotsWritten() const { return written_; }

 private:
  bool Draw();
  void Write(const std::string& path);
  std::string RequestFolder();

  const HostOptions& options_;
  std::set<long> at_;
  std::unique_ptr<DesktopWindow> window_;
  int drawn_frame_ = -1;
  int written_ = 0;
};
