// What an asset bundle gives back: one object per entry, of the kind the entry was stored as.
//
//   auto a = bundle->LoadAsset("Assets/Resources/Public/x.tpl");
//   if (auto t = engine::AssetCast<engine::TemplateAsset>(a)) engine::InstantiateTemplate(*t->root);
//   if (auto text = bundle->LoadTextAsset("x@dep.bytes")) use(text->bytes);
//
// Kinds with no decoder of their own here (audio clips, textures, skeletons, UI packages)
// come as a RawAsset holding the stored bytes, unless a decoder was registered for the kind
// (AssetBundle::RegisterDecoder): the audio library turns clips into engine::AudioClip, the
// renderer textures into its own type, the skeleton library skeletons into skeleton data.
//
// An asset is destroyed when its bundle is unloaded with its objects; a destroyed asset reads
// as none (IsAlive). Main thread, except that decoders run on the loader thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/assets/Value.h"

namespace engine {

class GameObject;

// The codes are the entry kinds of AssetBundleFormat.h.
enum class AssetKind : uint8_t {
  Template = 1,    // an object tree to instantiate
  DataAsset = 2,   // one record of a data kind
  Text = 3,        // bytes as stored (UTF-8 text or binary)
  AudioClip = 4,   // WAV, Ogg Vorbis or FLAC bytes
  Texture = 5,     // PNG bytes
  Skeleton = 6,    // skeleton data as stored
  UIPackage = 7,   // UI package as stored
  Scene = 8,       // an object tree that replaces the current scene
};
constexpr uint8_t kLastAssetKind = 8;
const char* AssetKindName(AssetKind k);

class Asset {
 public:
  explicit Asset(AssetKind kind) : kind_(kind) {}
  virtual ~Asset() = default;
  AssetKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  bool IsDestroyed() const { return destroyed_; }
  // Marks it destroyed (a template also destroys its object tree).
  virtual void Destroy() { destroyed_ = true; }

 private:
  AssetKind kind_;
  std::string name_;
  bool destroyed_ = false;
};

template <class T>
std::shared_ptr<T> AssetCast(const std::shared_ptr<Asset>& a) {
  return a && !a->IsDestroyed() ? std::dynamic_pointer_cast<T>(a) : nullptr;
}

class TextAsset : public Asset {
 public:
  TextAsset() : Asset(AssetKind::Text) {}
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
  std::vector<uint8_t> bytes;
};

// Bytes of a kind decoded elsewhere (or not at all).
class RawAsset : public Asset {
 public:
  explicit RawAsset(AssetKind kind) : Asset(kind) {}
  std::vector<uint8_t> bytes;
};

class TemplateAsset : public Asset {
 public:
  TemplateAsset() : Asset(AssetKind::Template) {}
  void Destroy() override;
  std::shared_ptr<GameObject> root;  // a template object (outside every scene)
};

// Base of native data kinds: derive, register the kind and its fields with TypeRegistry.
class DataAsset : public Asset {
 public:
  DataAsset() : Asset(AssetKind::DataAsset) {}
};

// A record of a kind no native type was registered for: its fields by name, in stored
// order. Components of unknown kinds are RecordComponents with the same content, so
// nothing stored is lost and fields stay readable by name.
struct RecordFields {
  std::string kind;
  std::vector<std::pair<std::string, Value>> fields;
  const Value* Find(const std::string& name) const;
  // Replaces or appends.
  void Set(const std::string& name, Value v);
};

class Record : public DataAsset {
 public:
  RecordFields data;
};

}  // namespace engine
