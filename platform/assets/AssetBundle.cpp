/*
 * Opens bundle files and turns their entries into assets, at once or spread over frames. Open
 * parses the entry table and keeps the raw bytes; Decode turns one entry's bytes into plain data
 * or a leaf asset, and Finish builds what is left and caches the result in the entry. The
 * synchronous calls run these steps back to back, while the request classes read and decode in
 * Work and publish in HandOver. A bundle shares its byte buffer with its requests, and opened
 * bundles are tracked in a weak list.
 */
#include "platform/assets/AssetBundle.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/assets/TreeBuilder.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Resources.h"

namespace engine {
namespace {

// A load reads this much per frame at most, as far as the frame count goes: a 50 MB bundle
// takes five frames, a small one two.
constexpr uint64_t kBytesPerFrame = 16u << 20;

// Counts attempts, including files that fail to open. It is atomic because ReadFile is called from
// a request's Work as well as from the synchronous loads.
std::atomic<int64_t> files_opened{0};

// Folds ASCII letters only, independent of the locale, so the bytes of UTF-8 names beyond ASCII
// pass through unchanged.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Allocated once and never freed, so no destructor runs at program exit while another thread could
// still be using it.
std::mutex& DecoderMutex() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}
std::map<AssetKind, AssetBundle::Decoder>& Decoders() {
  static auto* decoders = new std::map<AssetKind, AssetBundle::Decoder>;
  return *decoders;
}
// Returns a copy, so the lock is released before the decoder runs and a slow decoder does not
// block registration.
AssetBundle::Decoder DecoderFor(AssetKind kind) {
  std::lock_guard<std::mutex> lock(DecoderMutex());
  auto it = Decoders().find(kind);
  return it == Decoders().end() ? AssetBundle::Decoder() : it->second;
}

// Weak references, so being listed does not keep a bundle alive. There is no lock: the list is for
// the main thread only.
std::vector<std::weak_ptr<AssetBundle>>& LiveBundles() {
  static auto* live = new std::vector<std::weak_ptr<AssetBundle>>;
  return *live;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  files_opened.fetch_add(1);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open the file";
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) {
    *error = "cannot read the file";
    return false;
  }
  in.seekg(0, std::ios::beg);
  out->resize(static_cast<size_t>(size));
  // An empty file counts as read, with no bytes; Open is what refuses it.
  if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), size)) {
    *error = "cannot read the file";
    return false;
  }
  return true;
}

void LogLoadFailure(const std::string& path, const std::string& error) {
  Debug::LogError("[AssetBundle] " + path + ": " + error);
}

// Every load reads or decodes in one frame and hands over the next, at least: a caller
// polling each frame sees it in progress once before it is done.
int FramesFor(uint64_t bytes) { return 2 + static_cast<int>(bytes / kBytesPerFrame); }

}  // namespace

// A second registration for a kind replaces the first. Decode asks for a decoder only for kinds
// without a case of their own, so one registered for Text or Template is not used.
void AssetBundle::RegisterDecoder(AssetKind kind, Decoder decoder) {
  std::lock_guard<std::mutex> lock(DecoderMutex());
  Decoders()[kind] = std::move(decoder);
}

int64_t AssetBundle::FilesOpened() { return files_opened.load(); }

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::AllLoaded() {
  std::vector<std::shared_ptr<AssetBundle>> out;
  auto& live = LiveBundles();
  // One pass both drops dead or unloaded bundles from the list and collects the others, in the
  // order they were opened. The result holds strong references, so the bundles stay alive while
  // the caller keeps it.
  live.erase(std::remove_if(live.begin(), live.end(),
                            [&](const std::weak_ptr<AssetBundle>& w) {
                              auto b = w.lock();
                              if (!b || b->unloaded_) return true;
                              out.push_back(b);
                              return false;
                            }),
             live.end());
  return out;
}

// Builds the bundle without adding it to the live list, which lets a request do this part in Work;
// Opened does the listing afterwards.
std::shared_ptr<AssetBundle> AssetBundle::Open(Bytes bytes, const std::string& path, std::string* error) {
  if (bytes->empty()) {
    *error = "empty file";
    return nullptr;
  }
  std::shared_ptr<AssetBundle> b(new AssetBundle());
  b->path_ = path;
  std::vector<bundle_codec::Entry> entries;
  if (!bundle_codec::DecodeTable(bytes->data(), bytes->size(), &entries, &b->data_start_, error))
    return nullptr;
  b->entries_.reserve(entries.size());
  for (auto& e : entries) {
    std::string key = Lower(e.name);
    // Lookups ignore case, so "A.png" and "a.png" would share one key. Such a pair makes the whole
    // bundle fail instead of hiding one of the entries.
    if (b->by_name_.count(key)) {
      *error = "entry \"" + e.name + "\" stored twice";
      return nullptr;
    }
    // The index is taken before the entry is appended, so it is the position the entry is about to
    // get.
    b->by_name_[key] = b->entries_.size();
    b->entries_.push_back(Entry{std::move(e), nullptr});
  }
  b->bytes_ = std::move(bytes);
  return b;
}

// Passes null through, so callers can hand over the result of Open unchecked.
std::shared_ptr<AssetBundle> AssetBundle::Opened(std::shared_ptr<AssetBundle> b) {
  if (b) LiveBundles().push_back(b);
  return b;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (!ReadFile(path, bytes.get(), error)) return nullptr;
  return Opened(Open(std::move(bytes), path, error));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
  std::string error;
  auto b = LoadFromFile(path, &error);
  if (!b) LogLoadFailure(path, error);
  return b;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromResource(const std::string& name) {
  auto file = Resources::FindFile(name);
  if (!file) {
    LogLoadFailure("resource " + name, "no such resource");
    return nullptr;
  }
  return LoadFromFile(*file);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, const std::string& label) {
  std::string error;
  auto b = Open(std::make_shared<std::vector<uint8_t>>(std::move(bytes)), label, &error);
  if (!b) LogLoadFailure(label, error);
  return Opened(std::move(b));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  std::shared_ptr<AssetBundleCreateRequest> op(new AssetBundleCreateRequest());
  op->path_ = path;
  std::ifstream probe(path, std::ios::binary | std::ios::ate);
  uint64_t size = probe ? static_cast<uint64_t>(std::max<std::streamoff>(0, probe.tellg())) : 0;
  // The size only sets the number of frames. A file of 40 MiB takes 2 + 2 = 4; one that cannot be
  // opened counts as 0 and takes 2, and its error comes from Work.
  op->Begin(FramesFor(size));
  return op;
}

// Leaves its outcome in opened_ and error_ and does not touch the live list; HandOver picks both
// up afterwards.
void AssetBundleCreateRequest::Work() {
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (!ReadFile(path_, bytes.get(), &error_)) return;
  work_progress.store(0.5f);
  opened_ = AssetBundle::Open(std::move(bytes), path_, &error_);
}

void AssetBundleCreateRequest::HandOver() {
  if (!opened_) {
    // Makes sure that a request without a bundle always carries a message.
    if (error_.empty()) error_ = "cannot read the file";
    return;
  }
  bundle_ = AssetBundle::Opened(std::move(opened_));
}

bool AssetBundle::Contains(const std::string& name) const { return by_name_.count(Lower(name)) > 0; }

// Leaves *kind untouched when the name is unknown. It still answers after Unload, which keeps the
// entry table.
bool AssetBundle::KindOf(const std::string& name, AssetKind* kind) const {
  auto it = by_name_.find(Lower(name));
  if (it == by_name_.end()) return false;
  *kind = entries_[it->second].info.kind;
  return true;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_)
    if (e.info.kind != AssetKind::Scene) out.push_back(e.info.name);
  return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_)
    if (e.info.kind == AssetKind::Scene) out.push_back(e.info.name);
  return out;
}

AssetLookup AssetBundle::LeafAssets(const std::string& label) {
  // Held weakly, so a lookup that is kept somewhere does not keep the bundle alive; once the
  // bundle is gone, the lookup logs an error and returns null.
  std::weak_ptr<AssetBundle> weak = shared_from_this();
  return [weak, label](const std::string& name) -> std::shared_ptr<Asset> {
    auto self = weak.lock();
    Entry* e = self ? self->FindEntry(name) : nullptr;
    // Only leaves: a template or scene naming another could name itself.
    if (!e || e->info.kind == AssetKind::Template || e->info.kind == AssetKind::Scene) {
      Debug::LogError("[AssetBundle] " + label + ": no asset " + name + " in the bundle to refer to");
      return nullptr;
    }
    return self->LoadAsset(name);
  };
}

// The pointer leads into entries_, which is filled in Open and not resized afterwards, so a
// request can keep it as long as it holds the bundle.
AssetBundle::Entry* AssetBundle::FindEntry(const std::string& name) {
  auto it = by_name_.find(Lower(name));
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

// Works only on its arguments and builds no game objects, so it can run in a request's Work. Trees
// and records are left as plain data for Finish.
AssetBundle::Decoded AssetBundle::Decode(const bundle_codec::Entry& e, const Bytes& bytes,
                                         size_t data_start, const std::string& path) {
  Decoded d;
  // Entry offsets count from the end of the table: with data_start 64, an entry at offset 100
  // begins at byte 164.
  const uint8_t* p = bytes->data() + data_start + e.offset;
  size_t n = static_cast<size_t>(e.size);
  std::string label = path + " [" + e.name + "]";
  switch (e.kind) {
    case AssetKind::Template:
      d.ok = bundle_codec::DecodeTree(p, n, &d.tree, &d.error);
      break;
    case AssetKind::DataAsset:
      d.ok = bundle_codec::DecodeRecord(p, n, &d.record, &d.error);
      break;
    case AssetKind::Text: {
      auto t = std::make_shared<TextAsset>();
      t->bytes.assign(p, p + n);
      d.asset = t;
      d.ok = true;
      break;
    }
    case AssetKind::Scene:
      d.error = "a scene is loaded as a scene, not as an asset";
      break;
    default: {
      if (Decoder dec = DecoderFor(e.kind)) {
        d.asset = dec(p, n, label);
        d.ok = d.asset != nullptr;
        if (!d.ok) d.error = std::string("not a readable ") + AssetKindName(e.kind);
      } else {
        // Without a decoder the load still succeeds and gives the stored bytes with their kind.
        auto raw = std::make_shared<RawAsset>(e.kind);
        raw->bytes.assign(p, p + n);
        d.asset = raw;
        d.ok = true;
      }
    }
  }
  if (d.asset) d.asset->SetName(e.name);
  return d;
}

std::shared_ptr<Asset> AssetBundle::Finish(Entry& e, Decoded& d, std::string* error) {
  if (e.loaded) return e.loaded;  // another load finished first: keep one object per entry
  std::string label = path_ + " [" + e.info.name + "]";
  if (!d.ok) {
    // With an error string, failures are appended and separated by "; ", so one request can report
    // several entries; without one, each is logged.
    if (error)
      *error += (error->empty() ? "" : "; ") + label + ": " + d.error;
    else
      Debug::LogError("[AssetBundle] " + label + ": " + d.error);
    return nullptr;
  }
  std::shared_ptr<Asset> asset = d.asset;
  if (e.info.kind == AssetKind::Template) {
    auto root = BuildTemplate(d.tree, label, LeafAssets(label));
    // Returning before the entry is marked as loaded means that a later load tries the build
    // again.
    if (!root) return nullptr;
    auto t = std::make_shared<TemplateAsset>();
    t->root = std::move(root);
    asset = t;
  } else if (e.info.kind == AssetKind::DataAsset) {
    asset = BuildData(d.record, label);
  }
  if (asset) asset->SetName(e.info.name);
  e.loaded = asset;
  return asset;
}

// Returns null without logging for an unloaded bundle, an unknown name or a scene. Repeated loads
// return the same object, so a change made by one holder is seen by the others.
std::shared_ptr<Asset> AssetBundle::LoadAsset(const std::string& name) {
  if (unloaded_) return nullptr;
  Entry* e = FindEntry(name);
  if (!e || e->info.kind == AssetKind::Scene) return nullptr;
  if (e->loaded) return e->loaded;
  Decoded d = Decode(e->info, bytes_, data_start_, path_);
  return Finish(*e, d);
}

std::shared_ptr<TextAsset> AssetBundle::LoadTextAsset(const std::string& name) {
  if (unloaded_) return nullptr;
  Entry* e = FindEntry(name);
  if (!e || e->info.kind != AssetKind::Text) return nullptr;
  // The static cast holds because Decode makes a TextAsset for each Text entry; a null result
  // passes through.
  return std::static_pointer_cast<TextAsset>(LoadAsset(name));
}

std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAllAssets() {
  std::vector<std::shared_ptr<Asset>> out;
  if (unloaded_) return out;
  for (Entry& e : entries_) {
    if (e.info.kind == AssetKind::Scene) continue;
    // An entry that fails is left out and the rest still load, so the result can be shorter than
    // the list of names.
    if (auto a = LoadAsset(e.info.name)) out.push_back(std::move(a));
  }
  return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name) {
  std::shared_ptr<AssetBundleRequest> op(new AssetBundleRequest());
  op->bundle_ = shared_from_this();
  // The request holds its own reference to the bytes, because Unload drops the bundle's reference
  // and Work may still be reading them.
  op->bytes_ = bytes_;
  uint64_t size = 0;
  if (!unloaded_) {
    Entry* e = FindEntry(name);
    // An unknown name or a scene leaves the request without entries; it still runs its two frames
    // and ends with no asset.
    if (e && e->info.kind != AssetKind::Scene) {
      op->entries_.push_back(e);
      size = e->info.size;
    }
  }
  op->Begin(FramesFor(size));
  return op;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync() {
  std::shared_ptr<AssetBundleRequest> op(new AssetBundleRequest());
  op->bundle_ = shared_from_this();
  op->bytes_ = bytes_;
  uint64_t size = 0;
  if (!unloaded_) {
    for (Entry& e : entries_) {
      if (e.info.kind == AssetKind::Scene) continue;
      op->entries_.push_back(&e);
      // The frame count follows the sum: three entries of 10 MiB make 30 MiB, hence 2 + 1 = 3
      // frames.
      size += e.info.size;
    }
  }
  op->Begin(FramesFor(size));
  return op;
}

void AssetBundleRequest::Work() {
  decoded_.resize(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Entries already loaded need no decoding; their flag is read here only as a hint, the
    // main thread decides in HandOver.
    decoded_[i] = AssetBundle::Decode(entries_[i]->info, bytes_, bundle_->data_start(), bundle_->Path());
    // Progress goes by entries, not bytes: with four entries it moves in steps of 0.25.
    work_progress.store(static_cast<float>(i + 1) / static_cast<float>(entries_.size()));
  }
}

void AssetBundleRequest::HandOver() {
  // Finish does not check for an unloaded bundle itself; without this test it would cache new
  // assets in one that has already let go of its own.
  if (bundle_->IsUnloaded()) return;
  for (size_t i = 0; i < entries_.size(); ++i) {
    auto a = bundle_->Finish(*entries_[i], decoded_[i], &error_);
    if (a) all_.push_back(a);
  }
  // For a request of all assets this is the first one in stored order that loaded.
  if (!all_.empty()) asset_ = all_.front();
  decoded_.clear();
}

void AssetBundle::Unload(bool destroy_loaded) {
  // Only the first call counts: after Unload(false), a later Unload(true) destroys nothing,
  // because the entries no longer refer to their assets.
  if (unloaded_) return;
  unloaded_ = true;
  for (Entry& e : entries_) {
    if (destroy_loaded && e.loaded) e.loaded->Destroy();
    // Drops only the bundle's reference; without destroy_loaded, assets held elsewhere remain
    // usable.
    e.loaded.reset();
  }
  bytes_.reset();
}

}  // namespace engine
