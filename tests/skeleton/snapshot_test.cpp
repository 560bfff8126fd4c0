// The skeleton component drawn by OpenGL ES through the render model, compared with golden
// pictures: a textured figure, its arm turned by an animation, then mirrored and tinted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/Texture.h"
#include "platform/skeleton/SkeletonAnimation.h"
#include "tests/render/support/Golden.h"
#include "tests/render/support/PictureTest.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

int Gcpack(const std::string& in, const std::string& out) {
  std::string cmd = std::string(GC_BINARY_DIR) + "/bin/gcpack skeleton '" + in + "' '" + out + "' >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Four colour bands, left to right, so the texture rectangles show in the picture.
std::shared_ptr<engine::Texture> Bands() {
  const engine::Color32 band[4] = {{230, 60, 60, 255}, {60, 200, 80, 255}, {60, 90, 230, 255}, {240, 220, 60, 255}};
  std::vector<engine::Color32> px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px.push_back(band[x]);
  return engine::Texture::Create(4, 4, px);
}

class SkeletonPictures : public PictureTest<> {
 protected:
  SkeletonPictures() : PictureTest(kWidth, kHeight) {}

  void SetUp() override {
    PictureTest::SetUp();
    if (HasFatalFailure()) return;
    AddMainCamera().transform().SetPosition({0, 0, -70});
    ASSERT_EQ(Gcpack(std::string(GC_SOURCE_DIR) + "/tests/skeleton/support/hero.skel.json", tmp_ / "hero.skel"), 0);
    auto hero = engine::GameObject::Create("Hero");
    anim_ = hero->AddComponent<skeleton::SkeletonAnimation>();
    ASSERT_TRUE(anim_->LoadFile(tmp_ / "hero.skel"));
    auto material = std::make_shared<engine::Material>("Sprites/Default");
    material->main_texture = Bands();
    material->cull_back_faces = true;  // the quads face the camera, mirrored ones too
    hero->GetComponent<engine::MeshRenderer>()->material = material;
  }
  void TearDown() override { engine::Scene::Instance().DestroyAll(); }

  TempFolder tmp_;
  std::shared_ptr<skeleton::SkeletonAnimation> anim_;
};

TEST_F(SkeletonPictures, AWavingArmThenMirroredAndTinted) {
  anim_->state().SetAnimation(0, "wave", false);
  anim_->Step(0.5f);  // the arm half way up, the body half way to red
  EXPECT_TRUE(MatchesGoldenIn("skeleton", "hero_wave", Draw()));
  anim_->skeleton()->flip_x = true;
  anim_->skeleton()->color = {0.5f, 0.5f, 1, 1};
  anim_->Refresh();
  EXPECT_TRUE(MatchesGoldenIn("skeleton", "hero_wave_mirrored_tinted", Draw()));
}

}  // namespace
