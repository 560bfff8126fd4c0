// The skeleton entries of asset bundles as decoded skeleton data, and the skeleton component
// as a kind templates and scenes can carry. The bundle knows nothing of skeletons:
// RegisterSkeletonKinds installs the decoder for its skeleton kind and registers the
// component kind "SkeletonAnimation" (once; call it before the first bundle load).
//
//   skeleton::RegisterSkeletonKinds();
//   auto s = engine::AssetCast<skeleton::SkeletonAsset>(bundle->LoadAsset("Assets/x/soldier.skel"));
//   if (s) anim->SetData(s->data);
//
// In a template, {"kind": "SkeletonAnimation", "skeleton": {"asset": "Assets/x/soldier.skel"},
// "skin": "sk_stand", "animation": "animation", "loop": true, "time_scale": 1} gives the
// object a skeleton of the same bundle, already showing that skin and playing that animation.
//
// A corrupt skeleton is refused like any corrupt entry: one line naming bundle and entry, null.
#pragma once

#include <memory>

#include "platform/assets/Asset.h"
#include "platform/skeleton/SkeletonData.h"

namespace skeleton {

class SkeletonAsset : public engine::Asset {
 public:
  explicit SkeletonAsset(std::shared_ptr<const SkeletonData> d)
      : engine::Asset(engine::AssetKind::Skeleton), data(std::move(d)) {}
  std::shared_ptr<const SkeletonData> data;
};

void RegisterSkeletonKinds();

}  // namespace skeleton
