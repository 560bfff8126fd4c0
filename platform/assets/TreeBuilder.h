// Turns decoded plain data (BundleCodec.h) into engine objects: templates, scene objects and
// data assets, with every component of a registered kind made natively and filled field by
// field, and every other one kept as a RecordComponent. Object references are resolved to the
// objects of the same tree.
//
// A field the kind does not have, or a value that does not fit the field, is skipped with one
// "GE_EXC [AssetBundle]" line naming `label` (the bundle's path and the asset's name).
//
// Asset references (AssetRef fields) are looked up by name through `assets`, normally the
// bundle the tree came from, before the fields are set; without a lookup they stay names.
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/BundleCodec.h"

namespace engine {

class GameObject;

// The asset of a name, or null (the lookup logs why).
using AssetLookup = std::function<std::shared_ptr<Asset>(const std::string& name)>;

// A template tree (outside every scene); null when the tree has no single root (logged).
std::shared_ptr<GameObject> BuildTemplate(const TreeData& tree, const std::string& label,
                                          const AssetLookup& assets = {});
// Live objects in the current scene; the roots, in stored order. Components wake once the
// whole tree exists.
std::vector<std::shared_ptr<GameObject>> BuildSceneObjects(const TreeData& tree, const std::string& label,
                                                           const AssetLookup& assets = {});
// A data asset of the record's kind (a Record when the kind is not registered as data).
std::shared_ptr<DataAsset> BuildData(const RecordFields& record, const std::string& label);

}  // namespace engine
