// libFuzzer target for the skeleton file reader: any bytes either decode to data that poses
// and draws, or are refused with a reason, without reading outside the input.
//
//   make fuzz FUZZ_TARGETS=skeleton    # builds fuzz_skeleton with Clang, runs it from fuzz/seeds/skeleton
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/skeleton/Skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto d = skeleton::SkeletonData::Decode(data, size, &error);
  if (!d) return 0;
  skeleton::Skeleton pose(d);
  skeleton::AnimationState state(d);
  for (const auto& a : d->animations) state.SetAnimation(0, a.name, true);
  state.Update(0.1f);
  state.Apply(pose);
  pose.UpdateWorldTransform();
  skeleton::Quads q;
  pose.BuildQuads(q);
  return 0;
}
