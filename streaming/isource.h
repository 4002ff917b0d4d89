#pragma once
// ovo::isource: the audio source as its owner sees it, plus the C entry points that create and
// destroy one. A source takes audio blocks on the audio thread, encodes them and streams them
// to any number of sinks; it owns no socket and no thread.
//
// Threads: `process` audio thread; `send` send thread; `handle_message` receive thread;
// `events_available` and `handle_events` event thread; `setup`, the sink list and the options
// the control thread. Owner: whoever called ovo_source_new, through a source_ptr.

#include "ovo_stream.h"
#include "time_tag.h"

#include <cstdint>
#include <memory>

namespace ovo {

/** The source interface. The virtual operations are in a fixed slot order; there is no
    virtual destructor: an instance is destroyed only by ovo_source_free (the deleter). */
class isource
{
public:
    /** Destroys a source through ovo_source_free. */
    struct deleter
    {
        void operator()(isource* source) const;
    };

    isource(const isource&) = delete;
    isource& operator=(const isource&) = delete;

    /** Rate, block size and channel count of the audio `process` will get; false (nothing
        changed) unless all three are above 0. Reconfigures the stream. */
    virtual bool setup(int32_t samplerate, int32_t blocksize, int32_t nchannels) = 0;

    /** Sink list: id ovo_id_wildcard means every sink at that address. */
    virtual bool add_sink(void* address, int32_t id, ovo_send_fn fn) = 0;
    virtual bool remove_sink(void* address, int32_t id) = 0;
    virtual void remove_all() = 0;

    /** One datagram from `address` (answers go out through `fn`): 1 when it was addressed to
        this source (also when it was then ignored), else 0. */
    virtual int32_t handle_message(const char* data, int32_t size, void* address, ovo_send_fn fn) = 0;

    /** Announces formats, encodes and sends queued blocks, serves resends, pings; true when
        any of these had something to send. */
    virtual bool send() = 0;

    /** One audio block: `nchannels` channel pointers of `nframes` samples each and the
        block's time tag. False when idle, without a usable format or when the block was
        dropped. */
    virtual bool process(const float* const* data, int32_t nframes, time_tag t) = 0;

    virtual bool events_available() = 0;
    /** Hands every queued event to `fn` in one call; returns the count (0: fn not called). */
    virtual int32_t handle_events(ovo_eventhandler fn, void* user) = 0;

    /** Options by number (ovo_option_*); `size` matters only for the format user data. */
    virtual bool set_option(int32_t option, void* ptr, int32_t size) = 0;
    virtual bool get_option(int32_t option, void* ptr, int32_t size) = 0;

    /** Options of one sink entry (channel onset, protocol flags). */
    virtual bool set_sinkoption(void* address, int32_t id, int32_t option, void* ptr, int32_t size) = 0;
    virtual bool get_sinkoption(void* address, int32_t id, int32_t option, void* ptr, int32_t size) = 0;

protected:
    isource() = default;
    ~isource() = default;  // not virtual: only ovo_source_free destroys a source
};

/** The owner's handle of a source. */
using source_ptr = std::unique_ptr<isource, isource::deleter>;

} // namespace ovo

extern "C" {

/** A new idle source with the given id: default options, no format, no sinks. */
ovo::isource* ovo_source_new(int32_t id);

/** Destroys a source made by ovo_source_new (null does nothing). */
void ovo_source_free(ovo::isource* source);

} // extern "C"

namespace ovo {

inline void isource::deleter::operator()(isource* source) const { ovo_source_free(source); }

/** ovo_source_new wrapped in its owning handle. */
inline source_ptr make_source(int32_t id) { return source_ptr(ovo_source_new(id)); }

} // namespace ovo
