// A posed skeleton and the animations playing on it.
//
//   auto data = skeleton::SkeletonData::Decode(bytes, &error);
//   skeleton::Skeleton pose(data);
//   skeleton::AnimationState state(data);
//   state.SetAnimation(0, "walk", /*loop=*/true);
//   state.on_complete = [](int track, const std::string& name) { ... };  // every finished run
//   state.Update(dt);                 // times the tracks, fires completions
//   pose.SetToSetupPose();
//   state.Apply(pose);                // tracks in order: a later one overrides what it keys
//   pose.UpdateWorldTransform();
//   pose.BuildQuads(mesh);            // one textured quad per slot that shows an attachment
//
// Bones live in the skeleton's own 2D plane (x right, y up, rotation counter-clockwise in
// degrees); quads come out in that plane at z = 0, scaled by nothing: the object's transform
// places them. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Color.h"
#include "platform/skeleton/SkeletonData.h"

namespace skeleton {

struct Quads {
  std::vector<engine::Vector3> vertices;
  std::vector<engine::Vector2> uv;
  std::vector<engine::Color> colors;
  std::vector<int> triangles;
  void Clear() { vertices.clear(); uv.clear(); colors.clear(); triangles.clear(); }
};

class Skeleton {
 public:
  struct Bone {
    float x = 0, y = 0, rotation = 0, scale_x = 1, scale_y = 1;  // local pose
    float a = 1, b = 0, c = 0, d = 1, world_x = 0, world_y = 0;   // world affine
  };
  struct Slot {
    engine::Vector4 color{1, 1, 1, 1};
    std::string attachment;
    // The attachment last looked up, for the name and skin it was found with.
    mutable const RegionAttachment* found = nullptr;
    mutable std::string found_name;
    mutable const SkinData* found_skin = nullptr;
  };

  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& Data() const { return *data_; }
  // Bones and slots back to the set-up pose (attachments included).
  void SetToSetupPose();
  // The skin by name: false (and the skin kept) when there is none. Attachments come from
  // the skin, then from the skin "default".
  bool SetSkin(const std::string& name);
  const std::string& SkinName() const { return skin_name_; }
  void UpdateWorldTransform();
  // Appends one quad per slot in drawing order: vertices bottom left, bottom right, top
  // right, top left; colour = tint x slot colour.
  void BuildQuads(Quads& out) const;
  const RegionAttachment* AttachmentOf(int slot) const;

  std::vector<Bone> bones;
  std::vector<Slot> slots;
  engine::Vector4 color{1, 1, 1, 1};  // tint of the whole skeleton
  bool flip_x = false;                // mirrored about the skeleton's y axis

 private:
  std::shared_ptr<const SkeletonData> data_;
  const SkinData* skin_ = nullptr;
  const SkinData* default_skin_ = nullptr;
  std::string skin_name_;
};

struct TrackEntry {
  const AnimationData* animation = nullptr;
  bool loop = false;
  double time = 0;  // seconds since it was set
  bool completed = false;  // a run that does not loop has been reported
};

class AnimationState {
 public:
  explicit AnimationState(std::shared_ptr<const SkeletonData> data);

  // Plays the animation on the track from its start; false (track unchanged) for an unknown
  // name or a track outside 0 .. 15.
  bool SetAnimation(int track, const std::string& name, bool loop);
  void ClearTrack(int track);
  void ClearTracks() { tracks_.clear(); }
  const TrackEntry* GetCurrent(int track) const;

  // Advances every track by dt x time_scale. Each finished run fires on_complete with the
  // track and the animation's name: every loop of a looping animation, once for one that
  // does not loop (which then holds its last pose). The callback may set animations.
  void Update(float dt);
  void Apply(Skeleton& skeleton) const;

  float time_scale = 1;
  std::function<void(int track, const std::string& animation)> on_complete;

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::vector<TrackEntry> tracks_;
};

}  // namespace skeleton
