// Interface sounds: a button's click plays its sound through the mixer only while both the
// toolkit's and the mixer's interface-sound switches are on; sounds come from the sample
// package that gcpack made from its folder.
#include "platform/ui/UISound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioMixer.h"
#include "platform/engine/Application.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackage.h"
#include "tests/ui/support/UiFixture.h"

namespace {

class UISoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::Instance().screen_width = 1334;
    engine::Application::Instance().screen_height = 750;
    root().ApplyScreenSize();
    ASSERT_TRUE(ui::UIPackage::AddPackage(std::string(GC_BINARY_DIR) + "/tests/ui/sample.bytes"));
  }
  void TearDown() override {
    for (auto& o : made_) o->Dispose();
    root().ClearState();
    ui::UIConfig::interface_sound_enabled = true;
    ui::UIConfig::button_sound.clear();
    mixer().SetInterfaceSoundEnabled(true);
  }
  static ui::GRoot& root() { return ui::GRoot::inst(); }
  static engine::AudioMixer& mixer() { return engine::AudioMixer::Instance(); }

  // A button of the sample package (or built here) at (100, 100) on the root.
  std::shared_ptr<ui::GButton> Button(bool from_package = true) {
    std::shared_ptr<ui::GButton> b;
    if (from_package) {
      b = std::dynamic_pointer_cast<ui::GButton>(ui::UIPackage::CreateObject("sample", "button"));
    } else {
      b = std::make_shared<ui::GButton>();
      b->SetSize(300, 60);
    }
    if (!b) return nullptr;
    b->SetXY(100, 100);
    root().AddChild(b);
    made_.push_back(b);
    return b;
  }

  // A tap in the middle of the button; then the loudest sample of the next 0.1 s of mix.
  float TapAndListen() {
    glm::vec2 at = root().DesignToScreen({250, 130});
    root().OnOneFingerStart(at);
    root().OnOneFingerEnd(at);
    float peak = 0;
    for (int k = 0; k < 10; ++k) {
      mixer().Mix(441);
      for (float v : mixer().LastMix()) peak = std::max(peak, std::fabs(v));
    }
    // What is left of the sound plays out before the next tap.
    for (int k = 0; k < 10; ++k) mixer().Mix(4410);
    return peak;
  }

  std::vector<std::shared_ptr<ui::GObject>> made_;
};

TEST_F(UISoundTest, ClickIsHeardOnlyWhileBothSwitchesAreOn) {
  auto pkg = ui::UIPackage::GetByName("sample");
  const ui::UIPackage::Item* click = pkg->GetItem("click");
  ASSERT_TRUE(click);
  EXPECT_EQ(click->type, ui::UIPackage::ItemType::Sound);
  auto button = Button();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->sound, "ui://sample/click");
  struct Case {
    bool toolkit, mixer, heard;
  };
  for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                        Case{true, true, true}}) {
    ui::UIConfig::interface_sound_enabled = c.toolkit;
    mixer().SetInterfaceSoundEnabled(c.mixer);
    float peak = TapAndListen();
    if (c.heard)
      EXPECT_GT(peak, 0.1f) << "toolkit " << c.toolkit << ", mixer " << c.mixer;
    else
      EXPECT_EQ(peak, 0.0f) << "toolkit " << c.toolkit << ", mixer " << c.mixer;
  }
}

TEST_F(UISoundTest, ButtonWithoutASoundPlaysTheDefaultAndAScriptMayGiveItOne) {
  auto button = Button(false);
  EXPECT_EQ(TapAndListen(), 0.0f);
  ui::UIConfig::button_sound = "ui://sample/click";
  EXPECT_GT(TapAndListen(), 0.1f);
  ui::UIConfig::button_sound.clear();
  button->sound = "ui://sample/click";
  button->soundVolumeScale = 0.25f;
  float quiet = TapAndListen();
  EXPECT_GT(quiet, 0.01f);
  button->soundVolumeScale = 1;
  EXPECT_NEAR(TapAndListen(), quiet * 4, quiet * 0.1f);
}

TEST_F(UISoundTest, SoundThatCannotBeDecodedIsLoggedOnceAndStaysSilent) {
  // The right first bytes, nothing of a sound after them.
  const std::string broken("RIFF\x10\0\0\0WAVEjunkjunk", 20);
  ASSERT_TRUE(ui::UIPackage::AddPackageFromBytes(
      ui::UIPackage::Encode("bad", {{ui::UIPackage::ItemType::Sound, "hiss", broken, 0, 0}}), "bad"));
  auto button = Button(false);
  button->sound = "ui://bad/hiss";
  uitest::LogLines log;
  EXPECT_EQ(TapAndListen(), 0.0f);
  EXPECT_EQ(TapAndListen(), 0.0f);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ui://bad/hiss"), std::string::npos) << log.lines[0];
  // A sound item that is not there (once too), and a sound item made into an object: a
  // line each, no sound.
  button->sound = "ui://bad/nothing";
  EXPECT_EQ(TapAndListen(), 0.0f);
  EXPECT_EQ(TapAndListen(), 0.0f);
  EXPECT_FALSE(ui::UIPackage::CreateObject("bad", "hiss"));
  EXPECT_EQ(log.lines.size(), 3u);
}

}  // namespace
