/*
 * Checks the chunk rules of the send queue: a write lands whole in one chunk, chunks come out in
 * the order written, a chunk handed out is used again, and an overfull queue gives up its oldest
 * one. The tests fill the queue with Write and drain it through GetNextReadBuff, whose size output
 * tells how much of the chunk is filled.
 */
#include "client/net/DoubleBuff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/core/Failure.h"
#include "client/net/Buff.h"

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

TEST(Buff, WriteAppendsAndRefusesWhatDoesNotFit) {
  Buff b(8);
  auto five = Bytes(5, 1), four = Bytes(4, 2);
  b.Write(five.data(), 5);
  EXPECT_EQ(b.GetPos(), 5);
  EXPECT_EQ(b.CanWriteSize(), 3);
  try {
    // 5 + 4 = 9 is over the capacity of 8, and the write is refused whole instead of filling the 3
    // free bytes.
    b.Write(four.data(), 4);
    FAIL() << "an overlong write must raise";
  } catch (const GCError& e) {
    EXPECT_STREQ(e.what(), "write bytes too long.");
  }
  EXPECT_EQ(b.GetPos(), 5);  // nothing written
  b.Write(four.data(), 3);
  EXPECT_EQ(b.GetPos(), 8);
  EXPECT_EQ(b.GetBytes()[7], 2);
}

TEST(DoubleBuff, WritesAreNeverSplitAcrossChunks) {
  DoubleBuff q(10, 4);
  auto a = Bytes(6, 'a'), b = Bytes(6, 'b'), c = Bytes(3, 'c');
  EXPECT_TRUE(q.Write(a.data(), 6));
  EXPECT_EQ(q.GetWriteChunkCount(), 1);
  EXPECT_TRUE(q.Write(b.data(), 6));  // does not fit after "a": opens a chunk
  EXPECT_EQ(q.GetWriteChunkCount(), 2);
  EXPECT_TRUE(q.Write(c.data(), 3));  // fits behind "b"

  std::shared_ptr<Buff> chunk;
  int32_t size = 0;
  ASSERT_TRUE(q.CanRead());
  q.GetNextReadBuff(chunk, size);
  EXPECT_EQ(std::string(chunk->GetBytes(), chunk->GetBytes() + size), "aaaaaa");
  q.GetNextReadBuff(chunk, size);  // queue empty: the write chunk is handed out
  EXPECT_EQ(std::string(chunk->GetBytes(), chunk->GetBytes() + size), "bbbbbbccc");
  EXPECT_FALSE(q.CanRead());
  // The write chunk is counted even when empty, so a drained queue reports 1.
  EXPECT_EQ(q.GetWriteChunkCount(), 1);
}

TEST(DoubleBuff, HandedOutChunkComesBackEmptyAsTheWriteChunk) {
  DoubleBuff q(4, 2);
  auto x = Bytes(4, 'x'), y = Bytes(2, 'y');
  q.Write(x.data(), 4);
  std::shared_ptr<Buff> first;
  int32_t size = 0;
  q.GetNextReadBuff(first, size);
  Buff* handed = first.get();
  q.Write(y.data(), 2);
  std::shared_ptr<Buff> second;
  // Asking for the next chunk gives the first one back: it becomes the write chunk in place of the
  // one handed out here.
  q.GetNextReadBuff(second, size);
  EXPECT_EQ(size, 2);
  q.Write(x.data(), 4);  // lands in the recycled first chunk, position reset
  std::shared_ptr<Buff> third;
  q.GetNextReadBuff(third, size);
  EXPECT_EQ(third.get(), handed);
  EXPECT_EQ(size, 4);
}

TEST(DoubleBuff, AbandonedHandOutIsNotRefilled) {
  DoubleBuff q(4, 2);
  auto x = Bytes(4, 'x'), y = Bytes(2, 'y');
  q.Write(x.data(), 4);
  std::shared_ptr<Buff> in_flight;
  int32_t size = 0;
  q.GetNextReadBuff(in_flight, size);
  // Drops the queue's hold on the chunk, so that the next hand-out does not recycle it while
  // in_flight is still being read.
  q.AbandonReadBuff();
  q.Write(y.data(), 2);
  std::shared_ptr<Buff> next;
  q.GetNextReadBuff(next, size);
  q.Write(y.data(), 2);
  EXPECT_EQ(std::string(in_flight->GetBytes(), in_flight->GetBytes() + 4), "xxxx");
  EXPECT_EQ(in_flight->GetPos(), 4);
}

TEST(DoubleBuff, TooManyChunksDropTheOldestAndReportIt) {
  const int32_t kChunk = 65536;
  DoubleBuff q(kChunk, 10);
  std::vector<uint8_t> block(kChunk);
  // Each block fills a chunk, so 11 writes need 11 chunks.
  for (int i = 0; i < 11; ++i) {
    std::memset(block.data(), i, kChunk);
    EXPECT_TRUE(q.Write(block.data(), kChunk)) << i;
  }
  EXPECT_EQ(q.GetWriteChunkCount(), 11);  // 10 queued behind the write chunk
  // Block 11 pushes out block 0, which leaves 1 to 11.
  std::memset(block.data(), 11, kChunk);
  EXPECT_FALSE(q.Write(block.data(), kChunk));  // opens a chunk: the oldest goes
  EXPECT_EQ(q.GetWriteChunkCount(), 11);
  std::vector<int> order;
  std::shared_ptr<Buff> chunk;
  int32_t size = 0;
  while (q.CanRead()) {
    q.GetNextReadBuff(chunk, size);
    EXPECT_EQ(size, kChunk);
    order.push_back(chunk->GetBytes()[0]);
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(DoubleBuff, OversizedWriteRaisesAndQueuesNothing) {
  DoubleBuff q(8, 4);
  auto big = Bytes(9, 1);
  EXPECT_THROW(q.Write(big.data(), 9), GCError);
  // 9 bytes never fit a chunk of 8, so none is opened.
  EXPECT_EQ(q.GetWriteChunkCount(), 1);
  EXPECT_FALSE(q.CanRead());
}

}  // namespace
