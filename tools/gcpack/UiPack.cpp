/*
 * Packs the JSON, PNG and sound files of one folder into a single UI package. PackUiFolder lists
 * and sorts the names, picks the item type by extension, checks each file's content, then encodes
 * all items together. The output is written last, after a trial decode, so any failure before that
 * leaves an existing package in place. UiPackMain supplies the arguments and the default package
 * name.
 */
#include "tools/gcpack/UiPack.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/UIPackage.h"
#include "tools/gcpack/Args.h"
#include "tools/gcpack/PackUtil.h"

namespace gcpack {
namespace {

const char kHelp[] =
    "usage: gcpack ui SOURCE_DIR OUTPUT_FILE [--name PACKAGE_NAME]\n"
    "\n"
    "Makes a UI package from a folder:\n"
    "  NAME.json   a component NAME, described in JSON (see platform/ui/UIPackage.h)\n"
    "  NAME.png    an image NAME\n"
    "  NAME.wav, NAME.ogg, NAME.flac   a sound NAME (a button's \"sound\")\n"
    "Other files are ignored. The package is named after the folder unless --name is given.\n"
    "Fonts are named by the text fields and found by name when the text is drawn.\n"
    "\n"
    "example:\n"
    "  gcpack ui game/ui/language_com build/resources/UI/language_com.bytes\n";

// The strict comparison keeps out a file called just ".json", which would give an item without a
// name. Case matters.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Trailing slashes go first, so "game/ui/language_com/" still gives "language_com".
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int PackUiFolder(const std::string& source_dir, const std::string& package_name,
                 const std::string& out_file) {
  // Only the folder's own entries are listed, with no descent into subfolders; the "." and ".."
  // entries fall out at the extension test.
  DIR* dir = ::opendir(source_dir.c_str());
  if (!dir) throw std::runtime_error("cannot read the folder " + source_dir);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) names.push_back(e->d_name);
  ::closedir(dir);
  // The order of readdir is unspecified; sorting keeps the item order the same for the same set of
  // files.
  std::sort(names.begin(), names.end());

  std::vector<ui::UIPackage::Item> items;
  for (const std::string& file : names) {
    bool json = EndsWith(file, ".json"), png = EndsWith(file, ".png");
    std::string sound_ext;
    for (const char* ext : {".wav", ".ogg", ".flac"})
      if (EndsWith(file, ext)) sound_ext = ext;
    if (!json && !png && sound_ext.empty()) continue;
    std::string path = source_dir + "/" + file;
    Bytes bytes = ReadFileBytes(path);
    ui::UIPackage::Item item;
    // Cuts at the last dot, so "a.b.json" becomes the item "a.b".
    size_t dot = file.rfind('.');
    item.name = file.substr(0, dot);
    item.data.assign(bytes.begin(), bytes.end());
    if (!sound_ext.empty()) {
      item.type = ui::UIPackage::ItemType::Sound;
      // The test sees only the bytes, so the extension is not compared with the sound format found
      // in them.
      if (!ui::UIPackage::LooksLikeSound(item.data))
        throw std::runtime_error(path + ": not a WAV, Ogg or FLAC file");
    } else if (json) {
      item.type = ui::UIPackage::ItemType::Component;
      // With exceptions turned off, a syntax error returns a discarded value, which lets the
      // message name the file.
      nlohmann::json d = nlohmann::json::parse(item.data, nullptr, false);
      if (d.is_discarded()) throw std::runtime_error(path + ": not valid JSON");
      if (!d.is_object()) throw std::runtime_error(path + ": a component is a JSON object");
      // Storing the parsed value again drops the source's whitespace and puts object keys in
      // sorted order, so reformatting a file does not change its item.
      item.data = d.dump();
    } else {
      item.type = ui::UIPackage::ItemType::Image;
      // Besides testing the data, this fills in the item's width and height.
      if (!ui::UIPackage::PngSize(item.data, &item.width, &item.height))
        throw std::runtime_error(path + ": not a PNG image");
    }
    items.push_back(std::move(item));
  }
  std::vector<uint8_t> out = ui::UIPackage::Encode(package_name, items);
  // The reader must take what the writer made: a check here names the folder, not the client.
  std::string error;
  // Has to come before the write, so a package the reader rejects never replaces the old one.
  if (!ui::UIPackage::Decode(out, &error)) throw std::runtime_error(source_dir + ": " + error);
  WriteFileReplacing(out_file, out);
  return static_cast<int>(items.size());
}

int UiPackMain(int argc, char** argv) {
  Args args(argc, argv, {"name"}, {});
  if (args.Flag("help")) {
    std::cout << kHelp;
    return 0;
  }
  const auto& pos = args.Positional();
  if (pos.size() != 2) throw UsageError("expected SOURCE_DIR and OUTPUT_FILE");
  std::string name = args.Value("name", BaseName(pos[0]));
  int n = PackUiFolder(pos[0], name, pos[1]);
  std::cout << "ui: package " << name << ", " << n << " items -> " << pos[1] << "\n";
  return 0;
}

}  // namespace gcpack
