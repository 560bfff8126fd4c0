/*
 * Allocates a fixed byte array and appends with a bounds check.
 */
#include "client/net/Buff.h"

#include <cstring>

#include "client/core/Failure.h"

// size_ must stay declared before buff, whose length reads it.
Buff::Buff(int32_t size) : size_(size < 0 ? 0 : size), buff(new uint8_t[size_ > 0 ? size_ : 1]) {}

void Buff::Write(const uint8_t* bytes, int32_t size) {
  if (size < 0 || size > CanWriteSize()) throw GCError("write bytes too long.");
  if (size > 0) std::memcpy(buff.get() + pos, bytes, static_cast<size_t>(size));
  pos += size;
}
