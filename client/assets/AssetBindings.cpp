// Bindings of the video component and the build constants: GCVideo, GCAuto.
//
// GCVideo is a component, not a service: a script reaches the one on the scene object
// "VideoPlayer" with gcclient.GCVideo.Find(), which looks the object up each time (the
// object may not exist yet, or may have been replaced) and gives its component, or None when
// there is no such active object or it carries no GCVideo. The script object keeps the
// component alive but not the scene object; calls on a component whose object was destroyed
// do nothing.
//
// The callbacks are the component's fields: a callable assigned to play_start_callback or
// play_end_callback replaces the whole list, is called at most once and is released by the
// component right after (or by UnloadVideo without being called).
//
// The playback component and the camera that PlayVideo, video_player and video_camera give
// are bound with a few read-only queries, for scripts that show progress or check state.
#include <pybind11/pybind11.h>

#include "client/assets/GCAuto.h"
#include "client/assets/GCVideo.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Scene.h"
#include "platform/video/VideoPlayback.h"

namespace py = pybind11;

namespace script {
namespace {

template <class T>
bool Registered() {
  return py::detail::get_type_info(typeid(T)) != nullptr;
}

std::shared_ptr<GCVideo> FindVideo() {
  auto object = engine::Scene::Instance().Find(GCVideo::kObjectName);
  return object ? object->GetComponent<GCVideo>() : nullptr;
}

}  // namespace

void BindAssets(py::module_& m) {
  // Platform classes may be bound by another subsystem too; the first binding serves all.
  if (!Registered<video::VideoPlayback>()) {
    Class<video::VideoPlayback, std::shared_ptr<video::VideoPlayback>>(m, "VideoPlayback")
        .Method("GetPath", [](const video::VideoPlayback& p) { return p.GetPath(); })
        .Method("GetDuration", &video::VideoPlayback::GetDuration)
        .Method("GetPosition", &video::VideoPlayback::GetPosition)
        .Method("IsPlaying", &video::VideoPlayback::IsPlaying)
        .Method("IsFirstFrameShown", &video::VideoPlayback::IsFirstFrameShown)
        .Method("ErrorText", [](const video::VideoPlayback& p) { return p.ErrorText(); });
  }
  if (!Registered<engine::Camera>()) {
    Class<engine::Camera, std::shared_ptr<engine::Camera>>(m, "Camera")
        .Method("Enabled", [](const engine::Camera& c) { return c.Enabled(); });
  }

  Class<GCVideo, std::shared_ptr<GCVideo>>(m, "GCVideo")
      .StaticMethod("Find", &FindVideo)
      .Method("PlayVideo", &GCVideo::PlayVideo)
      .Method("PauseVideo", &GCVideo::PauseVideo)
      .Method("ResumeVideo", &GCVideo::ResumeVideo)
      .Method("Seek", &GCVideo::Seek)
      .Method("UnloadVideo", &GCVideo::UnloadVideo)
      .Field("play_start_callback", &GCVideo::play_start_callback)
      .Field("play_end_callback", &GCVideo::play_end_callback)
      .Field("video_player", &GCVideo::video_player)
      .Field("video_camera", &GCVideo::video_camera);

  Class<GCAuto>(m, "GCAuto")
      .Constant("package_compile_time", GCAuto::package_compile_time)
      .Constant("pacakge_release_number", GCAuto::pacakge_release_number);
}

}  // namespace script
