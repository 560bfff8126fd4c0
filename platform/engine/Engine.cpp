/*
 * Drives a frame as a fixed sequence over the scene, input and clock, which it holds by reference
 * and which must therefore outlive it.
 */
#include "platform/engine/Engine.h"

#include "platform/engine/Application.h"

namespace engine {

Engine& Engine::Instance() {
  static Engine* instance = new Engine();
  return *instance;
}

Engine::Engine(Scene& scene, Input& input, Time& time) : scene_(scene), input_(input), time_(time) {}

void Engine::Frame() {
  time_.BeginFrame();
  input_.BeginFrame();
  scene_.BeginFrame();
  scene_.RunStart();
  scene_.RunUpdate();
  scene_.RunLateUpdate();
  scene_.EndFrame();
  time_.EndFrame();
}

void Engine::SetFocus(bool focused) {
  Application& app = Application::Instance();
  if (app.is_focused == focused) return;
  // Set before the hooks run, so a hook that reads is_focused sees the new state.
  app.is_focused = focused;
  scene_.SendApplicationFocus(focused);
}

void Engine::Shutdown() { scene_.DestroyAll(); }

}  // namespace engine
