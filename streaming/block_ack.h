#pragma once
// ovo::block_ack: one entry of a sink's resend bookkeeping (see block_ack_list): the block's
// sequence, the resend requests it has left and when the last one went out.
//
// Threads and owner: those of the block_ack_list that holds it.

#include <cstdint>

namespace ovo {

struct block_ack
{
    static constexpr int32_t empty = -1;        // sequence of a free entry
    static constexpr int32_t deleted = -2;      // sequence of a removed entry
    static constexpr double no_request = -1e9;  // timestamp when no request was sent yet

    int32_t sequence = empty;
    int32_t count = 0;           // resend requests left
    double timestamp = no_request; // sink time of the last request (seconds)
};

} // namespace ovo
