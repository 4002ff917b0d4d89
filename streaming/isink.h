#pragma once
// ovo::isink: the audio sink as its owner sees it, plus the C entry points that create and
// destroy one. A sink receives the streams of any number of remote sources, keeps one source
// descriptor per remote source and mixes all of them into its output on every audio block; it
// owns no socket and no thread.
//
// Threads: `process` audio thread; `send` send thread; `handle_message` receive thread;
// `events_available` and `handle_events` event thread; `setup`, the invitations and the
// options the control thread (source option 16 may also be read on the audio thread).
// Owner: whoever called ovo_sink_new, through a sink_ptr.

#include "ovo_format.h"
#include "ovo_stream.h"
#include "time_tag.h"

#include <cstdint>
#include <memory>

namespace ovo {

/** The sink interface. The virtual operations are in a fixed slot order; there is no virtual
    destructor: an instance is destroyed only by ovo_sink_free (the deleter). Every operation
    returns 1 for success and 0 for nothing done or failure, unless noted. */
class isink
{
public:
    /** Destroys a sink through ovo_sink_free. */
    struct deleter
    {
        void operator()(isink* sink) const;
    };

    isink(const isink&) = delete;
    isink& operator=(const isink&) = delete;

    /** 0. Output rate, block size and channel count; 0 (nothing changed) unless all three
        are above 0. Every source stream restarts. Messages are ignored until this succeeded. */
    virtual int32_t setup(int32_t samplerate, int32_t blocksize, int32_t nchannels) = 0;

    /** 1. Asks the source `id` at `endpoint` to stream to us (adds its descriptor if needed). */
    virtual int32_t invite_source(void* endpoint, int32_t id, ovo_send_fn fn) = 0;
    /** 2. Asks a known source to stop streaming to us; 0 when it is unknown. */
    virtual int32_t uninvite_source(void* endpoint, int32_t id, ovo_send_fn fn) = 0;
    /** 3. Asks every known source to stop. */
    virtual int32_t uninvite_all() = 0;

    /** 4. One datagram from `endpoint` (answers go out through `fn`). */
    virtual int32_t handle_message(const char* data, int32_t size, void* endpoint, ovo_send_fn fn) = 0;

    /** 5. One send pass: format and codec-change requests, resend requests, ping replies,
        invitations. 1 when anything but resend requests went out. */
    virtual int32_t send() = 0;

    /** 6. One audio block into `nsamples` samples of each of the sink's channels (channel
        pointers), with the block's time tag. 1 when at least one source produced audio; with
        0 the channels are left untouched. */
    virtual int32_t process(float* const* data, int32_t nsamples, time_tag t) = 0;

    /** 7. 1 when any source descriptor has a queued event. */
    virtual int32_t events_available() = 0;
    /** 8. Hands each descriptor's queued events to `fn` in one call per descriptor; returns
        the total (it stops after the descriptor at which the total exceeds 1000). */
    virtual int32_t handle_events(ovo_eventhandler fn, void* user) = 0;

    /** 9, 10. Sink options by number (ovo_option_*), the value behind `ptr`. */
    virtual int32_t set_option(int32_t option, void* ptr, int32_t size) = 0;
    virtual int32_t get_option(int32_t option, void* ptr, int32_t size) = 0;

    /** 11. Asks a known source for another codec, block size or codec settings; `format` is
        a whole codec format record (ovo_format_pcm, ovo_format_opus ...) headed by an
        ovo_format. */
    virtual int32_t request_source_codec_change(void* endpoint, int32_t id, ovo_format& format) = 0;

    /** 12, 13. Options of one source stream (reset; format, fill ratio, format user data). */
    virtual int32_t set_sourceoption(void* endpoint, int32_t id, int32_t option, void* ptr, int32_t size) = 0;
    virtual int32_t get_sourceoption(void* endpoint, int32_t id, int32_t option, void* ptr, int32_t size) = 0;

protected:
    isink() = default;
    ~isink() = default;  // not virtual: only ovo_sink_free destroys a sink
};

/** The owner's handle of a sink. */
using sink_ptr = std::unique_ptr<isink, isink::deleter>;

} // namespace ovo

extern "C" {

/** A new sink with the given id: default options, not set up, no sources. */
ovo::isink* ovo_sink_new(int32_t id);

/** Destroys a sink made by ovo_sink_new and every source descriptor it holds (null does
    nothing). */
void ovo_sink_free(ovo::isink* sink);

} // extern "C"

namespace ovo {

inline void isink::deleter::operator()(isink* sink) const { ovo_sink_free(sink); }

/** ovo_sink_new wrapped in its owning handle. */
inline sink_ptr make_sink(int32_t id) { return sink_ptr(ovo_sink_new(id)); }

} // namespace ovo
