#pragma once
// ovo::lockfree::queue<T>: a single-producer single-consumer ring of fixed-size slots.
//
// Carries audio blocks, rates, events and requests between the audio thread and the network
// threads. Exactly one thread writes (write_data/write_commit, write) and exactly one thread
// reads (read_data/read_commit, read) at a time; the atomic balance (elements stored) is the
// only variable they share, the heads are private to their side. `resize` may only run while
// neither side is active (the owner calls it under its own write lock). Owned inline by a
// source, a sink's source descriptor or a network client. Only `resize` allocates.
//
// Memory ordering: a commit publishes with a release on balance; the other side's
// availability check reads balance with acquire, so the slot's contents (writer) and the
// end of reading a slot (reader) are visible before the slot changes hands.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace ovo {
namespace lockfree {

template <typename T>
class queue
{
public:
    queue() = default;
    queue(const queue&) = delete;
    queue& operator=(const queue&) = delete;

    /** Makes room for `slots` slots of `blocksize` elements each and empties the queue (heads
        and balance 0, every element value-initialised). Negative figures, or a capacity that
        does not fit an int32, leave an empty queue of no capacity and return false. */
    bool resize(int32_t slots, int32_t blocksize)
    {
        bool ok = true;
        if (slots < 0 || blocksize < 0
            || int64_t(slots) * int64_t(blocksize) > int64_t(std::numeric_limits<int32_t>::max()))
        {
            slots = 0;
            blocksize = 0;
            ok = false;
        }
        std::vector<T> fresh(size_t(slots) * size_t(blocksize));
        data_.swap(fresh);
        capacity_ = slots * blocksize;
        blocksize_ = blocksize;
        read_head_ = 0;
        write_head_ = 0;
        balance_.store(0, std::memory_order_release);
        return ok;
    }

    /** Filled slots (reader side). */
    int32_t read_available() const
    {
        return blocksize_ > 0 ? balance_.load(std::memory_order_acquire) / blocksize_ : 0;
    }

    /** Free slots (writer side). */
    int32_t write_available() const
    {
        return blocksize_ > 0 ? (capacity_ - balance_.load(std::memory_order_acquire)) / blocksize_ : 0;
    }

    /** The slot at the write head (`blocksize` elements); only valid after write_available()
        reported a free slot. Null without capacity. */
    T* write_data() { return capacity_ > 0 ? data_.data() + write_head_ : nullptr; }

    /** Hands the slot at the write head to the reader. Only after a free slot was seen. */
    void write_commit()
    {
        write_head_ += blocksize_;
        if (write_head_ >= capacity_)
            write_head_ = 0;
        balance_.fetch_add(blocksize_, std::memory_order_acq_rel);
    }

    /** The slot at the read head; only valid after read_available() reported a filled slot.
        Null without capacity. */
    T* read_data() { return capacity_ > 0 ? data_.data() + read_head_ : nullptr; }
    const T* read_data() const { return capacity_ > 0 ? data_.data() + read_head_ : nullptr; }

    /** Gives the slot at the read head back to the writer. Only after a filled slot was seen. */
    void read_commit()
    {
        read_head_ += blocksize_;
        if (read_head_ >= capacity_)
            read_head_ = 0;
        balance_.fetch_sub(blocksize_, std::memory_order_acq_rel);
    }

    /** Record queues (block size 1): stores one element; false when full. */
    bool write(const T& value)
    {
        if (blocksize_ != 1 || write_available() < 1)
            return false;
        data_[size_t(write_head_)] = value;
        write_commit();
        return true;
    }

    bool write(T&& value)
    {
        if (blocksize_ != 1 || write_available() < 1)
            return false;
        data_[size_t(write_head_)] = std::move(value);
        write_commit();
        return true;
    }

    /** Record queues (block size 1): takes one element (moved out of its slot); false when
        empty, leaving `out` unchanged. */
    bool read(T& out)
    {
        if (blocksize_ != 1 || read_available() < 1)
            return false;
        out = std::move(data_[size_t(read_head_)]);
        read_commit();
        return true;
    }

    /** Elements per slot. */
    int32_t blocksize() const { return blocksize_; }
    /** Elements in all slots. */
    int32_t capacity() const { return capacity_; }
    /** Number of slots. */
    int32_t slots() const { return blocksize_ > 0 ? capacity_ / blocksize_ : 0; }

private:
    std::vector<T> data_;
    int32_t capacity_ = 0;
    int32_t blocksize_ = 0;
    // The heads live on their own cache lines so that the two sides do not slow each
    // other down through false sharing.
    alignas(64) int32_t read_head_ = 0;   // reader only
    alignas(64) int32_t write_head_ = 0;  // writer only
    alignas(64) std::atomic<int32_t> balance_{0};
};

} // namespace lockfree
} // namespace ovo
