/*
 * Turns a JSON description into skeleton data and writes its encoded form. SkeletonFromJson reads
 * bones, slots, skins and animations in that order, because each later section turns names into
 * indices by searching what has been stored so far. AddKeys makes one timeline out of one key
 * list. SkeletonMain writes the output only after the data has passed its check and been encoded,
 * so a faulty description leaves an existing output file alone.
 */
#include "tools/gcpack/Skeleton.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tools/gcpack/Args.h"
#include "tools/gcpack/PackUtil.h"

namespace gcpack {

namespace {

using json = nlohmann::json;

// The fallback covers only an absent member: one that is present but null or a string throws
// instead of being replaced.
float Num(const json& j, const char* key, float fallback) {
  if (!j.contains(key)) return fallback;
  if (!j[key].is_number()) throw std::runtime_error(std::string(key) + " must be a number");
  return j[key].get<float>();
}

// An absent colour is opaque white, and three elements get alpha 1, so [1, 0, 0] becomes 1, 0, 0,
// 1. A string among the elements makes the JSON library throw its own exception type, which
// SkeletonMain also catches.
engine::Vector4 Color(const json& j, const char* key) {
  if (!j.contains(key)) return {1, 1, 1, 1};
  const json& c = j[key];
  if (!c.is_array() || c.size() < 3 || c.size() > 4) throw std::runtime_error(std::string(key) + " must be [r, g, b(, a)]");
  return {c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c.size() == 4 ? c[3].get<float>() : 1.f};
}

std::string Name(const json& j) {
  if (!j.contains("name") || !j["name"].is_string()) throw std::runtime_error("every bone and slot needs a name");
  return j["name"].get<std::string>();
}

// Adds one timeline and stretches the animation's duration to its latest key. The target is a bone
// index for types 0 to 2 and a slot index for type 3. Keys stay in the order given; an empty list
// still adds a timeline but leaves the duration as it was.
void AddKeys(skeleton::AnimationData& a, uint8_t type, int target, const json& keys) {
  if (!keys.is_array()) throw std::runtime_error("animation " + a.name + ": keys must be a list");
  skeleton::Timeline t;
  t.type = type;
  t.target = target;
  for (const json& k : keys) {
    skeleton::Key key;
    key.time = Num(k, "time", 0);
    switch (type) {
      case 0: key.v[0] = Num(k, "x", 0); key.v[1] = Num(k, "y", 0); break;
      case 1: key.v[0] = Num(k, "angle", 0); break;
      // Scale falls back to 1, not 0, so a key that gives only x leaves the y size unchanged.
      case 2: key.v[0] = Num(k, "x", 1); key.v[1] = Num(k, "y", 1); break;
      default: {
        engine::Vector4 c = Color(k, "color");
        for (int i = 0; i < 4; ++i) key.v[i] = c[i];
      }
    }
    t.keys.push_back(key);
  }
  // The maximum runs across calls: a rotate list ending at 1 and a scale list ending at 2.5 give a
  // duration of 2.5.
  for (const auto& k : t.keys) a.duration = std::max(a.duration, k.time);
  a.timelines.push_back(std::move(t));
}

}  // namespace

skeleton::SkeletonData SkeletonFromJson(const std::string& text) {
  json j = json::parse(text);
  skeleton::SkeletonData d;
  // Members bound to locals: a range over items() of a temporary would outlive it.
  const json bones = j.value("bones", json::array());
  const json slots = j.value("slots", json::array());
  const json skins = j.value("skins", json::object());
  const json animations = j.value("animations", json::object());
  for (const json& b : bones) {
    skeleton::BoneData bone;
    bone.name = Name(b);
    if (b.contains("parent")) {
      // The bone itself is not stored yet, so it can find neither itself nor a later bone. A
      // stored parent index is therefore below its child's index, which rules out cycles.
      bone.parent = d.FindBone(b["parent"].get<std::string>());
      if (bone.parent < 0) throw std::runtime_error("bone " + bone.name + ": parent " + b["parent"].get<std::string>() + " is not an earlier bone");
    }
    bone.x = Num(b, "x", 0);
    bone.y = Num(b, "y", 0);
    bone.rotation = Num(b, "rotation", 0);
    bone.scale_x = Num(b, "scaleX", 1);
    bone.scale_y = Num(b, "scaleY", 1);
    d.bones.push_back(bone);
  }
  for (const json& s : slots) {
    skeleton::SlotData slot;
    slot.name = Name(s);
    slot.bone = d.FindBone(s.value("bone", std::string()));
    if (slot.bone < 0) throw std::runtime_error("slot " + slot.name + ": no such bone");
    slot.color = Color(s, "color");
    slot.attachment = s.value("attachment", std::string());
    d.slots.push_back(slot);
  }
  // The library keeps object members sorted by key, so skins, and animations below, are stored in
  // name order rather than in the order of the source text.
  for (const auto& [skin_name, skin_slots] : skins.items()) {
    skeleton::SkinData skin;
    skin.name = skin_name;
    for (const auto& [slot_name, attachments] : skin_slots.items()) {
      int slot = d.FindSlot(slot_name);
      if (slot < 0) throw std::runtime_error("skin " + skin_name + ": no slot " + slot_name);
      for (const auto& [name, r] : attachments.items()) {
        skeleton::RegionAttachment a;
        a.name = name;
        a.x = Num(r, "x", 0);
        a.y = Num(r, "y", 0);
        a.rotation = Num(r, "rotation", 0);
        a.width = Num(r, "width", 0);
        a.height = Num(r, "height", 0);
        if (r.contains("uv")) {
          const json& uv = r["uv"];
          if (!uv.is_array() || uv.size() != 4) throw std::runtime_error("uv must be [u0, v0, u1, v1]");
          // Without a uv member the region keeps the default coordinates of its type.
          a.u0 = uv[0]; a.v0 = uv[1]; a.u1 = uv[2]; a.v1 = uv[3];
        }
        // The key pairs slot index with attachment name, so two slots may each have an attachment
        // of the same name.
        skin.attachments[{slot, name}] = a;
      }
    }
    d.skins.push_back(std::move(skin));
  }
  for (const auto& [name, a] : animations.items()) {
    skeleton::AnimationData anim;
    anim.name = name;
    const json bone_lines = a.value("bones", json::object());
    const json slot_lines = a.value("slots", json::object());
    for (const auto& [bone_name, tl] : bone_lines.items()) {
      int bone = d.FindBone(bone_name);
      if (bone < 0) throw std::runtime_error("animation " + name + ": no bone " + bone_name);
      // The type numbers here and in the slot loop must match the cases in AddKeys, which decide
      // the members read from each key.
      if (tl.contains("translate")) AddKeys(anim, 0, bone, tl["translate"]);
      if (tl.contains("rotate")) AddKeys(anim, 1, bone, tl["rotate"]);
      if (tl.contains("scale")) AddKeys(anim, 2, bone, tl["scale"]);
    }
    for (const auto& [slot_name, tl] : slot_lines.items()) {
      int slot = d.FindSlot(slot_name);
      if (slot < 0) throw std::runtime_error("animation " + name + ": no slot " + slot_name);
      if (tl.contains("color")) AddKeys(anim, 3, slot, tl["color"]);
    }
    // Runs after the key lists so that a stated duration replaces the computed one, whether it is
    // longer or shorter.
    if (a.contains("duration")) anim.duration = Num(a, "duration", 0);
    d.animations.push_back(std::move(anim));
  }
  // Repeated bone or slot names and falling key times are not looked for above; they are left to
  // this check of the finished data.
  std::string bad = d.Check();
  if (!bad.empty()) throw std::runtime_error(bad);
  return d;
}

int SkeletonMain(int argc, char** argv) {
  Args args(argc, argv, {}, {});
  if (args.Flag("help")) {
    std::cout << "usage: gcpack skeleton IN.json OUT_FILE\n"
                 "  writes a skeleton file from a JSON description (see tools/gcpack/Skeleton.h)\n";
    return 0;
  }
  const auto& pos = args.Positional();
  if (pos.size() != 2) throw UsageError("needs IN.json and OUT_FILE");
  Bytes in = ReadFileBytes(pos[0]);
  skeleton::SkeletonData d;
  try {
    d = SkeletonFromJson(std::string(in.begin(), in.end()));
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(pos[0] + ": " + e.what());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(pos[0] + ": " + e.what());
  }
  Bytes out = d.Encode();
  WriteFileReplacing(pos[1], out);
  std::cout << pos[1] << ": " << d.bones.size() << " bones, " << d.slots.size() << " slots, "
            << d.skins.size() << " skins, " << d.animations.size() << " animations, "
            << out.size() << " bytes\n";
  return 0;
}

}  // namespace gcpack
