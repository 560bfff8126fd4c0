// The screen window against its references, measured side by side in one run (rounds
// alternate, best round of each counts), on a 600 × 600 map with V = 10 and a window of about
// 7 × 7 views (71 × 71 grids: the centre grid and 35 on each side), and ground tiles of
// 10 × 10 grids. Every grid holds ten grid objects: a type object and five decoration objects
// from the terrain (the most terrain gives a grid), and four objects that the game's views
// place, as scripts keep the 7 × 7 views around the centre view (a view that leaves is
// removed, one that enters is added and filled):
//
//   1. A client frame (engine frame and the client's frame step) with the map camera over an
//      unchanged centre grid, against the same frame with a camera that does not report, and
//      against an empty client frame. Goal: at most 1.1× of the empty frame.
//   2. The camera crossing one grid (one column of the window leaves, one enters; every tenth
//      crossing also a column of seven views), against rebuilding the whole window and its
//      views from the same, warm, pools. Goals: the mean crossing at most 0.2× of a rebuild,
//      and the costliest crossing (the one that swaps views) at most 2 ms of a 16.7 ms frame.
//   3. A pan across the whole map: grid editors and scene objects made after the pools have
//      grown to the window's size (goal 0).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>

#include "client/core/GCTime.h"
#include "client/worldmap/GridEditor.h"
#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/WorldMapCamera.h"
#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/ScreenMgr.h"
#include "client/worldmap/View.h"
#include "client/worldmap/ViewMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/MeshFilter.h"

#include "bench/support/BenchTemplates.h"
#include "bench/support/BenchTiming.h"

namespace {

using bench::Nanos;
using bench::ClientFrame;

constexpr int32_t kSide = 600;
constexpr int32_t kView = 10;
constexpr int32_t kHalf = 34;  // with ExtendRingCnt 1: 2 × 35 = 70 grids a side
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 2000;
constexpr int kCrossingsPerRound = 60;

// A camera component that reads its position each frame and reports it nowhere: what a
// camera costs the frame without the map.
class CameraOnly : public engine::Copyable<CameraOnly> {
 public:
  float sum = 0;

 protected:
  void LateUpdate() override { sum += game_object()->transform().Position().x; }
};

// What a game script does with its views as the camera moves: the 7 × 7 views around the
// centre grid's view exist, each with four objects on every grid (ring -1: they hide no
// terrain, so every grid keeps its six terrain objects too).
class ViewsAroundCentre {
 public:
  static constexpr int32_t kRing = 3;
  static constexpr int kObjectsPerGrid = 4;

  void SetTemplates(const int32_t (&ids)[kObjectsPerGrid]) { std::copy(ids, ids + kObjectsPerGrid, ids_); }
  int32_t TemplateOf(int i) const { return ids_[i]; }

  void Follow(int32_t grid_x, int32_t grid_y) {
    const int32_t vx = grid_x / kView, vy = grid_y / kView;
    if (vx == centre_x_ && vy == centre_y_) return;
    ViewMgr& views = ViewMgr::Instance();
    for (int32_t y = centre_y_ - kRing; centre_y_ >= 0 && y <= centre_y_ + kRing; ++y)
      for (int32_t x = centre_x_ - kRing; x <= centre_x_ + kRing; ++x)
        if (Exists(x, y) && !Near(x, y, vx, vy)) views.RemoveView(x, y);
    for (int32_t y = vy - kRing; y <= vy + kRing; ++y)
      for (int32_t x = vx - kRing; x <= vx + kRing; ++x)
        if (Exists(x, y) && !(centre_y_ >= 0 && Near(x, y, centre_x_, centre_y_))) Fill(views.AddView(x, y));
    centre_x_ = vx;
    centre_y_ = vy;
  }

 private:
  static bool Exists(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < kSide / kView && y < kSide / kView; }
  static bool Near(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    return std::abs(x - cx) <= kRing && std::abs(y - cy) <= kRing;
  }
  void Fill(View* view) {
    for (int32_t gy = view->ViewY() * kView; gy < (view->ViewY() + 1) * kView; ++gy)
      for (int32_t gx = view->ViewX() * kView; gx < (view->ViewX() + 1) * kView; ++gx)
        for (int i = 0; i < kObjectsPerGrid; ++i) view->AddGridObject(gx, gy, ids_[i], 2 + i, -1);
  }

  int32_t ids_[kObjectsPerGrid] = {};
  int32_t centre_x_ = -1, centre_y_ = -1;
};

ViewsAroundCentre& Views() {
  static ViewsAroundCentre views;
  return views;
}

void CentreOn(int32_t grid_x, int32_t grid_y) {
  WorldMapMgr::Instance().UpdateCameraPosition({grid_y * 2.0f + 1, 0, grid_x * 2.0f + 1});
  Views().Follow(grid_x, grid_y);
}

// A template per string id, each an object with a mesh filter, as terrain pieces are.
int32_t TemplateId(const std::string& path) {
  auto tmpl = engine::GameObject::CreateTemplate(path);
  tmpl->AddComponent<engine::MeshFilter>();
  return bench::TemplateId(path, std::move(tmpl));
}

// Every grid: a type object and a linked decoration of four quarters and a centre piece,
// six grid objects per grid, from eleven templates.
void FillTerrain() {
  GridEditorMgr& mgr = GridEditorMgr::Instance();
  mgr.grid_type_config.resize(size_t(kSide) * kSide);
  mgr.grid_decorate_config.resize(size_t(kSide) * kSide * 2);
  for (size_t i = 0; i < mgr.grid_type_config.size(); ++i) {
    mgr.grid_type_config[i] = uint8_t(1 + i % 4);
    const uint16_t code = 0x3000 | (i % 2);  // variant 0 or 1 in quarter 0
    mgr.grid_decorate_config[2 * i] = uint8_t(code);
    mgr.grid_decorate_config[2 * i + 1] = uint8_t(code >> 8);
  }
  for (int t = 1; t <= 4; ++t) mgr.RegGridTypeToStringID(t, TemplateId("-terrain/type" + std::to_string(t)));
  mgr.RegGridDecorateLink(3);
  for (int q = 0; q < 4; ++q)
    mgr.RegGridDecorateLinkToStringID((3 << 16) | (q << 8), TemplateId("-terrain/quarter" + std::to_string(q)));
  mgr.RegGridDecorateLinkToStringID((3 << 16) | 1, TemplateId("-terrain/quarter0b"));
  mgr.RegGridDecorateLinkExtraToStringID(3, TemplateId("-terrain/centre"));
  mgr.InitSurface(10, "-terrain/ground");
  int32_t placed[ViewsAroundCentre::kObjectsPerGrid];
  for (int i = 0; i < ViewsAroundCentre::kObjectsPerGrid; ++i) placed[i] = TemplateId("-unit/piece" + std::to_string(i));
  Views().SetTemplates(placed);
}

}  // namespace

int main() {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  WorldMapMgr& map = WorldMapMgr::Instance();
  ScreenMgr& screen = ScreenMgr::Instance();
  GridEditorMgr& editors = GridEditorMgr::Instance();
  map.Init(kSide, kView);
  map.screen_half_width_grid_cnt = kHalf;
  map.screen_half_height_grid_cnt = kHalf;
  FillTerrain();

  // 1. Unchanged centre: a frame with the camera report against an empty frame.
  engine::Scene empty_scene, camera_scene, bare_camera_scene;
  engine::Engine empty_engine(empty_scene), camera_engine(camera_scene), bare_camera_engine(bare_camera_scene);
  for (engine::Scene* scene : {&empty_scene, &camera_scene, &bare_camera_scene})
    scene->CreateGameObject("Boot")->AddComponent<ClientFrame>();
  auto camera = camera_scene.CreateGameObject("Camera");
  camera->AddComponent<WorldMapCamera>();
  camera->transform().SetPosition({301, 30, 301});
  auto bare_camera = bare_camera_scene.CreateGameObject("Camera");
  bare_camera->AddComponent<CameraOnly>();
  bare_camera->transform().SetPosition({301, 30, 301});
  camera_engine.Frame();
  empty_engine.Frame();
  bare_camera_engine.Frame();
  const int32_t window_grids = int32_t(screen.grid_editor_dict.size());
  double empty_ns = 1e300, camera_ns = 1e300, bare_camera_ns = 1e300;
  bench::StayOnThisProcessor stay;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) empty_engine.Frame();
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) bare_camera_engine.Frame();
    auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRound; ++i) camera_engine.Frame();
    auto t3 = std::chrono::steady_clock::now();
    empty_ns = std::min(empty_ns, Nanos(t0, t1) / kFramesPerRound);
    bare_camera_ns = std::min(bare_camera_ns, Nanos(t1, t2) / kFramesPerRound);
    camera_ns = std::min(camera_ns, Nanos(t2, t3) / kFramesPerRound);
  }

  // 2. Crossing one grid against rebuilding the window, both from warm pools.
  CentreOn(300, 300);
  const int32_t views_in_window = ViewMgr::Instance().ViewCnt();
  // Placed objects: the terrain's on the window's grids, the views' on their own grids.
  size_t terrain_objects = 0, view_objects = 0;
  const size_t window_grid_cnt = screen.grid_editor_dict.size();
  for (const auto& entry : screen.grid_editor_dict) {
    const GridEditor* editor = entry.second;
    terrain_objects += editor->GridTypeObject() != nullptr;
    for (const auto& slot : editor->grid_decorate_info) terrain_objects += slot.grid_object != nullptr;
  }
  for (const auto& entry : ViewMgr::Instance().view_dict) view_objects += size_t(entry.second->GridObjectCnt());
  double cross_ns = 1e300, worst_cross_ns = 1e300, rebuild_ns = 1e300;
  int32_t x = 150;
  for (int round = 0; round < kRounds; ++round) {
    // Back where the crossings left off (the rebuilds left the window far away), untimed.
    CentreOn(x, 300);
    double round_worst = 0;
    auto t0 = std::chrono::steady_clock::now();
    auto before = t0;
    for (int i = 0; i < kCrossingsPerRound; ++i) {
      CentreOn(++x, 300);
      auto after = std::chrono::steady_clock::now();
      round_worst = std::max(round_worst, Nanos(before, after));
      before = after;
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCrossingsPerRound; ++i) {
      // Far enough that no grid or view is shared: the whole window and its views are
      // released and built again.
      CentreOn(i % 2 ? 150 : 450, 100);
    }
    auto t2 = std::chrono::steady_clock::now();
    cross_ns = std::min(cross_ns, Nanos(t0, t1) / kCrossingsPerRound);
    worst_cross_ns = std::min(worst_cross_ns, round_worst);
    rebuild_ns = std::min(rebuild_ns, Nanos(t1, t2) / kCrossingsPerRound);
    if (x > 400) x = 150;
  }

  // 3. A pan over the whole map, row by row, after the pools have grown to the window's size.
  const size_t editors_before = editors.GridEditorCnt();
  const size_t objects_before = engine::Scene::Instance().ObjectCount();
  const size_t grid_objects = GridObjectMgr::Instance().GridObjectCnt();
  for (int32_t y = 0; y < kSide; y += 7)
    for (int32_t gx = 0; gx < kSide; ++gx) CentreOn(y % 14 ? kSide - 1 - gx : gx, y);
  const size_t made_during_pan = editors.GridEditorCnt() - editors_before;
  const size_t objects_made = engine::Scene::Instance().ObjectCount() - objects_before;

  std::printf("world map window, %d x %d map, V = %d, window %d grids\n", kSide, kSide, kView, window_grids);
  std::printf("  empty client frame, ns             : %10.0f\n", empty_ns);
  std::printf("  frame with a camera, no report, ns : %10.0f\n", bare_camera_ns);
  std::printf("  frame, centre grid unchanged, ns   : %10.0f   ratio %.2f, %.2f to the"
              " frame with a camera\n",
              camera_ns, camera_ns / empty_ns, camera_ns / bare_camera_ns);
  std::printf("  objects per grid: terrain %.2f on the window's %zu grids, views %.2f on their %d x %d grids\n",
              double(terrain_objects) / window_grid_cnt, window_grid_cnt,
              double(view_objects) / (views_in_window * kView * kView), views_in_window, kView * kView);
  std::printf("  rebuild whole window and views, ns : %10.0f\n", rebuild_ns);
  std::printf("  camera crosses one grid, mean, ns  : %10.0f   ratio %.3f\n", cross_ns,
              cross_ns / rebuild_ns);
  std::printf("  costliest crossing (views swap), ns: %10.0f   %.3f ms of 16.7\n", worst_cross_ns,
              worst_cross_ns / 1e6);
  std::printf("result: worldmap_frame_unchanged %.3f\n", camera_ns / empty_ns);
  std::printf("result: worldmap_cross_grid %.3f\n", cross_ns / rebuild_ns);
  std::printf("result: worldmap_cross_grid_ms %.3f\n", worst_cross_ns / 1e6);
  std::printf("  panning the map: grid editors made  : %10zu   (pool of %zu)\n", made_during_pan,
              editors_before);
  std::printf("  panning the map: scene objects made : %10zu   (%zu in the scene, %zu grid objects)\n",
              objects_made, objects_before, grid_objects);
  std::printf("result: worldmap_pan_editors_made %zu\n", made_during_pan);
  std::printf("result: worldmap_pan_objects_made %zu\n", objects_made);
  return made_during_pan == 0 && objects_made == 0 ? 0 : 1;
}
