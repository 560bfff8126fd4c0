// A fixed-size byte buffer with a fill position: bytes 0 ... pos - 1 are in use. The socket's
// receive buffer and every send chunk are one of these.
#pragma once

#include <cstdint>
#include <memory>

class Buff {
 public:
  explicit Buff(int32_t size);
  Buff(const Buff&) = delete;
  Buff& operator=(const Buff&) = delete;

  int32_t CanWriteSize() const { return size_ - pos; }
  // Appends size bytes at the fill position; raises GCError "write bytes too long." when they
  // do not fit, and then writes nothing.
  void Write(const uint8_t* bytes, int32_t size);
  void SetPos(int32_t p) { pos = p; }
  int32_t GetPos() const { return pos; }
  int32_t GetSize() const { return size_; }
  uint8_t* GetBytes() { return buff.get(); }
  const uint8_t* GetBytes() const { return buff.get(); }

  int32_t pos = 0;

 private:
  int32_t size_;
  std::unique_ptr<uint8_t[]> buff;
};
