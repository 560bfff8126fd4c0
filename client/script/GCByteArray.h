// A growable byte buffer with one position, typed little-endian reads and writes, UTF-8
// strings and a length-prefixed file form (ByteArrayFile.h). The packing format is read and
// written through it; the scripts use it to build and parse byte-level data. A plain object:
// each user makes its own, and it is never shared between threads.
//
// The size of the array is its storage's capacity, not the written extent: writes grow the
// storage in steps of 1,024 zero-filled bytes, and callers that save or send what they wrote
// use GetPosition for the length. Reads never grow the storage.
//
// Storage is shared, not copied: GetBytes hands out the storage itself and SetBytes adopts the
// given one. A write that needs more room adopts new storage and leaves the old one, as any
// holder of it saw it, untouched.
//
// Errors raised to the caller (GCScriptError): a read past the end of the storage or at a
// negative position (Index; the position is unchanged), a write at a negative position
// (Index), a file error (IO).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/script/ScriptError.h"

using GCBytes = std::vector<uint8_t>;

class GCByteArray {
 public:
  static constexpr int32_t GROW_STEP = 1024;

  GCByteArray() = default;
  explicit GCByteArray(std::shared_ptr<GCBytes> storage) : bytes(std::move(storage)) {}

  // --- State ---
  const std::shared_ptr<GCBytes>& GetBytes() const { return bytes; }
  void SetBytes(std::shared_ptr<GCBytes> storage);
  void Reset() { fence = 0; }
  int32_t GetSize() const { return bytes ? static_cast<int32_t>(bytes->size()) : 0; }
  int32_t GetPosition() const { return fence; }
  // A position at or beyond the storage's length becomes that length.
  void SetPosition(int32_t pos);

  // --- Reads: from the position, which then advances by the size read ---
  int32_t ReadI8() { return static_cast<int8_t>(*ReadRaw(1)); }
  int32_t ReadUI8() { return *ReadRaw(1); }
  int32_t ReadI16() { return static_cast<int16_t>(ReadLE<uint16_t>()); }
  int32_t ReadUI16() { return ReadLE<uint16_t>(); }
  int32_t ReadI32() { return static_cast<int32_t>(ReadLE<uint32_t>()); }
  int64_t ReadI64() { return static_cast<int64_t>(ReadLE<uint64_t>()); }
  // i bytes decoded from UTF-8; the text is kept as its UTF-8 bytes.
  std::string ReadString(int32_t i);
  // A new array holding a copy of the i bytes at the position, at position 0. This read
  // leaves the position where it was.
  std::shared_ptr<GCByteArray> ReadBytes(int32_t i) const;

  // --- Writes: at the position, growing the storage when needed; the position advances ---
  void WriteI8(int32_t i) { WriteByte(static_cast<uint8_t>(i)); }
  void WriteUI8(int32_t i) { WriteByte(static_cast<uint8_t>(i)); }
  void WriteI16(int32_t i) { WriteLE(static_cast<uint16_t>(i)); }
  void WriteUI16(int32_t i) { WriteLE(static_cast<uint16_t>(i)); }
  void WriteI32(int32_t i) { WriteLE(static_cast<uint32_t>(i)); }
  void WriteI64(int64_t i) { WriteLE(static_cast<uint64_t>(i)); }
  // The UTF-8 bytes of s (no length, no terminator).
  void WriteString(const std::string& s) { WriteRaw(s.data(), s.size()); }
  // The whole storage of other: its capacity, not only its written extent.
  void WriteBytes(const GCByteArray& other);

  // --- Files (ByteArrayFile.h) ---
  // Reads a byte array file into new storage, position 0. A missing file is created empty; a
  // short or truncated file leaves the array as it was.
  void LoadFromFile(const std::string& file_path);
  // Writes the whole storage as a byte array file.
  void SaveToFile(const std::string& file_path) const;
  // Writes the first min(capacity, save_size) bytes as a byte array file.
  void SaveToFileEx(const std::string& file_path, int32_t save_size) const;

  // --- For native coders (the packer) ---
  // n bytes at the position, which advances past them; raises like the typed reads.
  const uint8_t* ReadRaw(int32_t n) {
    if (fence < 0 || n < 0 || static_cast<int64_t>(fence) + n > GetSize()) ThrowReadError(n);
    const uint8_t* p = n > 0 ? bytes->data() + fence : nullptr;
    fence += n;
    return p;
  }
  // One-byte write: grows by one step of 1,024 bytes when the position is at the end.
  void WriteByte(uint8_t b) {
    if (fence < 0 || fence >= GetSize()) Grow(1);
    (*bytes)[fence++] = b;
  }
  void WriteRaw(const void* data, size_t n);

  int32_t fence = 0;
  std::shared_ptr<GCBytes> bytes;

 private:
  template <class U>
  U ReadLE() {
    const uint8_t* p = ReadRaw(sizeof(U));
    U v = 0;
    for (size_t k = 0; k < sizeof(U); ++k) v |= static_cast<U>(static_cast<U>(p[k]) << (8 * k));
    return v;
  }
  template <class U>
  void WriteLE(U v) {
    uint8_t out[sizeof(U)];
    for (size_t k = 0; k < sizeof(U); ++k) out[k] = static_cast<uint8_t>(v >> (8 * k));
    WriteRaw(out, sizeof(U));
  }
  // Makes room for n bytes at the position (raises on a negative position).
  void Grow(int64_t n);
  [[noreturn]] void ThrowReadError(int64_t n) const;
  static void SaveContent(const std::string& file_path, const uint8_t* data, int32_t n);
};
