/*
 * Projects the object's position to the screen and moves the label there, checking both weak
 * references before each use.
 */
#include "client/worldmap/WorldMapText.h"

#include "client/core/Failure.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Transform.h"
#include "platform/ui/GComponent.h"
#include "platform/ui/GRoot.h"

void WorldMapText::Follow() {
  std::shared_ptr<engine::Camera> camera = com_camera.lock();
  if (!engine::IsAlive(camera) || !game_object()) return;
  engine::Vector3 s = camera->WorldToScreenPoint(transform().Position());
  s.z = 0;
  // Stored before the label is checked, so it stays current even without a text.
  screen_pos = s;
  std::shared_ptr<ui::GObject> label = text.lock();
  if (!label || label->IsDisposed()) return;
  glm::vec2 at = ui::GRoot::inst().ScreenToDesign({s.x, s.y});
  // SetXY works in the parent's space.
  if (ui::GComponent* parent = label->parent()) at = parent->GlobalToLocal(at);
  label->SetXY(at.x, at.y);
}

void WorldMapText::Update() {
  GCGuard([&] { Follow(); });
}
