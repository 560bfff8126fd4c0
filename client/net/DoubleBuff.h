// The socket's send queue: a chunk being filled, full chunks waiting oldest first, and the
// chunk handed out for sending last time (which becomes the next write chunk once it is done).
// A write is never split across chunks. When more than max_chunk_count chunks wait, the oldest
// are dropped: a peer that stops reading costs bounded memory, and the writer learns of it.
//
// Main thread only. A chunk handed out stays alive for as long as its sender holds it, even if
// the queue is replaced meanwhile.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "client/net/Buff.h"

class DoubleBuff {
 public:
  DoubleBuff(int32_t size, int32_t max_chunk_count);

  // Queues size bytes; false when older queued chunks had to be dropped. Raises GCError
  // "write bytes too long." for a write larger than a whole chunk, leaving the queue as it was.
  bool Write(const uint8_t* bytes, int32_t size);
  // Whether there is anything to send.
  bool CanRead() const { return !write_buffs.empty() || write_buff->GetPos() > 0; }
  // Queued chunks plus the one being filled.
  int32_t GetWriteChunkCount() const { return static_cast<int32_t>(write_buffs.size()) + 1; }
  // Hands out the next chunk to send and its byte count. Call only when CanRead() and when the
  // previous hand-out is no longer being sent.
  void GetNextReadBuff(std::shared_ptr<Buff>& bytes, int32_t& size);

  // The last hand-out may still be read by a sender that is being abandoned (its connection
  // closed mid-send): give it up rather than refill it as the next write chunk.
  void AbandonReadBuff();

  int32_t ChunkSize() const { return size_; }
  int32_t MaxChunkCount() const { return max_chunk_count; }

 private:
  int32_t size_;
  int32_t max_chunk_count;
  std::shared_ptr<Buff> read_buff;
  std::shared_ptr<Buff> write_buff;
  std::deque<std::shared_ptr<Buff>> write_buffs;
};
