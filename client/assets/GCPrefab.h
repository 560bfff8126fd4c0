// Object templates and the asset bundles they come from, loaded once and cached.
//
// An asset path names a bundle file ("-ui/a.tpl.ab"; a leading "-" makes it public, shared by
// every game logic, otherwise it belongs to the current logic). Its template name is the path
// without its last extension ("-ui/a.tpl"), and the template asset inside the bundle is
// GetAssetNameInAB of that name. A bundle may carry two dependency lists (text assets of one
// packed list of strings): the bundles to load first ("...@dep.bytes", asset paths, in
// order) and assets of its own to load first ("...@depinternal.bytes").
//
// Loads never throw: a failure yields none (or a request completed without result) and one
// "GE_EXC" line naming the path. Bundles and templates stay cached until removed or Stop.
// Main thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "client/script/GCDelegate.h"

namespace engine {
class Asset;
class AssetBundle;
}  // namespace engine

class AsyncLoadABRequest;
class AsyncLoadPrefabRequest;

class GCPrefab {
 public:
  static GCPrefab& Instance();
  GCPrefab() = default;
  GCPrefab(const GCPrefab&) = delete;
  GCPrefab& operator=(const GCPrefab&) = delete;

  using Object = std::shared_ptr<engine::Asset>;
  using Bundle = std::shared_ptr<engine::AssetBundle>;

  void SetWRLDFolder(const std::string& public_path, const std::string& private_path);
  Object LoadPrefab(const std::string& ab_path);
  Bundle LoadAB(const std::string& ab_path);
  std::string GetABFilePath(const std::string& ab_path) const;
  std::string GetAssetNameInAB(const std::string& path) const;
  Bundle GetLoadedAB(const std::string& ab_path) const;
  void AddLoadedAB(const std::string& ab_path, const Bundle& ab);
  void RemoveLoadedAB(const std::string& ab_path, bool unload_flag);
  void RemoveAllAB(bool unload_flag);
  void AddLoadedPrefab(const std::string& prefab_name, const Object& prefab);
  void RemoveLoaderPrefab(const std::string& ab_path);
  using ABHandler = Delegate<const std::shared_ptr<AsyncLoadABRequest>&>;
  void AsyncLoadAB(const std::string& ab_path, const ABHandler& handler);
  void AsyncLoadPrefab(const std::shared_ptr<AsyncLoadPrefabRequest>& request);
  bool SyncLoadPrefabFlag() const { return sync_load_prefab_flag; }
  void SetSyncLoadPrefabFlag(bool v) { sync_load_prefab_flag = v; }
  void Stop();

  // The asset path without its last "." and what follows; false when it has no ".".
  static bool TemplateName(const std::string& ab_path, std::string* name);
  // The names of a bundle's dependency lists for a template name.
  std::string ExternalDependencyName(const std::string& prefab_name) const;
  std::string InternalDependencyName(const std::string& prefab_name) const;
  // A dependency list read from a bundle: empty when the bundle has none (or it is not a list
  // of strings, which is logged).
  std::vector<std::string> ReadDependencyList(const Bundle& ab, const std::string& name) const;

  std::string wrld_public_folder;
  std::string wrld_private_folder;
  std::map<std::string, Object> prefab_dict;
  std::map<std::string, Bundle> ab_dict;
  std::map<std::string, std::shared_ptr<AsyncLoadABRequest>> async_load_ab_request;
  bool sync_load_prefab_flag = false;
};
