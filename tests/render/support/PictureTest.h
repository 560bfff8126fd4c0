// The set-up every picture test shares: the software rasteriser, a screen of the test's size,
// an OpenGL ES renderer of that size and, for tests of the 3D scene, the main camera.
//
//   class Pictures : public PictureTest<> {
//    protected:
//     Pictures() : PictureTest(160, 120) {}
//     void SetUp() override {
//       PictureTest::SetUp();
//       if (HasFatalFailure()) return;
//       AddMainCamera().transform().SetPosition({0, 0, -10});
//     }
//   };
//   ... EXPECT_TRUE(MatchesGolden("name", Draw()));
//
// Base is the fixture the test would otherwise derive from; its SetUp runs first.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/GlRenderer.h"
#include "tests/render/support/Golden.h"

template <class Base = testing::Test>
class PictureTest : public Base {
 protected:
  PictureTest(int width, int height) : width_(width), height_(height) {}

  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    // The same software rasteriser on every machine, so the goldens hold everywhere.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    engine::Application::Instance().screen_width = width_;
    engine::Application::Instance().screen_height = height_;
    std::string error;
    gl_ = engine::GlRenderer::Create(width_, height_, &error);
    ASSERT_TRUE(gl_) << error;
  }

  // The camera the client's scene looks for: "Main Camera", tagged MainCamera. Draw() then
  // shows what it sees.
  engine::Camera& AddMainCamera() {
    auto eye = engine::GameObject::Create("Main Camera");
    eye->SetTag("MainCamera");
    camera_ = eye->AddComponent<engine::Camera>();
    return *camera_;
  }

  // One frame read back: what the main camera sees, or the screen overlay alone when the
  // test added none.
  Picture Draw() { return DrawPicture(*gl_, camera_.get(), width_, height_); }

  // The picture's pixel (top row first) where a world point lands.
  engine::Color32 PixelAt(const Picture& p, engine::Vector3 world) const {
    engine::Vector3 s = camera_->WorldToScreenPoint(world);
    return p.At(static_cast<int>(s.x), height_ - 1 - static_cast<int>(s.y));
  }

  const int width_, height_;
  std::unique_ptr<engine::GlRenderer> gl_;
  std::shared_ptr<engine::Camera> camera_;
};
