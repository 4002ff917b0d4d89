/*
 * Tests a ring of blocks looked up by sequence number. Blocks go in with contents derived from
 * their sequence, so what `find` returns can be checked against the number asked for. The cases
 * cover wrapping, a restarted count, empty slots, storage reuse, refused input and forgetting. A
 * buffer must be given slots by `resize` before it accepts a block.
 */
#include "history_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string payload(int32_t sequence) { return "block-" + std::to_string(sequence) + "-bytes"; }

// Sample rate and bytes both depend on the sequence, so a lookup that lands in the wrong slot
// shows in either. The payload dies on return, so later comparisons hold only if the buffer copied
// it.
void push(ovo::history_buffer& h, int32_t sequence)
{
    const std::string p = payload(sequence);
    ASSERT_TRUE(h.push(sequence, 48000 + sequence, p.data(), int32_t(p.size()), 1, 600));
}

std::string bytes(const ovo::block* b) { return std::string(b->data(), size_t(b->size())); }

TEST(HistoryBuffer, FindsEveryKeptBlockAcrossTheWrap)
{
    ovo::history_buffer h;
    h.resize(5);
    EXPECT_EQ(h.capacity(), 5);
    EXPECT_EQ(h.oldest(), -1);
    for (int32_t s = 0; s < 23; ++s)
    {
        push(h, s);
        // The last five pushed are kept; at every head position both runs are searched.
        for (int32_t q = std::max(0, s - 4); q <= s; ++q)
        {
            const ovo::block* b = h.find(q);
            ASSERT_NE(b, nullptr) << "pushed up to " << s << ", looking for " << q;
            EXPECT_EQ(b->sequence(), q);
            EXPECT_EQ(b->samplerate(), 48000 + q);
            EXPECT_EQ(b->channel(), 0);
            EXPECT_TRUE(b->complete());
            EXPECT_EQ(bytes(b), payload(q));
        }
        // With s = 7 the five slots keep 3 to 7 and `oldest` is 2: it names the newest sequence
        // overwritten, not the oldest one still held.
        if (s >= 5)
        {
            EXPECT_EQ(h.oldest(), s - 5); // the block just overwritten
            EXPECT_EQ(h.find(s - 5), nullptr);
        }
        EXPECT_EQ(h.find(s + 1), nullptr);
    }
}

TEST(HistoryBuffer, SequenceBelowOldestFindsNothingEvenWhenASlotHoldsIt)
{
    ovo::history_buffer h;
    h.resize(4);
    for (int32_t s : {100, 101, 102, 103})
        push(h, s);
    // A restart of the count overwrites block 100: oldest becomes 100, so sequence 2 is
    // older than the oldest kept block although slot 0 now holds it.
    push(h, 2);
    EXPECT_EQ(h.oldest(), 100);
    EXPECT_EQ(h.find(2), nullptr);
    ASSERT_NE(h.find(101), nullptr);
    EXPECT_EQ(h.find(101)->sequence(), 101);
}

TEST(HistoryBuffer, MissingAndNegativeSequencesFindNothing)
{
    ovo::history_buffer h;
    EXPECT_EQ(h.find(0), nullptr); // no blocks at all
    EXPECT_FALSE(h.push(0, 48000, "x", 1, 1, 600));

    h.resize(8);
    // Empty slots carry sequence -1 and must not answer for it.
    EXPECT_EQ(h.find(-1), nullptr);
    for (int32_t s : {10, 12, 14})
        push(h, s);
    for (int32_t q : {-1, INT32_MIN, 0, 11, 13, 15, INT32_MAX})
        EXPECT_EQ(h.find(q), nullptr) << q;
    EXPECT_FALSE(h.push(-3, 48000, "x", 1, 1, 600));
}

TEST(HistoryBuffer, PushReusesSlotStorage)
{
    ovo::history_buffer h;
    h.resize(2);
    const std::vector<char> big(2000, 'b'), small(700, 's');
    ASSERT_TRUE(h.push(0, 48000, big.data(), 2000, 4, 520));
    ASSERT_TRUE(h.push(1, 48000, big.data(), 2000, 4, 520));
    const char* storage = h.find(0)->data();
    ASSERT_TRUE(h.push(2, 48000, small.data(), 700, 2, 520)); // overwrites slot 0
    const ovo::block* b = h.find(2);
    ASSERT_NE(b, nullptr);
    // The 700 new bytes fit in the storage slot 0 got for 2000, so its address must not change.
    EXPECT_EQ(b->data(), storage);
    EXPECT_EQ(b->size(), 700);
    EXPECT_EQ(b->nframes(), 2);
    EXPECT_EQ(b->framesize(), 520);
    char frame[600];
    // Frame 0 takes 520 of the 700 bytes, which leaves 180 for frame 1.
    EXPECT_EQ(b->get_frame(1, frame, sizeof frame), 180);
}

TEST(HistoryBuffer, BadLayoutIsNotStored)
{
    ovo::history_buffer h;
    h.resize(2);
    push(h, 0);
    const std::vector<char> data(1000, 'x');
    EXPECT_FALSE(h.push(1, 48000, data.data(), 1000, 1, 520)); // one frame cannot carry 1000 at 520
    // Two frames at 520 have room for 1000 bytes, so only the null pointer can cause this refusal.
    EXPECT_FALSE(h.push(1, 48000, nullptr, 1000, 2, 520));
    EXPECT_EQ(h.head(), 1);
    EXPECT_NE(h.find(0), nullptr);
}

TEST(HistoryBuffer, ClearAndResizeForgetEverything)
{
    ovo::history_buffer h;
    h.resize(3);
    // Five pushes into three slots overwrite 0 and 1, so `oldest` has moved off -1 before `clear`
    // resets it.
    for (int32_t s = 0; s < 5; ++s)
        push(h, s);
    h.clear();
    EXPECT_EQ(h.oldest(), -1);
    EXPECT_EQ(h.head(), 0);
    EXPECT_EQ(h.find(4), nullptr);

    for (int32_t s = 0; s < 5; ++s)
        push(h, s);
    h.resize(6);
    EXPECT_EQ(h.capacity(), 6);
    EXPECT_EQ(h.find(4), nullptr);
    h.resize(-5);
    EXPECT_EQ(h.capacity(), 0);
}

} // namespace
