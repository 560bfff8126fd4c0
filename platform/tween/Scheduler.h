// Value tweens on the engine's frame clock: a value goes from a start to an end over a
// duration, eased, after an optional delay, for one or more plays; every step writes the value
// through the tween's setter. One scheduler runs every tween of the process (UI moves, march
// lines, property animations, the battle), so a time-scale change or a kill by target acts on
// all of them alike.
//
//   auto& tw = tween::Scheduler::Instance();
//   tween::Id id = tw.Float(0.f, 1.f, 0.4f, [&](float v) { alpha = v; });
//   tw.SetEase(id, tween::Ease::OutBack);
//   tw.SetLoops(id, 2, tween::LoopType::Yoyo);
//   tw.SetTarget(id, card);                      // any address: kill by target finds it
//   tw.OnComplete(id, [] { ... });
//   tw.KillTarget(card, /*complete=*/false);
//
// Settings made in the frame a tween was created apply from its first step. Tweens advance
// once per frame, by the scaled frame step (engine::Time::DeltaTime), from a driver component
// on a kept scene object that the first tween creates; Advance(dt) is the same step for code
// and tests that drive time themselves. A tween made during a step starts with the next one.
//
// Steps: while the delay runs nothing is written. The first step after the delay reads the
// getter (when the tween has one) as its start value. Each step writes the value, then runs
// the update action; the step that reaches the end writes the final value, runs the update
// action, then the completion action, and the tween is gone. Loops: a negative count plays
// for ever, 0 and 1 play once. Restart starts every play from the start value; yoyo plays
// every second one backwards; incremental starts every play where the last one ended.
//
// Ids are never reused: an id whose tween is gone (completed or killed) is ignored by every
// call. Actions may create, set and kill tweens, the running one included.
//
// Storage: tweens live in a pool of slots that grows by doubling and is never shrunk; a step
// allocates nothing. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/tween/Ease.h"

namespace tween {

// 0 is no tween.
using Id = uint64_t;

enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };

// The loop type of a script number; unknown numbers give Restart.
LoopType LoopTypeFromNumber(int number);

// What a tween interpolates, and how.
enum class ValueKind : uint8_t {
  Float,       // one float
  Int,         // one 32-bit integer, the eased value rounded to the nearest integer
  Vector2,     // two floats
  Vector3,     // three floats
  Vector4,     // four floats (a colour: r, g, b, a)
  Rotation,    // a quaternion, turned from the start toward the Euler angles of the end by the
               // shorter way about each axis
};

// A tween's value. Int uses i[0]; Rotation uses q.
struct Value {
  union {
    float f[4];
    int32_t i[4];
  };
  engine::Quaternion q{1, 0, 0, 0};

  Value() : f{0, 0, 0, 0} {}
  static Value Of(float v) { Value x; x.f[0] = v; return x; }
  static Value Of(int32_t v) { Value x; x.i[0] = v; return x; }
  static Value Of(const engine::Vector2& v) { Value x; x.f[0] = v.x; x.f[1] = v.y; return x; }
  static Value Of(const engine::Vector3& v) {
    Value x; x.f[0] = v.x; x.f[1] = v.y; x.f[2] = v.z; return x;
  }
  static Value Of(const engine::Vector4& v) {
    Value x; x.f[0] = v.x; x.f[1] = v.y; x.f[2] = v.z; x.f[3] = v.w; return x;
  }
  static Value Of(const engine::Quaternion& v) { Value x; x.q = v; return x; }

  float AsFloat() const { return f[0]; }
  int32_t AsInt() const { return i[0]; }
  engine::Vector2 AsVector2() const { return {f[0], f[1]}; }
  engine::Vector3 AsVector3() const { return {f[0], f[1], f[2]}; }
  engine::Vector4 AsVector4() const { return {f[0], f[1], f[2], f[3]}; }
  const engine::Quaternion& AsRotation() const { return q; }
};

using Setter = std::function<void(const Value&)>;
using Getter = std::function<Value()>;
using Action = std::function<void()>;

class Scheduler {
 public:
  static Scheduler& Instance();
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // A tween of `kind` from `start` to `end` over `duration` seconds, linear, no delay, one
  // play. The setter gets every new value.
  Id Start(ValueKind kind, const Value& start, const Value& end, float duration, Setter set);
  // The same, the start read through `get` at the first step after the delay.
  Id StartFrom(ValueKind kind, Getter get, const Value& end, float duration, Setter set);

  // Typed short forms.
  Id Float(float start, float end, float duration, std::function<void(float)> set);
  Id Int(int32_t start, int32_t end, float duration, std::function<void(int32_t)> set);
  Id Vec2(const engine::Vector2& start, const engine::Vector2& end, float duration,
          std::function<void(const engine::Vector2&)> set);
  Id Vec3(const engine::Vector3& start, const engine::Vector3& end, float duration,
          std::function<void(const engine::Vector3&)> set);
  Id Vec4(const engine::Vector4& start, const engine::Vector4& end, float duration,
          std::function<void(const engine::Vector4&)> set);
  Id Rotate(const engine::Quaternion& start, const engine::Quaternion& end, float duration,
            std::function<void(const engine::Quaternion&)> set);

  // Settings; each returns false (and does nothing) for an id whose tween is gone.
  bool SetEase(Id id, Ease ease);
  bool SetDelay(Id id, float seconds);
  bool SetLoops(Id id, int loops, LoopType type = LoopType::Restart);
  bool SetTarget(Id id, const void* target);
  // Multiplies the frame step for this tween (0 holds it); negative reads as 0.
  bool SetSpeed(Id id, float speed);
  // Advance by the unscaled frame step instead of the scaled one.
  bool SetIgnoreTimeScale(Id id, bool ignore);
  bool OnComplete(Id id, Action action);
  bool OnUpdate(Id id, Action action);

  // Stops the tween. With `complete` it first jumps to its final value (the end of its last
  // play; for endless loops the end of the play under way), writes it, and runs its update
  // and completion actions. False when the id's tween is gone.
  bool Kill(Id id, bool complete = false);
  // Kill for every tween whose target is `target`; the number killed. Null matches nothing.
  int KillTarget(const void* target, bool complete = false);

  bool IsActive(Id id) const;
  // Whether any tween of `target` is running (its delay counts as running).
  bool IsTweening(const void* target) const;
  const void* TargetOf(Id id) const;
  int ActiveCount() const { return active_count_; }

  // One step of every tween by `dt` seconds (scaled time; `unscaled_dt` for tweens that ignore
  // the time scale, equal to dt when omitted).
  void Advance(float dt, float unscaled_dt = -1);
  // Makes room for `count` tweens, so that starting them allocates no slot storage.
  void Reserve(size_t count);

 private:
  struct Slot;
  struct Entry {
    uint32_t index;
    uint32_t generation;
  };
  class Busy;  // scope in which actions may run: slots die now, are recycled at its end

  Slot& SlotAt(uint32_t index) const;
  Slot* Find(Id id) const;
  Slot& Make(ValueKind kind, const Value& start, const Value& end, float duration);
  Id IdOf(uint32_t index) const;
  void Step(Slot& s, double dt, double unscaled_dt);
  void Begin(Slot& s);
  void Write(Slot& s, int64_t play, double progress);
  void End(Slot& s, bool complete);
  void Recycle();
  void Compact();
  void EnsureDriver();

  // Slots live in fixed chunks, so a slot never moves while one of its actions runs.
  std::vector<std::unique_ptr<Slot[]>> chunks_;
  uint32_t capacity_ = 0;
  std::vector<uint32_t> free_;     // recycled slot indices
  std::vector<uint32_t> dead_;     // ended inside a busy scope, recycled at its end
  std::vector<Entry> running_;     // in start order; entries of ended tweens are skipped
  int active_count_ = 0;
  int busy_ = 0;
  uint32_t next_generation_ = 1;
  bool has_driver_ = false;
};

}  // namespace tween
