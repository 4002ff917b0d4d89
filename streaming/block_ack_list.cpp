/*
 * Keeps the resend state of each block sequence in a hash table whose collisions move on to the
 * next slot. Lookups go through probe_find, while get probes for itself because it must also
 * remember where a new entry could go. Removal only marks a slot, and get later reuses such slots
 * or clears them out once live and removed entries together fill more than half the table. Both
 * clearing and growing move entries, so pointers from earlier calls do not survive them.
 */
#include "block_ack_list.h"

#include <limits>

namespace ovo {

namespace {
// The largest value, so that the first sequence entered becomes the oldest by a plain comparison.
constexpr int32_t none_oldest = std::numeric_limits<int32_t>::max();

bool live(int32_t sequence)
{
    return sequence != block_ack::empty && sequence != block_ack::deleted;
}

// The capacity must be a power of two, because the mask stands in for a modulo: with 16 slots,
// sequence 35 lands at 3 and -3 at 13.
size_t home_index(int32_t sequence, size_t capacity)
{
    // Unsigned: negative sequences map into the table without signed arithmetic.
    return size_t(uint32_t(sequence)) & (capacity - 1);
}
} // namespace

block_ack_list::block_ack_list()
    : table_(size_t(initial_capacity)), oldest_(none_oldest)
{
}

int32_t block_ack_list::probe_find(int32_t sequence) const
{
    // The marker values must not be searched for: they would match a free or removed slot.
    if (!live(sequence) || table_.empty())
        return -1;
    const size_t capacity = table_.size();
    size_t index = home_index(sequence, capacity);
    for (size_t n = 0; n < capacity; ++n)
    {
        const int32_t s = table_[index].sequence;
        if (s == sequence)
            return int32_t(index);
        // A free slot ends the chain, since get would have filled it before probing further. This
        // is why removal leaves a tombstone and not a free slot.
        if (s == block_ack::empty)
            return -1;
        index = (index + 1) & (capacity - 1);
    }
    return -1;
}

block_ack* block_ack_list::find(int32_t sequence)
{
    const int32_t index = probe_find(sequence);
    return index >= 0 ? &table_[size_t(index)] : nullptr;
}

const block_ack* block_ack_list::find(int32_t sequence) const
{
    const int32_t index = probe_find(sequence);
    return index >= 0 ? &table_[size_t(index)] : nullptr;
}

block_ack* block_ack_list::get(int32_t sequence)
{
    if (!live(sequence))
        return nullptr;
    const size_t capacity = table_.size();
    size_t index = home_index(sequence, capacity);
    size_t tombstone = capacity; // last removed entry seen on the way; capacity = none
    size_t free_slot = capacity;
    for (size_t n = 0; n < capacity; ++n)
    {
        block_ack& e = table_[index];
        if (e.sequence == sequence)
            return &e;
        if (e.sequence == block_ack::empty)
        {
            free_slot = index;
            break;
        }
        if (e.sequence == block_ack::deleted)
            tombstone = index;
        index = (index + 1) & (capacity - 1);
    }

    // Reuse waits until the probe has ruled out an existing entry further along, or one sequence
    // could be stored twice. It turns a tombstone into a live entry, so the load stays the same
    // and needs no check.
    if (tombstone < capacity)
    {
        table_[tombstone] = block_ack{sequence, limit_, block_ack::no_request};
        ++used_;
        --deleted_;
        if (sequence < oldest_)
            oldest_ = sequence;
        return &table_[tombstone];
    }
    if (free_slot >= capacity)
        return nullptr; // only a table of max_capacity can be full

    table_[free_slot] = block_ack{sequence, limit_, block_ack::no_request};
    ++used_;
    if (sequence < oldest_)
        oldest_ = sequence;

    // With 16 slots the ninth occupied one gets here. Nine live entries exceed 4 and double the
    // table to 32; 3 live and 6 removed only have the tombstones cleared.
    if (size_t(used_) + size_t(deleted_) > capacity / 2)
    {
        if (size_t(used_) > capacity / 4 && capacity * 2 <= size_t(max_capacity))
        {
            // Grow: every live entry is entered afresh (counts and request times restart).
            rebuild(capacity * 2);
            return find(sequence);
        }
        if (deleted_ > 0)
        {
            // Mostly tombstones: clear them out at the same capacity, keeping each live
            // entry's state, so that a long stream of short-lived entries does not keep
            // doubling the table.
            std::vector<block_ack> old;
            old.swap(table_);
            table_.assign(old.size(), block_ack{});
            used_ = 0;
            deleted_ = 0;
            for (const block_ack& e : old)
            {
                if (!live(e.sequence))
                    continue;
                place(table_, e);
                ++used_;
            }
            // The entries were placed afresh, so free_slot may no longer be this entry's position.
            return find(sequence);
        }
    }
    return &table_[free_slot];
}

void block_ack_list::place(std::vector<block_ack>& table, const block_ack& entry)
{
    // Only used on a table with fewer live entries than slots, so a free slot exists.
    const size_t capacity = table.size();
    size_t index = home_index(entry.sequence, capacity);
    while (table[index].sequence != block_ack::empty)
        index = (index + 1) & (capacity - 1);
    table[index] = entry;
}

void block_ack_list::rebuild(size_t capacity)
{
    std::vector<block_ack> old;
    old.swap(table_);
    table_.assign(capacity, block_ack{});
    used_ = 0;
    deleted_ = 0;
    oldest_ = none_oldest;
    for (const block_ack& e : old)
    {
        if (!live(e.sequence))
            continue;
        place(table_, block_ack{e.sequence, limit_, block_ack::no_request});
        ++used_;
        if (e.sequence < oldest_)
            oldest_ = e.sequence;
    }
}

bool block_ack_list::remove(int32_t sequence)
{
    const int32_t index = probe_find(sequence);
    if (index < 0)
        return false;
    // oldest_ is not raised: with 5 and 7 live, removing 5 leaves it at 5, which is still a lower
    // bound.
    table_[size_t(index)].sequence = block_ack::deleted;
    --used_;
    ++deleted_;
    return true;
}

void block_ack_list::remove_before(int32_t sequence)
{
    // No live entry is below oldest_, so the pass over the whole table is skipped when it could
    // find nothing.
    if (!(oldest_ < sequence))
        return;
    for (block_ack& e : table_)
    {
        if (live(e.sequence) && e.sequence < sequence)
        {
            e.sequence = block_ack::deleted;
            --used_;
            ++deleted_;
        }
    }
    oldest_ = sequence;
}

void block_ack_list::clear()
{
    for (block_ack& e : table_)
        e = block_ack{};
    used_ = 0;
    deleted_ = 0;
    oldest_ = none_oldest;
}

} // namespace ovo
