#include "platform/tween/Scheduler.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/engine/Component.h"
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

}  // namespace

LoopType LoopTypeFromNumber(int number) {
  switch (number) {
    case 1: return LoopType::Yoyo;
    case 2: return LoopType::Incremental;
    default: return LoopType::Restart;
  }
}

struct Scheduler::Slot {
  uint32_t index = 0;       // its own place in the pool
  uint32_t generation = 0;  // of the tween in it; 0 while free
  bool alive = false;
  bool started = false;     // the delay is over and the start value is known
  bool ignore_time_scale = false;
  bool ending = false;      // inside End: its own actions cannot end it twice
  ValueKind kind = ValueKind::Float;
  Ease ease = Ease::Linear;
  LoopType loop_type = LoopType::Restart;
  int loops = 1;
  float duration = 0;
  float speed = 1;
  double delay_left = 0;
  double elapsed = 0;       // seconds played since the delay ended
  const void* target = nullptr;
  Value start, end;         // Rotation: Euler angles in f[0..2] once started
  std::function<void(float)> set_float;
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
  return chunks_[index >> kChunkBits][index & (kChunkSize - 1)];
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
  s.elapsed = 0;
  s.target = nullptr;
  s.start = start;
  s.end = end;
  running_.push_back({index, s.generation});
  ++active_count_;
  return s;
}

Id Scheduler::Start(ValueKind kind, const Value& start, const Value& end, float duration,
                    Setter set) {
  Slot& s = Make(kind, start, end, duration);
  s.set = std::move(set);
  return IdOf(s.index);
}

Id Scheduler::StartFrom(ValueKind kind, Getter get, const Value& end, float duration,
                        Setter set) {
  Slot& s = Make(kind, Value(), end, duration);
  s.set = std::move(set);
  s.get = std::move(get);
  return IdOf(s.index);
}

Id Scheduler::Float(float start, float end, float duration, std::function<void(float)> set) {
  Slot& s = Make(ValueKind::Float, Value::Of(start), Value::Of(end), duration);
  s.set_float = std::move(set);
  return IdOf(s.index);
}

Id Scheduler::Int(int32_t start, int32_t end, float duration, std::function<void(int32_t)> set) {
  Slot& s = Make(ValueKind::Int, Value::Of(start), Value::Of(end), duration);
  s.set_int = std::move(set);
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
  s->target = target;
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
  s->on_complete = std::move(action);
  return true;
}

bool Scheduler::OnUpdate(Id id, Action action) {
  Slot* s = Find(id);
  if (!s) return false;
  s->on_update = std::move(action);
  return true;
}

bool Scheduler::IsActive(Id id) const { return Find(id) != nullptr; }

const void* Scheduler::TargetOf(Id id) const {
  const Slot* s = Find(id);
  return s ? s->target : nullptr;
}

bool Scheduler::IsTweening(const void* target) const {
  if (!target) return false;
  for (const Entry& e : running_) {
    const Slot& s = SlotAt(e.index);
    if (s.alive && s.generation == e.generation && s.target == target) return true;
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
    if (!s.alive || s.generation != e.generation || s.target != target) continue;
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
    Step(s, dt, unscaled_dt);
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

void Scheduler::Step(Slot& s, double dt, double unscaled_dt) {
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
  s.elapsed += step;
  if (s.loops > 0 && s.elapsed >= static_cast<double>(s.duration) * s.loops) {
    End(s, true);
    return;
  }
  if (s.duration <= 0) {  // endless loops of nothing: one play
    End(s, true);
    return;
  }
  int64_t play = static_cast<int64_t>(std::floor(s.elapsed / s.duration));
  Write(s, play, (s.elapsed - static_cast<double>(play) * s.duration) / s.duration);
  if (s.alive && s.on_update) s.on_update();
}

void Scheduler::Begin(Slot& s) {
  s.started = true;
  if (s.get) s.start = s.get();
  if (s.kind == ValueKind::Rotation) {
    engine::Vector3 a = engine::EulerAngles(s.start.q);
    engine::Vector3 b = engine::EulerAngles(s.end.q);
    s.start.f[0] = a.x; s.start.f[1] = a.y; s.start.f[2] = a.z;
    s.end.f[0] = Nearest(a.x, b.x); s.end.f[1] = Nearest(a.y, b.y); s.end.f[2] = Nearest(a.z, b.z);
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
      float v = static_cast<float>(s.start.f[0] + (static_cast<double>(s.end.f[0]) - s.start.f[0]) * e);
      if (s.set_float) s.set_float(v);
      else if (s.set) s.set(Value::Of(v));
      return;
    }
    case ValueKind::Int: {
      double change = static_cast<double>(s.end.i[0]) - s.start.i[0];
      double v = s.start.i[0] + std::round(change * e);
      if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
      if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
      int32_t iv = static_cast<int32_t>(v);
      if (s.set_int) s.set_int(iv);
      else if (s.set) s.set(Value::Of(iv));
      return;
    }
    default: break;
  }
  int n = s.kind == ValueKind::Vector2 ? 2 : s.kind == ValueKind::Vector4 ? 4 : 3;
  Value v;
  for (int k = 0; k < n; ++k) {
    v.f[k] = static_cast<float>(s.start.f[k] + (static_cast<double>(s.end.f[k]) - s.start.f[k]) * e);
  }
  if (s.kind == ValueKind::Rotation) v.q = engine::Euler(v.f[0], v.f[1], v.f[2]);
  if (s.set) s.set(v);
}

void Scheduler::End(Slot& s, bool complete) {
  if (!s.alive || s.ending) return;
  s.ending = true;
  if (complete) {
    if (!s.started) Begin(s);
    if (s.alive) {
      int64_t last = s.loops > 0 ? s.loops - 1
                                 : (s.duration > 0 ? static_cast<int64_t>(s.elapsed / s.duration) : 0);
      Write(s, last, 1.0);
    }
    if (s.alive && s.on_update) s.on_update();
    if (!s.alive) return;  // an action ended it
  }
  // Ended before the completion action runs, so that the action sees the tween gone.
  s.alive = false;
  --active_count_;
  dead_.push_back(s.index);
  if (complete && s.on_complete) s.on_complete();
}

void Scheduler::Recycle() {
  // Dropping callables may run destructors that call back in; they find a busy scheduler.
  ++busy_;
  while (!dead_.empty()) {
    Slot& s = SlotAt(dead_.back());
    dead_.pop_back();
    s.set_float = nullptr;
    s.set_int = nullptr;
    s.set = nullptr;
    s.get = nullptr;
    s.on_complete = nullptr;
    s.on_update = nullptr;
    s.target = nullptr;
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
