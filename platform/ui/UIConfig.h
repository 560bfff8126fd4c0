// Toolkit-wide settings, and the hook through which the client hears of every UI event.
#pragma once

#include <functional>
#include <string>

namespace ui {

class GObject;

struct UIConfig {
  // Asked before each report: whether anyone watches events of this type.
  static inline std::function<bool(const std::string& type)> has_event_type;
  // Told of each event the toolkit dispatches, for the object it happened on.
  static inline std::function<void(GObject* target, const std::string& type)> on_event;

  // The shader images are drawn with, and the sorting layer of UI panels in the 3D scene.
  static inline std::string image_shader_name = "UI/Image";
  static inline std::string default_sorting_layer = "UI";
  // Sorting layer ids (engine::SortingLayer) that objects take as they are built: shapes,
  // images and loaders the first, text fields the second. Inside a UI panel an object on a
  // layer of its own is drawn with every panel's objects of that layer, so the text of all
  // map labels can sit above all their images; 0 keeps it in its panel's layer.
  static inline int image_sorting_layer_id = 0;
  static inline int text_field_sorting_layer_id = 0;
  // Interface sounds (button clicks) on or off, and the sound a click plays on a button that
  // names none; they play only while the mixer's interface-sound switch is on too (UISound.h).
  static inline bool interface_sound_enabled = true;
  static inline std::string button_sound;
  // Where the toolkit's failure lines go ("GE_EXC " + text); the engine's log when unset.
  static inline std::function<void(const std::string& line)> log_line;
  // Font of text fields that name none.
  static inline std::string default_font = "default";
};

// Calls UIConfig's reporter for one dispatched event.
void ReportUIEvent(GObject* target, const std::string& type);
// Writes "GE_EXC " + text to the toolkit's log.
void LogUIError(const std::string& text);

}  // namespace ui
