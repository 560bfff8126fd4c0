/*
 * Lays a card at the deck, works out its spot in a row and runs flip and move as parallel tweens.
 * SetInitialPoint reads the card's size and DisplayCardNum its noted position, so both follow
 * init. DisplayCardNum sets the end point that Turn moves to and Back_turn starts from.
 */
#include "client/animation/FlopAnimation.h"

#include "client/script/GCPython.h"
#include "platform/tween/Scheduler.h"
#include "platform/ui/GTween.h"

namespace {

void SetController(ui::GComponent& card, const char* name, int page) {
  if (auto c = card.GetController(name)) c->SetSelectedIndex(page);
}

}  // namespace

FlopAnimation::~FlopAnimation() { ReleaseCallback(); }

void FlopAnimation::init(const std::shared_ptr<ui::GComponent>& c, int32_t i) {
  card = c;
  index = i;
  if (!card) return;
  card->perspective = true;
  // Noted before SetXY moves the card; a second init on the same card notes whatever place it has
  // by then.
  card_x = card->x();
  card_y = card->y();
  card->SetXY(card_group_x, card_group_y);
  SetController(*card, "back", 1);
  card->SetRotationY(-180);
  card->SetVisible(false);
}

void FlopAnimation::update(float new_delay, float timer, float flop, float back_flop) {
  delay = new_delay;
  an_timer = timer;
  flop_timer = flop;
  back_flop_timer = back_flop;
}

void FlopAnimation::SetCardGroupXY(float x, float y) {
  card_group_x = x;
  card_group_y = y;
}

void FlopAnimation::SetInitialPoint(float one_x, float one_y) {
  const float w = card ? card->width() : 0, h = card ? card->height() : 0, s = spacing;
  for (int n = 1; n <= 5; ++n) {
    Points& row = card_point_dictionary[n - 1];
    // With w = 100, s = 6 and n = 2 the full width is 524 and the row 206, so left is 159 + one_x
    // and the second card stands at 265 + one_x.
    const float left = ((5 * w + 4 * s) - (n * w + (n - 1) * s)) / 2 + one_x;
    for (int i = 0; i < n; ++i) row.push_back({left + i * (w + s), h / 2 + one_y});
  }
}

void FlopAnimation::DisplayCardNum(int32_t num) {
  // Set first, so each early return below leaves the card's own place. With num 3, index 2 takes
  // the third point of key 2, and index 3 falls back.
  end_x = card_x;
  end_y = card_y;
  if (num >= 6) return;
  auto it = card_point_dictionary.find(num - 1);
  if (it == card_point_dictionary.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return;
  end_x = it->second[index].x;
  end_y = it->second[index].y;
}

void FlopAnimation::ReleaseCallback() {
  if (!callback) return;
  GCPython::Instance().TryDisposePythonHandle(callback);
  callback = {};
}

void FlopAnimation::KillTweens() {
  if (!card) return;
  ui::GTween::Instance().Kill(card.get());
  tween::Scheduler::Instance().KillTarget(card.get(), false);
}

void FlopAnimation::Turn(GCDelegate::EmptyDelegate done) {
  ReleaseCallback();
  callback = std::move(done);
  play_count = 0;
  if (!card) return;
  // Killing goes by target, so it has to come before the new tweens are started.
  KillTweens();
  card->alpha = 0;
  card->SetScale(1, 1);
  card->skew = {0, 0};
  card->SetXY(card_group_x, card_group_y);
  card->SetVisible(true);

  auto& tw = tween::Scheduler::Instance();
  ui::GComponent* c = card.get();
  auto counted = [this] {
    // Each of the four tweens counts once, so the callback waits for the slowest. The field is
    // emptied before the call, so a callback that starts another Turn keeps the new one it stores.
    if (++play_count != 4) return;
    GCDelegate::EmptyDelegate call = callback;
    callback = {};
    if (call) call();
    GCPython::Instance().TryDisposePythonHandle(call);
  };
  auto start = [&](tween::Id id, tween::Ease ease) {
    tw.SetEase(id, ease);
    tw.SetDelay(id, delay);
    tw.SetTarget(id, c);
    tw.OnComplete(id, counted);
  };
  start(tw.Int(0, 180, flop_timer, [c](int32_t v) {
          // Turns from -180 to 0; the page changes just past v = 90, when the card is edge-on.
          c->SetRotationY(static_cast<float>(v) - 180);
          SetController(*c, "back", v <= 90 ? 1 : 0);
        }),
        tween::Ease::OutQuad);
  start(tw.Float(card_group_x, end_x, an_timer, [c](float v) { c->SetX(v); }), tween::Ease::OutQuad);
  start(tw.Float(card_group_y, end_y, an_timer, [c](float v) { c->SetY(v); }), tween::Ease::OutQuad);
  // The fade only marks time: the card is fully opaque from its first step.
  start(tw.Float(0, 1, an_timer, [c](float) { c->alpha = 1; }), tween::Ease::OutBack);
}

void FlopAnimation::Back_turn() {
  if (!card) return;
  KillTweens();
  auto& tw = tween::Scheduler::Instance();
  ui::GComponent* c = card.get();
  auto start = [&](tween::Id id) {
    tw.SetEase(id, tween::Ease::OutQuad);
    tw.SetDelay(id, delay);
    tw.SetTarget(id, c);
  };
  start(tw.Int(0, 180, back_flop_timer, [c](int32_t v) {
    c->SetRotationY(static_cast<float>(v));
    SetController(*c, "back", v <= 90 ? 0 : 1);
    // The card disappears when the flip ends, even if the moves, timed by an_timer, still run.
    if (v >= 180) c->SetVisible(false);
  }));
  start(tw.Float(end_x, card_group_x, an_timer, [c](float v) { c->SetX(v); }));
  start(tw.Float(end_y, card_group_y, an_timer, [c](float v) { c->SetY(v); }));
}

bool FlopAnimation::IsTweening() const {
  return card && (tween::Scheduler::Instance().IsTweening(card.get()) || ui::GTween::Instance().IsTweening(card.get()));
}
