/*
 * Sets up what army lines need to march: server time moved by engine frames, the free animation
 * object, the panel package and prefabs registered with the line manager. A test adds lines with
 * March, moves time with RunUntil and reads the panel through Panel, Text and Page. The manager is
 * a singleton, so SetUp registers the prefab ids of this test before it calls Init.
 */
#include "tests/worldmap/support/MarchFixture.h"

#include "client/animation/FreeAnimation.h"
#include "client/animation/GCAnimation.h"
#include "client/core/GCTime.h"
#include "client/worldmap/ArmyLine.h"
#include "client/worldmap/GridUIMgr.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/render/LineRenderer.h"
#include "platform/ui/GComponent.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPackage.h"
#include "platform/ui/UIPanel.h"

namespace {

// The client's frame step, as the boot object runs it.
class ClientClock : public engine::Copyable<ClientClock> {
 protected:
  void Update() override { GCTime::Instance().Update(); }
};

}  // namespace

void MarchTest::SetUp() {
  // The base comes first: it makes the clock virtual before GCTime starts on it.
  MapTest::SetUp();
  GCTime::Instance().Start();
  engine::GameObject::Create("GCInit")->AddComponent<ClientClock>();
  free_animation = engine::GameObject::Create(GCAnimation::kFreeObjectName)->AddComponent<GCAnimation>();
  InstallTroopMotion();
  // A failed assertion leaves SetUp here, and gtest then skips the test body.
  ASSERT_TRUE(ui::UIPackage::AddPackage(std::string(GC_BINARY_DIR) + "/game_ui/army_line.bytes"));
  mgr.UIPackage = "army_line";
  mgr.UIComponent = "army_panel";
  mgr.ArmyLineUISortingOrder = 10;
  mgr.ArmyLineUISelectSortingOrder = 20;
  GridUIMgr::Instance().CountDownFormatTemp = "{0:D2}:{1:D2}:{2:D2}";

  // A line: the remaining part with the passed part as its first child.
  line_id = Template("-army/line_0.prefab");
  auto& line = templates["-army/line_0.prefab"];
  line->AddComponent<engine::LineRenderer>();
  auto pass = engine::GameObject::CreateTemplate("pass");
  pass->AddComponent<engine::LineRenderer>();
  pass->transform().SetParent(&line->transform());
  troop_id = Template("-army/troop_1.prefab", 0.5f);
  ring_id = Template("-army/ring_0.prefab");
  destination_id = Template("-army/destination.prefab", 0.1f);
  battle_id = Template("-army/battle.prefab", 0.2f);
  mgr.RegColorIndexPrefabId(0, line_id);
  mgr.RegTroopPrefabId(1, troop_id);
  mgr.RegSelectTroopIndexPrefabId(0, ring_id);
  mgr.Init(destination_id, battle_id);
}

void MarchTest::RunUntil(int32_t second) {
  // The limit is 12000 frames, 200 seconds at 60 a second, so a clock that stands still ends in a
  // failed check instead of an endless loop. The check also fails when the clock is already past
  // second.
  for (int i = 0; i < 60 * 200 && GCTime::Instance().ServerUnixTime() < second; ++i)
    engine::Engine::Instance().Frame();
  ASSERT_EQ(GCTime::Instance().ServerUnixTime(), second);
}

std::shared_ptr<ArmyLine> MarchTest::March(int64_t id, int32_t fx, int32_t fy, int32_t tx, int32_t ty,
                                           int32_t start, int32_t end) {
  auto line = mgr.Add(id);
  line->fx = fx, line->fy = fy, line->tx = tx, line->ty = ty;
  line->start_time = start, line->end_time = end;
  line->need_update_line = true;
  // These indexes match the prefabs SetUp registered: troop 1 and colour 0.
  line->troop_index = 1;
  line->color_index = 0;
  return line;
}

const ui::GComponent& MarchTest::Panel(const ArmyLine& line) {
  // Static, so that the returned reference stays valid when the line has no panel.
  static const ui::GComponent none;
  return line.ui_panel && line.ui_panel->ui() ? *line.ui_panel->ui() : none;
}

std::string MarchTest::Text(const ui::GComponent& com, const std::string& path) {
  // A missing child and a child that is no text field give the same marker, with the path in it to
  // show up in a failed comparison.
  auto t = std::dynamic_pointer_cast<ui::GTextField>(com.GetChildByPath(path));
  return t ? t->text() : "<no text " + path + ">";
}

int MarchTest::Page(const ui::GComponent& com, const std::string& controller) {
  auto c = com.GetController(controller);
  return c ? c->selectedIndex() : -1;
}
