// One army's march across the map, drawn from the server's clock: a line from the centre of the
// start grid to the centre of the target grid in two parts (passed and remaining) that meet at the
// army's point, a troop that glides along it, a panel over the troop (countdown, progress, speech
// bubbles), a selection ring and, for the player's own battle marches, a battle marker shortly
// before arrival.
//
// The army's point advances in whole world units: with `section` units between the centres and
// the march running from `start_time` to `end_time`, the steps still to go at server second t are
// section × (end_time − t) ÷ (end_time − start_time), truncated. The line is redrawn when a step is
// due, the panel once per server second; between them a frame costs a line two comparisons. The
// troop's smooth motion is one position animation (TroopMotion.h), restarted at each clock
// re-synchronisation.
//
// The scripts fill the public fields after ArmyLineMgr::Add, queue bubbles, call Reset once to
// show the line, and ArmyLineMgr::Remove it when the march is over. Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/engine/Math.h"

namespace engine {
class GameObject;
class LineRenderer;
}  // namespace engine
namespace ui {
class UIPanel;
}

class ArmyLineMgr;

// A speech bubble: its text (empty keeps the bubble hidden) for so many displayed seconds.
struct ArmyLineDuiBai {
  std::string duibai_str;
  int32_t duibai_time = 0;
};

class ArmyLine {
 public:
  explicit ArmyLine(ArmyLineMgr* mgr);
  ~ArmyLine();
  ArmyLine(const ArmyLine&) = delete;
  ArmyLine& operator=(const ArmyLine&) = delete;

  // --- Set by the scripts before Reset ---
  int32_t fx = 0, fy = 0;  // start grid (grid_x, grid_y)
  int32_t tx = 0, ty = 0;  // target grid
  int32_t start_time = 0, end_time = 0;  // server Unix seconds
  bool need_update_line = false;
  int32_t role_id = 0;
  int32_t color_index = 0;
  int32_t troop_index = 0;
  bool is_self_battle_army_line = false;
  bool hidden_time = false;

  // --- Own state ---
  int64_t army_line_id = 0;
  std::shared_ptr<engine::GameObject> go_line_pass, go_line_remain, go_troop, go_select, go_battle, go_ui;
  std::shared_ptr<engine::LineRenderer> pass_renderer, remain_renderer;
  std::shared_ptr<ui::UIPanel> ui_panel;
  int32_t time_update_time = 0;
  int32_t section = 0;
  float section_update_interval = 0;
  int32_t section_update_time = 0;
  float angle = 0;
  bool is_update = false;
  bool troop_show_self = false;
  int32_t animation_index = -1;
  std::unique_ptr<std::deque<ArmyLineDuiBai>> army_duibai_queue;
  std::unique_ptr<ArmyLineDuiBai> now_duibai;

  int64_t ArmyLineId() const { return army_line_id; }
  engine::GameObject* TroopSceneObject() const;
  // Bits 24-31 of the id.
  int32_t GetArmyIndex() const { return static_cast<int32_t>((army_line_id >> 24) & 255); }

  void Reset();
  void Clear();
  void AppendDuiBai(const std::string& duibai_str, int32_t duibai_time);
  // The bubble's head picture (a texture path or a "ui://" image) and its camp page.
  void SetDuiBaiHeadTexture(const std::string& head_texture, int32_t hero_camp_controller_index);
  void SetHiddenArmyline();
  void UpdateSelect(bool is_select);
  void ShowArmyBattle();
  void OnSyncServerUnixTime();
  void Update();
  void SetTroopShowSelf(bool show);
  void UpdateTroopShow();

  // Where the army stands at server second t: the target centre less the steps still to go.
  engine::Vector3 PointAt(int32_t t) const;
  // The centre of a grid in world space.
  static engine::Vector3 GridCentre(int32_t grid_x, int32_t grid_y);
  // The troop's sprite direction, 1-8 in sectors of 45 degrees, 1 centred on world (1, 0, 1).
  static int32_t SpriteDirection(int32_t dx_grid, int32_t dy_grid);

 private:
  friend class ArmyLineMgr;
  void ComputeGeometry();
  void InitTroop();
  // Both at server second `now`.
  void UpdateLine(bool force, int32_t now);
  void UpdateTime(bool force, int32_t now);
  void Subscribe();
  void Unsubscribe();
  void StopTroopAnimation();
  // The first queued bubble becomes the one shown; false when none is queued.
  bool TakeQueuedDuiBai();
  void SetPanelSortingOrder(int32_t order);
  // next_due_ from the second last shown and the last step.
  void ScheduleNext();

  ArmyLineMgr* mgr_;
  // The server second from which a countdown or a step may be due (INT32_MIN after a
  // re-synchronisation: look at the next frame). It lives in the manager's table of all lines'
  // due seconds, side by side, so that a quiet frame of many lines reads a few cache lines.
  int32_t* next_due_;
  // The destination grid this line is counted at (once, whatever Reset does again), until Remove.
  bool destination_counted_ = false;
  int32_t destination_tx_ = 0, destination_ty_ = 0;
  engine::Vector3 start_point_{0, 0, 0}, target_point_{0, 0, 0}, direction_{1, 0, 0};
};
