// Ray casts against simple colliders: boxes and spheres attached to scene objects, placed,
// turned and scaled by their object's transform.
//
//   auto box = go->AddComponent<engine::BoxCollider>();
//   box->size = {2, 1, 2};
//   engine::RaycastHit hit;
//   if (engine::Physics::Raycast(camera->ScreenPointToRay(p), &hit)) hit.collider->game_object();
//
// Only colliders that are woken (on scene objects), active and enabled take part. A ray that
// starts inside a collider does not hit that collider. Main thread.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ray.h"

namespace engine {

class Collider;

struct RaycastHit {
  Vector3 point{0, 0, 0};
  Vector3 normal{0, 0, 0};
  float distance = 0;
  std::shared_ptr<Collider> collider;
};

class Collider : public Component {
 public:
  ~Collider() override;
  // The nearest entry point of the ray within max_distance, if any.
  virtual bool Raycast(const Ray& ray, float max_distance, RaycastHit* hit) const = 0;

 protected:
  // Subclasses that override these call the base.
  void Awake() override;
  void OnDestroy() override;
};

// A box around `center` (local) with edge lengths `size` (local).
class BoxCollider : public Copyable<BoxCollider, Collider> {
 public:
  Vector3 center{0, 0, 0};
  Vector3 size{1, 1, 1};
  bool Raycast(const Ray& ray, float max_distance, RaycastHit* hit) const override;
};

// A sphere around `center` (local); the radius grows with the largest scale axis.
class SphereCollider : public Copyable<SphereCollider, Collider> {
 public:
  Vector3 center{0, 0, 0};
  float radius = 0.5f;
  bool Raycast(const Ray& ray, float max_distance, RaycastHit* hit) const override;
};

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // The nearest hit along the ray within max_distance.
  static bool Raycast(const Ray& ray, RaycastHit* hit = nullptr, float max_distance = kInfinity);
  // Every hit, nearest first.
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float max_distance = kInfinity);

 private:
  friend class Collider;
  static std::vector<Collider*>& Registry();
};

}  // namespace engine
