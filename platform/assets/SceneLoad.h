// Loading a scene stored in a loaded asset bundle, in the background, replacing the current
// scene: every object not kept across scene changes (DontDestroyOnLoad) goes, then the
// stored objects are built.
//
//   auto op = engine::SceneLoad::LoadSceneAsync("Assets/Scenes/World");
//   ... each frame: op->Progress(); if (op->IsDone()) ok = !op->failed();
//
// The path is looked up among the loaded bundles (AssetBundle::AllLoaded), ignoring case.
// The stored tree is decoded on the loader thread; the scene changes at the end of the frame
// in which the operation is handed over, and the operation is done from the next poll on. A
// path no loaded bundle holds, or a corrupt scene, ends the operation as failed, with the
// reason in error() (the caller logs it in its own words). Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/Loader.h"

namespace engine {

class SceneLoad : public AsyncOperation {
 public:
  static std::shared_ptr<SceneLoad> LoadSceneAsync(const std::string& path);
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void Work() override;
  void HandOver() override;
  bool Settled() override { return failed_ || *applied_; }

  std::string path_;
  std::string bundle_path_;
  std::weak_ptr<AssetBundle> bundle_;  // its leaf assets are what the scene's asset fields name
  AssetBundle::Bytes bytes_;
  bundle_codec::Entry entry_;
  size_t data_start_ = 0;
  bool found_ = false;
  TreeData tree_;
  bool decoded_ = false;
  std::string error_;
  bool failed_ = false;
  std::shared_ptr<bool> applied_ = std::make_shared<bool>(false);
};

}  // namespace engine
