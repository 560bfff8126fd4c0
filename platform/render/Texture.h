// An RGBA8 picture for materials, loaded from a PNG file or a built-in resource, or made from
// pixels. Textures are shared (std::shared_ptr): materials and the UI hold them.
//
//   auto t = engine::Texture::LoadFile("/tmp/a.png");        // never null
//   auto r = engine::Texture::LoadResource("ui/atlas");       // resources folder, ".png"
//   if (t->IsPlaceholder()) ...                               // it could not be read
//   auto p = engine::Texture::Create(2, 2, pixels);           // rows top first
//
// Loading never throws and never answers null: a missing, unreadable or corrupt file logs one
// "GE_EXC" line naming it and answers the placeholder, a magenta and black checker that is
// plain to see on screen. Pixel rows are stored top row first, as PNG stores them; texture
// coordinate v = 0 is the bottom row, as the phone engine has it.
//
// Every change of the pixels raises Version(), so a drawing backend knows when to upload
// again. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Color.h"

namespace engine {

enum class FilterMode { Point = 0, Bilinear = 1 };
enum class WrapMode { Repeat = 0, Clamp = 1 };

class Texture {
 public:
  // Larger sides are refused: no phone uploads them, and a bad header cannot ask for gigabytes.
  static constexpr int kMaxSide = 8192;

  static std::shared_ptr<Texture> LoadFile(const std::string& path);
  // A PNG in memory; `name` is what a failure line names.
  static std::shared_ptr<Texture> LoadPng(const std::vector<uint8_t>& bytes, const std::string& name);
  // The same without a log line or a placeholder: null, and the reason in *error. Safe off the
  // main thread (the bundle loader decodes with it).
  static std::shared_ptr<Texture> DecodePng(const uint8_t* data, size_t size, const std::string& name,
                                            std::string* error);
  // A built-in resource by name (Resources::FindFile with ".png", then the bare name).
  static std::shared_ptr<Texture> LoadResource(const std::string& name);
  // width x height pixels, rows top first; a size that does not match gives the placeholder.
  static std::shared_ptr<Texture> Create(int width, int height, std::vector<Color32> pixels,
                                         const std::string& name = "");
  // One opaque white pixel: what untextured materials sample.
  static std::shared_ptr<Texture> White();
  static std::shared_ptr<Texture> Placeholder();

  Texture(int width, int height, std::vector<Color32> pixels, std::string name);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  const std::vector<Color32>& Pixels() const { return pixels_; }
  // Replaces the pixels; refused (false, logged) when the count is not width x height.
  bool SetPixels(std::vector<Color32> pixels);
  Color32 GetPixel(int x, int y) const;  // x from the left, y from the top; clamped
  // In-place writing for pictures that change a little at a time (the glyph atlas): change
  // the pixels, then call Apply so that the change is uploaded.
  std::vector<Color32>& EditPixels() { return pixels_; }
  void Apply();
  // Apply for a writer that knows the picture has transparent pixels (skips the scan).
  void ApplyTransparent();
  // Apply for a writer that changed only rows [first_row, end_row) (top first) and knows the
  // picture has transparent pixels (skips the scan).
  void ApplyRows(int first_row, int end_row);
  // The rows changed since `version` as [*first_row, *end_row); false when that is not known
  // (too many changes ago) and the whole picture counts as changed.
  bool ChangedRowsSince(uint64_t version, int* first_row, int* end_row) const;
  bool IsPlaceholder() const { return placeholder_; }
  // Some pixel is not fully opaque: materials with this texture blend.
  bool HasTransparency() const { return has_transparency_; }
  uint64_t Version() const { return version_; }

  FilterMode filter_mode = FilterMode::Bilinear;
  WrapMode wrap_mode = WrapMode::Clamp;

 private:
  void Scan();

  int width_;
  int height_;
  std::vector<Color32> pixels_;
  std::string name_;
  bool placeholder_ = false;
  bool has_transparency_ = false;
  uint64_t version_ = 1;
  struct Change {
    uint64_t version;
    int first_row, end_row;
  };
  std::vector<Change> changes_;  // the last few, oldest first
};

}  // namespace engine
