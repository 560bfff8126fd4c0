// The UI layer, measured side by side with its references in one run (rounds alternate,
// best round of each counts):
//   - hit testing clicks on a screen of 2,000 buttons in nested components (20 windows of 10
//     panels of 10 buttons) against a flat linear scan of the same 2,000 screen rectangles;
//     goal: at most 1x the scan (the hierarchy prunes what a click cannot reach);
//   - one frame of the UI layer with no input (the stage's frame step and the gesture
//     dispatcher) on that screen, against the 16.7 ms of a frame at 60 Hz; goal: at most 2 %;
//   - a virtual list of 10,000 items scrolled by one screen per frame: the objects it ever
//     creates against the rows that fit plus one.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "client/core/TouchInput.h"
#include "client/core/UIRootTouchHandler.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/ui/GList.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPackage.h"

#include "bench/support/BenchTiming.h"

namespace {

using bench::Nanos;

constexpr int kWindows = 20, kPanels = 10, kButtons = 10;
constexpr int kClicks = 20000;
constexpr int kRounds = 15;

struct Rect {
  float x0, y0, x1, y1;
  const void* who;
};

// Windows in a 5 x 4 grid of 260 x 180; panels in a 5 x 2 grid of 50 x 80; buttons in a
// 2 x 5 column of 24 x 14.
std::shared_ptr<ui::GComponent> BuildScreen(std::vector<Rect>* flat) {
  auto screen = std::make_shared<ui::GComponent>();
  screen->SetSize(1334, 750);
  for (int w = 0; w < kWindows; ++w) {
    auto window = std::make_shared<ui::GComponent>();
    float wx = 10 + (w % 5) * 264.0f, wy = 10 + (w / 5) * 184.0f;
    window->SetXY(wx, wy);
    window->SetSize(260, 180);
    for (int p = 0; p < kPanels; ++p) {
      auto panel = std::make_shared<ui::GComponent>();
      float px = 4 + (p % 5) * 51.0f, py = 8 + (p / 5) * 84.0f;
      panel->SetXY(px, py);
      panel->SetSize(50, 80);
      for (int b = 0; b < kButtons; ++b) {
        auto button = std::make_shared<ui::GButton>();
        float bx = 1 + (b % 2) * 25.0f, by = 2 + (b / 2) * 15.0f;
        button->SetXY(bx, by);
        button->SetSize(24, 14);
        panel->AddChild(button);
        float gx = wx + px + bx, gy = wy + py + by;
        flat->push_back({gx, gy, gx + 24, gy + 14, button.get()});
      }
      window->AddChild(panel);
    }
    screen->AddChild(window);
  }
  return screen;
}

const void* FlatScan(const std::vector<Rect>& rects, glm::vec2 p) {
  // Topmost first, as a flat list of what is drawn last on top.
  for (size_t k = rects.size(); k-- > 0;) {
    const Rect& r = rects[k];
    if (p.x >= r.x0 && p.y >= r.y0 && p.x < r.x1 && p.y < r.y1) return r.who;
  }
  return nullptr;
}

}  // namespace

int main() {
  engine::Application::Instance().screen_width = 1334;
  engine::Application::Instance().screen_height = 750;
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  ui::GRoot& root = ui::GRoot::inst();
  std::vector<Rect> flat;
  root.AddChild(BuildScreen(&flat));

  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> ux(0, 1334), uy(0, 750);
  std::vector<glm::vec2> clicks;
  for (int k = 0; k < kClicks; ++k) clicks.push_back({ux(rng), uy(rng)});

  // Both ways must find the same objects, or the figures compare different work.
  int hits = 0;
  for (const glm::vec2& c : clicks) {
    const void* a = root.HitTestAt(c);
    if (a != FlatScan(flat, c)) {
      std::printf("hit test and flat scan disagree at %.1f,%.1f\n", c.x, c.y);
      return 1;
    }
    hits += a != nullptr;
  }

  double scan = 1e300, tree = 1e300;
  uintptr_t sink = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (const glm::vec2& c : clicks) sink += reinterpret_cast<uintptr_t>(FlatScan(flat, c));
    auto t1 = std::chrono::steady_clock::now();
    for (const glm::vec2& c : clicks) sink += reinterpret_cast<uintptr_t>(root.HitTestAt(c));
    auto t2 = std::chrono::steady_clock::now();
    scan = std::min(scan, Nanos(t0, t1) / kClicks);
    tree = std::min(tree, Nanos(t1, t2) / kClicks);
  }
  std::printf("hit testing, %zu buttons in %d windows, ns per click (best of %d rounds of %d; %d hits)\n",
              flat.size(), kWindows, kRounds, kClicks, hits);
  std::printf("  flat scan of the rectangles : %10.1f\n", scan);
  std::printf("  hierarchy hit test          : %10.1f   ratio %.2f\n", tree, tree / scan);
  std::printf("result: ui_hit_test %.3f\n", tree / scan);

  // A frame of the UI layer with no input: the stage's step and the dispatcher's step.
  root.EnsureStage();
  engine::GameObject::Create("TouchInput")->AddComponent<TouchInput>();
  TouchInput::SetHandler(std::make_shared<UIRootTouchHandler>(), 0);
  engine::Engine& eng = engine::Engine::Instance();
  eng.Frame();
  double frame = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 1000; ++k) eng.Frame();
    auto t1 = std::chrono::steady_clock::now();
    frame = std::min(frame, Nanos(t0, t1) / 1000);
  }
  const double budget = 1e9 / 60;
  std::printf("UI layer frame with no input, ns (best of %d rounds of 1000 frames)\n", kRounds);
  std::printf("  frame at 60 Hz              : %10.0f\n", budget);
  std::printf("  engine frame with the UI    : %10.0f   share %.4f %%\n", frame,
              100 * frame / budget);
  std::printf("result: ui_idle_frame_percent %.4f\n", 100 * frame / budget);

  // A virtual list scrolled by one screen per frame.
  std::vector<ui::UIPackage::Item> items = {
      {ui::UIPackage::ItemType::Component, "row", R"({"extension": "button", "width": 300, "height": 68})", 0, 0}};
  ui::UIPackage::AddPackageFromBytes(ui::UIPackage::Encode("bench", items), "bench");
  auto list = std::make_shared<ui::GList>();
  list->SetSize(300, 750);
  list->defaultItem = "ui://bench/row";
  list->lineGap = 2;
  list->SetVirtual();
  int64_t rendered = 0;
  list->itemRenderer = ui::ListItemRenderer([&](int, std::shared_ptr<ui::GObject>) { ++rendered; });
  list->SetNumItems(10000);
  int most = list->numChildren();
  int frames = 0;
  for (float pos = 0; pos <= list->ContentSize(); pos += list->ViewSize(), ++frames) {
    list->SetScrollPos(pos);
    most = std::max(most, list->numChildren());
  }
  // Rows the screen shows (a part row counts), plus the one a scrolled offset uncovers.
  const int fit = static_cast<int>(std::ceil(750 / 70.0f));
  std::printf("virtual list of 10000 items, one screen per frame for %d frames\n", frames);
  std::printf("  rows on screen, plus one    : %10d\n", fit + 1);
  std::printf("  objects ever created        : %10lld   (most shown at once %d; %lld rows filled)\n",
              static_cast<long long>(list->itemPool().created()), most,
              static_cast<long long>(rendered));
  std::printf("result: ui_virtual_list_objects %.3f\n",
              static_cast<double>(list->itemPool().created()) / (fit + 1));
  if (list->itemPool().created() > fit + 1) {
    std::printf("  the virtual list created more than fits\n");
    return 1;
  }
  return sink == 42 ? 2 : 0;
}
