// Skeleton data: bones in a tree, slots that draw one attachment each in drawing order, skins
// that give slots their attachments by name (textured rectangles on a bone), and named
// animations of translate, rotate, scale and colour keys. Decoded once from a skeleton file
// (platform/skeleton/SkeletonFormat.h) and shared by every Skeleton made from it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace skeleton {

struct BoneData {
  std::string name;
  int parent = -1;
  float x = 0, y = 0, rotation = 0, scale_x = 1, scale_y = 1;
};

struct SlotData {
  std::string name;
  int bone = 0;
  engine::Vector4 color{1, 1, 1, 1};
  std::string attachment;  // shown at set-up; "" none
};

// A textured rectangle placed on its slot's bone.
struct RegionAttachment {
  std::string name;
  float x = 0, y = 0, rotation = 0, width = 0, height = 0;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

struct SkinData {
  std::string name;
  std::map<std::pair<int, std::string>, RegionAttachment> attachments;  // (slot, name)
  const RegionAttachment* Find(int slot, const std::string& name) const;
};

struct Key {
  float time = 0;
  float v[4] = {0, 0, 0, 0};
};

struct Timeline {
  uint8_t type = 0;  // format::TimelineType
  int target = 0;
  std::vector<Key> keys;
};

struct AnimationData {
  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;
};

class SkeletonData {
 public:
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<SkinData> skins;
  std::vector<AnimationData> animations;

  // The data of a skeleton file, or null with the reason in *error.
  static std::shared_ptr<SkeletonData> Decode(const uint8_t* data, size_t size, std::string* error);
  static std::shared_ptr<SkeletonData> Decode(const std::vector<uint8_t>& bytes, std::string* error) {
    return Decode(bytes.data(), bytes.size(), error);
  }
  // The file for this data; Decode(Encode()) gives the same data.
  std::vector<uint8_t> Encode() const;
  // Checks the indices and key order Encode and Decode rely on; "" when sound.
  std::string Check() const;

  int FindBone(const std::string& name) const;
  int FindSlot(const std::string& name) const;
  const SkinData* FindSkin(const std::string& name) const;
  const AnimationData* FindAnimation(const std::string& name) const;
};

}  // namespace skeleton
