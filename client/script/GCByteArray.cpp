/*
 * Moves the position through a shared byte vector, enlarges that vector when a write runs past its
 * end, and saves or loads it as a length-prefixed file. The multi-byte, string and array writes
 * meet in WriteRaw, which asks Grow for room, copies and only then advances fence. Reads test
 * their whole range against GetSize first, so a failed one changes nothing. Because the vector may
 * have other holders, Grow decides by the reference count whether to resize it or replace it.
 * Loading fills a separate vector and adopts it through SetBytes once it is complete.
 */
#include "client/script/GCByteArray.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "client/core/FileContent.h"
#include "client/script/ByteArrayFile.h"

namespace {

// Closes the handle on each way out, including a throw. unique_ptr skips the deleter for null, so
// a failed fopen needs no special case.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The error code is a parameter because a short read at end of file sets no errno; such callers
// pass EIO instead.
[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int err) {
  throw GCScriptError(GCScriptErrorKind::IO,
                      what + " " + path + ": " + std::strerror(err));
}

// Shifting the unsigned value gives the same bytes on any host: 258 becomes 02 01 00 00, and -2
// becomes FE FF FF FF.
void PutLE32(uint8_t* out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(u >> (8 * k));
}

int32_t GetLE32(const uint8_t* in) {
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(in[k]) << (8 * k);
  return static_cast<int32_t>(u);
}

}  // namespace

// The position restarts at 0 because the old one may lie beyond the new storage. Null is accepted
// and counts as size 0.
void GCByteArray::SetBytes(std::shared_ptr<GCBytes> storage) {
  bytes = std::move(storage);
  fence = 0;
}

// Only the upper end is clamped: with 1,024 bytes, 5000 becomes 1024, but -1 is stored as it is
// and makes the next read or write raise.
void GCByteArray::SetPosition(int32_t pos) {
  int32_t size = GetSize();
  fence = pos >= size ? size : pos;
}

std::string GCByteArray::ReadString(int32_t i) {
  // Runs even for i == 0, so a negative position still raises; p is null in that case, hence the
  // early return.
  const uint8_t* p = ReadRaw(i);
  if (i == 0) return std::string();
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(i));
}

std::shared_ptr<GCByteArray> GCByteArray::ReadBytes(int32_t i) const {
  // The sum is taken in 64 bits, so a huge i cannot wrap around and pass the check.
  if (fence < 0 || i < 0 || static_cast<int64_t>(fence) + i > GetSize()) ThrowReadError(i);
  auto copy = std::make_shared<GCBytes>();
  if (i > 0) copy->assign(bytes->begin() + fence, bytes->begin() + fence + i);
  return std::make_shared<GCByteArray>(std::move(copy));
}

// When the write has to grow the array, data must not point into this array's own storage unless
// someone else also holds that storage, since Grow may reallocate it.
void GCByteArray::WriteRaw(const void* data, size_t n) {
  if (n > static_cast<size_t>(INT32_MAX))
    throw GCScriptError(GCScriptErrorKind::Value, "byte array write too long.");
  // A negative position is sent to Grow as well, which raises for it, even when n is 0.
  if (fence < 0 || static_cast<int64_t>(fence) + static_cast<int64_t>(n) > GetSize())
    Grow(static_cast<int64_t>(n));
  if (n == 0) return;
  // memmove: WriteBytes may copy an array into itself.
  std::memmove(bytes->data() + fence, data, n);
  fence += static_cast<int32_t>(n);
}

void GCByteArray::WriteBytes(const GCByteArray& other) {
  // Holding the source keeps it alive and shared, so growing adopts new storage and the old
  // one (which may be this array's own) stays readable for the copy.
  std::shared_ptr<GCBytes> source = other.bytes;
  // An array without storage writes nothing, but the call still applies the position check.
  if (!source) {
    WriteRaw(nullptr, 0);
    return;
  }
  WriteRaw(source->data(), source->size());
}

void GCByteArray::Grow(int64_t n) {
  if (fence < 0)
    throw GCScriptError(GCScriptErrorKind::Index,
                        "byte array write at negative position " + std::to_string(fence));
  int64_t c = GetSize();
  int64_t need = static_cast<int64_t>(fence) + n;
  if (c >= need) return;
  // Rounds the shortage up to whole steps: size 1024, position 1000 and n = 2000 need 3000 bytes,
  // so (1976 + 1023) / 1024 = 2 steps and a new size of 3072.
  int64_t steps = std::max<int64_t>(1, (need - c + GROW_STEP - 1) / GROW_STEP);
  int64_t capacity = c + steps * GROW_STEP;
  if (capacity > INT32_MAX)
    throw GCScriptError(GCScriptErrorKind::Value, "byte array too large.");
  if (bytes && bytes.use_count() == 1) {
    // Nobody else holds the storage, so growing it in place cannot be told apart from
    // adopting a grown copy; reserving ahead keeps long runs of writes linear.
    if (bytes->capacity() < static_cast<size_t>(capacity))
      bytes->reserve(std::max<size_t>(static_cast<size_t>(capacity), 2 * bytes->capacity()));
    // Only the size moves by steps; the reserve at least doubles. Growing from a full 4096 to 5120
    // reserves 8192, so the next three steps reallocate nothing.
    bytes->resize(static_cast<size_t>(capacity), 0);
    return;
  }
  // Also the path of the first write to an array with no storage, where c is 0 and there is
  // nothing to copy.
  auto fresh = std::make_shared<GCBytes>(static_cast<size_t>(capacity), 0);
  if (c > 0) std::memcpy(fresh->data(), bytes->data(), static_cast<size_t>(c));
  bytes = std::move(fresh);
}

void GCByteArray::ThrowReadError(int64_t n) const {
  throw GCScriptError(GCScriptErrorKind::Index,
                      "byte array read out of range (position " + std::to_string(fence) +
                          ", length " + std::to_string(n) + ", size " +
                          std::to_string(GetSize()) + ")");
}

void GCByteArray::LoadFromFile(const std::string& file_path) {
  File f(std::fopen(file_path.c_str(), "rb"));
  if (!f) {
    if (errno != ENOENT) ThrowFileError("cannot open", file_path, errno);
    File created(std::fopen(file_path.c_str(), "wb"));
    if (!created) ThrowFileError("cannot create", file_path, errno);
    return;  // an empty file holds no content
  }
  if (std::fseek(f.get(), 0, SEEK_END) != 0) ThrowFileError("cannot read", file_path, errno);
  long length = std::ftell(f.get());
  if (length < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0)
    ThrowFileError("cannot read", file_path, errno);
  // Too short to hold a length, as a newly created file is: the array keeps its content and
  // position.
  if (length < byte_array_file::kHeaderSize) return;
  uint8_t header[byte_array_file::kHeaderSize];
  if (std::fread(header, 1, sizeof header, f.get()) != sizeof header)
    ThrowFileError("cannot read", file_path, std::ferror(f.get()) ? errno : EIO);
  int32_t n = GetLE32(header);
  // Testing the stored length against the real file size before allocating keeps a damaged header
  // from requesting a huge buffer. Bytes after the first n are ignored.
  if (n < 0 || length - byte_array_file::kHeaderSize < n) return;
  auto content = std::make_shared<GCBytes>(static_cast<size_t>(n));
  if (n > 0 && std::fread(content->data(), 1, content->size(), f.get()) != content->size())
    ThrowFileError("cannot read", file_path, std::ferror(f.get()) ? errno : EIO);
  // Reached only after a full read, so an error thrown above leaves the old storage in place.
  SetBytes(std::move(content));
}

void GCByteArray::SaveToFile(const std::string& file_path) const {
  // Refused before the file is touched, so an old file is never lost to an empty array.
  if (!bytes)
    throw GCScriptError(GCScriptErrorKind::Value, "save byte array without storage.");
  SaveContent(file_path, bytes->data(), GetSize());
}

void GCByteArray::SaveToFileEx(const std::string& file_path, int32_t save_size) const {
  if (!bytes)
    throw GCScriptError(GCScriptErrorKind::Value, "save byte array without storage.");
  if (save_size < 0)
    throw GCScriptError(GCScriptErrorKind::Value,
                        "save size " + std::to_string(save_size) + " is negative.");
  // With 1,024 bytes of storage, a save_size of 300 writes 300 bytes and one of 5000 writes 1,024.
  SaveContent(file_path, bytes->data(), std::min(GetSize(), save_size));
}

// Replaced whole, so a crash leaves either the old content or the new.
void GCByteArray::SaveContent(const std::string& file_path, const uint8_t* data, int32_t n) {
  char header[byte_array_file::kHeaderSize];
  PutLE32(reinterpret_cast<uint8_t*>(header), n);
  std::string error = ReplaceFileContent(
      file_path, {std::string_view(header, sizeof header),
                  std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(n))});
  // ReplaceFileContent reports failure as a non-empty text, which becomes the exception callers
  // expect.
  if (!error.empty()) throw GCScriptError(GCScriptErrorKind::IO, error);
}
