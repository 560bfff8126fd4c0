#include "platform/tween/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "platform/engine/Component.h"
#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

namespace tween {

namespace {

constexpr uint32_t kChunkBits = 10;
constexpr uint32_t kChunkSize = 1u << kChunkBits;

// Steps the process-wide scheduler once per frame.
class SchedulerDriver : public engine::Component {
 protected:
  void Update() override {
    auto& time = engine::Time::Instance();
    Scheduler::Instance().Advance(time.DeltaTime(), time.UnscaledDeltaTime());
  }
};

std::weak_ptr<engine::GameObject>& DriverObject() {
  static auto* object = new std::weak_ptr<engine::GameObject>();
  return *object;
}

// The shorter way from a to b in degrees: b moved by whole turns to within 180 of a.
float Nearest(float a, float b) {
  float d = std::fmod(b - a, 360.f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return a + d;
}

void LogStepFailure() {
  try {
    throw;
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("[Tween] step failed: ") + e.what());
  } catch (...) {
    engine::Debug::LogError("[Tween] step failed");
  }
}

}  // namespace

LoopType LoopTypeFromNumber(int number) {
  switch (number) {
    case 1: return LoopType::Yoyo;
    case 2: return LoopType::Incremental;
    default: return LoopType::Restart;
  }
}

// What every step reads, packed together; what only starts, ends and some kinds need lives in
// the slot's Cold twin, so that a frame over many tweens walks as little memory as it can.
struct alignas(64) Scheduler::Slot {  // two cache lines
  double local = 0;         // seconds into the play under way
  double inv_duration = 0;  // 1 / duration, 0 for none
  int64_t play = 0;         // plays finished since the delay ended
  float delay_left = 0;
  float duration = 0;
  float speed = 1;
  int32_t loops = 1;
  union {                   // start and end: floats, an int in i[0], Euler angles once started
    float f[4];
    int32_t i[4];
  } from{}, to{};
  uint32_t index = 0;       // its own place in the pool
  uint32_t generation = 0;  // of the tween in it; 0 while free
  Ease ease = Ease::Linear;
  LoopType loop_type = LoopType::Restart;
  ValueKind kind = ValueKind::Float;
  bool alive = false;
  bool started = false;     // the delay is over and the start value is known
  bool ignore_time_scale = false;
  bool ending = false;      // inside End: its own actions cannot end it twice
  bool has_update = false;
  std::function<void(float)> set_float;
};

struct Scheduler::Cold {
  const void* target = nullptr;
  engine::Quaternion start_q{1, 0, 0, 0}, end_q{1, 0, 0, 0};  // Rotation, until started
  std::function<void(int32_t)> set_int;
  Setter set;
  Getter get;
  Action on_complete;
  Action on_update;
};

// Inside a busy scope actions may run, and an action may end any tween, the one whose action
// is running included: ended slots keep their callables until the outermost scope closes.
class Scheduler::Busy {
 public:
  explicit Busy(Scheduler& s) : s_(s) { ++s_.busy_; }
  ~Busy() {
    if (--s_.busy_ == 0) s_.Recycle();
  }

 private:
  Scheduler& s_;
};

Scheduler& Scheduler::Instance() {
  static auto* instance = new Scheduler();
  return *instance;
}

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::Slot& Scheduler::SlotAt(uint32_t index) const {
  static_assert(sizeof(Slot) <= 128, "a slot should fit two cache lines");
  return chunks_[index >> kChunkBits][index & (kChunkSize - 1)];
}

Scheduler::Cold& Scheduler::ColdAt(uint32_t index) const {
  return cold_chunks_[index >> kChunkBits][index & (kChunkSize - 1)];
}

void Scheduler::Load(Slot& s, const Value& start, const Value& end) {
  if (s.kind == ValueKind::Rotation) {
    Cold& c = ColdAt(s.index);
    c.start_q = start.q;
    c.end_q = end.q;
    return;
  }
  for (int k = 0; k < 4; ++k) {
    s.from.f[k] = start.f[k];
    s.to.f[k] = end.f[k];
  }
}

Scheduler::Slot* Scheduler::Find(Id id) const {
  uint32_t index = static_cast<uint32_t>(id & 0xffffffffu);
  uint32_t generation = static_cast<uint32_t>(id >> 32);
  if (generation == 0 || index >= capacity_) return nullptr;
  Slot& s = SlotAt(index);
  return s.alive && s.generation == generation ? &s : nullptr;
}

Id Scheduler::IdOf(uint32_t index) const {
  return (static_cast<Id>(SlotAt(index).generation) << 32) | index;
}

void Scheduler::Reserve(size_t count) {
  while (capacity_ < count) {
    chunks_.emplace_back(new Slot[kChunkSize]);
    cold_chunks_.emplace_back(new Cold[kChunkSize]);
    for (uint32_t i = 0; i < kChunkSize; ++i) chunks_.back()[i].index = capacity_ + i;
    for (uint32_t i = kChunkSize; i-- > 0;) free_.push_back(capacity_ + i);
    capacity_ += kChunkSize;
  }
  if (running_.capacity() < count) running_.reserve(count);
  if (dead_.capacity() < count) dead_.reserve(count);
}

Scheduler::Slot& Scheduler::Make(ValueKind kind, const Value& start, const Value& end,
                                 float duration) {
  if (this == &Instance()) EnsureDriver();
  if (free_.empty()) Reserve(capacity_ == 0 ? kChunkSize : capacity_ * 2);
  if (busy_ == 0 && running_.size() > 2 * static_cast<size_t>(active_count_) + kChunkSize) {
    Compact();
  }
  uint32_t index = free_.back();
  free_.pop_back();
  Slot& s = SlotAt(index);
  s.generation = next_generation_++;
  if (next_generation_ == 0) next_generation_ = 1;
  s.alive = true;
  s.started = false;
  s.ignore_time_scale = false;
  s.ending = false;
  s.kind = kind;
  s.ease = Ease::Linear;
  s.loop_type = LoopType::Restart;
  s.loops = 1;
  s.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
  s.speed = 1;
  s.delay_left = 0;
  s.local = 0;
  s.play = 0;
  s.inv_duration = s.duration > 0 ? 1.0 / s.duration : 0;
  s.has_update = false;
  ColdAt(index).target = nullptr;
  Load(s, start, end);
  running_.push_back({index, s.generation});
  ++active_count_;
  return s;
}

Id Scheduler::Start(ValueKind kind, const Value& start, const Value& end, float duration,
                    Setter set) {
  Slot& s = Make(kind, start, end, duration);
  ColdAt(s.index).set = std::move(set);
  return IdOf(s.index);
}

Id Scheduler::StartFrom(ValueKind kind, Getter get, const Value& end, float duration,
                        Setter set) {
  Slot& s = Make(kind, Value(), end, duration);
  ColdAt(s.index).set = std::move(set);
  ColdAt(s.index).get = std::move(get);
  return IdOf(s.index);
}

Id Scheduler::Float(float start, float end, float duration, std::function<void(float)> set) {
  Slot& s = Make(ValueKind::Float, Value::Of(start), Value::Of(end), duration);
  s.set_float = std::move(set);
  return IdOf(s.index);
}

Id Scheduler::Int(int32_t start, int32_t end, float duration, std::function<void(int32_t)> set) {
  Slot& s = Make(ValueKind::Int, Value::Of(start), Value::Of(end), duration);
  ColdAt(s.index).set_int = std::move(set);
  return IdOf(s.index);
}

Id Scheduler::Vec2(const engine::Vector2& start, const engine::Vector2& end, float duration,
                   std::function<void(const engine::Vector2&)> set) {
  return Start(ValueKind::Vector2, Value::Of(start), Value::Of(end), duration,
               [set = std::move(set)](const Value& v) { set(v.AsVector2()); });
}

Id Scheduler::Vec3(const engine::Vector3& start, const engine::Vector3& end, float duration,
                   std::function<void(const engine::Vector3&)> set) {
  return Start(ValueKind::Vector3, Value::Of(start), Value::Of(end), duration,
               [set = std::move(set)](const Value& v) { set(v.AsVector3()); });
}

Id Scheduler::Vec4(const engine::Vector4& start, const engine::Vector4& end, float duration,
                   std::function<void(const engine::Vector4&)> set) {
  return Start(ValueKind::Vector4, Value::Of(start), Value::Of(end), duration,
               [set = std::move(set)](const Value& v) { set(v.AsVector4()); });
}

Id Scheduler::Rotate(const engine::Quaternion& start, const engine::Quaternion& end,
                     float duration, std::function<void(const engine::Quaternion&)> set) {
  return Start(ValueKind::Rotation, Value::Of(start), Value::Of(end), duration,
               [set = std::move(set)](const Value& v) { set(v.AsRotation()); });
}

bool Scheduler::SetEase(Id id, Ease ease) {
  Slot* s = Find(id);
  if (!s) return false;
  s->ease = ease == Ease::Unset ? Ease::Linear : ease;
  return true;
}

bool Scheduler::SetDelay(Id id, float seconds) {
  Slot* s = Find(id);
  if (!s) return false;
  if (!s->started) s->delay_left = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  return true;
}

bool Scheduler::SetLoops(Id id, int loops, LoopType type) {
  Slot* s = Find(id);
  if (!s) return false;
  s->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
  s->loop_type = type;
  return true;
}

bool Scheduler::SetTarget(Id id, const void* target) {
  Slot* s = Find(id);
  if (!s) return false;
  ColdAt(s->index).target = target;
  return true;
}

bool Scheduler::SetSpeed(Id id, float speed) {
  Slot* s = Find(id);
  if (!s) return false;
  s->speed = std::isfinite(speed) && speed > 0 ? speed : 0;
  return true;
}

bool Scheduler::SetIgnoreTimeScale(Id id, bool ignore) {
  Slot* s = Find(id);
  if (!s) return false;
  s->ignore_time_scale = ignore;
  return true;
}

bool Scheduler::OnComplete(Id id, Action action) {
  Slot* s = Find(id);
  if (!s) return false;
  ColdAt(s->index).on_complete = std::move(action);
  return true;
}

bool Scheduler::OnUpdate(Id id, Action action) {
  Slot* s = Find(id);
  if (!s) return false;
  s->has_update = static_cast<bool>(action);
  ColdAt(s->index).on_update = std::move(action);
  return true;
}

namespace {
Action Chain(Action first, Action then) {
  if (!first) return then;
  if (!then) return first;
  return [first = std::move(first), then = std::move(then)] {
    first();
    then();
  };
}
}  // namespace

bool Scheduler::AppendOnComplete(Id id, Action action) {
  Slot* s = Find(id);
  if (!s) return false;
  Cold& c = ColdAt(s->index);
  c.on_complete = Chain(std::move(c.on_complete), std::move(action));
  return true;
}

bool Scheduler::AppendOnUpdate(Id id, Action action) {
  Slot* s = Find(id);
  if (!s) return false;
  Cold& c = ColdAt(s->index);
  c.on_update = Chain(std::move(c.on_update), std::move(action));
  s->has_update = static_cast<bool>(c.on_update);
  return true;
}

bool Scheduler::IsActive(Id id) const { return Find(id) != nullptr; }

const void* Scheduler::TargetOf(Id id) const {
  const Slot* s = Find(id);
  return s ? ColdAt(s->index).target : nullptr;
}

bool Scheduler::IsTweening(const void* target) const {
  if (!target) return false;
  for (const Entry& e : running_) {
    const Slot& s = SlotAt(e.index);
    if (s.alive && s.generation == e.generation && ColdAt(e.index).target == target) return true;
  }
  return false;
}

bool Scheduler::Kill(Id id, bool complete) {
  Slot* s = Find(id);
  if (!s) return false;
  Busy busy(*this);
  End(*s, complete);
  return true;
}

int Scheduler::KillTarget(const void* target, bool complete) {
  if (!target) return 0;
  Busy busy(*this);
  int killed = 0;
  // By index over the entries present now: completion actions may start tweens.
  size_t count = running_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry e = running_[i];
    Slot& s = SlotAt(e.index);
    if (!s.alive || s.generation != e.generation || ColdAt(e.index).target != target) continue;
    End(s, complete);
    ++killed;
  }
  return killed;
}

void Scheduler::Advance(float dt, float unscaled_dt) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (!(unscaled_dt >= 0) || !std::isfinite(unscaled_dt)) unscaled_dt = dt;
  Busy busy(*this);
  size_t count = running_.size();
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    Entry e = running_[i];
    Slot& s = SlotAt(e.index);
    if (!s.alive || s.generation != e.generation) continue;
    try {
      Step(s, dt, unscaled_dt);
    } catch (...) {
      LogStepFailure();
      s.ending = false;
      End(s, false);
    }
    if (s.alive && s.generation == e.generation) running_[kept++] = e;
  }
  // Tweens started by actions during the pass keep their place after the survivors.
  for (size_t i = count; i < running_.size(); ++i) running_[kept++] = running_[i];
  running_.resize(kept);
}

void Scheduler::Compact() {
  size_t kept = 0;
  for (const Entry& e : running_) {
    const Slot& s = SlotAt(e.index);
    if (s.alive && s.generation == e.generation) running_[kept++] = e;
  }
  running_.resize(kept);
}

inline __attribute__((always_inline)) void Scheduler::Step(Slot& s, double dt, double unscaled_dt) {
  double step = (s.ignore_time_scale ? unscaled_dt : dt) * s.speed;
  if (!s.started) {
    if (s.delay_left > 0) {
      s.delay_left -= step;
      if (s.delay_left > 0) return;
      step = -s.delay_left;
      s.delay_left = 0;
    }
    Begin(s);
    if (!s.alive) return;
  }
  if (s.duration <= 0) {  // a play of no time, endless loops of it too: done at once
    End(s, true);
    return;
  }
  // Time is kept as whole plays and the time into the current one, so a step costs no
  // division in the common case.
  s.local += step;
  // Frame steps and durations come as floats: five steps of 0.02 fall short of 0.1 by a few
  // nanoseconds. A play ends within a millionth of its duration, so it ends on the frame its
  // time says rather than one frame late.
  if (s.local + 1e-6 * s.duration >= s.duration) {
    if (s.local < 2.0 * s.duration) {
      s.local = std::max(0.0, s.local - s.duration);
      ++s.play;
    } else {
      double whole = std::floor(s.local * s.inv_duration);
      s.local -= whole * s.duration;
      s.play += static_cast<int64_t>(whole);
      if (s.local < 0) s.local = 0;
    }
  }
  if (s.loops > 0 && s.play >= s.loops) {
    End(s, true);
    return;
  }
  double progress = s.local * s.inv_duration;
  if (s.kind == ValueKind::Float && s.loop_type == LoopType::Restart && s.set_float) {
    double e = Evaluate(s.ease, static_cast<float>(progress));
    s.set_float(static_cast<float>(s.from.f[0] + (static_cast<double>(s.to.f[0]) - s.from.f[0]) * e));
  } else {
    Write(s, s.play, progress);
  }
  if (s.alive && s.has_update) ColdAt(s.index).on_update();
}

void Scheduler::Begin(Slot& s) {
  s.started = true;
  Cold& c = ColdAt(s.index);
  if (c.get) {
    Value start = c.get();
    if (s.kind == ValueKind::Rotation) c.start_q = start.q;
    else for (int k = 0; k < 4; ++k) s.from.f[k] = start.f[k];
  }
  if (s.kind == ValueKind::Rotation) {
    engine::Vector3 a = engine::EulerAngles(c.start_q);
    engine::Vector3 b = engine::EulerAngles(c.end_q);
    s.from.f[0] = a.x; s.from.f[1] = a.y; s.from.f[2] = a.z;
    s.to.f[0] = Nearest(a.x, b.x); s.to.f[1] = Nearest(a.y, b.y); s.to.f[2] = Nearest(a.z, b.z);
  }
}

void Scheduler::Write(Slot& s, int64_t play, double progress) {
  double base = 0;  // whole plays added before this one (incremental loops)
  double p = progress;
  switch (s.loop_type) {
    case LoopType::Restart: break;
    case LoopType::Yoyo: if (play & 1) p = 1 - progress; break;
    case LoopType::Incremental: base = static_cast<double>(play); break;
  }
  double e = Evaluate(s.ease, static_cast<float>(p)) + base;
  switch (s.kind) {
    case ValueKind::Float: {
      float v = static_cast<float>(s.from.f[0] + (static_cast<double>(s.to.f[0]) - s.from.f[0]) * e);
      if (s.set_float) s.set_float(v);
      else if (Cold& c = ColdAt(s.index); c.set) c.set(Value::Of(v));
      return;
    }
    case ValueKind::Int: {
      double change = static_cast<double>(s.to.i[0]) - s.from.i[0];
      double v = s.from.i[0] + std::round(change * e);
      if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
      if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
      int32_t iv = static_cast<int32_t>(v);
      Cold& c = ColdAt(s.index);
      if (c.set_int) c.set_int(iv);
      else if (c.set) c.set(Value::Of(iv));
      return;
    }
    default: break;
  }
  int n = s.kind == ValueKind::Vector2 ? 2 : s.kind == ValueKind::Vector4 ? 4 : 3;
  Value v;
  for (int k = 0; k < n; ++k) {
    v.f[k] = static_cast<float>(s.from.f[k] + (static_cast<double>(s.to.f[k]) - s.from.f[k]) * e);
  }
  if (s.kind == ValueKind::Rotation) v.q = engine::Euler(v.f[0], v.f[1], v.f[2]);
  if (Cold& c = ColdAt(s.index); c.set) c.set(v);
}

void Scheduler::End(Slot& s, bool complete) {
  if (!s.alive || s.ending) return;
  s.ending = true;
  if (complete) {
    if (!s.started) Begin(s);
    if (s.alive) {
      int64_t last = s.loops > 0 ? s.loops - 1
                                 : s.play;
      Write(s, last, 1.0);
    }
    if (s.alive && s.has_update) ColdAt(s.index).on_update();
    if (!s.alive) return;  // an action ended it
  }
  // Ended before the completion action runs, so that the action sees the tween gone.
  s.alive = false;
  --active_count_;
  dead_.push_back(s.index);
  if (complete) {
    if (Cold& c = ColdAt(s.index); c.on_complete) c.on_complete();
  }
}

void Scheduler::Recycle() {
  // Dropping callables may run destructors that call back in; they find a busy scheduler.
  ++busy_;
  while (!dead_.empty()) {
    Slot& s = SlotAt(dead_.back());
    dead_.pop_back();
    Cold& c = ColdAt(s.index);
    s.set_float = nullptr;
    s.has_update = false;
    c.set_int = nullptr;
    c.set = nullptr;
    c.get = nullptr;
    c.on_complete = nullptr;
    c.on_update = nullptr;
    c.target = nullptr;
    free_.push_back(s.index);
  }
  --busy_;
}

void Scheduler::EnsureDriver() {
  if (has_driver_ && !DriverObject().expired()) {
    auto object = DriverObject().lock();
    if (engine::IsAlive(object)) return;
  }
  auto object = engine::GameObject::Create("TweenScheduler");
  object->AddComponent<SchedulerDriver>();
  engine::DontDestroyOnLoad(object);
  DriverObject() = object;
  has_driver_ = true;
}

}  // namespace tween
