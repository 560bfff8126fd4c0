// A scene object: name, tag, active flag, one Transform and a list of components.
//
//   auto go = engine::GameObject::Create("VideoPlayer");   // in the current scene
//   auto video = go->AddComponent<MyVideo>(ctor args...);   // Awake runs now
//   go->SetTag("MainCamera");
//   go->SetActive(false);                                   // its components stop running
//   auto v = go->GetComponent<MyVideo>();                   // null when there is none
//   engine::Destroy(go);                                    // takes effect at end of frame
//   if (!engine::IsAlive(go)) ...                           // destroyed: reads as none
//
// A template (GameObject::CreateTemplate) lives outside every scene: its components are not
// woken and never run; engine::Instantiate makes live copies of it.
//
// Objects are shared (std::shared_ptr); the scene keeps every live object. After the
// destruction took effect the object IsDestroyed(), has no components, no parent and no
// children, and is no longer found. Main thread.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/ComponentAllocator.h"
#include "platform/engine/Transform.h"

namespace engine {

class Scene;

class GameObject : public std::enable_shared_from_this<GameObject> {
  struct Key {};  // only the engine makes objects

 public:
  // A new active object at the origin, top level of the current scene (Scene::Instance()).
  static std::shared_ptr<GameObject> Create(const std::string& name = "GameObject");
  // A new template object, outside every scene.
  static std::shared_ptr<GameObject> CreateTemplate(const std::string& name = "GameObject");

  GameObject(Key, Scene* scene, std::string name);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::string& Tag() const { return tag_; }
  void SetTag(const std::string& tag) { tag_ = tag; }
  bool CompareTag(const std::string& tag) const { return tag_ == tag; }

  bool ActiveSelf() const { return active_self_; }
  // Active itself and every parent active.
  bool ActiveInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  bool IsDestroyed() const { return destroyed_; }
  bool IsBeingDestroyed() const { return destroying_ || destroyed_; }
  bool IsTemplate() const { return scene_ == nullptr; }
  // The scene this lives in; null for templates and destroyed objects.
  Scene* scene() const { return scene_; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // Makes a T from args and attaches it; for a scene object its Awake runs before this
  // returns, and its Start at the next frame. Null (logged) on a destroyed object.
  template <class T, class... Args>
  std::shared_ptr<T> AddComponent(Args&&... args);
  // Attaches a component made elsewhere (it must not be attached already).
  bool AttachComponent(const std::shared_ptr<Component>& c);

  // First component of type T (or derived from T), or null.
  template <class T>
  std::shared_ptr<T> GetComponent() const;
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponents() const;
  // This object first, then its children depth-first in sibling order. Inactive objects are
  // skipped unless include_inactive.
  template <class T>
  std::shared_ptr<T> GetComponentInChildren(bool include_inactive = false) const;

  const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }

 private:
  friend class Scene;
  friend class Transform;
  friend class Component;

  // Recomputes the active cache of this subtree from the parent.
  void RefreshActive();

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroying_ = false;
  bool destroyed_ = false;
  bool keep_on_load_ = false;
  Transform transform_;
  std::vector<std::shared_ptr<Component>> components_;
};

// --- templates ---

template <class T, class... Args>
std::shared_ptr<T> GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of<Component, T>::value, "AddComponent needs a Component");
  auto c = MakeComponent<T>(std::forward<Args>(args)...);
  if (!AttachComponent(c)) return nullptr;
  return c;
}

template <class T>
std::shared_ptr<T> GameObject::GetComponent() const {
  for (const auto& c : components_) {
    if (c->IsDestroyed()) continue;
    if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<std::shared_ptr<T>> GameObject::GetComponents() const {
  std::vector<std::shared_ptr<T>> out;
  for (const auto& c : components_) {
    if (c->IsDestroyed()) continue;
    if (auto t = std::dynamic_pointer_cast<T>(c)) out.push_back(std::move(t));
  }
  return out;
}

template <class T>
std::shared_ptr<T> GameObject::GetComponentInChildren(bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy_) return nullptr;
  if (auto t = GetComponent<T>()) return t;
  for (const auto& child : transform_.Children()) {
    if (auto t = child->GetComponentInChildren<T>(include_inactive)) return t;
  }
  return nullptr;
}

template <class T>
std::shared_ptr<T> Component::GetComponent() const {
  return owner_ ? owner_->GetComponent<T>() : nullptr;
}

}  // namespace engine
