// Property animations for the game scripts: any named property of an object (a position, a
// scale, an alpha, a counter) from a start value to an end value over a time, with ids the
// scripts refer to, completion and per-step callbacks, delay, ease and loops. The tweens run on
// the shared scheduler (platform/tween); this component adds the lookup by name, the script
// value kinds, the release of script callbacks, an optional touch lock while animations run,
// and an overtime guard.
//
// The guard: every instance keeps one countdown, raised by each AddAnimation to at least that
// animation's time + fix_time. When it runs out, every animation still present is completed at
// once (callbacks included), so a looping or stalled animation cannot hold the touch lock or
// its callback for ever.
//
// Instances sit on scene objects and survive scene changes from their first frame; the shared
// one is on the object "GCAnimationFree". Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "client/script/GCDelegate.h"
#include "platform/engine/Component.h"
#include "platform/engine/Properties.h"
#include "platform/tween/Scheduler.h"

// The object an animation writes to: its address, its run-time type (for the property
// lookup) and what keeps it alive while it is animated. Objects outside the property
// registry (script objects) bring their own lookup.
struct GCAnimationTarget {
  void* object = nullptr;
  std::type_index type = typeid(void);
  std::string type_name;
  std::shared_ptr<void> keep;
  std::function<std::shared_ptr<const engine::Property>(const std::string& name)> find;

  explicit operator bool() const { return object != nullptr; }

  template <class T>
  static GCAnimationTarget Of(T* object, std::shared_ptr<void> keep = nullptr) {
    GCAnimationTarget t;
    t.object = object;
    if (object) t.type = typeid(*object);  // the run-time type of polymorphic objects
    t.type_name = TypeName(t.type);
    t.keep = std::move(keep);
    return t;
  }
  static std::string TypeName(std::type_index type);
};

// A start or end value as the script bridge delivers it: the kind is its run-time type.
struct GCAnimationValue {
  enum class Type { Double, Int32, Int64, Vector3, Quaternion, Vector2, Other };
  Type type = Type::Other;
  std::string type_name;  // for Other: the value's own type name
  double d = 0;
  int64_t l = 0;
  engine::PropertyValue v;

  static GCAnimationValue Of(double x);
  static GCAnimationValue Of(int32_t x);
  static GCAnimationValue Of(int64_t x);
  static GCAnimationValue Of(const engine::Vector3& x);
  static GCAnimationValue Of(const engine::Quaternion& x);
  static GCAnimationValue Of(const engine::Vector2& x);
  static GCAnimationValue Other(std::string type_name);
  bool SameType(const GCAnimationValue& o) const {
    return type == o.type && (type != Type::Other || type_name == o.type_name);
  }
};

struct GCAnimationInfo {
  int32_t index = 0;
  GCAnimationTarget target;
  GCDelegate::EmptyDelegate callback;
  GCDelegate::EmptyDelegate onupdate;
  tween::Id tween = 0;
};

class GCAnimation : public engine::Copyable<GCAnimation> {
 public:
  // Name of the scene object that carries the shared instance.
  static constexpr const char* kFreeObjectName = "GCAnimationFree";

  bool is_lock_touch = false;
  float max_lock_time = 10;
  float fix_time = 3;
  bool has_lock = false;
  int32_t index = 0;
  std::unique_ptr<std::map<int32_t, GCAnimationInfo>> info_dict;
  float cur_remain_time = 0;

  GCAnimation() = default;
  // A copy carries the settings, not the running animations.
  GCAnimation(const GCAnimation& o);

  // Null start or end: missing. The new id, or -1 (logged) on failure.
  int32_t AddAnimation(const GCAnimationTarget& target, const std::string& property,
                       const GCAnimationValue* start, const GCAnimationValue* end, float time,
                       GCDelegate::EmptyDelegate callback);
  // Kills every tween of the animation's target (completing them first when `complete`),
  // then drops the record.
  void RemoveAnimation(int32_t index, bool complete);
  // The record, or null.
  GCAnimationInfo* GetAnimation(int32_t index);
  void SetDelay(int32_t index, float delay);
  void SetEase(int32_t index, int32_t ease);
  void SetLoops(int32_t index, int32_t loops);
  void SetTypeLoops(int32_t index, int32_t loops, int32_t loop_type);
  void SetOnUpdate(int32_t index, GCDelegate::EmptyDelegate onupdate);

  int32_t Count() const { return info_dict ? static_cast<int32_t>(info_dict->size()) : 0; }
  // The overtime guard's step; Update runs it with the scaled frame step.
  void CheckOverTime(float dt);

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void CompleteAnimation(int32_t index);
  void DropRecord(int32_t index);
  void UpdateTouchLock();
  tween::Id MakeTween(const GCAnimationTarget& target, const engine::Property& property,
                      std::shared_ptr<const engine::Property> owned,
                      const GCAnimationValue& start, const GCAnimationValue& end, float time);
  // Survives this component: completion actions of tweens check it before they reach back.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Relays animation events with an integer to a script callback.
class GCAnimationEvent : public engine::Copyable<GCAnimationEvent> {
 public:
  GCDelegate::IntParamDelegate event_callback;

  GCAnimationEvent() = default;
  GCAnimationEvent(const GCAnimationEvent&) {}  // callbacks belong to the original
  void InvokeInt(int32_t value);

 protected:
  void OnDestroy() override;
};
