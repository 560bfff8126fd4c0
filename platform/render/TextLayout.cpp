/*
 * Turns UTF-8 text into placed glyph rectangles that sample one shared atlas texture. Layout cuts
 * the text into lines and each line into runs that one font covers, shapes every run with
 * HarfBuzz, and has Glyph draw missing pictures with FreeType and cache their places. Changed
 * atlas rows are gathered along the way and applied once at the end. Measuring takes the same path
 * without drawing. A font holds one current size, so SetSize has to precede shaping or loading
 * with it, and the cache and the atlas must be emptied together.
 */
#include "platform/render/TextLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "platform/engine/Debug.h"
#include "platform/engine/RuntimeLibrary.h"

namespace engine {
namespace {

constexpr int kAtlasSide = 2048;
constexpr int kPadding = 1;  // empty pixels around each glyph, so bilinear sampling does not bleed
// White even where empty: drawing changes only alpha, so sampling at a glyph's edge blends
// coverage and brings in no dark fringe.
constexpr Color32 kEmptyTexel{255, 255, 255, 0};

// The atlas's 16 MB, all empty. Asked for as large pages where the system gives them on
// request: filled page by page, the first text of a run cost thousands of page faults
// (some 14 ms of the start on a virtual machine).
std::vector<Color32> EmptyAtlasPixels() {
  std::vector<Color32> pixels;
  size_t count = size_t(kAtlasSide) * kAtlasSide;
  // Reserving allocates without filling. The advice below must come before assign first touches
  // the memory, or the small pages would already be in place.
  pixels.reserve(count);
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
  // The start is rounded up and the end down, so only whole 2 MB pages inside the buffer are
  // named. A buffer that begins 1 MB past a boundary gets 14 of its 16 MB covered.
  uintptr_t begin = (reinterpret_cast<uintptr_t>(pixels.data()) + kLargePage - 1) & ~(kLargePage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(pixels.data() + count)) & ~(kLargePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
#endif
  pixels.assign(count, kEmptyTexel);
  return pixels;
}

// Latin first: DejaVu has the better Latin shapes, the CJK font covers what it lacks.
const char* const kDefaultFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
};

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Decodes one UTF-8 sequence at s[*i], advancing *i; malformed input gives U+FFFD and moves
// on by one byte.
uint32_t NextCodepoint(const std::string& s, size_t* i) {
  unsigned char c = static_cast<unsigned char>(s[*i]);
  // The lead byte tells how many bytes follow: 0xE4 shifted right by 4 is 14, so two. A stray
  // continuation byte or anything from 0xF8 up gives -1.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra == 0) {
    ++*i;
    return c;
  }
  // The last byte of the sequence sits at *i + extra, so a sequence cut off by the end of the
  // string is refused before it is read.
  if (extra < 0 || *i + extra >= s.size()) {
    ++*i;
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits. For C3 A9, 0xC3 & 0x1F is 3, and adding the six bits 0x29
  // gives 0xE9.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[*i + k]);
    if ((cc & 0xC0) != 0x80) {
      ++*i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Smallest value for each length. C0 80 would decode to 0, below 0x80, and is refused as an
  // overlong form, as are surrogates and values above U+10FFFF.
  static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*i;
    return 0xFFFD;
  }
  *i += extra + 1;
  return cp;
}

// A plain holder of two handles: copying it copies the pointers, so Release must run for only one
// of the copies. Size 0 means none set yet, which makes the first SetSize take effect.
struct Font {
  std::string name;  // named fonts only
  std::string path;
  FT_Face face = nullptr;
  hb_font_t* hb = nullptr;
  int size = 0;
};

// The glyph is an index inside one font, not a character code, so the same number means different
// pictures in different fonts.
struct GlyphKey {
  int font, size;
  unsigned glyph;
  bool operator==(const GlyphKey& o) const { return font == o.font && size == o.size && glyph == o.glyph; }
};
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    return (static_cast<size_t>(k.glyph) * 1315423911u) ^ (static_cast<size_t>(k.size) << 20) ^ k.font;
  }
};

// A width of 0 marks a glyph without a picture; such entries are cached too.
struct CachedGlyph {
  int x = 0, y = 0, width = 0, height = 0;  // in the atlas, y from the top
  int left = 0, top = 0;                     // bearing: picture offset from the pen
};

// FreeType and HarfBuzz, loaded when the first text is laid out rather than linked: with
// their own dependencies they cost every start of the process, drawn or not.
#define GC_FREETYPE_FUNCTIONS(X) X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Pixel_Sizes) X(FT_Get_Char_Index) X(FT_Load_Glyph)
#define GC_HARFBUZZ_FUNCTIONS(X) X(hb_ft_font_create_referenced) X(hb_ft_font_changed) X(hb_font_destroy) X(hb_buffer_create) X(hb_buffer_destroy) X(hb_buffer_reset) X(hb_buffer_add_utf8) X(hb_buffer_guess_segment_properties) X(hb_shape) X(hb_buffer_get_glyph_infos) X(hb_buffer_get_glyph_positions)

struct TextLibrary {
// The type comes from the header's declaration inside decltype, which does not evaluate it and so
// creates no link dependency. A function added to the lists above gets both its member and its
// binding.
#define GC_TEXT_MEMBER(name) decltype(&::name) name = nullptr;
  GC_FREETYPE_FUNCTIONS(GC_TEXT_MEMBER)
  GC_HARFBUZZ_FUNCTIONS(GC_TEXT_MEMBER)
#undef GC_TEXT_MEMBER
};

// Null (with the reason) when either library is missing.
const TextLibrary* LoadTextLibrary(std::string* error) {
  return LoadRuntimeLibraryOnce<TextLibrary>([](TextLibrary& l, std::string* e) {
    void* ft = OpenRuntimeLibrary("libfreetype.so.6", "FreeType", e);
    // HarfBuzz is tried only after FreeType opened, so one null test covers both and the error
    // names the library that failed.
    void* hb = ft ? OpenRuntimeLibrary("libharfbuzz.so.0", "HarfBuzz", e) : nullptr;
    if (!hb) return false;
    bool ok = true;
// The chain stops at the first function that cannot be bound, which keeps that function's reason
// in the error.
#define GC_TEXT_BIND_FT(name) ok = ok && BindRuntimeFunction(ft, #name, &l.name, "FreeType library", e);
#define GC_TEXT_BIND_HB(name) ok = ok && BindRuntimeFunction(hb, #name, &l.name, "HarfBuzz library", e);
    GC_FREETYPE_FUNCTIONS(GC_TEXT_BIND_FT)
    GC_HARFBUZZ_FUNCTIONS(GC_TEXT_BIND_HB)
#undef GC_TEXT_BIND_FT
#undef GC_TEXT_BIND_HB
    return ok;
  }, error);
}

}  // namespace

struct TextLayout::Impl {
  const TextLibrary* lib = nullptr;
  FT_Library library = nullptr;
  std::vector<Font> fonts;  // the fallback list
  std::vector<Font> named;  // font ids kNamedBase + index
  // Splits the font ids in two ranges: smaller ids index the fallback list, larger ones the named
  // list, so 65537 is named[1].
  static constexpr int kNamedBase = 1 << 16;
  std::shared_ptr<Texture> atlas;
  std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash> cache;
  // The atlas fills in shelves: glyphs go left to right from shelf_x, and the tallest one on the
  // shelf decides where the next shelf starts.
  int shelf_x = 0, shelf_y = 0, shelf_height = 0;
  // An empty range has first above end, so min and max can widen it without a special case.
  int dirty_first = kAtlasSide, dirty_end = 0;  // rows drawn since the last ApplyRows
  bool warned_no_font = false;

  Impl() {
    std::string error;
    lib = LoadTextLibrary(&error);
    if (!lib) {
      Debug::LogError("[TextLayout] " + error);
    } else if (lib->FT_Init_FreeType(&library) != 0) {
      Debug::LogError("[TextLayout] FreeType did not start");
      // Null is what OpenFont and the destructor test, so no font is opened and nothing is shut
      // down after a failed start.
      library = nullptr;
    }
    // Made even when the libraries are missing, so Atlas() has a texture to answer with.
    atlas = std::make_shared<Texture>(kAtlasSide, kAtlasSide, EmptyAtlasPixels(), "glyph atlas");
    std::vector<std::string> paths;
    for (const char* p : kDefaultFonts)
      if (FileExists(p)) paths.push_back(p);
    Open(paths);
  }

  // Fonts go before the library that their faces belong to. Close covers only the fallback list,
  // hence the separate loop for the named ones.
  ~Impl() {
    Close();
    for (Font& f : named) Release(f);
    if (library) lib->FT_Done_FreeType(library);
  }

  // The HarfBuzz font holds its own reference to the face, so both have to be let go before the
  // face is really freed.
  void Release(Font& f) {
    if (f.hb) lib->hb_font_destroy(f.hb);
    if (f.face) lib->FT_Done_Face(f.face);
  }

  // Named fonts stay open. The cache has to go because fallback ids are list positions, which the
  // next files opened will take over.
  void Close() {
    for (Font& f : fonts) Release(f);
    fonts.clear();
    cache.clear();
    ResetAtlas();
  }

  bool OpenFont(const std::string& path, Font* f) {
    if (!library) return false;
    f->path = path;
    // Face 0 is the first font of a collection file such as a .ttc.
    if (lib->FT_New_Face(library, path.c_str(), 0, &f->face) != 0) {
      Debug::LogError("[TextLayout] cannot open font \"" + path + "\"");
      return false;
    }
    f->hb = lib->hb_ft_font_create_referenced(f->face);
    return true;
  }

  // A file that fails to open is skipped and the rest move up, so ids follow the order of the
  // fonts that did open.
  void Open(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      Font f;
      if (OpenFont(path, &f)) fonts.push_back(f);
    }
  }

  bool AddNamed(const std::string& name, const std::string& path) {
    Font f;
    f.name = name;
    // The new file is opened before the old font is touched, so a failed replacement leaves the
    // name working as before.
    if (!OpenFont(path, &f)) return false;
    int id = NamedId(name);
    if (id < 0) {
      named.push_back(f);
      return true;
    }
    // Glyphs of the old file are cached under this id.
    Release(named[static_cast<size_t>(id - kNamedBase)]);
    // The replacement takes the same slot, so the name keeps its id.
    named[static_cast<size_t>(id - kNamedBase)] = f;
    ResetAtlas();
    return true;
  }

  // Answers -1 for an empty or unknown name, which Layout takes as no preference.
  int NamedId(const std::string& name) const {
    if (name.empty()) return -1;
    for (size_t k = 0; k < named.size(); ++k)
      if (named[k].name == name) return kNamedBase + static_cast<int>(k);
    return -1;
  }

  Font& At(int id) { return id >= kNamedBase ? named[static_cast<size_t>(id - kNamedBase)] : fonts[static_cast<size_t>(id)]; }

  void ResetAtlas() {
    if (!atlas) return;
    std::fill(atlas->EditPixels().begin(), atlas->EditPixels().end(), kEmptyTexel);
    // All rows are applied here, so the dirty range can start again as empty.
    atlas->ApplyRows(0, kAtlasSide);
    dirty_first = kAtlasSide;
    dirty_end = 0;
    cache.clear();
    shelf_x = shelf_y = shelf_height = 0;
  }

  void SetSize(Font& f, int size) {
    if (f.size == size) return;
    lib->FT_Set_Pixel_Sizes(f.face, 0, size);
    // HarfBuzz keeps scale data taken from the face, so without this call it would go on shaping
    // at the previous size.
    lib->hb_ft_font_changed(f.hb);
    f.size = size;
  }

  int FontFor(uint32_t cp, int preferred) {
    // Glyph index 0 means that the font lacks the character. With no fallback fonts the preferred
    // one takes everything, missing characters included.
    if (preferred >= 0 && (fonts.empty() || lib->FT_Get_Char_Index(At(preferred).face, cp) != 0)) return preferred;
    for (size_t i = 0; i < fonts.size(); ++i)
      if (lib->FT_Get_Char_Index(fonts[i].face, cp) != 0) return static_cast<int>(i);
    // No font covers the character: the first one is used and shows its own missing-glyph picture.
    return 0;
  }

  // The glyph's place in the atlas, drawing it there first if needed. False when it cannot
  // be drawn (no picture: spaces, or a glyph FreeType refuses).
  bool Glyph(int font, int size, unsigned glyph, CachedGlyph* out) {
    GlyphKey key{font, size, glyph};
    auto it = cache.find(key);
    if (it != cache.end()) {
      *out = it->second;
      return out->width > 0;
    }
    Font& f = At(font);
    // The face may have been left at another size by an earlier layout, and the picture is
    // rendered at its current one.
    SetSize(f, size);
    // Stays at width 0 unless a picture is stored below, and is cached either way, so a space or a
    // refused glyph is not loaded again.
    CachedGlyph g;
    if (lib->FT_Load_Glyph(f.face, glyph, FT_LOAD_RENDER) == 0) {
      const FT_Bitmap& bm = f.face->glyph->bitmap;
      int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
      g.left = f.face->glyph->bitmap_left;
      g.top = f.face->glyph->bitmap_top;
      if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY && w + 2 * kPadding <= kAtlasSide &&
          h + 2 * kPadding <= kAtlasSide) {
        // Both margins count: at shelf_x 2030 a glyph 20 wide needs 2052 pixels, more than 2048,
        // and so opens a new shelf.
        if (shelf_x + w + 2 * kPadding > kAtlasSide) {
          shelf_x = 0;
          shelf_y += shelf_height;
          shelf_height = 0;
        }
        if (shelf_y + h + 2 * kPadding > kAtlasSide) {
          Debug::Log("[TextLayout] glyph atlas full: emptied");
          ResetAtlas();
        }
        g.x = shelf_x + kPadding;
        g.y = shelf_y + kPadding;
        g.width = w;
        g.height = h;
        auto& px = atlas->EditPixels();
        for (int row = 0; row < h; ++row) {
          // Rows are pitch bytes apart, which can be more than the width, so the source must not
          // be stepped by w.
          const unsigned char* src = bm.buffer + row * bm.pitch;
          Color32* dst = px.data() + size_t(g.y + row) * kAtlasSide + g.x;
          // Coverage goes into alpha alone; the colour stays white from the empty texel.
          for (int col = 0; col < w; ++col) dst[col].a = src[col];
        }
        shelf_x += w + 2 * kPadding;
        shelf_height = std::max(shelf_height, h + 2 * kPadding);
        dirty_first = std::min(dirty_first, g.y);
        dirty_end = std::max(dirty_end, g.y + h);
      }
    }
    cache[key] = g;
    *out = g;
    return g.width > 0;
  }

  TextRun Layout(const std::string& text, float font_size, const std::string& font_name, bool with_glyphs) {
    TextRun run;
    run.atlas = atlas;
    // Whole pixels from 1 to 256: 12.5 becomes 13 and 0 becomes 1. Nearby sizes thus share their
    // cached glyphs.
    int size = std::clamp(static_cast<int>(std::lround(font_size)), 1, 256);
    int preferred = NamedId(font_name);
    bool no_font = fonts.empty() && preferred < 0;
    if (no_font) {
      if (!warned_no_font) {
        warned_no_font = true;
        Debug::LogError("[TextLayout] no font installed: text is not drawn");
      }
      // Estimates that keep the layout going without a font: at size 20 a line is 24 high with its
      // baseline 16 down.
      run.line_height = size * 1.2f;
      run.ascent = size * 0.8f;
    } else {
      Font& primary = preferred >= 0 ? At(preferred) : fonts[0];
      SetSize(primary, size);
      // FreeType's metrics are in 1/64 pixel, so 1216 is 19 pixels. Only the primary font is
      // asked, so a fallback glyph does not change the line spacing.
      run.ascent = primary.face->size->metrics.ascender / 64.0f;
      run.line_height = primary.face->size->metrics.height / 64.0f;
    }
    // Starts with one line, so empty text still has a line's height, and a trailing newline adds
    // an empty line.
    std::vector<std::string> lines(1);
    for (char c : text) {
      if (c == '\n') lines.emplace_back();
      else lines.back().push_back(c);
    }
    run.lines = static_cast<int>(lines.size());
    run.height = run.lines * run.line_height;
    hb_buffer_t* buf = lib->hb_buffer_create();
    for (size_t li = 0; li < lines.size(); ++li) {
      const std::string& line = lines[li];
      float pen = 0;
      // With a line height of 24 and an ascent of 16, the second line's baseline is at 40.
      float baseline = li * run.line_height + run.ascent;
      if (no_font) {
        size_t i = 0;
        while (i < line.size()) {
          NextCodepoint(line, &i);
          // Each character counts as 0.6 of the size: five at size 20 give a width of 60.
          pen += size * 0.6f;
        }
        run.width = std::max(run.width, pen);
        continue;
      }
      // Runs of characters that the same font covers, shaped one by one.
      size_t i = 0;
      while (i < line.size()) {
        size_t start = i;
        uint32_t cp = NextCodepoint(line, &i);
        int font = FontFor(cp, preferred);
        size_t end = i;
        while (end < line.size()) {
          // Decodes on a copy of the position, so a character that needs another font is left for
          // the next run.
          size_t next = end;
          uint32_t c = NextCodepoint(line, &next);
          // Spaces and punctuation stay in the current run so that words keep their font.
          int f = (c < 0x80 && !std::isalnum(static_cast<int>(c))) ? font : FontFor(c, preferred);
          if (f != font) break;
          end = next;
        }
        i = end;
        Font& f = At(font);
        SetSize(f, size);
        // Also clears the script and direction guessed for the previous run, so they are worked
        // out afresh for this one.
        lib->hb_buffer_reset(buf);
        // HarfBuzz turns malformed UTF-8 into its replacement glyph itself.
        lib->hb_buffer_add_utf8(buf, line.data(), static_cast<int>(line.size()), static_cast<unsigned>(start),
                           static_cast<int>(end - start));
        lib->hb_buffer_guess_segment_properties(buf);
        lib->hb_shape(f.hb, buf, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = lib->hb_buffer_get_glyph_infos(buf, &count);
        hb_glyph_position_t* pos = lib->hb_buffer_get_glyph_positions(buf, &count);
        for (unsigned g = 0; g < count; ++g) {
          float gx = pen + pos[g].x_offset / 64.0f;
          // HarfBuzz offsets point up while the layout's y runs down, hence the subtraction.
          float gy = baseline - pos[g].y_offset / 64.0f;
          CachedGlyph cg;
          // After shaping, the codepoint field holds a glyph index of this font, which is what
          // Glyph expects.
          if (with_glyphs && Glyph(font, size, info[g].codepoint, &cg)) {
            PlacedGlyph pg;
            // The picture is set on whole pixels to stay sharp, while pen keeps its fraction so
            // that rounding errors do not add up along the line.
            pg.x = std::round(gx) + cg.left;
            pg.y = std::round(gy) - cg.top;
            pg.width = static_cast<float>(cg.width);
            pg.height = static_cast<float>(cg.height);
            // Atlas rows are stored top first; v runs up.
            pg.uv_min = Vector2(float(cg.x) / kAtlasSide, 1.0f - float(cg.y + cg.height) / kAtlasSide);
            // A glyph 20 high at y 1 spans v from 1 - 21/2048 to 1 - 1/2048.
            pg.uv_max = Vector2(float(cg.x + cg.width) / kAtlasSide, 1.0f - float(cg.y) / kAtlasSide);
            run.glyphs.push_back(pg);
          }
          pen += pos[g].x_advance / 64.0f;
        }
      }
      // The width is the longest line's advance, including trailing spaces, not the extent of the
      // drawn pictures.
      run.width = std::max(run.width, pen);
    }
    lib->hb_buffer_destroy(buf);
    // False when every glyph came from the cache or when only measuring, so nothing is uploaded
    // then.
    if (dirty_end > dirty_first) {
      // Only the shelves that got glyphs are uploaded again.
      atlas->ApplyRows(dirty_first, dirty_end);
      dirty_first = kAtlasSide;
      dirty_end = 0;
    }
    return run;
  }
};

TextLayout& TextLayout::Instance() {
  // Never destroyed, so no font or library is torn down at exit while something might still use
  // it.
  static TextLayout* layout = new TextLayout();
  return *layout;
}

TextLayout::TextLayout() : impl_(std::make_unique<Impl>()) {}
TextLayout::~TextLayout() = default;

TextRun TextLayout::Layout(const std::string& utf8, float font_size, const std::string& font) {
  return impl_->Layout(utf8, font_size, font, true);
}

Vector2 TextLayout::Measure(const std::string& utf8, float font_size, const std::string& font) {
  // Shapes the text exactly as Layout does, so the size agrees with the drawn run, but leaves the
  // atlas alone.
  TextRun run = impl_->Layout(utf8, font_size, font, false);
  return Vector2(run.width, run.height);
}

bool TextLayout::AddNamedFont(const std::string& name, const std::string& path) {
  // An empty name is refused because it stands for no preference when text is laid out.
  return !name.empty() && impl_->AddNamed(name, path);
}

bool TextLayout::HasFont(const std::string& name) const { return impl_->NamedId(name) >= 0; }

std::vector<std::string> TextLayout::FontFiles() const {
  std::vector<std::string> out;
  // Lists just the fallback files that opened, without the named fonts.
  for (const Font& f : impl_->fonts) out.push_back(f.path);
  return out;
}

void TextLayout::SetFontFiles(const std::vector<std::string>& paths) {
  // Closing empties the whole atlas, so glyphs of named fonts are drawn again at their next use.
  impl_->Close();
  impl_->Open(paths);
}

std::shared_ptr<Texture> TextLayout::Atlas() const { return impl_->atlas; }

}  // namespace engine
