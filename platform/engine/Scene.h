// The live scene: every scene object, finding them, copying templates, destroying, keeping
// objects across scene changes, and the component hook lists the frame driver runs.
//
//   auto go   = engine::GameObject::Create("Canvas");
//   auto cam  = engine::Scene::Instance().FindWithTag("MainCamera");   // null when none
//   auto copy = engine::Instantiate(tmpl, &root->transform());          // deep copy
//   engine::Destroy(go);                 // deferred to the end of the frame
//   engine::DontDestroyOnLoad(boot);     // survives LoadScene
//   engine::Scene::Instance().LoadScene("world");   // end of this frame (now outside one)
//
// Destruction: Destroy marks the object (and everything under it) at once, so none of its
// hooks run again, not even later in the same frame; at the end of the frame OnDestroy runs
// on its woken components, then the object is unhooked from its parent, emptied and marked
// destroyed. Find and the tag searches see only active objects, and skip objects being
// destroyed.
//
// Scene change: every top-level object not marked DontDestroyOnLoad is destroyed (with
// everything under it, except kept objects below it, which move to the top level keeping
// their world position); then the builder registered for the new scene's name runs.
//
// Everything here runs on the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace engine {

class Scene {
 public:
  using Builder = std::function<void(Scene&)>;

  static Scene& Instance();
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  std::shared_ptr<GameObject> CreateGameObject(const std::string& name = "GameObject");

  // First active object with this name, in creation order; null when none.
  std::shared_ptr<GameObject> Find(const std::string& name) const;
  // First active object with this tag; null when none.
  std::shared_ptr<GameObject> FindWithTag(const std::string& tag) const;
  std::vector<std::shared_ptr<GameObject>> FindGameObjectsWithTag(const std::string& tag) const;
  // First active, enabled component of type T on any object.
  template <class T>
  std::shared_ptr<T> FindObjectOfType() const;

  // A deep copy of `original` (a template or a scene object) and its whole subtree, with
  // copies of every component that can be cloned (the others are left out and logged).
  // The copy's top object is named original's name + "(Clone)" and placed under `parent`
  // with the original's local values. Every copied component is woken once the whole copy
  // exists; all start at the next frame.
  std::shared_ptr<GameObject> Instantiate(const GameObject& original, Transform* parent = nullptr);
  // The same at a world position and rotation, at the top level.
  std::shared_ptr<GameObject> Instantiate(const GameObject& original, const Vector3& position,
                                          const Quaternion& rotation);
  // Runs after Instantiate built a copy and before its components wake, with every
  // (original, copy) pair of objects: lets the field registry point references inside the
  // copy at the copy. One hook for the process; set at start-up.
  using CopyPairs = std::vector<std::pair<const GameObject*, GameObject*>>;
  using CopyHook = void (*)(const CopyPairs& pairs);
  static void SetCopyHook(CopyHook hook);

  void Destroy(GameObject* go);
  void Destroy(Component* c);
  // Destruction now, OnDestroy included. Safe inside hooks.
  void DestroyImmediate(GameObject* go);
  void DestroyImmediate(Component* c);
  void DontDestroyOnLoad(GameObject* go);

  // Changes the scene; inside a frame at its end (after the deferred destroys), else now.
  void LoadScene(const std::string& name);
  // The builder that fills the scene `name` when it is loaded. Replaces an earlier one.
  void RegisterScene(const std::string& name, Builder builder);
  const std::string& ActiveSceneName() const { return active_scene_; }

  // End of the run: destroys every object, kept ones too, at once.
  void DestroyAll();

  // Live objects (destroyed ones are dropped at the end of the frame), in creation order.
  std::vector<std::shared_ptr<GameObject>> Objects() const;
  size_t ObjectCount() const;

  // --- Frame phases, in this order; engine::Engine calls them. ---
  void BeginFrame() { in_frame_ = true; }
  void RunStart();
  void RunUpdate();
  void RunLateUpdate();
  template <void (Component::*Hook)()>
  void RunHookList(const std::vector<std::shared_ptr<Component>>& hook_list, uint32_t wants,
                   const char* hook_name, bool* list_dirty);
  // Deferred destroys, then a pending scene change.
  void EndFrame();
  // Outside the phases: OnApplicationFocus on every active, enabled component.
  void SendApplicationFocus(bool focused);
  bool InFrame() const { return in_frame_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;

  void Register(const std::shared_ptr<GameObject>& go);
  void Attach(GameObject* go, const std::shared_ptr<Component>& c, bool wake);
  void Queue(Component* c);
  void Awake(Component* c);
  void MarkDestroying(GameObject* go);
  void FinalizeObject(GameObject* go);
  void FinalizeComponent(Component* c);
  void FlushDestroys();
  void ApplySceneChange(const std::string& name);
  void InsertSorted(std::vector<std::shared_ptr<Component>>& list, const std::shared_ptr<Component>& c);
  std::shared_ptr<GameObject> CloneTree(const GameObject& src, std::vector<Component*>& woken,
                                        CopyPairs& pairs);
  void CompactLists();

  std::vector<std::shared_ptr<GameObject>> objects_;
  bool objects_dirty_ = false;
  uint64_t next_seq_ = 1;

  std::vector<std::shared_ptr<Component>> start_list_;
  std::vector<std::shared_ptr<Component>> update_list_;
  std::vector<std::shared_ptr<Component>> late_update_list_;
  bool update_dirty_ = false;
  bool late_update_dirty_ = false;

  std::vector<std::shared_ptr<GameObject>> destroy_objects_;
  std::vector<std::shared_ptr<Component>> destroy_components_;

  std::map<std::string, Builder> builders_;
  std::string active_scene_;
  std::string pending_scene_;
  bool scene_change_pending_ = false;
  bool in_frame_ = false;
  bool iterating_ = false;  // inside the Update or LateUpdate loop: lists keep their shape
};

// --- Shortcuts on the object's own scene (the current scene for templates). ---
std::shared_ptr<GameObject> Instantiate(const GameObject& original, Transform* parent = nullptr);
std::shared_ptr<GameObject> Instantiate(const GameObject& original, const Vector3& position,
                                        const Quaternion& rotation);
inline std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original,
                                               Transform* parent = nullptr) {
  return original ? Instantiate(*original, parent) : nullptr;
}
void Destroy(GameObject* go);
void Destroy(Component* c);
void DestroyImmediate(GameObject* go);
void DestroyImmediate(Component* c);
void DontDestroyOnLoad(GameObject* go);
template <class T>
void Destroy(const std::shared_ptr<T>& p) { Destroy(p.get()); }
template <class T>
void DestroyImmediate(const std::shared_ptr<T>& p) { DestroyImmediate(p.get()); }
inline void DontDestroyOnLoad(const std::shared_ptr<GameObject>& go) { DontDestroyOnLoad(go.get()); }

template <class T>
std::shared_ptr<T> Scene::FindObjectOfType() const {
  for (const auto& go : objects_) {
    if (go->IsBeingDestroyed() || !go->ActiveInHierarchy()) continue;
    for (const auto& c : go->Components()) {
      if (!c->IsActiveAndEnabled()) continue;
      if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
    }
  }
  return nullptr;
}

}  // namespace engine
