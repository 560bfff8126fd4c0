/*
 * Text markup is parsed on demand into coloured runs, which drawing and the plain shown text
 * share. A loader resolves its url either to a texture name that is drawn later or to a component
 * it owns, and that component holds a raw pointer back which must be cleared before the loader
 * goes. Buttons and progress bars keep their own state and push it into children and controllers
 * looked up by name, doing without those that are absent.
 */
#include "platform/ui/GWidgets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackage.h"
#include "platform/ui/UISound.h"

namespace ui {

Color ParseColor(const std::string& text, Color fallback) {
  if (text.size() != 7 && text.size() != 9) return fallback;
  if (text[0] != '#') return fallback;
  // Checked up front because strtoul would accept a "0x" prefix and stop quietly at a bad digit.
  for (size_t k = 1; k < text.size(); ++k)
    if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return fallback;
  auto v = static_cast<Color>(std::strtoul(text.c_str() + 1, nullptr, 16));
  // Six digits get full alpha: "#ff8000" becomes 0xff8000ff.
  return text.size() == 7 ? (v << 8) | 0xff : v;
}

// --- GTextField ---

GTextField::GTextField() {
  // Text never takes touches itself: a touch on a title belongs to its button.
  touchable_ = false;
  // Read once at construction, so later changes to the config don't reach existing fields.
  font = UIConfig::default_font;
  sortingLayerID = UIConfig::text_field_sorting_layer_id;
}

void GTextField::SetText(const std::string& t) {
  text_ = t;
}

std::vector<GTextField::Run> GTextField::Runs() const {
  std::vector<Run> runs;
  if (!ubbEnabled) {
    runs.push_back({text_, color});
    return runs;
  }
  // The bottom entry is the field's own colour and is never popped, so back() is always valid.
  std::vector<Color> stack{color};
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) runs.push_back({cur, stack.back()});
    cur.clear();
  };
  size_t i = 0;
  while (i < text_.size()) {
    if (text_.compare(i, 7, "[color=") == 0) {
      size_t close = text_.find(']', i);
      if (close != std::string::npos) {
        Color c = ParseColor(text_.substr(i + 7, close - i - 7), stack.back());
        // Flush before the stack changes, since the pending text takes the colour on top.
        // "a[color=#ff0000]b[/color]c" gives three runs. An unreadable colour pushes the enclosing
        // one again, so its closing tag still pairs up.
        flush();
        stack.push_back(c);
        i = close + 1;
        continue;
      }
    }
    if (text_.compare(i, 8, "[/color]") == 0 && stack.size() > 1) {
      flush();
      stack.pop_back();
      i += 8;
      continue;
    }
    cur += text_[i++];
  }
  flush();
  return runs;
}

std::string GTextField::ShownText() const {
  std::string s;
  for (const Run& r : Runs()) s += r.text;
  return s;
}

// --- GImage ---

GImage::GImage() {
  touchable_ = false;
  sortingLayerID = UIConfig::image_sorting_layer_id;
}

GGraph::GGraph() { sortingLayerID = UIConfig::image_sorting_layer_id; }

// --- GGraph ---

GObject* GGraph::HitTest(glm::vec2 parent_point) {
  GObject* hit = GObject::HitTest(parent_point);
  if (!hit || !IsEllipse()) return hit;
  glm::vec2 p = ParentToLocal(parent_point);
  glm::vec2 r(width_ / 2, height_ / 2);
  // Scaled to a unit circle: in a 100 x 50 ellipse, point (90, 45) gives (0.8, 0.8), whose squares
  // sum to 1.28, a miss.
  glm::vec2 d = (p - r) / r;
  return d.x * d.x + d.y * d.y <= 1 ? this : nullptr;
}

// --- GLoader ---

GLoader::GLoader() { sortingLayerID = UIConfig::image_sorting_layer_id; }

void GLoader::SetUrl(const std::string& url) {
  if (url == url_) return;
  // Stored before the lookup, so setting a failed url again does nothing.
  url_ = url;
  texture_.clear();
  ReleaseContent();
  if (url.empty()) return;
  if (url.compare(0, 5, "ui://") != 0) {
    texture_ = url;
    return;
  }
  const UIPackage::Item* item = UIPackage::GetItemByURL(url);
  if (!item) {
    LogUIError("[GLoader] no package item " + url);
    return;
  }
  if (item->type == UIPackage::ItemType::Image) {
    texture_ = url;
    return;
  }
  auto obj = UIPackage::CreateObjectFromURL(url);
  component_ = std::dynamic_pointer_cast<GComponent>(obj);
  if (!component_) return;
  component_->loader_ = this;
  // A loader without a size leaves the content at its own.
  if (width_ > 0 && height_ > 0) component_->SetSize(width_, height_);
}

void GLoader::ReleaseContent() {
  if (!component_) return;
  // A script may hold the content past this loader: it must not point back here.
  component_->loader_ = nullptr;
  component_->Dispose();
  component_.reset();
}

GLoader::~GLoader() {
  if (component_) component_->loader_ = nullptr;
}

GObject* GLoader::HitTest(glm::vec2 parent_point) {
  GObject* self = GObject::HitTest(parent_point);
  if (!component_ || !IsShown() || !touchable_) return self;
  // Tested even when the loader itself was missed, so content reaching beyond its bounds still
  // takes touches.
  GObject* inner = component_->HitTest(ParentToLocal(parent_point));
  return inner ? inner : self;
}

void GLoader::Dispose() {
  ReleaseContent();
  GObject::Dispose();
}

// --- GButton ---

GButton::GButton() { opaque = true; }

void GButton::SetTitle(const std::string& t) {
  title_ = t;
  if (auto tf = GetTextField()) tf->SetText(t);
}

std::shared_ptr<GTextField> GButton::GetTextField() const {
  return std::dynamic_pointer_cast<GTextField>(GetChild("title"));
}

// Raises no changed event; only HandleClick does.
void GButton::SetSelected(bool s) {
  if (s == selected_) return;
  selected_ = s;
  if (auto c = GetController("button")) c->SetSelectedPage(s ? "selected" : "up");
}

void GButton::HandleClick() {
  const std::string& click_sound = sound.empty() ? UIConfig::button_sound : sound;
  if (!click_sound.empty()) PlayInterfaceSound(click_sound, soundVolumeScale);
  if (mode == 1) {
    SetSelected(!selected_);
    DispatchEvent(event::kChanged);
  } else if (mode == 2 && !selected_) {
    // Clicking a selected radio button changes nothing and sends no event.
    SetSelected(true);
    DispatchEvent(event::kChanged);
  }
}

// --- GProgressBar ---

void GProgressBar::SetValue(double v) {
  value_ = v;
  Refresh();
}

void GProgressBar::SetMax(double m) {
  max_ = m;
  Refresh();
}

std::string GProgressBar::TitleText() const {
  char buf[64];
  switch (titleType) {
    case 1: std::snprintf(buf, sizeof buf, "%.0f/%.0f", value_, max_); break;
    case 2: std::snprintf(buf, sizeof buf, "%.0f", value_); break;
    default: {
      // Rounded down, so 199 of 200 shows 99% and 100% means full.
      double pct = max_ > 0 ? std::floor(std::min(1.0, std::max(0.0, value_ / max_)) * 100) : 0;
      std::snprintf(buf, sizeof buf, "%.0f%%", pct);
    }
  }
  return buf;
}

void GProgressBar::Refresh() {
  double share = max_ > 0 ? std::min(1.0, std::max(0.0, value_ / max_)) : 0;
  if (auto bar = GetChild("bar")) {
    // Later widths scale from this first one, not from the shrunken bar: at 200 wide, 50% then 25%
    // give 100 then 50.
    if (bar_full_width_ < 0) bar_full_width_ = bar->width();
    bar->SetWidth(static_cast<float>(bar_full_width_ * share));
  }
  if (auto title = std::dynamic_pointer_cast<GTextField>(GetChild("title"))) title->SetText(TitleText());
}

}  // namespace ui
