/*
 * Turns skeleton data into a compact little-endian byte stream and back, and checks that its
 * cross-references hold. Encode runs Check first and throws on bad data; Decode reads the same
 * fields in the same order, then runs Check on the result, and reports a failure as a null return
 * with a message. The sections go bones, slots, skins, animations, so a change to a field in one
 * function needs the same change in the other. The pose code indexes bones and slots by the stored
 * numbers without testing them, relying on Check having passed.
 */
#include "platform/skeleton/SkeletonData.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "platform/skeleton/SkeletonFormat.h"

namespace skeleton {

namespace {

// A bounds-checked cursor over bytes it does not own, so the buffer must outlive it. Reads throw
// before touching anything past the end; Decode turns the exception into its error text.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  void Need(size_t n, const char* what) const {
    if (n > Left()) throw std::runtime_error(std::string("truncated at ") + what);
  }
  uint8_t U8(const char* what) { Need(1, what); return *p_++; }
  uint16_t U16(const char* what) {
    Need(2, what);
    uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
    p_ += 2;
    return v;
  }
  float F32(const char* what) {
    Need(4, what);
    // Built by shifts so the result does not depend on the host's byte order; the casts keep a top
    // byte of 0x80 or more from shifting into the sign bit of an int.
    uint32_t u = static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) |
                 (static_cast<uint32_t>(p_[2]) << 16) | (static_cast<uint32_t>(p_[3]) << 24);
    p_ += 4;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  std::string Str(const char* what) {
    uint16_t n = U16(what);
    Need(n, what);
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  // A count of items of at least `min_size` bytes each, checked against what is left.
  uint16_t Count(size_t min_size, const char* what) {
    uint16_t n = U16(what);
    // Stops a corrupt count before the caller resizes a vector to it: 1000 items of 12 bytes need
    // 12000 bytes left.
    if (static_cast<size_t>(n) * min_size > Left()) throw std::runtime_error(std::string("count too large at ") + what);
    return n;
  }
  void Bytes(void* out, size_t n, const char* what) {
    Need(n, what);
    std::memcpy(out, p_, n);
    p_ += n;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

class Writer {
 public:
  void U8(uint8_t v) { out.push_back(v); }
  void U16(uint16_t v) { out.push_back(v & 0xff); out.push_back(v >> 8); }
  void F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
  }
  void Str(const std::string& s) {
    // The length goes out as 16 bits, so 65536 would wrap to 0 and put the reader out of step.
    if (s.size() > 0xffff) throw std::runtime_error("name too long: " + s.substr(0, 40));
    U16(static_cast<uint16_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  void Count(size_t n, const char* what) {
    if (n > 0xffff) throw std::runtime_error(std::string("too many ") + what);
    U16(static_cast<uint16_t>(n));
  }
  std::vector<uint8_t> out;
};

}  // namespace

const RegionAttachment* SkinData::Find(int slot, const std::string& name) const {
  auto it = attachments.find({slot, name});
  return it == attachments.end() ? nullptr : &it->second;
}

std::string SkeletonData::Check() const {
  // Names are how animations and skins find bones and slots: a second one would never be found.
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < bones.size(); ++i) {
    // UpdateWorldTransform makes one pass in index order and reads the parent's finished matrix,
    // so bone 2 may hang from 0 or 1 but not from 2 or 3. A parent of -1 marks a root.
    if (bones[i].parent >= static_cast<int>(i) || bones[i].parent < -1)
      return "bone " + bones[i].name + ": its parent must come before it";
    if (!names.insert(bones[i].name).second) return "bone " + bones[i].name + ": a second bone of that name";
  }
  names.clear();
  for (const SlotData& s : slots) {
    if (s.bone < 0 || s.bone >= static_cast<int>(bones.size())) return "slot " + s.name + ": no such bone";
    if (!names.insert(s.name).second) return "slot " + s.name + ": a second slot of that name";
  }
  for (const SkinData& skin : skins)
    for (const auto& [key, a] : skin.attachments)
      if (key.first < 0 || key.first >= static_cast<int>(slots.size()))
        return "skin " + skin.name + ": no such slot";
  for (const AnimationData& a : animations) {
    // Written as a negation so that NaN, for which >= is false, is refused too.
    if (!(a.duration >= 0)) return "animation " + a.name + ": bad duration";
    for (const Timeline& t : a.timelines) {
      if (t.type > format::kColor) return "animation " + a.name + ": unknown timeline type";
      // Colour timelines index slots, the others bones: with 10 bones and 3 slots, target 5 is
      // valid for a rotation but not for a colour.
      int limit = static_cast<int>(t.type == format::kColor ? slots.size() : bones.size());
      if (t.target < 0 || t.target >= limit) return "animation " + a.name + ": no such bone or slot";
      // Equal neighbouring times pass. Sample walks the keys forward to the first one not earlier
      // than the asked time, which needs them sorted.
      for (size_t k = 1; k < t.keys.size(); ++k)
        if (t.keys[k].time < t.keys[k - 1].time) return "animation " + a.name + ": key times must rise";
    }
  }
  return "";
}

std::vector<uint8_t> SkeletonData::Encode() const {
  std::string bad = Check();
  if (!bad.empty()) throw std::runtime_error(bad);
  Writer w;
  for (char c : format::kMagic) w.U8(static_cast<uint8_t>(c));
  w.U16(format::kVersion);
  w.Count(bones.size(), "bones");
  for (const BoneData& b : bones) {
    w.Str(b.name);
    // A root's -1 goes out as 0xFFFF, and Decode's cast through int16_t brings it back to -1.
    w.U16(static_cast<uint16_t>(static_cast<int16_t>(b.parent)));
    for (float f : {b.x, b.y, b.rotation, b.scale_x, b.scale_y}) w.F32(f);
  }
  w.Count(slots.size(), "slots");
  for (const SlotData& s : slots) {
    w.Str(s.name);
    w.U16(static_cast<uint16_t>(s.bone));
    for (int k = 0; k < 4; ++k) w.F32(s.color[k]);
    w.Str(s.attachment);
  }
  w.Count(skins.size(), "skins");
  for (const SkinData& skin : skins) {
    w.Str(skin.name);
    w.Count(skin.attachments.size(), "attachments");
    for (const auto& [key, a] : skin.attachments) {
      w.U16(static_cast<uint16_t>(key.first));
      w.Str(a.name);
      for (float f : {a.x, a.y, a.rotation, a.width, a.height, a.u0, a.v0, a.u1, a.v1}) w.F32(f);
    }
  }
  w.Count(animations.size(), "animations");
  for (const AnimationData& a : animations) {
    w.Str(a.name);
    w.F32(a.duration);
    w.Count(a.timelines.size(), "timelines");
    for (const Timeline& t : a.timelines) {
      w.U8(t.type);
      w.U16(static_cast<uint16_t>(t.target));
      w.Count(t.keys.size(), "keys");
      for (const Key& k : t.keys) {
        w.F32(k.time);
        for (int i = 0; i < format::KeyValues(t.type); ++i) w.F32(k.v[i]);
      }
    }
  }
  // out is a member of a local, which a plain return would copy; the move hands over the buffer.
  return std::move(w.out);
}

std::shared_ptr<SkeletonData> SkeletonData::Decode(const uint8_t* data, size_t size,
                                                   std::string* error) {
  try {
    Reader r(data, size);
    char magic[4];
    r.Bytes(magic, 4, "magic");
    if (std::memcmp(magic, format::kMagic, 4) != 0) throw std::runtime_error("not a skeleton file");
    if (r.U16("version") != format::kVersion) throw std::runtime_error("unknown version");
    auto d = std::make_shared<SkeletonData>();
    uint16_t n = r.Count(format::kMinBone, "bones");
    d->bones.resize(n);
    for (BoneData& b : d->bones) {
      b.name = r.Str("bone name");
      b.parent = static_cast<int16_t>(r.U16("bone parent"));
      b.x = r.F32("bone"); b.y = r.F32("bone"); b.rotation = r.F32("bone");
      b.scale_x = r.F32("bone"); b.scale_y = r.F32("bone");
    }
    n = r.Count(format::kMinSlot, "slots");
    d->slots.resize(n);
    for (SlotData& s : d->slots) {
      s.name = r.Str("slot name");
      s.bone = r.U16("slot bone");
      for (int k = 0; k < 4; ++k) s.color[k] = r.F32("slot colour");
      s.attachment = r.Str("slot attachment");
    }
    n = r.Count(format::kMinSkin, "skins");
    d->skins.resize(n);
    for (SkinData& skin : d->skins) {
      skin.name = r.Str("skin name");
      uint16_t m = r.Count(format::kMinAttachment, "attachments");
      for (uint16_t i = 0; i < m; ++i) {
        RegionAttachment a;
        int slot = r.U16("attachment slot");
        a.name = r.Str("attachment name");
        float* f[] = {&a.x, &a.y, &a.rotation, &a.width, &a.height, &a.u0, &a.v0, &a.u1, &a.v1};
        for (float* x : f) *x = r.F32("attachment");
        // A repeated pair of slot and name replaces the earlier entry.
        skin.attachments[{slot, a.name}] = a;
      }
    }
    n = r.Count(format::kMinAnimation, "animations");
    d->animations.resize(n);
    for (AnimationData& a : d->animations) {
      a.name = r.Str("animation name");
      a.duration = r.F32("animation duration");
      if (!(a.duration >= 0)) throw std::runtime_error("animation " + a.name + ": bad duration");
      uint16_t m = r.Count(format::kMinTimeline, "timelines");
      a.timelines.resize(m);
      for (Timeline& t : a.timelines) {
        t.type = r.U8("timeline type");
        // Refused before KeyValues is asked, because the type decides how many floats each key
        // holds and so where the next one starts.
        if (t.type > format::kColor) throw std::runtime_error("animation " + a.name + ": unknown timeline type");
        t.target = r.U16("timeline target");
        int values = format::KeyValues(t.type);
        // A key is one time and its values, four bytes each: with 2 values, 12 bytes per key.
        uint16_t keys = r.Count(4 * (1 + values), "keys");
        t.keys.resize(keys);
        for (Key& k : t.keys) {
          k.time = r.F32("key time");
          for (int i = 0; i < values; ++i) k.v[i] = r.F32("key value");
        }
      }
    }
    if (r.Left() != 0) throw std::runtime_error("bytes after the last animation");
    // Bounds-checked reads say nothing about indexes, and the bones and slots must all be loaded
    // before those can be tested.
    std::string bad = d->Check();
    if (!bad.empty()) throw std::runtime_error(bad);
    return d;
  } catch (const std::exception& e) {
    // Standard exceptions thrown above, a failed allocation included, end here, and the partly
    // built data is released.
    if (error) *error = e.what();
    return nullptr;
  }
}

int SkeletonData::FindBone(const std::string& name) const {
  for (size_t i = 0; i < bones.size(); ++i) if (bones[i].name == name) return static_cast<int>(i);
  return -1;
}
int SkeletonData::FindSlot(const std::string& name) const {
  for (size_t i = 0; i < slots.size(); ++i) if (slots[i].name == name) return static_cast<int>(i);
  return -1;
}
// The pointer leads into the skins vector, so it lasts only while this object lives and the vector
// is not changed. Check does not test skin names for duplicates; the first match wins.
const SkinData* SkeletonData::FindSkin(const std::string& name) const {
  for (const SkinData& s : skins) if (s.name == name) return &s;
  return nullptr;
}
const AnimationData* SkeletonData::FindAnimation(const std::string& name) const {
  for (const AnimationData& a : animations) if (a.name == name) return &a;
  return nullptr;
}

}  // namespace skeleton
