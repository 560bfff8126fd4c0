// 1,000 live march lines on the map, each with its line parts, a troop gliding on the shared free
// animation and a panel, measured side by side in one run (rounds alternate, best round of each
// counts):
//
//   1. A client frame (engine frame and the client's frame step) in which no new server second
//      begins and no line step is due, against the same frame of the same scene with the lines'
//      per-frame callbacks taken off the clock: what the live lines add to a quiet frame. Goal: at
//      most 1.2x. The troops' glides run in both (they are the tween scheduler's, not the lines').
//   2. For scale, the same quiet frame against an empty client frame (no lines, no troops).
//   3. The frame in which a new server second begins: every panel's countdown is rewritten.
//
// The clock runs at 100,000 frames a second so that a round of quiet frames stays inside one
// server second; a round that crosses one is measured again.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "client/animation/FreeAnimation.h"
#include "client/animation/GCAnimation.h"
#include "client/core/GCTime.h"
#include "client/worldmap/ArmyLine.h"
#include "client/worldmap/ArmyLineMgr.h"
#include "client/worldmap/GridUIMgr.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/LineRenderer.h"
#include "platform/ui/UIPackage.h"

#include "bench/support/BenchTemplates.h"
#include "bench/support/BenchTiming.h"

namespace {

using bench::Nanos;
using bench::ClientFrame;

constexpr int kLines = 1000;
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 2000;

// Frames of `engine` until one round of quiet frames fits in one server second; its ns per frame.
double QuietRound(engine::Engine& engine) {
  for (;;) {
    const int32_t second = GCTime::Instance().ServerUnixTime();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) engine.Frame();
    auto t1 = std::chrono::steady_clock::now();
    if (GCTime::Instance().ServerUnixTime() == second) return Nanos(t0, t1) / kFramesPerRound;
  }
}

}  // namespace

int main() {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 100000);
  GCTime::Instance().Start();
  // The lines, their troops' tweens and the free animation live in the current scene.
  engine::Scene& lines_scene = engine::Scene::Instance();
  engine::Engine& lines_engine = engine::Engine::Instance();
  engine::Scene empty_scene;
  engine::Engine empty_engine(empty_scene);
  empty_scene.CreateGameObject("Boot")->AddComponent<ClientFrame>();
  empty_engine.Frame();

  lines_scene.CreateGameObject("Boot")->AddComponent<ClientFrame>();
  lines_scene.CreateGameObject(GCAnimation::kFreeObjectName)->AddComponent<GCAnimation>();
  InstallTroopMotion();
  if (!ui::UIPackage::AddPackage(std::string(GC_BINARY_DIR) + "/game_ui/army_line.bytes")) {
    std::printf("the army-line panel package is missing\n");
    return 1;
  }
  ArmyLineMgr& mgr = ArmyLineMgr::Instance();
  mgr.UIPackage = "army_line";
  mgr.UIComponent = "army_panel";
  GridUIMgr::Instance().CountDownFormatTemp = "{0:D2}:{1:D2}:{2:D2}";
  auto line = engine::GameObject::CreateTemplate("line");
  line->AddComponent<engine::LineRenderer>();
  auto pass = engine::GameObject::CreateTemplate("pass");
  pass->AddComponent<engine::LineRenderer>();
  pass->transform().SetParent(&line->transform());
  mgr.RegColorIndexPrefabId(0, bench::TemplateId("-army/line", line));
  mgr.RegTroopPrefabId(0, bench::TemplateId("-army/troop", engine::GameObject::CreateTemplate("troop")));
  mgr.Init(bench::TemplateId("-army/destination", engine::GameObject::CreateTemplate("destination")),
           bench::TemplateId("-army/battle", engine::GameObject::CreateTemplate("battle")));

  GCTime::Instance().SetServerUnixTime(100000);
  for (int i = 0; i < kLines; ++i) {
    auto l = mgr.Add(i + 1);
    // Lines of 40 to 140 grids, an hour or more each: no step falls due in a second.
    l->fx = i % 600, l->fy = (i * 7) % 600;
    l->tx = (l->fx + 40 + i % 100) % 600, l->ty = l->fy;
    l->start_time = 100000 - 60, l->end_time = 100000 + 3600 + i;
    l->need_update_line = true;
    l->Reset();
  }
  lines_engine.Frame();  // billboards turn and leave, panels start

  GCTime& clock = GCTime::Instance();
  const Delegate<> with_lines = clock.update_driven;
  const Delegate<> without_lines = [&] {
    Delegate<> d = with_lines;
    for (const auto& [id, l] : mgr.army_line_dict)
      d -= Delegate<>(DelegateIdentity::Of(l.get(), &ArmyLine::Update), nullptr);
    return d;
  }();
  double lines_ns = 1e300, quiet_ref_ns = 1e300, empty_ns = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    clock.update_driven = with_lines;
    lines_ns = std::min(lines_ns, QuietRound(lines_engine));
    clock.update_driven = without_lines;
    quiet_ref_ns = std::min(quiet_ref_ns, QuietRound(lines_engine));
    clock.update_driven = Delegate<>();
    empty_ns = std::min(empty_ns, QuietRound(empty_engine));
  }
  clock.update_driven = with_lines;

  // 3. Frames in which a new server second begins: the frame step over the seconds' boundaries.
  double second_ns = 1e300;
  for (int round = 0; round < 5; ++round) {
    const int32_t second = clock.ServerUnixTime();
    double frame_ns = 0;
    while (clock.ServerUnixTime() == second) {
      auto t0 = std::chrono::steady_clock::now();
      lines_engine.Frame();
      frame_ns = Nanos(t0, std::chrono::steady_clock::now());
    }
    second_ns = std::min(second_ns, frame_ns);
  }

  std::printf("army march lines, %d live lines with troops and panels\n", kLines);
  std::printf("  empty client frame, ns                       : %10.0f\n", empty_ns);
  std::printf("  quiet frame, lines' callbacks off the clock  : %10.0f\n", quiet_ref_ns);
  std::printf("  quiet frame, lines live, ns                  : %10.0f   ratio %.3f (goal <= 1.2), %.2f to the"
              " empty frame\n",
              lines_ns, lines_ns / quiet_ref_ns, lines_ns / empty_ns);
  std::printf("  frame with a new server second, ms           : %10.3f\n", second_ns / 1e6);
  std::printf("result: armyline_quiet_frame %.3f\n", lines_ns / quiet_ref_ns);
  std::printf("result: armyline_quiet_frame_vs_empty %.3f\n", lines_ns / empty_ns);
  std::printf("result: armyline_second_frame_ms %.3f\n", second_ns / 1e6);
  return 0;
}
