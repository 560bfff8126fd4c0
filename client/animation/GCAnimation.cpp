/*
 * Runs script-requested property animations as tweens on the shared scheduler, with one record per
 * id in info_dict. AddAnimation checks the request, builds the tween and stores the record; the
 * tween's completion returns by id to CompleteAnimation, which calls the script and then drops the
 * record. Removal and the overtime guard also end in DropRecord, where the script callbacks are
 * released and the touch lock is brought up to date. Script callbacks may re-enter this component,
 * so records are looked up again by id rather than held across a call.
 */
#include "client/animation/GCAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <limits>
#include <sstream>
#include <vector>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/TouchInput.h"
#include "client/script/GCPython.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

namespace {

void Log(const std::string& line) { GCIO::Instance().WriteLine(line); }

// Empties the field before the handle is disposed, so code re-entering during the disposal finds
// no callback and cannot release it a second time.
template <class D>
void Release(D& callback) {
  if (callback.empty()) return;
  D released = std::move(callback);
  callback = D();
  GCPython::Instance().TryDisposePythonHandle(released);
}

// The engine's float equality: within a relative 1e-6 or eight float epsilons.
bool Approximately(float a, float b) {
  float scale = std::max(std::fabs(a), std::fabs(b));
  // Against zero only the epsilon floor can match, because 1e-6 of a number is smaller than the
  // number: 5e-7 passes as zero (the floor is about 9.5e-7), 2e-6 does not.
  return std::fabs(b - a) < std::max(1e-6f * scale, std::numeric_limits<float>::epsilon() * 8);
}

std::string Decimal(float x) {
  std::ostringstream s;
  s << x;
  return s.str();
}

}  // namespace

std::string GCAnimationTarget::TypeName(std::type_index type) {
  int status = 0;
  // The demangled name is malloc'ed by the runtime, hence the free below; on failure it is null,
  // which free accepts, and the mangled name is used.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  std::free(name);
  // Engine types read as the scripts know them: "Transform", not "engine::Transform".
  auto colon = out.rfind("::");
  return colon == std::string::npos ? out : out.substr(colon + 2);
}

GCAnimationValue GCAnimationValue::Of(double x) {
  GCAnimationValue v; v.type = Type::Double; v.type_name = "float"; v.d = x; return v;
}
GCAnimationValue GCAnimationValue::Of(int32_t x) {
  GCAnimationValue v; v.type = Type::Int32; v.type_name = "int"; v.l = x; return v;
}
GCAnimationValue GCAnimationValue::Of(int64_t x) {
  GCAnimationValue v; v.type = Type::Int64; v.type_name = "long"; v.l = x; return v;
}
GCAnimationValue GCAnimationValue::Of(const engine::Vector3& x) {
  GCAnimationValue v; v.type = Type::Vector3; v.type_name = "Vector3"; v.v = engine::PropertyValue::Of(x); return v;
}
GCAnimationValue GCAnimationValue::Of(const engine::Quaternion& x) {
  GCAnimationValue v; v.type = Type::Quaternion; v.type_name = "Quaternion"; v.v = engine::PropertyValue::Of(x); return v;
}
GCAnimationValue GCAnimationValue::Of(const engine::Vector2& x) {
  GCAnimationValue v; v.type = Type::Vector2; v.type_name = "Vector2"; v.v = engine::PropertyValue::Of(x); return v;
}
GCAnimationValue GCAnimationValue::Other(std::string type_name) {
  GCAnimationValue v; v.type = Type::Other; v.type_name = std::move(type_name); return v;
}

// What is not listed takes its default: no records, no held lock, ids from 1 again, and a fresh
// alive_ flag, so the copy's tweens do not depend on the source's life.
GCAnimation::GCAnimation(const GCAnimation& o)
    : engine::Copyable<GCAnimation>(o),
      is_lock_touch(o.is_lock_touch),
      max_lock_time(o.max_lock_time),
      fix_time(o.fix_time) {}

// Takes over the callback: each failing return releases it, and success moves it into the record.
// Ids count up from 1, so -1 cannot be mistaken for one.
int32_t GCAnimation::AddAnimation(const GCAnimationTarget& target, const std::string& property,
                                  const GCAnimationValue* start, const GCAnimationValue* end,
                                  float time, GCDelegate::EmptyDelegate callback) {
  if (!info_dict) info_dict = std::make_unique<std::map<int32_t, GCAnimationInfo>>();
  // Written as !(time > 0) so that NaN is caught too. With the default limit of 10, times of 0, -1
  // and 12 all become 10; without the touch lock the time is left alone.
  if (is_lock_touch && (!(time > 0) || time > max_lock_time)) {
    Log("GE_EXC [GCAnimation] ResetMaxTime " + Decimal(time));
    time = max_lock_time;
  }
  // Only ever raised here: a 2 second animation with fix_time 3 asks for 5, and a countdown
  // already at 7 stays at 7. A later SetDelay or SetLoops does not extend it.
  cur_remain_time = std::max(cur_remain_time, time + fix_time);
  if (!start || !end) {
    Release(callback);
    Log("GE_EXC [GCAnimation] NullValue");
    return -1;
  }
  // Kinds must match exactly; an int start with a long end is refused even though both are stored
  // in the same field.
  if (!start->SameType(*end)) {
    Release(callback);
    Log("GE_EXC [GCAnimation] TypeDontMatch");
    return -1;
  }
  // A property from the target's own lookup is shared and must be kept alive by the tween; one
  // from the registry is used as a plain pointer, and owned stays null.
  std::shared_ptr<const engine::Property> owned;
  const engine::Property* prop = nullptr;
  if (target && target.find) {
    owned = target.find(property);
    prop = owned.get();
  } else if (target) {
    prop = engine::PropertyRegistry::Instance().Find(target.type, property);
  }
  if (!prop || !prop->CanWrite()) {
    Release(callback);
    Log("GE_EXC [GCAnimation] UnknownProperty[" + (target ? target.type_name : std::string("null")) +
        "][" + property + "]");
    return -1;
  }
  int32_t id = ++index;
  GCAnimationInfo info;
  info.index = id;
  info.target = target;
  info.callback = std::move(callback);
  info.tween = MakeTween(target, *prop, owned, *start, *end, time);
  if (!info.tween) {
    Release(info.callback);
    Log("GE_EXC [GCAnimation] UnknownPropertyType[" + start->type_name + "]");
    return -1;
  }
  auto& tw = tween::Scheduler::Instance();
  // Tags the tween with the object's address, which is the key KillTarget uses in RemoveAnimation,
  // CheckOverTime and OnDestroy.
  tw.SetTarget(info.tween, target.object);
  tw.SetEase(info.tween, tween::Ease::Linear);
  // The scheduler can outlive this component, so the action tests the weak flag before it touches
  // this.
  std::weak_ptr<bool> alive = alive_;
  tw.OnComplete(info.tween, [this, alive, id] {
    if (!alive.expired()) CompleteAnimation(id);
  });
  (*info_dict)[id] = std::move(info);
  UpdateTouchLock();
  return id;
}

// Converts both values to the property kind the scheduler interpolates. A result of 0 means the
// kind cannot be animated, and AddAnimation then fails.
tween::Id GCAnimation::MakeTween(const GCAnimationTarget& target, const engine::Property& property,
                                 std::shared_ptr<const engine::Property> owned,
                                 const GCAnimationValue& start, const GCAnimationValue& end,
                                 float time) {
  using engine::PropertyValue;
  using engine::ValueKind;
  ValueKind kind;
  PropertyValue from, to;
  switch (start.type) {
    case GCAnimationValue::Type::Double:
      kind = ValueKind::Float;
      from = PropertyValue::Of(static_cast<float>(start.d));
      to = PropertyValue::Of(static_cast<float>(end.d));
      break;
    case GCAnimationValue::Type::Int32:
    case GCAnimationValue::Type::Int64:  // the low 32 bits of each
      kind = ValueKind::Int;
      // Going through uint32_t drops the upper half: 4294967301 (2^32 + 5) becomes 5.
      from = PropertyValue::Of(static_cast<int32_t>(static_cast<uint32_t>(start.l)));
      to = PropertyValue::Of(static_cast<int32_t>(static_cast<uint32_t>(end.l)));
      break;
    case GCAnimationValue::Type::Vector3: kind = ValueKind::Vector3; from = start.v; to = end.v; break;
    case GCAnimationValue::Type::Quaternion: kind = ValueKind::Rotation; from = start.v; to = end.v; break;
    case GCAnimationValue::Type::Vector2: kind = ValueKind::Vector2; from = start.v; to = end.v; break;
    default: return 0;
  }
  const engine::Property* p = &property;
  // The setter captures these by value: the bare address for writing, and keep and owned to hold
  // the object and its property for as long as the tween holds the setter.
  void* object = target.object;
  std::shared_ptr<void> keep = target.keep;
  return tween::Scheduler::Instance().Start(
      kind, from, to, time,
      [p, object, keep, owned, kind](const PropertyValue& v) { p->SetAs(object, kind, v); });
}

void GCAnimation::RemoveAnimation(int32_t id, bool complete) {
  GCAnimationInfo* info = GetAnimation(id);
  if (!info) return;
  // Copied out first, because completing the tweens can run CompleteAnimation and erase the record
  // that info points to; DropRecord then finds nothing and returns.
  void* target = info->target.object;
  tween::Scheduler::Instance().KillTarget(target, complete);
  DropRecord(id);
}

// The pointer stays good while other ids are added or removed, as map nodes do not move, but not
// past the removal of its own id.
GCAnimationInfo* GCAnimation::GetAnimation(int32_t id) {
  if (!info_dict) return nullptr;
  auto it = info_dict->find(id);
  return it == info_dict->end() ? nullptr : &it->second;
}

void GCAnimation::SetDelay(int32_t id, float delay) {
  if (auto* info = GetAnimation(id)) tween::Scheduler::Instance().SetDelay(info->tween, delay);
}

void GCAnimation::SetEase(int32_t id, int32_t ease) {
  if (auto* info = GetAnimation(id)) {
    tween::Scheduler::Instance().SetEase(info->tween, tween::EaseFromNumber(ease));
  }
}

void GCAnimation::SetLoops(int32_t id, int32_t loops) {
  if (auto* info = GetAnimation(id)) tween::Scheduler::Instance().SetLoops(info->tween, loops);
}

void GCAnimation::SetTypeLoops(int32_t id, int32_t loops, int32_t loop_type) {
  if (auto* info = GetAnimation(id)) {
    tween::Scheduler::Instance().SetLoops(info->tween, loops, tween::LoopTypeFromNumber(loop_type));
  }
}

void GCAnimation::SetOnUpdate(int32_t id, GCDelegate::EmptyDelegate onupdate) {
  GCAnimationInfo* info = GetAnimation(id);
  if (!info) {
    // Never stored, so never called: give it back now rather than leak it.
    Release(onupdate);
    return;
  }
  GCDelegate::EmptyDelegate old = std::move(info->onupdate);
  info->onupdate = std::move(onupdate);
  // The new callback is already in place when the old one is given back, and both are passed so
  // the two can be compared.
  GCPython::Instance().DisposeReplacedPythonHandles(old, info->onupdate);
  std::weak_ptr<bool> alive = alive_;
  tween::Scheduler::Instance().OnUpdate(info->tween, [this, alive, id] {
    if (alive.expired()) return;
    GCAnimationInfo* rec = GetAnimation(id);
    if (!rec || rec->onupdate.empty()) return;
    GCDelegate::EmptyDelegate call = rec->onupdate;  // the callback may drop the record
    call();
  });
}

// Calls the script first and drops the record after it. If the callback throws, the record stays
// until the overtime guard clears it.
void GCAnimation::CompleteAnimation(int32_t id) {
  GCAnimationInfo* info = GetAnimation(id);
  if (!info) return;
  if (!info->callback.empty()) {
    GCDelegate::EmptyDelegate call = info->callback;  // the callback may drop the record
    call();
  }
  DropRecord(id);
}

// Takes the record out of the map before releasing its callbacks, so re-entrant code no longer
// sees the id. An unknown id is ignored.
void GCAnimation::DropRecord(int32_t id) {
  if (!info_dict) return;
  auto it = info_dict->find(id);
  if (it == info_dict->end()) return;
  GCAnimationInfo info = std::move(it->second);
  info_dict->erase(it);
  Release(info.callback);
  Release(info.onupdate);
  UpdateTouchLock();
}

// Acts only on a change between none and some, so an instance adds at most one to the shared
// count: three animations lock once, and dropping the last unlocks.
void GCAnimation::UpdateTouchLock() {
  if (!is_lock_touch) return;
  if (has_lock && Count() == 0) {
    has_lock = false;
    TouchInput::DecLockCnt();
  } else if (!has_lock && Count() > 0) {
    has_lock = true;
    TouchInput::IncLockCnt();
  }
}

void GCAnimation::CheckOverTime(float dt) {
  if (!info_dict) return;
  if (cur_remain_time < 0 && info_dict->empty()) {
    if (has_lock) {
      Log("GE_EXC [GCAnimation] UpdateCheck");
      UpdateTouchLock();
    }
    return;
  }
  cur_remain_time -= dt;
  // Near zero still counts as time left, so the guard fires on a later frame, once the countdown
  // is clearly negative.
  if (cur_remain_time > 0 || Approximately(cur_remain_time, 0)) return;

  // Negative together with an empty map is the idle state, in which the check above returns early.
  cur_remain_time = -1;
  // Completing a tween erases records, which would invalidate an iterator over the map, so the
  // walk uses a copy.
  std::vector<std::pair<int32_t, void*>> records;
  for (const auto& [id, info] : *info_dict) records.emplace_back(id, info.target.object);
  auto& tw = tween::Scheduler::Instance();
  for (const auto& [id, target] : records) {
    if (!GetAnimation(id)) continue;  // completed with an earlier one of its target
    // Caught per record, so one failing script callback does not keep the others from completing.
    try {
      tw.KillTarget(target, true);
    } catch (...) {
      Log("GE_EXC [GCAnimation] OverTime " + CurrentFailureText());
    }
  }
  // Records whose tween did not report completion are finished directly, so their callbacks still
  // get a call.
  if (!info_dict->empty()) {
    Log("GE_EXC [GCAnimation] OverTimeCheck");
    std::vector<int32_t> left;
    for (const auto& entry : *info_dict) left.push_back(entry.first);
    for (int32_t id : left) {
      try {
        CompleteAnimation(id);
      } catch (...) {
        Log("GE_EXC [GCAnimation] OverTimeCheck " + CurrentFailureText());
      }
    }
  }
  // Whatever a failing completion left behind is dropped all the same.
  std::vector<int32_t> rest;
  for (const auto& entry : *info_dict) rest.push_back(entry.first);
  for (int32_t id : rest) DropRecord(id);
  UpdateTouchLock();
}

void GCAnimation::Start() { engine::DontDestroyOnLoad(game_object()); }

void GCAnimation::Update() {
  GCGuard([&] { CheckOverTime(engine::Time::Instance().DeltaTime()); });
}

// Kills without completing, so pending callbacks are released uncalled. Records are cleared after
// the loop because DropRecord would erase under the iterator.
void GCAnimation::OnDestroy() {
  if (info_dict) {
    auto& tw = tween::Scheduler::Instance();
    for (auto& [id, info] : *info_dict) {
      tw.KillTarget(info.target.object, false);
      Release(info.callback);
      Release(info.onupdate);
    }
    info_dict->clear();
  }
  if (has_lock) {
    has_lock = false;
    TouchInput::DecLockCnt();
  }
  // From here on the weak copies held by leftover tween actions are expired, and those actions
  // return without touching this.
  alive_.reset();
}

void GCAnimationEvent::InvokeInt(int32_t value) {
  if (event_callback.empty()) return;
  // Called through a copy, so the callback may replace or clear the field while it runs.
  GCDelegate::IntParamDelegate call = event_callback;
  call(value);
}

void GCAnimationEvent::OnDestroy() { Release(event_callback); }
