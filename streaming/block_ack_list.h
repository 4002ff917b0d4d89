#pragma once
// ovo::block_ack_list: a sink's resend state per block sequence, in an open-addressing hash
// table (linear probing, removed entries kept as tombstones and reused).
//
// Threads: a sink's receive thread under its source descriptor's lock. Owned inline by a
// source descriptor. Allocates at construction and when the table grows (receive thread only).
//
// Sequences -1 and -2 mark free and removed entries and cannot be stored; `get` refuses them.
// Any other int32, negative or huge, is handled (the table index is computed unsigned).

#include "block_ack.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovo {

class block_ack_list
{
public:
    static constexpr int32_t initial_capacity = 16;
    /** The table does not grow beyond this; when it is that large and full, `get` fails. */
    static constexpr int32_t max_capacity = int32_t(1) << 20;

    block_ack_list();
    block_ack_list(const block_ack_list&) = delete;
    block_ack_list& operator=(const block_ack_list&) = delete;

    /** The entry for `sequence`, created with count = limit and no request time when missing.
        Null for the marker values -1 and -2 (and when a table of max_capacity is full). The
        pointer is valid until the next `get` (which may grow the table). */
    block_ack* get(int32_t sequence);

    /** The entry for `sequence` if there is one (never creates), else null. */
    block_ack* find(int32_t sequence);
    const block_ack* find(int32_t sequence) const;

    /** Removes the entry for `sequence`; false when there is none. */
    bool remove(int32_t sequence);

    /** When the oldest live sequence is below `sequence`: removes every live entry below it
        and oldest becomes `sequence`. */
    void remove_before(int32_t sequence);

    /** Every entry free, counts 0, oldest INT32_MAX; capacity kept. */
    void clear();

    /** The request count that entries created from now on start with. */
    void set_limit(int32_t n) { limit_ = n; }
    int32_t limit() const { return limit_; }

    /** Live entries. */
    int32_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    /** Tombstones (removed entries not yet reused). */
    int32_t deleted() const { return deleted_; }
    int32_t capacity() const { return int32_t(table_.size()); }
    /** Lower bound of the live sequences; INT32_MAX when empty. */
    int32_t oldest() const { return oldest_; }

private:
    int32_t probe_find(int32_t sequence) const;
    void rebuild(size_t capacity);
    static void place(std::vector<block_ack>& table, const block_ack& entry);

    std::vector<block_ack> table_;
    int32_t used_ = 0;
    int32_t deleted_ = 0;
    int32_t oldest_;
    int32_t limit_ = 0;
};

} // namespace ovo
