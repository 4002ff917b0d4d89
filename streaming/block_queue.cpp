/*
 * Holds blocks in ascending sequence order in the first count_ slots of a vector, with the slots
 * after them kept as spares. Insertion and removal rotate blocks between slots, so byte storage is
 * reused, but a block pointer obtained earlier may then refer to a different block.
 */
#include "block_queue.h"

#include <algorithm>

namespace ovo {

void block_queue::resize(int32_t n)
{
    n = std::clamp(n, int32_t(0), max_capacity);
    blocks_.resize(size_t(n));
    clear();
}

void block_queue::clear()
{
    for (int32_t i = 0; i < count_; ++i)
        blocks_[size_t(i)].reset();
    count_ = 0;
}

void block_queue::pop_front()
{
    if (count_ <= 0)
        return;
    // Sequences 4, 5, 6 become 5, 6, 4; the old front is then reset as the spare slot behind the
    // new end.
    if (count_ > 1) // swaps only: the buffers move, they are not copied
        std::rotate(blocks_.begin(), blocks_.begin() + 1, blocks_.begin() + count_);
    --count_;
    blocks_[size_t(count_)].reset();
}

int32_t block_queue::lower_bound(int32_t sequence) const
{
    const auto it = std::lower_bound(blocks_.begin(), blocks_.begin() + count_, sequence,
                                     [](const block& b, int32_t s) { return b.sequence() < s; });
    return int32_t(it - blocks_.begin());
}

block* block_queue::insert(int32_t sequence, double samplerate, int32_t channel, int32_t totalsize,
                           int32_t nframes)
{
    if (full() || !block::valid_layout(totalsize, nframes))
        return nullptr;
    int32_t pos = count_;
    if (count_ > 0 && sequence <= back().sequence())
    {
        pos = lower_bound(sequence);
        // pos is below count_ here, as sequence is not above the last one. A duplicate is refused
        // before any slot moves.
        if (blocks_[size_t(pos)].sequence() == sequence)
            return nullptr;
        // Bring the spare slot at count_ to pos, shifting the later blocks up by one.
        std::rotate(blocks_.begin() + pos, blocks_.begin() + count_, blocks_.begin() + count_ + 1);
    }
    block& b = blocks_[size_t(pos)];
    b.set(sequence, samplerate, channel, totalsize, nframes); // cannot fail: layout checked
    ++count_;
    return &b;
}

block* block_queue::find(int32_t sequence)
{
    return const_cast<block*>(static_cast<const block_queue*>(this)->find(sequence));
}

const block* block_queue::find(int32_t sequence) const
{
    if (count_ == 0)
        return nullptr;
    // The newest block is tried first, which saves the binary search.
    if (back().sequence() == sequence)
        return &back();
    const int32_t pos = lower_bound(sequence);
    if (pos < count_ && blocks_[size_t(pos)].sequence() == sequence)
        return &blocks_[size_t(pos)];
    return nullptr;
}

} // namespace ovo
