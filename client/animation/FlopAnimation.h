// A UI card dealt from a deck place to its place in a row of up to five cards while it flips
// face up, and taken back face down. The card has a controller "back" (1 = back shown). Every
// move is a tween of the process's scheduler with the card as its target, so a new Turn or
// Back_turn drops the tweens of the one under way without completing them: an interrupted
// deal never calls its callback. Main thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "client/script/GCDelegate.h"
#include "platform/ui/GComponent.h"

class FlopAnimation {
 public:
  using Points = std::vector<glm::vec2>;
  ~FlopAnimation();

  std::shared_ptr<ui::GComponent> card;
  float card_x = 0, card_y = 0;
  float card_group_x = 65, card_group_y = 245;
  int32_t index = 0;
  float delay = 0;
  float an_timer = 0.4f;
  float flop_timer = 0.4f;
  float back_flop_timer = 0.4f;
  float spacing = 6;
  // Key n - 1: the card places of a row of n cards (n = 1 ... 5).
  std::map<int32_t, Points> card_point_dictionary;
  float end_x = 0, end_y = 0;
  GCDelegate::EmptyDelegate callback;
  int32_t play_count = 0;

  const Points& fives_pos(int n) { return card_point_dictionary[n - 1]; }

  // Keeps the card, notes its place and lays it hidden, back up, at the deck place.
  void init(const std::shared_ptr<ui::GComponent>& c, int32_t i);
  void update(float new_delay, float timer, float flop, float back_flop);
  void SetCardGroupXY(float x, float y);
  // Appends the places of rows of 1 ... 5 cards, each row centred in the width of five.
  void SetInitialPoint(float one_x, float one_y);
  // The destination in a row of num cards; the card's own place for 6 or more (or when the
  // row has no place for its index).
  void DisplayCardNum(int32_t num);
  void Turn(GCDelegate::EmptyDelegate done);
  void Back_turn();
  bool IsTweening() const;

 private:
  void KillTweens();
  void ReleaseCallback();
};
