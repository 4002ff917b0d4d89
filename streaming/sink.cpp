/*
 * Receives audio streams from remote sources and mixes them into one output, leaving the
 * per-stream work to one source_desc per source. handle_message checks a datagram's address and
 * passes it to a handler by kind, which finds the descriptor and hands the content over; format
 * and data messages, like invite_source, may add one through find_or_add_source. send,
 * handle_events and process each walk the same linked list and give the descriptors their turn.
 * Walking it without a lock works because a node is complete before it becomes the head and stays
 * until the destructor. Until setup succeeds, handle_message and process return 0.
 */
#include "sink.h"

#include "codec.h"
#include "log.h"
#include "ovo_protocol.h"
#include "protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

namespace ovo {

namespace {

/** A string from the network, made safe for one diagnostic line. */
std::string printable(const char* text)
{
    if (text == nullptr)
        return std::string();
    // Control characters become '?', so "pcm\n" gives "pcm?" and a name cannot break the log line.
    // The result is cut at 64 characters; bytes from 0x80 up pass unchanged.
    std::string out;
    for (size_t i = 0; text[i] != 0 && i < 64; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    return out;
}

/** True when the datagram starts like one of our addresses ("/ovo/src", "/ovo/sink"): then
    ovo_parse_pattern has already said what is wrong with its id. */
bool pattern_reported(const char* data, int32_t size)
{
    // 8 is the length of "/ovo/src", the shorter of the two addresses, so both comparisons up to
    // the source test stay within the datagram.
    if (size < 8 || std::memcmp(data, ovo_msg_domain, ovo_msg_domain_len) != 0)
        return false;
    if (std::memcmp(data + ovo_msg_domain_len, ovo_msg_source, ovo_msg_source_len) == 0)
        return true;
    // "/ovo/sink" is one byte longer, so the size is tested again before the comparison reads the
    // ninth byte.
    return size >= 9 && std::memcmp(data + ovo_msg_domain_len, ovo_msg_sink, ovo_msg_sink_len) == 0;
}

// Copies with memcpy, so ptr needs no alignment. A size above four bytes is accepted and the rest
// ignored; on failure value keeps what it had.
bool read_int(const void* ptr, int32_t size, int32_t& value)
{
    if (ptr == nullptr || size < int32_t(sizeof(int32_t)))
        return false;
    std::memcpy(&value, ptr, sizeof value);
    return true;
}

// The counterpart of read_int: nothing is written when the room is too small, which lets
// get_option fall back to a one-byte form for the protocol flags.
bool write_int(void* ptr, int32_t size, int32_t value)
{
    if (ptr == nullptr || size < int32_t(sizeof(int32_t)))
        return false;
    std::memcpy(ptr, &value, sizeof value);
    return true;
}

// Shared by the parse failures, the range checks on formats and the catch block, so the word
// "exception" in the log does not mean that one was thrown.
void report_malformed(const char* text)
{
    log_line(std::string("ovo_sink: exception in handle_message: ") + text);
}

} // namespace

sink::sink(int32_t id) : id_(id) {}

// No other thread may still be using the sink: walkers hold plain pointers into the list, and
// nothing counts them.
sink::~sink()
{
    source_count_.store(0, std::memory_order_release);
    source_desc* d = sources_.exchange(nullptr, std::memory_order_acq_rel);
    while (d != nullptr)
    {
        // The link lives inside the descriptor, so it has to be read before the delete.
        source_desc* next = d->next_in_list;
        delete d;
        d = next;
    }
}

//==== descriptor list =========================================================================

source_desc* sink::find_source(void* endpoint, int32_t id) const
{
    // The acquire load pairs with the release store in find_or_add_source, so a descriptor seen
    // here is fully built. The pointer returned stays valid for as long as the sink, since nothing
    // is unlinked earlier.
    for (source_desc* d = sources_.load(std::memory_order_acquire); d != nullptr; d = d->next_in_list)
        if (d->matches(endpoint, id))
            return d;
    return nullptr;
}

// Matches the sender and the stream instance instead of the source id, for messages that carry no
// id. New descriptors go in at the head, so if two match, the one added last wins.
source_desc* sink::find_source_by_salt(void* endpoint, int32_t salt) const
{
    for (source_desc* d = sources_.load(std::memory_order_acquire); d != nullptr; d = d->next_in_list)
        if (d->endpoint() == endpoint && d->salt() == salt)
            return d;
    return nullptr;
}

source_desc* sink::find_or_add_source(void* endpoint, int32_t id, ovo_send_fn fn, int32_t salt, bool format_request,
                                      bool* created)
{
    *created = false;
    // Callers may have searched without the mutex, and another thread may have added the same
    // source since. Searching again under it makes search and insertion one step, so a source gets
    // one descriptor. An existing one is returned as it is: fn, salt and format_request count only
    // on creation.
    std::lock_guard<std::mutex> guard(add_mutex_);
    if (source_desc* d = find_source(endpoint, id))
        return d;
    // Lowering the limit removes nothing: with 64 sources and a new limit of 10, the 64 stay and
    // only further ones are refused.
    const int32_t limit = max_sources_.load(std::memory_order_relaxed);
    if (source_count_.load(std::memory_order_relaxed) >= limit)
    {
        // The flag is not cleared again, so a sink logs this once in its life, however many
        // sources it turns away.
        if (!refused_logged_.exchange(true))
            log_line("ovo_sink: source limit of " + std::to_string(limit) + " reached, new sources are refused");
        return nullptr;
    }
    auto* d = new source_desc(endpoint, fn, id, salt);
    d->set_protocol_flags(protocol_flags());
    if (format_request)
        d->request_format();
    // The link and the flags are set before the store below makes the descriptor visible; a walker
    // could otherwise follow an unset link. A plain store is enough instead of a compare-and-swap,
    // because add_mutex_ keeps other writers of the head out.
    d->next_in_list = sources_.load(std::memory_order_relaxed);
    sources_.store(d, std::memory_order_release);
    source_count_.fetch_add(1, std::memory_order_release);
    *created = true;
    return d;
}

// The descriptors get the sink itself and read its settings from there, so callers store the new
// values first.
void sink::update_all_sources()
{
    for (source_desc* d = sources_.load(std::memory_order_acquire); d != nullptr; d = d->next_in_list)
        d->update(*this);
}

std::vector<source_desc::snapshot> sink::snapshot() const
{
    std::vector<source_desc::snapshot> out;
    for (source_desc* d = sources_.load(std::memory_order_acquire); d != nullptr; d = d->next_in_list)
        out.push_back(d->get_snapshot());
    return out;
}

//==== control thread ==========================================================================

int32_t sink::setup(int32_t samplerate, int32_t blocksize, int32_t nchannels)
{
    // Everything is checked before anything is stored, so a refused call leaves the earlier setup
    // working.
    if (samplerate <= 0 || blocksize <= 0 || nchannels <= 0 || blocksize > max_blocksize || nchannels > max_channels)
        return 0;
    // The sample rate is stored last of the three because handle_message takes a rate of 0 as "not
    // set up": a thread that sees the first nonzero rate also sees the channel count and block
    // size.
    nchannels_.store(nchannels, std::memory_order_release);
    blocksize_.store(blocksize, std::memory_order_release);
    // One run of blocksize samples per channel: 256 samples and 2 channels give 512 floats. This
    // may reallocate the memory process writes to, so the two must not overlap.
    output_buffer_.assign(size_t(blocksize) * size_t(nchannels), 0.0f);
    samplerate_.store(samplerate, std::memory_order_release);
    timer_.reset();
    update_all_sources();
    return 1;
}

int32_t sink::invite_source(void* endpoint, int32_t id, ovo_send_fn fn)
{
    bool created = false;
    // An unknown source gets a descriptor before it has sent anything, with salt 0 for now;
    // apply_format receives the real salt with the format. For a known source fn is ignored.
    source_desc* d = find_or_add_source(endpoint, id, fn, 0, false, &created);
    if (d == nullptr)
        return 0;
    d->request_invitation(source_desc::invite_request);
    return 1;
}

// Unlike invite_source this adds nothing, so an unknown source gives 0. The descriptor stays in
// the list and still counts towards the source limit.
int32_t sink::uninvite_source(void* endpoint, int32_t id, ovo_send_fn)
{
    source_desc* d = find_source(endpoint, id);
    if (d == nullptr)
        return 0;
    d->request_invitation(source_desc::uninvite_request);
    return 1;
}

int32_t sink::uninvite_all()
{
    for (source_desc* d = sources_.load(std::memory_order_acquire); d != nullptr; d = d->next_in_list)
        d->request_invitation(source_desc::uninvite_request);
    return 1;
}

// Returns 1 when the option was taken and 0 for a missing or short value or an unknown option.
// Numbers out of range are mostly moved to the nearest limit, not refused.
int32_t sink::set_option(int32_t option, void* ptr, int32_t size)
{
    int32_t v = 0;
    switch (option)
    {
    case ovo_option_id:
        if (!read_int(ptr, size, v))
            return 0;
        // exchange stores the new id and yields the old one, so setting the same id again does not
        // disturb the running streams.
        if (v != id_.exchange(v))
        {
            update_all_sources();
            timer_.reset();
        }
        return 1;
    case ovo_option_reset:
        update_all_sources();
        timer_.reset();
        return 1;
    case ovo_option_buffer_time:
        if (!read_int(ptr, size, v))
            return 0;
        // A negative time counts as 0. As with the id, the descriptors are updated only when the
        // value really changes.
        v = std::max(v, int32_t(0));
        if (v != buffer_ms_.exchange(v))
            update_all_sources();
        return 1;
    case ovo_option_dynamic_resampling:
        if (!read_int(ptr, size, v))
            return 0;
        // process only tests this for nonzero: -1 becomes 0 and turns resampling off, and a
        // positive number turns it on.
        dynamic_resampling_.store(std::max(v, int32_t(0)));
        return 1;
    case ovo_option_dll_bandwidth:
    {
        if (ptr == nullptr || size < int32_t(sizeof(float)))
            return 0;
        float f = 0;
        std::memcpy(&f, ptr, sizeof f);
        // NaN and infinities become 0 here, before std::min, so an infinite value ends up as 0 and
        // not 1. Finite values above 1 become 1.
        if (!std::isfinite(f) || f < 0)
            f = 0;
        dll_bandwidth_.store(std::min(f, 1.0f));
        // process hands the bandwidth to the filter only through dll_.setup, which it calls when
        // the timer's update returns false; storing the number alone does not reach a running
        // filter.
        timer_.reset();
        return 1;
    }
    case ovo_option_packet_size:
        if (!read_int(ptr, size, v))
            return 0;
        // The upper limit is the size of the buffer that send() lends to the descriptors. A value
        // outside the range is corrected and logged, and the call still returns 1.
        if (v < 64)
        {
            log_line("packet size too small! setting to 64");
            v = 64;
        }
        else if (v > ovo_message_buffer_size)
        {
            log_line("packet size too large! setting to " + std::to_string(ovo_message_buffer_size));
            v = ovo_message_buffer_size;
        }
        packet_size_.store(v);
        return 1;
    case ovo_option_resend_limit:
        if (!read_int(ptr, size, v))
            return 0;
        resend_limit_.store(std::max(v, int32_t(0)));
        return 1;
    case ovo_option_resend_interval:
        if (!read_int(ptr, size, v))
            return 0;
        // Given in milliseconds and kept in seconds: 10 becomes 0.01.
        resend_interval_.store(float(std::max(v, int32_t(0))) * 0.001f);
        return 1;
    case ovo_option_resend_max_frames:
        if (!read_int(ptr, size, v))
            return 0;
        resend_max_frames_.store(std::max(v, int32_t(1)));
        return 1;
    case ovo_option_protocol_flags:
        if (ptr == nullptr || size < 1)
            return 0;
        // Reads one byte, whatever the size, so the value is 0 to 255. find_or_add_source copies
        // it into descriptors created later; nothing is passed to those already in the list.
        protocol_flags_.store(int32_t(*static_cast<const unsigned char*>(ptr)));
        return 1;
    case ovo_option_max_sources:
        if (!read_int(ptr, size, v))
            return 0;
        max_sources_.store(std::clamp(v, int32_t(1), max_max_sources));
        return 1;
    default:
        log_line("ovo_sink: unsupported option " + std::to_string(option));
        return 0;
    }
}

int32_t sink::get_option(int32_t option, void* ptr, int32_t size)
{
    switch (option)
    {
    case ovo_option_id:
        return write_int(ptr, size, id()) ? 1 : 0;
    case ovo_option_buffer_time:
        return write_int(ptr, size, buffer_ms()) ? 1 : 0;
    case ovo_option_dll_bandwidth:
    {
        if (ptr == nullptr || size < int32_t(sizeof(float)))
            return 0;
        const float f = dll_bandwidth_.load();
        std::memcpy(ptr, &f, sizeof f);
        return 1;
    }
    case ovo_option_packet_size:
        return write_int(ptr, size, packet_size()) ? 1 : 0;
    case ovo_option_resend_limit:
        return write_int(ptr, size, resend_limit()) ? 1 : 0;
    case ovo_option_resend_interval:
        // Computed in float, so that what was set in whole ms reads back the same.
        return write_int(ptr, size, int32_t(1000.0f * resend_interval())) ? 1 : 0;
    case ovo_option_resend_max_frames:
        return write_int(ptr, size, resend_max_frames()) ? 1 : 0;
    case ovo_option_protocol_flags:
        // A caller with room for four bytes gets a full integer; one with one to three bytes gets
        // a single byte, the form set_option reads.
        if (write_int(ptr, size, protocol_flags()))
            return 1;
        if (ptr == nullptr || size < 1)
            return 0;
        *static_cast<unsigned char*>(ptr) = static_cast<unsigned char>(protocol_flags());
        return 1;
    case ovo_option_max_sources:
        return write_int(ptr, size, max_sources_.load()) ? 1 : 0;
    default:
        log_line("ovo_sink: unsupported option " + std::to_string(option));
        return 0;
    }
}

int32_t sink::request_source_codec_change(void* endpoint, int32_t id, ovo_format& format)
{
    source_desc* d = find_source(endpoint, id);
    if (d == nullptr)
        return 0;
    const codec* c = find_codec(format.codec);
    if (c == nullptr)
    {
        log_line("codec '" + printable(format.codec) + "' not supported!");
        return 1;
    }
    char settings[ovo_max_settings_size];
    // The codec's own settings travel as bytes beside the common fields in head. A negative length
    // means the codec could not write them, and the source is asked for nothing.
    const int32_t n = c->write_format(format, settings, ovo_max_settings_size);
    if (n < 0)
        return 0;
    // The name must outlive the caller's record: the codec table's is static.
    const ovo_format head{ c->name(), format.nchannels, format.samplerate, format.blocksize };
    d->request_codec_change(head, settings, n);
    return 1;
}

int32_t sink::set_sourceoption(void* endpoint, int32_t id, int32_t option, void*, int32_t)
{
    source_desc* d = find_source(endpoint, id);
    if (d == nullptr)
        return 0;
    // Reset is the one option handled per source, and it uses neither the pointer nor the size.
    if (option == ovo_option_reset)
    {
        d->update(*this);
        return 1;
    }
    log_line("ovo_sink: unsupported source option " + std::to_string(option));
    return 0;
}

int32_t sink::get_sourceoption(void* endpoint, int32_t id, int32_t option, void* ptr, int32_t size)
{
    source_desc* d = find_source(endpoint, id);
    if (d == nullptr)
        return 0;
    switch (option)
    {
    case ovo_option_format:
        // Room for the whole ovo_format_storage is required, not just for the ovo_format header.
        if (ptr == nullptr || size < int32_t(sizeof(ovo_format_storage)))
            return 0;
        return d->get_format(*static_cast<ovo_format_storage*>(ptr)) ? 1 : 0;
    case ovo_option_buffer_fill_ratio:
    {
        // Also read on the audio thread: an atomic, no lock, no log.
        if (ptr == nullptr || size < int32_t(sizeof(float)))
            return 0;
        const float f = d->fill_ratio();
        std::memcpy(ptr, &f, sizeof f);
        return 1;
    }
    case ovo_option_format_userdata:
        // Passes on the descriptor's own result instead of 1 or 0, and leaves checking ptr and
        // size to it.
        return d->get_userdata(static_cast<char*>(ptr), size);
    default:
        log_line("ovo_sink: unsupported source option " + std::to_string(option));
        return 0;
    }
}

//==== receive thread ==========================================================================

int32_t sink::handle_message(const char* data, int32_t size, void* endpoint, ovo_send_fn fn)
{
    if (samplerate() == 0 || data == nullptr || size <= 0)
        return 0;  // not set up: nothing is parsed
    try
    {
        int32_t type = 0;
        int32_t id = 0;
        const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
        if (offset == 0)
        {
            // Logs only what ovo_parse_pattern has not reported already, so a bad datagram does
            // not produce two lines.
            if (!pattern_reported(data, size))
                log_line("not an OvO message!");
            return 0;
        }
        if (type != ovo_type_sink)
        {
            log_line("not a sink message!");
            return 0;
        }
        // Has to come before the id check: a compact message names no sink, so there is no id to
        // compare.
        if (offset == ovo_msg_compact_len)
            return handle_compact_message(data, size, endpoint);
        // A sink with id 3 takes messages for 3 and for the wildcard.
        if (id != ovo_id_wildcard && id != this->id())
        {
            log_line("wrong sink ID!");
            return 0;
        }
        switch (protocol::kind_of(data, size, offset))
        {
        case protocol::message_kind::format:
            return handle_format_message(data, size, endpoint, fn);
        case protocol::message_kind::data:
            return handle_data_message(data, size, endpoint, fn);
        case protocol::message_kind::ping:
            return handle_ping_message(data, size, endpoint);
        default:
            log_line("unknown message " + protocol::printable_rest(data, size, offset));
            return 0;
        }
    }
    catch (const std::exception& e)
    {
        // Only running out of memory can get here; the message is dropped.
        report_malformed(e.what());
        return 0;
    }
}

// The checks run from cheap to costly, and the descriptor list is touched only after all have
// passed. A refused format therefore neither changes a stream nor uses up a place under the source
// limit.
int32_t sink::handle_format_message(const char* data, int32_t size, void* endpoint, ovo_send_fn fn)
{
    const auto msg = protocol::parse_format(data, size);
    if (!msg)
    {
        report_malformed(msg.text);
        return 0;
    }
    if (msg->id < 0)
    {
        log_line(std::string("bad ID for ") + ovo_msg_format + " message");
        return 0;
    }
    if (!ovo_check_version(msg->version))
    {
        log_line("ovo_sink: source version not supported");
        return 0;
    }
    const ovo_format& head = msg->head;
    // Both ends are allowed: 8000 and 192000 pass, 7999 does not. The block size has only an upper
    // limit here; zero or less is caught further down through the decoder.
    if (head.samplerate < min_format_samplerate || head.samplerate > max_format_samplerate)
    {
        report_malformed("sample rate out of range");
        return 0;
    }
    if (head.blocksize > max_format_blocksize)
    {
        report_malformed("block size out of range");
        return 0;
    }
    const codec* c = find_codec(head.codec);
    if (c == nullptr)
    {
        log_line("codec '" + printable(head.codec) + "' not supported!");
        return 0;
    }
    // A fresh decoder takes the format before anything of the stream changes, so that a
    // format the codec refuses leaves the stream as it was.
    std::unique_ptr<decoder> dec = c->create_decoder();
    if (!dec)
        return 0;
    // The decoder's own values are tested after it has read the format, since it is the decoder
    // that goes on to serve the stream.
    if (dec->read_format(head, msg->settings, msg->settings_size) < 0 || dec->blocksize() <= 0
        || dec->samplerate() <= 0 || dec->nchannels() <= 0)
        return 0;

    bool created = false;
    source_desc* d = find_or_add_source(endpoint, msg->id, fn, msg->salt, false, &created);
    if (d == nullptr)
        return 0;
    // Ownership of the decoder moves to the descriptor. The salt is passed again because
    // find_or_add_source uses it only for a new descriptor, while a known source may be starting a
    // new stream instance.
    d->apply_format(*this, msg->salt, ovo_version_flags(msg->version), std::move(dec), msg->userdata,
                    msg->userdata_size);
    return 1;
}

int32_t sink::handle_data_message(const char* data, int32_t size, void* endpoint, ovo_send_fn fn)
{
    const auto msg = protocol::parse_data(data, size);
    if (!msg)
    {
        report_malformed(msg.text);
        return 0;
    }
    if (msg->id < 0)
    {
        log_line(std::string("bad ID for ") + ovo_msg_data + " message");
        return 0;
    }
    // The usual path: a known source is found without taking add_mutex_.
    if (source_desc* d = find_source(endpoint, msg->id))
        return d->handle_data(*this, msg->salt, msg->packet);
    // An unknown source: keep a descriptor and ask it for its format; the frame is dropped.
    bool created = false;
    // The result is not needed: whether the source was added or refused at the limit, this frame
    // is lost. Once added, its next frame takes the path above.
    find_or_add_source(endpoint, msg->id, fn, msg->salt, true, &created);
    return 0;
}

// Never adds a descriptor, since there is no source id to file it under.
int32_t sink::handle_compact_message(const char* data, int32_t size, void* endpoint)
{
    const auto msg = protocol::parse_compact(data, size);
    if (!msg)
    {
        report_malformed(msg.text);
        return 0;
    }
    // The compact form carries no ids: the stream is the sender's with this salt, or none.
    source_desc* d = find_source_by_salt(endpoint, msg->salt);
    if (d == nullptr)
    {
        // A stream instance whose format never came (the first, or a new one after a format
        // change): the compact form names no source, so every source of that sender is asked
        // for its format again, now and then.
        for (source_desc* o = sources_.load(std::memory_order_acquire); o != nullptr; o = o->next_in_list)
            if (o->endpoint() == endpoint)
                o->note_undecodable_block();
        return 0;
    }
    return d->handle_data(*this, msg->salt, msg->packet);
}

int32_t sink::handle_ping_message(const char* data, int32_t size, void* endpoint)
{
    const auto msg = protocol::parse_ping(data, size);
    if (!msg)
    {
        report_malformed(msg.text);
        return 0;
    }
    if (msg->id < 0)
    {
        log_line(std::string("bad ID for ") + ovo_msg_ping + " message");
        return 0;
    }
    // A ping from an unknown source is logged and dropped; unlike a data message it does not
    // create a descriptor.
    source_desc* d = find_source(endpoint, msg->id);
    if (d == nullptr)
    {
        log_line("couldn't find source " + std::to_string(msg->id) + " for " + ovo_msg_ping + " message");
        return 0;
    }
    // The local time is taken here, on arrival, and goes to the descriptor together with the time
    // the source sent.
    return d->handle_ping(msg->time, time_tag::now());
}

//==== send thread =============================================================================

int32_t sink::send()
{
    // One stack buffer serves the descriptors in turn, so a pass over many sources needs no
    // allocation here.
    char buffer[ovo_message_buffer_size];
    int32_t any = 0;
    // The walk goes on after a descriptor has sent, so each one gets its turn on every pass.
    for (source_desc* d = sources_.load(std::memory_order_acquire); d != nullptr; d = d->next_in_list)
        if (d->send(*this, buffer))
            any = 1;
    return any;
}

//==== event thread ============================================================================

int32_t sink::events_available()
{
    for (source_desc* d = sources_.load(std::memory_order_acquire); d != nullptr; d = d->next_in_list)
        if (d->events_available())
            return 1;
    return 0;
}

int32_t sink::handle_events(ovo_eventhandler fn, void* user)
{
    // Without a handler the descriptors are not asked, so their events are left alone.
    if (fn == nullptr)
        return 0;
    int32_t total = 0;
    for (source_desc* d = sources_.load(std::memory_order_acquire); d != nullptr; d = d->next_in_list)
    {
        total += d->handle_events(fn, user);
        // Bounds one call, but is tested only between descriptors, so the total can go over: 600
        // and then 700 events give 1300 before the loop stops. The remaining descriptors wait for
        // a later call.
        if (total > 1000)
            break;
    }
    return total;
}

//==== audio thread: no allocation, no logging, no waiting ====

int32_t sink::process(float* const* data, int32_t nsamples, time_tag t)
{
    // Each setting is read once, so the whole block works with the same numbers.
    const int32_t rate = samplerate();
    const int32_t bs = blocksize();
    const int32_t nch = nchannels();
    // nsamples may be smaller than the block size but not larger, because each channel has room
    // for just one block. The buffer test also covers a sink whose setup has not succeeded.
    if (data == nullptr || rate <= 0 || nsamples <= 0 || nsamples > bs
        || output_buffer_.size() < size_t(bs) * size_t(nch))
        return 0;
    // The descriptors mix into this buffer, so what the last block left must go first.
    std::fill(output_buffer_.begin(), output_buffer_.end(), 0.0f);

    // The measured rate of our audio clock, from the time tags.
    if (!timer_.update(t))
        dll_.setup(rate, bs, dll_bandwidth_.load(std::memory_order_relaxed));
    else
        dll_.update(timer_.get_elapsed());
    const double measured = dll_.rate();
    // The measured rate is used only if resampling is on and the filter finds the value usable for
    // this nominal rate; otherwise the streams are processed at the rate given to setup.
    use_nominal_rate_ =
        !(dynamic_resampling_.load(std::memory_order_relaxed) != 0 && dll_filter::usable(measured, rate));
    const double sink_rate = use_nominal_rate_ ? double(rate) : measured;

    bool any = false;
    // One stream with output is enough to set any, but the loop still runs the others so that all
    // are mixed.
    for (source_desc* d = sources_.load(std::memory_order_acquire); d != nullptr; d = d->next_in_list)
        if (d->process(output_buffer_.data(), bs, nch, nsamples, sink_rate))
            any = true;
    // The caller's buffers are left untouched here, so on 0 the caller has to supply its own
    // silence.
    if (!any)
        return 0;
    // Channels lie a full block apart even when fewer samples are wanted: with a block of 256 and
    // 64 samples, channel 1 is copied from 256 to 319. A null channel pointer is skipped.
    for (int32_t c = 0; c < nch; ++c)
        if (data[c] != nullptr)
            std::copy_n(output_buffer_.data() + size_t(c) * size_t(bs), nsamples, data[c]);
    return 1;
}

} // namespace ovo

//==== C entry points ==========================================================================

extern "C" ovo::isink* ovo_sink_new(int32_t id)
{
    // The caller owns the sink and gives it back through ovo_sink_free.
    return new ovo::sink(id);
}

extern "C" void ovo_sink_free(ovo::isink* s)
{
    // Deletes through the concrete type, so ~sink runs and frees the descriptors whatever isink
    // declares. The pointer must therefore come from ovo_sink_new; null does nothing.
    delete static_cast<ovo::sink*>(s);
}
