/*
 * Checks four small components by running engine frames on a virtual clock of 0.1 s steps, so each
 * expected count and time is exact. The fixture gives its tests a game object whose skeleton
 * animation already holds a tiny hand-built figure; each test then adds the component under test
 * beside it. The auto-destruct test needs no skeleton, so it stands outside the fixture and sets
 * the clock itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/animation/SpineColor.h"
#include "client/assets/GCAutoDestruct.h"
#include "client/assets/GCSpineWrapper.h"
#include "client/assets/GCSprite.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/skeleton/SkeletonAnimation.h"
#include "platform/skeleton/SkeletonFormat.h"

namespace {

// One bone, one slot, the skins "default" and "default_run_3", and a 0.5 s animation.
std::shared_ptr<skeleton::SkeletonData> Figure() {
  auto d = std::make_shared<skeleton::SkeletonData>();
  d->bones.push_back({"root", -1, 0, 0, 0, 1, 1});
  d->slots.push_back({"body", 0, {1, 1, 1, 1}, "body"});
  for (const char* skin : {"default", "default_run_3"}) {
    skeleton::SkinData s;
    s.name = skin;
    skeleton::RegionAttachment a;
    a.name = "body";
    // The two skins differ only in size, so a vertex position tells which one is worn: half the
    // width is 1 for "default" and 2 for "default_run_3".
    a.width = a.height = std::string(skin) == "default" ? 2 : 4;
    s.attachments[{0, "body"}] = a;
    d->skins.push_back(s);
  }
  d->animations.push_back({"step", 0.5f, {{skeleton::format::kRotate, 0, {{0, {0}}, {0.5f, {10}}}}}});
  d->animations.push_back({"idle", 1, {}});
  return d;
}

class Components : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 10);  // 0.1 s frames
    object = engine::GameObject::Create("Figure");
    anim = object->AddComponent<skeleton::SkeletonAnimation>();
    anim->SetData(Figure());
  }
  // Callbacks below capture the test's locals: nothing of a test may run after it.
  void TearDown() override { engine::Engine::Instance().Shutdown(); }
  std::shared_ptr<engine::GameObject> object;
  std::shared_ptr<skeleton::SkeletonAnimation> anim;
};

TEST_F(Components, SpriteSkinsFollowPrefixActionAndDirection) {
  auto sprite = object->AddComponent<GCSprite>();
  ASSERT_EQ(sprite->skeleton_animation, anim);
  sprite->SetDirection(0);
  // Prefix, action and direction are joined by underscores; the empty action leaves two in a row.
  EXPECT_EQ(sprite->SkinName(), "default__0");  // no action yet
  EXPECT_EQ(anim->skeleton()->SkinName(), "default");  // no such skin: unchanged
  sprite->SetAction("run");
  sprite->SetDirection(3);
  EXPECT_EQ(anim->skeleton()->SkinName(), "default_run_3");
  EXPECT_NEAR(anim->GetMesh()->Vertices()[1].x, 2, 1e-5);  // the run skin's 4-wide body
}

TEST_F(Components, SpineWrapperReportsEveryFinishedRunByName) {
  auto wrapper = object->AddComponent<GCSpineWrapper>();
  std::vector<std::string> names, later;
  wrapper->add_update_callback(GCDelegate::StringParamDelegate::Of(&names, [&](const std::string& s) { names.push_back(s); }));
  anim->state().SetAnimation(0, "step", true);
  anim->state().SetAnimation(1, "idle", false);
  // The looping "step" ends at 0.5 s and 1.0 s, and "idle" ends once at 1.0 s, giving three
  // reports.
  engine::Engine::Instance().RunFrames(11);  // 1 s after the first frame
  EXPECT_EQ(names, (std::vector<std::string>{"step", "step", "idle"}));  // track order within a frame
  // The new callback replaces the old one: the next 0.5 s brings one more "step" to later, while
  // names stays at three.
  wrapper->add_update_callback(GCDelegate::StringParamDelegate::Of(&later, [&](const std::string& s) { later.push_back(s); }));
  engine::Engine::Instance().RunFrames(5);
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(later, std::vector<std::string>{"step"});
}

TEST_F(Components, SpineColorTintsOnceAndRemovesItself) {
  auto tint = object->AddComponent<SpineColor>();
  tint->color_r = 0.5f;
  tint->color_g = 0.25f;
  // An alpha other than 1 shows that the tint leaves the skeleton's own alpha alone.
  anim->skeleton()->color.a = 0.75f;
  engine::Engine::Instance().RunFrames(1);
  EXPECT_EQ(anim->skeleton()->color, engine::Vector4(0.5f, 0.25f, 1, 0.75f));
  EXPECT_EQ(object->GetComponent<SpineColor>(), nullptr);
  // With no skeleton to tint, the component must still remove itself.
  auto bare = engine::GameObject::Create("Bare");
  bare->AddComponent<SpineColor>();
  engine::Engine::Instance().RunFrames(1);
  EXPECT_EQ(bare->GetComponent<SpineColor>(), nullptr);
}

TEST(AutoDestruct, ObjectsGoAfterTheirTimeAndAtOnceForZero) {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 10);
  auto now = engine::GameObject::Create("Now");
  now->AddComponent<GCAutoDestruct>()->time = 0;
  auto later = engine::GameObject::Create("Later");
  // 0.35 s falls between two frames: the fourth frame is at 0.3 s, too early, and the fifth at 0.4
  // s is the first past it.
  later->AddComponent<GCAutoDestruct>()->time = 0.35f;
  engine::Engine::Instance().RunFrames(1);
  EXPECT_TRUE(now->IsDestroyed());
  engine::Engine::Instance().RunFrames(3);  // 0.3 s
  EXPECT_FALSE(later->IsDestroyed());
  engine::Engine::Instance().RunFrames(1);
  EXPECT_TRUE(later->IsDestroyed());
}

}  // namespace
