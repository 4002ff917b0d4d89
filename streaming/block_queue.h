#pragma once
// ovo::block_queue: a sink's jitter queue of blocks being reassembled, kept in ascending
// sequence order. The valid blocks are the first size() entries of a fixed array; the others
// are spare slots whose byte storage is reused, so steady streaming does not allocate.
//
// Threads: a sink's receive thread, under its source descriptor's lock; `resize` and `clear`
// during reconfiguration or a reset of the jitter buffer. Owned inline by a source descriptor.
// Only `resize` allocates, and `insert` when a slot's byte storage must grow.

#include "block.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovo {

class block_queue
{
public:
    /** Largest capacity `resize` accepts. */
    static constexpr int32_t max_capacity = 65536;

    block_queue() = default;
    block_queue(const block_queue&) = delete;
    block_queue& operator=(const block_queue&) = delete;

    /** Capacity n blocks (clamped to 0..max_capacity), emptied; storage of remaining slots kept. */
    void resize(int32_t n);

    /** Empties the queue; all storage kept. */
    void clear();

    /** Removes the first block. Its slot (with its byte storage) moves behind the valid
        blocks, the others move down by one; nothing is freed. Does nothing when empty. */
    void pop_front();

    /** Inserts a new block in sequence order, set up for reassembly (block::set), and returns
        it. Null, and the queue unchanged, when the queue is full, the sequence is already
        queued or block::set would refuse the layout. */
    block* insert(int32_t sequence, double samplerate, int32_t channel, int32_t totalsize, int32_t nframes);

    /** The queued block with this sequence (the last block is tried first), or null. */
    block* find(int32_t sequence);
    const block* find(int32_t sequence) const;

    // Valid blocks: index 0 .. size()-1; only call on a non-empty queue / a valid index.
    block& front() { return blocks_[0]; }
    const block& front() const { return blocks_[0]; }
    block& back() { return blocks_[size_t(count_ - 1)]; }
    const block& back() const { return blocks_[size_t(count_ - 1)]; }
    block& operator[](int32_t i) { return blocks_[size_t(i)]; }
    const block& operator[](int32_t i) const { return blocks_[size_t(i)]; }

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ >= int32_t(blocks_.size()); }
    int32_t size() const { return count_; }
    int32_t capacity() const { return int32_t(blocks_.size()); }

private:
    int32_t lower_bound(int32_t sequence) const;

    std::vector<block> blocks_;
    int32_t count_ = 0;
};

} // namespace ovo
