/*
 * Converts asset bundle containers between raw bytes and plain data in both directions, through a
 * bounds-checked Reader and an appending Writer. Decoding starts with DecodeTable, whose entries
 * give the payload ranges that DecodeTree and DecodeRecord then take one at a time. Both of these
 * share ReadRecord, which calls the recursive ReadValue. A failed read leaves its Reader failed
 * and keeps the first reason, so callers may do several reads and test ok() once. The Encode
 * functions mirror the field order of the decoders, so a layout change has to be made on both
 * sides.
 */
#include "platform/assets/BundleCodec.h"

#include <cstring>

#include "platform/assets/AssetBundleFormat.h"

namespace engine {
namespace bundle_codec {
namespace {

// A cursor over bytes that fails, once and for good, on the first read past the end.
class Reader {
 public:
  // Neither the bytes nor the error string are owned, so both must outlive the reader. A null
  // error pointer just drops the reason.
  Reader(const uint8_t* p, size_t n, std::string* error) : p_(p), left_(n), error_(error) {}
  bool ok() const { return ok_; }
  size_t left() const { return left_; }

  // Keeps the first reason only, since later failures are mostly consequences of it. The result is
  // false in every case, so callers can return the call directly.
  bool Fail(const std::string& why) {
    if (ok_ && error_) *error_ = why;
    ok_ = false;
    return false;
  }
  // All or nothing: when fewer than n bytes are left, neither out nor the cursor changes.
  bool Raw(void* out, size_t n, const char* what) {
    if (!ok_) return false;
    if (n > left_) return Fail(std::string("truncated ") + what);
    std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
    return true;
  }
  template <class T>
  T Fixed(const char* what) {
    // Zeroed first because Raw leaves it alone on failure. A failed read therefore yields 0
    // instead of garbage, and callers can check ok() after a group of reads.
    uint8_t b[sizeof(T)] = {};
    Raw(b, sizeof(T), what);
    // Little-endian on the wire and on every machine the client runs on; assemble
    // explicitly anyway so the meaning does not depend on that.
    uint64_t v = 0;
    // Bytes 34 12 read as a u16 give 0x34 | 0x12 << 8 = 0x1234. The widening cast comes before the
    // shift because a plain byte promotes to int, which cannot be shifted by 32 or more.
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    T out;
    if constexpr (sizeof(T) == 8) {
      std::memcpy(&out, &v, 8);
    } else {
      // Cuts the value to an unsigned integer of T's own width, so the copy below moves a bit
      // pattern and a float comes back exactly, not converted from a number.
      auto narrow = static_cast<std::conditional_t<sizeof(T) == 4, uint32_t,
                                                   std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>>(v);
      std::memcpy(&out, &narrow, sizeof(T));
    }
    return out;
  }
  std::string Str(size_t n, const char* what) {
    if (!ok_) return {};
    // Checked before the string is built, so a length beyond the data allocates nothing.
    if (n > left_) {
      Fail(std::string("truncated ") + what);
      return {};
    }
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    left_ -= n;
    return s;
  }
  std::string Str16(const char* what) { return Str(Fixed<uint16_t>(what), what); }
  std::string Str32(const char* what) { return Str(Fixed<uint32_t>(what), what); }
  // A count of items of at least min_item_bytes each must fit in what is left.
  bool CountFits(uint64_t count, size_t min_item_bytes, const char* what) {
    if (!ok_) return false;
    // Dividing avoids the overflow that count * min_item_bytes could hit. With 10 bytes left and
    // items of at least 3, 10 / 3 = 3, so a count of 4 is refused.
    if (min_item_bytes && count > left_ / min_item_bytes) return Fail(std::string("count of ") + what + " beyond the data");
    return true;
  }

 private:
  const uint8_t* p_;
  size_t left_;
  std::string* error_;
  bool ok_ = true;
};

// Appends to a vector it does not own and never clears it, so output lands after whatever the
// vector already holds.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(out) {}
  template <class T>
  void Fixed(T v) {
    uint64_t bits = 0;
    // On a little-endian machine the value's bytes land at the low end of the zeroed integer: 1.0f
    // becomes 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&bits, &v, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) out_->push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void Bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    out_->insert(out_->end(), b, b + n);
  }
  void Str16(const std::string& s) {
    // Cuts the text at 65535 bytes, so the u16 length always agrees with the bytes that follow it.
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    Fixed<uint16_t>(static_cast<uint16_t>(n));
    Bytes(s.data(), n);
  }
  void Str32(const std::string& s) {
    Fixed<uint32_t>(static_cast<uint32_t>(s.size()));
    Bytes(s.data(), s.size());
  }

 private:
  std::vector<uint8_t>* out_;
};

bool ReadFloats(Reader& r, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = r.Fixed<float>("float");
  return r.ok();
}

// Reads one type byte and its value, calling itself for list items. The depth check comes first
// and bounds the recursion: a record's field starts at depth 0, items at depth 64 are still read,
// and one at 65 fails the whole payload.
bool ReadValue(Reader& r, Value* out, int depth) {
  if (depth > bundle_format::kMaxValueDepth) return r.Fail("lists nested too deep");
  uint8_t type = r.Fixed<uint8_t>("value type");
  if (!r.ok()) return false;
  float f[4];
  switch (static_cast<FieldType>(type)) {
    case FieldType::None: *out = Value(); break;
    case FieldType::Bool: *out = Value(r.Fixed<uint8_t>("bool") != 0); break;
    case FieldType::Int: *out = Value(r.Fixed<int64_t>("int")); break;
    case FieldType::Float: *out = Value(r.Fixed<double>("float")); break;
    case FieldType::String: *out = Value(r.Str32("string")); break;
    // The result of ReadFloats can be ignored here: after a short read the floats are zeros, and
    // the r.ok() at the end still reports the failure.
    case FieldType::Vector2: ReadFloats(r, f, 2); *out = Value(Vector2(f[0], f[1])); break;
    case FieldType::Vector3: ReadFloats(r, f, 3); *out = Value(Vector3(f[0], f[1], f[2])); break;
    case FieldType::Vector4: ReadFloats(r, f, 4); *out = Value(Vector4(f[0], f[1], f[2], f[3])); break;
    case FieldType::Color: ReadFloats(r, f, 4); *out = Value(Color{f[0], f[1], f[2], f[3]}); break;
    case FieldType::List: {
      uint32_t count = r.Fixed<uint32_t>("list count");
      // One byte is the smallest item, a none value that is just its type byte. The check must
      // precede the allocation of count items.
      if (!r.CountFits(count, 1, "list items")) return false;
      Value::List items(count);
      for (uint32_t i = 0; i < count; ++i)
        if (!ReadValue(r, &items[i], depth + 1)) return false;
      *out = Value(std::move(items));
      break;
    }
    case FieldType::ObjectRef: {
      ObjectRef ref;
      ref.index = r.Fixed<int32_t>("object reference");
      *out = Value(ref);
      break;
    }
    // Only the name is stored. The pointer starts null, as decoding looks up no assets.
    case FieldType::AssetRef: *out = Value(AssetRef{r.Str32("asset reference"), nullptr}); break;
    default: return r.Fail("unknown value type " + std::to_string(type));
  }
  return r.ok();
}

bool ReadRecord(Reader& r, RecordFields* out) {
  out->kind = r.Str16("record kind");
  uint16_t count = r.Fixed<uint16_t>("field count");
  // A field takes at least 3 bytes: a u16 name length and a type byte. This also catches a failed
  // read of the kind or the count, because CountFits is false once the reader has failed.
  if (!r.CountFits(count, 3, "fields")) return false;
  out->fields.resize(count);
  for (auto& f : out->fields) {
    f.first = r.Str16("field name");
    if (!ReadValue(r, &f.second, 0)) return false;
  }
  return r.ok();
}

// Counterpart of ReadValue: each case must write the same widths in the same order as that
// function reads them, or everything after the value is misread.
void WriteValue(Writer& w, const Value& v) {
  w.Fixed<uint8_t>(static_cast<uint8_t>(v.Type()));
  switch (v.Type()) {
    case FieldType::None: break;
    case FieldType::Bool: w.Fixed<uint8_t>(*v.Get<bool>() ? 1 : 0); break;
    case FieldType::Int: w.Fixed<int64_t>(*v.Get<int64_t>()); break;
    case FieldType::Float: w.Fixed<double>(*v.Get<double>()); break;
    case FieldType::String: w.Str32(*v.Get<std::string>()); break;
    case FieldType::Vector2: for (int i = 0; i < 2; ++i) w.Fixed<float>((*v.Get<Vector2>())[i]); break;
    case FieldType::Vector3: for (int i = 0; i < 3; ++i) w.Fixed<float>((*v.Get<Vector3>())[i]); break;
    case FieldType::Vector4: for (int i = 0; i < 4; ++i) w.Fixed<float>((*v.Get<Vector4>())[i]); break;
    case FieldType::Color: {
      const Color& c = *v.Get<Color>();
      w.Fixed<float>(c.r), w.Fixed<float>(c.g), w.Fixed<float>(c.b), w.Fixed<float>(c.a);
      break;
    }
    case FieldType::List: {
      const auto& list = *v.Get<Value::List>();
      w.Fixed<uint32_t>(static_cast<uint32_t>(list.size()));
      for (const Value& item : list) WriteValue(w, item);
      break;
    }
    case FieldType::ObjectRef: w.Fixed<int32_t>(v.Get<ObjectRef>()->index); break;
    case FieldType::AssetRef: w.Str32(v.Get<AssetRef>()->name); break;
  }
}

void WriteRecord(Writer& w, const RecordFields& rec) {
  w.Str16(rec.kind);
  w.Fixed<uint16_t>(static_cast<uint16_t>(rec.fields.size()));
  for (const auto& f : rec.fields) {
    w.Str16(f.first);
    WriteValue(w, f.second);
  }
}

}  // namespace

bool DecodeTable(const uint8_t* data, size_t size, std::vector<Entry>* entries, size_t* data_start,
                 std::string* error) {
  Reader r(data, size, error);
  char magic[4] = {};
  if (!r.Raw(magic, 4, "header")) return false;
  if (std::memcmp(magic, bundle_format::kMagic, 4) != 0) return r.Fail("not an asset bundle");
  uint16_t version = r.Fixed<uint16_t>("header");
  // The reserved field is read and dropped only to move the cursor on to the entry count.
  r.Fixed<uint16_t>("header");
  uint32_t count = r.Fixed<uint32_t>("header");
  uint32_t table_size = r.Fixed<uint32_t>("header");
  if (!r.ok()) return false;
  if (version != bundle_format::kVersion) return r.Fail("unknown version " + std::to_string(version));
  if (table_size > r.left()) return r.Fail("entry table beyond the data");
  // A second cursor that ends where the table ends, so an entry cannot run on into the payload
  // bytes. It reports to the same error string.
  Reader t(data + bundle_format::kHeaderSize, table_size, error);
  // Each entry takes at least 19 bytes (kind, name length, offset, size).
  if (!t.CountFits(count, 19, "entries")) return false;
  size_t start = bundle_format::kHeaderSize + table_size;
  // Cannot go below zero, as the table was found to fit in the bytes after the header.
  uint64_t data_size = size - start;
  entries->clear();
  entries->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    uint8_t kind = t.Fixed<uint8_t>("entry");
    e.name = t.Str16("entry name");
    e.offset = t.Fixed<uint64_t>("entry");
    e.size = t.Fixed<uint64_t>("entry");
    if (!t.ok()) return false;
    if (kind < 1 || kind > kLastAssetKind) return t.Fail("entry \"" + e.name + "\" of unknown kind " + std::to_string(kind));
    // The first test keeps the subtraction in the second from wrapping, and no sum is formed that
    // could overflow. With 100 data bytes, offset 90 and size 20 fail because 20 > 10, while
    // offset 100 with size 0 passes.
    if (e.offset > data_size || e.size > data_size - e.offset)
      return t.Fail("entry \"" + e.name + "\" lies beyond the data");
    e.kind = static_cast<AssetKind>(kind);
    entries->push_back(std::move(e));
  }
  // The table size and the entries must agree exactly. The caller's data_start is set only after
  // this, so it stays untouched on failure.
  if (t.left() != 0) return t.Fail("entry table longer than its entries");
  *data_start = start;
  return true;
}

bool DecodeTree(const uint8_t* data, size_t size, TreeData* out, std::string* error) {
  Reader r(data, size, error);
  uint32_t count = r.Fixed<uint32_t>("object count");
  // An object takes at least 47 bytes (two empty names, flags, parent, 10 floats, count).
  if (!r.CountFits(count, 47, "objects")) return false;
  out->objects.clear();
  out->objects.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    ObjectData& o = out->objects[i];
    o.name = r.Str16("object name");
    o.tag = r.Str16("object tag");
    o.active = r.Fixed<uint8_t>("object") != 0;
    o.parent = r.Fixed<int32_t>("object");
    float f[10];
    ReadFloats(r, f, 10);
    o.position = Vector3(f[0], f[1], f[2]);
    o.rotation = Quaternion(f[6], f[3], f[4], f[5]);  // glm takes w first
    o.scale = Vector3(f[7], f[8], f[9]);
    uint16_t comps = r.Fixed<uint16_t>("component count");
    if (!r.ok()) return false;
    // Object 0 can only be a root, and object 3 may name -1, 0, 1 or 2. This rules out cycles and
    // lets objects be built in one forward pass.
    if (o.parent < -1 || o.parent >= static_cast<int32_t>(i))
      return r.Fail("object " + std::to_string(i) + " has parent " + std::to_string(o.parent));
    // A component takes at least 4 bytes: a u16 length for its kind and a u16 field count.
    if (!r.CountFits(comps, 4, "components")) return false;
    o.components.resize(comps);
    for (auto& c : o.components)
      if (!ReadRecord(r, &c)) return false;
  }
  if (r.ok() && r.left() != 0) return r.Fail("bytes after the object tree");
  return r.ok();
}

bool DecodeRecord(const uint8_t* data, size_t size, RecordFields* out, std::string* error) {
  Reader r(data, size, error);
  if (!ReadRecord(r, out)) return false;
  // A record must fill its payload exactly, so leftover bytes count as corruption.
  if (r.left() != 0) return r.Fail("bytes after the record");
  return true;
}

// Writes the objects in the order given without sorting them. Parents must already precede their
// children, or DecodeTree refuses the result.
void EncodeTree(const TreeData& tree, std::vector<uint8_t>* out) {
  Writer w(out);
  w.Fixed<uint32_t>(static_cast<uint32_t>(tree.objects.size()));
  for (const ObjectData& o : tree.objects) {
    w.Str16(o.name);
    w.Str16(o.tag);
    w.Fixed<uint8_t>(o.active ? 1 : 0);
    w.Fixed<int32_t>(o.parent);
    const float f[10] = {o.position.x, o.position.y, o.position.z, o.rotation.x, o.rotation.y,
                         o.rotation.z, o.rotation.w, o.scale.x,    o.scale.y,    o.scale.z};
    for (float x : f) w.Fixed<float>(x);
    w.Fixed<uint16_t>(static_cast<uint16_t>(o.components.size()));
    for (const auto& c : o.components) WriteRecord(w, c);
  }
}

void EncodeRecord(const RecordFields& record, std::vector<uint8_t>* out) {
  Writer w(out);
  WriteRecord(w, record);
}

// Builds the table first because the header needs its size. Offsets are running sums of payload
// sizes: payloads of 10, 0 and 5 bytes get offsets 0, 10 and 10. The last loop must keep the same
// entry order for them to hold.
std::vector<uint8_t> EncodeContainer(const std::vector<PayloadEntry>& entries) {
  std::vector<uint8_t> table;
  Writer t(&table);
  uint64_t offset = 0;
  for (const auto& e : entries) {
    t.Fixed<uint8_t>(static_cast<uint8_t>(e.kind));
    t.Str16(e.name);
    t.Fixed<uint64_t>(offset);
    t.Fixed<uint64_t>(e.payload.size());
    offset += e.payload.size();
  }
  std::vector<uint8_t> out;
  Writer w(&out);
  w.Bytes(bundle_format::kMagic, 4);
  w.Fixed<uint16_t>(bundle_format::kVersion);
  w.Fixed<uint16_t>(0);
  w.Fixed<uint32_t>(static_cast<uint32_t>(entries.size()));
  w.Fixed<uint32_t>(static_cast<uint32_t>(table.size()));
  w.Bytes(table.data(), table.size());
  for (const auto& e : entries) w.Bytes(e.payload.data(), e.payload.size());
  return out;
}

}  // namespace bundle_codec
}  // namespace engine
