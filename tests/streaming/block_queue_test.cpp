/*
 * Exercises ovo::block_queue, a container of bounded capacity that keeps its blocks sorted by
 * sequence number whatever order they arrive in. A test first makes room with resize() and then
 * fills the queue through insert(), which answers null when it refuses a block. The order is read
 * back through size() and operator[], and data() pointers show which storage a slot holds.
 */
#include "block_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> sequences(const ovo::block_queue& q)
{
    std::vector<int32_t> s;
    for (int32_t i = 0; i < q.size(); ++i)
        s.push_back(q[i].sequence());
    return s;
}

TEST(BlockQueue, InsertsInSequenceOrder)
{
    ovo::block_queue q;
    q.resize(6);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.capacity(), 6);
    for (int32_t s : {5, 2, 9, 3, 7})
    {
        // Sample rate, channel and byte size all derive from s, so figures can be traced to their
        // block: 5 gives 48005, channel 1 and 105 bytes.
        ovo::block* b = q.insert(s, 48000 + s, s % 2, 100 + s, 2);
        ASSERT_NE(b, nullptr) << s;
        EXPECT_EQ(b->sequence(), s);
        EXPECT_EQ(b->size(), 100 + s);
        EXPECT_EQ(b->missing_frames(), 2);
    }
    EXPECT_EQ(sequences(q), (std::vector<int32_t>{2, 3, 5, 7, 9}));
    EXPECT_EQ(q.front().sequence(), 2);
    EXPECT_EQ(q.back().sequence(), 9);
    // Each block kept its own figures through the shifts.
    EXPECT_EQ(q[2].samplerate(), 48005);
    EXPECT_EQ(q[2].channel(), 1);
    EXPECT_EQ(q[2].size(), 105);

    EXPECT_EQ(q.insert(5, 48000, 0, 100, 1), nullptr); // already queued
    ASSERT_NE(q.insert(1, 48000, 0, 100, 1), nullptr);
    EXPECT_TRUE(q.full());
    EXPECT_EQ(q.insert(4, 48000, 0, 100, 1), nullptr); // full
    EXPECT_EQ(sequences(q), (std::vector<int32_t>{1, 2, 3, 5, 7, 9}));
}

TEST(BlockQueue, RefusesLayoutsABlockCannotHold)
{
    ovo::block_queue q;
    q.resize(4);
    ASSERT_NE(q.insert(3, 48000, 0, 100, 1), nullptr);
    // Only one of the four slots is taken, so a null result here comes from the layout and not
    // from a lack of room.
    EXPECT_EQ(q.insert(1, 48000, 0, 100, 65), nullptr);
    EXPECT_EQ(q.insert(1, 48000, 0, 0, 1), nullptr);
    EXPECT_EQ(q.insert(5, 48000, 0, ovo_max_encoded_block + 1, 64), nullptr);
    EXPECT_EQ(sequences(q), (std::vector<int32_t>{3}));
}

TEST(BlockQueue, FindsQueuedSequences)
{
    ovo::block_queue q;
    q.resize(8);
    EXPECT_EQ(q.find(0), nullptr);
    for (int32_t s : {10, 11, 13, 16, 20})
        q.insert(s, 48000, 0, 50, 1);
    for (int32_t s : {10, 11, 13, 16, 20})
    {
        ovo::block* b = q.find(s);
        ASSERT_NE(b, nullptr) << s;
        EXPECT_EQ(b->sequence(), s);
    }
    // The values lie before the first entry, in gaps between entries and after the last one.
    for (int32_t s : {-1, 9, 12, 17, 21, INT32_MAX})
        EXPECT_EQ(q.find(s), nullptr) << s;
}

TEST(BlockQueue, PopFrontKeepsOrderAndReusesStorage)
{
    ovo::block_queue q;
    q.resize(4);
    for (int32_t s : {1, 2, 3, 4})
        q.insert(s, 48000, 0, 1000, 2);
    const char* first_storage = q.front().data();
    const char* second_storage = q[1].data();

    q.pop_front();
    EXPECT_EQ(sequences(q), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(q.front().data(), second_storage); // moved, not copied
    EXPECT_FALSE(q.full());

    // The popped block's storage is the spare slot at the end: the next block uses it.
    ovo::block* b = q.insert(5, 48000, 0, 800, 2);
    ASSERT_NE(b, nullptr);
    // 800 bytes fit into the 1000-byte buffer of the popped block, so the pointer can stay the
    // same.
    EXPECT_EQ(b->data(), first_storage);
    EXPECT_EQ(sequences(q), (std::vector<int32_t>{2, 3, 4, 5}));

    // Also when the new block goes in front: popping block 2 leaves its storage spare.
    q.pop_front();
    // 1 sorts before 3, so the spare storage has to travel to the front while 3, 4 and 5 move up
    // one slot.
    ovo::block* early = q.insert(1, 48000, 0, 900, 2);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->data(), second_storage);
    EXPECT_EQ(sequences(q), (std::vector<int32_t>{1, 3, 4, 5}));

    while (!q.empty())
        q.pop_front();
    q.pop_front(); // on an empty queue: nothing happens
    EXPECT_EQ(q.size(), 0);
}

TEST(BlockQueue, ClearAndResizeEmpty)
{
    ovo::block_queue q;
    q.resize(3);
    q.insert(1, 48000, 0, 10, 1);
    q.insert(2, 48000, 0, 10, 1);
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.find(1), nullptr);
    q.insert(7, 48000, 0, 10, 1);
    q.resize(5);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.capacity(), 5);
    // A negative capacity counts as 0; such a queue is empty and full at once.
    q.resize(-1);
    EXPECT_EQ(q.capacity(), 0);
    EXPECT_TRUE(q.full());
    EXPECT_EQ(q.insert(1, 48000, 0, 10, 1), nullptr);
}

} // namespace
