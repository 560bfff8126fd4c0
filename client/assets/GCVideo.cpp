#include "client/assets/GCVideo.h"

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCLog.h"
#include "client/script/GCPython.h"
#include "platform/engine/Scene.h"

std::shared_ptr<engine::Component> GCVideo::Clone() const {
  // A copy finds its own camera and player when it wakes; callbacks belong to the original.
  return std::make_shared<GCVideo>();
}

void GCVideo::Awake() {
  GCGuard([&] {
    engine::DontDestroyOnLoad(game_object());
    video_camera = game_object()->GetComponentInChildren<engine::Camera>(true);
    video_player = game_object()->GetComponentInChildren<video::VideoPlayback>(true);
    // Nothing is visible until a film shows its first frame.
    SetCameraEnabled(false);
  });
}

void GCVideo::OnDestroy() {
  GCGuard([&] { UnloadVideo(); });
}

std::shared_ptr<video::VideoPlayback> GCVideo::PlayVideo(const std::string& path) {
  std::shared_ptr<video::VideoPlayback> player;
  GCGuard([&] {
    if (!engine::IsAlive(video_player)) {
      GCLog::Instance().LogError("[GCVideo::PlayVideo] no video player for " + path);
      return;
    }
    player = video_player;
    Unsubscribe();  // a film replaced before its end would leave its listeners behind
    ready_id_ = player->ready_to_play.Add([this] { OnReadyToPlay(); });
    first_frame_id_ = player->first_frame_ready.Add([this] { OnFirstFrameReady(); });
    ended_id_ = player->playback_ended.Add([this] { OnPlaybackEnded(); });
    player->auto_play = false;
    player->Load(path);
  });
  return player;
}

void GCVideo::PauseVideo() {
  GCGuard([&] {
    if (engine::IsAlive(video_player)) video_player->Pause();
  });
}

void GCVideo::ResumeVideo() {
  GCGuard([&] {
    if (engine::IsAlive(video_player)) video_player->Play();
  });
}

void GCVideo::Seek(int32_t percent) {
  GCGuard([&] {
    if (!engine::IsAlive(video_player)) return;
    video_player->SeekTo(video_player->GetDuration() * percent / 100);
  });
}

void GCVideo::UnloadVideo() {
  GCGuard([&] {
    SetCameraEnabled(false);
    if (!engine::IsAlive(video_player)) return;
    ReleaseCallback(play_start_callback);
    ReleaseCallback(play_end_callback);
    Unsubscribe();
    video_player->Stop();
    video_player->Unload();
  });
}

void GCVideo::OnReadyToPlay() {
  GCGuard([&] {
    video_player->ready_to_play.Remove(ready_id_);
    ready_id_ = 0;
    video_player->Play();
  });
}

void GCVideo::OnFirstFrameReady() {
  GCGuard([&] {
    video_player->first_frame_ready.Remove(first_frame_id_);
    first_frame_id_ = 0;
    SetCameraEnabled(true);
    CallOnce(play_start_callback);
  });
}

void GCVideo::OnPlaybackEnded() {
  GCGuard([&] {
    video_player->playback_ended.Remove(ended_id_);
    ended_id_ = 0;
    // A film left out of the package is no failure (the game starts at once); one that is
    // there and cannot be played is.
    if (video_player->IsFileMissing())
      GCIO::Instance().WriteLine("[GCVideo] nothing to play: " + video_player->ErrorText());
    else if (!video_player->ErrorText().empty())
      GCLog::Instance().LogError("[GCVideo] cannot play: " + video_player->ErrorText());
    CallOnce(play_end_callback);
  });
}

void GCVideo::Unsubscribe() {
  if (!video_player) return;
  video_player->ready_to_play.Remove(ready_id_);
  video_player->first_frame_ready.Remove(first_frame_id_);
  video_player->playback_ended.Remove(ended_id_);
  ready_id_ = first_frame_id_ = ended_id_ = 0;
}

void GCVideo::CallOnce(GCDelegate::EmptyDelegate& field) {
  // Taken out before the call: the same callback can never run twice, even when it starts
  // another film from inside, and one assigned during the call waits for the next film.
  GCDelegate::EmptyDelegate callback = field;
  field = GCDelegate::EmptyDelegate();
  GCGuard([&] { callback(); });
  ReleaseCallback(callback);
}

void GCVideo::ReleaseCallback(GCDelegate::EmptyDelegate& callback) {
  // The script callables go back to the interpreter now, on the main thread; left to the
  // bridge's reclamation they would be counted as leaks.
  GCPython::Instance().TryDisposePythonHandle(callback);
  callback = GCDelegate::EmptyDelegate();
}

void GCVideo::SetCameraEnabled(bool enabled) {
  if (engine::IsAlive(video_camera)) video_camera->SetEnabled(enabled);
}
