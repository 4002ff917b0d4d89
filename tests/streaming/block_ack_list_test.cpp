/*
 * Drives a table that maps each block sequence number to a remaining count and a timestamp, using
 * open addressing in a power-of-two array. Entries come from get, which creates on a miss, and
 * leave through remove, remove_before or clear. The tests watch size, deleted and capacity
 * together, because removed entries keep occupying slots until they are reused, cleaned out or
 * cleared. Growth and cleaning both happen inside get, and they differ in whether live entries
 * keep their state.
 */
#include "block_ack_list.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(BlockAckList, GetCreatesWithLimitAndFindsExisting)
{
    ovo::block_ack_list list;
    EXPECT_EQ(list.capacity(), 16);
    EXPECT_EQ(list.size(), 0);
    // With no entries the minimum is the largest int32_t, so an empty list never looks older than
    // a real sequence.
    EXPECT_EQ(list.oldest(), INT32_MAX);
    list.set_limit(3);

    ovo::block_ack* a = list.get(5);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sequence, 5);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->timestamp, -1e9);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.oldest(), 5);

    a->count = 1;
    a->timestamp = 2.5;
    ovo::block_ack* again = list.get(5);
    // The same pointer comes back because nothing made the table grow between the two calls.
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->count, 1);
    EXPECT_EQ(again->timestamp, 2.5);
    EXPECT_EQ(list.size(), 1);

    list.set_limit(7);
    EXPECT_EQ(list.get(6)->count, 7); // later entries start with the new limit
    EXPECT_EQ(list.get(5)->count, 1);

    EXPECT_EQ(list.find(8), nullptr); // find never creates
    EXPECT_EQ(list.size(), 2);
}

TEST(BlockAckList, GrowsWhenTheNinthLiveSequenceArrives)
{
    ovo::block_ack_list list;
    list.set_limit(2);
    // Eight entries are exactly half of 16, which is still allowed, so the capacity stays put
    // here.
    for (int32_t s = 0; s < 8; ++s)
        list.get(s)->count = 0; // budgets used up
    EXPECT_EQ(list.capacity(), 16);

    // The ninth entry makes 9 > 16 / 2, so the table doubles before this call returns. Entry
    // pointers obtained earlier must be fetched again after such a call.
    ovo::block_ack* ninth = list.get(8);
    EXPECT_EQ(list.capacity(), 32);
    ASSERT_NE(ninth, nullptr);
    EXPECT_EQ(ninth->sequence, 8);
    EXPECT_EQ(list.size(), 9);
    EXPECT_EQ(list.deleted(), 0);
    EXPECT_EQ(list.oldest(), 0);
    for (int32_t s = 0; s <= 8; ++s)
    {
        const ovo::block_ack* e = list.find(s);
        ASSERT_NE(e, nullptr) << s;
        EXPECT_EQ(e->count, 2) << s; // re-entered afresh by the growth
        EXPECT_EQ(e->timestamp, -1e9);
    }

    // Sixteen entries still fit in half of 32; sequence 16 is the seventeenth and causes the next
    // doubling.
    for (int32_t s = 9; s <= 16; ++s)
        list.get(s);
    EXPECT_EQ(list.capacity(), 64); // 17 > 32 / 2
    for (int32_t s = 0; s <= 16; ++s)
        EXPECT_NE(list.find(s), nullptr) << s;
}

TEST(BlockAckList, CollidingSequencesSurviveRemoval)
{
    ovo::block_ack_list list;
    for (int32_t s : {3, 19, 35}) // one home slot in a table of 16
        list.get(s);
    EXPECT_TRUE(list.remove(19));
    EXPECT_FALSE(list.remove(19));
    EXPECT_EQ(list.find(19), nullptr);
    ASSERT_NE(list.find(35), nullptr); // the probe passes the removed entry
    EXPECT_EQ(list.find(35)->sequence, 35);
    EXPECT_EQ(list.size(), 2);
    // The removed entry stays behind as a marker. Were its slot simply freed, the probe for 35
    // would stop there and miss it.
    EXPECT_EQ(list.deleted(), 1);
}

TEST(BlockAckList, RemovedEntryIsReused)
{
    ovo::block_ack_list list;
    list.set_limit(4);
    list.get(3);
    EXPECT_TRUE(list.remove(3));
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.deleted(), 1);

    ovo::block_ack* e = list.get(19); // same home slot: takes the removed entry
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sequence, 19);
    EXPECT_EQ(e->count, 4);
    EXPECT_EQ(e->timestamp, -1e9);
    EXPECT_EQ(list.size(), 1);
    // Reusing the marker takes it off the deleted count, so replacing entries does not bring the
    // table nearer its limit.
    EXPECT_EQ(list.deleted(), 0);
    EXPECT_EQ(list.capacity(), 16);
}

TEST(BlockAckList, MostlyRemovedTableIsCleanedInsteadOfGrown)
{
    ovo::block_ack_list list;
    list.set_limit(5);
    for (int32_t s = 0; s < 8; ++s)
        list.get(s);
    for (int32_t s = 0; s < 7; ++s)
        list.remove(s);
    // A count other than the limit of 5 shows later whether this entry was kept or created again.
    list.get(7)->count = 1;
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.deleted(), 7);

    ASSERT_NE(list.get(8), nullptr); // 2 live + 7 removed > 8, but only 2 live
    EXPECT_EQ(list.capacity(), 16);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.deleted(), 0);
    EXPECT_EQ(list.find(7)->count, 1); // live entries keep their state
    EXPECT_EQ(list.find(8)->count, 5);
}

TEST(BlockAckList, SlidingWindowKeepsTheTableSmall)
{
    // A stream that keeps a few entries live at a time (created ahead, dropped behind, the
    // way a sink asks for resends) must not grow the table without end.
    ovo::block_ack_list list;
    list.set_limit(3);
    for (int32_t s = 0; s < 100000; ++s)
    {
        ASSERT_NE(list.get(s), nullptr);
        if (s % 3 == 0)
            list.remove(s);
        // Only s - 4 to s can remain, hence at most five entries. At s = 100 that leaves 97, 98
        // and 100, since 96 and 99 were removed as soon as they were created.
        list.remove_before(s - 4);
        ASSERT_LE(list.size(), 5);
    }
    EXPECT_LE(list.capacity(), 32);
    for (int32_t s = 99996; s < 100000; ++s)
    {
        // Multiples of 3 are gone already, so only 99997 and 99998 are looked up.
        if (s % 3 != 0)
        {
            EXPECT_NE(list.find(s), nullptr) << s;
        }
    }
}

TEST(BlockAckList, RemoveBeforeDropsOlderEntries)
{
    ovo::block_ack_list list;
    for (int32_t s : {2, 4, 6, 8})
        list.get(s);
    // The bound is exclusive: 2 and 4 go, 6 stays.
    list.remove_before(6);
    EXPECT_EQ(list.find(2), nullptr);
    EXPECT_EQ(list.find(4), nullptr);
    EXPECT_NE(list.find(6), nullptr);
    EXPECT_NE(list.find(8), nullptr);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.deleted(), 2);
    EXPECT_EQ(list.oldest(), 6);

    list.remove_before(3); // nothing older than the oldest
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.oldest(), 6);
}

TEST(BlockAckList, ClearEmptiesEveryEntry)
{
    ovo::block_ack_list list;
    for (int32_t s = 0; s < 12; ++s)
        list.get(s);
    list.remove(3);
    // Twelve entries have already grown the table to 32, and clear must keep that size.
    const int32_t capacity = list.capacity();
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.deleted(), 0);
    EXPECT_EQ(list.oldest(), INT32_MAX);
    EXPECT_EQ(list.capacity(), capacity);
    for (int32_t s = 0; s < 12; ++s)
        EXPECT_EQ(list.find(s), nullptr);
    EXPECT_EQ(list.get(4)->timestamp, -1e9);
}

TEST(BlockAckList, NegativeAndExtremeSequences)
{
    ovo::block_ack_list list;
    // Negative sequences must still map to a slot inside the table, and -3 sits right beside the
    // reserved values.
    for (int32_t s : {-5, INT32_MIN, INT32_MAX, -3, INT32_MIN + 1})
    {
        ovo::block_ack* e = list.get(s);
        ASSERT_NE(e, nullptr) << s;
        EXPECT_EQ(e->sequence, s);
    }
    EXPECT_EQ(list.oldest(), INT32_MIN);
    for (int32_t s : {-5, INT32_MIN, INT32_MAX, -3, INT32_MIN + 1})
        EXPECT_NE(list.find(s), nullptr) << s;

    // The marker values of free and removed entries are not sequences.
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.get(-2), nullptr);
    // Unused slots hold these values, so a plain comparison would match an empty slot and return
    // it as an entry.
    EXPECT_EQ(list.find(-1), nullptr);
    EXPECT_FALSE(list.remove(-2));
    EXPECT_EQ(list.size(), 5);

    // Drops the four negative sequences and leaves INT32_MAX. The reserved values are below 0 too,
    // but they must not be counted as entries.
    list.remove_before(0);
    EXPECT_EQ(list.size(), 1);
    EXPECT_NE(list.find(INT32_MAX), nullptr);
}

} // namespace
