/*
 * Shows one army's march on the world map: a line in two parts, passed and remaining, a troop
 * moving along it, and a panel with countdown and bubbles. Reset works out the geometry, fetches
 * the scene objects from the manager and subscribes to GCTime. From then on the frame event runs
 * Update once the second in next_due_ has come, and ScheduleNext sets the next one; the clock sync
 * event places the troop anew and restarts its motion. Clear destroys the scene objects and
 * unsubscribes, while the destructor only unsubscribes.
 */
#include "client/worldmap/ArmyLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "client/assets/GCSprite.h"
#include "client/core/Failure.h"
#include "client/core/GCTime.h"
#include "client/worldmap/ArmyLineMgr.h"
#include "client/worldmap/GridUIMgr.h"
#include "client/worldmap/TroopMotion.h"
#include "client/worldmap/WorldMapMgr.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/LineRenderer.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPanel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t ServerNow() { return GCTime::Instance().ServerUnixTime(); }

std::shared_ptr<engine::GameObject> Shared(engine::GameObject* go) {
  return go ? go->shared_from_this() : nullptr;
}

void DestroyObject(std::shared_ptr<engine::GameObject>& go) {
  if (go && !go->IsBeingDestroyed()) engine::Destroy(go);
  go.reset();
}

void SetController(const ui::GComponent* com, const char* name, int32_t index) {
  if (!com) return;
  if (auto c = com->GetController(name)) c->SetSelectedIndex(index);
}

void SetText(const ui::GComponent* com, const char* name, const std::string& text) {
  if (!com) return;
  if (auto t = std::dynamic_pointer_cast<ui::GTextField>(com->GetChild(name))) t->SetText(text);
}

std::shared_ptr<ui::GComponent> ChildComponent(const ui::GComponent* com, const char* name) {
  return com ? std::dynamic_pointer_cast<ui::GComponent>(com->GetChild(name)) : nullptr;
}

}  // namespace

// next_due_ points into a slot the manager hands out, and the frame handler reads it, so the slot
// must outlive the subscription.
ArmyLine::ArmyLine(ArmyLineMgr* mgr) : mgr_(mgr), next_due_(&mgr->NewDueSlot()) {}

// The clock's handlers hold this and must be gone before the object is.
ArmyLine::~ArmyLine() { Unsubscribe(); }

engine::GameObject* ArmyLine::TroopSceneObject() const {
  return engine::IsAlive(go_troop) ? go_troop.get() : nullptr;
}

// The axes cross over: grid y gives world x and grid x gives world z. With GridSize 2, cell (3, 5)
// has its centre at (11, 0, 7).
engine::Vector3 ArmyLine::GridCentre(int32_t grid_x, int32_t grid_y) {
  const float g = static_cast<float>(WorldMapMgr::Instance().GridSize);
  return {g * (grid_y + 0.5f), 0, g * (grid_x + 0.5f)};
}

int32_t ArmyLine::SpriteDirection(int32_t dx_grid, int32_t dy_grid) {
  // v = (dy, 0, dx) against (1, 0, 1), the angle taken all the way round (0 to 360).
  const double vx = dy_grid, vz = dx_grid;
  const double lengths = std::sqrt(vx * vx + vz * vz) * std::sqrt(2.0);
  double alpha = 0;
  // Rounding can push the quotient just past 1, where acos gives NaN. A march within one cell
  // keeps alpha at 0 and so direction 1.
  if (lengths > 0) alpha = std::acos(std::clamp((vx + vz) / lengths, -1.0, 1.0)) * 180 / kPi;
  if (vx - vz < 0) alpha = 360 - alpha;  // the vertical part of (1, 0, 1) × v
  const int k = static_cast<int>(std::trunc(alpha / 22.5));
  // Joins the sixteen steps of 22.5 degrees into eight directions centred on multiples of 45.
  // Example: dx 1, dy 0 gives 45, turned to 315, k 14 and direction 8; steps 0 and 15 both give 1.
  return k >= 1 && k <= 14 ? (k + 1) / 2 + 1 : 1;
}

void ArmyLine::ComputeGeometry() {
  start_point_ = GridCentre(fx, fy);
  target_point_ = GridCentre(tx, ty);
  const engine::Vector3 d = target_point_ - start_point_;
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  section = static_cast<int32_t>(std::floor(length));
  // Seconds per whole unit of line: length 50.9 over 100 seconds gives section 50 and an interval
  // of 2. A march within one cell has section 0, and the interval becomes infinite or, with no
  // duration, NaN; ScheduleNext handles both.
  section_update_interval = static_cast<float>(int64_t{end_time} - start_time) / static_cast<float>(section);
  angle = static_cast<float>(std::atan2(static_cast<double>(tx - fx), static_cast<double>(ty - fy)));
  direction_ = {std::cos(angle), 0, std::sin(angle)};
}

engine::Vector3 ArmyLine::PointAt(int32_t t) const {
  // 64-bit: a long march over a long line overflows 32 bits. A march of no duration has arrived,
  // and a clock set back before the start keeps the army on its line.
  const int64_t duration = int64_t{end_time} - start_time;
  // Whole units still to go, counted back from the target: section 50, 100 seconds in all and 30
  // left give 15.
  int64_t steps = duration > 0 ? int64_t{section} * (int64_t{end_time} - t) / duration : 0;
  steps = std::clamp<int64_t>(steps, 0, section);
  return target_point_ - static_cast<float>(steps) * direction_;
}

void ArmyLine::Reset() {
  const int32_t now = ServerNow();
  // A clock behind start_time moves the start to now, so that the march begins at once.
  if (now < start_time) start_time = now;
  ComputeGeometry();
  // The passed part is the first child of the remaining part's object, so both are replaced
  // together if either is gone.
  if (!engine::IsAlive(go_line_pass) || !engine::IsAlive(go_line_remain)) {
    DestroyObject(go_line_remain);
    DestroyObject(go_line_pass);
    go_line_remain = mgr_->GetLineSceneObject(color_index);
    if (go_line_remain && go_line_remain->transform().ChildCount() > 0)
      go_line_pass = Shared(go_line_remain->transform().GetChild(0)->game_object());
    remain_renderer = go_line_remain ? go_line_remain->GetComponent<engine::LineRenderer>() : nullptr;
    pass_renderer = go_line_pass ? go_line_pass->GetComponent<engine::LineRenderer>() : nullptr;
  }
  if (pass_renderer) pass_renderer->SetPosition(0, start_point_);
  if (remain_renderer) remain_renderer->SetPosition(1, target_point_);
  Subscribe();
  // Creates the troop and with it the panel, which UpdateTime on the next line writes to.
  OnSyncServerUnixTime();
  if (need_update_line) UpdateTime(true, ServerNow());
  UpdateLine(true, ServerNow());
  ScheduleNext();
  if (mgr_->IsSelectArmyLine(*this)) {
    mgr_->select_army_line_id = army_line_id;
    UpdateSelect(true);
  } else {
    UpdateSelect(false);
  }
  if (!destination_counted_ && mgr_->ShowDestination) {
    mgr_->AlterDestination(tx, ty);
    destination_counted_ = true;
    destination_tx_ = tx;
    destination_ty_ = ty;
  }
  TakeQueuedDuiBai();
}

void ArmyLine::Subscribe() {
  // One subscription per line however often Reset runs, so that Clear takes all of it away and
  // a pooled line never hears the clock.
  if (is_update) return;
  GCTime& time = GCTime::Instance();
  const int32_t* due = next_due_;
  time.update_driven += Delegate<>(DelegateIdentity::Of(this, &ArmyLine::Update), [this, due] {
    if (ServerNow() < *due) return;  // a quiet frame
    GCGuard([this] { Update(); });
  });
  time.sync_server_unix_time_driven += Delegate<>(DelegateIdentity::Of(this, &ArmyLine::OnSyncServerUnixTime), [this] {
    GCGuard([this] { OnSyncServerUnixTime(); });
  });
  is_update = true;
}

void ArmyLine::Unsubscribe() {
  if (!is_update) return;
  GCTime& time = GCTime::Instance();
  // Handlers are found by identity, so the function is left null; the identities must match those
  // in Subscribe.
  time.update_driven -= Delegate<>(DelegateIdentity::Of(this, &ArmyLine::Update), nullptr);
  time.sync_server_unix_time_driven -= Delegate<>(DelegateIdentity::Of(this, &ArmyLine::OnSyncServerUnixTime), nullptr);
  is_update = false;
}

void ArmyLine::UpdateLine(bool force, int32_t now) {
  // force skips the interval test but not this one: after the end the line stays as drawn.
  if (end_time < now) return;
  if (!force && static_cast<float>(now - section_update_time) < section_update_interval) return;
  section_update_time = now;
  const engine::Vector3 p = PointAt(now);
  if (pass_renderer) pass_renderer->SetPosition(1, p);
  if (remain_renderer) remain_renderer->SetPosition(0, p);
}

void ArmyLine::OnSyncServerUnixTime() {
  *next_due_ = INT32_MIN;  // the clock may have gone back: the next frame looks again
  if (!need_update_line) return;
  if (!engine::IsAlive(go_troop)) InitTroop();
  const int32_t now = ServerNow();
  if (end_time < now) return;
  if (!engine::IsAlive(go_troop)) return;
  engine::Transform& troop = go_troop->transform();
  engine::Vector3 from = PointAt(now);
  from.y = troop.Position().y;
  troop.SetPosition(from);
  // Stopped before a new motion starts, or two would move the same troop and the older index would
  // be lost.
  StopTroopAnimation();
  engine::Vector3 to = target_point_;
  to.y = from.y;
  animation_index = worldmap::StartTroopMotion(go_troop, from, to, static_cast<float>(end_time - now));
}

void ArmyLine::StopTroopAnimation() {
  if (animation_index != -1) worldmap::StopTroopMotion(animation_index);
  animation_index = -1;
}

void ArmyLine::InitTroop() {
  go_troop = mgr_->GetTroopSceneObject(troop_index);
  if (!go_troop) return;
  engine::Transform& troop = go_troop->transform();
  // Faces the march (atan2 of the grid differences the other way round from `angle`).
  troop.Rotate({0, static_cast<float>(std::atan2(double(ty - fy), double(tx - fx)) * 180 / kPi), 0});
  const int32_t direction = SpriteDirection(tx - fx, ty - fy);
  for (const auto& child : troop.Children())
    if (auto sprite = child->GetComponent<GCSprite>()) sprite->SetDirection(direction);

  go_ui = mgr_->GetUISceneObject();
  // As a child of the troop the panel moves along with it.
  go_ui->transform().SetParent(&troop);
  go_ui->transform().SetPosition(troop.Position() + mgr_->UIOffset);
  ui_panel = go_ui->GetComponent<ui::UIPanel>();
  if (ui_panel) ui_panel->SetSortingOrder(mgr_->ArmyLineUISortingOrder);
  UpdateTroopShow();
}

void ArmyLine::UpdateTime(bool force, int32_t now) {
  if (!ui_panel) return;
  // Each pass takes one second off the bubble, so a second pass in the same server second is
  // dropped unless forced.
  if (!force && now == time_update_time) return;
  time_update_time = now;
  const int32_t s = end_time - now;
  const ui::GComponent* com = ui_panel->ui().get();

  if (hidden_time) {
    SetController(com, "time_show_controller", 1);
  } else {
    const int64_t shown = std::max(s, 0);  // a countdown never shows negative parts
    SetText(com, "title", GridUIMgr::Instance().CountDownText(shown).value_or(""));
    SetController(com, "c1", color_index);
    SetController(com, "time_show_controller", 0);
    const int64_t duration = int64_t{end_time} - start_time;
    // Percent of the time gone: 200 seconds with 50 left gives 75. A march of no duration counts
    // as complete.
    const int64_t progress = duration > 0 ? std::clamp<int64_t>((duration - s) * 100 / duration, 0, 100) : 100;
    if (com) {
      if (auto bar = std::dynamic_pointer_cast<ui::GProgressBar>(com->GetChild("time_progress")))
        bar->SetValue(static_cast<double>(progress));
    }
  }

  if (now_duibai) {
    // A bubble of time 3 is shown at counts 2 and 1; at 0 the next is taken or the bubble is
    // hidden.
    now_duibai->duibai_time -= 1;
    if (now_duibai->duibai_time <= 0) {
      if (!TakeQueuedDuiBai()) {  // the next one shows from the next second on
        SetController(com, "duibai_controller", 0);
        now_duibai.reset();
      }
    } else if (!now_duibai->duibai_str.empty()) {
      SetController(com, "duibai_controller", 1);
      SetText(ChildComponent(com, "army_duibai").get(), "title", now_duibai->duibai_str);
    } else {
      SetController(com, "duibai_controller", 0);
    }
  }

  if (s < 3) ShowArmyBattle();
}

void ArmyLine::Update() {
  const int32_t now = ServerNow();
  if (now < *next_due_) return;
  if (!is_update || !need_update_line || now >= end_time) {
    *next_due_ = now + 1;  // fields the scripts change are seen from the next second on
    return;
  }
  UpdateTime(false, now);
  UpdateLine(false, now);
  ScheduleNext();
}

void ArmyLine::ScheduleNext() {
  // Server seconds are whole: a step falls due at the first second at least one interval after
  // the last (at once for an interval of 0 or less, never for an endless one).
  int64_t due = INT32_MAX;
  if (ui_panel) due = int64_t{time_update_time} + 1;
  // Rounds up to whole seconds: a step at 98 with interval 2.5 falls due at 101.
  const double interval = std::ceil(static_cast<double>(section_update_interval));
  // UpdateLine's comparison with NaN is false, so it would step at each call; once a second
  // matches that.
  if (std::isnan(interval)) {
    due = std::min<int64_t>(due, int64_t{section_update_time} + 1);
  } else if (interval < double(INT32_MAX)) {
    // The lower bound keeps the cast from double within range, even for minus infinity.
    due = std::min<int64_t>(due, int64_t{section_update_time} + static_cast<int64_t>(std::max(interval, -1e9)));
  }
  *next_due_ = static_cast<int32_t>(std::clamp<int64_t>(due, INT32_MIN, INT32_MAX));
}

void ArmyLine::ShowArmyBattle() {
  // Not made again while the first is alive, since UpdateTime calls this each second near the end.
  if (!is_self_battle_army_line || engine::IsAlive(go_battle)) return;
  go_battle = mgr_->GetArmyBattleSceneObject();
  if (!go_battle) return;
  engine::Vector3 p = GridCentre(tx, ty);
  p.y = go_battle->transform().Position().y;
  go_battle->transform().SetPosition(p);
}

void ArmyLine::UpdateTroopShow() {
  if (!engine::IsAlive(go_troop)) return;
  // A selected troop stays visible through troop_show_self even when the manager hides troops.
  go_troop->SetActive(mgr_->is_show_troop || troop_show_self);
}

void ArmyLine::SetTroopShowSelf(bool show) {
  troop_show_self = show;
  UpdateTroopShow();
}

void ArmyLine::SetPanelSortingOrder(int32_t order) {
  if (ui_panel && ui_panel->sortingOrder != order) ui_panel->SetSortingOrder(order);
}

void ArmyLine::UpdateSelect(bool is_select) {
  SetTroopShowSelf(is_select);
  if (!is_select) {
    if (engine::IsAlive(go_select)) go_select->SetActive(false);
    SetPanelSortingOrder(mgr_->ArmyLineUISortingOrder);
    return;
  }
  // The marker hangs on the troop, so without a troop there is nothing to attach it to.
  if (!engine::IsAlive(go_troop)) return;
  if (engine::IsAlive(go_select)) {
    go_select->SetActive(true);
  } else {
    go_select = mgr_->GetSelectTroopSceneObject(color_index);
    if (go_select) {
      go_select->transform().SetParent(&go_troop->transform());
      go_select->transform().SetLocalPosition({0, 0, 0});
    }
  }
  SetPanelSortingOrder(mgr_->ArmyLineUISelectSortingOrder);
}

void ArmyLine::AppendDuiBai(const std::string& duibai_str, int32_t duibai_time) {
  if (!army_duibai_queue) army_duibai_queue = std::make_unique<std::deque<ArmyLineDuiBai>>();
  army_duibai_queue->push_back({duibai_str, duibai_time});
  // Reset takes the first bubble of the queue and each ending bubble the next, so one queued
  // on a shown line with no bubble up would never be taken: it starts now, and shows from the
  // next second on, as a bubble queued before Reset does.
  if (is_update && !now_duibai) TakeQueuedDuiBai();
}

// Moves the front bubble into now_duibai, replacing the one there. With nothing queued it returns
// false and leaves now_duibai alone, so UpdateTime knows to hide the bubble.
bool ArmyLine::TakeQueuedDuiBai() {
  if (!army_duibai_queue || army_duibai_queue->empty()) return false;
  now_duibai = std::make_unique<ArmyLineDuiBai>(std::move(army_duibai_queue->front()));
  army_duibai_queue->pop_front();
  return true;
}

void ArmyLine::SetDuiBaiHeadTexture(const std::string& head_texture, int32_t hero_camp_controller_index) {
  // The panel comes with the troop in InitTroop, so before that the call has no effect.
  if (!ui_panel) return;
  auto duibai = ChildComponent(ui_panel->ui().get(), "army_duibai");
  if (!duibai) return;
  if (auto hero = ChildComponent(duibai.get(), "hero_item")) {
    if (auto loader = std::dynamic_pointer_cast<ui::GLoader>(hero->GetChild("n1"))) loader->SetUrl(head_texture);
  }
  SetController(duibai.get(), "hero_head_camp_controller", hero_camp_controller_index);
}

// Hides without destroying: the objects stay until Clear and the clock subscription goes on.
void ArmyLine::SetHiddenArmyline() {
  if (engine::IsAlive(go_line_pass)) go_line_pass->SetActive(false);
  if (engine::IsAlive(go_line_remain)) go_line_remain->SetActive(false);
  if (engine::IsAlive(go_ui)) go_ui->SetActive(false);
}

void ArmyLine::Clear() {
  // The order matters: the motion stops before its troop goes, and the marker, panel and passed
  // line go before the objects they hang on.
  StopTroopAnimation();
  DestroyObject(go_select);
  DestroyObject(go_ui);
  DestroyObject(go_troop);
  DestroyObject(go_battle);
  DestroyObject(go_line_pass);
  DestroyObject(go_line_remain);
  pass_renderer.reset();
  remain_renderer.reset();
  ui_panel.reset();
  army_duibai_queue.reset();
  now_duibai.reset();
  army_line_id = 0;
  troop_index = 0;
  is_self_battle_army_line = false;
  hidden_time = false;
  Unsubscribe();
}
