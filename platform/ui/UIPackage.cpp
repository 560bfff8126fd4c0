/*
 * Turns package bytes into named items, keeps the packages in one process-wide registry and builds
 * UI objects from the items. AddPackage finds the bytes, AddPackageFromBytes sends them through
 * Decode and registers the result, and the CreateObject calls end in MakeObject, which hands a
 * component's JSON to a Builder. A child with a "src" leads back into MakeObject, so nesting is
 * limited on both sides. Faults travel as exceptions and become a log line or an error string at
 * Decode and CreateObject, while Encode lets them reach its caller. The registry has no lock.
 */
#include "platform/ui/UIPackage.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/engine/Resources.h"
#include "platform/ui/GList.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackageFormat.h"

namespace ui {

namespace {

using nlohmann::json;
namespace fmt = package_format;

// Package names are unique in packages. Several paths may lead to one name, and a path leads to a
// name rather than to a package, so it follows a replacement.
struct Registry {
  std::vector<std::shared_ptr<UIPackage>> packages;
  std::map<std::string, std::string> path_to_name;
};

Registry& Reg() {
  // Allocated on first use and not deleted, so the registry stays valid while other statics are
  // destroyed at exit.
  static Registry* r = new Registry();
  return *r;
}

// --- Bounded reading ---
class Reader {
 public:
  // Keeps a reference, so the byte vector must outlive the reader.
  Reader(const std::vector<uint8_t>& b) : b_(b) {}
  size_t left() const { return b_.size() - pos_; }
  // Compares n with what is left instead of adding it to pos_, so a huge length from the data
  // cannot wrap around. As reads advance only after this check, pos_ stays within the buffer and
  // left() cannot underflow.
  void Need(size_t n, const char* what) {
    if (n > left()) throw std::runtime_error(std::string("truncated ") + what);
  }
  uint8_t U8(const char* what) {
    Need(1, what);
    return b_[pos_++];
  }
  // Low byte first, whatever the machine's own order: bytes 34 12 give 0x1234.
  uint16_t U16(const char* what) {
    Need(2, what);
    uint16_t v = static_cast<uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32(const char* what) {
    Need(4, what);
    // The casts come before the shifts because a uint8_t promotes to int, and a byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    uint32_t v = static_cast<uint32_t>(b_[pos_]) | (static_cast<uint32_t>(b_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(b_[pos_ + 2]) << 16) |
                 (static_cast<uint32_t>(b_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  std::string Bytes(size_t n, const char* what) {
    Need(n, what);
    std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_ = 0;
};

// Writes the low byte first, as Reader::U16 expects; the two must change together, as must PutU32
// and U32.
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void PutBytes(std::vector<uint8_t>* out, const std::string& s) {
  out->insert(out->end(), s.begin(), s.end());
}

// The parser recurses per nesting level: deeper text is refused before it is parsed.
bool NestingWithin(const std::string& text, int limit) {
  // Counts open brackets outside strings: {"a":[1]} reaches depth 2, so it passes a limit of 2 and
  // fails a limit of 1. Matching of brackets is left to the parser.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets behind it are still taken as text.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

// --- Building objects from descriptions ---

constexpr int kMaxBuildDepth = 32;
// Number of MakeObject calls now on the stack. It catches items that contain each other through
// "src", which Builder::depth cannot see, since each item gets a new Builder.
int g_create_depth = 0;

}  // namespace

// Makes an item's object; throws on any fault, so that only the outermost call logs.
std::shared_ptr<GObject> MakeObject(UIPackage& pkg, const std::string& item_name);

namespace {

// Builds the object tree of one item. pkg resolves names given without a package, and depth counts
// the inline children nested within this item only.
struct Builder {
  UIPackage& pkg;
  int depth = 0;

  // The readers F, B, S and V are lenient: a missing key or a value of the wrong type gives the
  // fallback without an error, so "width": "40" leaves the width as it was.
  float F(const json& d, const char* key, float fallback) const {
    auto it = d.find(key);
    return it != d.end() && it->is_number() ? it->get<float>() : fallback;
  }
  bool B(const json& d, const char* key, bool fallback) const {
    auto it = d.find(key);
    return it != d.end() && it->is_boolean() ? it->get<bool>() : fallback;
  }
  std::string S(const json& d, const char* key, const std::string& fallback = "") const {
    auto it = d.find(key);
    return it != d.end() && it->is_string() ? it->get<std::string>() : fallback;
  }
  // Both numbers or neither: [5] and [5, "a"] give the whole fallback, not a mixture.
  glm::vec2 V(const json& d, const char* key, glm::vec2 fallback) const {
    auto it = d.find(key);
    if (it == d.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() ||
        !(*it)[1].is_number())
      return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
  }

  // An unknown kind throws, which fails the whole object being made rather than leaving a gap in
  // it.
  std::shared_ptr<GComponent> NewComponent(const std::string& extension) {
    if (extension == "button") return std::make_shared<GButton>();
    if (extension == "progressbar") return std::make_shared<GProgressBar>();
    if (extension == "list") return std::make_shared<GList>();
    if (extension == "tree") return std::make_shared<GTree>();
    if (extension.empty() || extension == "component") return std::make_shared<GComponent>();
    throw std::runtime_error("unknown component kind \"" + extension + "\"");
  }

  // A component from a description: its content first, then the fields of its kind.
  void FillComponent(GComponent& c, const json& d) {
    // Present values serve as fallbacks, so a key left out keeps what the component's constructor
    // set.
    c.SetSize(F(d, "width", c.width()), F(d, "height", c.height()));
    c.opaque = B(d, "opaque", c.opaque);
    c.clipping = B(d, "clipping", c.clipping);
    if (auto it = d.find("controllers"); it != d.end() && it->is_array()) {
      for (const json& cd : *it) {
        auto ctl = std::make_shared<Controller>();
        ctl->name = S(cd, "name");
        if (auto p = cd.find("pages"); p != cd.end() && p->is_array())
          for (const json& page : *p) ctl->pages.push_back(page.is_string() ? page.get<std::string>() : "");
        c.AddController(ctl);
        int sel = static_cast<int>(F(cd, "selected", 0));
        // No children exist yet at this point, so the chosen page reaches them through the
        // ApplyController pass below.
        if (sel != 0) ctl->SetSelectedIndex(sel);
      }
    }
    if (auto it = d.find("children"); it != d.end() && it->is_array())
      for (const json& child : *it) c.AddChild(Build(child));
    // Has to follow the children: they carry the gears that name a controller and its pages.
    for (const auto& ctl : c.controllers()) c.ApplyController(*ctl);
    if (auto it = d.find("transitions"); it != d.end() && it->is_array()) {
      for (const json& td : *it) {
        auto t = std::make_shared<Transition>();
        t->name = S(td, "name");
        if (auto items = td.find("items"); items != td.end() && items->is_array()) {
          for (const json& id : *items) {
            Transition::Item item;
            item.target = S(id, "target");
            item.time = F(id, "time", 0);
            item.duration = F(id, "duration", 0);
            item.property = S(id, "property", "xy");
            auto v = id.find("value");
            // A single number fills both parts, so "value": 0.5 means the same as [0.5, 0.5],
            // which suits properties with one component.
            if (v != id.end() && v->is_number()) item.value = {v->get<float>(), v->get<float>()};
            else item.value = V(id, "value", {0, 0});
            t->items.push_back(item);
          }
        }
        c.AddTransition(t);
      }
    }
    // Comes last because the fields of a kind may need the children; a button without a title
    // looks for its text field.
    FillKind(c, d);
  }

  // Runs for inline components and also on top of a finished component made from "src". Most
  // fallbacks are therefore the current values, so a child's description overrides just the fields
  // it names.
  void FillKind(GComponent& c, const json& d) {
    if (auto* b = dynamic_cast<GButton*>(&c)) {
      std::string mode = S(d, "mode", "");
      // Any other mode, or none, leaves the button's mode unchanged.
      if (mode == "check") b->mode = 1;
      else if (mode == "radio") b->mode = 2;
      else if (mode == "common") b->mode = 0;
      if (d.contains("sound")) {
        std::string sound = S(d, "sound");
        // A sound of this package by its item name; anything else is played as it is named.
        const UIPackage::Item* own = pkg.GetItem(sound);
        b->sound = own && own->type == UIPackage::ItemType::Sound ? UIPackage::GetItemURL(pkg.name(), sound) : sound;
      }
      b->soundVolumeScale = F(d, "soundVolumeScale", b->soundVolumeScale);
      // Without a title in the description, the text already in the button's text field is taken
      // as its title, so the two agree.
      if (d.contains("title")) b->SetTitle(S(d, "title"));
      else if (auto tf = b->GetTextField()) b->SetTitle(tf->text());
      b->SetSelected(B(d, "selected", b->selected()));
    } else if (auto* p = dynamic_cast<GProgressBar*>(&c)) {
      p->titleType = static_cast<int>(F(d, "titleType", static_cast<float>(p->titleType)));
      p->SetMax(F(d, "max", static_cast<float>(p->max())));
      p->SetValue(F(d, "value", static_cast<float>(p->value())));
    } else if (auto* l = dynamic_cast<GList*>(&c)) {
      l->defaultItem = S(d, "defaultItem", l->defaultItem);
      // A bare item name is completed with this package's name, because the list keeps only the
      // string and could not tell later which package was meant.
      if (!l->defaultItem.empty() && l->defaultItem.compare(0, 5, "ui://") != 0)
        l->defaultItem = UIPackage::GetItemURL(pkg.name(), l->defaultItem);
      // The current layout is turned into its word to act as fallback; any word other than "row"
      // gives 0, a column.
      l->layout = S(d, "layout", l->layout == 1 ? "row" : "column") == "row" ? 1 : 0;
      l->lineGap = F(d, "lineGap", l->lineGap);
      // Virtual mode is switched on before the item count is given, so the count is applied to a
      // list already in its final mode.
      if (B(d, "virtual", false)) l->SetVirtual();
      if (d.contains("numItems")) l->SetNumItems(static_cast<int>(F(d, "numItems", 0)));
    }
  }

  std::shared_ptr<GComponent> ComponentFromSource(const std::string& src, const std::string& ext) {
    // A bare name is looked up in this package, a full url in the package it names.
    std::string url = src.compare(0, 5, "ui://") == 0 ? src : UIPackage::GetItemURL(pkg.name(), src);
    const UIPackage::Item* item = UIPackage::GetItemByURL(url);
    if (!item || item->type != UIPackage::ItemType::Component)
      throw std::runtime_error("no component " + url);
    size_t slash = url.find('/', 5);
    auto other = UIPackage::GetByName(url.substr(5, slash - 5));
    auto com = std::dynamic_pointer_cast<GComponent>(MakeObject(*other, url.substr(slash + 1)));
    if (!com) throw std::runtime_error("component " + url + " could not be made");
    return com;
  }

  std::shared_ptr<GObject> Build(const json& d) {
    if (!d.is_object()) throw std::runtime_error("a child is not an object");
    // Allows 32 levels of inline children. The count is not restored when something throws, which
    // does no harm because the exception also ends this Builder's use.
    if (++depth > kMaxBuildDepth) throw std::runtime_error("components nested too deeply");
    std::string type = S(d, "type", "component");
    std::shared_ptr<GObject> obj;
    if (type == "text") {
      auto t = std::make_shared<GTextField>();
      t->font = S(d, "font", t->font);
      t->fontSize = static_cast<int>(F(d, "fontSize", static_cast<float>(t->fontSize)));
      t->color = ParseColor(S(d, "color"), t->color);
      std::string align = S(d, "align", "left");
      t->align = align == "center" ? 1 : align == "right" ? 2 : 0;
      t->ubbEnabled = B(d, "ubb", false);
      t->SetText(S(d, "text"));
      obj = t;
    } else if (type == "image") {
      auto img = std::make_shared<GImage>();
      std::string src = S(d, "src");
      // "src" wins over "url" and names an item of this package.
      img->url = !src.empty() ? UIPackage::GetItemURL(pkg.name(), src) : S(d, "url");
      // The item's pixel size is only a default; "width" and "height" replace it among the common
      // fields below.
      if (const UIPackage::Item* item = UIPackage::GetItemByURL(img->url))
        img->SetSize(static_cast<float>(item->width), static_cast<float>(item->height));
      img->color = ParseColor(S(d, "color"), img->color);
      obj = img;
    } else if (type == "graph") {
      auto g = std::make_shared<GGraph>();
      g->shape = S(d, "shape", "rect");
      g->fillColor = ParseColor(S(d, "fill"), g->fillColor);
      g->lineColor = ParseColor(S(d, "line"), g->lineColor);
      g->lineSize = F(d, "lineSize", 0);
      obj = g;
    } else if (type == "loader") {
      // Its url is read at the end of Build, after the common fields.
      obj = std::make_shared<GLoader>();
    } else {
      std::shared_ptr<GComponent> c;
      std::string src = S(d, "src");
      if (!src.empty()) {
        c = ComponentFromSource(src, type);
        // Only the fields of the kind and the common fields below are taken from a child with
        // "src". Its content, such as children and controllers, comes from the item's own
        // description, and so does its kind.
        FillKind(*c, d);
      } else {
        c = NewComponent(type);
        FillComponent(*c, d);
      }
      obj = c;
    }
    // The fallback matters for a child made from "src": without a name of its own it keeps the
    // item name that MakeObject gave it.
    obj->name = S(d, "name", obj->name);
    obj->SetXY(F(d, "x", 0), F(d, "y", 0));
    // Applied to every type, after the type's own defaults: an image of 64 by 32 with "width": 100
    // becomes 100 by 32.
    obj->SetSize(F(d, "width", obj->width()), F(d, "height", obj->height()));
    glm::vec2 pv = V(d, "pivot", obj->pivot());
    obj->SetPivot(pv.x, pv.y);
    glm::vec2 sc = V(d, "scale", {1, 1});
    obj->SetScale(sc.x, sc.y);
    obj->SetRotation(F(d, "rotation", 0));
    obj->alpha = F(d, "alpha", 1);
    obj->SetVisible(B(d, "visible", true));
    obj->SetTouchable(B(d, "touchable", obj->touchable()));
    obj->grayed = B(d, "grayed", false);
    obj->SetSortingOrder(static_cast<int>(F(d, "sortingOrder", 0)));
    if (auto g = d.find("gear"); g != d.end() && g->is_object()) {
      // Only stored here. Pages that are not integers are skipped, so page names have no effect in
      // a gear.
      obj->gear_controller = S(*g, "controller");
      if (auto p = g->find("pages"); p != g->end() && p->is_array())
        for (const json& page : *p)
          if (page.is_number_integer()) obj->gear_pages.push_back(page.get<int>());
    }
    // Set last, so the loader already has its size and other common fields when it receives the
    // url.
    if (auto* loader = dynamic_cast<GLoader*>(obj.get())) loader->SetUrl(S(d, "url"));
    --depth;
    return obj;
  }
};

}  // namespace

// Makes one item with a fresh Builder. The object gets the item's name and url, and a child's
// Build may then change the name.
std::shared_ptr<GObject> MakeObject(UIPackage& pkg, const std::string& item_name) {
  const UIPackage::Item* item = pkg.GetItem(item_name);
  std::string url = UIPackage::GetItemURL(pkg.name(), item_name);
  if (!item) throw std::runtime_error("package " + pkg.name() + " has no item " + item_name);
  // An item that contains itself would recurse without end; here the 33rd nested call is refused.
  // The check precedes the guard, so a refused call is not counted.
  if (g_create_depth >= kMaxBuildDepth) throw std::runtime_error(url + " nests too deeply");
  // The destructor lowers the count on normal return and on exceptions alike, so a failed build
  // leaves no depth behind for the next one.
  struct DepthGuard {
    DepthGuard() { ++g_create_depth; }
    ~DepthGuard() { --g_create_depth; }
  } guard;
  std::shared_ptr<GObject> obj;
  if (item->type == UIPackage::ItemType::Sound) throw std::runtime_error(url + " is a sound, not an object");
  if (item->type == UIPackage::ItemType::Image) {
    auto img = std::make_shared<GImage>();
    img->url = url;
    img->SetSize(static_cast<float>(item->width), static_cast<float>(item->height));
    obj = img;
  } else {
    json d = json::parse(item->data);
    Builder b{pkg};
    try {
      auto c = b.NewComponent(b.S(d, "extension", "component"));
      b.FillComponent(*c, d);
      obj = c;
    } catch (const std::exception& e) {
      // The innermost description at fault names itself once.
      std::string what = e.what();
      if (what.compare(0, 5, "ui://") == 0) throw;
      throw std::runtime_error(url + ": " + what);
    }
  }
  obj->name = item_name;
  obj->packageItemUrl = url;
  return obj;
}

// Reads the header only: the signature in bytes 0 to 7, "IHDR" at 12, the width at 16 and the
// height at 20, hence the minimum of 24 bytes. The outputs are written only on success.
bool UIPackage::PngSize(const std::string& data, int* width, int* height) {
  static const unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (data.size() < 24 || std::memcmp(data.data(), kSig, 8) != 0 ||
      data.compare(12, 4, "IHDR") != 0)
    return false;
  // PNG numbers have the high byte first, unlike the package format: 00 00 01 00 is 256.
  auto be32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
  };
  uint32_t w = be32(16), h = be32(20);
  // Accepts 1 to 32768 in each direction, which also keeps the casts to int below in range.
  if (w == 0 || h == 0 || w > 1u << 15 || h > 1u << 15) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool UIPackage::LooksLikeSound(const std::string& data) {
  // Only the leading marks are compared, with the length tested first; the audio itself is not
  // decoded.
  return (data.size() >= 12 && data.compare(0, 4, "RIFF") == 0 && data.compare(8, 4, "WAVE") == 0) ||
         (data.size() >= 4 && (data.compare(0, 4, "OggS") == 0 || data.compare(0, 4, "fLaC") == 0));
}

// Builds the package apart from the registry, so bytes refused halfway leave no trace there. The
// reason of any throw ends up in error, which must not be null.
std::shared_ptr<UIPackage> UIPackage::Decode(const std::vector<uint8_t>& bytes, std::string* error) {
  try {
    Reader r(bytes);
    std::string magic = r.Bytes(4, "header");
    if (std::memcmp(magic.data(), fmt::kMagic, 4) != 0) throw std::runtime_error("not a UI package");
    uint16_t version = r.U16("header");
    if (version != fmt::kVersion) throw std::runtime_error("version " + std::to_string(version) + " unknown");
    // Two bytes that Encode writes as zero; their value is not looked at.
    r.U16("header");
    auto pkg = std::make_shared<UIPackage>();
    pkg->name_ = r.Bytes(r.U16("name"), "name");
    if (pkg->name_.empty()) throw std::runtime_error("package without a name");
    // The count is checked before the loop. The 7 bytes are one for the type, two for the name
    // length and four for the data length, so a count of 10 with 60 bytes left is refused at once.
    // The 64-bit product cannot wrap.
    uint32_t count = r.U32("item count");
    if (count > fmt::kMaxItems) throw std::runtime_error("too many items");
    // Each item takes at least 7 bytes.
    if (static_cast<uint64_t>(count) * 7 > r.left()) throw std::runtime_error("truncated items");
    for (uint32_t k = 0; k < count; ++k) {
      Item item;
      uint8_t type = r.U8("item");
      if (type != fmt::kItemComponent && type != fmt::kItemImage && type != fmt::kItemSound)
        throw std::runtime_error("item of unknown type " + std::to_string(type));
      item.type = static_cast<ItemType>(type);
      item.name = r.Bytes(r.U16("item name"), "item name");
      uint32_t n = r.U32("item data");
      // Refused before the copy, so a false length does not cause a large allocation.
      if (n > fmt::kMaxItemBytes) throw std::runtime_error("item " + item.name + " too large");
      item.data = r.Bytes(n, "item data");
      if (item.type == ItemType::Image) {
        if (!PngSize(item.data, &item.width, &item.height))
          throw std::runtime_error("image " + item.name + " is not a PNG");
      } else if (item.type == ItemType::Sound) {
        if (!LooksLikeSound(item.data))
          throw std::runtime_error("sound " + item.name + " is not a WAV, Ogg or FLAC file");
      } else {
        // Must stay ahead of the parse, which would otherwise recurse as deep as the text asks.
        if (!NestingWithin(item.data, fmt::kMaxJsonDepth))
          throw std::runtime_error("component " + item.name + " nested too deeply");
        // With exceptions off, broken text gives a discarded value, which is not an object, so one
        // test covers bad syntax and a wrong top-level type.
        json d = json::parse(item.data, nullptr, false);
        if (!d.is_object()) throw std::runtime_error("component " + item.name + " is not a JSON object");
      }
      // emplace does not overwrite, so a second item of the same name is reported instead of
      // hiding the first.
      if (!pkg->items_.emplace(item.name, item).second)
        throw std::runtime_error("item " + item.name + " twice");
    }
    if (r.left() != 0) throw std::runtime_error("bytes after the last item");
    return pkg;
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}

// Writes the layout Decode reads, field by field in the same order. It checks names and sizes and
// throws on a bad one; whether images, sounds and JSON are well formed, or names repeat, is left
// to Decode.
std::vector<uint8_t> UIPackage::Encode(const std::string& name, const std::vector<Item>& items) {
  if (name.empty() || name.size() > 0xffff) throw std::runtime_error("bad package name");
  if (items.size() > fmt::kMaxItems) throw std::runtime_error("too many items");
  std::vector<uint8_t> out(fmt::kMagic, fmt::kMagic + 4);
  PutU16(&out, fmt::kVersion);
  PutU16(&out, 0);
  PutU16(&out, static_cast<uint16_t>(name.size()));
  PutBytes(&out, name);
  PutU32(&out, static_cast<uint32_t>(items.size()));
  for (const Item& item : items) {
    if (item.name.empty() || item.name.size() > 0xffff) throw std::runtime_error("bad item name");
    if (item.data.size() > fmt::kMaxItemBytes) throw std::runtime_error("item " + item.name + " too large");
    out.push_back(static_cast<uint8_t>(item.type));
    PutU16(&out, static_cast<uint16_t>(item.name.size()));
    PutBytes(&out, item.name);
    PutU32(&out, static_cast<uint32_t>(item.data.size()));
    PutBytes(&out, item.data);
  }
  return out;
}

std::shared_ptr<UIPackage> UIPackage::AddPackageFromBytes(const std::vector<uint8_t>& bytes,
                                                          const std::string& origin) {
  std::string error;
  auto pkg = Decode(bytes, &error);
  if (!pkg) {
    LogUIError("[UIPackage] cannot add package " + origin + ": " + error);
    return nullptr;
  }
  // origin is also the key under which AddPackage finds the package again, so it should be the
  // path where there is one.
  pkg->origin_ = origin;
  Registry& reg = Reg();
  // The replacement takes the old one's place in the list. Whoever still holds the old shared_ptr
  // keeps the old package.
  for (auto& p : reg.packages)
    if (p->name_ == pkg->name_) p = pkg;  // a package of the same name is replaced
  // After a replacement the name is found, so only a new name is appended.
  if (!GetByName(pkg->name_)) reg.packages.push_back(pkg);
  reg.path_to_name[origin] = pkg->name_;
  return pkg;
}

std::shared_ptr<UIPackage> UIPackage::AddPackage(const std::string& path) {
  Registry& reg = Reg();
  // A known path whose package is still registered is answered without reading anything. A failed
  // attempt is not remembered, so the next call tries again.
  if (auto it = reg.path_to_name.find(path); it != reg.path_to_name.end())
    if (auto pkg = GetByName(it->second)) return pkg;
  // A path that cannot name a resource (absolute, or leaving the folder) is a file path.
  bool file_only = path.empty() || path[0] == '/' || path.find("..") != std::string::npos;
  std::optional<std::vector<uint8_t>> bytes;
  if (!file_only) bytes = engine::Resources::LoadBytes(path);
  if (!bytes) {
    struct stat st;
    // Only regular files are read; a directory can be opened as a stream on some systems but holds
    // no package.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      bytes.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // A file that could not be opened has its fail bit set without end of file, and is treated
      // as not found rather than as an empty package.
      if (!in.good() && !in.eof()) bytes.reset();
    }
  }
  if (!bytes) {
    LogUIError("[UIPackage] cannot add package " + path + ": no such resource or file");
    return nullptr;
  }
  return AddPackageFromBytes(*bytes, path);
}

void UIPackage::RemovePackage(const std::string& name_or_path) {
  Registry& reg = Reg();
  std::string name = name_or_path;
  // A known path is translated first; anything else is taken as a package name.
  if (auto it = reg.path_to_name.find(name_or_path); it != reg.path_to_name.end()) name = it->second;
  for (auto it = reg.packages.begin(); it != reg.packages.end(); ++it) {
    if ((*it)->name_ != name) continue;
    // erase invalidates it, so the function returns without continuing the loop; names are unique,
    // so there is no second match.
    reg.packages.erase(it);
    // Drops every path that led to the package, so a later AddPackage with one of them reads the
    // bytes again.
    for (auto p = reg.path_to_name.begin(); p != reg.path_to_name.end();)
      p = p->second == name ? reg.path_to_name.erase(p) : std::next(p);
    return;
  }
  LogUIError("[UIPackage] RemovePackage: no package " + name_or_path);
}

void UIPackage::RemoveAllPackages() {
  Reg().packages.clear();
  Reg().path_to_name.clear();
}

std::shared_ptr<UIPackage> UIPackage::GetByName(const std::string& name) {
  for (auto& p : Reg().packages)
    if (p->name_ == name) return p;
  return nullptr;
}

// Returns a copy, so a caller may add or remove packages while walking the list.
std::vector<std::shared_ptr<UIPackage>> UIPackage::GetPackages() { return Reg().packages; }

const UIPackage::Item* UIPackage::GetItem(const std::string& item_name) const {
  auto it = items_.find(item_name);
  // Points into the package's map, so it is valid only while that package lives.
  return it == items_.end() ? nullptr : &it->second;
}

std::string UIPackage::GetItemURL(const std::string& package_name, const std::string& item_name) {
  return "ui://" + package_name + "/" + item_name;
}

// Gives null without logging, since Builder also uses it to test whether a url names an item. The
// shared_ptr is released on return, so the pointer relies on the registry or another holder
// keeping the package.
const UIPackage::Item* UIPackage::GetItemByURL(const std::string& url) {
  if (url.compare(0, 5, "ui://") != 0) return nullptr;
  size_t slash = url.find('/', 5);
  if (slash == std::string::npos) return nullptr;
  auto pkg = GetByName(url.substr(5, slash - 5));
  return pkg ? pkg->GetItem(url.substr(slash + 1)) : nullptr;
}

std::shared_ptr<GObject> UIPackage::CreateObjectFromURL(const std::string& url) {
  // Splits at the first slash after the scheme, so an item name may contain slashes but a package
  // name in a url may not.
  size_t slash = url.compare(0, 5, "ui://") == 0 ? url.find('/', 5) : std::string::npos;
  if (slash == std::string::npos) {
    LogUIError("[UIPackage] CreateObjectFromURL: bad url " + url);
    return nullptr;
  }
  return CreateObject(url.substr(5, slash - 5), url.substr(slash + 1));
}

std::shared_ptr<GObject> UIPackage::CreateObject(const std::string& package_name,
                                                 const std::string& item_name) {
  // Holding the package here keeps it alive until the object is made, even if it leaves the
  // registry meanwhile.
  auto pkg = GetByName(package_name);
  if (!pkg) {
    LogUIError("[UIPackage] CreateObject: no package " + package_name + " (component " + item_name + ")");
    return nullptr;
  }
  return pkg->CreateObject(item_name);
}

std::shared_ptr<GObject> UIPackage::CreateObject(const std::string& item_name) {
  // The outermost call, where exceptions stop: nested items go through MakeObject directly, so one
  // fault gives one log line and a null result instead of a partly built tree.
  try {
    return MakeObject(*this, item_name);
  } catch (const std::exception& e) {
    LogUIError("[UIPackage] CreateObject: " + std::string(e.what()));
    return nullptr;
  }
}

}  // namespace ui
