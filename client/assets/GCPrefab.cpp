/*
 * Turns asset paths into bundle files and template objects, keeping bundles by path and templates
 * by name in two caches. The synchronous path runs from LoadPrefab through LoadAB and the
 * dependency lists to the template asset, all within one call. The asynchronous path hands the
 * work to request objects, and bundle results enter the cache through AddLoadedAB, which also ends
 * the sharing of the running request. An empty cache entry stands for a failed load, and the
 * methods differ in whether they try it again.
 */
#include "client/assets/GCPrefab.h"

#include <algorithm>
#include <cctype>

#include "client/assets/AsyncLoadABRequest.h"
#include "client/assets/AsyncLoadPrefabRequest.h"
#include "client/config/GCHelp.h"
#include "client/config/GCUpdate.h"
#include "client/core/GCIO.h"
#include "client/script/GCPack.h"
#include "client/script/ScriptError.h"
#include "platform/assets/AssetBundle.h"
#include "platform/engine/Debug.h"
#include "platform/render/TextureAsset.h"

namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative char values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// GetABFilePath joins folder and path directly, so the slash must be there. An empty folder stays
// empty, as adding one would turn it into the root.
std::string WithSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

bool IsPublic(const std::string& path) { return !path.empty() && path[0] == '-'; }

}  // namespace

// The instance is never deleted, so it stays usable while other static objects are destroyed at
// exit.
GCPrefab& GCPrefab::Instance() {
  static GCPrefab* instance = [] {
    engine::RegisterTextureDecoder();  // bundle pictures come as textures for the templates
    return new GCPrefab();
  }();
  return *instance;
}

void GCPrefab::SetWRLDFolder(const std::string& public_path, const std::string& private_path) {
  wrld_public_folder = WithSlash(public_path);
  wrld_private_folder = WithSlash(private_path);
}

// Cuts at the last dot, so "-ui/a.tpl.ab" gives "-ui/a.tpl". On false the output is left
// untouched.
bool GCPrefab::TemplateName(const std::string& ab_path, std::string* name) {
  size_t dot = ab_path.rfind('.');
  if (dot == std::string::npos) return false;
  *name = ab_path.substr(0, dot);
  return true;
}

// The leading "-" only selects the folder and stays in the file name.
std::string GCPrefab::GetABFilePath(const std::string& ab_path) const {
  return (IsPublic(ab_path) ? wrld_public_folder : wrld_private_folder) + ab_path;
}

// A private name contains the current game logic, so the same path names another asset once the
// logic changes.
std::string GCPrefab::GetAssetNameInAB(const std::string& path) const {
  if (IsPublic(path)) return "Assets/Resources/Public/OperatingSystem/" + path;
  return "Assets/Resources/Private/" + GCUpdate::Instance().GameLogic() + "/OperatingSystem/" + path;
}

std::string GCPrefab::ExternalDependencyName(const std::string& prefab_name) const {
  return Lower(GetAssetNameInAB(prefab_name)) + "@dep.bytes";
}

std::string GCPrefab::InternalDependencyName(const std::string& prefab_name) const {
  return Lower(GetAssetNameInAB(prefab_name)) + "@depinternal.bytes";
}

std::vector<std::string> GCPrefab::ReadDependencyList(const Bundle& ab, const std::string& name) const {
  std::vector<std::string> out;
  if (!ab) return out;
  auto text = ab->LoadTextAsset(name);
  // Having no list is normal and is not logged.
  if (!text) return out;
  try {
    GCPack pack;
    pack.Unpack(std::make_shared<GCBytes>(text->bytes.begin(), text->bytes.end()));
    GCPackValue v = pack.UnpackObj();
    const GCPackValue::List* list = v.Get<GCPackValue::List>();
    if (!list) throw GCScriptError(GCScriptErrorKind::Type, "not a list");
    for (const GCPackValue& item : *list) {
      const std::string* s = item.Get<std::string>();
      if (!s) throw GCScriptError(GCScriptErrorKind::Type, "an item is not a string");
      out.push_back(*s);
    }
  } catch (const std::exception& e) {
    GCIO::Instance().WriteLine("GE_EXC [GCPrefab] " + ab->Path() + " [" + name + "] is not a list of strings: " + e.what());
    // Drops the items read before the error, so callers get the full list or none.
    out.clear();
  }
  return out;
}

GCPrefab::Bundle GCPrefab::LoadAB(const std::string& ab_path) {
  auto it = ab_dict.find(ab_path);
  // An entry holding none counts as not loaded and falls through to a new attempt.
  if (it != ab_dict.end() && it->second) return it->second;
  Bundle ab = GCHelp::Instance().SyncLoadAssetBundleFromFileOrResource(GetABFilePath(ab_path));
  ab_dict[ab_path] = ab;  // a none is tried again by the next call
  return ab;
}

GCPrefab::Object GCPrefab::LoadPrefab(const std::string& ab_path) {
  // The flag does not block the load; while it is off, each synchronous call just leaves a line in
  // the log.
  if (!sync_load_prefab_flag) GCIO::Instance().WriteLine("GE_EXC SyncLoadPrefabFlag [" + ab_path + "]");
  std::string name;
  if (!TemplateName(ab_path, &name)) return nullptr;
  auto cached = prefab_dict.find(name);
  // Returns a cached none too, so a template missing from its bundle is not searched for again
  // here until its entry is removed or replaced.
  if (cached != prefab_dict.end()) return cached->second;

  Bundle ab = LoadAB(ab_path);
  if (!ab) {
    GCIO::Instance().WriteLine("GE_EXC [GCPrefab] UnknownPrefab[" + ab_path + "]");
    return nullptr;
  }
  // Dependencies are loaded before the template, so that its references into other bundles can be
  // resolved. If one is missing the load ends with nothing cached for the template, while the
  // bundles loaded so far stay in ab_dict.
  for (const std::string& dep : ReadDependencyList(ab, ExternalDependencyName(name))) {
    Bundle dep_ab = LoadAB(dep);
    if (!dep_ab) {
      GCIO::Instance().WriteLine("GE_EXC [GCPrefab] [" + ab_path + "] UnknownDependentPrefab[" + dep + "]");
      return nullptr;
    }
    dep_ab->LoadAllAssets();
  }
  for (const std::string& inner : ReadDependencyList(ab, InternalDependencyName(name))) {
    // A missing internal asset is only logged, and the template is still loaded.
    if (!ab->LoadAsset(Lower(inner)))
      engine::Debug::Log("[GCPrefab] " + ab_path + ": internal dependency " + inner + " not found");
  }
  Object prefab = ab->LoadAsset(GetAssetNameInAB(name));
  prefab_dict[name] = prefab;
  return prefab;
}

GCPrefab::Bundle GCPrefab::GetLoadedAB(const std::string& ab_path) const {
  auto it = ab_dict.find(ab_path);
  return it == ab_dict.end() ? nullptr : it->second;
}

// Also takes a none from a failed load. The running request has to be erased, or after a failure
// later AsyncLoadAB calls would add their handlers to a request that is already over.
void GCPrefab::AddLoadedAB(const std::string& ab_path, const Bundle& ab) {
  ab_dict[ab_path] = ab;
  async_load_ab_request.erase(ab_path);
}

void GCPrefab::RemoveLoadedAB(const std::string& ab_path, bool unload_flag) {
  auto it = ab_dict.find(ab_path);
  if (it == ab_dict.end()) return;
  Bundle ab = it->second;
  // The entry goes first, so the cache does not offer a bundle that is being unloaded.
  ab_dict.erase(it);
  if (ab) ab->Unload(unload_flag);
}

void GCPrefab::RemoveAllAB(bool unload_flag) {
  // Moved out before unloading, so the cache is already empty while the bundles go; the clear
  // gives the moved-from map a known state.
  auto bundles = std::move(ab_dict);
  ab_dict.clear();
  for (auto& entry : bundles)
    if (entry.second) entry.second->Unload(unload_flag);
}

// A none is logged but stored all the same; LoadPrefab then returns it, while AsyncLoadPrefab
// loads again.
void GCPrefab::AddLoadedPrefab(const std::string& prefab_name, const Object& prefab) {
  if (!prefab) GCIO::Instance().WriteLine("GE_EXC PrefabError");
  prefab_dict[prefab_name] = prefab;
}

// Works only for a cached template; otherwise its bundle stays loaded as well. Bundles of its
// dependencies are not touched.
void GCPrefab::RemoveLoaderPrefab(const std::string& ab_path) {
  std::string name;
  if (!TemplateName(ab_path, &name)) return;
  auto it = prefab_dict.find(name);
  if (it == prefab_dict.end()) return;
  Object prefab = it->second;
  RemoveLoadedAB(ab_path, true);
  if (prefab) prefab->Destroy();
  prefab_dict.erase(name);
}

// Takes one of three ways: a cached bundle finishes a new request at once, a running load of the
// same path gets the handler added, and otherwise a new load starts.
void GCPrefab::AsyncLoadAB(const std::string& ab_path, const ABHandler& handler) {
  if (Bundle cached = GetLoadedAB(ab_path)) {
    auto request = std::make_shared<AsyncLoadABRequest>();
    request->ab_path = ab_path;
    request->ab = cached;
    request->complete_eh = handler;
    request->Finally();
    return;
  }
  auto running = async_load_ab_request.find(ab_path);
  if (running != async_load_ab_request.end()) {
    running->second->complete_eh += handler;
    return;
  }
  auto request = std::make_shared<AsyncLoadABRequest>();
  request->ab_path = ab_path;
  request->complete_eh = handler;
  // Entered before LoadAB, so a call for the same path made during it joins this request, and a
  // result delivered during it finds the entry to erase.
  async_load_ab_request[ab_path] = request;
  request->LoadAB();
}

void GCPrefab::AsyncLoadPrefab(const std::shared_ptr<AsyncLoadPrefabRequest>& request) {
  if (!request) return;
  std::string name;
  if (!TemplateName(request->ab_path, &name)) {
    // Without a "." there is no template name to look for: the request completes at once,
    // without result, as a missing template would.
    GCIO::Instance().WriteLine("GE_EXC [GCPrefab] UnknownPrefab[" + request->ab_path + "]");
    request->prefab_name.clear();
    request->prefab = nullptr;
    request->Finally();
    return;
  }
  request->prefab_name = name;
  auto cached = prefab_dict.find(name);
  // Unlike LoadPrefab, a cached none does not count, and the template is loaded again.
  if (cached != prefab_dict.end() && cached->second) {
    request->prefab = cached->second;
    request->Finally();
    return;
  }
  request->LoadMainAB();
}

// Bundles are unloaded with their objects before the template references are dropped.
void GCPrefab::Stop() {
  RemoveAllAB(true);
  prefab_dict.clear();
}
