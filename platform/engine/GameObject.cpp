/*
 * Keeps objects, their components and the cached active flags consistent, and tells the scene when
 * a component may need to run. Attaching, activating and enabling all end in a call to the scene;
 * templates have none, so for them only the flags change.
 */
#include "platform/engine/GameObject.h"

#include "platform/engine/Debug.h"
#include "platform/engine/Scene.h"

namespace engine {

std::shared_ptr<GameObject> GameObject::Create(const std::string& name) {
  return Scene::Instance().CreateGameObject(name);
}

std::shared_ptr<GameObject> GameObject::CreateTemplate(const std::string& name) {
  return std::make_shared<GameObject>(Key{}, nullptr, name);
}

GameObject::GameObject(Key, Scene* scene, std::string name)
    : scene_(scene), name_(std::move(name)), transform_(this) {}

GameObject::~GameObject() {
  // Whoever still holds a child or a component must not see a dangling back pointer.
  for (auto& child : transform_.children_) child->transform_.parent_ = nullptr;
  // Components held elsewhere can outlive the object: they lose their owner and read as destroyed.
  // OnDestroy is not called from here.
  for (auto& c : components_) {
    c->owner_ = nullptr;
    c->flags_ |= Component::kDestroyed;
  }
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active || IsBeingDestroyed()) return;
  active_self_ = active;
  RefreshActive();
}

void GameObject::RefreshActive() {
  Transform* parent = transform_.parent_;
  // Reads the parent's cached flag, so a parent must be refreshed before its children, as the
  // recursion below does. Under an inactive parent a child with active_self_ true becomes
  // inactive, and returns when the parent does because active_self_ is untouched.
  active_in_hierarchy_ = active_self_ && (!parent || parent->owner_->active_in_hierarchy_);
  for (auto& c : components_) {
    if (active_in_hierarchy_) {
      c->flags_ |= Component::kActive;
      if (scene_) scene_->Queue(c.get());
    } else {
      c->flags_ &= ~Component::kActive;
    }
  }
  for (auto& child : transform_.children_) child->RefreshActive();
}

bool GameObject::AttachComponent(const std::shared_ptr<Component>& c) {
  // A component belongs to one object at a time; one that already has an owner is refused without
  // a log line.
  if (!c || c->owner_ || c->IsBeingDestroyed()) return false;
  if (IsBeingDestroyed()) {
    Debug::LogError("[GameObject] AddComponent on destroyed object \"" + name_ + "\"");
    return false;
  }
  // Owner, active flag and list entry are all in place before the scene wakes the component, so
  // its Awake can already use transform() and GetComponent.
  c->owner_ = this;
  if (active_in_hierarchy_)
    c->flags_ |= Component::kActive;
  else
    c->flags_ &= ~Component::kActive;
  components_.push_back(c);
  if (scene_) scene_->Attach(this, c, /*wake=*/true);
  return true;
}

// --- Component members that need the object ---

Transform& Component::transform() const { return owner_->transform(); }

const std::string& Component::Name() const {
  // Name returns a reference, so the empty string has to outlive the call.
  static const std::string* empty = new std::string();
  return owner_ ? owner_->Name() : *empty;
}

void Component::SetEnabled(bool enabled) {
  if (Enabled() == enabled) return;
  if (enabled) {
    // Set before queueing, so the scene sees the component as enabled.
    flags_ |= kEnabled;
    if (owner_ && owner_->scene_) owner_->scene_->Queue(this);
  } else {
    flags_ &= ~kEnabled;
  }
}

}  // namespace engine
