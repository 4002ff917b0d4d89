#pragma once
// One frame of an encoded block as sent or received: a call argument, never stored.

#include <cstdint>

namespace ovo {

struct data_packet
{
    int32_t sequence = 0;        // block number
    double samplerate = 0;       // block rate as the source measured it; 0 = not given
    int32_t channel = -1;        // channel onset at the sink; negative = not given
    int32_t totalsize = 0;       // bytes of the whole encoded block
    int32_t nframes = 0;         // frames the block was cut into
    int32_t frame = 0;           // index of this frame
    const char* data = nullptr;  // this frame's bytes
    int32_t size = 0;
};

} // namespace ovo
