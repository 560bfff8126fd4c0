// Text shaping and glyph pictures for screen and world text: HarfBuzz shapes each run with
// the first font that has its characters (DejaVu Sans for Latin, then a CJK font: the game's
// texts are Chinese), FreeType draws the glyphs into one shared atlas texture.
//
//   engine::TextRun run = engine::TextLayout::Instance().Layout("開始 Start", 24);
//   for (const engine::PlacedGlyph& g : run.glyphs) ...   // quads on run.atlas
//   engine::Vector2 size = engine::TextLayout::Instance().Measure("Start", 24);
//
// Positions are pixels from the top-left of the text's box, y down; a line is `line_height`
// tall and "\n" starts the next one. Sizes are rounded to whole pixels (1 to 256). Invalid
// UTF-8 shows as U+FFFD. Without any font (none installed) text has a size from a fixed
// advance and no glyphs, logged once. When the atlas is full it is emptied and refilled,
// so a run laid out earlier is only valid until the next Layout call. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Texture.h"

namespace engine {

struct PlacedGlyph {
  float x = 0, y = 0;            // top-left of the glyph's picture, pixels, y down
  float width = 0, height = 0;
  Vector2 uv_min{0, 0};          // atlas coordinates of the picture's bottom-left (v up)
  Vector2 uv_max{0, 0};          // and top-right
};

struct TextRun {
  std::shared_ptr<Texture> atlas;
  std::vector<PlacedGlyph> glyphs;
  float width = 0;               // widest line
  float height = 0;              // lines × line_height
  float ascent = 0;
  float line_height = 0;
  int lines = 0;
};

class TextLayout {
 public:
  // The first call builds it (the text libraries, the fonts and the glyph atlas: milliseconds),
  // from any thread; a call meanwhile waits for that build.
  static TextLayout& Instance();
  TextLayout();
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // `font` names a font added with AddNamedFont; it is tried first for each character, then
  // the fallback list. An unknown name (or "") uses the fallback list alone.
  TextRun Layout(const std::string& utf8, float font_size, const std::string& font = "");
  Vector2 Measure(const std::string& utf8, float font_size, const std::string& font = "");
  // Makes a font file known by name (a newer file replaces an older one of that name); false
  // (logged) when the file cannot be opened. Named fonts stay when the fallback list changes.
  bool AddNamedFont(const std::string& name, const std::string& path);
  bool HasFont(const std::string& name) const;
  // The font files in use, in fallback order.
  std::vector<std::string> FontFiles() const;
  // Replaces the fallback list (unreadable files are logged and left out).
  void SetFontFiles(const std::vector<std::string>& paths);
  std::shared_ptr<Texture> Atlas() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
