/*
 * Rotates flat UI or ground offsets by angles from the caller or by a camera's local rotation.
 */
#include "client/worldmap/UIPointHelp.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Transform.h"

engine::Vector3 UIPointHelp::WorldToUI(float c_x, float c_y, float c_z, float w_x, float w_y, float, float,
                                       float) {
  return engine::Euler(c_x, c_y, c_z) * engine::Vector3(w_x, 0, w_y);
}

engine::Vector3 UIPointHelp::UIToWorld(const engine::Camera* camera, float ui_x, float ui_y) {
  if (!camera || camera->IsDestroyed()) return engine::Vector3(0, 0, 0);
  return camera->transform().LocalRotation() * engine::Vector3(ui_y, 0, ui_x);
}

engine::Vector3 UIPointHelp::UIToWorld(float c_x, float c_y, float c_z, float ui_x, float ui_y, float p_x,
                                       float p_y, float p_z) {
  // The point is subtracted before the rotation: with zero angles, UI offset (2, 5) and point (1,
  // 0, 1) give (4, 0, 1).
  return engine::Euler(c_x, c_y, c_z) * (engine::Vector3(ui_y, 0, ui_x) - engine::Vector3(p_x, p_y, p_z));
}
