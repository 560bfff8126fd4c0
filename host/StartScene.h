// The start scene the host builds before the first frame, with the objects the client looks
// for by name.
#pragma once

#include <memory>

#include "platform/engine/GameObject.h"

class GCInit;

struct StartScene {
  std::shared_ptr<engine::GameObject> boot;  // carries GCInit
  std::shared_ptr<GCInit> init;
};

StartScene BuildStartScene();
