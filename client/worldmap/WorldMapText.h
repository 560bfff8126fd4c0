// Keeps a text of the screen-space UI over a point of the 3D scene: every frame the object's
// world position is projected by `com_camera`, and the text moves there. Without a camera (or
// once it is destroyed) nothing changes. The text and the camera are set by whoever builds the
// label; they are held weakly, so a label never keeps a disposed text or a destroyed camera.
//
// `screen_pos` is the camera's screen point (pixels from the bottom-left) with z set to 0.
// The UI root lays its objects out in design pixels from the top-left, so the text is placed
// at that same point converted to the root's space, and then to its parent's. Main thread.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {
class Camera;
}
namespace ui {
class GObject;
}

class WorldMapText : public engine::Copyable<WorldMapText> {
 public:
  engine::Vector3 screen_pos{0, 0, 0};
  std::weak_ptr<ui::GObject> text;
  std::weak_ptr<engine::Camera> com_camera;

  // The frame's step; Update runs it.
  void Follow();

 protected:
  void Update() override;
};
