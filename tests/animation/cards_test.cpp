// The card effects drawn: five cards dealt face up into a row, and the three-card carousel
// after one turn each way, through the UI overlay and OpenGL ES (software rasteriser),
// compared with golden pictures; exact places and states beside them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/animation/FlopAnimation.h"
#include "client/animation/SwitchCard.h"
#include "platform/engine/Application.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Overlay.h"
#include "platform/render/RenderFrame.h"
#include "platform/tween/Scheduler.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIDraw.h"
#include "tests/render/support/Golden.h"
#include "tests/render/support/PictureTest.h"

namespace {

constexpr int kWidth = 1334, kHeight = 750;

std::shared_ptr<ui::GGraph> Rect(float w, float h, ui::Color color) {
  auto g = std::make_shared<ui::GGraph>();
  g->SetSize(w, h);
  g->fillColor = color;
  return g;
}

// A card of 100 x 140: a coloured face with a band, a grey back shown on page 1 of "back",
// and a dark veil shown on page 1 of "darken".
std::shared_ptr<ui::GComponent> Card(ui::Color face) {
  auto card = std::make_shared<ui::GComponent>();
  card->SetSize(100, 140);
  card->SetPivot(0.5f, 0.5f);
  for (const char* name : {"back", "darken"}) {
    auto c = std::make_shared<ui::Controller>();
    c->name = name;
    c->pages = {"0", "1"};
    card->AddController(c);
  }
  card->AddChild(Rect(100, 140, face));
  auto band = Rect(100, 30, 0xffffffff);
  band->SetXY(0, 20);
  card->AddChild(band);
  auto back = Rect(100, 140, 0x404878ff);
  back->gear_controller = "back";
  back->gear_pages = {1};
  card->AddChild(back);
  auto veil = Rect(100, 140, 0x000000a0);
  veil->gear_controller = "darken";
  veil->gear_pages = {1};
  card->AddChild(veil);
  return card;
}

void Advance(float seconds) {
  for (float t = 0; t < seconds; t += 1.0f / 60) tween::Scheduler::Instance().Advance(1.0f / 60);
}

// The UI overlay alone, drawn on a screen of the test's size.
class CardsTest : public PictureTest<> {
 protected:
  CardsTest() : PictureTest(kWidth, kHeight) {}

  void SetUp() override {
    PictureTest::SetUp();
    ui::GRoot::inst().ApplyScreenSize();
  }
  void TearDown() override { ui::GRoot::inst().RemoveChildren(); }

  Picture Draw() {
    engine::Overlay::Instance().Clear();
    ui::DrawUI(ui::GRoot::inst());
    return PictureTest::Draw();
  }
};

TEST_F(CardsTest, FiveCardsAreDealtFaceUpIntoARow) {
  const ui::Color faces[] = {0xc03030ff, 0xd08020ff, 0x30a040ff, 0x3070c0ff, 0x9040b0ff};
  std::vector<std::unique_ptr<FlopAnimation>> flops;
  int done = 0;
  for (int i = 0; i < 5; ++i) {
    auto card = Card(faces[i]);
    card->SetXY(600, 600);
    ui::GRoot::inst().AddChild(card);
    auto flop = std::make_unique<FlopAnimation>();
    flop->SetCardGroupXY(80, 300);
    flop->init(card, i);
    EXPECT_FALSE(card->visible());
    EXPECT_EQ(card->GetController("back")->selectedIndex(), 1);
    flop->SetInitialPoint(300, 200);
    flop->update(0.05f * i, 0.4f, 0.4f, 0.4f);
    flop->DisplayCardNum(5);
    flop->Turn(GCDelegate::EmptyDelegate::Of(&done, [&done] { ++done; }));
    flops.push_back(std::move(flop));
  }
  // A row of five of width 100 and spacing 6 fills its width: 106 apart from the origin.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(flops[i]->end_x, 300 + 106.0f * i);
    EXPECT_FLOAT_EQ(flops[i]->end_y, 270);
  }
  Advance(0.25f);
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(MatchesGoldenIn("animation", "cards_dealing", Draw()));
  Advance(0.5f);
  EXPECT_EQ(done, 5);
  for (int i = 0; i < 5; ++i) {
    const auto& card = flops[i]->card;
    EXPECT_FALSE(flops[i]->IsTweening());
    EXPECT_FLOAT_EQ(card->x(), flops[i]->end_x);
    EXPECT_FLOAT_EQ(card->rotationY(), 0);
    EXPECT_EQ(card->GetController("back")->selectedIndex(), 0);
    EXPECT_EQ(card->alpha, 1);
  }
  EXPECT_TRUE(MatchesGoldenIn("animation", "cards_dealt", Draw()));

  // Taken back, every card lies hidden at the deck.
  for (auto& flop : flops) flop->Back_turn();
  Advance(0.8f);
  for (auto& flop : flops) {
    EXPECT_FALSE(flop->card->visible());
    EXPECT_FLOAT_EQ(flop->card->x(), 80);
    EXPECT_EQ(flop->card->GetController("back")->selectedIndex(), 1);
  }
}

TEST_F(CardsTest, RowPlacesAndInterruptedDeal) {
  auto card = Card(0xc03030ff);
  FlopAnimation flop;
  flop.init(card, 1);
  flop.SetInitialPoint(10, 0);
  // Three cards of width 100, spacing 6: centred in the row of five.
  ASSERT_EQ(flop.fives_pos(3).size(), 3u);
  EXPECT_FLOAT_EQ(flop.fives_pos(3)[0].x, 116);
  EXPECT_FLOAT_EQ(flop.fives_pos(3)[1].x, 222);
  // A second call appends: the first places stay first.
  flop.SetInitialPoint(1000, 0);
  EXPECT_EQ(flop.fives_pos(3).size(), 6u);
  EXPECT_FLOAT_EQ(flop.fives_pos(3)[3].x, 1106);
  flop.DisplayCardNum(6);
  EXPECT_FLOAT_EQ(flop.end_x, flop.card_x);

  int first = 0, second = 0;
  flop.DisplayCardNum(2);
  flop.Turn(GCDelegate::EmptyDelegate::Of(&first, [&first] { ++first; }));
  Advance(0.1f);
  flop.Turn(GCDelegate::EmptyDelegate::Of(&second, [&second] { ++second; }));
  Advance(0.6f);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(flop.play_count, 4);
}

TEST_F(CardsTest, CarouselTurnsOnePlaceEachWay) {
  std::shared_ptr<ui::GComponent> cards[3] = {Card(0xc03030ff), Card(0x30a040ff), Card(0x3070c0ff)};
  auto& sw = SwitchCard::inst();
  auto setUp = [&] {
    const float xs[] = {420, 667, 914};
    for (int k = 0; k < 3; ++k) {
      cards[k]->SetXY(xs[k], 375);
      cards[k]->SetScale(1, 1);
      cards[k]->GetController("darken")->SetSelectedIndex(1);
      ui::GRoot::inst().AddChild(cards[k]);
    }
    sw.initCard(cards[0], cards[1], cards[2]);
  };
  setUp();
  EXPECT_EQ(sw.pos, 1);
  sw.playR();
  EXPECT_TRUE(sw.is_player);
  sw.playR();  // ignored while the turn plays
  Advance(0.4f);
  EXPECT_FALSE(sw.is_player);
  EXPECT_EQ(sw.pos, 2);
  // Every card one place to the right; the right one wrapped to the left.
  EXPECT_FLOAT_EQ(cards[0]->x(), 667);
  EXPECT_FLOAT_EQ(cards[1]->x(), 914);
  EXPECT_FLOAT_EQ(cards[2]->x(), 420);
  EXPECT_FLOAT_EQ(cards[0]->scaleX(), 1);
  EXPECT_FLOAT_EQ(cards[1]->scaleX(), 0.8f);
  EXPECT_EQ(cards[0]->sortingOrder(), 10);
  EXPECT_EQ(cards[0]->GetController("darken")->selectedIndex(), 0);
  EXPECT_EQ(cards[2]->GetController("darken")->selectedIndex(), 1);
  EXPECT_TRUE(MatchesGoldenIn("animation", "carousel_right", Draw()));

  // And back: the first arrangement again.
  sw.playL();
  Advance(0.4f);
  EXPECT_EQ(sw.pos, 1);
  EXPECT_FLOAT_EQ(cards[0]->x(), 420);
  EXPECT_FLOAT_EQ(cards[1]->x(), 667);
  EXPECT_FLOAT_EQ(cards[2]->x(), 914);

  ui::GRoot::inst().RemoveChildren();
  setUp();
  sw.playL();
  Advance(0.4f);
  EXPECT_EQ(sw.pos, 0);
  EXPECT_FLOAT_EQ(cards[0]->x(), 914);
  EXPECT_FLOAT_EQ(cards[1]->x(), 420);
  EXPECT_FLOAT_EQ(cards[2]->x(), 667);
  EXPECT_TRUE(MatchesGoldenIn("animation", "carousel_left", Draw()));
}

}  // namespace
