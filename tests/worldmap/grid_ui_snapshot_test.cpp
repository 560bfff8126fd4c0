// Labels of the sample package over a patch of map, as the camera above it sees them: the
// countdown and a progress bar the script filled, two components on one grid, every label's
// text above every label's background. Drawn by OpenGL ES through EGL on the software
// rasteriser and compared with a golden picture.
#include <cstdlib>

#include <gtest/gtest.h>

#include "client/config/GCHelp.h"
#include "client/core/GCTime.h"
#include "client/worldmap/View.h"
#include "client/worldmap/ViewMgr.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Overlay.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIDraw.h"
#include "platform/ui/UIPackage.h"
#include "client/worldmap/GridUIMgr.h"
#include "tests/render/support/Golden.h"
#include "tests/render/support/PictureTest.h"
#include "tests/worldmap/support/MapFixture.h"

namespace {

constexpr int kWidth = 667, kHeight = 375;
constexpr int32_t kNow = 1700000000;

void SetText(const std::shared_ptr<ui::GComponent>& com, const std::string& child, const std::string& text) {
  auto field = std::dynamic_pointer_cast<ui::GTextField>(com->GetChild(child));
  ASSERT_TRUE(field) << child;
  field->SetText(text);
}

// The map's first view as a flat square of grass under the labels.
void AddGround() {
  auto go = engine::GameObject::Create("Ground");
  auto mesh = std::make_shared<engine::Mesh>("ground");
  mesh->SetVertices({{0, 0, 0}, {0, 0, 20}, {20, 0, 0}, {20, 0, 20}});
  mesh->SetTriangles({0, 1, 3, 0, 3, 2});
  go->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
  auto material = std::make_shared<engine::Material>("Unlit/Color");
  material->color = {0.35f, 0.55f, 0.3f, 1};
  go->AddComponent<engine::MeshRenderer>()->material = material;
}

class GridUISnapshot : public PictureTest<MapTest> {
 protected:
  GridUISnapshot() : PictureTest(kWidth, kHeight) {}

  void SetUp() override {
    PictureTest::SetUp();
    ui::GRoot::inst().ApplyScreenSize();
  }
};

TEST_F(GridUISnapshot, LabelsOverTheMap) {
  engine::Transform& eye = AddMainCamera().transform();
  eye.SetPosition({10, 16, 10});
  eye.SetEulerAngles({90, 0, 0});  // screen right is world x (grid_y), up is z (grid_x)
  AddGround();

  WorldMapMgr& map = WorldMapMgr::Instance();
  map.Init(40, 10);
  map.SetShowAll(true);
  ASSERT_TRUE(ui::UIPackage::AddPackage(std::string(GC_BINARY_DIR) + "/game_ui/grid_ui.bytes"));
  GridUIMgr& mgr = GridUIMgr::Instance();
  mgr.GridUIPackageName = "grid_ui";
  mgr.RemainingTimeName = "time";
  mgr.CountDownFormatTemp = "{0:D2}:{1:D2}:{2:D2}";
  GCTime::Instance().SetServerUnixTime(kNow);
  const int32_t city = GCHelp::Instance().RegisterStringId("city_label");
  const int32_t troops = GCHelp::Instance().RegisterStringId("troop_flag");

  View* view = ViewMgr::Instance().AddView(0, 0);
  auto aster = view->AddGridUI(2, 1, city, 0, 0, kNow + 3725, 0);
  ASSERT_TRUE(aster);
  SetText(aster, "name", "Aster");
  auto bar = std::dynamic_pointer_cast<ui::GProgressBar>(aster->GetChild("progress"));
  ASSERT_TRUE(bar);
  bar->SetValue(37);
  auto birch = view->AddGridUI(7, 6, city, 0, 0, 0, 1);
  SetText(birch, "name", "Birch");
  // Two components on the grid of Aster; the flag's background lies under Aster's text.
  SetText(view->AddGridUI(2, 1, troops, 15000, 0, 0, 2), "count", "12");
  SetText(view->AddGridUI(5, 8, troops, 0, 0, 0, 3), "count", "340");

  engine::Overlay::Instance().Clear();
  ui::DrawUI(ui::GRoot::inst());
  EXPECT_TRUE(MatchesGoldenIn("worldmap", "grid_ui_labels", Draw()));
}

}  // namespace
