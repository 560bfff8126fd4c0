// 64,000 float tweens advanced per frame against a plain loop computing the same eased values
// into an array, side by side in one run (rounds alternate, the best round of each counts);
// every allocation of the program is counted, and the frames must make none. Goal: at most
// 1.5x the plain loop, 0 bytes per frame. The tweens store into their fields, as UI fades do;
// the same tweens with a setter callable each are timed beside them. Published figures for the best engine tween
// libraries are about 0.6 ms per frame for 64,000 tweens on a desktop core.
//
// Second pair: setting a Transform property through the property registry, name resolved
// once, against calling the same setter directly. "position" is the world position (its
// setter walks the parent chain); "localPosition" is a plain store, where the registry's
// indirect call is all there is to measure. Goal: at most 1.5x.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Properties.h"
#include "platform/engine/Transform.h"
#include "platform/tween/Scheduler.h"

#include "bench/support/BenchTiming.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

using bench::Nanos;
std::atomic<long> g_allocs{0};
std::atomic<long> g_bytes{0};
}  // namespace
void* operator new(std::size_t n) {
  ++g_allocs;
  g_bytes += static_cast<long>(n);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kTweens = 64000;
constexpr int kFramesPerRound = 100;
constexpr int kRounds = 9;
constexpr float kDt = 1.f / 60;

// What the plain loop keeps per value: the same fields a tween needs, in arrays.
struct Plain {
  std::vector<double> elapsed;
  std::vector<float> duration, start, end;
  std::vector<tween::Ease> ease;
  std::vector<float> out;

  void Frame(float dt) {
    for (size_t i = 0; i < out.size(); ++i) {
      elapsed[i] += dt;
      double play = std::floor(elapsed[i] / duration[i]);
      double p = (elapsed[i] - play * duration[i]) / duration[i];
      double e = tween::Evaluate(ease[i], static_cast<float>(p));
      out[i] = static_cast<float>(start[i] + (static_cast<double>(end[i]) - start[i]) * e);
    }
  }
};

void BenchTweens() {
  // The field form (what UI fades use) is the measured one; the setter-callable form runs in
  // the same rounds on a second scheduler, for the figure beside it.
  tween::Scheduler tw, tw_setter;
  tw.Reserve(kTweens);
  tw_setter.Reserve(kTweens);
  std::vector<float> out(kTweens), out_setter(kTweens);
  Plain plain;
  for (int i = 0; i < kTweens; ++i) {
    float d = 0.5f + (i % 11) * 0.1f;
    tween::Ease e = tween::EaseFromNumber(1 + i % (tween::kEaseCount - 1));
    float* slot = &out_setter[i];
    tween::Id id = tw.FloatTo(&out[i], 0, 100, d);
    tw.SetEase(id, e);
    tw.SetLoops(id, -1);
    id = tw_setter.Float(0, 100, d, [slot](float v) { *slot = v; });
    tw_setter.SetEase(id, e);
    tw_setter.SetLoops(id, -1);
    plain.elapsed.push_back(0);
    plain.duration.push_back(d);
    plain.start.push_back(0);
    plain.end.push_back(100);
    plain.ease.push_back(e);
  }
  plain.out.assign(kTweens, 0);

  double best_tw = 1e300, best_plain = 1e300, best_setter = 1e300;
  long allocs = 0, bytes = 0;
  bench::StayOnThisProcessor stay;
  for (int r = 0; r < kRounds; ++r) {
    long a0 = g_allocs, b0 = g_bytes;
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFramesPerRound; ++f) tw.Advance(kDt);
    auto t1 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFramesPerRound; ++f) tw_setter.Advance(kDt);
    auto t2 = std::chrono::steady_clock::now();
    allocs += g_allocs - a0;
    bytes += g_bytes - b0;
    for (int f = 0; f < kFramesPerRound; ++f) plain.Frame(kDt);
    auto t3 = std::chrono::steady_clock::now();
    best_tw = std::min(best_tw, Nanos(t0, t1) / kFramesPerRound);
    best_setter = std::min(best_setter, Nanos(t1, t2) / kFramesPerRound);
    best_plain = std::min(best_plain, Nanos(t2, t3) / kFramesPerRound);
  }
  // All computed the same values: a check that the loops did the same work.
  double diff = 0;
  for (int i = 0; i < kTweens; ++i) {
    diff = std::max(diff, std::fabs(double(out[i]) - plain.out[i]));
    diff = std::max(diff, std::fabs(double(out_setter[i]) - plain.out[i]));
  }
  std::printf("64000 float tweens per frame: %.3f ms; plain loop %.3f ms; ratio %.2f\n",
              best_tw / 1e6, best_plain / 1e6, best_tw / best_plain);
  std::printf("the same with a setter callable each: %.3f ms; ratio %.2f\n", best_setter / 1e6,
              best_setter / best_plain);
  std::printf("allocations during %d tween frames: %ld (%ld bytes); largest value difference %.2g\n",
              kRounds * kFramesPerRound, allocs, bytes, diff);
  std::printf("result: tween_64k %.3f\n", best_tw / best_plain);
  std::printf("result: tween_64k_setter %.3f\n", best_setter / best_plain);
  std::printf("result: tween_bytes_per_frame %.1f\n",
              static_cast<double>(bytes) / (kRounds * kFramesPerRound));
}

// Best nanoseconds per call of each of two loops, measured in alternating rounds.
template <class F, class G>
std::pair<double, double> BestNanosPerCall(int calls, F&& f, G&& g) {
  double best_f = 1e300, best_g = 1e300;
  for (int r = 0; r < kRounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) g(i);
    auto t2 = std::chrono::steady_clock::now();
    best_f = std::min(best_f, Nanos(t0, t1) / calls);
    best_g = std::min(best_g, Nanos(t1, t2) / calls);
  }
  return {best_f, best_g};
}

void BenchRegistry() {
  auto parent = engine::GameObject::CreateTemplate("Parent");
  auto child = engine::GameObject::CreateTemplate("Child");
  parent->transform().SetLocalPosition({1, 2, 3});
  parent->transform().SetLocalEulerAngles({0, 30, 0});
  child->transform().SetParent(&parent->transform(), false);
  engine::Transform& t = child->transform();
  auto& reg = engine::PropertyRegistry::Instance();
  constexpr int kCalls = 2000000;
  for (const char* name : {"position", "localPosition"}) {
    const engine::Property* p = reg.Find(typeid(engine::Transform), name);
    bool world = std::string(name) == "position";
    auto [via, direct] = BestNanosPerCall(
        kCalls,
        [&](int i) { p->Set(&t, engine::PropertyValue::Of(engine::Vector3(float(i & 1023), 0, 1))); },
        [&](int i) {
          engine::Vector3 v(float(i & 1023), 0, 1);
          if (world) t.SetPosition(v);
          else t.SetLocalPosition(v);
        });
    std::printf("set Transform.%s: registry %.2f ns, direct %.2f ns, ratio %.2f\n",
                name, via, direct, via / direct);
    std::printf("result: %s %.3f\n", world ? "registry_set_position" : "registry_set_local_position",
                via / direct);
  }
}

}  // namespace

int main() {
  BenchTweens();
  BenchRegistry();
  return 0;
}
