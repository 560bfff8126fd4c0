// The skeletal animation component: a skeleton and its animation state on a scene object,
// stepped every frame on scaled time and drawn through the object's MeshFilter and
// MeshRenderer as textured quads (both added when it wakes, if missing).
//
//   auto anim = go->AddComponent<skeleton::SkeletonAnimation>();
//   anim->SetData(data);                        // or LoadFile(path): one line and false on failure
//   anim->state().SetAnimation(0, "walk", true);
//   anim->skeleton()->SetSkin("default_run_3");
//   anim->time_scale = 2;
//
// Without data the component draws nothing. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/skeleton/Skeleton.h"

namespace skeleton {

class SkeletonAnimation : public engine::Copyable<SkeletonAnimation> {
 public:
  SkeletonAnimation() = default;
  // A copy plays the same data from the set-up pose; callbacks stay with the original.
  SkeletonAnimation(const SkeletonAnimation& o);

  float time_scale = 1;
  // What a template or scene gives it (SkeletonAsset.h): the skeleton's asset name, and the
  // skin and the track-0 animation it shows from the start. Copies show them too.
  std::string skeleton_name;
  std::string initial_skin;
  std::string initial_animation;
  bool initial_loop = true;
  // Shows initial_skin and plays initial_animation, where given and the data has them.
  void ApplyInitial();

  void SetData(std::shared_ptr<const SkeletonData> data);
  // Reads and decodes a skeleton file; a file that cannot be read or decoded logs one
  // "GE_EXC" line through engine::Debug and leaves the component without data.
  bool LoadFile(const std::string& path);
  const std::shared_ptr<const SkeletonData>& Data() const { return data_; }

  // Null without data.
  Skeleton* skeleton() { return skeleton_.get(); }
  AnimationState& state() { return *state_; }
  bool HasData() const { return data_ != nullptr; }

  // Advances by dt (already scaled by the engine), poses and rebuilds the mesh.
  void Step(float dt);
  // Poses the skeleton from the state and rebuilds the mesh, without advancing time.
  void Refresh();
  const std::shared_ptr<engine::Mesh>& GetMesh() const { return mesh_; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::unique_ptr<Skeleton> skeleton_;
  std::unique_ptr<AnimationState> state_ = std::make_unique<AnimationState>(std::make_shared<SkeletonData>());
  std::shared_ptr<engine::Mesh> mesh_ = std::make_shared<engine::Mesh>("skeleton");
  Quads quads_;
};

}  // namespace skeleton
