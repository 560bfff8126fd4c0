/*
 * Turns PNG data or raw pixels into textures and records which rows changed, so that a drawing
 * backend can upload just those. Loading by resource name finds a file, loading a file reads its
 * bytes, and both end in one decoder that reports failure as null and a text; the layers above
 * turn that into a log line and a placeholder. Pixel edits take effect for readers of the version
 * through the Apply calls: whole-picture ones empty the row record, row ones add to it.
 */
#include "platform/render/Texture.h"

#include <png.h>

#include <fstream>
#include <iterator>

#include "platform/engine/Debug.h"
#include "platform/engine/Resources.h"

namespace engine {
namespace {

std::shared_ptr<Texture> Failed(const std::string& name, const std::string& why) {
  Debug::LogError("[Texture] cannot load \"" + name + "\": " + why);
  return Texture::Placeholder();
}

}  // namespace

Texture::Texture(int width, int height, std::vector<Color32> pixels, std::string name)
    : width_(width), height_(height), pixels_(std::move(pixels)), name_(std::move(name)) {
  // The product is taken in size_t, so large sides cannot overflow int. A mismatch becomes one
  // magenta pixel, which keeps both sides at least 1 and the count equal to width x height, as the
  // clamping and indexing in GetPixel need.
  if (width_ <= 0 || height_ <= 0 ||
      pixels_.size() != static_cast<size_t>(width_) * static_cast<size_t>(height_)) {
    width_ = height_ = 1;
    pixels_.assign(1, Color32{255, 0, 255, 255});
    placeholder_ = true;
  }
  Scan();
}

void Texture::Scan() {
  has_transparency_ = false;
  for (const Color32& p : pixels_) {
    if (p.a != 255) {
      has_transparency_ = true;
      break;
    }
  }
}

bool Texture::SetPixels(std::vector<Color32> pixels) {
  if (pixels.size() != static_cast<size_t>(width_) * static_cast<size_t>(height_)) {
    Debug::LogError("[Texture] SetPixels of \"" + name_ + "\": " + std::to_string(pixels.size()) +
                    " pixels for " + std::to_string(width_) + "x" + std::to_string(height_));
    return false;
  }
  pixels_ = std::move(pixels);
  // A placeholder given real pixels stops counting as a failed load.
  placeholder_ = false;
  Apply();
  return true;
}

namespace {
constexpr size_t kKeptChanges = 32;
}  // namespace

void Texture::Apply() {
  ++version_;
  Scan();
  changes_.clear();  // a whole new picture: nothing before it can be patched
}

void Texture::ApplyTransparent() {
  ++version_;
  has_transparency_ = true;
  changes_.clear();
}

void Texture::ApplyRows(int first_row, int end_row) {
  ++version_;
  has_transparency_ = true;
  // Clamping the end against the clamped start turns a reversed range into an empty one: in a
  // picture of 100 rows, 90 to 120 becomes 90 to 100, and 50 to 40 becomes 50 to 50.
  first_row = std::clamp(first_row, 0, height_);
  end_row = std::clamp(end_row, first_row, height_);
  // Dropping the oldest entry leaves the rest consecutive up to version_. A reader more than 32
  // versions behind then has to take the whole picture.
  if (changes_.size() == kKeptChanges) changes_.erase(changes_.begin());
  changes_.push_back({version_, first_row, end_row});
}

bool Texture::ChangedRowsSince(uint64_t version, int* first_row, int* end_row) const {
  if (version == version_) {
    *first_row = *end_row = 0;
    return true;
  }
  // Every version after `version` must be a recorded row change.
  size_t needed = version_ - version;
  // Entries end at version_ without gaps, so the last `needed` ones are those the caller lacks. At
  // version 5 with entries 3, 4 and 5, asking since 3 joins 4 and 5; asking since 1 needs four
  // entries and fails. A version ahead of version_ wraps the subtraction, but the first test
  // refuses it.
  if (version > version_ || needed > changes_.size()) return false;
  // The answer is a single span that includes untouched rows in between: changes 2 to 4 and 10 to
  // 12 give 2 to 12.
  int first = height_, end = 0;
  for (size_t i = changes_.size() - needed; i < changes_.size(); ++i) {
    first = std::min(first, changes_[i].first_row);
    end = std::max(end, changes_[i].end_row);
  }
  *first_row = first;
  *end_row = std::max(first, end);
  return true;
}

Color32 Texture::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

std::shared_ptr<Texture> Texture::Create(int width, int height, std::vector<Color32> pixels,
                                         const std::string& name) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    Debug::LogError("[Texture] Create \"" + name + "\": " + std::to_string(pixels.size()) +
                    " pixels for " + std::to_string(width) + "x" + std::to_string(height));
    return Placeholder();
  }
  return std::make_shared<Texture>(width, height, std::move(pixels), name);
}

std::shared_ptr<Texture> Texture::White() {
  // The pointer is never deleted, so the texture outlives static destruction. All callers share
  // it, and an edit would show wherever it is used.
  static std::shared_ptr<Texture>* white = new std::shared_ptr<Texture>(
      std::make_shared<Texture>(1, 1, std::vector<Color32>{{255, 255, 255, 255}}, "white"));
  return *white;
}

// A new one each time: a caller may rename it, and its name tells which load failed.
std::shared_ptr<Texture> Texture::Placeholder() {
  constexpr int kSide = 8;
  std::vector<Color32> pixels(kSide * kSide);
  // Halving the coordinates makes squares two pixels wide: (0,0) sums to 0 and is magenta, (2,0)
  // to 1 and is black, (2,2) to 2 and is magenta again.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      pixels[y * kSide + x] = ((x / 2 + y / 2) % 2) ? Color32{0, 0, 0, 255} : Color32{255, 0, 255, 255};
  auto t = std::make_shared<Texture>(kSide, kSide, std::move(pixels), "placeholder");
  t->placeholder_ = true;
  t->filter_mode = FilterMode::Point;
  t->wrap_mode = WrapMode::Repeat;
  return t;
}

std::shared_ptr<Texture> Texture::LoadPng(const std::vector<uint8_t>& bytes, const std::string& name) {
  std::string error;
  auto t = DecodePng(bytes.data(), bytes.size(), name, &error);
  return t ? t : Failed(name, error);
}

std::shared_ptr<Texture> Texture::DecodePng(const uint8_t* data, size_t size, const std::string& name,
                                            std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (size == 0) {
    *error = "empty file";
    return nullptr;
  }
  // This reads the header alone, so the size checks below run before pixel memory is allocated.
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    *error = std::string("not a readable PNG (") + image.message + ")";
    return nullptr;
  }
  if (image.width == 0 || image.height == 0 || image.width > static_cast<unsigned>(kMaxSide) ||
      image.height > static_cast<unsigned>(kMaxSide)) {
    png_image_free(&image);
    *error = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) + " out of range";
    return nullptr;
  }
  // Deflate shrinks at most about 1032:1, so a header that promises more pixels than its
  // bytes can hold is a corrupt file; refuse it before allocating for it.
  uint64_t raw = uint64_t(image.width) * image.height * PNG_IMAGE_SAMPLE_CHANNELS(image.format);
  // For a 100-byte file the limit is 100 * 1032 + 4096 = 107296 samples: 200x200 with three
  // channels counts 120000 and is refused.
  if (raw > uint64_t(size) * 1032 + 4096) {
    png_image_free(&image);
    *error = "size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " does not fit in " + std::to_string(size) + " bytes";
    return nullptr;
  }
  // Set after the check above, which needs the file's own channel count; from here libpng converts
  // to four bytes a pixel.
  image.format = PNG_FORMAT_RGBA;
  std::vector<Color32> pixels(static_cast<size_t>(image.width) * image.height);
  static_assert(sizeof(Color32) == 4, "pixels are packed RGBA");
  // A row stride of 0 means tightly packed rows, top first, which matches the layout of `pixels`.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    *error = "corrupt PNG (" + std::string(image.message) + ")";
    png_image_free(&image);
    return nullptr;
  }
  return std::make_shared<Texture>(static_cast<int>(image.width), static_cast<int>(image.height),
                                   std::move(pixels), name);
}

std::shared_ptr<Texture> Texture::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failed(path, "no such file");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Failed(path, "read error");
  return LoadPng(bytes, path);
}

std::shared_ptr<Texture> Texture::LoadResource(const std::string& name) {
  auto path = Resources::FindFile(name, {".png", ""});
  if (!path) return Failed(name, "no such resource");
  auto t = LoadFile(*path);
  // LoadFile named the texture by its path; a successful load takes the resource name instead.
  if (!t->IsPlaceholder()) t->SetName(name);
  return t;
}

}  // namespace engine
