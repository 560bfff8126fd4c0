// Turns its object to a rotation shared by every billboard (the camera's, set by
// SetTargetRotation), or to one of its own, every frame: flat panels in the 3D scene then face
// the viewer. With `forward` the object gets the rotation itself; without, it faces the
// other way (turned 180 degrees about the rotation's up axis). A `once` billboard turns its
// object in its first frame and removes itself.
//
// Before any SetTargetRotation the shared rotation is all zeros, which is no rotation at all
// (rotating by it would read as the identity): a billboard then leaves its object's rotation
// as it is, instead of snapping it to a default. Main thread.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

class Billboard : public engine::Copyable<Billboard> {
 public:
  bool forward = true;
  bool once = false;
  engine::Quaternion custom_quaternion{1, 0, 0, 0};
  bool uses_custom_rotation = false;
  static inline engine::Quaternion target_quaternion{0, 0, 0, 0};

  static void SetTargetRotation(const engine::Quaternion& q) { target_quaternion = q; }
  void SetCustomRotation(const engine::Quaternion& q) {
    custom_quaternion = q;
    uses_custom_rotation = true;
  }
  // The frame's turn; Update runs it.
  void Turn();

 protected:
  void Update() override;
};
