#pragma once
// ovo::net::slip_decoder: turns the bytes of a SLIP-framed TCP stream back into packets.
//
// Incremental: bytes are handed over as they arrive, in pieces of any size, and every frame
// whose closing END has arrived is passed on at once. It keeps no undecoded bytes, only the
// frame being decoded, so a frame split over many reads costs no re-decoding and a sender
// can never fill a buffer until the decoder wedges:
//   - END bytes ahead of a frame are skipped (empty frames are ignored);
//   - ESC ESC_END gives END, ESC ESC_ESC gives ESC, ESC before END ends the frame (the ESC is
//     dropped), ESC before any other byte gives that byte;
//   - only the first max_frame_size decoded bytes of a frame are kept; the rest of it is
//     dropped up to the next END, which resynchronises the stream after an over-long frame;
//   - a frame with at least one decoded byte goes to the handler, flagged when it was cut.
// Threads: one thread at a time (the connection's receiving thread). Owner: the connection.

#include "slip.h"

#include <cstddef>
#include <type_traits>

namespace ovo::net {

class slip_decoder
{
public:
    static constexpr size_t max_frame_size = 4096;

    slip_decoder() = default;
    slip_decoder(const slip_decoder&) = delete;
    slip_decoder& operator=(const slip_decoder&) = delete;

    /** Decodes `size` bytes. For each complete frame calls
        `on_frame(const char* data, size_t size, bool truncated)`; the bytes are valid only
        during the call. When the handler returns bool, false stops decoding at once: the rest
        of `data` is dropped (the handler's connection has closed). Returns the bytes consumed. */
    template <class OnFrame>
    size_t feed(const char* data, size_t size, OnFrame&& on_frame)
    {
        for (size_t i = 0; i < size; ++i)
        {
            const auto c = static_cast<unsigned char>(data[i]);
            if (c == slip::end)
            {
                // Ends the frame; an ESC right before it is dropped.
                const size_t length = length_;
                const bool truncated = truncated_;
                length_ = 0;
                escape_ = false;
                truncated_ = false;
                if (length == 0)
                    continue;
                if constexpr (std::is_same_v<decltype(on_frame(frame_, length, truncated)), bool>)
                {
                    if (!on_frame(frame_, length, truncated))
                        return i + 1;
                }
                else
                    on_frame(frame_, length, truncated);
                continue;
            }
            unsigned char out = c;
            if (escape_)
            {
                escape_ = false;
                if (c == slip::esc_end)
                    out = slip::end;
                else if (c == slip::esc_esc)
                    out = slip::esc;
            }
            else if (c == slip::esc)
            {
                escape_ = true;
                continue;
            }
            if (length_ < max_frame_size)
                frame_[length_++] = char(out);
            else
                truncated_ = true;
        }
        return size;
    }

    /** Forgets the frame in progress. */
    void reset()
    {
        length_ = 0;
        escape_ = false;
        truncated_ = false;
    }

    /** Decoded bytes of the frame in progress. */
    size_t pending() const { return length_; }

private:
    char frame_[max_frame_size];  // left uninitialised: only the first length_ bytes count
    size_t length_ = 0;
    bool escape_ = false;
    bool truncated_ = false;
};

} // namespace ovo::net
