// Byte layout of a skeleton file (made by "gcpack skeleton" from JSON, read by
// SkeletonData::Decode). Little-endian; a string is u16 byte length + UTF-8 bytes; f32 is an
// IEEE single.
//
//   magic "GCSK" (4)  version u16 = 1
//   u16 bone count, then per bone (a parent comes before its children):
//     name, parent i16 (-1: root), x f32, y f32, rotation f32 (degrees), scale_x f32, scale_y f32
//   u16 slot count (drawing order), per slot:
//     name, bone u16, colour 4 x f32 (r g b a), attachment name ("" none)
//   u16 skin count, per skin:
//     name, u16 attachment count, per attachment:
//       slot u16, name, x f32, y f32, rotation f32, width f32, height f32,
//       u0 f32, v0 f32, u1 f32, v1 f32   (texture rectangle: (u0, v0) bottom left)
//   u16 animation count, per animation:
//     name, duration f32 (seconds), u16 timeline count, per timeline:
//       type u8 (0 translate, 1 rotate, 2 scale: of a bone; 3 colour: of a slot),
//       target u16 (bone or slot index), u16 key count, per key (times rising):
//         time f32, then 2 f32 (translate x y, scale x y), 1 f32 (rotate degrees) or
//         4 f32 (colour r g b a)
//
// Every count and length is checked against the bytes left before anything is allocated;
// indices must name an earlier bone (parents) or an existing bone or slot; no two bones and no
// two slots share a name, and no duration is negative.
#pragma once

#include <cstdint>

namespace skeleton::format {

constexpr char kMagic[4] = {'G', 'C', 'S', 'K'};
constexpr uint16_t kVersion = 1;

enum TimelineType : uint8_t { kTranslate = 0, kRotate = 1, kScale = 2, kColor = 3 };

// Floats each key of a timeline type carries after its time.
constexpr int KeyValues(uint8_t type) { return type == kRotate ? 1 : type == kColor ? 4 : 2; }

// Smallest encodings, for the count checks: a bone with an empty name, and so on.
constexpr size_t kMinBone = 2 + 2 + 5 * 4;
constexpr size_t kMinSlot = 2 + 2 + 4 * 4 + 2;
constexpr size_t kMinSkin = 2 + 2;
constexpr size_t kMinAttachment = 2 + 2 + 9 * 4;
constexpr size_t kMinAnimation = 2 + 4 + 2;
constexpr size_t kMinTimeline = 1 + 2 + 2;

}  // namespace skeleton::format
