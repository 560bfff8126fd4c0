// Where a scene object is: local position, rotation and scale relative to its parent, the
// world values they give, and the parent/child tree. Every GameObject owns exactly one
// Transform (go->transform()); it lives and dies with the object.
//
//   Transform& t = go->transform();
//   t.SetLocalPosition({1, 0, 2});
//   t.SetLocalEulerAngles({0, 90, 0});          // Z-X-Y order, degrees
//   t.SetParent(&other->transform());          // keeps the world position, rotation, scale
//   t.SetParent(&other->transform(), false);   // keeps the local values instead
//   Vector3 w = t.Position();                   // world position
//
// World values are computed from the parent chain on every read (no cache to go stale).
// World scale under a rotated, non-uniformly scaled parent is approximate (LossyScale).
// Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject* game_object() const { return owner_; }

  // --- Local values (relative to the parent) ---
  const Vector3& LocalPosition() const { return local_position_; }
  void SetLocalPosition(const Vector3& p) { local_position_ = p; }
  const Quaternion& LocalRotation() const { return local_rotation_; }
  void SetLocalRotation(const Quaternion& q) { local_rotation_ = glm::normalize(q); }
  Vector3 LocalEulerAngles() const { return engine::EulerAngles(local_rotation_); }
  void SetLocalEulerAngles(const Vector3& degrees) { local_rotation_ = Euler(degrees); }
  const Vector3& LocalScale() const { return local_scale_; }
  void SetLocalScale(const Vector3& s) { local_scale_ = s; }

  // --- World values ---
  Vector3 Position() const;
  void SetPosition(const Vector3& p);
  Quaternion Rotation() const;
  void SetRotation(const Quaternion& q);
  Vector3 EulerAngles() const { return engine::EulerAngles(Rotation()); }
  void SetEulerAngles(const Vector3& degrees) { SetRotation(Euler(degrees)); }
  Vector3 LossyScale() const;

  // World axes of this object.
  Vector3 Forward() const { return Rotation() * Vector3(0, 0, 1); }
  Vector3 Right() const { return Rotation() * Vector3(1, 0, 0); }
  Vector3 Up() const { return Rotation() * Vector3(0, 1, 0); }

  Matrix4x4 LocalToWorldMatrix() const;
  Matrix4x4 WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }
  Vector3 TransformPoint(const Vector3& local) const;
  Vector3 InverseTransformPoint(const Vector3& world) const;
  Vector3 TransformDirection(const Vector3& local) const { return Rotation() * local; }
  Vector3 InverseTransformDirection(const Vector3& world) const {
    return glm::inverse(Rotation()) * world;
  }

  // Moves by a world-space offset.
  void Translate(const Vector3& world_delta) { SetPosition(Position() + world_delta); }
  // Turns about the object's own axes by Euler angles (degrees, Z-X-Y).
  void Rotate(const Vector3& degrees) { local_rotation_ = glm::normalize(local_rotation_ * Euler(degrees)); }
  // Turns so that forward points at `target` (world).
  void LookAt(const Vector3& target, const Vector3& world_up = Vector3(0, 1, 0));

  // --- Tree ---
  Transform* Parent() const { return parent_; }
  // Moves this object under `parent` (null: to the top level). With world_position_stays
  // the world position, rotation and scale are kept; otherwise the local values are.
  // Refused (logged, false) for a parent that is this object or below it, one that is
  // destroyed, or one in another scene (templates and scene objects do not mix).
  bool SetParent(Transform* parent, bool world_position_stays = true);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  // Null when out of range.
  Transform* GetChild(int index) const;
  // A child by name; "a/b" walks down the path. Null when not found.
  Transform* Find(const std::string& path) const;
  Transform* Root();
  // True for this object itself and every object below `ancestor`.
  bool IsChildOf(const Transform* ancestor) const;
  // The child objects, in sibling order.
  const std::vector<std::shared_ptr<GameObject>>& Children() const { return children_; }

 private:
  friend class GameObject;
  friend class Scene;

  GameObject* owner_;
  Transform* parent_ = nullptr;
  // In sibling order. A parent keeps its children alive (templates have no scene to do it).
  std::vector<std::shared_ptr<GameObject>> children_;
  Vector3 local_position_{0, 0, 0};
  Quaternion local_rotation_{1, 0, 0, 0};
  Vector3 local_scale_{1, 1, 1};
};

}  // namespace engine
