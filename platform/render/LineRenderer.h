// A straight line between two points, drawn as a flat band that turns about the line to face
// the camera, its width and colour running from the start values to the end values.
//
//   auto line = go->AddComponent<engine::LineRenderer>();
//   line->SetPosition(0, {1, 0, 1});
//   line->SetPosition(1, {9, 0, 7});
//   line->start_width = line->end_width = 0.2f;
//   line->start_color = line->end_color = {1, 0, 0, 1};
//
// Points are world positions while use_world_space is set (the default), else in the object's
// local space. Without a material the line is drawn white-blended (Material::DefaultSprite)
// times its colours. An index other than 0 or 1 is ignored (logged). Main thread.
#pragma once

#include "platform/render/Renderer.h"

namespace engine {

class LineRenderer : public Copyable<LineRenderer, Renderer> {
 public:
  static constexpr int kPositionCount = 2;

  float start_width = 1;
  float end_width = 1;
  Color start_color{1, 1, 1, 1};
  Color end_color{1, 1, 1, 1};
  bool use_world_space = true;

  int PositionCount() const { return kPositionCount; }
  Vector3 GetPosition(int index) const;
  void SetPosition(int index, const Vector3& position);
  void SetPositions(const Vector3& start, const Vector3& end) { points_[0] = start; points_[1] = end; }

  const char* TypeName() const override { return "LineRenderer"; }
  bool WorldBounds(const RenderView& view, Bounds* bounds) const override;
  bool BuildGeometry(const RenderView& view, const Material& material,
                     RenderGeometry& out) const override;
  void DumpFields(nlohmann::json& out) const override;

 protected:
  std::shared_ptr<Material> DefaultMaterial() const override { return Material::DefaultSprite(); }

 private:
  // Both points in world space.
  void WorldPoints(Vector3* a, Vector3* b) const;

  Vector3 points_[kPositionCount] = {{0, 0, 0}, {0, 0, 1}};
};

}  // namespace engine
