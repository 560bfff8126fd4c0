/*
 * Turns a source folder into one container file. BundleMain reads the optional manifest, lists the
 * regular files in sorted order and picks a kind for each by its ending. Templates, scenes and
 * data assets pass through a TreeReader and the bundle codec, JSON skeletons through
 * SkeletonFromJson, and other files keep their bytes, some after a check of how they begin. The
 * results meet in one map keyed by lower-cased name, which settles both name clashes and output
 * order. Dependency lists join that map last, and the output is written only after that, so bad
 * input throws before the output file is touched.
 */
#include "tools/gcpack/Bundle.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "client/script/GCPack.h"
#include "platform/assets/BundleCodec.h"
#include "platform/engine/Math.h"
#include "tools/gcpack/Args.h"
#include "tools/gcpack/PackUtil.h"
#include "tools/gcpack/Skeleton.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace gcpack {
namespace {

// The kind is told by the ending; the entry's name drops the last extension only, so
// "army.prefab.json" is the template "army.prefab" (what the asset path "army.prefab.ab"
// asks for) and "click.wav" the clip "click".
struct Suffix {
  // Must be lower case, because it is compared with the lower-cased relative path.
  const char* ending;
  engine::AssetKind kind;
};

// No ending here is the tail of another, so at most one row can match and the order of rows does
// not matter. Keep it so when adding one, since the search stops at the first match.
const Suffix kSuffixes[] = {
    {".prefab.json", engine::AssetKind::Template},
    {".scene.json", engine::AssetKind::Scene},
    {".asset.json", engine::AssetKind::DataAsset},
    {".skel.json", engine::AssetKind::Skeleton},
    {".skel.bytes", engine::AssetKind::Skeleton},
    {".uipkg.bytes", engine::AssetKind::UIPackage},
    {".png", engine::AssetKind::Texture},
    {".wav", engine::AssetKind::AudioClip},
    {".ogg", engine::AssetKind::AudioClip},
    {".flac", engine::AssetKind::AudioClip},
};

bool EndsWith(const std::string& s, const std::string& end) {
  // The size test comes first because the subtraction would wrap around for a string shorter than
  // the ending.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 letters stay as they
// are, so names that differ in the case of such letters count as different.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void CheckMagic(const Bytes& b, const std::string& file, const std::string& ending) {
  // Both sides are compared as unsigned bytes: where char is signed, the PNG signature's first
  // byte \x89 would be negative and never equal the uint8_t 0x89.
  auto starts = [&](const char* m, size_t n) {
    return b.size() >= n && std::equal(m, m + n, b.begin(),
                                       [](char x, uint8_t y) { return static_cast<uint8_t>(x) == y; });
  };
  bool ok = true;
  if (ending == ".png") ok = starts("\x89PNG\r\n\x1a\n", 8);
  // RIFF is a container shared by other formats, so the form type at bytes 8 to 11 must also say
  // WAVE; bytes 4 to 7 hold a size and are not looked at.
  if (ending == ".wav") ok = starts("RIFF", 4) && b.size() >= 12 && std::equal(b.begin() + 8, b.begin() + 12, "WAVE",
                                                                 [](uint8_t x, char y) { return x == static_cast<uint8_t>(y); });
  if (ending == ".ogg") ok = starts("OggS", 4);
  if (ending == ".flac") ok = starts("fLaC", 4);
  if (!ok) throw std::runtime_error(file + ": not a " + ending.substr(1) + " file");
}

// --- JSON to plain data ---

struct PendingRef {
  engine::Value* value;
  std::string path;
};

// Reads one JSON source into plain data. AddObject fills tree and paths_, Convert leaves a
// placeholder for each ref, and ResolveRefs swaps the placeholders for object indexes, so it must
// run after the last AddObject and before the tree is encoded. Use a new reader for each file,
// since indexes and paths build up in it.
class TreeReader {
 public:
  explicit TreeReader(std::string file) : file_(std::move(file)) {}

  // Adds an object and then, by recursion, its children. The parent is stored first, so a parent's
  // index is always smaller than those of its children; -1 marks a root.
  void AddObject(const json& j, int32_t parent, const std::string& parent_path) {
    if (!j.is_object()) Fail("an object must be a JSON object");
    engine::ObjectData o;
    o.name = j.value("name", std::string("GameObject"));
    o.tag = j.value("tag", std::string("Untagged"));
    o.active = j.value("active", true);
    o.parent = parent;
    if (j.contains("position")) o.position = Vec3(j["position"], "position");
    if (j.contains("scale")) o.scale = Vec3(j["scale"], "scale");
    if (j.contains("rotation")) {
      const json& r = j["rotation"];
      if (r.is_object() && r.contains("quat")) {
        auto q = Floats(r["quat"], 4, "rotation");
        // The JSON order is x, y, z, w but the constructor takes w first. Normalizing lets the
        // source give any length: [0, 0, 0, 2] becomes w = 1, no rotation.
        o.rotation = glm::normalize(engine::Quaternion(q[3], q[0], q[1], q[2]));
      } else {
        o.rotation = engine::Euler(Vec3(r, "rotation"));
      }
    }
    // The path that refs use. In a template the root is "", its child "Body" and the grandchild
    // "Body/Arm"; in a scene a root "UI" is "UI" and its child "UI/Panel".
    std::string path = parent < 0 ? (scene_ ? o.name : "") : (parent_path.empty() ? o.name : parent_path + "/" + o.name);
    // emplace keeps the first object at a path and a repeat is only noted, so two siblings named
    // "Icon" are fine until a ref names them.
    if (!paths_.emplace(path, static_cast<int32_t>(tree.objects.size())).second && !path.empty())
      dup_paths_.insert(path);
    // Holds an index, not a reference: adding children grows tree.objects, which may move its
    // elements.
    int32_t index = static_cast<int32_t>(tree.objects.size());
    tree.objects.push_back(std::move(o));
    if (j.contains("components")) {
      if (!j["components"].is_array()) Fail("\"components\" must be a list");
      for (const json& c : j["components"]) tree.objects[index].components.push_back(Record(c));
    }
    if (j.contains("children")) {
      if (!j["children"].is_array()) Fail("\"children\" must be a list");
      for (const json& c : j["children"]) AddObject(c, index, path);
    }
  }

  engine::RecordFields Record(const json& j) {
    if (!j.is_object() || !j.contains("kind") || !j["kind"].is_string())
      Fail("a component or data asset needs a \"kind\" string");
    engine::RecordFields rec;
    rec.kind = j["kind"].get<std::string>();
    // ordered_json iterates in source order, so the fields are stored in the order they were
    // written.
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "kind") continue;
      rec.fields.emplace_back(it.key(), Convert(it.value()));
    }
    return rec;
  }

  // References point into the stored records; resolve once the tree is complete.
  void ResolveRefs() {
    for (auto& o : tree.objects)
      for (auto& c : o.components)
        for (auto& f : c.fields) Resolve(f.second);
  }

  engine::TreeData tree;
  // Makes a root's name the first part of its path. Set it before the first AddObject, which reads
  // it while building paths.
  bool scene_ = false;

 private:
  // Being noreturn lets Convert end in a call to Fail without a return value.
  [[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(file_ + ": " + why); }

  std::vector<float> Floats(const json& j, size_t n, const char* what) {
    if (!j.is_array() || j.size() != n) Fail(std::string(what) + " needs " + std::to_string(n) + " numbers");
    std::vector<float> out;
    for (const json& x : j) {
      if (!x.is_number()) Fail(std::string(what) + " needs numbers");
      out.push_back(x.get<float>());
    }
    return out;
  }
  engine::Vector3 Vec3(const json& j, const char* what) {
    auto f = Floats(j, 3, what);
    return engine::Vector3(f[0], f[1], f[2]);
  }

  engine::Value Convert(const json& j) {
    if (j.is_null()) return engine::Value();
    if (j.is_boolean()) return engine::Value(j.get<bool>());
    // The spelling of a number decides its stored type: 1 becomes an int64 and 1.0 a double.
    if (j.is_number_integer()) return engine::Value(j.get<int64_t>());
    if (j.is_number_unsigned()) return engine::Value(static_cast<int64_t>(j.get<uint64_t>()));
    if (j.is_number_float()) return engine::Value(j.get<double>());
    if (j.is_string()) return engine::Value(j.get<std::string>());
    if (j.is_array()) {
      engine::Value::List list;
      for (const json& x : j) list.push_back(Convert(x));
      return engine::Value(std::move(list));
    }
    // Only objects get this far. An empty one fails here too, so begin() below always has a member
    // to read.
    if (j.size() != 1) Fail("a field value object has exactly one member (vec2, vec3, vec4, color, ref, asset)");
    const std::string key = j.begin().key();
    const json& v = j.begin().value();
    if (key == "vec2") { auto f = Floats(v, 2, "vec2"); return engine::Value(engine::Vector2(f[0], f[1])); }
    if (key == "vec3") { auto f = Floats(v, 3, "vec3"); return engine::Value(engine::Vector3(f[0], f[1], f[2])); }
    if (key == "vec4") { auto f = Floats(v, 4, "vec4"); return engine::Value(engine::Vector4(f[0], f[1], f[2], f[3])); }
    if (key == "color") {
      // A list of three leaves alpha at 1. Anything else is held to four numbers, so a value that
      // is no list also ends in an error from Floats.
      auto f = Floats(v, v.is_array() && v.size() == 3 ? 3 : 4, "color");
      return engine::Value(engine::Color{f[0], f[1], f[2], f.size() == 4 ? f[3] : 1.0f});
    }
    if (key == "asset") {
      if (!v.is_string()) Fail("{\"asset\": NAME} needs a string");
      return engine::Value(engine::AssetRef{v.get<std::string>(), nullptr});
    }
    if (key == "ref") {
      if (!v.is_string()) Fail("{\"ref\": PATH} needs a string");
      engine::ObjectRef r;
      r.index = -1;
      engine::Value out(r);
      // The path waits in the index slot's place until the tree is complete.
      ref_paths_.push_back(v.get<std::string>());
      // Encodes position k in ref_paths_ as -2 - k: the first ref gets -2, the second -3. This
      // keeps placeholders apart from -1 and from real indexes, which start at 0.
      out.Get<engine::ObjectRef>()->index = -2 - static_cast<int32_t>(ref_paths_.size() - 1);
      return out;
    }
    Fail("unknown field value object \"" + key + "\"");
  }

  void Resolve(engine::Value& v) {
    if (auto* r = v.Get<engine::ObjectRef>()) {
      // Anything above -2 is no placeholder, so it is left alone and a second pass would change
      // nothing. For -3 the line below finds entry -2 + 3 = 1.
      if (r->index > -2) return;
      const std::string& path = ref_paths_[static_cast<size_t>(-2 - r->index)];
      if (dup_paths_.count(path)) Fail("reference \"" + path + "\" names more than one object");
      auto it = paths_.find(path);
      if (it == paths_.end()) Fail("reference \"" + path + "\" names no object");
      r->index = it->second;
      return;
    }
    // Refs may sit in lists at any depth, so each element is resolved in turn.
    if (auto* list = v.Get<engine::Value::List>())
      for (auto& x : *list) Resolve(x);
  }

  std::string file_;
  // The first object added at each path, as an index into tree.objects.
  std::map<std::string, int32_t> paths_;
  // Paths shared by several objects; Resolve rejects a ref to one instead of picking the first.
  std::set<std::string> dup_paths_;
  // Ref texts in the order Convert met them. Placeholders count positions in this list, so entries
  // must not be removed or reordered before ResolveRefs.
  std::vector<std::string> ref_paths_;
};

// Puts the file name in front of the parser's message, which knows only a position in the text.
json ParseJson(const Bytes& b, const std::string& file) {
  try {
    return json::parse(b.begin(), b.end());
  } catch (const std::exception& e) {
    throw std::runtime_error(file + ": " + e.what());
  }
}

std::vector<uint8_t> PackStrings(const std::vector<std::string>& items) {
  GCPackValue::List list;
  for (const auto& s : items) list.emplace_back(s);
  GCPack pack;
  pack.PackObj(GCPackValue(std::move(list)));
  const auto& bytes = pack.GetByteArray()->GetBytes();
  // Copies only up to the pack's current position, not the whole underlying buffer.
  return std::vector<uint8_t>(bytes->begin(), bytes->begin() + pack.GetByteArray()->GetPosition());
}

std::vector<std::string> StringList(const json& j, const std::string& what) {
  std::vector<std::string> out;
  if (!j.is_array()) throw std::runtime_error("bundle.json: " + what + " must be a list of strings");
  for (const json& x : j) {
    if (!x.is_string()) throw std::runtime_error("bundle.json: " + what + " must be a list of strings");
    out.push_back(x.get<std::string>());
  }
  return out;
}

}  // namespace

int BundleMain(int argc, char** argv) {
  Args args(argc, argv, {}, {});
  if (args.Flag("help")) {
    std::cout << "usage: gcpack bundle SOURCE_DIR OUT_FILE\n"
                 "  builds an asset bundle from a source folder (see tools/gcpack/Bundle.h)\n";
    return 0;
  }
  const auto& pos = args.Positional();
  if (pos.size() != 2) throw UsageError("needs SOURCE_DIR and OUT_FILE");
  const fs::path src = pos[0];
  if (!fs::is_directory(src)) throw UsageError("no folder " + src.string());

  std::string prefix;
  json deps = json::object();
  const fs::path manifest = src / "bundle.json";
  if (fs::exists(manifest)) {
    json m = ParseJson(ReadFileBytes(manifest.string()), "bundle.json");
    if (m.contains("prefix")) prefix = m["prefix"].get<std::string>();
    if (m.contains("dependencies")) deps = m["dependencies"];
  }

  std::map<std::string, engine::bundle_codec::PayloadEntry> entries;  // by lower-cased name
  // The lower-cased name is only the key; the entry keeps its own spelling. "Click.wav" and
  // "click.ogg" both give the key "click", so the second one throws.
  auto add = [&](engine::AssetKind kind, const std::string& name, std::vector<uint8_t> payload) {
    auto key = Lower(name);
    if (entries.count(key)) throw std::runtime_error("two entries named " + name + " (names ignore case)");
    entries[key] = engine::bundle_codec::PayloadEntry{kind, name, std::move(payload)};
  };

  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(src))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes it repeatable which file an error is
  // reported for.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string rel = fs::relative(file, src).generic_string();
    // Skips the manifest at the top only; "sub/bundle.json" has another relative path and becomes
    // a text entry.
    if (rel == "bundle.json") continue;
    Bytes bytes = ReadFileBytes(file.string());
    const Suffix* suffix = nullptr;
    for (const Suffix& s : kSuffixes)
      if (EndsWith(Lower(rel), s.ending)) { suffix = &s; break; }
    if (!suffix) {
      add(engine::AssetKind::Text, prefix + rel, std::move(bytes));
      continue;
    }
    std::string name = prefix + rel.substr(0, rel.rfind('.'));
    std::vector<uint8_t> payload;
    switch (suffix->kind) {
      case engine::AssetKind::Template: {
        TreeReader r(rel);
        r.AddObject(ParseJson(bytes, rel), -1, "");
        r.ResolveRefs();
        engine::bundle_codec::EncodeTree(r.tree, &payload);
        break;
      }
      case engine::AssetKind::Scene: {
        TreeReader r(rel);
        r.scene_ = true;
        json j = ParseJson(bytes, rel);
        if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array())
          throw std::runtime_error(rel + ": a scene is {\"objects\": [...]}");
        // All roots go into one reader before refs are resolved, so a ref may lead from one root's
        // objects to another's.
        for (const json& o : j["objects"]) r.AddObject(o, -1, "");
        r.ResolveRefs();
        engine::bundle_codec::EncodeTree(r.tree, &payload);
        break;
      }
      case engine::AssetKind::DataAsset: {
        TreeReader r(rel);
        engine::bundle_codec::EncodeRecord(r.Record(ParseJson(bytes, rel)), &payload);
        break;
      }
      case engine::AssetKind::Skeleton:
        if (EndsWith(Lower(rel), ".skel.json")) {
          // Described in JSON as for `gcpack skeleton`, stored as the skeleton file it makes.
          try {
            payload = SkeletonFromJson(std::string(bytes.begin(), bytes.end())).Encode();
          } catch (const std::exception& e) {
            throw std::runtime_error(rel + ": " + e.what());
          }
        } else {
          payload = std::move(bytes);
        }
        break;
      default:
        // Passes the last extension only. For ".uipkg.bytes" that is ".bytes", which CheckMagic
        // has no test for, so UI packages go in unchecked.
        CheckMagic(bytes, rel, std::string(suffix->ending).substr(std::string(suffix->ending).rfind('.')));
        payload = std::move(bytes);
    }
    add(suffix->kind, name, std::move(payload));
  }

  for (auto it = deps.begin(); it != deps.end(); ++it) {
    const std::string base = Lower(prefix + it.key());
    const json& d = it.value();
    if (d.contains("external"))
      add(engine::AssetKind::Text, base + "@dep.bytes", PackStrings(StringList(d["external"], it.key() + " external")));
    if (d.contains("internal")) {
      auto names = StringList(d["internal"], it.key() + " internal");
      // Internal names get the prefix but keep their case; external names are packed exactly as
      // the manifest gives them.
      for (auto& n : names) n = prefix + n;
      add(engine::AssetKind::Text, base + "@depinternal.bytes", PackStrings(names));
    }
  }

  std::vector<engine::bundle_codec::PayloadEntry> list;
  // The map iterates by lower-cased key, and this fixes the order of entries in the container.
  for (auto& e : entries) list.push_back(std::move(e.second));
  WriteFileReplacing(pos[1], engine::bundle_codec::EncodeContainer(list));
  std::cout << "gcpack bundle: " << list.size() << " entries -> " << pos[1] << "\n";
  return 0;
}

}  // namespace gcpack
