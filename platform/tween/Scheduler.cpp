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

// What a step of a float tween reads, in one cache line; what starts, ends, actions and the
// other kinds need lives in the slot's Cold twin, so that a frame over many tweens walks as
// little memory as it can.
struct alignas(64) Scheduler::Slot {
  Slot()
      : alive(false), started(false), ignore_time_scale(false), ending(false), has_update(false) {}

  // Seconds of play a frame step gives the tween.
  double StepLength(double dt, double unscaled_dt) const {
    return (ignore_time_scale ? unscaled_dt : dt) * speed;
  }
  // Frame steps and durations come as floats: five steps of 0.02 fall short of 0.1 by a few
  // nanoseconds. A play ends within a millionth of its duration, so it ends on the frame its
  // time says rather than one frame late.
  bool PlayEndsAt(double at) const { return at + 1e-6 * duration >= duration; }

  double local = 0;         // seconds into the play under way
  double inv_duration = 0;  // 1 / duration, 0 for none
  int64_t play = 0;         // plays finished since the delay ended
  float* dst = nullptr;     // the field a FloatTo tween stores into
  union Scalar {            // start and end of Float and Int tweens; the rest keep theirs cold
    float f;
    int32_t i;
  } from{}, to{};
  float delay_left = 0;
  float duration = 0;
  float speed = 1;
  int32_t loops = 1;
  uint32_t generation = 0;  // of the tween in it; 0 while free
  uint8_t ease = static_cast<uint8_t>(Ease::Linear);
  uint8_t loop_type = static_cast<uint8_t>(LoopType::Restart);
  ValueKind kind = ValueKind::Float;
  bool alive : 1;
  bool started : 1;         // the delay is over and the start value is known
  bool ignore_time_scale : 1;
  bool ending : 1;          // inside End: its own actions cannot end it twice
  bool has_update : 1;
};

struct Scheduler::Cold {
  const void* target = nullptr;
  float from[4] = {0, 0, 0, 0};  // vector kinds; a rotation's Euler angles once started
  float to[4] = {0, 0, 0, 0};
  engine::Quaternion start_q{1, 0, 0, 0}, end_q{1, 0, 0, 0};  // Rotation, until started
  std::function<void(int32_t)> set_int;
  Setter set;
  Getter get;
  Action on_complete;
  Action on_update;
};

// A run of slots, parts side by side: a float step reads its slot's hot line and, with a
// setter callable, the callable (two to a line), never the cold twin.
struct Scheduler::Chunk {
  Slot hot[kChunkSize];
  std::function<void(float)> set_float[kChunkSize];
  Cold cold[kChunkSize];
};

namespace {

uint32_t IndexOf(Id id) { return static_cast<uint32_t>(id & 0xffffffffu); }

bool IsScalar(ValueKind kind) { return kind == ValueKind::Float || kind == ValueKind::Int; }

float Lerp(float from, float to, double e) {
  return static_cast<float>(from + (static_cast<double>(to) - from) * e);
}

}  // namespace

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
  static_assert(sizeof(Slot) == 64, "what a float step reads should fit one cache line");
  return chunks_[index >> kChunkBits]->hot[index & (kChunkSize - 1)];
}

Scheduler::Cold& Scheduler::ColdAt(uint32_t index) const {
  return chunks_[index >> kChunkBits]->cold[index & (kChunkSize - 1)];
}

std::function<void(float)>& Scheduler::FloatSetterAt(uint32_t index) const {
  return chunks_[index >> kChunkBits]->set_float[index & (kChunkSize - 1)];
}

void Scheduler::Load(Slot& s, uint32_t index, const Value& start, const Value& end) {
  if (IsScalar(s.kind)) {
    s.from.i = start.i[0];  // the bits, whichever of float and int the kind reads
    s.to.i = end.i[0];
    return;
  }
  Cold& c = ColdAt(index);
  if (s.kind == ValueKind::Rotation) {
    c.start_q = start.q;
    c.end_q = end.q;
    return;
  }
  for (int k = 0; k < 4; ++k) {
    c.from[k] = start.f[k];
    c.to[k] = end.f[k];
  }
}

Scheduler::Slot* Scheduler::Find(Id id) const {
  uint32_t index = IndexOf(id);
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
    chunks_.emplace_back(new Chunk());
    for (uint32_t i = kChunkSize; i-- > 0;) free_.push_back(capacity_ + i);
    capacity_ += kChunkSize;
  }
  if (running_.capacity() < count) running_.reserve(count);
  if (dead_.capacity() < count) dead_.reserve(count);
}

uint32_t Scheduler::Make(ValueKind kind, const Value& start, const Value& end, float duration) {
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
  s.ease = static_cast<uint8_t>(Ease::Linear);
  s.loop_type = static_cast<uint8_t>(LoopType::Restart);
  s.loops = 1;
  s.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
  s.speed = 1;
  s.delay_left = 0;
  s.local = 0;
  s.play = 0;
  s.inv_duration = s.duration > 0 ? 1.0 / s.duration : 0;
  s.has_update = false;
  s.dst = nullptr;
  ColdAt(index).target = nullptr;
  Load(s, index, start, end);
  running_.push_back({index, s.generation});
  ++active_count_;
  return index;
}

Id Scheduler::Start(ValueKind kind, const Value& start, const Value& end, float duration,
                    Setter set) {
  uint32_t index = Make(kind, start, end, duration);
  ColdAt(index).set = std::move(set);
  return IdOf(index);
}

Id Scheduler::StartFrom(ValueKind kind, Getter get, const Value& end, float duration,
                        Setter set) {
  uint32_t index = Make(kind, Value(), end, duration);
  ColdAt(index).set = std::move(set);
  ColdAt(index).get = std::move(get);
  return IdOf(index);
}

Id Scheduler::Float(float start, float end, float duration, std::function<void(float)> set) {
  uint32_t index = Make(ValueKind::Float, Value::Of(start), Value::Of(end), duration);
  FloatSetterAt(index) = std::move(set);
  return IdOf(index);
}

Id Scheduler::FloatTo(float* dst, float start, float end, float duration) {
  if (!dst) return 0;
  uint32_t index = Make(ValueKind::Float, Value::Of(start), Value::Of(end), duration);
  SlotAt(index).dst = dst;
  return IdOf(index);
}

Id Scheduler::Int(int32_t start, int32_t end, float duration, std::function<void(int32_t)> set) {
  uint32_t index = Make(ValueKind::Int, Value::Of(start), Value::Of(end), duration);
  ColdAt(index).set_int = std::move(set);
  return IdOf(index);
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
  s->ease = static_cast<uint8_t>(ease == Ease::Unset ? Ease::Linear : ease);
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
  s->loop_type = static_cast<uint8_t>(type);
  return true;
}

bool Scheduler::SetTarget(Id id, const void* target) {
  if (!Find(id)) return false;
  ColdAt(IndexOf(id)).target = target;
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
  if (!Find(id)) return false;
  ColdAt(IndexOf(id)).on_complete = std::move(action);
  return true;
}

bool Scheduler::OnUpdate(Id id, Action action) {
  Slot* s = Find(id);
  if (!s) return false;
  s->has_update = static_cast<bool>(action);
  ColdAt(IndexOf(id)).on_update = std::move(action);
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
  if (!Find(id)) return false;
  Cold& c = ColdAt(IndexOf(id));
  c.on_complete = Chain(std::move(c.on_complete), std::move(action));
  return true;
}

bool Scheduler::AppendOnUpdate(Id id, Action action) {
  Slot* s = Find(id);
  if (!s) return false;
  Cold& c = ColdAt(IndexOf(id));
  c.on_update = Chain(std::move(c.on_update), std::move(action));
  s->has_update = static_cast<bool>(c.on_update);
  return true;
}

bool Scheduler::IsActive(Id id) const { return Find(id) != nullptr; }

const void* Scheduler::TargetOf(Id id) const {
  return Find(id) ? ColdAt(IndexOf(id)).target : nullptr;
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
  End(*s, IndexOf(id), complete);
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
    End(s, e.index, complete);
    ++killed;
  }
  return killed;
}

namespace {

// Eased progress of a play, plays before it added for incremental loops.
inline double Eased(Ease ease, LoopType type, int64_t play, double progress) {
  double base = 0;  // whole plays added before this one (incremental loops)
  double p = progress;
  switch (type) {
    case LoopType::Restart: break;
    case LoopType::Yoyo: if (play & 1) p = 1 - progress; break;
    case LoopType::Incremental: base = static_cast<double>(play); break;
  }
  return Evaluate(ease, static_cast<float>(p)) + base;
}

}  // namespace

inline void Scheduler::StoreFloat(Slot& s, uint32_t index, float v) {
  if (s.dst) {
    *s.dst = v;
  } else if (auto& set_float = FloatSetterAt(index)) {
    set_float(v);
  } else if (Cold& c = ColdAt(index); c.set) {
    c.set(Value::Of(v));
  }
}

void Scheduler::Advance(float dt, float unscaled_dt) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (!(unscaled_dt >= 0) || !std::isfinite(unscaled_dt)) unscaled_dt = dt;
  Busy busy(*this);
  size_t count = running_.size();
  size_t kept = 0;
  // The pool's tables are held in locals and fetched again only after a step that may have
  // run outside code (which can start tweens and so grow them): the common step then reaches
  // its slot, and the ease dispatch that follows, in two loads.
  Entry* entries = running_.data();
  const std::unique_ptr<Chunk>* chunks = chunks_.data();
  for (size_t i = 0; i < count; ++i) {
    Entry e = entries[i];
    Slot& s = chunks[e.index >> kChunkBits]->hot[e.index & (kChunkSize - 1)];
    if (!s.alive || s.generation != e.generation) continue;
    // A float tween under way whose play does not end in this step: only its value changes.
    // A field tween with no update action runs no outside code at all and stays here.
    bool stepped = false;
    float value = 0;
    if (s.kind == ValueKind::Float && s.started && !s.ending && (s.loops < 0 || s.play < s.loops)) {
      double local = s.local + s.StepLength(dt, unscaled_dt);
      if (!s.PlayEndsAt(local)) {
        s.local = local;
        double eased = Eased(static_cast<Ease>(s.ease), static_cast<LoopType>(s.loop_type),
                             s.play, local * s.inv_duration);
        value = Lerp(s.from.f, s.to.f, eased);
        if (s.dst && !s.has_update) {
          *s.dst = value;
          entries[kept++] = e;
          continue;
        }
        stepped = true;
      }
    }
    try {
      if (stepped) {
        StoreFloat(s, e.index, value);
        if (s.has_update && s.alive) ColdAt(e.index).on_update();
      } else {
        Step(s, e.index, dt, unscaled_dt);
      }
    } catch (...) {
      LogStepFailure();
      s.ending = false;
      End(s, e.index, false);
    }
    entries = running_.data();
    chunks = chunks_.data();
    if (s.alive && s.generation == e.generation) entries[kept++] = e;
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

inline __attribute__((always_inline)) void Scheduler::Step(Slot& s, uint32_t index, double dt,
                                                           double unscaled_dt) {
  double step = s.StepLength(dt, unscaled_dt);
  if (!s.started) {
    if (s.delay_left > 0) {
      s.delay_left -= step;
      if (s.delay_left > 0) return;
      step = -s.delay_left;
      s.delay_left = 0;
    }
    Begin(s, index);
    if (!s.alive) return;
  }
  if (s.duration <= 0) {  // a play of no time, endless loops of it too: done at once
    End(s, index, true);
    return;
  }
  // Time is kept as whole plays and the time into the current one, so a step costs no
  // division in the common case.
  s.local += step;
  if (s.PlayEndsAt(s.local)) {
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
    End(s, index, true);
    return;
  }
  double progress = s.local * s.inv_duration;
  if (s.kind == ValueKind::Float) {
    double e =
        Eased(static_cast<Ease>(s.ease), static_cast<LoopType>(s.loop_type), s.play, progress);
    StoreFloat(s, index, Lerp(s.from.f, s.to.f, e));
  } else {
    Write(s, index, s.play, progress);
  }
  if (s.has_update && s.alive) ColdAt(index).on_update();
}

void Scheduler::Begin(Slot& s, uint32_t index) {
  s.started = true;
  Cold& c = ColdAt(index);
  if (c.get) {
    Value start = c.get();
    if (s.kind == ValueKind::Rotation) c.start_q = start.q;
    else if (IsScalar(s.kind)) s.from.i = start.i[0];
    else for (int k = 0; k < 4; ++k) c.from[k] = start.f[k];
  }
  if (s.kind == ValueKind::Rotation) {
    engine::Vector3 a = engine::EulerAngles(c.start_q);
    engine::Vector3 b = engine::EulerAngles(c.end_q);
    c.from[0] = a.x; c.from[1] = a.y; c.from[2] = a.z;
    c.to[0] = Nearest(a.x, b.x); c.to[1] = Nearest(a.y, b.y); c.to[2] = Nearest(a.z, b.z);
  }
}

void Scheduler::Write(Slot& s, uint32_t index, int64_t play, double progress) {
  double e = Eased(static_cast<Ease>(s.ease), static_cast<LoopType>(s.loop_type), play, progress);
  switch (s.kind) {
    case ValueKind::Float:
      StoreFloat(s, index, Lerp(s.from.f, s.to.f, e));
      return;
    case ValueKind::Int: {
      double change = static_cast<double>(s.to.i) - s.from.i;
      double v = s.from.i + std::round(change * e);
      if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
      if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
      int32_t iv = static_cast<int32_t>(v);
      Cold& c = ColdAt(index);
      if (c.set_int) c.set_int(iv);
      else if (c.set) c.set(Value::Of(iv));
      return;
    }
    default: break;
  }
  Cold& c = ColdAt(index);
  int n = s.kind == ValueKind::Vector2 ? 2 : s.kind == ValueKind::Vector4 ? 4 : 3;
  Value v;
  for (int k = 0; k < n; ++k) v.f[k] = Lerp(c.from[k], c.to[k], e);
  if (s.kind == ValueKind::Rotation) v.q = engine::Euler(v.f[0], v.f[1], v.f[2]);
  if (c.set) c.set(v);
}

void Scheduler::End(Slot& s, uint32_t index, bool complete) {
  if (!s.alive || s.ending) return;
  s.ending = true;
  if (complete) {
    if (!s.started) Begin(s, index);
    if (s.alive) {
      int64_t last = s.loops > 0 ? s.loops - 1
                                 : s.play;
      Write(s, index, last, 1.0);
    }
    if (s.alive && s.has_update) ColdAt(index).on_update();
    if (!s.alive) return;  // an action ended it
  }
  // Ended before the completion action runs, so that the action sees the tween gone.
  s.alive = false;
  --active_count_;
  dead_.push_back(index);
  if (complete) {
    if (Cold& c = ColdAt(index); c.on_complete) c.on_complete();
  }
}

void Scheduler::Recycle() {
  // Dropping callables may run destructors that call back in; they find a busy scheduler.
  ++busy_;
  while (!dead_.empty()) {
    uint32_t index = dead_.back();
    dead_.pop_back();
    Slot& s = SlotAt(index);
    Cold& c = ColdAt(index);
    s.dst = nullptr;
    s.has_update = false;
    FloatSetterAt(index) = nullptr;
    c.set_int = nullptr;
    c.set = nullptr;
    c.get = nullptr;
    c.on_complete = nullptr;
    c.on_update = nullptr;
    c.target = nullptr;
    free_.push_back(index);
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
