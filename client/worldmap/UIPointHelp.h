// Conversions between 2D UI offsets and 3D directions for UI shown over the map. A UI offset
// (ui_x, ui_y) lies on the ground as (ui_y, 0, ui_x): UI x runs along world z and UI y along
// world x, as grid x and grid y do. Angles are Euler angles in degrees (order Z, X, Y). Pure.
#pragma once

#include "platform/engine/Math.h"

namespace engine {
class Camera;
}

class UIPointHelp {
 public:
  // (w_x, 0, w_y) rotated by (c_x, c_y, c_z); p_x, p_y, p_z are accepted and not used.
  static engine::Vector3 WorldToUI(float c_x, float c_y, float c_z, float w_x, float w_y, float p_x, float p_y,
                                   float p_z);
  // (ui_y, 0, ui_x) rotated by the camera's local rotation; the zero vector without a camera.
  static engine::Vector3 UIToWorld(const engine::Camera* camera, float ui_x, float ui_y);
  // (ui_y, 0, ui_x) − (p_x, p_y, p_z), rotated by (c_x, c_y, c_z).
  static engine::Vector3 UIToWorld(float c_x, float c_y, float c_z, float ui_x, float ui_y, float p_x, float p_y,
                                   float p_z);
};
