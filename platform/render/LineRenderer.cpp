#include "platform/render/LineRenderer.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"

namespace engine {

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= kPositionCount) {
    Debug::LogError("[LineRenderer] GetPosition index " + std::to_string(index) + " out of range");
    return Vector3(0);
  }
  return points_[index];
}

void LineRenderer::SetPosition(int index, const Vector3& position) {
  if (index < 0 || index >= kPositionCount) {
    Debug::LogError("[LineRenderer] SetPosition index " + std::to_string(index) + " out of range");
    return;
  }
  points_[index] = position;
}

void LineRenderer::WorldPoints(Vector3* a, Vector3* b) const {
  if (use_world_space) {
    *a = points_[0];
    *b = points_[1];
  } else {
    *a = transform().TransformPoint(points_[0]);
    *b = transform().TransformPoint(points_[1]);
  }
}

bool LineRenderer::WorldBounds(const RenderView&, Bounds* bounds) const {
  Vector3 a, b;
  WorldPoints(&a, &b);
  if (a == b) return false;
  float half = 0.5f * std::max(start_width, end_width);
  bounds->min = glm::min(a, b) - Vector3(half);
  bounds->max = glm::max(a, b) + Vector3(half);
  return true;
}

bool LineRenderer::BuildGeometry(const RenderView& view, const Material& material, RenderGeometry& out) const {
  Vector3 a, b;
  WorldPoints(&a, &b);
  Vector3 dir = b - a;
  if (glm::dot(dir, dir) == 0) return false;
  // The band lies across the line and across the view ray, so it faces the camera as far as
  // a band along this line can; seen end-on it falls back to the camera's own up.
  auto side_at = [&](const Vector3& p, float width) {
    Vector3 s = glm::cross(dir, p - view.position);
    float len = glm::length(s);
    s = len > 1e-6f ? s / len : view.up;
    return s * (0.5f * width);
  };
  Vector3 sa = side_at(a, start_width), sb = side_at(b, end_width);
  Vector3 p[4] = {a - sa, a + sa, b - sb, b + sb};
  Color32 ca = ToColor32(start_color * material.color), cb = ToColor32(end_color * material.color);
  DrawVertex v[4] = {{p[0], {0, 0}, ca}, {p[1], {0, 1}, ca}, {p[2], {1, 0}, cb}, {p[3], {1, 1}, cb}};
  out.vertices.insert(out.vertices.end(), v, v + 4);
  // Front faces are the ones that wind clockwise for the viewer: their normal (first edge ×
  // second edge) points at the camera.
  bool front = glm::dot(glm::cross(p[1] - p[0], p[2] - p[0]), view.position - p[0]) > 0;
  static const uint32_t kFront[6] = {0, 1, 2, 2, 1, 3};
  static const uint32_t kBack[6] = {0, 2, 1, 2, 3, 1};
  const uint32_t* idx = front ? kFront : kBack;
  out.indices.insert(out.indices.end(), idx, idx + 6);
  return true;
}

void LineRenderer::DumpFields(nlohmann::json& out) const {
  auto vec = [](const Vector3& v) { return nlohmann::json::array({v.x, v.y, v.z}); };
  auto col = [](const Color& c) { return nlohmann::json::array({c.r, c.g, c.b, c.a}); };
  out["positions"] = nlohmann::json::array({vec(points_[0]), vec(points_[1])});
  out["start_width"] = start_width;
  out["end_width"] = end_width;
  out["start_color"] = col(start_color);
  out["end_color"] = col(end_color);
  out["use_world_space"] = use_world_space;
}

}  // namespace engine
