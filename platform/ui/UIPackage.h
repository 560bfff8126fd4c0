// UI packages: named sets of components, images and sounds, read from the file format of
// UIPackageFormat.h (made by `gcpack ui`), and the objects made from them.
//
// A package is added from a built-in resource name ("UI/language_com") or, when no such
// resource exists, from a file path, and is then known by the name it carries
// ("language_com"). Decoding is bounded: a corrupt or truncated package is refused with one
// log line naming it, and nothing is thrown.
//
// A component item is a JSON description:
//   {"width": 400, "height": 300, "extension": "component|button|progressbar|list|tree",
//    "opaque": false, "clipping": false,
//    "controllers": [{"name": "c1", "pages": ["a", "b"], "selected": 0}],
//    "transitions": [{"name": "show", "items": [{"target": "panel", "time": 0,
//                      "duration": 0.3, "property": "xy|x|y|scale|alpha", "value": [0, 0]}]}],
//    "children": [{"type": "text|image|graph|loader|component|button|progressbar|list|tree",
//                  "name": "...", "x": 0, "y": 0, "width": 10, "height": 10,
//                  "pivot": [0.5, 0.5], "scale": [1, 1], "rotation": 0, "alpha": 1,
//                  "visible": true, "touchable": true, "grayed": false, "sortingOrder": 0,
//                  "gear": {"controller": "c1", "pages": [0]},
//                  ... the fields of its type}],
//    ... the fields of its extension}
// Type fields: text "text", "font", "fontSize", "color" ("#rrggbb[aa]"), "align"
// ("left|center|right"), "ubb"; image "src" (an image of this package) or "url"; graph
// "shape", "fill", "line", "lineSize"; loader "url"; components "src" (a component of this
// package, or "ui://package/item") or the fields of a description inline; button "title",
// "mode" ("common|check|radio"), "selected", "sound" (a sound of this package, or
// "ui://package/item", or a built-in audio resource by name; played on click), "soundVolumeScale";
// progressbar "value", "max", "titleType"; list
// "defaultItem", "layout" ("column|row"), "lineGap", "virtual", "numItems".
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class GObject;

class UIPackage {
 public:
  enum class ItemType : uint8_t { Component = 1, Image = 2, Sound = 3 };
  struct Item {
    ItemType type = ItemType::Component;
    std::string name;
    std::string data;  // component: JSON text; image: PNG bytes; sound: the audio file
    int width = 0, height = 0;  // images
  };

  // Adds the package at path (resource name, else file path); an already added path gives
  // the package it added. Null, with one log line naming path, when it cannot be read.
  static std::shared_ptr<UIPackage> AddPackage(const std::string& path);
  // Adds a package from its bytes; origin names it in messages.
  static std::shared_ptr<UIPackage> AddPackageFromBytes(const std::vector<uint8_t>& bytes,
                                                        const std::string& origin);
  // Removes a package by its name or the path it was added from; unknown names are logged.
  static void RemovePackage(const std::string& name_or_path);
  static void RemoveAllPackages();
  static std::shared_ptr<UIPackage> GetByName(const std::string& name);
  static std::vector<std::shared_ptr<UIPackage>> GetPackages();

  // A new object of a component (or image) item; null, logged, when the package or item is
  // unknown or the description is broken.
  static std::shared_ptr<GObject> CreateObject(const std::string& package_name,
                                               const std::string& item_name);
  static std::shared_ptr<GObject> CreateObjectFromURL(const std::string& url);
  static std::string GetItemURL(const std::string& package_name, const std::string& item_name);
  static const Item* GetItemByURL(const std::string& url);

  // Reads a package; null with the reason in error when the bytes are not one.
  static std::shared_ptr<UIPackage> Decode(const std::vector<uint8_t>& bytes, std::string* error);
  // The bytes of a package of these items (the writer of `gcpack ui`).
  static std::vector<uint8_t> Encode(const std::string& name, const std::vector<Item>& items);
  // Width and height from a PNG's header; false when data is not a PNG.
  static bool PngSize(const std::string& data, int* width, int* height);
  // Whether data begins as a WAV, Ogg or FLAC file does.
  static bool LooksLikeSound(const std::string& data);

  const std::string& name() const { return name_; }
  const std::string& origin() const { return origin_; }
  const Item* GetItem(const std::string& item_name) const;
  const std::map<std::string, Item>& items() const { return items_; }
  std::shared_ptr<GObject> CreateObject(const std::string& item_name);

 private:
  std::string name_, origin_;
  std::map<std::string, Item> items_;
};

}  // namespace ui
