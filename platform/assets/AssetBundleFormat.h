// Asset bundle container, shared by its reader (AssetBundle) and its writer (gcpack bundle).
//
// All integers little-endian, floats IEEE 754 little-endian. "str16" is a u16 length and that
// many UTF-8 bytes; "str32" the same with a u32 length.
//
//   header (16 bytes)
//     magic        4 bytes   "GCAB"
//     version      u16       1
//     reserved     u16       0
//     entry_count  u32
//     table_size   u32       bytes of the entry table, which follows at once
//   entry table: entry_count entries
//     kind         u8        AssetKind (Asset.h): 1 template, 2 data asset, 3 text,
//                            4 audio clip, 5 texture, 6 skeleton, 7 UI package, 8 scene
//     name         str16     the asset's name (a scene's path); unique ignoring case
//     offset       u64       from the start of the data section
//     size         u64       offset + size lies inside the data section
//   data section: everything after the table, to the end of the file
//
// Payloads by kind:
//   text, audio clip, texture, skeleton, UI package: the bytes as stored (text in UTF-8,
//     audio as WAV, Ogg Vorbis or FLAC, textures as PNG)
//   template, scene: an object tree; a template has exactly one root, object 0
//   data asset: one record
//
//   object tree
//     object_count u32
//     objects      object_count times, parents before children:
//       name       str16
//       tag        str16
//       active     u8        0 or 1
//       parent     i32       index of an earlier object, or -1 for a root
//       position   3 x f32   local
//       rotation   4 x f32   local quaternion x, y, z, w
//       scale      3 x f32   local
//       comp_count u16
//       components comp_count records
//   record
//     kind         str16     the kind's registered name
//     field_count  u16
//     fields       field_count times: name str16, value
//   value: type u8 (FieldType, Value.h), then
//     0 none       nothing
//     1 bool       u8
//     2 int        i64
//     3 float      f64
//     4 string     str32
//     5 vector2    2 x f32
//     6 vector3    3 x f32
//     7 vector4    4 x f32
//     8 color      4 x f32 (r, g, b, a)
//     9 list       u32 count, count values
//    10 object ref i32: index of an object of the same tree, -1 for none
//    11 asset ref  str32: the asset's name
//
// A reader checks every length and count against the bytes left before it allocates or
// copies, refuses lists nested deeper than kMaxValueDepth, and refuses unknown kinds, value
// types and versions: a container that breaks any rule is not loaded.
#pragma once

#include <cstdint>

namespace bundle_format {

constexpr char kMagic[4] = {'G', 'C', 'A', 'B'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderSize = 16;
constexpr int kMaxValueDepth = 64;

}  // namespace bundle_format
