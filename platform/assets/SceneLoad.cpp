/*
 * Loads a scene from the first loaded bundle that holds it. The start copies what decoding needs
 * out of the bundle, Work decodes the tree on the loader thread, and HandOver registers a builder
 * with Scene and asks for the change.
 */
#include "platform/assets/SceneLoad.h"

#include "platform/assets/TreeBuilder.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Scene.h"

namespace engine {

std::shared_ptr<SceneLoad> SceneLoad::LoadSceneAsync(const std::string& path) {
  std::shared_ptr<SceneLoad> op(new SceneLoad());
  op->path_ = path;
  uint64_t size = 0;
  for (const auto& b : AssetBundle::AllLoaded()) {
    AssetBundle::Entry* e = b->FindEntry(path);
    if (!e || e->info.kind != AssetKind::Scene) continue;
    op->found_ = true;
    op->entry_ = e->info;
    op->bytes_ = b->bytes();
    op->data_start_ = b->data_start();
    op->bundle_path_ = b->Path();
    op->bundle_ = b;
    size = e->info.size;
    break;
  }
  // At least 2 frames, plus one for each full 16 MiB: a 40 MiB scene takes 2 + 2 = 4.
  op->Begin(2 + static_cast<int>(size >> 24));  // as bundle loads count their frames
  return op;
}

void SceneLoad::Work() {
  if (!found_ || !bytes_) return;
  decoded_ = bundle_codec::DecodeTree(bytes_->data() + data_start_ + entry_.offset,
                                      static_cast<size_t>(entry_.size), &tree_, &error_);
}

void SceneLoad::HandOver() {
  bytes_.reset();
  if (!found_) {
    error_ = "no loaded bundle holds the scene " + path_;
    failed_ = true;
    return;
  }
  if (!decoded_) {
    error_ = bundle_path_ + " [" + entry_.name + "]: " + error_;
    failed_ = true;
    return;
  }
  auto tree = std::make_shared<TreeData>(std::move(tree_));
  std::string label = bundle_path_ + " [" + entry_.name + "]";
  std::shared_ptr<bool> applied = applied_;
  // The bundle may be gone by now; the scene is then built with an empty asset lookup.
  auto bundle = bundle_.lock();
  AssetLookup assets = bundle ? bundle->LeafAssets(label) : AssetLookup();
  Scene& scene = Scene::Instance();
  // Captures shared data instead of this, so the builder does not depend on the operation staying
  // alive.
  scene.RegisterScene(entry_.name, [tree, label, applied, assets](Scene&) {
    BuildSceneObjects(*tree, label, assets);
    *applied = true;
  });
  scene.LoadScene(entry_.name);
}

}  // namespace engine
