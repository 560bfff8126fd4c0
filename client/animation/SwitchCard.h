// Three UI cards turned like a carousel, one place left or right: the card coming to the
// centre is drawn on top, full size and bright; the side cards are smaller and darkened
// (controller "darken" 1). One turn at a time; calls during a turn are ignored. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/GComponent.h"

class SwitchCard {
 public:
  static SwitchCard& inst();

  float p1_normal_x = 0, p1_normal_y = 0;  // left
  float p2_normal_x = 0, p2_normal_y = 0;  // centre
  float p3_normal_x = 0, p3_normal_y = 0;  // right
  float timer = 0.3f;
  bool is_player = false;
  // Which card stands where: 1 = (0, 1, 2), 2 = (2, 0, 1), 0 = (1, 2, 0) left to right.
  int32_t pos = 1;
  std::vector<std::shared_ptr<ui::GComponent>> card_list;

  void initCard(const std::shared_ptr<ui::GComponent>& a, const std::shared_ptr<ui::GComponent>& b,
                const std::shared_ptr<ui::GComponent>& c);
  void playR();
  void playL();

 private:
  void Play(int centre, int left, int right, bool ends_with_centre, int next_pos);
};
