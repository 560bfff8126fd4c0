// One engine frame over 10,000 working components against a plain loop of 10,000 virtual
// calls on 10,000 separately allocated objects, measured side by side in one run (rounds
// alternate, best round of each counts). Two scenes: in one the components override Update
// with the same one-line body as the reference; in the other each object carries a component
// that does that work in LateUpdate beside two idle components that override no hook at all,
// so the frame shows what idle components cost when they share objects with working ones
// (nothing, once they left the lists after their first frame). The frame figure is the whole
// frame: clock, input, start list, Update, LateUpdate, destroys. Working components pay a
// flag test per call and objects larger than the reference's (they live in their own
// storage, in creation order, so the walk stays sequential).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"

#include "bench/support/BenchTiming.h"

namespace {

using bench::Nanos;

constexpr int kObjects = 10000;
constexpr int kFramesPerRound = 200;
constexpr int kRounds = 15;

struct Base {
  virtual ~Base() = default;
  virtual void Update() = 0;
};
struct Counter : Base {
  int64_t n = 0;
  void Update() override { ++n; }
};

class Counting : public engine::Copyable<Counting> {
 public:
  int64_t n = 0;

 protected:
  void Update() override { ++n; }
};

class LateCounting : public engine::Copyable<LateCounting> {
 public:
  int64_t n = 0;

 protected:
  void LateUpdate() override { ++n; }
};

class Idle : public engine::Copyable<Idle> {};

struct Figures {
  double reference = 1e300, counting = 1e300, idle = 1e300;
};

}  // namespace

int main() {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);

  std::vector<std::shared_ptr<Base>> plain;
  for (int i = 0; i < kObjects; ++i) plain.push_back(std::make_shared<Counter>());

  // Two separate scenes so that each frame runs only its own kind.
  engine::Scene counting_scene, idle_scene;
  engine::Engine counting_engine(counting_scene), idle_engine(idle_scene);
  std::vector<std::shared_ptr<Counting>> counters;
  std::vector<std::shared_ptr<LateCounting>> late_counters;
  for (int i = 0; i < kObjects; ++i) {
    counters.push_back(counting_scene.CreateGameObject("c")->AddComponent<Counting>());
    auto object = idle_scene.CreateGameObject("i");
    object->AddComponent<Idle>();
    late_counters.push_back(object->AddComponent<LateCounting>());
    object->AddComponent<Idle>();
  }
  counting_engine.Frame();  // starts
  idle_engine.Frame();

  Figures f;
  bench::StayOnThisProcessor stay;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFramesPerRound; ++frame)
      for (const auto& p : plain) p->Update();
    auto t1 = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFramesPerRound; ++frame) counting_engine.Frame();
    auto t2 = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFramesPerRound; ++frame) idle_engine.Frame();
    auto t3 = std::chrono::steady_clock::now();
    f.reference = std::min(f.reference, Nanos(t0, t1) / kFramesPerRound);
    f.counting = std::min(f.counting, Nanos(t1, t2) / kFramesPerRound);
    f.idle = std::min(f.idle, Nanos(t2, t3) / kFramesPerRound);
  }

  // The work was done: every counter ran once per frame.
  int64_t expected = 1 + static_cast<int64_t>(kRounds) * kFramesPerRound;
  auto all_ran = [expected](const auto& list) {
    for (const auto& c : list)
      if (c->n != expected) {
        std::printf("engine frame skipped components (%lld runs, want %lld)\n",
                    static_cast<long long>(c->n), static_cast<long long>(expected));
        return false;
      }
    return true;
  };
  if (!all_ran(counters) || !all_ran(late_counters)) return 1;

  std::printf("frame driver, %d components, ns per frame (best of %d rounds of %d frames)\n",
              kObjects, kRounds, kFramesPerRound);
  std::printf("  plain loop of virtual calls : %10.0f\n", f.reference);
  std::printf("  engine frame, Update        : %10.0f   ratio %.2f\n", f.counting,
              f.counting / f.reference);
  std::printf("  engine frame, LateUpdate beside 2 idle components per object: %10.0f   ratio %.2f\n",
              f.idle, f.idle / f.reference);
  std::printf("result: engine_frame_update %.3f\n", f.counting / f.reference);
  std::printf("result: engine_frame_idle_beside_work %.3f\n", f.idle / f.reference);
  return 0;
}
