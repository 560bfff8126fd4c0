// 500 skeletons of 30 bones (a chain, one slot and one quad per bone) animated per frame:
// every bone rotated, translated and scaled by a looping animation, posed, and its quads
// written to the mesh the renderer draws. Goal: at most 3 ms of a 16.7 ms frame on one core.
// The reference beside it is the same number of bone transforms computed in a plain loop
// (cos, sin and a 2x2 multiply per bone), for scale.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/skeleton/SkeletonAnimation.h"
#include "platform/skeleton/SkeletonFormat.h"

namespace {

constexpr int kSkeletons = 500;
constexpr int kBones = 30;
constexpr int kFrames = 60;
constexpr int kRounds = 7;

std::shared_ptr<skeleton::SkeletonData> Chain() {
  auto d = std::make_shared<skeleton::SkeletonData>();
  skeleton::SkinData skin;
  skin.name = "default";
  skeleton::AnimationData walk{"walk", 1, {}};
  for (int i = 0; i < kBones; ++i) {
    d->bones.push_back({"b" + std::to_string(i), i - 1, i ? 5.f : 0.f, 0, 3, 1, 1});
    d->slots.push_back({"s" + std::to_string(i), i, {1, 1, 1, 1}, "q"});
    skeleton::RegionAttachment a;
    a.name = "q";
    a.width = 4;
    a.height = 2;
    skin.attachments[{i, "q"}] = a;
    using skeleton::format::kRotate;
    using skeleton::format::kScale;
    using skeleton::format::kTranslate;
    walk.timelines.push_back({kRotate, i, {{0, {0}}, {0.5f, {20}}, {1, {0}}}});
    walk.timelines.push_back({kTranslate, i, {{0, {0, 0}}, {1, {1, 1}}}});
    walk.timelines.push_back({kScale, i, {{0, {1, 1}}, {1, {1.1f, 0.9f}}}});
  }
  d->skins.push_back(skin);
  d->animations.push_back(walk);
  return d;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main() {
  auto data = Chain();
  std::vector<std::shared_ptr<engine::GameObject>> objects;
  std::vector<std::shared_ptr<skeleton::SkeletonAnimation>> anims;
  for (int i = 0; i < kSkeletons; ++i) {
    auto go = engine::GameObject::Create("Skeleton");
    auto a = go->AddComponent<skeleton::SkeletonAnimation>();
    a->SetData(data);
    a->state().SetAnimation(0, "walk", true);
    a->Step(i * 0.001f);  // out of step with one another
    objects.push_back(go);
    anims.push_back(a);
  }
  std::vector<float> m(kSkeletons * kBones * 4);
  double best = 1e300, best_ref = 1e300;
  for (int r = 0; r < kRounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f)
      for (auto& a : anims) a->Step(1.f / 60);
    auto t1 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
      for (int i = 0; i < kSkeletons * kBones; ++i) {
        float ang = 0.01f * (i + f);
        float c = std::cos(ang), s = std::sin(ang);
        float* x = &m[i * 4];
        x[0] = c * x[0] - s * x[1] + 1;
        x[1] = s * x[0] + c * x[1];
        x[2] = c * x[2] - s * x[3];
        x[3] = s * x[2] + c * x[3] + 1;
      }
    }
    auto t2 = std::chrono::steady_clock::now();
    best = std::min(best, Ms(t0, t1) / kFrames);
    best_ref = std::min(best_ref, Ms(t1, t2) / kFrames);
  }
  std::printf("500 skeletons of 30 bones per frame: %.3f ms of 16.7; "
              "plain bone transforms alone %.3f ms; %d vertices per skeleton, checksum %.1f\n",
              best, best_ref, anims[0]->GetMesh()->VertexCount(), m[5]);
  std::printf("result: skeleton_frame_ms %.3f\n", best);
  return 0;
}
