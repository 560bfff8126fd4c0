// Behaviour attached to a scene object. Derive from engine::Copyable<YourType> (which
// supplies Clone, so Instantiate can copy it) and override the hooks you need:
//
//   class Spinner : public engine::Copyable<Spinner> {
//    public:
//     float speed = 90;
//    protected:
//     void Update() override { transform().Rotate({0, speed * engine::Time::Instance().DeltaTime(), 0}); }
//   };
//   auto s = go->AddComponent<Spinner>();
//
// Hooks, all on the main thread, driven by engine::Engine (see Engine.h for the frame order):
//   Awake               at once, when added to a scene object (for Instantiate: after the
//                       whole copy is built)
//   Start               once, at the start of the first frame after it was added in which the
//                       object is active and the component enabled
//   Update              every frame while active and enabled
//   LateUpdate          every frame after every Update
//   OnApplicationFocus  when the host reports a focus change
//   OnDestroy           when the destruction takes effect (end of frame, scene change,
//                       DestroyImmediate); only for components that were woken
// A hook that throws is logged through engine::Debug and the frame goes on.
//
// The base Update and LateUpdate take the component out of their lists the first time they
// run, so a component that does not override them costs nothing per frame. Never call
// Component::Update() or Component::LateUpdate() from an override.
//
// Liveness: components are shared (std::shared_ptr). After its destruction took effect a
// component IsDestroyed(), its game_object() is null, and engine::IsAlive(ptr) is false.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/ComponentAllocator.h"

namespace engine {

class GameObject;
class Transform;
class Scene;

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  // A copy carries the derived fields only: it belongs to no object until attached.
  Component(const Component& other) : std::enable_shared_from_this<Component>(), flags_(kInitial) {
    if (!(other.flags_ & kEnabled)) flags_ &= ~kEnabled;
  }
  Component& operator=(const Component&) { return *this; }
  virtual ~Component() = default;

  // The object this is attached to; null once destroyed.
  GameObject* game_object() const { return owner_; }
  // The object's transform. Only while attached.
  Transform& transform() const;
  // The object's name ("" once destroyed).
  const std::string& Name() const;

  bool IsDestroyed() const { return (flags_ & kDestroyed) != 0; }
  // Destroy was asked for; hooks no longer run, the destruction takes effect at the end of
  // the frame.
  bool IsBeingDestroyed() const { return (flags_ & (kDestroying | kDestroyed)) != 0; }
  bool Enabled() const { return (flags_ & kEnabled) != 0; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const {
    return (flags_ & (kEnabled | kActive)) == (kEnabled | kActive) && !IsBeingDestroyed();
  }

  // Another component on the same object (first alive one of type T), or null.
  template <class T>
  std::shared_ptr<T> GetComponent() const;

  // A new, unattached copy for Instantiate; null means "cannot be copied" (the copy of the
  // object then goes without it, and that is logged). engine::Copyable<T> implements it.
  virtual std::shared_ptr<Component> Clone() const { return nullptr; }

 protected:
  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() { flags_ &= ~kWantsUpdate; }
  virtual void LateUpdate() { flags_ &= ~kWantsLateUpdate; }
  virtual void OnApplicationFocus(bool focused) {}
  virtual void OnDestroy() {}

 private:
  friend class GameObject;
  friend class Scene;

  enum : uint32_t {
    kEnabled = 1u << 0,
    kActive = 1u << 1,          // cached: the object is active in the hierarchy
    kAwoken = 1u << 2,
    kQueued = 1u << 3,          // waiting in the start list
    kStarted = 1u << 4,
    kWantsUpdate = 1u << 5,     // cleared by the base Update
    kWantsLateUpdate = 1u << 6, // cleared by the base LateUpdate
    kDestroying = 1u << 7,
    kDestroyed = 1u << 8,
    kInitial = kEnabled | kWantsUpdate | kWantsLateUpdate,
  };

  GameObject* owner_ = nullptr;
  uint64_t seq_ = 0;  // creation order, across the whole scene
  uint32_t flags_ = kInitial;
};

// Clone by copy construction for a component type T (derive T from Copyable<T>). Fields are
// copied as they are: references to other objects still point at the originals.
template <class T, class Base = Component>
class Copyable : public Base {
 public:
  using Base::Base;
  std::shared_ptr<Component> Clone() const override {
    return MakeComponent<T>(static_cast<const T&>(*this));
  }
};

// True while p points at an object or component whose destruction has not taken effect.
template <class T>
bool IsAlive(const std::shared_ptr<T>& p) {
  return p && !p->IsDestroyed();
}
template <class T>
bool IsAlive(const T* p) {
  return p && !p->IsDestroyed();
}

}  // namespace engine

#include "platform/engine/GameObject.h"
