/*
 * Tests a ring queue whose slots each hold a fixed number of elements. Blocks are filled and read
 * in place: check availability, take the slot pointer, then commit to hand the slot to the other
 * side. With a block size of 1, `write` and `read` do this for a single record and return false
 * when the queue is full or empty. Single-threaded cases pin down the counts, wrapping and refused
 * sizes; the stress cases then run one producer against one consumer and check every element
 * received.
 */
#include "lockfree_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace {

TEST(LockfreeQueue, AvailabilityCountsSlots)
{
    ovo::lockfree::queue<float> q;
    ASSERT_TRUE(q.resize(3, 4));
    EXPECT_EQ(q.capacity(), 12);
    EXPECT_EQ(q.slots(), 3);
    EXPECT_EQ(q.read_available(), 0);
    EXPECT_EQ(q.write_available(), 3);

    for (int s = 0; s < 3; ++s)
    {
        float* slot = q.write_data();
        // Each value names its place: slot 2, element 3 holds 23, so a misplaced read is visible.
        for (int i = 0; i < 4; ++i)
            slot[i] = float(s * 10 + i);
        q.write_commit();
        EXPECT_EQ(q.read_available(), s + 1);
        EXPECT_EQ(q.write_available(), 2 - s);
    }
    // Reading and writing one more slot wraps both heads around the end.
    for (int round = 0; round < 5; ++round)
    {
        const float* slot = q.read_data();
        EXPECT_EQ(slot[0], float(round * 10));
        EXPECT_EQ(slot[3], float(round * 10 + 3));
        q.read_commit();
        EXPECT_EQ(q.write_available(), 1);
        float* w = q.write_data();
        // Continues the numbering three slots ahead of the reader: round 1 writes 40 to 43, which
        // round 4 reads back.
        for (int i = 0; i < 4; ++i)
            w[i] = float((round + 3) * 10 + i);
        q.write_commit();
        EXPECT_EQ(q.read_available(), 3);
    }
}

TEST(LockfreeQueue, ResizeEmptiesAndZeroes)
{
    ovo::lockfree::queue<int32_t> q;
    ASSERT_TRUE(q.resize(2, 3));
    for (int s = 0; s < 2; ++s)
    {
        int32_t* slot = q.write_data();
        slot[0] = slot[1] = slot[2] = 7;
        q.write_commit();
    }
    // The size is unchanged on purpose: even then `resize` must drop both committed slots and
    // clear the sevens.
    ASSERT_TRUE(q.resize(2, 3));
    EXPECT_EQ(q.read_available(), 0);
    EXPECT_EQ(q.write_available(), 2);
    // Nothing is committed here; the write pointer is used only to look at the storage after the
    // resize.
    const int32_t* slot = q.write_data();
    EXPECT_EQ(slot[0], 0);
    EXPECT_EQ(slot[2], 0);
}

TEST(LockfreeQueue, RecordQueueReadAndWrite)
{
    ovo::lockfree::queue<double> q;
    ASSERT_TRUE(q.resize(2, 1));
    double out = -1;
    EXPECT_FALSE(q.read(out));
    // A failed read must leave the caller's variable untouched.
    EXPECT_EQ(out, -1);
    EXPECT_TRUE(q.write(1.5));
    EXPECT_TRUE(q.write(2.5));
    EXPECT_FALSE(q.write(3.5)); // full
    EXPECT_TRUE(q.read(out));
    EXPECT_EQ(out, 1.5);
    // The read above freed one slot, so the value refused before now fits, and it must still come
    // out after 2.5.
    EXPECT_TRUE(q.write(3.5));
    EXPECT_TRUE(q.read(out));
    EXPECT_EQ(out, 2.5);
    EXPECT_TRUE(q.read(out));
    EXPECT_EQ(out, 3.5);
    EXPECT_FALSE(q.read(out));
}

TEST(LockfreeQueue, RecordQueueOfOwnedPointers)
{
    // `unique_ptr` cannot be copied, so this compiles and passes only if records are moved in and
    // out.
    ovo::lockfree::queue<std::unique_ptr<int>> q;
    ASSERT_TRUE(q.resize(4, 1));
    EXPECT_TRUE(q.write(std::make_unique<int>(42)));
    std::unique_ptr<int> out;
    ASSERT_TRUE(q.read(out));
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, 42);
}

TEST(LockfreeQueue, BadFiguresLeaveAnEmptyQueue)
{
    struct Case
    {
        int32_t slots;
        int32_t blocksize;
    };
    // The last two pairs are valid figures one by one, but their products, 4294967296 and
    // 4294967294, exceed what the `int32_t` capacity can hold.
    for (const Case c : {Case{-1, 1}, Case{1, -1}, Case{65536, 65536}, Case{INT32_MAX, 2}})
    {
        ovo::lockfree::queue<float> q;
        EXPECT_FALSE(q.resize(c.slots, c.blocksize)) << c.slots << " x " << c.blocksize;
        EXPECT_EQ(q.capacity(), 0);
        EXPECT_EQ(q.read_available(), 0);
        EXPECT_EQ(q.write_available(), 0);
        EXPECT_EQ(q.write_data(), nullptr);
        EXPECT_FALSE(q.write(1.0f));
    }
    // Block size 0: no slots either way; record access needs block size 1.
    ovo::lockfree::queue<float> q;
    EXPECT_TRUE(q.resize(4, 0));
    EXPECT_EQ(q.read_available(), 0);
    EXPECT_EQ(q.write_available(), 0);
    ASSERT_TRUE(q.resize(4, 2));
    // Four slots are free, so the refusal comes from the block size of 2 and not from a full
    // queue.
    EXPECT_FALSE(q.write(1.0f));
}

// Two real threads, one producer and one consumer, through a small ring so that both heads
// wrap constantly and the queue is often full and often empty. Checks order and content of
// every element. No timing assumptions: the only waits are for space or data.

struct record
{
    int64_t sequence;
    int64_t check; // ~sequence: a torn or stale slot shows as a mismatch
};

TEST(LockfreeQueueStress, RecordsArriveInOrder)
{
    constexpr int64_t total = 2000000;
    ovo::lockfree::queue<record> q;
    ASSERT_TRUE(q.resize(8, 1));
    // Lets the consumer stop the producer after a mismatch. Without it the producer would retry
    // forever on a full queue that nobody drains, and `join` would hang. It carries no data, so a
    // relaxed load is enough.
    std::atomic<bool> abort{false};

    std::thread producer([&] {
        for (int64_t i = 0; i < total && !abort.load(std::memory_order_relaxed);)
        {
            // `i` advances only when the record was accepted, so a full queue delays a record but
            // never skips it.
            if (q.write(record{i, ~i}))
                ++i;
            else
                std::this_thread::yield();
        }
    });

    int64_t expected = 0;
    int64_t bad = -1;
    while (expected < total)
    {
        record r{};
        if (!q.read(r))
        {
            std::this_thread::yield();
            continue;
        }
        if (r.sequence != expected || r.check != ~expected)
        {
            bad = expected;
            abort.store(true);
            break;
        }
        ++expected;
    }
    // The join must come before the final checks, and before `q` and `abort`, which the thread
    // holds by reference, go out of scope.
    producer.join();
    EXPECT_EQ(bad, -1) << "first wrong record at " << bad;
    EXPECT_EQ(expected, total);
    EXPECT_EQ(q.read_available(), 0);
}

TEST(LockfreeQueueStress, BlocksArriveWhole)
{
    constexpr int32_t blocksize = 7;
    constexpr int64_t blocks = 300000; // 2.1 million elements
    ovo::lockfree::queue<uint32_t> q;
    ASSERT_TRUE(q.resize(3, blocksize));
    std::atomic<bool> abort{false};

    std::thread producer([&] {
        // Runs on across blocks, so a lost, repeated or swapped block breaks the sequence as
        // surely as a wrong element does.
        uint32_t counter = 0;
        for (int64_t b = 0; b < blocks && !abort.load(std::memory_order_relaxed);)
        {
            if (q.write_available() < 1)
            {
                std::this_thread::yield();
                continue;
            }
            uint32_t* slot = q.write_data();
            for (int32_t i = 0; i < blocksize; ++i)
                slot[i] = counter++;
            // Committed only after all seven elements are written, because from here on the
            // consumer may read the slot.
            q.write_commit();
            ++b;
        }
    });

    uint32_t expected = 0;
    int64_t received = 0;
    bool ok = true;
    while (ok && received < blocks)
    {
        if (q.read_available() < 1)
        {
            std::this_thread::yield();
            continue;
        }
        const uint32_t* slot = q.read_data();
        for (int32_t i = 0; i < blocksize; ++i)
        {
            if (slot[i] != expected++)
            {
                ok = false;
                abort.store(true);
                break;
            }
        }
        // Comes after the comparison loop, since the commit gives the slot back to the producer,
        // which may overwrite it at once.
        q.read_commit();
        ++received;
    }
    producer.join();
    EXPECT_TRUE(ok) << "wrong element in block " << received;
    EXPECT_EQ(received, blocks);
    EXPECT_EQ(q.read_available(), 0);
    EXPECT_EQ(q.write_available(), 3);
}

} // namespace
