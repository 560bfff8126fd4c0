/*
 * Drives a skeleton from the engine's frame loop and turns its pose into mesh arrays. SetData
 * builds the Skeleton and the AnimationState over one shared data object; each frame Update passes
 * the engine's delta to Step, which advances the tracks and calls Refresh. Refresh recomputes the
 * whole pose and overwrites mesh_, the mesh that Awake hands to the MeshFilter. Without data, Step
 * and Refresh return early.
 */
#include "platform/skeleton/SkeletonAnimation.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace skeleton {

SkeletonAnimation::SkeletonAnimation(const SkeletonAnimation& o)
    : engine::Copyable<SkeletonAnimation>(o),
      time_scale(o.time_scale),
      skeleton_name(o.skeleton_name),
      initial_skin(o.initial_skin),
      initial_animation(o.initial_animation),
      initial_loop(o.initial_loop) {
  if (o.data_) {
    SetData(o.data_);
    ApplyInitial();
  }
}

void SkeletonAnimation::ApplyInitial() {
  if (!data_) return;
  if (!initial_skin.empty()) skeleton_->SetSkin(initial_skin);
  if (!initial_animation.empty()) state_->SetAnimation(0, initial_animation, initial_loop);
  Refresh();
}

void SkeletonAnimation::SetData(std::shared_ptr<const SkeletonData> data) {
  data_ = std::move(data);
  if (!data_) {
    skeleton_.reset();
    // state() dereferences state_, so it must not be left null; with empty data SetAnimation finds
    // no name and returns false.
    state_ = std::make_unique<AnimationState>(std::make_shared<SkeletonData>());
    mesh_->Clear();
    return;
  }
  skeleton_ = std::make_unique<Skeleton>(data_);
  state_ = std::make_unique<AnimationState>(data_);
  Refresh();
}

bool SkeletonAnimation::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    engine::Debug::LogError("[Skeleton] cannot read " + path);
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto data = SkeletonData::Decode(bytes, &error);
  if (!data) {
    engine::Debug::LogError("[Skeleton] " + path + ": " + error);
    return false;
  }
  SetData(std::move(data));
  return true;
}

void SkeletonAnimation::Awake() {
  engine::GameObject* go = game_object();
  if (!go->GetComponent<engine::MeshFilter>()) go->AddComponent<engine::MeshFilter>();
  go->GetComponent<engine::MeshFilter>()->SetSharedMesh(mesh_);
  if (!go->GetComponent<engine::MeshRenderer>()) go->AddComponent<engine::MeshRenderer>();
}

void SkeletonAnimation::Update() { Step(engine::Time::Instance().DeltaTime()); }

void SkeletonAnimation::Step(float dt) {
  if (!data_) return;
  // Multiplies with the state's own time_scale: 2 here and 1.5 there run a track at three times
  // dt.
  state_->Update(dt * time_scale);
  Refresh();
}

void SkeletonAnimation::Refresh() {
  if (!data_) return;
  // Apply writes only what the playing timelines key, so without this reset a bone moved by a
  // replaced animation would stay where it was left.
  skeleton_->SetToSetupPose();
  state_->Apply(*skeleton_);
  skeleton_->UpdateWorldTransform();
  // BuildQuads appends, so last frame's quads must go first.
  quads_.Clear();
  skeleton_->BuildQuads(quads_);
  // The mesh takes copies; our arrays keep their capacity for the next frame.
  mesh_->SetVertices(quads_.vertices);
  mesh_->SetUv(quads_.uv);
  mesh_->SetColors(quads_.colors);
  mesh_->SetTriangles(quads_.triangles);
}

}  // namespace skeleton
