// March lines against the server clock, run by real engine frames on the virtual clock: the line's
// steps, the troop's glide on the shared free animation, the panel, bubbles, selection and markers.
#include "client/worldmap/ArmyLine.h"

#include <gtest/gtest.h>

#include "client/animation/GCAnimation.h"
#include "client/assets/GCSprite.h"
#include "client/core/GCTime.h"
#include "client/worldmap/ArmyLineMgr.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/SortingLayer.h"
#include "platform/ui/GComponent.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPanel.h"
#include "tests/worldmap/support/MarchFixture.h"

namespace {

using engine::Vector3;

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Where the two line parts meet.
Vector3 ArmyPoint(const ArmyLine& line) {
  Vector3 pass = line.pass_renderer->GetPosition(1), remain = line.remain_renderer->GetPosition(0);
  EXPECT_EQ(pass, remain);
  return pass;
}

class ArmyLineTest : public MarchTest {};

TEST_F(ArmyLineTest, TheLineStepsWithTheServerClockAndTheTroopGlidesBetween) {
  GCTime::Instance().SetServerUnixTime(1050);
  auto line = March(1, 0, 0, 3, 4, 1000, 1100);  // G = 2: S (1, 0, 1), T (9, 0, 7), ten units
  line->Reset();
  EXPECT_EQ(line->section, 10);
  EXPECT_FLOAT_EQ(line->section_update_interval, 10);
  ExpectNear(line->pass_renderer->GetPosition(0), {1, 0, 1});
  ExpectNear(line->remain_renderer->GetPosition(1), {9, 0, 7});
  ExpectNear(ArmyPoint(*line), {5, 0, 4});
  // The troop stands on the army's point at its own height and faces the march.
  ASSERT_TRUE(line->TroopSceneObject());
  ExpectNear(line->go_troop->transform().Position(), {5, 0.5f, 4});
  EXPECT_EQ(free_animation->Count(), 1);

  RunUntil(1055);
  ExpectNear(ArmyPoint(*line), {5, 0, 4});
  // Five of fifty seconds from (5, 4) to (9, 7): the troop is a tenth of the way on.
  ExpectNear(line->go_troop->transform().Position(), {5.4f, 0.5f, 4.3f}, 0.03f);
  RunUntil(1059);
  ExpectNear(ArmyPoint(*line), {5, 0, 4});
  RunUntil(1060);
  ExpectNear(ArmyPoint(*line), {5.8f, 0, 4.6f});

  // A re-synchronisation back to 1030 puts the troop on that second's point and restarts its glide.
  const int32_t before = line->animation_index;
  GCTime::Instance().SetServerUnixTime(1030);
  ExpectNear(line->go_troop->transform().Position(), {3.4f, 0.5f, 2.8f});
  EXPECT_NE(line->animation_index, before);
  EXPECT_EQ(free_animation->Count(), 1);
}

TEST_F(ArmyLineTest, ResetPullsALateStartBackToTheServerClock) {
  GCTime::Instance().SetServerUnixTime(990);
  auto line = March(1, 0, 0, 3, 4, 1000, 1100);
  line->Reset();
  EXPECT_EQ(line->start_time, 990);
  EXPECT_FLOAT_EQ(line->section_update_interval, 11);
  ExpectNear(ArmyPoint(*line), {1, 0, 1});  // all ten steps still to go
  EXPECT_EQ(Panel(*line).GetChild("time_progress") ? std::static_pointer_cast<ui::GProgressBar>(
                                                           Panel(*line).GetChild("time_progress"))->value()
                                                     : -1,
            0);
}

TEST_F(ArmyLineTest, EightDirectionSectorsOf45Degrees) {
  struct Case {
    int32_t dx, dy, direction;  // grid_x and grid_y differences
  } cases[] = {
      {1, 1, 1},   {0, 1, 2},  {-1, 1, 3}, {-1, 0, 4}, {-1, -1, 5}, {0, -1, 6}, {1, -1, 7}, {1, 0, 8},
      {3, 4, 1},   {1, 3, 2},  {-3, 1, 4}, {5, 1, 8},  {0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArmyLine::SpriteDirection(c.dx, c.dy), c.direction) << c.dx << ", " << c.dy;

  // The troop's sprite children get it.
  auto sprite = engine::GameObject::CreateTemplate("sprite");
  sprite->AddComponent<GCSprite>();
  sprite->transform().SetParent(&templates["-army/troop_1.prefab"]->transform());
  auto line = March(1, 5, 5, 4, 5, 1000, 1100);  // dx = -1, dy = 0
  line->Reset();
  ASSERT_TRUE(line->TroopSceneObject());
  EXPECT_EQ(line->go_troop->transform().GetChild(0)->game_object()->GetComponent<GCSprite>()->direction, 4);
}

TEST_F(ArmyLineTest, ThePanelCountsDownAndShowsBubblesForTheirSeconds) {
  GCTime::Instance().SetServerUnixTime(1037);
  auto line = March(1, 0, 0, 3, 4, 1000, 1100);
  line->AppendDuiBai("Hold the bridge", 2);
  line->Reset();
  const ui::GComponent& panel = Panel(*line);
  EXPECT_EQ(Text(panel, "title"), "00:01:03");
  EXPECT_EQ(std::static_pointer_cast<ui::GProgressBar>(panel.GetChild("time_progress"))->value(), 37);
  EXPECT_EQ(Page(panel, "time_show_controller"), 0);
  EXPECT_EQ(Page(panel, "duibai_controller"), 0);  // the bubble starts with the next second
  RunUntil(1038);
  EXPECT_EQ(Text(panel, "title"), "00:01:02");
  EXPECT_EQ(Page(panel, "duibai_controller"), 1);
  EXPECT_EQ(Text(panel, "army_duibai.title"), "Hold the bridge");
  RunUntil(1039);
  EXPECT_EQ(Page(panel, "duibai_controller"), 0);
  EXPECT_FALSE(line->now_duibai);

  // Hours, minutes and seconds; an empty bubble keeps the bubble hidden; a hidden countdown.
  auto slow = March(2, 0, 0, 9, 9, 1039, 1039 + 3725);
  slow->color_index = 2;
  slow->AppendDuiBai("", 3);
  slow->Reset();
  const ui::GComponent& slow_panel = Panel(*slow);
  EXPECT_EQ(Text(slow_panel, "title"), "01:02:05");
  EXPECT_EQ(Page(slow_panel, "c1"), 2);
  RunUntil(1040);
  EXPECT_EQ(Page(slow_panel, "duibai_controller"), 0);
  EXPECT_TRUE(slow->now_duibai);
  slow->hidden_time = true;
  RunUntil(1041);
  EXPECT_EQ(Page(slow_panel, "time_show_controller"), 1);
}

TEST_F(ArmyLineTest, ABubbleQueuedOnAShownLineShowsFromTheNextSecond) {
  GCTime::Instance().SetServerUnixTime(1037);
  auto line = March(1, 0, 0, 3, 4, 1000, 1100);
  line->Reset();
  const ui::GComponent& panel = Panel(*line);
  RunUntil(1039);
  // With no bubble up, and again once that one has gone.
  for (int32_t at : {1039, 1041}) {
    line->AppendDuiBai("Fall back", 2);
    EXPECT_EQ(Page(panel, "duibai_controller"), 0) << at;
    RunUntil(at + 1);
    EXPECT_EQ(Page(panel, "duibai_controller"), 1) << at;
    EXPECT_EQ(Text(panel, "army_duibai.title"), "Fall back") << at;
    RunUntil(at + 2);
    EXPECT_EQ(Page(panel, "duibai_controller"), 0) << at;
    EXPECT_FALSE(line->now_duibai) << at;
  }
}

TEST_F(ArmyLineTest, TheBattleMarkerComesWhenFewerThanThreeSecondsRemain) {
  GCTime::Instance().SetServerUnixTime(1095);
  auto line = March(1, 0, 0, 3, 4, 1000, 1100);
  line->is_self_battle_army_line = true;
  line->Reset();
  EXPECT_FALSE(line->go_battle);
  RunUntil(1098);
  ASSERT_TRUE(line->go_battle);
  ExpectNear(line->go_battle->transform().Position(), {9, 0.2f, 7});
  auto first = line->go_battle;
  RunUntil(1099);
  EXPECT_EQ(line->go_battle, first);  // once only
}

TEST_F(ArmyLineTest, LinesToOneGridShareOneMarker) {
  GCTime::Instance().SetServerUnixTime(1000);
  auto a = March(1, 0, 0, 3, 4, 1000, 1100);
  a->Reset();
  auto b = March(2, 7, 1, 3, 4, 1000, 1200);
  b->need_update_line = false;  // a static line: drawn once, no troop, no panel
  b->Reset();
  ASSERT_EQ(mgr.army_destination.size(), 1u);
  const ArmyLineDestination& d = mgr.army_destination.begin()->second;
  EXPECT_EQ(d.count, 2);
  auto marker = d.go_destination;
  ASSERT_TRUE(engine::IsAlive(marker));
  ExpectNear(marker->transform().Position(), {9, 0.1f, 7});
  EXPECT_FALSE(b->go_troop);
  EXPECT_FALSE(b->go_ui);
  const Vector3 static_point = ArmyPoint(*b);
  RunUntil(1030);
  EXPECT_EQ(ArmyPoint(*b), static_point);

  mgr.Remove(1);
  EXPECT_TRUE(engine::IsAlive(marker));
  EXPECT_EQ(mgr.army_destination.begin()->second.count, 1);
  mgr.Remove(2);
  engine::Engine::Instance().Frame();
  EXPECT_FALSE(engine::IsAlive(marker));
  EXPECT_TRUE(mgr.army_destination.empty());
  EXPECT_EQ(mgr.army_line_pool.size(), 2u);
}

TEST_F(ArmyLineTest, ASelectionByPlayerAndArmyWaitsForItsLine) {
  GCTime::Instance().SetServerUnixTime(1000);
  mgr.ShowAllArmyTroop(false);
  EXPECT_FALSE(mgr.SelectArmyLineByRoleIdArmyIndex(7, 3));
  auto other = March(int64_t{3} << 24 | 1, 0, 0, 3, 4, 1000, 1100);  // army 3 of another player
  other->role_id = 8;
  other->Reset();
  const int64_t id = int64_t{3} << 24 | 5;
  auto line = March(id, 0, 0, 3, 4, 1000, 1100);
  line->role_id = 7;
  line->Reset();
  EXPECT_EQ(line->GetArmyIndex(), 3);
  EXPECT_EQ(mgr.select_army_line_id, id);
  ASSERT_TRUE(engine::IsAlive(line->go_select));
  EXPECT_TRUE(line->go_select->ActiveSelf());
  EXPECT_TRUE(line->go_troop->ActiveSelf());  // shown although all troops are hidden
  EXPECT_FALSE(other->go_troop->ActiveSelf());
  EXPECT_EQ(line->ui_panel->sortingOrder, 20);
  EXPECT_EQ(other->ui_panel->sortingOrder, 10);
  // Panels are built in the front world UI layers.
  const ui::GComponent& panel = Panel(*line);
  EXPECT_EQ(panel.GetChild("bg")->sortingLayerID, engine::SortingLayer::NameToID("world_image_1"));
  EXPECT_EQ(panel.GetChild("title")->sortingLayerID, engine::SortingLayer::NameToID("world_text_1"));

  mgr.CancelSelectArmyLine();
  EXPECT_EQ(mgr.select_army_line_id, 0);
  EXPECT_FALSE(line->go_select->ActiveSelf());
  EXPECT_FALSE(line->go_troop->ActiveSelf());
  EXPECT_EQ(line->ui_panel->sortingOrder, 10);
  EXPECT_EQ(mgr.SelectArmyLineByTroopSceneObject(other->go_troop.get()), other);
  EXPECT_EQ(mgr.select_army_line_id, 0);  // the stored selection stays as it was
}

TEST_F(ArmyLineTest, FailuresAreLoggedAndIdsBelowOneAreRemovedSilently) {
  const int32_t missing = MissingTemplate("-army/nothing.prefab");
  mgr.Init(missing, missing);
  mgr.RegTroopPrefabId(9, missing);
  mgr.RegColorIndexPrefabId(9, missing);
  mgr.RegSelectTroopIndexPrefabId(9, missing);
  const std::string at = "id(" + std::to_string(missing) + ") path(-army/nothing.prefab) is null";
  for (const char* what : {"destination", "army battle", "troop", "line", "line select troop"})
    EXPECT_EQ(LogCount(std::string("GE_EXC, ArmyLineMgr ") + what + " perfab " + at), 1) << what;
  EXPECT_FALSE(mgr.GetTroopSceneObject(9));
  EXPECT_FALSE(mgr.GetLineSceneObject(5));

  const std::string before = Log();
  mgr.Remove(0);
  mgr.Remove(-5);
  EXPECT_EQ(Log(), before);
  mgr.Remove(42);
  EXPECT_EQ(LogCount("GE_EXC, ArmyLineMgr unknown line 42\n"), 1);
}

// What the clock and the markers keep of lines that are reset twice, replaced under their id or
// given no time.
TEST_F(ArmyLineTest, LinesLeaveNoClockSubscriptionBehind) {
  GCTime& clock = GCTime::Instance();
  clock.SetServerUnixTime(1000);
  const size_t frame_list = clock.update_driven.size(), sync_list = clock.sync_server_unix_time_driven.size();
  auto line = March(1, 0, 0, 3, 4, 1000, 1100);
  line->Reset();
  line->Reset();
  EXPECT_EQ(clock.update_driven.size(), frame_list + 1);
  EXPECT_EQ(clock.sync_server_unix_time_driven.size(), sync_list + 1);
  EXPECT_EQ(mgr.army_destination.begin()->second.count, 1);  // and is counted once at its target
  mgr.Remove(1);
  EXPECT_TRUE(mgr.army_destination.empty());
  EXPECT_EQ(clock.update_driven.size(), frame_list);
  EXPECT_EQ(clock.sync_server_unix_time_driven.size(), sync_list);
  EXPECT_FALSE(line->is_update);

  // Add under an id in use releases the line stored there first (its record comes back from the
  // pool at once).
  auto first = March(2, 0, 0, 3, 4, 1000, 1100);
  first->Reset();
  auto troop = first->go_troop;
  auto second = mgr.Add(2);
  EXPECT_EQ(mgr.army_line_dict.size(), 1u);
  EXPECT_EQ(clock.update_driven.size(), frame_list);
  EXPECT_TRUE(mgr.army_destination.empty());
  engine::Engine::Instance().Frame();
  EXPECT_FALSE(engine::IsAlive(troop));
  clock.SetServerUnixTime(1010);  // a re-sync makes no troop for a line that is not shown
  EXPECT_FALSE(second->go_troop);

  // A march of no time has arrived: the army stands on the target, the bar is full.
  auto instant = March(3, 0, 0, 3, 4, 1010, 1010);
  instant->Reset();
  ExpectNear(ArmyPoint(*instant), {9, 0, 7});
  EXPECT_EQ(std::static_pointer_cast<ui::GProgressBar>(Panel(*instant).GetChild("time_progress"))->value(), 100);
}

}  // namespace
