// A UI panel in the 3D scene makes its component when it starts and lets it go with itself.
#include "platform/ui/UIPanel.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "tests/ui/support/UiFixture.h"

namespace {

TEST(UIPanel, MakesItsComponentAtStartAndDisposesItWithItself) {
  ASSERT_TRUE(uitest::MakePackage("pkg", {{"hud", R"({"width": 200, "height": 50})"}}, {}));
  auto go = engine::GameObject::Create("Billboard");
  auto panel = go->AddComponent<ui::UIPanel>();
  panel->packageName = "pkg";
  panel->componentName = "hud";
  panel->sortingOrder = 7;
  EXPECT_EQ(panel->sortingLayerName, "UI");
  engine::Engine::Instance().Frame();
  std::shared_ptr<ui::GComponent> hud = panel->ui();
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->width(), 200);
  EXPECT_EQ(hud->sortingOrder(), 7);
  engine::Destroy(go.get());
  engine::Engine::Instance().Frame();
  EXPECT_TRUE(hud->IsDisposed());

  // A panel naming a component that does not exist has none, and says so once.
  uitest::LogLines log;
  auto other = engine::GameObject::Create("Other")->AddComponent<ui::UIPanel>();
  other->packageName = "pkg";
  other->componentName = "missing";
  other->CreateUI();
  EXPECT_FALSE(other->ui());
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
