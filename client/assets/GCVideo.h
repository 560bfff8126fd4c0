// Full-screen video on the scene object "VideoPlayer": the opening film on first start and the
// films the game scripts ask for.
//
// The object carries a camera and, on itself or a child, the platform's playback component;
// both are found when the component wakes, and the object survives scene changes. Each
// notification of a film is handled once: ready starts playing, the first frame shows the
// camera and calls play_start_callback, the end calls play_end_callback. A callback is called
// at most once and released right after; one set after its moment has passed waits for the
// next film. UnloadVideo releases both without calling them.
//
// Relative paths are taken below the package asset folder (VideoPlayback::ResolvePath).
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/script/GCDelegate.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Component.h"
#include "platform/video/VideoPlayback.h"

class GCVideo : public engine::Component {
 public:
  // Name of the scene object that carries the component.
  static constexpr const char* kObjectName = "VideoPlayer";

  GCDelegate::EmptyDelegate play_start_callback;
  GCDelegate::EmptyDelegate play_end_callback;
  std::shared_ptr<video::VideoPlayback> video_player;
  std::shared_ptr<engine::Camera> video_camera;

  // Loads the film and plays it once it is ready; returns the playback component, or none
  // (logged) when the object has none.
  std::shared_ptr<video::VideoPlayback> PlayVideo(const std::string& path);
  void PauseVideo();
  void ResumeVideo();
  // Jumps to percent (0-100) of the duration, in the player's time unit, truncated.
  void Seek(int32_t percent);
  // Hides the film, releases both callbacks without calling them, stops and unloads.
  void UnloadVideo();

  // A copy finds its own camera and player when it wakes; callbacks belong to the original.
  std::shared_ptr<engine::Component> Clone() const override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void OnReadyToPlay();
  void OnFirstFrameReady();
  void OnPlaybackEnded();
  void Unsubscribe();
  // Calls the callback as it is now exactly once, then releases it.
  static void CallOnce(GCDelegate::EmptyDelegate& callback);
  static void ReleaseCallback(GCDelegate::EmptyDelegate& callback);
  void SetCameraEnabled(bool enabled);

  video::Notification::Id ready_id_ = 0;
  video::Notification::Id first_frame_id_ = 0;
  video::Notification::Id ended_id_ = 0;
};
