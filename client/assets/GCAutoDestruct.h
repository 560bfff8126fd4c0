// Destroys its scene object once `time` seconds of scaled frame time have passed (in the
// first frame for 0). Main thread.
#pragma once

#include "platform/engine/Component.h"

class GCAutoDestruct : public engine::Copyable<GCAutoDestruct> {
 public:
  float time = 1;

  // Destroys the object now.
  void SelfDestroy();

 protected:
  void Update() override;
};
