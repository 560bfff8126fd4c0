// An asset bundle: a container file (AssetBundleFormat.h) of named assets, loaded from a file
// or from the built-in resources, at once or in the background.
//
//   auto b = engine::AssetBundle::LoadFromFile(path);            // null on failure (one log line)
//   auto prefab = engine::AssetCast<engine::TemplateAsset>(b->LoadAsset("Assets/x.tpl"));
//   auto deps = b->LoadTextAsset("assets/x.tpl@dep.bytes");
//   auto op = engine::AssetBundle::LoadFromFileAsync(path);      // op->IsDone(), op->bundle()
//   b->Unload(true);                                             // and destroy what it gave
//
// Names are matched ignoring ASCII case, as the phone engine's bundles do. Loading an asset
// twice gives the same object until the bundle is unloaded. The file is read whole when the
// bundle loads (one open per load); assets are decoded when first asked for.
//
// Failures never throw: a file that is missing, empty, truncated or corrupt gives null and
// one "GE_EXC [AssetBundle]" line naming the path and what was wrong; an asset whose payload
// is corrupt gives null and one line naming the path and the asset; a name the bundle does
// not hold gives null quietly. Callers that log failures in their own words (the client's
// loaders) use the quiet forms instead: LoadFromFile with an error string, and the background
// operations, which never log and tell what went wrong through error().
//
// Decoders: kinds without a built-in decoder (audio clips, textures, skeletons, UI packages)
// come as RawAsset unless a decoder was registered for their kind at start-up; a decoder runs
// on the loader thread for background loads, so it must build plain data only.
//
// Main thread, except the background steps of the operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/BundleCodec.h"
#include "platform/assets/Loader.h"
#include "platform/assets/TreeBuilder.h"

namespace engine {

class AssetBundleCreateRequest;
class AssetBundleRequest;

class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
 public:
  // Makes the asset of one entry from its payload; null when the payload is not that kind
  // (the caller logs). `label` names bundle and asset for the decoder's own lines.
  using Decoder = std::function<std::shared_ptr<Asset>(const uint8_t* data, size_t size,
                                                        const std::string& label)>;
  static void RegisterDecoder(AssetKind kind, Decoder decoder);

  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
  // The same without a log line: the reason goes to *error.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, std::string* error);
  // A built-in resource by name (engine::Resources rules).
  static std::shared_ptr<AssetBundle> LoadFromResource(const std::string& name);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, const std::string& label);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);

  // Bundle files opened so far by this process (every load, sync or not, counts one).
  static int64_t FilesOpened();
  // Loaded, not unloaded bundles, for scene loading by path.
  static std::vector<std::shared_ptr<AssetBundle>> AllLoaded();

  const std::string& Path() const { return path_; }
  bool IsUnloaded() const { return unloaded_; }
  bool Contains(const std::string& name) const;
  // The kind of a named entry; false when there is none.
  bool KindOf(const std::string& name, AssetKind* kind) const;
  std::vector<std::string> GetAllAssetNames() const;  // every entry except scenes
  std::vector<std::string> GetAllScenePaths() const;

  std::shared_ptr<Asset> LoadAsset(const std::string& name);
  // A text entry (null for another kind).
  std::shared_ptr<TextAsset> LoadTextAsset(const std::string& name);
  std::vector<std::shared_ptr<Asset>> LoadAllAssets();
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name);
  std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync();

  // Forgets the bundle's bytes; with destroy_loaded also destroys every asset it gave (they
  // read as none from then on). Loading from an unloaded bundle gives null.
  void Unload(bool destroy_loaded);

  // --- for the operations ---
  struct Entry {
    bundle_codec::Entry info;
    std::shared_ptr<Asset> loaded;
  };
  // Decodes an entry's payload to a ready asset or plain data (any thread).
  struct Decoded {
    std::shared_ptr<Asset> asset;  // kinds that need no main-thread step
    TreeData tree;                 // templates
    RecordFields record;           // data assets
    bool ok = false;
    std::string error;
  };
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  static Decoded Decode(const bundle_codec::Entry& e, const Bytes& bytes, size_t data_start,
                        const std::string& path);
  const Bytes& bytes() const { return bytes_; }
  size_t data_start() const { return data_start_; }
  // Main thread: the asset from a decoded entry, cached under the entry. A failure is logged,
  // or with error given, appended to it instead.
  std::shared_ptr<Asset> Finish(Entry& e, Decoded& d, std::string* error = nullptr);
  Entry* FindEntry(const std::string& name);
  // What the asset references of a template or scene of this bundle name: its leaf assets
  // (not templates or scenes), loaded on first use; a missing one is logged under `label`.
  AssetLookup LeafAssets(const std::string& label);

 private:
  AssetBundle() = default;
  static std::shared_ptr<AssetBundle> Open(Bytes bytes, const std::string& path, std::string* error);
  static std::shared_ptr<AssetBundle> Opened(std::shared_ptr<AssetBundle> b);
  friend class AssetBundleCreateRequest;

  std::string path_;
  Bytes bytes_;  // shared with running operations, which may outlive an Unload
  size_t data_start_ = 0;
  std::vector<Entry> entries_;
  std::map<std::string, size_t> by_name_;  // lower-cased name -> index
  bool unloaded_ = false;
};

class AssetBundleCreateRequest : public AsyncOperation {
 public:
  const std::shared_ptr<AssetBundle>& bundle() const { return bundle_; }
  const std::string& path() const { return path_; }
  // Why there is no bundle, once done ("" when there is one).
  const std::string& error() const { return error_; }

 private:
  friend class AssetBundle;
  void Work() override;
  void HandOver() override;

  std::string path_;
  std::string error_;
  std::shared_ptr<AssetBundle> opened_;  // built on the loader thread, handed over here
  std::shared_ptr<AssetBundle> bundle_;
};

class AssetBundleRequest : public AsyncOperation {
 public:
  // The asset asked for, or the first of all assets; null when none.
  const std::shared_ptr<Asset>& asset() const { return asset_; }
  const std::vector<std::shared_ptr<Asset>>& allAssets() const { return all_; }
  // The entries that could not be built, once done ("" when all were).
  const std::string& error() const { return error_; }

 private:
  friend class AssetBundle;
  void Work() override;
  void HandOver() override;

  std::shared_ptr<AssetBundle> bundle_;
  AssetBundle::Bytes bytes_;
  std::vector<AssetBundle::Entry*> entries_;
  std::vector<AssetBundle::Decoded> decoded_;
  std::shared_ptr<Asset> asset_;
  std::vector<std::shared_ptr<Asset>> all_;
  std::string error_;
};

}  // namespace engine
