// Reports the end of every run of a skeletal animation on the same object, on any track, to a
// script callback with the animation's name. The callback is released when replaced and when
// the component is destroyed. Main thread.
#pragma once

#include <memory>

#include "client/script/GCDelegate.h"
#include "platform/engine/Component.h"
#include "platform/skeleton/SkeletonAnimation.h"

class GCSpineWrapper : public engine::Copyable<GCSpineWrapper> {
 public:
  GCDelegate::StringParamDelegate _update_callback;
  std::shared_ptr<skeleton::SkeletonAnimation> skeleton_animation;

  GCSpineWrapper() = default;
  GCSpineWrapper(const GCSpineWrapper& o) : engine::Copyable<GCSpineWrapper>(o) {}

  // Replaces (and releases) the callback.
  void add_update_callback(GCDelegate::StringParamDelegate update_callback);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void OnComplete(const std::string& animation);
};
