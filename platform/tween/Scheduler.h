// Value tweens on the engine's frame clock: a value goes from a start to an end over a
// duration, eased, after an optional delay, for one or more plays; every step writes the value
// through the tween's setter (or into its field). One scheduler runs every tween of the process
// (UI moves, march lines, property animations, the battle), so a time-scale change or a kill by
// target acts on all of them alike.
//
//   auto& tw = tween::Scheduler::Instance();
//   tween::Id id = tw.Float(0.f, 1.f, 0.4f, [&](float v) { alpha = v; });
//   tw.SetEase(id, tween::Ease::OutBack);
//   tw.SetLoops(id, 2, tween::LoopType::Yoyo);
//   tw.SetTarget(id, card);                      // any address: kill by target finds it
//   tw.OnComplete(id, [] { ... });
//   tw.KillTarget(card, /*complete=*/false);
//   tw.FloatTo(&glyph.alpha, 1.f, 0.f, 0.2f);    // writes the field itself: no setter call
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
// call. Actions may create, set and kill tweens, the running one included. A setter or action
// that throws during Advance is logged (engine::Debug) and that tween is killed; from Kill and
// KillTarget the exception reaches the caller.
//
// Storage: tweens live in a pool of slots that grows by doubling and is never shrunk; a step
// allocates nothing. What a float step reads fits one cache line per tween. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Properties.h"
#include "platform/tween/Ease.h"

namespace tween {

// 0 is no tween.
using Id = uint64_t;

enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };

// The loop type of a script number; unknown numbers give Restart.
LoopType LoopTypeFromNumber(int number);

// What a tween interpolates: the value kinds of the property registry. Int tweens round the
// eased value to the nearest integer; Rotation tweens turn from the start toward the Euler
// angles of the end by the shorter way about each axis.
using ValueKind = engine::ValueKind;
using Value = engine::PropertyValue;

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
  // A float tween that stores every value in *dst instead of calling a setter: the cheapest
  // tween there is, for a plain field. Whoever owns *dst ends the tween (Kill, KillTarget)
  // before the field goes away. A null dst starts nothing and gives 0.
  Id FloatTo(float* dst, float start, float end, float duration);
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
  // The same, run after the action the tween has (a second user of one tween).
  bool AppendOnComplete(Id id, Action action);
  bool AppendOnUpdate(Id id, Action action);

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
  struct Cold;
  struct Chunk;
  struct Entry {
    uint32_t index;
    uint32_t generation;
  };
  class Busy;  // scope in which actions may run: slots die now, are recycled at its end

  Slot& SlotAt(uint32_t index) const;
  Cold& ColdAt(uint32_t index) const;
  std::function<void(float)>& FloatSetterAt(uint32_t index) const;
  void Load(Slot& s, uint32_t index, const Value& start, const Value& end);
  Slot* Find(Id id) const;
  uint32_t Make(ValueKind kind, const Value& start, const Value& end, float duration);
  Id IdOf(uint32_t index) const;
  void Step(Slot& s, uint32_t index, double dt, double unscaled_dt);
  void Begin(Slot& s, uint32_t index);
  void Write(Slot& s, uint32_t index, int64_t play, double progress);
  void StoreFloat(Slot& s, uint32_t index, float v);
  void End(Slot& s, uint32_t index, bool complete);
  void Recycle();
  void Compact();
  void EnsureDriver();

  // Slots live in fixed chunks, so a slot never moves while one of its actions runs.
  std::vector<std::unique_ptr<Chunk>> chunks_;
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
