// A floating HP number as it is drawn: the template's UI panel shows the change in its text
// "value"; soldiers are turned once to face the stage camera, and the numbers with them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/battle/FightAssets.h"
#include "client/battle/FightFormation.h"
#include "client/battle/FightMgr.h"
#include "client/battle/FightOperations.h"
#include "client/battle/FightSoldier.h"
#include "client/battle/FightTeam.h"
#include "client/battle/FightWrapper.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/ui/GComponent.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPackage.h"
#include "platform/ui/UIPanel.h"

namespace {

// Plays a one-team fight built from in-memory templates, without bundle files. The wrapper queues
// the calls between BeginFightFun and EndFightFun, the stage plays them after PlayStart, and the
// number is then looked up under the soldier that carries it.
TEST(HpNumber, ItsPanelShowsTheChangeAndItFacesTheCamera) {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  ui::UIPackage::Item item;
  item.name = "Number";
  item.data = R"({"width": 80, "height": 30, "children": [{"type": "text", "name": "value", "width": 80, "height": 30}]})";
  ASSERT_TRUE(ui::UIPackage::AddPackageFromBytes(ui::UIPackage::Encode("hp", {item}), "hp"));

  auto soldier = engine::GameObject::CreateTemplate("soldier");
  auto number = engine::GameObject::CreateTemplate("number");
  auto panel = number->AddComponent<ui::UIPanel>();
  panel->packageName = "hp";
  panel->componentName = "Number";
  FightAssetLoader loader;
  // Prefab id 2 leads to the number's template through its path; any other path gives the soldier.
  loader.load_prefab = [=](const std::string& path) { return path == "number" ? number : soldier; };
  loader.load_first_asset = [](const std::string& path) -> std::shared_ptr<engine::Asset> {
    if (path == "team") {
      auto t = std::make_shared<FightOperationCreateTeam>();
      t->soldier_prefab_id = {1};
      t->formation_id = 1;
      return t;
    }
    // Any path but "team" gets this formation, so the one registered below as "formation" ends up
    // here.
    auto f = std::make_shared<FightFormation>();
    f->soldier_pos.resize(3, engine::Vector3(0, 0, 0));
    return f;
  };
  SetFightAssetLoader(loader);
  FightWrapper& w = FightWrapper::Instance();
  w.RegisterPrefab(1, "soldier");
  w.RegisterPrefab(2, "number");
  w.RegisterPlay(1, "team");
  w.RegisterFormation(1, "formation");
  // The effect ids are prefab ids as well: the grid effects reuse the soldier's template, and both
  // HP effects use the number's.
  w.my_grid_effect = w.enemy_grid_effect = w.my_grid_effect_select = w.enemy_grid_effect_select = 1;
  w.inc_hp_effect = w.dec_hp_effect = 2;

  auto cam = engine::GameObject::Create("MainCamera");
  cam->SetTag("MainCamera");
  cam->AddComponent<engine::Camera>();
  // Turned off the axes on purpose: an unturned soldier would have a dot product of about 0.98
  // with this rotation, and so fail the checks below.
  cam->transform().SetEulerAngles(engine::Vector3(20, 10, 0));
  w.BeginFightFun();
  w.CreateUnitFun(1, 4, 100, 1);
  // The team starts with 100 HP: a change of -7 leaves 93, and the number must show the change,
  // not the rest.
  w.ChangeHPFun(1, -7, 93);
  auto hold = std::make_shared<FightOperationWait>();
  hold->end_time = -1;
  w.AddOperation(hold);
  w.EndFightFun(0);
  // A bad id in the queued calls shows up here, before it could look like a missing number.
  ASSERT_FALSE(w.IsFightDataError());
  engine::GameObject::Create("stage")->AddComponent<FightMgr>();
  // Gives the stage its first run, so that it is set up before PlayStart.
  engine::Engine::Instance().Frame();
  w.PlayStart();
  engine::Engine::Instance().RunFrames(3);  // the number shows at the next frame; its billboard turns it

  auto team = w.Stage()->GetTeam(1);
  ASSERT_TRUE(team);
  auto shown = team->soldiers[0]->game_object()->GetComponentInChildren<ui::UIPanel>();
  ASSERT_TRUE(shown && shown->ui());
  auto text = std::dynamic_pointer_cast<ui::GTextField>(shown->ui()->GetChild("value"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "-7");
  // Soldiers (and the numbers they carry) turn to the camera, not to the stage's axes.
  engine::Quaternion camera = cam->transform().Rotation();
  // A quaternion and its negative are the same rotation, hence the absolute value. The dot product
  // is the cosine of half the angle between the two, so a tolerance of 1e-4 allows about 1.6
  // degrees.
  for (const auto& s : team->soldiers) EXPECT_NEAR(std::abs(glm::dot(s->transform().Rotation(), camera)), 1, 1e-4);
  EXPECT_NEAR(std::abs(glm::dot(shown->transform().Rotation(), camera)), 1, 1e-4);
  w.PlayEnd();
  engine::Engine::Instance().Shutdown();
}

}  // namespace
