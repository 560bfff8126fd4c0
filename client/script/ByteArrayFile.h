// Byte array file: the form in which a byte array's content is kept on disk.
//
//   offset 0, 4 bytes : N, little-endian signed 32-bit, the number of content bytes
//   offset 4, N bytes : the content
//
// Bytes after the content are ignored by the reader. A file shorter than 4 bytes, or shorter
// than 4 + N bytes, or with a negative N, holds no content: the reader keeps what it had.
#pragma once

#include <cstdint>

namespace byte_array_file {

constexpr int kHeaderSize = 4;

}  // namespace byte_array_file
