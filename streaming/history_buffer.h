#pragma once
// ovo::history_buffer: the source's ring of recently sent encoded blocks, from which it
// serves the sinks' resend requests.
//
// Threads: the source's send thread (push after sending, find when serving a resend) under
// the source's update lock; `resize` and `clear` run during reconfiguration. Owned inline by a
// source. Only `resize` allocates, and `push` when a slot's byte storage must grow.
//
// Layout: blocks are pushed in ascending sequence order, so the ring holds two ascending runs,
// [head, end) (the older blocks) and [0, head).

#include "block.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovo {

class history_buffer
{
public:
    /** Largest number of blocks `resize` keeps. */
    static constexpr int32_t max_blocks = 65536;

    history_buffer() = default;
    history_buffer(const history_buffer&) = delete;
    history_buffer& operator=(const history_buffer&) = delete;

    /** n blocks (clamped to 0..max_blocks), all empty; oldest -1, head 0. The byte storage
        of blocks that remain is kept. */
    void resize(int32_t n);

    /** Keeps a copy of a sent block in the slot at the head (the oldest one), reusing that
        slot's storage when it is large enough. Does nothing (false) without blocks, for a
        negative sequence or for a layout block::assign refuses. */
    bool push(int32_t sequence, double samplerate, const char* data, int32_t size, int32_t nframes,
              int32_t framesize);

    /** The block with exactly this sequence, or null: nothing for a negative sequence or one
        older than oldest(), even if a slot still holds it. */
    const block* find(int32_t sequence) const;

    /** Every block empty, oldest -1, head 0; capacity and storage kept. */
    void clear();

    int32_t capacity() const { return int32_t(blocks_.size()); }
    /** The oldest sequence that may still be present (the last one overwritten); -1 = none. */
    int32_t oldest() const { return oldest_; }
    int32_t head() const { return head_; }

private:
    const block* search(int32_t first, int32_t last, int32_t sequence) const;

    std::vector<block> blocks_;
    int32_t oldest_ = -1;
    int32_t head_ = 0;
};

} // namespace ovo
