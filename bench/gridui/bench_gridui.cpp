// Grid UI countdowns against their references, measured side by side in one run (rounds
// alternate, best round of each counts), with 500 labels of the sample package on the map,
// each counting down to its own server second:
//
//   1. A client frame (engine frame and the client's frame step) in which no new second
//      starts, with the 500 labels placed and registered, against the same frame with no
//      labels. Goal: at most 1.05× — between seconds the countdowns cost nothing.
//   2. The per-second step: every registered label's text rewritten once, in ms (not a ratio),
//      against the 16.7 ms of a frame at 60 Hz; also shown per label.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "client/config/GCHelp.h"
#include "client/core/GCTime.h"
#include "client/worldmap/GridUIMgr.h"
#include "client/worldmap/View.h"
#include "client/worldmap/ViewMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/ui/UIPackage.h"

#include "bench/support/BenchTiming.h"

namespace {

using bench::Nanos;
using bench::ClientFrame;

constexpr int kLabels = 500;
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 2000;
constexpr int kStepsPerRound = 20;
constexpr int32_t kNow = 1700000000;

// The best time of a frame batch of engine that starts no new second; a batch that does is
// measured again.
double BatchNanos(engine::Engine& engine) {
  for (;;) {
    const int32_t second = GCTime::Instance().ClientUpSecond();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) engine.Frame();
    auto t1 = std::chrono::steady_clock::now();
    if (GCTime::Instance().ClientUpSecond() == second) return Nanos(t0, t1) / kFramesPerRound;
  }
}

}  // namespace

int main() {
  // A step of 10 µs a frame: a new second comes every 100,000 frames.
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 100000);
  GCTime::Instance().Start();
  GCTime::Instance().SetServerUnixTime(kNow);
  WorldMapMgr& map = WorldMapMgr::Instance();
  map.Init(600, 10);
  if (!ui::UIPackage::AddPackage(std::string(GC_BINARY_DIR) + "/game_ui/grid_ui.bytes")) {
    std::fprintf(stderr, "bench_gridui: no sample label package in %s/game_ui\n", GC_BINARY_DIR);
    return 1;
  }
  GridUIMgr& mgr = GridUIMgr::Instance();
  mgr.GridUIPackageName = "grid_ui";
  mgr.RemainingTimeName = "time";
  mgr.CountDownFormatTemp = "{0:D2}:{1:D2}:{2:D2}";
  const int32_t city = GCHelp::Instance().RegisterStringId("city_label");

  // The labels live in the default scene; the reference is a scene with the frame step only.
  engine::Scene bare_scene;
  engine::Engine bare_engine(bare_scene);
  bare_scene.CreateGameObject("Boot")->AddComponent<ClientFrame>();
  engine::Engine& labelled_engine = engine::Engine::Instance();  // runs engine::Scene::Instance()
  engine::Scene::Instance().CreateGameObject("Boot")->AddComponent<ClientFrame>();
  for (int i = 0; i < kLabels; ++i) {
    const int32_t grid_x = i % 100, grid_y = (i / 100) * 10;
    View* view = ViewMgr::Instance().AddView(map.GridToView(grid_x), map.GridToView(grid_y));
    if (!view) view = ViewMgr::Instance().GetView(map.GridToView(grid_x), map.GridToView(grid_y));
    view->AddGridUI(grid_x, grid_y, city, 0, 0, kNow + 3600 + 7 * i, i % 8);
  }
  labelled_engine.Frame();  // billboards turn their labels and leave
  bare_engine.Frame();
  if (mgr.TimeGridUICnt() != size_t(kLabels)) {
    std::fprintf(stderr, "bench_gridui: %zu countdowns registered, not %d\n", mgr.TimeGridUICnt(), kLabels);
    return 1;
  }

  double bare_ns = 1e300, labelled_ns = 1e300, step_ns = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    bare_ns = std::min(bare_ns, BatchNanos(bare_engine));
    labelled_ns = std::min(labelled_ns, BatchNanos(labelled_engine));
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kStepsPerRound; ++i) {
      // A server second further each step, so every text really changes.
      GCTime::Instance().SetServerUnixTime(kNow + round * kStepsPerRound + i + 1);
      mgr.CallPerSecond();
    }
    auto t1 = std::chrono::steady_clock::now();
    step_ns = std::min(step_ns, Nanos(t0, t1) / kStepsPerRound);
  }

  std::printf("grid UI countdowns, %d labels of the sample package, %zu scene objects\n", kLabels,
              engine::Scene::Instance().ObjectCount());
  std::printf("  client frame, no labels, ns          : %10.0f\n", bare_ns);
  std::printf("  client frame, labels, no new second  : %10.0f   ratio %.3f\n", labelled_ns,
              labelled_ns / bare_ns);
  std::printf("  per-second step over all labels, ms  : %10.3f   (%.0f ns a label; a frame is 16.7 ms)\n",
              step_ns / 1e6, step_ns / kLabels);
  std::printf("result: gridui_frame_between_seconds %.3f\n", labelled_ns / bare_ns);
  std::printf("result: gridui_second_step_ms %.3f\n", step_ns / 1e6);
  return 0;
}
