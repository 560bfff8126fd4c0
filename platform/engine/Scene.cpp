/*
 * Owns the game objects of a scene and takes their components through Awake, Start, the per-frame
 * hooks and OnDestroy. A component attached or copied is queued for RunStart, which calls Start
 * and puts it in the update lists that RunUpdate and RunLateUpdate walk. Destroy only marks and
 * queues; FlushDestroys, called by EndFrame, does the real removal, so no list changes under a
 * running loop. Scene changes asked for during a frame also wait for EndFrame. Flag bits on each
 * component record how far it has come, and nearly every step tests them first.
 */
#include "platform/engine/Scene.h"

#include <atomic>

#include <algorithm>
#include <exception>
#include <typeinfo>

#include "platform/engine/Debug.h"

namespace engine {
namespace {

// A hook that throws must not stop the frame: log it with the object and the hook.
void LogHookFailure(const Component* c, const char* hook) {
  // The bare throw below rethrows the exception being handled, so this may be called only from
  // inside a catch block.
  std::string what;
  try {
    throw;
  } catch (const std::exception& e) {
    what = std::string(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    what = "unknown exception";
  }
  Debug::LogError("[engine] " + std::string(hook) + " of \"" + c->Name() + "\" (" +
                  typeid(*c).name() + ") failed: " + what);
}

// Bounds the destroy loops, which would otherwise run forever if OnDestroy kept producing new
// work.
constexpr int kMaxDestroyRounds = 64;
constexpr size_t kPrefetchAhead = 16;

}  // namespace

Scene& Scene::Instance() {
  static Scene* instance = new Scene();
  return *instance;
}

Scene::Scene() = default;
Scene::~Scene() = default;

std::shared_ptr<GameObject> Scene::CreateGameObject(const std::string& name) {
  auto go = std::make_shared<GameObject>(GameObject::Key{}, this, name);
  Register(go);
  return go;
}

// Objects are appended in creation order, and that order decides which of several matches Find and
// FindWithTag return.
void Scene::Register(const std::shared_ptr<GameObject>& go) { objects_.push_back(go); }

std::shared_ptr<GameObject> Scene::Find(const std::string& name) const {
  for (const auto& go : objects_)
    if (!go->IsBeingDestroyed() && go->ActiveInHierarchy() && go->Name() == name) return go;
  return nullptr;
}

std::shared_ptr<GameObject> Scene::FindWithTag(const std::string& tag) const {
  for (const auto& go : objects_)
    if (!go->IsBeingDestroyed() && go->ActiveInHierarchy() && go->Tag() == tag) return go;
  return nullptr;
}

std::vector<std::shared_ptr<GameObject>> Scene::FindGameObjectsWithTag(const std::string& tag) const {
  std::vector<std::shared_ptr<GameObject>> out;
  for (const auto& go : objects_)
    if (!go->IsBeingDestroyed() && go->ActiveInHierarchy() && go->Tag() == tag) out.push_back(go);
  return out;
}

// Objects marked by Destroy but not yet finalised are still included, as are inactive ones; the
// Find functions leave both out.
std::vector<std::shared_ptr<GameObject>> Scene::Objects() const {
  std::vector<std::shared_ptr<GameObject>> out;
  for (const auto& go : objects_)
    if (!go->IsDestroyed()) out.push_back(go);
  return out;
}

size_t Scene::ObjectCount() const {
  size_t n = 0;
  for (const auto& go : objects_) n += go->IsDestroyed() ? 0 : 1;
  return n;
}

// --- Components and their lists ---

void Scene::Attach(GameObject* go, const std::shared_ptr<Component>& c, bool wake) {
  // The sequence number fixes the component's place in the update lists for good. Awake comes
  // before Queue so that a component which disables or destroys itself in Awake is not queued.
  c->seq_ = next_seq_++;
  if (wake) Awake(c.get());
  Queue(c.get());
}

void Scene::Awake(Component* c) {
  if (c->flags_ & (Component::kAwoken | Component::kDestroying | Component::kDestroyed)) return;
  // Set before the call, so Awake runs at most once even if it throws or leads back here.
  c->flags_ |= Component::kAwoken;
  try {
    c->Awake();
  } catch (...) {
    LogHookFailure(c, "Awake");
  }
}

void Scene::Queue(Component* c) {
  constexpr uint32_t kSkip = Component::kStarted | Component::kQueued | Component::kDestroying |
                             Component::kDestroyed;
  constexpr uint32_t kRunnable = Component::kEnabled | Component::kActive;
  // Both runnable bits must be set and no skip bit may be. An enabled component on an inactive
  // object fails the second test and has to be offered again once it is active.
  if ((c->flags_ & kSkip) || (c->flags_ & kRunnable) != kRunnable || !c->owner_) return;
  c->flags_ |= Component::kQueued;
  start_list_.push_back(c->shared_from_this());
}

// Keeps a list ordered by sequence number whatever order components start in. With 3, 5, 9 in the
// list, 7 is not above the last entry, so upper_bound finds 9 and the result is 3, 5, 7, 9.
void Scene::InsertSorted(std::vector<std::shared_ptr<Component>>& list,
                         const std::shared_ptr<Component>& c) {
  if (list.empty() || list.back()->seq_ < c->seq_) {
    list.push_back(c);
    return;
  }
  auto at = std::upper_bound(list.begin(), list.end(), c->seq_,
                             [](uint64_t seq, const std::shared_ptr<Component>& e) { return seq < e->seq_; });
  list.insert(at, c);
}

void Scene::RunStart() {
  if (start_list_.empty()) return;
  // Components added while these start wait for the next frame.
  std::vector<std::shared_ptr<Component>> batch;
  batch.swap(start_list_);
  constexpr uint32_t kRunnable = Component::kEnabled | Component::kActive;
  for (const auto& c : batch) {
    // Cleared first, because Queue refuses a component that still carries this bit, and one
    // skipped below must be able to come back.
    c->flags_ &= ~Component::kQueued;
    if (c->IsBeingDestroyed() || (c->flags_ & Component::kStarted)) continue;
    // Deactivated or disabled since it was queued: queued again when it comes back.
    if ((c->flags_ & kRunnable) != kRunnable) continue;
    // Set before the call, so a Start that throws is logged and not repeated; the component still
    // joins the update lists.
    c->flags_ |= Component::kStarted;
    try {
      c->Start();
    } catch (...) {
      LogHookFailure(c.get(), "Start");
    }
    // Start may have destroyed its own component.
    if (c->IsBeingDestroyed()) continue;
    // Every started component enters both lists; one without an override is dropped after its
    // first call there.
    InsertSorted(update_list_, c);
    InsertSorted(late_update_list_, c);
  }
}

void Scene::RunUpdate() {
  RunHookList<&Component::Update>(update_list_, Component::kWantsUpdate, "Update",
                                  &update_dirty_);
}

void Scene::RunLateUpdate() {
  RunHookList<&Component::LateUpdate>(late_update_list_, Component::kWantsLateUpdate,
                                      "LateUpdate", &late_update_dirty_);
}

// The hot loop of both per-frame hooks: one flag word decides, then one virtual call. The list
// keeps its shape while it runs (starts insert only in RunStart, destroys only mark, the
// compaction waits for the end of the loop), so its storage can be walked directly.
template <void (Component::*Hook)()>
void Scene::RunHookList(const std::vector<std::shared_ptr<Component>>& hook_list, uint32_t wants,
                        const char* hook_name, bool* list_dirty) {
  // One comparison checks that the required bits are set and the destroy bits are clear. A
  // component that is enabled, active and wanted but also destroying keeps one bit more than run
  // after masking, so it is skipped.
  const uint32_t mask = wants | Component::kEnabled | Component::kActive |
                        Component::kDestroying | Component::kDestroyed;
  const uint32_t run = wants | Component::kEnabled | Component::kActive;
  const std::shared_ptr<Component>* list = hook_list.data();
  const size_t n = hook_list.size();
  bool dirty = false;
  iterating_ = true;
  for (size_t i = 0; i < n; ++i) {
    // Components lie wherever their objects were made: fetch ahead to hide the misses.
    if (i + kPrefetchAhead < n) __builtin_prefetch(list[i + kPrefetchAhead].get());
    Component* c = list[i].get();
    // Read afresh on each turn, so a component that an earlier hook of this pass disabled or
    // destroyed is not called.
    if ((c->flags_ & mask) != run) continue;
    try {
      (c->*Hook)();
    } catch (...) {
      LogHookFailure(c, hook_name);
    }
    // The base hook clears its flag: the component does not override it and leaves the list.
    dirty |= !(c->flags_ & wants);
  }
  // Must be cleared before CompactLists, which returns at once while it is set.
  iterating_ = false;
  // Only ever raised here: a Destroy made by a hook may have set it already, and that must not be
  // lost.
  if (dirty) *list_dirty = true;
  CompactLists();
}

void Scene::CompactLists() {
  if (iterating_) return;  // a hook of the running loop destroyed something: later
  auto compact = [](std::vector<std::shared_ptr<Component>>& list, uint32_t wants) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [wants](const std::shared_ptr<Component>& c) {
                                // Disabled components stay in the list. Queue turns away anything
                                // already started, so a component removed for being disabled would
                                // never return.
                                return c->IsBeingDestroyed() || !(c->flags_ & wants);
                              }),
               list.end());
  };
  if (update_dirty_) compact(update_list_, Component::kWantsUpdate);
  if (late_update_dirty_) compact(late_update_list_, Component::kWantsLateUpdate);
  update_dirty_ = late_update_dirty_ = false;
}

void Scene::SendApplicationFocus(bool focused) {
  // Gathered first, since a handler may create objects or change component lists; the shared
  // pointers keep the components alive until their turn.
  std::vector<std::shared_ptr<Component>> all;
  for (const auto& go : objects_) {
    if (go->IsBeingDestroyed() || !go->ActiveInHierarchy()) continue;
    all.insert(all.end(), go->components_.begin(), go->components_.end());
  }
  for (const auto& c : all) {
    // Tested again just before the call, because an earlier handler may have disabled this
    // component.
    if (!c->IsActiveAndEnabled() || !(c->flags_ & Component::kAwoken)) continue;
    try {
      c->OnApplicationFocus(focused);
    } catch (...) {
      LogHookFailure(c.get(), "OnApplicationFocus");
    }
  }
}

// --- Destruction ---

void Scene::MarkDestroying(GameObject* go) {
  // Marks the whole subtree at once, so its hooks stop being called even though removal comes
  // later. Only the top object is queued; FinalizeObject reaches the children itself.
  go->destroying_ = true;
  for (auto& c : go->components_) c->flags_ |= Component::kDestroying;
  for (auto& child : go->transform_.children_) MarkDestroying(child.get());
  update_dirty_ = late_update_dirty_ = true;
}

void Scene::Destroy(GameObject* go) {
  if (!go || go->IsBeingDestroyed()) return;
  // Each scene has its own queues and dirty flags, so the work must go to the scene that holds the
  // object.
  if (go->scene_ && go->scene_ != this) return go->scene_->Destroy(go);
  MarkDestroying(go);
  if (!go->scene_) {
    FinalizeObject(go);  // a template never runs: nothing to wait for
    return;
  }
  // The queued shared pointer keeps the object alive until FlushDestroys.
  destroy_objects_.push_back(go->shared_from_this());
}

void Scene::Destroy(Component* c) {
  if (!c || c->IsBeingDestroyed() || !c->owner_) return;
  Scene* home = c->owner_->scene_;
  if (home && home != this) return home->Destroy(c);
  c->flags_ |= Component::kDestroying;
  update_dirty_ = late_update_dirty_ = true;
  // With no scene on the owner there is no frame end to wait for, so the component is removed now.
  if (!home) {
    FinalizeComponent(c);
    return;
  }
  destroy_components_.push_back(c->shared_from_this());
}

void Scene::DestroyImmediate(GameObject* go) {
  // Tests for destroyed, not for being destroyed: an object already queued by Destroy can still be
  // finalised now, and its queue entry then does nothing.
  if (!go || go->IsDestroyed()) return;
  if (go->scene_ && go->scene_ != this) return go->scene_->DestroyImmediate(go);
  MarkDestroying(go);
  FinalizeObject(go);
}

void Scene::DestroyImmediate(Component* c) {
  if (!c || c->IsDestroyed() || !c->owner_) return;
  Scene* home = c->owner_->scene_;
  if (home && home != this) return home->DestroyImmediate(c);
  update_dirty_ = late_update_dirty_ = true;
  FinalizeComponent(c);
}

// Runs OnDestroy on the object's own components, then finalises the children, then unlinks from
// the parent and clears the links. The object is thus still whole while its own OnDestroy hooks
// run.
void Scene::FinalizeObject(GameObject* go) {
  if (go->destroyed_) return;
  // Holds the object through the erase from its parent's list, and is also the value searched for
  // there.
  std::shared_ptr<GameObject> keep = go->shared_from_this();
  go->destroying_ = true;
  // Copied because OnDestroy may add or remove components of this object.
  std::vector<std::shared_ptr<Component>> comps = go->components_;
  for (const auto& c : comps) {
    if (c->IsDestroyed()) continue;
    c->flags_ |= Component::kDestroying;
    // A component that never had Awake gets no OnDestroy either.
    if (!(c->flags_ & Component::kAwoken)) continue;
    try {
      c->OnDestroy();
    } catch (...) {
      LogHookFailure(c.get(), "OnDestroy");
    }
  }
  // Copied because each child erases itself from this list as it is finalised.
  std::vector<std::shared_ptr<GameObject>> children = go->transform_.children_;
  for (const auto& child : children) {
    child->destroying_ = true;
    FinalizeObject(child.get());
  }
  if (Transform* parent = go->transform_.parent_) {
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    go->transform_.parent_ = nullptr;
  }
  // Walks the current list rather than the copy, so components added during OnDestroy are closed
  // too.
  for (const auto& c : go->components_) {
    c->flags_ |= Component::kDestroyed;
    c->owner_ = nullptr;
  }
  go->components_.clear();
  go->transform_.children_.clear();
  go->destroyed_ = true;
  go->active_in_hierarchy_ = false;
  // The scene's object list is only flagged here and is cleaned in FlushDestroys, as a caller may
  // be in the middle of destroying several objects.
  if (go->scene_) objects_dirty_ = true;
  go->scene_ = nullptr;
}

void Scene::FinalizeComponent(Component* c) {
  if (c->IsDestroyed()) return;
  // The owner's list may hold the last other reference, and c is still used after the erase.
  std::shared_ptr<Component> keep = c->shared_from_this();
  c->flags_ |= Component::kDestroying;
  if (c->flags_ & Component::kAwoken) {
    try {
      c->OnDestroy();
    } catch (...) {
      LogHookFailure(c, "OnDestroy");
    }
  }
  c->flags_ |= Component::kDestroyed;
  if (GameObject* go = c->owner_) {
    auto& list = go->components_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  }
  c->owner_ = nullptr;
}

void Scene::FlushDestroys() {
  // OnDestroy may destroy more; take those in the same pass, within reason.
  for (int round = 0; round < kMaxDestroyRounds; ++round) {
    if (destroy_objects_.empty() && destroy_components_.empty()) break;
    std::vector<std::shared_ptr<Component>> comps;
    std::vector<std::shared_ptr<GameObject>> objs;
    // Swapped out before any OnDestroy runs, so a Destroy made there goes into fresh queues for
    // the next round instead of growing the vector being walked.
    comps.swap(destroy_components_);
    objs.swap(destroy_objects_);
    // Components go first. One whose object is queued as well has left that object by the time the
    // object is finalised, so its OnDestroy runs once.
    for (const auto& c : comps) FinalizeComponent(c.get());
    for (const auto& go : objs) FinalizeObject(go.get());
  }
  // One pass after all rounds removes every finalised object together.
  if (objects_dirty_) {
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::shared_ptr<GameObject>& go) { return go->IsDestroyed(); }),
                   objects_.end());
    objects_dirty_ = false;
  }
  CompactLists();
}

void Scene::EndFrame() {
  // Objects destroyed in this frame are gone before a new scene is built.
  FlushDestroys();
  if (scene_change_pending_) {
    scene_change_pending_ = false;
    ApplySceneChange(pending_scene_);
  }
  in_frame_ = false;
}

// Ignores the keep-on-load mark. It repeats because an OnDestroy may create objects, which become
// the roots of the next round.
void Scene::DestroyAll() {
  for (int round = 0; round < kMaxDestroyRounds; ++round) {
    std::vector<std::shared_ptr<GameObject>> roots;
    // Collected before destroying, since objects created in OnDestroy are appended to the list
    // being read here.
    for (const auto& go : objects_)
      if (!go->IsDestroyed() && !go->transform_.parent_) roots.push_back(go);
    if (roots.empty()) break;
    for (const auto& go : roots) {
      MarkDestroying(go.get());
      FinalizeObject(go.get());
    }
    FlushDestroys();
  }
}

void Scene::DontDestroyOnLoad(GameObject* go) {
  // Only sets a mark; ApplySceneChange reads it on roots and on the objects below them.
  if (go && !go->IsBeingDestroyed()) go->keep_on_load_ = true;
}

// --- Scenes ---

void Scene::RegisterScene(const std::string& name, Builder builder) {
  // Registering a name again replaces its builder.
  builders_[name] = std::move(builder);
}

void Scene::LoadScene(const std::string& name) {
  if (in_frame_) {
    // Several calls in one frame leave only the last name, so one change happens at the end of the
    // frame.
    pending_scene_ = name;
    scene_change_pending_ = true;
    return;
  }
  ApplySceneChange(name);
}

void Scene::ApplySceneChange(const std::string& name) {
  // Only roots are listed, since destroying one takes its subtree along.
  std::vector<std::shared_ptr<GameObject>> roots;
  for (const auto& go : objects_)
    if (!go->IsBeingDestroyed() && !go->transform_.parent_) roots.push_back(go);
  for (const auto& root : roots) {
    if (root->keep_on_load_) continue;
    // Kept objects below a root that goes: lift them out first so that they survive.
    std::vector<GameObject*> kept;
    // The walk stops at a kept object, whose subtree moves with it. If A has a kept child B and B
    // has a child C, only B is lifted out, C stays below it, and A is destroyed.
    std::vector<GameObject*> stack{root.get()};
    while (!stack.empty()) {
      GameObject* at = stack.back();
      stack.pop_back();
      for (const auto& child : at->transform_.children_) {
        if (child->keep_on_load_)
          kept.push_back(child.get());
        else
          stack.push_back(child.get());
      }
    }
    // Done after the walk, because reparenting changes the child lists being read.
    for (GameObject* k : kept) k->transform_.SetParent(nullptr, true);
    Destroy(root.get());
  }
  // Old objects get their OnDestroy before the builder creates anything.
  FlushDestroys();
  active_scene_ = name;
  auto it = builders_.find(name);
  // A name without a builder still clears the scene and becomes the active name; only kept objects
  // remain.
  if (it == builders_.end()) return;
  Builder build = it->second;  // a builder may register scenes itself
  try {
    // If the builder throws, the objects it had already made stay in the scene.
    build(*this);
  } catch (const std::exception& e) {
    Debug::LogError("[engine] building scene \"" + name + "\" failed: " + e.what());
  } catch (...) {
    Debug::LogError("[engine] building scene \"" + name + "\" failed");
  }
}

// --- Copies ---

namespace {
// One hook serves all scenes; null means none.
std::atomic<Scene::CopyHook> copy_hook{nullptr};
}  // namespace

void Scene::SetCopyHook(CopyHook hook) { copy_hook.store(hook); }

// Copies an object and its subtree without running any hook. It appends each original and copy
// object to pairs, parents before children, and each copied component to woken for the caller to
// awaken.
std::shared_ptr<GameObject> Scene::CloneTree(const GameObject& src, std::vector<Component*>& woken,
                                             CopyPairs& pairs) {
  auto go = std::make_shared<GameObject>(GameObject::Key{}, this, src.name_);
  Register(go);
  pairs.emplace_back(&src, go.get());
  go->tag_ = src.tag_;
  go->active_self_ = src.active_self_;
  // Local values are copied because the parent link is set only after the child's own copy is
  // complete.
  go->transform_.local_position_ = src.transform_.local_position_;
  go->transform_.local_rotation_ = src.transform_.local_rotation_;
  go->transform_.local_scale_ = src.transform_.local_scale_;
  for (const auto& c : src.components_) {
    if (c->IsDestroyed()) continue;
    std::shared_ptr<Component> copy = c->Clone();
    if (!copy) {
      const Component& original = *c;
      Debug::LogError("[engine] Instantiate: a component of \"" + src.name_ + "\" (" +
                      typeid(original).name() + ") cannot be copied; the copy goes without it");
      continue;
    }
    copy->owner_ = go.get();
    // Fresh numbers handed out in source order make the copies update after existing components
    // and in the same order among themselves.
    copy->seq_ = next_seq_++;
    go->components_.push_back(copy);
    woken.push_back(copy.get());
  }
  for (const auto& child : src.transform_.children_) {
    if (child->IsDestroyed()) continue;
    auto copy = CloneTree(*child, woken, pairs);
    // Both directions of the link are needed: FinalizeObject goes down through children and
    // unlinks itself through parent.
    copy->transform_.parent_ = &go->transform_;
    go->transform_.children_.push_back(copy);
  }
  return go;
}

// Builds the complete copy first and only then links it to the parent, activates it and calls
// Awake. Failures are logged and give null.
std::shared_ptr<GameObject> Scene::Instantiate(const GameObject& original, Transform* parent) {
  if (original.IsDestroyed()) {
    Debug::LogError("[engine] Instantiate of a destroyed object");
    return nullptr;
  }
  if (parent && (parent->game_object()->scene() != this || parent->game_object()->IsBeingDestroyed())) {
    Debug::LogError("[engine] Instantiate: parent \"" + parent->game_object()->Name() +
                    "\" is not a live object of this scene");
    return nullptr;
  }
  std::vector<Component*> woken;
  CopyPairs pairs;
  auto copy = CloneTree(original, woken, pairs);
  // Called when every object pair exists and before any Awake, so changes the hook makes to the
  // copies are in place when their code first runs.
  if (CopyHook hook = copy_hook.load()) hook(pairs);
  // Only the top object is renamed: a copy of "Enemy" becomes "Enemy(Clone)", while its children
  // keep their names.
  copy->name_ = original.name_ + "(Clone)";
  if (parent) {
    copy->transform_.parent_ = parent;
    parent->children_.push_back(copy);
  }
  copy->RefreshActive();  // sets the active caches and queues the components for Start
  // Awake waits until the tree is linked, so it can already reach parents, children and sibling
  // components.
  for (Component* c : woken)
    if (c->owner_) Awake(c);
  return copy;
}

std::shared_ptr<GameObject> Scene::Instantiate(const GameObject& original, const Vector3& position,
                                               const Quaternion& rotation) {
  auto copy = Instantiate(original, nullptr);
  if (copy) {
    // Awake has already run and saw the original's local placement; Start comes later and sees the
    // position and rotation given here.
    copy->transform_.SetPosition(position);
    copy->transform_.SetRotation(rotation);
  }
  return copy;
}

// --- Shortcuts ---

namespace {

Scene& SceneOf(const GameObject* go) {
  // Null and templates, which have no scene, fall back to the shared scene.
  return go && go->scene() ? *go->scene() : Scene::Instance();
}

}  // namespace

std::shared_ptr<GameObject> Instantiate(const GameObject& original, Transform* parent) {
  // The parent's scene is preferred, because Scene::Instantiate refuses a parent that belongs to
  // another scene.
  Scene& s = parent ? SceneOf(parent->game_object()) : SceneOf(&original);
  return s.Instantiate(original, parent);
}

std::shared_ptr<GameObject> Instantiate(const GameObject& original, const Vector3& position,
                                        const Quaternion& rotation) {
  return SceneOf(&original).Instantiate(original, position, rotation);
}

// A null pointer reaches the shared scene, whose Destroy returns without doing anything.
void Destroy(GameObject* go) { SceneOf(go).Destroy(go); }
void Destroy(Component* c) { SceneOf(c ? c->game_object() : nullptr).Destroy(c); }
void DestroyImmediate(GameObject* go) { SceneOf(go).DestroyImmediate(go); }
void DestroyImmediate(Component* c) { SceneOf(c ? c->game_object() : nullptr).DestroyImmediate(c); }
void DontDestroyOnLoad(GameObject* go) { SceneOf(go).DontDestroyOnLoad(go); }

}  // namespace engine
