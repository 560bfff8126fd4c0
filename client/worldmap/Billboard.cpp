/*
 * Rotates the object each frame by a look rotation rebuilt from the chosen rotation's turned
 * forward and up axes.
 */
#include "client/worldmap/Billboard.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"

void Billboard::Turn() {
  const engine::Quaternion& r = uses_custom_rotation ? custom_quaternion : target_quaternion;
  if (glm::dot(r, r) < 1e-12f) return;  // no rotation set yet: nothing to face
  engine::Vector3 look = r * engine::Vector3(0, 0, forward ? 1.f : -1.f);
  engine::Vector3 up = r * engine::Vector3(0, 1, 0);
  transform().SetRotation(engine::LookRotation(look, up));
}

void Billboard::Update() {
  Turn();
  // Comes after the turn, so the object keeps its facing.
  if (once) engine::Destroy(this);
}
