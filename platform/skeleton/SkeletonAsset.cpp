#include "platform/skeleton/SkeletonAsset.h"

#include <mutex>
#include <string>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/skeleton/SkeletonAnimation.h"

namespace skeleton {

void RegisterSkeletonKinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::AssetBundle::RegisterDecoder(
        engine::AssetKind::Skeleton,
        [](const uint8_t* data, size_t size, const std::string&) -> std::shared_ptr<engine::Asset> {
          // Runs on the loader thread for background loads: the bundle logs the refusal on
          // the main thread.
          std::string error;
          auto d = SkeletonData::Decode(data, size, &error);
          return d ? std::make_shared<SkeletonAsset>(std::move(d)) : nullptr;
        });
    // Fields are set in stored order, which need not be this one: each re-applies the pose.
    using SA = SkeletonAnimation;
    engine::TypeRegistry::Instance()
        .RegisterComponent<SA>("SkeletonAnimation")
        .Property<engine::AssetRef>(
            "skeleton", [](const SA& a) { return engine::AssetRef{a.skeleton_name, nullptr}; },
            [](SA& a, const engine::AssetRef& r) {
              auto s = engine::AssetCast<SkeletonAsset>(r.asset);
              a.skeleton_name = r.name;
              a.SetData(s ? s->data : nullptr);
              a.ApplyInitial();
              // A missing asset was reported by the lookup; one of another kind is refused here.
              return s != nullptr || !r.asset;
            })
        .Property<std::string>(
            "skin", [](const SA& a) { return a.initial_skin; },
            [](SA& a, const std::string& skin) {
              a.initial_skin = skin;
              a.ApplyInitial();
              return true;
            })
        .Property<std::string>(
            "animation", [](const SA& a) { return a.initial_animation; },
            [](SA& a, const std::string& name) {
              a.initial_animation = name;
              a.ApplyInitial();
              return true;
            })
        .Property<bool>(
            "loop", [](const SA& a) { return a.initial_loop; },
            [](SA& a, bool loop) {
              a.initial_loop = loop;
              a.ApplyInitial();
              return true;
            })
        .Field("time_scale", &SA::time_scale);
  });
}

}  // namespace skeleton
