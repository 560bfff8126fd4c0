/*
 * Creates the named objects of the start scene in a fixed order and returns the boot object with
 * its GCInit component.
 */
#include "host/StartScene.h"

#include "client/assets/GCAudio.h"
#include "client/assets/GCVideo.h"
#include "client/boot/GCInit.h"
#include "client/core/TouchInput.h"
#include "platform/engine/Camera.h"
#include "platform/video/VideoPlayback.h"
#include "platform/engine/Scene.h"

StartScene BuildStartScene() {
  StartScene s;
  // Objects other than the boot object are made first, so that the boot start finds them.
  auto video = engine::GameObject::Create(GCVideo::kObjectName);
  // The camera and the child object with its VideoPlayback are attached before GCVideo, so they
  // already exist when that component is added. Moving GCVideo up would change what it can find on
  // being added.
  video->AddComponent<engine::Camera>();
  auto screen = engine::GameObject::Create("VideoScreen");
  screen->transform().SetParent(&video->transform());
  screen->AddComponent<video::VideoPlayback>();
  video->AddComponent<GCVideo>();
  engine::GameObject::Create(GCAudio::kObjectName)->AddComponent<GCAudio>();
  engine::GameObject::Create("Canvas");
  engine::GameObject::Create("EventSystem");
  engine::GameObject::Create("TouchInput")->AddComponent<TouchInput>();
  engine::GameObject::Create("GCAnimationFree");
  s.boot = engine::GameObject::Create("GCInit");
  s.init = s.boot->AddComponent<GCInit>();
  return s;
}
