// The boot component: the one component of the start scene through which the engine enters
// the client. It opens the log, plays the opening video on the first start of an
// installation, starts the services in their fixed order, drives the frame clock, relays
// focus changes, and stops the services when it is destroyed at the end of the run.
// Main thread.
#pragma once

#include <memory>

#include "platform/engine/Component.h"

class GCVideo;

class GCInit : public engine::Component {
 public:
  // The video component playing the opening video; set only while it is played.
  std::shared_ptr<GCVideo> com_video;

  // Starts the client services. Run by the boot start, or when the opening video ends.
  void StartGame();

  // Whether StartGame has run (the host waits for it before it runs a developer's script).
  bool IsGameStarted() const { return game_started_; }

 protected:
  void Start() override;                      // boot start
  void Update() override;                     // frame step
  void OnApplicationFocus(bool focus) override;
  void OnDestroy() override;                  // shutdown

 private:
  bool NeedPlayGCVideoOnce();
  // Returns false when the video could not be set up; the game then starts at once.
  bool PlayGCVideo();
  void OnStatVideoPlayEnd();
  void DeleteGCVideo();
  void DeleteSkipButton();
  void PlayLoginMusic();

  bool game_started_ = false;
  bool sound_library_loading_ = false;  // started by Start; waited for by OnDestroy
};
