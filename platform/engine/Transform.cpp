/*
 * Derives world placement by recursing up the parent chain, and turns world values back into local
 * ones for storage. Since only local values are stored, moving a parent carries its whole subtree
 * without a write to any child. SetParent edits the tree: it checks the request, captures the
 * world values, relinks both sides and then restores the placement if asked. A child's parent
 * pointer and the parent's owning child list must change together.
 */
#include "platform/engine/Transform.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"

namespace engine {
namespace {

// A parent scale of zero has no inverse, so the local scale becomes 0 instead of infinity or NaN.
float SafeDiv(float a, float b) { return std::fabs(b) < 1e-12f ? 0.0f : a / b; }

}  // namespace

Matrix4x4 Transform::LocalToWorldMatrix() const {
  Matrix4x4 local = TRS(local_position_, local_rotation_, local_scale_);
  // The parent's matrix stands on the left, so a point goes through the local transform first and
  // then up the chain.
  return parent_ ? parent_->LocalToWorldMatrix() * local : local;
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
  return Vector3(LocalToWorldMatrix() * Vector4(local, 1));
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
  // The inverse exists only if no scale in the chain has a zero axis.
  return Vector3(glm::inverse(LocalToWorldMatrix()) * Vector4(world, 1));
}

Vector3 Transform::Position() const {
  return parent_ ? parent_->TransformPoint(local_position_) : local_position_;
}

void Transform::SetPosition(const Vector3& p) {
  local_position_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quaternion Transform::Rotation() const {
  return parent_ ? glm::normalize(parent_->Rotation() * local_rotation_) : local_rotation_;
}

void Transform::SetRotation(const Quaternion& q) {
  Quaternion n = glm::normalize(q);
  // Solves world = parent * local for the local rotation. The result is normalized so that
  // rounding does not build up in the stored value.
  local_rotation_ = parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * n) : n;
}

Vector3 Transform::LossyScale() const {
  return parent_ ? parent_->LossyScale() * local_scale_ : local_scale_;
}

void Transform::LookAt(const Vector3& target, const Vector3& world_up) {
  SetRotation(LookRotation(target - Position(), world_up));
}

bool Transform::SetParent(Transform* parent, bool world_position_stays) {
  if (parent == parent_) return true;
  GameObject* self = owner_;
  if (self->IsBeingDestroyed()) {
    Debug::LogError("[Transform] SetParent on destroyed object \"" + self->Name() + "\"");
    return false;
  }
  if (parent) {
    GameObject* p = parent->owner_;
    // IsChildOf also counts the object itself, so this refuses parenting to itself as well as to a
    // descendant.
    if (parent->IsChildOf(this)) {
      Debug::LogError("[Transform] SetParent would make a loop: \"" + self->Name() + "\" under \"" +
                      p->Name() + "\"");
      return false;
    }
    if (p->IsBeingDestroyed() || p->scene() != self->scene()) {
      Debug::LogError("[Transform] SetParent refused: \"" + p->Name() +
                      "\" is destroyed or not in the same scene as \"" + self->Name() + "\"");
      return false;
    }
  }
  // World values come from the parent chain, so they have to be read before the links change.
  Vector3 world_pos = Position();
  Quaternion world_rot = Rotation();
  Vector3 world_scale = LossyScale();

  // The old parent's list may hold the last owning reference; without this one the erase could
  // destroy the object in the middle of the call.
  std::shared_ptr<GameObject> keep = self->shared_from_this();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(keep);

  if (world_position_stays) {
    SetPosition(world_pos);
    SetRotation(world_rot);
    // The top level counts as scale 1. A world scale of 6 under a parent scale of 2 gives a local
    // scale of 3.
    Vector3 ps = parent_ ? parent_->LossyScale() : Vector3(1, 1, 1);
    local_scale_ = Vector3(SafeDiv(world_scale.x, ps.x), SafeDiv(world_scale.y, ps.y),
                           SafeDiv(world_scale.z, ps.z));
  }
  self->RefreshActive();
  return true;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return &children_[index]->transform();
}

Transform* Transform::Find(const std::string& path) const {
  const Transform* at = this;
  size_t start = 0;
  while (at) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Transform* next = nullptr;
    for (const auto& child : at->children_) {
      if (child->Name() == part) {
        next = &child->transform();
        break;
      }
    }
    // For "a/b" the first pass matches "a" and moves start to 2; the second matches "b", finds no
    // further slash and returns it. The first sibling with a matching name is taken without
    // backtracking, so a second "a" is not searched.
    if (!next || slash == std::string::npos) return const_cast<Transform*>(next);
    at = next;
    start = slash + 1;
  }
  return nullptr;
}

Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

}  // namespace engine
