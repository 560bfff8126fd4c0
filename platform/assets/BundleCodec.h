// Reading and writing the pieces of the asset bundle container (AssetBundleFormat.h) as
// plain data: the entry table, object trees and records. Pure functions on bytes, so the
// loader thread decodes and the main thread only builds objects (TreeBuilder.h).
//
//   std::vector<bundle_codec::Entry> entries; size_t data_start; std::string error;
//   if (!bundle_codec::DecodeTable(bytes, size, &entries, &data_start, &error)) ...
//   engine::TreeData tree;
//   bundle_codec::DecodeTree(payload, payload_size, &tree, &error);
//
// Decoders never read past the bytes given, check every count against the bytes left before
// allocating, and say what was wrong in *error. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/Value.h"

namespace engine {

struct ObjectData {
  std::string name;
  std::string tag = "Untagged";
  bool active = true;
  int32_t parent = -1;
  Vector3 position{0, 0, 0};
  Quaternion rotation{1, 0, 0, 0};
  Vector3 scale{1, 1, 1};
  std::vector<RecordFields> components;
};

// Objects in stored order, parents before children. Object references in the records are
// indexes into `objects`.
struct TreeData {
  std::vector<ObjectData> objects;
};

namespace bundle_codec {

struct Entry {
  AssetKind kind = AssetKind::Text;
  std::string name;
  uint64_t offset = 0;  // from the data section's start
  uint64_t size = 0;
};

// Reads header and table of a whole container of `size` bytes.
bool DecodeTable(const uint8_t* data, size_t size, std::vector<Entry>* entries, size_t* data_start,
                 std::string* error);
bool DecodeTree(const uint8_t* data, size_t size, TreeData* out, std::string* error);
bool DecodeRecord(const uint8_t* data, size_t size, RecordFields* out, std::string* error);

void EncodeTree(const TreeData& tree, std::vector<uint8_t>* out);
void EncodeRecord(const RecordFields& record, std::vector<uint8_t>* out);

// A whole container; entry offsets and sizes are filled in from the payloads.
struct PayloadEntry {
  AssetKind kind;
  std::string name;
  std::vector<uint8_t> payload;
};
std::vector<uint8_t> EncodeContainer(const std::vector<PayloadEntry>& entries);

}  // namespace bundle_codec
}  // namespace engine
