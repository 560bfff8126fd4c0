/*
 * Finds where rays meet box and sphere colliders by testing the registered ones in turn. Colliders
 * join one shared list of raw pointers in Awake and leave it in OnDestroy, or at the latest in the
 * destructor, so the list keeps no dead pointer. Both Physics queries skip inactive colliders and
 * leave the geometry to each collider's own Raycast.
 */
#include "platform/engine/Physics.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

namespace engine {

std::vector<Collider*>& Physics::Registry() {
  // Allocated once and not freed, so a collider destroyed during program exit can still remove
  // itself.
  static std::vector<Collider*>* colliders = new std::vector<Collider*>();
  return *colliders;
}

void Collider::Awake() { Physics::Registry().push_back(this); }

void Collider::OnDestroy() {
  auto& list = Physics::Registry();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Removing twice is harmless, as the second pass finds nothing.
Collider::~Collider() { OnDestroy(); }

bool BoxCollider::Raycast(const Ray& ray, float max_distance, RaycastHit* hit) const {
  const Transform& t = transform();
  // Slab test in the box's own space, where it is axis-aligned.
  Matrix4x4 to_local = t.WorldToLocalMatrix();
  Vector3 o = Vector3(to_local * Vector4(ray.origin, 1));
  // w = 0 keeps the box's position out of the direction. It is not renormalised, so t means the
  // same on the local and the world ray.
  Vector3 d = Vector3(to_local * Vector4(ray.direction, 0));
  Vector3 lo = center - size * 0.5f, hi = center + size * 0.5f;
  float t_enter = -std::numeric_limits<float>::infinity();
  float t_exit = std::numeric_limits<float>::infinity();
  int enter_axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    // For a unit box at the origin and a ray from (0, 0, -5) along +z, the z slab gives a = 4.5
    // and b = 5.5, so the ray enters at 4.5 through axis 2.
    float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
    if (a > b) std::swap(a, b);
    if (a > t_enter) {
      t_enter = a;
      enter_axis = i;
    }
    t_exit = std::min(t_exit, b);
    if (t_enter > t_exit) return false;
  }
  if (t_enter <= 0 || enter_axis < 0) return false;  // behind, or starting inside
  Vector3 world_point = t.TransformPoint(o + d * t_enter);
  float dist = glm::length(world_point - ray.origin);
  if (dist > max_distance) return false;
  if (hit) {
    Vector3 n(0, 0, 0);
    n[enter_axis] = d[enter_axis] > 0 ? -1.0f : 1.0f;
    // Normals go through the inverse transpose, so that scaled boxes keep true normals.
    Vector3 wn = Vector3(glm::transpose(to_local) * Vector4(n, 0));
    hit->point = world_point;
    hit->normal = glm::normalize(wn);
    hit->distance = dist;
    hit->collider = std::static_pointer_cast<Collider>(std::const_pointer_cast<Component>(shared_from_this()));
  }
  return true;
}

bool SphereCollider::Raycast(const Ray& ray, float max_distance, RaycastHit* hit) const {
  const Transform& t = transform();
  Vector3 c = t.TransformPoint(center);
  Vector3 s = glm::abs(t.LossyScale());
  float r = radius * std::max(s.x, std::max(s.y, s.z));
  Vector3 oc = ray.origin - c;
  // The quadratic's leading term is taken as 1, so the direction must have unit length. With the
  // centre 5 ahead and r = 1: b = -5, cc = 24, disc = 1, dist = 4.
  float b = glm::dot(oc, ray.direction);
  float cc = glm::dot(oc, oc) - r * r;
  if (cc <= 0) return false;  // starts inside
  float disc = b * b - cc;
  if (disc < 0) return false;
  float dist = -b - std::sqrt(disc);
  if (dist <= 0 || dist > max_distance) return false;
  if (hit) {
    hit->point = ray.GetPoint(dist);
    hit->normal = glm::normalize(hit->point - c);
    hit->distance = dist;
    hit->collider = std::static_pointer_cast<Collider>(std::const_pointer_cast<Component>(shared_from_this()));
  }
  return true;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float max_distance) {
  std::vector<RaycastHit> hits;
  std::vector<Collider*> colliders = Registry();  // a copy: nothing here may change it, but cheap
  for (Collider* c : colliders) {
    if (!c->IsActiveAndEnabled()) continue;
    RaycastHit h;
    if (c->Raycast(ray, max_distance, &h)) hits.push_back(std::move(h));
  }
  std::sort(hits.begin(), hits.end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

bool Physics::Raycast(const Ray& ray, RaycastHit* hit, float max_distance) {
  bool found = false;
  RaycastHit best;
  for (Collider* c : Registry()) {
    if (!c->IsActiveAndEnabled()) continue;
    RaycastHit h;
    // The best distance so far limits the later tests; on a tie the collider earlier in the list
    // wins.
    if (c->Raycast(ray, found ? std::min(max_distance, best.distance) : max_distance, &h) &&
        (!found || h.distance < best.distance)) {
      best = std::move(h);
      found = true;
    }
  }
  if (found && hit) *hit = std::move(best);
  return found;
}

}  // namespace engine
