// The frame driver. The host builds the start scene, then calls Frame() once per frame until
// the run ends, reports focus changes with SetFocus, and calls Shutdown() at the end.
//
//   engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);   // or real time
//   auto boot = engine::GameObject::Create("GCInit");
//   boot->AddComponent<MyBoot>();
//   auto& eng = engine::Engine::Instance();
//   while (running) eng.Frame();
//   eng.Shutdown();                       // OnDestroy of everything, kept objects too
//
// One frame, always in this order:
//   1. Time::BeginFrame             frame count and frame step
//   2. Input::BeginFrame            the host's input since the last frame becomes current
//   3. Start                        components added before this frame, in the order added
//   4. Update                       every started component, in creation order
//   5. LateUpdate                   the same, after every Update
//   6. destroys                     deferred Destroy calls take effect (OnDestroy), then a
//                                   scene change asked for during the frame
//   7. Time::EndFrame               paces real time / advances the virtual clock
// A component added during a frame (even in Start) starts in the next frame; a component or
// object destroyed during a frame runs no hook after the Destroy call. Main thread.
#pragma once

#include "platform/engine/Input.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

namespace engine {

class Engine {
 public:
  static Engine& Instance();
  explicit Engine(Scene& scene = Scene::Instance(), Input& input = Input::Instance(),
                  Time& time = Time::Instance());

  void Frame();
  void RunFrames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  // The application gained or lost focus: sets Application::is_focused and calls
  // OnApplicationFocus on every active, enabled component. Ignored while unchanged.
  void SetFocus(bool focused);
  // Destroys every object at once (OnDestroy included). Frame() after it runs an empty scene.
  void Shutdown();

  Scene& scene() { return scene_; }

 private:
  Scene& scene_;
  Input& input_;
  Time& time_;
};

}  // namespace engine
