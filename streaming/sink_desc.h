#pragma once
// ovo::sink_desc: one entry of a source's sink list: where the sink is (its endpoint and id,
// or ovo_id_wildcard for every sink at that address) and what the source keeps per sink.
//
// Threads: entries are added and removed by the control thread under the source's sink lock
// for writing; every other thread reads them under the sink lock for reading and changes only
// the atomic fields (the receive thread the protocol flags, the send thread the format request,
// the control thread the channel onset). Owner: the source's sink list.

#include "endpoint.h"
#include "ovo_protocol.h"

#include <atomic>
#include <cstdint>

namespace ovo {

class sink_desc
{
public:
    sink_desc(void* address, ovo_send_fn fn, int32_t id) : ep(address, fn, id) {}
    sink_desc(const sink_desc&) = delete;
    sink_desc& operator=(const sink_desc&) = delete;

    bool is_wildcard() const { return ep.id == ovo_id_wildcard; }

    /** True for the entry that answers for sink `id` at `address`: same address (by identity)
        and that id or the wildcard. */
    bool matches(const void* address, int32_t id) const
    {
        return ep.address == address && (ep.id == id || is_wildcard());
    }

    const endpoint ep;                        // address, send function, sink id
    std::atomic<int16_t> channel_onset{0};    // first sink channel for our channels
    std::atomic<bool> format_request{true};   // the sink still has to get our format
    std::atomic<uint8_t> protocol_flags{0};   // the sink's flags (bit 0: compact data)
};

} // namespace ovo
