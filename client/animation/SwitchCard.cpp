/*
 * Moves three cards between three fixed places by starting tweens for position and scale. initCard
 * records the places, playR and playL translate the current arrangement into roles, and Play
 * starts the tweens and blocks further turns until one chosen tween finishes.
 */
#include "client/animation/SwitchCard.h"

#include "platform/ui/GTween.h"

SwitchCard& SwitchCard::inst() {
  static SwitchCard* instance = new SwitchCard();
  return *instance;
}

namespace {

void Darken(ui::GComponent& card, int page) {
  if (auto c = card.GetController("darken")) c->SetSelectedIndex(page);
}

}  // namespace

void SwitchCard::initCard(const std::shared_ptr<ui::GComponent>& a, const std::shared_ptr<ui::GComponent>& b,
                          const std::shared_ptr<ui::GComponent>& c) {
  // Cards are appended, not replaced; Play works on the last three.
  card_list.push_back(a);
  card_list.push_back(b);
  card_list.push_back(c);
  if (a) a->SetScale(0.8f, 0.8f);
  if (c) c->SetScale(0.8f, 0.8f);
  if (b) Darken(*b, 0);
  // The cards' present coordinates become the fixed places, so they must be at rest in left,
  // centre, right order.
  if (a) p1_normal_x = a->x(), p1_normal_y = a->y();
  if (b) p2_normal_x = b->x(), p2_normal_y = b->y();
  if (c) p3_normal_x = c->x(), p3_normal_y = c->y();
  pos = 1;
}

// From pos 1 (0, 1, 2), card 0 moves to the centre, 1 to the right and 2 round to the left, giving
// pos 2 (2, 0, 1).
void SwitchCard::playR() {
  switch (pos) {
    case 0: Play(1, 0, 2, true, 1); break;
    case 1: Play(0, 2, 1, true, 2); break;
    case 2: Play(2, 1, 0, true, 0); break;
  }
}

void SwitchCard::playL() {
  switch (pos) {
    case 0: Play(0, 2, 1, false, 2); break;
    case 1: Play(2, 1, 0, false, 0); break;
    case 2: Play(1, 0, 2, false, 1); break;
  }
}

void SwitchCard::Play(int centre, int left, int right, bool ends_with_centre, int next_pos) {
  // The three cards of the last set-up.
  if (is_player || card_list.size() < 3) return;
  const size_t base = card_list.size() - 3;
  auto card = [&](int k) { return card_list[base + k]; };
  if (!card(0) || !card(1) || !card(2)) return;
  is_player = true;
  auto& tw = ui::GTween::Instance();
  auto finish = [this, next_pos] {
    is_player = false;
    pos = next_pos;
  };
  auto place = [&](int k, float x, float y, float scale, int order, int darken, bool last) {
    const auto& c = card(k);
    c->SetSortingOrder(order);
    // Exactly one of the three cards carries finish, so pos changes once per turn.
    tw.To(c, ui::TweenProperty::X, {x, 0}, timer, last ? std::function<void()>(finish) : nullptr);
    tw.To(c, ui::TweenProperty::Y, {0, y}, timer);
    tw.To(c, ui::TweenProperty::Scale, {scale, scale}, timer);
    Darken(*c, darken);
  };
  place(centre, p2_normal_x, p2_normal_y, 1, 10, 0, ends_with_centre);
  place(left, p1_normal_x, p1_normal_y, 0.8f, 0, 1, false);
  place(right, p3_normal_x, p3_normal_y, 0.8f, 0, 1, !ends_with_centre);
}
