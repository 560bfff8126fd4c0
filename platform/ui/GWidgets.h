// The toolkit's leaf objects (text fields, images, graphs, loaders) and the small components
// built on them (buttons, progress bars).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GComponent.h"

namespace ui {

class UIPackage;

// RGBA, 0xRRGGBBAA.
using Color = uint32_t;
// "#rrggbb" or "#rrggbbaa"; anything else gives fallback.
Color ParseColor(const std::string& text, Color fallback);

// A text field. With ubbEnabled, "[color=#rrggbb]...[/color]" colours a run of the text.
class GTextField : public GObject {
 public:
  GTextField();
  const char* Kind() const override { return "text"; }
  const std::string& text() const { return text_; }
  void SetText(const std::string& t);
  std::string font;
  int fontSize = 20;
  Color color = 0x000000ff;
  // 0 left, 1 centre, 2 right.
  int align = 0;
  bool ubbEnabled = false;

  struct Run {
    std::string text;
    Color color;
  };
  // The text as coloured runs (one run when markup is off); markup tags are not shown.
  std::vector<Run> Runs() const;
  // The text as it is shown, markup removed.
  std::string ShownText() const;

 private:
  std::string text_;
};

// A picture: a PNG image item of a package.
class GImage : public GObject {
 public:
  GImage();
  const char* Kind() const override { return "image"; }
  std::string url;  // "ui://package/item"
  Color color = 0xffffffff;
};

// A filled shape, often an invisible hit area.
class GGraph : public GObject {
 public:
  GGraph();
  const char* Kind() const override { return "graph"; }
  std::string shape = "rect";  // "rect" or "ellipse"
  Color fillColor = 0xffffffff;
  Color lineColor = 0x00000000;
  float lineSize = 0;
  bool IsEllipse() const { return shape == "ellipse"; }
  // An ellipse takes touches inside its curve only, as it is drawn.
  GObject* HitTest(glm::vec2 parent_point) override;
  void DrawRect(float w, float h, float line, Color line_color, Color fill) {
    SetSize(w, h);
    shape = "rect", lineSize = line, lineColor = line_color, fillColor = fill;
  }
};

// Shows what its url names: a package item ("ui://package/item": an image, or a component it
// creates as its content) or a texture by path.
class GLoader : public GObject {
 public:
  GLoader();
  const char* Kind() const override { return "loader"; }
  const std::string& url() const { return url_; }
  void SetUrl(const std::string& url);
  // The component made from a component item; null otherwise.
  std::shared_ptr<GComponent> component() const { return component_; }
  // The image item or texture path shown; "" when none.
  const std::string& texture() const { return texture_; }
  // Touches find the loaded component's objects where they are drawn (the component placed by
  // its own x, y, scale and rotation in the loader's space), else the loader itself. The
  // content has no parent; it is shown in the loader, so its events bubble on through the
  // loader and the loader's parents.
  GObject* HitTest(glm::vec2 parent_point) override;
  void Dispose() override;
  ~GLoader() override;

 private:
  // Lets go of the content (disposing it), so that nothing it shows points back here.
  void ReleaseContent();

  std::string url_, texture_;
  std::shared_ptr<GComponent> component_;
};

// A button: a component whose child "title" shows its title and whose controller "button"
// (pages "up", "down", "selected") follows its state. Check buttons toggle when clicked. A
// click plays the button's sound (UIConfig::button_sound when it names none) as an
// interface sound (UISound.h).
class GButton : public GComponent {
 public:
  GButton();
  const char* Kind() const override { return "button"; }
  const std::string& title() const { return title_; }
  void SetTitle(const std::string& t);
  bool selected() const { return selected_; }
  void SetSelected(bool s);
  // 0 common, 1 check, 2 radio.
  int mode = 0;
  // "ui://package/item" of a sound item, or a built-in audio resource name; "" for the default.
  std::string sound;
  float soundVolumeScale = 1;
  // The title text field, when the button has one.
  std::shared_ptr<GTextField> GetTextField() const;
  // Called for a click before the listeners (toggling, sounds).
  void HandleClick();

 private:
  std::string title_;
  bool selected_ = false;
};

// A bar showing value out of max; its child "bar" is sized to the share, its child "title"
// shows the percentage (titleType 0), "value/max" (1) or the value (2).
class GProgressBar : public GComponent {
 public:
  const char* Kind() const override { return "progressbar"; }
  double value() const { return value_; }
  void SetValue(double v);
  double max() const { return max_; }
  void SetMax(double m);
  int titleType = 0;
  std::string TitleText() const;

 protected:
  void OnSizeChanged() override { Refresh(); }

 private:
  void Refresh();
  double value_ = 0, max_ = 100;
  float bar_full_width_ = -1;
};

}  // namespace ui
