// Byte layout of a UI package file (made by `gcpack ui`, read by ui::UIPackage). All integers
// little-endian; every length is checked against the bytes left before anything is copied.
//
//   magic        4 bytes  "GCUI"
//   version      u16      1
//   flags        u16      0
//   name         u16 length, then that many bytes of UTF-8: the package name
//   item count   u32      at most kMaxItems
//   items, each:
//     type       u8       1 component, 2 image, 3 sound
//     name       u16 length, then UTF-8: the item's name inside the package
//     data       u32 length (at most kMaxItemBytes), then the bytes:
//                  component: its description as compact UTF-8 JSON (see UIPackage.h)
//                  image:     a PNG file
//                  sound:     a WAV ("RIFF", 4 bytes, "WAVE"), Ogg ("OggS") or FLAC ("fLaC")
//                             file, decoded when it is first played
//   nothing after the last item.
#pragma once

#include <cstdint>

namespace ui {
namespace package_format {

constexpr char kMagic[4] = {'G', 'C', 'U', 'I'};
constexpr uint16_t kVersion = 1;
constexpr uint8_t kItemComponent = 1;
constexpr uint8_t kItemImage = 2;
constexpr uint8_t kItemSound = 3;
constexpr uint32_t kMaxItems = 65536;
constexpr uint32_t kMaxItemBytes = 64u << 20;
// Nesting of a component description (objects and arrays) the reader accepts.
constexpr int kMaxJsonDepth = 64;

}  // namespace package_format
}  // namespace ui
