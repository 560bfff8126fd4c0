#include "client/net/DoubleBuff.h"

#include "client/core/Failure.h"

DoubleBuff::DoubleBuff(int32_t size, int32_t max_chunk_count)
    : size_(size),
      max_chunk_count(max_chunk_count),
      read_buff(std::make_shared<Buff>(size)),
      write_buff(std::make_shared<Buff>(size)) {}

bool DoubleBuff::Write(const uint8_t* bytes, int32_t size) {
  if (write_buff->CanWriteSize() >= size) {
    write_buff->Write(bytes, size);
    return true;
  }
  // Checked before the write chunk is queued: an oversized write must not leave an empty chunk
  // behind, which would later go out as a send of zero bytes.
  if (size > size_) throw GCError("write bytes too long.");
  write_buffs.push_back(write_buff);
  write_buff = std::make_shared<Buff>(size_);
  write_buff->Write(bytes, size);
  bool kept_all = true;
  while (static_cast<int32_t>(write_buffs.size()) > max_chunk_count) {
    write_buffs.pop_front();
    kept_all = false;
  }
  return kept_all;
}

void DoubleBuff::GetNextReadBuff(std::shared_ptr<Buff>& bytes, int32_t& size) {
  if (write_buffs.empty()) {
    std::shared_ptr<Buff> done = read_buff;
    read_buff = write_buff;
    done->SetPos(0);
    write_buff = done;
  } else {
    read_buff = write_buffs.front();
    write_buffs.pop_front();
  }
  bytes = read_buff;
  size = read_buff->GetPos();
}

void DoubleBuff::AbandonReadBuff() { read_buff = std::make_shared<Buff>(size_); }
