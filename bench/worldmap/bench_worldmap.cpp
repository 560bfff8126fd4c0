// The screen window against its references, measured side by side in one run (rounds
// alternate, best round of each counts), on a 600 × 600 map with V = 10 and a window of about
// 7 × 7 views (71 × 71 grids: the centre grid and 35 on each side), every grid with a type
// object and five decoration objects (six grid objects, the most terrain gives a grid), and
// ground tiles of 10 × 10 grids:
//
//   1. A client frame (engine frame and the client's frame step) with the map camera over an
//      unchanged centre grid, against the same frame with a camera that does not report, and
//      against an empty client frame. Goal: at most 1.1× of the empty frame.
//   2. The camera crossing one grid (one column of the window leaves, one enters), against
//      rebuilding the whole window from the same, warm, pools. Goal: at most 0.2×, and at
//      most 2 ms of a 16.7 ms frame.
//   3. A pan across the whole map: grid editors made after the pool has grown to the
//      window's size (goal 0).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include <map>
#include <memory>
#include <string>

#include "client/config/GCHelp.h"
#include "client/core/GCTime.h"
#include "client/worldmap/GridObjectMgr.h"
#include "client/worldmap/TemplateSource.h"
#include "client/worldmap/WorldMapCamera.h"
#include "client/worldmap/GridEditorMgr.h"
#include "client/worldmap/ScreenMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/MeshFilter.h"

namespace {

constexpr int32_t kSide = 600;
constexpr int32_t kView = 10;
constexpr int32_t kHalf = 34;  // with ExtendRingCnt 1: 2 × 35 = 70 grids a side
constexpr int kRounds = 15;
constexpr int kFramesPerRound = 2000;
constexpr int kCrossingsPerRound = 60;

double Nanos(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

// A camera component that reads its position each frame and reports it nowhere: what a
// camera costs the frame without the map.
class CameraOnly : public engine::Copyable<CameraOnly> {
 public:
  float sum = 0;

 protected:
  void LateUpdate() override { sum += game_object()->transform().Position().x; }
};

// The client's own frame step (the clock, its per-frame list, the game connection's pass).
class ClientFrame : public engine::Copyable<ClientFrame> {
 protected:
  void Update() override { GCTime::Instance().Update(); }
};

void CentreOn(int32_t grid_x, int32_t grid_y) {
  WorldMapMgr::Instance().UpdateCameraPosition({grid_y * 2.0f + 1, 0, grid_x * 2.0f + 1});
}

// A template per string id, each an object with a mesh filter, as terrain pieces are.
int32_t TemplateId(const std::string& path) {
  static std::map<std::string, std::shared_ptr<engine::GameObject>>* templates = [] {
    auto* t = new std::map<std::string, std::shared_ptr<engine::GameObject>>();
    worldmap::SetTemplateLoader([t](const std::string& p) -> std::shared_ptr<engine::GameObject> {
      auto it = t->find(p);
      return it == t->end() ? nullptr : it->second;
    });
    GCHelp::Instance().RegisterStringId("");
    return t;
  }();
  auto tmpl = engine::GameObject::CreateTemplate(path);
  tmpl->AddComponent<engine::MeshFilter>();
  (*templates)[path] = tmpl;
  return GCHelp::Instance().RegisterStringId(path);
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
  double cross_ns = 1e300, rebuild_ns = 1e300;
  int32_t x = 150;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCrossingsPerRound; ++i) CentreOn(++x, 300);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCrossingsPerRound; ++i) {
      // Far enough that no grid is shared: the whole window is released and built again.
      CentreOn(i % 2 ? 150 : 450, 100);
    }
    auto t2 = std::chrono::steady_clock::now();
    cross_ns = std::min(cross_ns, Nanos(t0, t1) / kCrossingsPerRound);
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
  std::printf("  frame, centre grid unchanged, ns   : %10.0f   ratio %.2f (goal <= 1.1), %.2f to the"
              " frame with a camera\n",
              camera_ns, camera_ns / empty_ns, camera_ns / bare_camera_ns);
  std::printf("  rebuild whole window, ns           : %10.0f\n", rebuild_ns);
  std::printf("  camera crosses one grid, ns        : %10.0f   ratio %.3f (goal <= 0.2), %.3f ms of 16.7 (goal <= 2)\n",
              cross_ns, cross_ns / rebuild_ns, cross_ns / 1e6);
  std::printf("result: worldmap_frame_unchanged %.3f\n", camera_ns / empty_ns);
  std::printf("result: worldmap_cross_grid %.3f\n", cross_ns / rebuild_ns);
  std::printf("result: worldmap_cross_grid_ms %.3f\n", cross_ns / 1e6);
  std::printf("  panning the map: grid editors made  : %10zu   (goal 0; pool of %zu)\n", made_during_pan,
              editors_before);
  std::printf("  panning the map: scene objects made : %10zu   (goal 0; %zu in the scene, %zu grid objects)\n",
              objects_made, objects_before, grid_objects);
  std::printf("result: worldmap_pan_editors_made %zu\n", made_during_pan);
  std::printf("result: worldmap_pan_objects_made %zu\n", objects_made);
  return made_during_pan == 0 && objects_made == 0 ? 0 : 1;
}
