#include "platform/skeleton/Skeleton.h"

#include <cmath>

#include "platform/skeleton/SkeletonFormat.h"

namespace skeleton {

namespace {

constexpr float kDeg = 0.017453292519943295f;
constexpr int kMaxTracks = 16;
// A long frame of a short looping animation fires at most this many completions at once.
constexpr int64_t kMaxCompletionsPerUpdate = 64;

// The value of a timeline at time t: linear between keys, held before the first and after
// the last. Rotations turn the shorter way.
void Sample(const Timeline& t, float time, float* out) {
  int n = format::KeyValues(t.type);
  const auto& keys = t.keys;
  if (keys.empty()) return;
  if (time <= keys.front().time) {
    for (int i = 0; i < n; ++i) out[i] = keys.front().v[i];
    return;
  }
  if (time >= keys.back().time) {
    for (int i = 0; i < n; ++i) out[i] = keys.back().v[i];
    return;
  }
  size_t k = 1;
  while (keys[k].time < time) ++k;
  const Key& a = keys[k - 1];
  const Key& b = keys[k];
  float span = b.time - a.time;
  float p = span > 0 ? (time - a.time) / span : 1;
  for (int i = 0; i < n; ++i) {
    float delta = b.v[i] - a.v[i];
    if (t.type == format::kRotate) delta = std::remainder(delta, 360.f);
    out[i] = a.v[i] + delta * p;
  }
}

}  // namespace

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  bones.resize(data_->bones.size());
  slots.resize(data_->slots.size());
  default_skin_ = data_->FindSkin("default");
  skin_ = default_skin_;
  if (skin_) skin_name_ = skin_->name;
  SetToSetupPose();
  UpdateWorldTransform();
}

void Skeleton::SetToSetupPose() {
  for (size_t i = 0; i < bones.size(); ++i) {
    const BoneData& b = data_->bones[i];
    bones[i].x = b.x;
    bones[i].y = b.y;
    bones[i].rotation = b.rotation;
    bones[i].scale_x = b.scale_x;
    bones[i].scale_y = b.scale_y;
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].color = data_->slots[i].color;
    if (slots[i].attachment != data_->slots[i].attachment) slots[i].attachment = data_->slots[i].attachment;
  }
}

bool Skeleton::SetSkin(const std::string& name) {
  const SkinData* s = data_->FindSkin(name);
  if (!s) return false;
  skin_ = s;
  skin_name_ = s->name;
  return true;
}

void Skeleton::UpdateWorldTransform() {
  for (size_t i = 0; i < bones.size(); ++i) {
    Bone& b = bones[i];
    float r = b.rotation * kDeg;
    float cs = std::cos(r), sn = std::sin(r);
    float la = cs * b.scale_x, lb = -sn * b.scale_y, lc = sn * b.scale_x, ld = cs * b.scale_y;
    int parent = data_->bones[i].parent;
    if (parent < 0) {
      b.a = la; b.b = lb; b.c = lc; b.d = ld;
      b.world_x = b.x;
      b.world_y = b.y;
      continue;
    }
    const Bone& p = bones[parent];
    b.a = p.a * la + p.b * lc;
    b.b = p.a * lb + p.b * ld;
    b.c = p.c * la + p.d * lc;
    b.d = p.c * lb + p.d * ld;
    b.world_x = p.a * b.x + p.b * b.y + p.world_x;
    b.world_y = p.c * b.x + p.d * b.y + p.world_y;
  }
}

const RegionAttachment* Skeleton::AttachmentOf(int slot) const {
  const Slot& s = slots[slot];
  if (s.found_skin == skin_ && s.found_name == s.attachment && (s.found || s.attachment.empty())) {
    return s.found;
  }
  const RegionAttachment* a = nullptr;
  if (!s.attachment.empty()) {
    if (skin_) a = skin_->Find(slot, s.attachment);
    if (!a && default_skin_ && default_skin_ != skin_) a = default_skin_->Find(slot, s.attachment);
  }
  s.found = a;
  s.found_name = s.attachment;
  s.found_skin = skin_;
  return a;
}

void Skeleton::BuildQuads(Quads& out) const {
  size_t room = out.vertices.size() + 4 * slots.size();
  out.vertices.reserve(room);
  out.uv.reserve(room);
  out.colors.reserve(room);
  out.triangles.reserve(out.triangles.size() + 6 * slots.size());
  for (size_t s = 0; s < slots.size(); ++s) {
    const RegionAttachment* a = AttachmentOf(static_cast<int>(s));
    if (!a) continue;
    const Bone& bone = bones[data_->slots[s].bone];
    float cs = 1, sn = 0;
    if (a->rotation != 0) {
      cs = std::cos(a->rotation * kDeg);
      sn = std::sin(a->rotation * kDeg);
    }
    float hw = a->width / 2, hh = a->height / 2;
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    const float uvs[4][2] = {{a->u0, a->v0}, {a->u1, a->v0}, {a->u1, a->v1}, {a->u0, a->v1}};
    engine::Color c = color * slots[s].color;
    int base = static_cast<int>(out.vertices.size());
    for (int k = 0; k < 4; ++k) {
      // Attachment space, then bone space, then the skeleton's plane.
      float lx = a->x + cs * corners[k][0] - sn * corners[k][1];
      float ly = a->y + sn * corners[k][0] + cs * corners[k][1];
      float wx = bone.a * lx + bone.b * ly + bone.world_x;
      float wy = bone.c * lx + bone.d * ly + bone.world_y;
      out.vertices.emplace_back(flip_x ? -wx : wx, wy, 0.f);
      out.uv.emplace_back(uvs[k][0], uvs[k][1]);
      out.colors.push_back(c);
    }
    // Front faces wind clockwise as the camera sees them; a mirror turns the winding over.
    static const int kFront[6] = {0, 3, 2, 2, 1, 0};
    static const int kMirrored[6] = {0, 1, 2, 2, 3, 0};
    for (int i : flip_x ? kMirrored : kFront) out.triangles.push_back(base + i);
  }
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

bool AnimationState::SetAnimation(int track, const std::string& name, bool loop) {
  if (track < 0 || track >= kMaxTracks) return false;
  const AnimationData* a = data_->FindAnimation(name);
  if (!a) return false;
  if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(track + 1);
  tracks_[track] = TrackEntry{a, loop, 0, false};
  return true;
}

void AnimationState::ClearTrack(int track) {
  if (track >= 0 && track < static_cast<int>(tracks_.size())) tracks_[track] = TrackEntry{};
}

const TrackEntry* AnimationState::GetCurrent(int track) const {
  if (track < 0 || track >= static_cast<int>(tracks_.size()) || !tracks_[track].animation) return nullptr;
  return &tracks_[track];
}

void AnimationState::Update(float dt) {
  float step = dt * time_scale;
  if (!(step > 0)) step = 0;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    TrackEntry& e = tracks_[i];
    if (!e.animation) continue;
    const AnimationData* animation = e.animation;
    double d = animation->duration;
    // Frame steps come as floats: 48 steps of 1/60 fall short of 0.8 s by a few nanoseconds.
    // A run ends within a millionth of its duration, so it ends on the frame its time says
    // rather than one frame late; the time is kept in double for the same reason.
    double slack = 1e-6 * d;
    double before = e.time;
    e.time += step;
    int64_t runs = 0;
    if (e.loop) {
      if (d > 0) {
        // In floating point first: a huge step or a tiny duration makes the quotient infinite,
        // and converting that to an integer is undefined.
        double passed = std::floor((e.time + slack) / d) - std::floor((before + slack) / d);
        if (!(passed > 0)) runs = 0;
        else if (passed >= kMaxCompletionsPerUpdate) runs = kMaxCompletionsPerUpdate;
        else runs = static_cast<int64_t>(passed);
      } else {
        runs = 1;
      }
    } else if (!e.completed && e.time + slack >= d) {
      runs = 1;
      e.completed = true;
    }
    for (int64_t k = 0; k < runs && on_complete; ++k) {
      on_complete(static_cast<int>(i), animation->name);
      // The callback may have replaced or cleared this track: stop reporting the old run.
      if (i >= tracks_.size() || tracks_[i].animation != animation) break;
    }
  }
}

void AnimationState::Apply(Skeleton& skeleton) const {
  const SkeletonData& data = skeleton.Data();
  for (const TrackEntry& e : tracks_) {
    if (!e.animation) continue;
    double d = e.animation->duration;
    double t = e.loop && d > 0 ? std::fmod(e.time, d) : std::min(e.time, d);
    // A looping run that has just ended by the rule in Update shows the next run's start.
    if (e.loop && d > 0 && d - t <= 1e-6 * d) t = 0;
    for (const Timeline& tl : e.animation->timelines) {
      float v[4] = {0, 0, 0, 0};
      Sample(tl, static_cast<float>(t), v);
      if (tl.type == format::kColor) {
        skeleton.slots[tl.target].color = engine::Vector4(v[0], v[1], v[2], v[3]);
        continue;
      }
      const BoneData& setup = data.bones[tl.target];
      Skeleton::Bone& b = skeleton.bones[tl.target];
      switch (tl.type) {
        case format::kTranslate: b.x = setup.x + v[0]; b.y = setup.y + v[1]; break;
        case format::kRotate: b.rotation = setup.rotation + v[0]; break;
        case format::kScale: b.scale_x = setup.scale_x * v[0]; b.scale_y = setup.scale_y * v[1]; break;
      }
    }
  }
}

}  // namespace skeleton
