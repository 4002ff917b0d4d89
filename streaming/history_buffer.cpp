/*
 * Keeps the latest blocks in a ring, overwriting the oldest slot once it is full. push fills the
 * slot at head_, which splits the ring into an older run from head_ to the end and a newer one
 * before it. find does a binary search in each, so sequences must be pushed in ascending order.
 */
#include "history_buffer.h"

#include <algorithm>

namespace ovo {

void history_buffer::resize(int32_t n)
{
    n = std::clamp(n, int32_t(0), max_blocks);
    blocks_.resize(size_t(n));
    clear();
}

void history_buffer::clear()
{
    for (auto& b : blocks_)
        b.reset();
    oldest_ = -1;
    head_ = 0;
}

bool history_buffer::push(int32_t sequence, double samplerate, const char* data, int32_t size,
                          int32_t nframes, int32_t framesize)
{
    if (blocks_.empty() || sequence < 0)
        return false;
    block& slot = blocks_[size_t(head_)];
    // Read before assign replaces it.
    const int32_t overwritten = slot.sequence();
    if (!slot.assign(sequence, samplerate, 0, data, size, nframes, framesize))
        return false;
    if (overwritten >= 0)
        oldest_ = overwritten;
    if (++head_ >= int32_t(blocks_.size()))
        head_ = 0;
    return true;
}

const block* history_buffer::search(int32_t first, int32_t last, int32_t sequence) const
{
    const auto begin = blocks_.begin() + first;
    const auto end = blocks_.begin() + last;
    const auto it = std::lower_bound(begin, end, sequence,
                                     [](const block& b, int32_t s) { return b.sequence() < s; });
    if (it != end && it->sequence() == sequence)
        return &*it;
    return nullptr;
}

const block* history_buffer::find(int32_t sequence) const
{
    // oldest_ is the last overwritten sequence. After pushing 0 to 5 into four slots they hold 4,
    // 5, 2, 3 and oldest_ is 1, so 0 is rejected without a search.
    if (blocks_.empty() || sequence < 0 || sequence < oldest_)
        return nullptr;
    if (const block* b = search(head_, int32_t(blocks_.size()), sequence))
        return b;
    return search(0, head_, sequence);
}

} // namespace ovo
