// ovo::source: sink list, options, message handling, events, reconfiguration and streaming.
// See source.h for the threads and locks.

#include "source.h"

#include "block.h"
#include "data_packet.h"
#include "log.h"
#include "protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <string>

namespace ovo {

namespace {

using read_lock = std::shared_lock<shared_mutex>;
using write_lock = std::unique_lock<shared_mutex>;

// Also sizes the two stack arrays in handle_events, so one call there hands over at most 64 events
// and leaves the others queued.
constexpr int32_t event_queue_size = 64;
constexpr int32_t format_request_queue_size = 64;
// Much longer than the format queue because a resend message takes one record per sequence and
// frame pair, not one per message.
constexpr int32_t data_request_queue_size = 1024;
constexpr int32_t max_redundancy = 16;
constexpr int32_t max_channels = 255;  // what the wire and the resampler carry

/** ovo_parse_pattern has already written a line ("bad ID") for a datagram that starts like a
    protocol address; the source then adds none, so a message costs at most one line. */
bool pattern_already_reported(const char* data, int32_t size)
{
    // The size test comes before the compares so that a short datagram is never read past its end.
    // The sink pattern needs one byte more than the source pattern, hence the separate test for 9.
    if (data == nullptr || size < 8 || std::memcmp(data, ovo_msg_domain, ovo_msg_domain_len) != 0)
        return false;
    return std::memcmp(data + ovo_msg_domain_len, ovo_msg_source, ovo_msg_source_len) == 0
        || (size >= 9 && std::memcmp(data + ovo_msg_domain_len, ovo_msg_sink, ovo_msg_sink_len) == 0);
}

void report_malformed(const char* text)
{
    log_line(std::string("ovo_source: exception in handle_message: ") + text);
}

// Used only for the worst-case size of an encoded block, so the fallback must never be too small:
// a value that is too wide merely reserves more room, one that is too narrow would let the codec
// run out of it.
int32_t pcm_bytes_per_sample(int32_t bitdepth)
{
    switch (bitdepth)
    {
        case pcm_int16: return 2;
        case pcm_int24: return 3;
        case pcm_float32: return 4;
        case pcm_float64: return 8;
        default: return 8;  // the codec corrects unknown codes; assume the widest
    }
}

// Copies with memcpy, so the option pointer needs no particular alignment. On a null pointer `out`
// keeps its value and the option call returns false.
bool read_int(const void* ptr, int32_t& out)
{
    if (ptr == nullptr)
        return false;
    std::memcpy(&out, ptr, sizeof out);
    return true;
}

bool write_int(void* ptr, int32_t value)
{
    if (ptr == nullptr)
        return false;
    std::memcpy(ptr, &value, sizeof value);
    return true;
}

// Makes a codec name that came from a caller or from the network fit for a log line. The length
// passed on includes the terminating zero, and a null name gives an empty string.
std::string printable_name(const char* name)
{
    if (name == nullptr)
        return std::string();
    return protocol::printable_rest(name, int32_t(std::strlen(name)) + 1, 0);
}

} // namespace

//==== construction ==============================================================================

source::source(int32_t id) : id_(id)
{
    // The three queues get their size here once and are not resized by update(), so events and
    // requests already waiting survive a reconfiguration.
    events_.resize(event_queue_size, 1);
    format_requests_.resize(format_request_queue_size, 1);
    data_requests_.resize(data_request_queue_size, 1);
}

source::~source() = default;

// Called by the control thread in update() and by the send thread when the sequence wraps. The
// generator is thread_local, so the two need no lock for it. The result is never negative.
int32_t source::make_salt()
{
    thread_local std::mt19937 generator(std::random_device{}());
    std::uniform_int_distribution<int32_t> distribution(0, std::numeric_limits<int32_t>::max());
    return distribution(generator);
}

// Gives the upper bound in bytes of one encoded block. update() uses it as the encoder's output
// capacity and to derive the smallest packet, and install_encoder() uses it to refuse a format
// before the current encoder is replaced. An unknown codec counts as 8 bytes per sample: 2
// channels of 64 samples give 1024.
int64_t source::max_encoded_block(const encoder& enc, int32_t nchannels)
{
    const int64_t c = nchannels;
    const int64_t b = enc.blocksize();
    // Without channels or a block size there is nothing to bound. The callers take 0 as fitting,
    // and update() then sets no smallest packet.
    if (c <= 0 || b <= 0)
        return 0;
    const int64_t widest = c * b * 8;
    const char* name = enc.name();
    if (name != nullptr && std::strcmp(name, "pcm") == 0)
    {
        // The bit depth is read back from the encoder, so the bound follows what the codec
        // applied. With 2 channels of 64 samples at 16 bits this gives 2 * 64 * 2 = 256 bytes. If
        // the codec reports less than a whole PCM format, the widest size is used.
        ovo_format_storage f{};
        if (enc.get_format(f) >= int32_t(sizeof(ovo_format_pcm)))
        {
            ovo_format_pcm applied;
            std::memcpy(&applied, &f, sizeof applied);
            return c * b * pcm_bytes_per_sample(applied.bitdepth);
        }
        return widest;
    }
    // The test for at least 50 Hz keeps per20ms from becoming 0, which is divided by below.
    if (name != nullptr && std::strcmp(name, "opus") == 0 && enc.samplerate() >= 50)
    {
        // One Opus packet per channel (one mono stream each): every 20 ms frame (or shorter)
        // carries at most 1275 bytes, plus table of contents, frame count, frame lengths and
        // the self-delimiting length of a multistream packet.
        const int64_t per20ms = enc.samplerate() / 50;
        // Rounds up to whole 20 ms frames. At 48000 Hz per20ms is 960, so a block of 2880 samples
        // is 3 frames and needs up to 3 * 1275 + 7 = 3832 bytes per channel.
        const int64_t frames = (b + per20ms - 1) / per20ms;
        // For very short blocks the general bound is the smaller one: 120 samples of one channel
        // give 960 bytes against 1282.
        return std::min(widest, c * (frames * 1275 + 7));
    }
    return widest;
}

//==== set-up and reconfiguration (control thread) ===============================================

bool source::setup(int32_t samplerate, int32_t blocksize, int32_t nchannels)
{
    // The arguments are checked before the lock is taken and before a field changes, so a refused
    // call leaves a running stream as it was.
    if (samplerate <= 0 || blocksize <= 0 || nchannels <= 0)
        return false;
    if (nchannels > max_channels || blocksize > max_blocksize)
    {
        log_line("ovo_source: can't set up " + std::to_string(nchannels) + " channels of "
                 + std::to_string(blocksize) + " samples");
        return false;
    }
    // update() needs this lock held for writing. While it is held process() drops its blocks
    // instead of waiting, and the send thread waits.
    write_lock lock(update_mutex_);
    samplerate_ = samplerate;
    blocksize_ = blocksize;
    nchannels_ = nchannels;
    timer_.reset();
    return update();
}

// Rebuilds whatever depends on the format, the audio settings or the buffer time, and begins a new
// stream instance with a new salt and sequence 0. The caller must hold update_mutex_ for writing.
// ready_ goes false first, so each early return leaves process() and the send functions idle.
// Returns true when there is no format yet, false when the configuration can't stream.
bool source::update()
{
    ready_ = false;
    if (!encoder_ || encoder_->blocksize() <= 0)
        return true;  // nothing to configure until a format is set

    const int32_t c = nchannels_;
    const int32_t b = blocksize_;
    const int32_t r = samplerate_;
    const int32_t B = encoder_->blocksize();
    const int32_t R = encoder_->samplerate();

    // ready_ is already false here, so emptying the queues can't upset a reader. playing_ is left
    // alone: if it was set, a later update() that succeeds streams without another start.
    auto fail = [this](const std::string& why) {
        log_line("ovo_source: " + why + " - not streaming");
        audio_queue_.resize(0, 0);
        rate_queue_.resize(0, 0);
        active_.store(false);
        return false;
    };

    // Before setup() the channel count is still 0. The encoder's own count then stands in, so that
    // an oversized format is noticed at once.
    const int64_t largest = max_encoded_block(*encoder_, c > 0 ? c : encoder_->nchannels());
    if (largest > ovo_max_encoded_block)
        return fail("an encoded block of " + std::to_string(largest) + " bytes needs more than "
                    + std::to_string(ovo_max_block_frames) + " frames");
    encode_capacity_ = int32_t(largest);
    // The smallest packet with which the largest block still fits into ovo_max_block_frames
    // frames: the division rounds up, then the packet overhead is added. send_data() raises the
    // packet size option to this value when the option is lower.
    min_packet_size_ = largest > 0
        ? int32_t((largest + ovo_max_block_frames - 1) / ovo_max_block_frames) + packet_overhead
        : 0;

    // Codec blocks to buffer: enough for one audio block and for the buffer time.
    const double wanted = std::max(double(b), double(R) * double(buffertime_.load()) / 1000.0);
    // With an audio block of 64 samples, 48000 Hz, 25 ms and codec blocks of 64 samples, max(64,
    // 1200) / 64 = 18.75 becomes 19 blocks. There is at least one block even with a buffer time of
    // 0.
    const double blocks = std::max(1.0, std::ceil(wanted / double(B)));
    const int64_t slot = int64_t(c) * B;
    // Compared as double, because the product may not fit an int32_t; the narrowing conversions
    // follow only after this test.
    if (blocks * double(slot) > double(std::numeric_limits<int32_t>::max()))
        return fail("audio buffer too large");
    const int32_t n = int32_t(blocks);
    // Both queues get the same length because each audio block travels with exactly one rate:
    // process() writes them in pairs and send_data() reads them in pairs.
    audio_queue_.resize(n, int32_t(slot));
    rate_queue_.resize(n, 1);

    if (c > 0 && b > 0)
    {
        if (!resampler_.setup(c, b, B))
            return fail("can't set up the resampler");
        resampler_.set_ratio(double(R), double(r));
    }
    if (r > 0)
        resize_history();
    // Scratch space for process(), which may not allocate. It holds one chunk of at most
    // max_chunk_frames frames, and process() gets the chunk length back by dividing the size by
    // the channel count.
    interleave_.assign(size_t(c) * size_t(std::min(b, max_chunk_frames)), 0.0f);

    encoder_->reset();
    timer_.reset();
    // Far enough in the past that the first ping is due at once: with an elapsed time of 0 the
    // difference is 1000 s, more than a usual interval.
    last_ping_time_.store(-1000.0);
    // process() sees the next playing block as a start and fades it in, which hides the gap left
    // by the reconfiguration.
    prev_playing_ = false;
    flush_countdown_ = 0;
    stop_complete_.store(false);

    // The salt names the stream instance. resend_data() drops requests that carry an older one,
    // since their sequence numbers belong to blocks of the former instance.
    salt_.store(make_salt());
    sequence_ = 0;
    recorded_rate_ = 0;  // the first block of every stream instance carries its rate

    restart_sharing();

    {
        // A read lock is enough because only atomic fields change. Where both locks are held,
        // update_mutex_ is taken before sink_mutex_; taking them the other way round could
        // deadlock with the send thread.
        read_lock sinks(sink_mutex_);
        for (auto& s : sinks_)
            s.format_request.store(true);
    }
    // Set after the sinks' own flags, because send_format() looks at those only when it has found
    // this one set.
    format_changed_.store(true);
    // A format may be set before setup(), in which case the encoder is configured but nothing
    // streams until channels, block size and rate are known.
    ready_ = c > 0 && b > 0 && r > 0;
    return true;
}

// Sizes the store of sent blocks from which resend_data() answers; update_mutex_ must be held for
// writing. With 44100 Hz, 1000 ms and blocks of 512 samples, 86.13 becomes 87 blocks, capped at
// history_buffer::max_blocks. A resend time of 0 gives a capacity of 0, and resend requests are
// then ignored.
void source::resize_history()
{
    const int32_t B = encoder_ ? encoder_->blocksize() : 0;
    if (samplerate_ <= 0 || B <= 0)
        return;
    const double blocks = std::ceil(double(samplerate_) * double(resend_buffertime_.load()) / 1000.0 / double(B));
    history_.resize(int32_t(std::min(blocks, double(history_buffer::max_blocks))));
}

// Returns null both for an unknown codec and when the codec can't create an encoder, with a log
// line in either case, so callers only need to test the pointer.
std::unique_ptr<encoder> source::new_encoder(const char* codec_name)
{
    const codec* c = find_codec(codec_name);
    if (c == nullptr)
    {
        log_line("codec '" + printable_name(codec_name) + "' not supported!");
        return nullptr;
    }
    return c->create_encoder();  // says "couldn't create encoder!" when it fails
}

// `fresh` must not be null, must already have its format, and update_mutex_ must be held for
// writing. A refusal on size destroys `fresh` and leaves the current stream running. After that
// check the new encoder stays in place, even if update() fails for another reason. `report` is
// false when the codec has already logged something for the same request.
bool source::install_encoder(std::unique_ptr<encoder> fresh, bool report)
{
    const int32_t c = nchannels_ > 0 ? nchannels_ : fresh->nchannels();
    const int64_t largest = max_encoded_block(*fresh, c);
    if (largest > ovo_max_encoded_block)
    {
        if (report)
            log_line("ovo_source: format refused: an encoded block of " + std::to_string(largest)
                 + " bytes needs more than " + std::to_string(ovo_max_block_frames) + " frames of "
                 + std::to_string(ovo_max_frame_bytes) + " bytes");
        return false;
    }
    encoder_ = std::move(fresh);
    return update();
}

bool source::set_format(ovo_format& format)
{
    // The new encoder is built and given its format beside the current one, which stays in
    // place when anything fails.
    auto fresh = new_encoder(format.codec);
    if (!fresh || !fresh->set_format(format))
        return false;
    // The lock is taken only now, so creating the encoder and giving it its format costs the audio
    // thread no blocks.
    write_lock lock(update_mutex_);
    return install_encoder(std::move(fresh));
}

//==== sink list (control thread) ================================================================

bool source::add_sink(void* address, int32_t id, ovo_send_fn fn)
{
    {
        write_lock lock(sink_mutex_);
        if (id == ovo_id_wildcard)
        {
            // A wildcard takes the place of every entry at its address, an earlier wildcard
            // included. Together with the checks in the other branch this keeps the rule that an
            // address has either one wildcard or separate ids without duplicates, so matches()
            // fits at most one entry.
            sinks_.remove_if([address](const sink_desc& s) { return s.ep.address == address; });
        }
        else
        {
            for (const auto& s : sinks_)
            {
                if (s.ep.address != address)
                    continue;
                if (s.is_wildcard())
                {
                    // The lock is released before the line is written, so that logging doesn't
                    // hold up the threads that read the list.
                    lock.unlock();
                    log_line("ovo_source: can't add individual sink " + std::to_string(id) + " because of wildcard!");
                    return false;
                }
                if (s.ep.id == id)
                {
                    lock.unlock();
                    log_line("ovo_source: sink already added!");
                    return false;
                }
            }
        }
        // Built in place because a sink_desc can't be copied. It starts with format_request set,
        // while sinks that already have the format keep theirs cleared, so raising format_changed_
        // below sends the format to the newcomer only.
        sinks_.emplace_back(address, fn, id);
    }
    format_changed_.store(true);
    return true;
}

bool source::remove_sink(void* address, int32_t id)
{
    write_lock lock(sink_mutex_);
    if (id == ovo_id_wildcard)
    {
        // Removing by wildcard succeeds even when nothing at the address was in the list, unlike
        // removing a single id.
        sinks_.remove_if([address](const sink_desc& s) { return s.ep.address == address; });
        return true;
    }
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
    {
        if (it->ep.address != address)
            continue;
        if (it->is_wildcard())
        {
            lock.unlock();
            log_line("ovo_source: can't remove individual sink " + std::to_string(id) + " because of wildcard!");
            return false;
        }
        if (it->ep.id == id)
        {
            // Erasing invalidates the iterator, so the loop must end here. One removal is enough
            // because an id occurs once per address.
            sinks_.erase(it);
            return true;
        }
    }
    lock.unlock();
    log_line("ovo_source: sink not found!");
    return false;
}

void source::remove_all()
{
    write_lock lock(sink_mutex_);
    // A running stream goes on without sinks: send_data() takes the blocks from the queue and
    // counts the sequence, but encodes nothing.
    sinks_.clear();
}

//==== options (control thread) ==================================================================

bool source::set_option(int32_t option, void* ptr, int32_t size)
{
    int32_t v = 0;
    switch (option)
    {
        case ovo_option_id:
        {
            if (!read_int(ptr, v))
                return false;
            write_lock lock(update_mutex_);
            // The source id is part of the format and data messages, so a new id starts a new
            // stream instance. Setting the same id again leaves the stream undisturbed.
            if (v != id_.load())
            {
                id_.store(v);
                update();
            }
            return true;
        }
        case ovo_option_format:
            if (ptr == nullptr)
                return false;
            return set_format(*static_cast<ovo_format*>(ptr));
        case ovo_option_encoding_share:
        {
            // The option carries a shared_ptr object, and the size check is the only test that the
            // caller passed one. A shared_ptr that is itself empty is accepted and turns sharing
            // off.
            if (ptr == nullptr || size != int32_t(sizeof(std::shared_ptr<encoding_share>)))
                return false;
            write_lock lock(update_mutex_);
            // The copy keeps the share alive for as long as this source uses it. restart_sharing()
            // must follow, because the lineage number refers to states recorded in the former
            // share.
            share_ = *static_cast<const std::shared_ptr<encoding_share>*>(ptr);
            restart_sharing();
            return true;
        }
        case ovo_option_start:
        {
            write_lock lock(update_mutex_);
            // Each start is a new stream instance, even while already playing. update() comes
            // before playing_ is set, so the first block is faded in and goes out under the new
            // salt. Its result is not passed on: without a format the source counts as playing,
            // and streaming begins once one is set.
            update();
            playing_.store(true);
            return true;
        }
        case ovo_option_stop:
            // Only the wish is recorded. process() then fades out and adds silence, and
            // send_data() clears active_ once the last block is out, so both must go on being
            // called after a stop.
            playing_.store(false);
            return true;
        case ovo_option_buffer_time:
        {
            if (!read_int(ptr, v))
                return false;
            if (v < 1)
                v = 0;
            // The value is exchanged so that update() runs only on a change; setting the same time
            // again doesn't restart the stream.
            if (buffertime_.exchange(v) != v)
            {
                write_lock lock(update_mutex_);
                update();
            }
            return true;
        }
        case ovo_option_dynamic_resampling:
            if (!read_int(ptr, v))
                return false;
            // No reconfiguration is needed, since process() reads this for every block.
            dynamic_resampling_.store(v < 1 ? 0 : v);
            return true;
        case ovo_option_dll_bandwidth:
        {
            if (ptr == nullptr)
                return false;
            float bandwidth = 0;
            std::memcpy(&bandwidth, ptr, sizeof bandwidth);
            // Stored before the timer is reset: process() reads the bandwidth when it finds the
            // timer reset, and in the other order it could start the loop with the former value.
            dll_bandwidth_.store(bandwidth);
            timer_.reset();  // the loop starts again with the next block
            return true;
        }
        case ovo_option_packet_size:
            if (!read_int(ptr, v))
                return false;
            // Values out of range are corrected and the call still succeeds. These limits are
            // constants; the member min_packet_size_ depends on the encoder and is applied later,
            // in send_data(). The new size counts from the next block on.
            if (v < min_packet_size)
            {
                log_line("packet size too small! setting to " + std::to_string(min_packet_size));
                v = min_packet_size;
            }
            else if (v > max_packet_size)
            {
                log_line("packet size too large! setting to " + std::to_string(max_packet_size));
                v = max_packet_size;
            }
            packetsize_.store(v);
            return true;
        case ovo_option_ping_interval:
            if (!read_int(ptr, v))
                return false;
            // Milliseconds become seconds, so 1500 is stored as 1.5. A value below 1 is stored as
            // 0, which send_ping() takes as no pings.
            ping_interval_.store(v < 1 ? 0.0f : float(v) * 0.001f);
            return true;
        case ovo_option_resend_buffer_time:
        {
            if (!read_int(ptr, v))
                return false;
            if (v < 1)
                v = 0;
            if (resend_buffertime_.exchange(v) != v)
            {
                // Only the history is resized, so the stream keeps its salt and sequence. The lock
                // for writing keeps the send thread from reading or adding blocks meanwhile.
                write_lock lock(update_mutex_);
                if (samplerate_ > 0 && encoder_ && encoder_->blocksize() > 0)
                    resize_history();
            }
            return true;
        }
        case ovo_option_redundancy:
            if (!read_int(ptr, v))
                return false;
            // The lower limit matters as well: send_data() repeats its sending loop this many
            // times, and 0 would send nothing.
            redundancy_.store(std::clamp(v, int32_t(1), max_redundancy));
            return true;
        case ovo_option_allow_codec_change:
            if (!read_int(ptr, v))
                return false;
            allow_codec_change_.store(v);
            return true;
        case ovo_option_format_userdata:
        {
            // The size is checked before anything is copied. A size below 1 clears the data
            // whatever the pointer is.
            if (size > max_userdata_size)
            {
                log_line("ovo_source: format user data too large (" + std::to_string(size) + " bytes)");
                return false;
            }
            if (size > 0 && ptr == nullptr)
                return false;
            write_lock lock(update_mutex_);
            if (size < 1)
                userdata_.clear();
            else
                userdata_.assign(static_cast<const char*>(ptr), static_cast<const char*>(ptr) + size);
            // The user data travels in the format message, so a new stream instance is started to
            // make each sink get it.
            update();
            return true;
        }
        default:
            break;
    }
    log_line("ovo_source: unsupported option " + std::to_string(option));
    return false;
}

bool source::get_option(int32_t option, void* ptr, int32_t)
{
    switch (option)
    {
        case ovo_option_id:
            return write_int(ptr, id_.load());
        case ovo_option_format:
        {
            if (ptr == nullptr)
                return false;
            read_lock lock(update_mutex_);
            // `ptr` must point to a whole ovo_format_storage, not just the common head, because
            // the codec writes its own fields behind that head.
            return encoder_ && encoder_->get_format(*static_cast<ovo_format_storage*>(ptr)) > 0;
        }
        case ovo_option_buffer_time:
            return write_int(ptr, buffertime_.load());
        case ovo_option_dll_bandwidth:
        {
            if (ptr == nullptr)
                return false;
            const float bandwidth = dll_bandwidth_.load();
            std::memcpy(ptr, &bandwidth, sizeof bandwidth);
            return true;
        }
        case ovo_option_packet_size:
            return write_int(ptr, packetsize_.load());
        case ovo_option_ping_interval:
            return write_int(ptr, int32_t(ping_interval_.load() * 1000.0f));
        case ovo_option_resend_buffer_time:
            return write_int(ptr, resend_buffertime_.load());
        case ovo_option_redundancy:
            return write_int(ptr, redundancy_.load());
        default:
            break;
    }
    log_line("ovo_source: unsupported option " + std::to_string(option));
    return false;
}

bool source::set_sinkoption(void* address, int32_t id, int32_t option, void* ptr, int32_t size)
{
    // Filled under the lock and written after it is released. A read lock suffices throughout, as
    // only atomic fields are changed.
    std::string complaint;
    {
        read_lock lock(sink_mutex_);
        // As an argument here the wildcard means each entry at the address, whether it was added
        // with an id or as a wildcard. Only the channel onset can be set this way, and the call
        // succeeds even if no sink is there.
        if (id == ovo_id_wildcard)
        {
            int32_t v = 0;
            if (option == ovo_option_channel_onset)
            {
                if (!read_int(ptr, v))
                    return false;
                // Clamped rather than cut off: 40000 becomes 32767, where a plain conversion would
                // turn it negative.
                const auto onset = int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
                for (auto& s : sinks_)
                    if (s.ep.address == address)
                        s.channel_onset.store(onset);
                return true;
            }
            complaint = "ovo_source: unsupported sink option " + std::to_string(option);
        }
        else
        {
            sink_desc* found = nullptr;
            for (auto& s : sinks_)
                if (s.matches(address, id))
                {
                    found = &s;
                    break;
                }
            // matches() also accepts a wildcard entry for a given id, so three cases must be told
            // apart: nothing found, found through the wildcard (refused, since the change would
            // reach every sink there), and the sink's own entry.
            if (found == nullptr)
                complaint = "ovo_source: couldn't set option " + std::to_string(option) + " - sink not found!";
            else if (found->is_wildcard())
                complaint = "ovo_source: can't set individual sink option " + std::to_string(option) + " because of wildcard";
            else if (option == ovo_option_channel_onset)
            {
                int32_t v = 0;
                if (!read_int(ptr, v))
                    return false;
                found->channel_onset.store(int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)));
                return true;
            }
            else if (option == ovo_option_protocol_flags)
            {
                if (ptr == nullptr)
                    return false;
                // A byte, or the low byte of an int32.
                int32_t v = 0;
                if (size >= int32_t(sizeof v))
                    std::memcpy(&v, ptr, sizeof v);
                else
                    v = *static_cast<const uint8_t*>(ptr);
                // Masking the integer takes the low byte on either byte order.
                // handle_format_request() overwrites these flags when the sink next asks for the
                // format.
                found->protocol_flags.store(uint8_t(v & 0xff));
                return true;
            }
            else
                complaint = "ovo_source: unknown sink option " + std::to_string(option);
        }
    }
    log_line(complaint);
    return false;
}

bool source::get_sinkoption(void* address, int32_t id, int32_t option, void* ptr, int32_t)
{
    if (id == ovo_id_wildcard)
    {
        log_line("ovo_source: can't use wildcard to get sink option");
        return false;
    }
    int32_t onset = 0;
    {
        // Reading is more lenient than setting: when the address has a wildcard entry, asking for
        // a single id returns the wildcard's onset.
        read_lock lock(sink_mutex_);
        const sink_desc* found = nullptr;
        for (const auto& s : sinks_)
            if (s.matches(address, id))
            {
                found = &s;
                break;
            }
        if (found == nullptr)
        {
            lock.unlock();
            log_line("ovo_source: couldn't get option " + std::to_string(option) + " - sink "
                     + std::to_string(id) + " not found!");
            return false;
        }
        // Copied while the lock is held, because the entry may be removed as soon as it is
        // released.
        onset = found->channel_onset.load();
    }
    if (option == ovo_option_channel_onset)
        return write_int(ptr, onset);
    log_line("ovo_source: unsupported sink option " + std::to_string(option));
    return false;
}

//==== messages from sinks (receive thread) ======================================================

int32_t source::handle_message(const char* data, int32_t size, void* address, ovo_send_fn fn)
{
    // The result tells whether the message was for this source, not whether it succeeded: 0 for
    // other types, other ids or no message at all, 1 for anything addressed to us, even if it is
    // malformed or comes from an unknown sink.
    int32_t type = 0;
    int32_t id = 0;
    const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
    if (offset == 0)
    {
        if (!pattern_already_reported(data, size))
            log_line("ovo_source: not an OvO message!");
        return 0;
    }
    if (type != ovo_type_source)
    {
        log_line("ovo_source: not a source message!");
        return 0;
    }
    if (id == ovo_id_wildcard)
    {
        log_line("ovo_source: can't handle wildcard messages (yet)!");
        return 0;
    }
    if (id != id_.load())
    {
        log_line("ovo_source: wrong source ID!");
        return 0;
    }
    switch (protocol::kind_of(data, size, offset))
    {
        case protocol::message_kind::format: return handle_format_request(data, size, address, fn);
        case protocol::message_kind::data: return handle_resend_request(data, size, address, fn);
        case protocol::message_kind::ping: return handle_ping_reply(data, size, address);
        case protocol::message_kind::invite: return handle_invite(data, size, address);
        case protocol::message_kind::uninvite: return handle_uninvite(data, size, address);
        case protocol::message_kind::codecchange: return handle_codec_change(data, size, address);
        case protocol::message_kind::unknown: break;
    }
    log_line("unknown message " + protocol::printable_rest(data, size, offset));
    return 1;
}

// The answer holds only for the moment, as the control thread may remove the sink right
// afterwards. resend_data() therefore looks again before it sends.
bool source::find_sink(void* address, int32_t id)
{
    read_lock lock(sink_mutex_);
    for (const auto& s : sinks_)
        if (s.matches(address, id))
            return true;
    return false;
}

void source::push_event(const ovo_event& e)
{
    events_.write(e);  // dropped when the queue is full
}

// Runs on the receive thread and only queues a record; send_format() builds and sends the answer
// on the send thread. The record carries address, function and id, so answering needs no sink
// entry.
int32_t source::handle_format_request(const char* data, int32_t size, void* address, ovo_send_fn fn)
{
    const auto r = protocol::parse_format_request(data, size);
    if (!r)
    {
        report_malformed(r.text);
        return 1;
    }
    if (!ovo_check_version(r->version))
    {
        log_line("ovo_source: sink version not supported");
        return 1;
    }
    bool found = false;
    {
        read_lock lock(sink_mutex_);
        for (auto& s : sinks_)
            if (s.matches(address, r->id))
            {
                // The flags come from the version number in the request. This is how a sink's wish
                // for compact data reaches send_data().
                s.protocol_flags.store(uint8_t(ovo_version_flags(r->version)));
                found = true;
                break;
            }
    }
    if (!found)
    {
        log_line(std::string("ignoring '") + ovo_msg_format + "' message: sink not found");
        return 1;
    }
    format_requests_.write(format_request_record{ address, fn, r->id });
    return 1;
}

int32_t source::handle_resend_request(const char* data, int32_t size, void* address, ovo_send_fn fn)
{
    const auto r = protocol::parse_resend_request(data, size);
    if (!r)
    {
        report_malformed(r.text);
        return 1;
    }
    if (!find_sink(address, r->id))
    {
        log_line(std::string("ignoring '") + ovo_msg_data + "' message: sink not found");
        return 1;
    }
    // Each message gets its own number, which is copied into all of its records. resend_data()
    // uses it to log a bad frame number once per message.
    const uint32_t message = ++resend_messages_;
    for (const protocol::resend_pair pair : r->pairs)
        data_requests_.write(data_request_record{ address, fn, r->id, r->salt, pair.sequence, pair.frame, message });
    return 1;
}

int32_t source::handle_ping_reply(const char* data, int32_t size, void* address)
{
    const auto r = protocol::parse_ping_reply(data, size);
    if (!r)
    {
        report_malformed(r.text);
        return 1;
    }
    if (!find_sink(address, r->id))
        return 1;
    ovo_event e{};
    e.ping.header = ovo_event_header{ ovo_event_ping, r->id, address };
    e.ping.send_time = r->echoed.to_uint64();
    e.ping.sink_time = r->arrival.to_uint64();
    // Taken on arrival, not when the event is handled, so time spent in the event queue doesn't
    // lengthen the measured round trip.
    e.ping.reply_time = time_tag::now().to_uint64();
    e.ping.count = r->count;
    push_event(e);
    return 1;
}

// Only raises an event; the sink list is not touched here. Adding the sink is up to the event
// handler, through add_sink().
int32_t source::handle_invite(const char* data, int32_t size, void* address)
{
    const auto r = protocol::parse_invite(data, size);
    if (!r)
    {
        report_malformed(r.text);
        return 1;
    }
    if (find_sink(address, r->id))
        return 1;  // we already stream to it
    ovo_event e{};
    e.invite.header = ovo_event_header{ ovo_event_invite, r->id, address };
    e.invite.flags = r->flags;
    push_event(e);
    return 1;
}

int32_t source::handle_uninvite(const char* data, int32_t size, void* address)
{
    const auto r = protocol::parse_uninvite(data, size);
    if (!r)
    {
        report_malformed(r.text);
        return 1;
    }
    // The reverse of an invitation: only a sink in the list can be uninvited. It stays in the list
    // until remove_sink() is called.
    if (!find_sink(address, r->id))
        return 1;
    ovo_event e{};
    e.header = ovo_event_header{ ovo_event_uninvite, r->id, address };
    push_event(e);
    return 1;
}

int32_t source::handle_codec_change(const char* data, int32_t size, void* address)
{
    // Tested before parsing, so a source that doesn't allow changes spends nothing on the content.
    if (allow_codec_change_.load() == 0)
    {
        log_line("Not allowing codec change request");
        return 1;
    }
    const auto r = protocol::parse_codecchange(data, size);
    if (!r)
    {
        report_malformed(r.text);
        return 1;
    }
    if (r->id < 0)
    {
        log_line(std::string("bad ID for ") + ovo_msg_codecchange + " message");
        return 1;
    }
    if (!find_sink(address, r->id))
        return 1;
    // Everything the request may size is checked before anything is allocated: the parser
    // has bounded the settings (256 bytes) and the block size (at least 1); the codec must be
    // one we have and the block size within our limit.
    if (r->head.blocksize > max_blocksize)
    {
        log_line("ovo_source: codec change: block size " + std::to_string(r->head.blocksize) + " out of range");
        return 1;
    }
    const codec* c = find_codec(r->head.codec);
    if (c == nullptr)
    {
        log_line("codec '" + printable_name(r->head.codec) + "' not supported!");
        return 1;
    }
    {
        // Only the source's own channel count and rate are used, so a set-up source is needed.
        read_lock lock(update_mutex_);
        // An early test that avoids creating an encoder in vain. The values are read again below
        // under the lock for writing, since setup() may run in between.
        if (nchannels_ <= 0 || samplerate_ <= 0)
        {
            lock.unlock();
            log_line("ovo_source: codec change: source not set up");
            return 1;
        }
    }
    auto fresh = c->create_encoder();
    if (!fresh)
        return 1;
    {
        // Held from reading the format until the encoder is installed, so that the channel count
        // and rate given to the codec are still the source's own when streaming goes on.
        write_lock lock(update_mutex_);
        ovo_format head{ c->name(), nchannels_, samplerate_, r->head.blocksize };
        if (fresh->read_format(head, r->settings, r->settings_size) <= 0)
            return 1;  // the codec has said why; the current encoder stays
        // A codec that had to correct the request has written a line already; a refusal then
        // adds none, so that a message costs at most one line.
        ovo_format applied_head{};
        char applied[ovo_max_settings_size];
        // Writes the applied settings back in wire form to compare them with the request. If they
        // differ, the codec has corrected something. The length is compared first so that memcmp
        // stays within the received settings.
        const int32_t n = fresh->write_format(applied_head, applied, int32_t(sizeof applied));
        const bool as_asked = n >= 0 && n <= r->settings_size && std::memcmp(applied, r->settings, size_t(n)) == 0;
        if (!install_encoder(std::move(fresh), as_asked))
            return 1;
    }
    ovo_event e{};
    e.header = ovo_event_header{ ovo_event_codec_changed, r->id, address };
    push_event(e);
    return 1;
}

//==== events (event thread) =====================================================================

bool source::events_available()
{
    return events_.read_available() > 0;
}

// Copies up to 64 events out of the queue before calling the handler, so the pointers are valid
// only during that call. With a null handler the events are still taken out and counted.
int32_t source::handle_events(ovo_eventhandler fn, void* user)
{
    ovo_event records[event_queue_size];
    const ovo_event* pointers[event_queue_size];
    int32_t count = 0;
    while (count < event_queue_size && events_.read(records[count]))
    {
        pointers[count] = &records[count];
        ++count;
    }
    if (count > 0 && fn != nullptr)
        fn(user, pointers, count);
    return count;
}

//==== audio thread: no allocation, no logging, no waiting ====

bool source::process(const float* const* data, int32_t nframes, time_tag t)
{
    // After a stop active_ keeps this function working until the fade and the silence are through
    // and the send thread has sent them.
    if (!playing_.load() && !active_.load())
        return false;
    // A reconfiguration holds the lock for writing: this block is dropped (the new stream
    // instance fades in anyway).
    read_lock lock(update_mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    // The test of nframes also protects the gain step below, which divides by it.
    if (!encoder_ || !ready_ || data == nullptr || nframes <= 0)
        return false;

    // The callback clock: the first tag after a reset starts the loop.
    if (timer_.update(t))
        dll_.update(timer_.get_elapsed());
    else
        dll_.setup(double(samplerate_), blocksize_, double(dll_bandwidth_.load()));
    const double nominal = double(samplerate_);
    const double measured = dll_.rate();
    const double codec_rate = double(encoder_->samplerate());
    const bool usable = dynamic_resampling_.load() != 0 && dll_filter::usable(measured, nominal);
    // With a codec rate of 48000, a nominal rate of 44100 and a measured 44102, the block is
    // marked with about 48002.18 Hz. The value is only sent along for the sink to follow; the
    // resampler keeps the ratio set in update().
    const double block_rate = usable ? codec_rate * measured / nominal : codec_rate;

    enum class shape { pass, fade_in, fade_out, silent };
    shape mode;
    // Read once, so the control thread can't change the shape in the middle of a block. Together
    // with prev_playing_ it picks the case: playing now and before passes, only now fades in, only
    // before fades out, neither is silence or the end.
    const bool playing = playing_.load();
    if (playing)
        mode = prev_playing_ ? shape::pass : shape::fade_in;
    else if (prev_playing_)
    {
        // The stop begins: this block fades out, then four codec blocks of silence follow.
        mode = shape::fade_out;
        // Counted in frames and reduced by the silent blocks at the end of this function. With
        // codec blocks of 512 this is 2048 frames, or 8 host blocks of 256.
        flush_countdown_ = 4 * encoder_->blocksize();
    }
    else if (flush_countdown_ > 0)
        mode = shape::silent;
    else
    {
        // Reached once the silence is used up. The flag lets send_data() end the stream after it
        // has emptied the queue.
        stop_complete_.store(true);
        return false;
    }
    if (playing)
        active_.store(true);
    prev_playing_ = playing;

    const int32_t c = nchannels_;
    const int32_t chunk = int32_t(interleave_.size()) / c;
    const int32_t slot = audio_queue_.blocksize();
    if (chunk <= 0 || slot <= 0)
        return false;

    if (align_pending_)
    {
        // A new stream instance: its first codec block starts at the next multiple of the
        // codec block size on the share's frame count, like every other source's blocks.
        align_pending_ = false;
        const int64_t B = encoder_->blocksize();
        // With B = 512 and the share at frame 700, 700 % 512 is 188, so 324 frames are skipped and
        // the first block begins at 1024. The outer modulo gives 0 instead of 512 when the
        // position is already a multiple.
        skip_frames_ = share_ != nullptr && B > 0 ? int32_t((B - share_->block_start() % B) % B) : 0;
    }
    // The skip may span several calls: with host blocks of 64, 324 frames take five whole blocks
    // and 4 frames of the sixth.
    const int32_t skipped = std::min(skip_frames_, nframes);
    skip_frames_ -= skipped;

    // The ramp runs over the whole host block, so `frame` below counts from the block's start and
    // not from the chunk's. With 4 frames a fade-in uses 0, 0.25, 0.5 and 0.75, and a fade-out
    // uses 1, 0.75, 0.5 and 0.25.
    const float step = 1.0f / float(nframes);
    bool dropping = false;
    for (int32_t done = skipped; done < nframes && !dropping;)
    {
        const int32_t frames = std::min(chunk, nframes - done);
        float* out = interleave_.data();
        for (int32_t j = 0; j < frames; ++j)
        {
            const int32_t frame = done + j;
            float gain = 1.0f;
            if (mode == shape::fade_in)
                gain = float(frame) * step;
            else if (mode == shape::fade_out)
                gain = 1.0f - float(frame) * step;
            else if (mode == shape::silent)
                gain = 0.0f;
            for (int32_t k = 0; k < c; ++k)
            {
                const float* in = data[k];
                // A missing channel pointer counts as silence. With a gain of 0 the input isn't
                // read, so the result is exactly zero whatever the input holds.
                out[j * c + k] = (in != nullptr && gain != 0.0f) ? in[frame] * gain : 0.0f;
            }
        }

        const float* p = out;
        int32_t remaining = frames * c;
        while (remaining > 0)
        {
            // The resampler may take only part of the samples. Moving finished codec blocks to the
            // queue then makes room for the rest, so writing and draining alternate until the
            // chunk is through. `remaining` counts samples of all channels, not frames.
            const int32_t written = resampler_.write(p, remaining);
            p += written;
            remaining -= written;
            int32_t taken = 0;
            while (resampler_.read_available(slot) && audio_queue_.write_available() > 0
                   && rate_queue_.write_available() > 0)
            {
                // The resampler writes straight into the queue's slot, and the commit hands it to
                // the send thread. The rate follows after the commit, which is why send_data()
                // waits until both queues have an entry.
                resampler_.read(audio_queue_.write_data(), slot);
                audio_queue_.write_commit();
                rate_queue_.write(block_rate);
                ++taken;
            }
            // Nothing was moved and the rest doesn't fit, so another round would change nothing
            // and the loop would never end.
            if (remaining > 0 && taken == 0 && remaining > resampler_.write_available())
            {
                dropping = true;  // the send thread has fallen behind: drop the rest
                break;
            }
        }
        done += frames;
    }

    // Only silent blocks count against the flush, so that four codec blocks of silence
    // follow the faded one.
    if (mode == shape::silent)
        flush_countdown_ = std::max(0, flush_countdown_ - nframes);
    // Also true when the end of the block was dropped.
    return true;
}

//==== send thread ===============================================================================

bool source::send()
{
    if (!playing_.load() && !active_.load())
        return false;
    // The format goes first, so that sinks know the new salt before data under it arrives. In the
    // lines below the call stands left of ||, so each step runs even if an earlier one has sent
    // something.
    bool sent = send_format();
    sent = send_data() || sent;
    sent = resend_data() || sent;
    sent = send_ping() || sent;
    return sent;
}

// Takes a snapshot for send_data() and send_ping(), so that the sink lock isn't held while packets
// are built and sent. Only the send thread uses send_sinks_, and each call replaces the former
// content.
void source::copy_sinks()
{
    send_sinks_.clear();  // keeps its capacity
    read_lock lock(sink_mutex_);
    for (const auto& s : sinks_)
        send_sinks_.push_back(sink_copy{ s.ep, s.channel_onset.load(), s.protocol_flags.load() });
}

bool source::send_format()
{
    // Cleared before the sinks are looked at: a sink added afterwards sets it again and is served
    // by the next call.
    const bool changed = format_changed_.exchange(false);
    if (!changed && format_requests_.read_available() == 0)
        return false;
    // Held while the messages are built, so that salt, codec settings and user data belong to the
    // same stream instance.
    read_lock lock(update_mutex_);
    if (!encoder_ || !ready_)
        return false;
    ovo_format head{};
    char settings[ovo_max_settings_size];
    const int32_t settings_size = encoder_->write_format(head, settings, int32_t(sizeof settings));
    // Only a negative size means failure; 0 is a codec without settings, and its format is still
    // sent.
    if (settings_size < 0)
        return false;
    const int32_t id = id_.load();
    const int32_t salt = salt_.load();
    char buf[ovo_message_buffer_size];
    auto build = [&](int32_t sink_id) {
        return protocol::build_format(buf, int32_t(sizeof buf), sink_id, id, salt, head, settings, settings_size,
                                      userdata_.data(), int32_t(userdata_.size()));
    };
    bool sent = false;
    if (changed)
    {
        read_lock sinks(sink_mutex_);
        for (auto& s : sinks_)
        {
            // The exchange makes sure each sink gets the announcement once per request, and skips
            // those that already have the current format.
            if (!s.format_request.exchange(false))
                continue;
            const int32_t size = build(s.ep.id);
            s.ep.send(buf, size);
            sent = sent || size > 0;
        }
    }
    format_request_record request;
    while (format_requests_.read(request))
    {
        const int32_t size = build(request.id);
        endpoint(request.address, request.fn, request.id).send(buf, size);
        sent = sent || size > 0;
    }
    return sent;
}

bool source::send_data()
{
    bool sent = false;
    for (;;)
    {
        // Taken anew for each block, so the control thread can get in between two blocks while a
        // long queue is drained.
        read_lock lock(update_mutex_);
        if (!encoder_ || !ready_ || audio_queue_.read_available() == 0 || rate_queue_.read_available() == 0)
        {
            // After a stop has been flushed and every block sent, the stream is over. The queue
            // is looked at again after the flag: a block committed before the flag was set is
            // then seen.
            if (!playing_.load() && stop_complete_.load() && audio_queue_.read_available() == 0)
            {
                active_.store(false);
                stop_complete_.store(false);
            }
            return sent;
        }

        copy_sinks();
        const int32_t sequence = sequence_;
        sequence_ = sequence == std::numeric_limits<int32_t>::max() ? 0 : sequence + 1;
        double rate = 0;
        rate_queue_.read(rate);
        bool carry_rate = false;
        // Compared with the rate last recorded, not with the previous block's, so slow drift adds
        // up until it counts: after 48000, 48000.06 is left out and 48000.12 is carried. Only
        // compact packets depend on this; full packets contain the rate each time.
        if (std::fabs(rate - recorded_rate_) > 0.1)
        {
            recorded_rate_ = rate;
            carry_rate = true;
        }
        const int32_t salt = salt_.load();

        if (send_sinks_.empty())
            audio_queue_.read_commit();  // nobody listens; the sequence still counts
        else
        {
            // Grown here and not in update(), because the buffer is read below after the lock is
            // released. Only the send thread touches it, and it never shrinks.
            if (send_buffer_.size() < size_t(encode_capacity_))
                send_buffer_.resize(size_t(encode_capacity_));
            const int32_t bytes = encode_block(audio_queue_.read_data(), audio_queue_.blocksize());
            // Only after encoding, since read_data() points into the slot that the commit gives
            // back to the audio thread.
            audio_queue_.read_commit();
            if (bytes <= 0)
                log_line("ovo_source: couldn't encode audio data!");
            else
            {
                const int32_t packet = std::max(packetsize_.load(), min_packet_size_);
                const int32_t framesize = packet - packet_overhead;
                const int32_t nframes = block::count_frames(bytes, framesize);
                // Stored before sending, along with the frame size used, so that a resend is cut
                // exactly like the first transmission. A shared lock is enough because only the
                // send thread adds or reads blocks, and resizing needs the lock for writing.
                history_.push(sequence, rate, send_buffer_.data(), bytes, nframes, framesize);
                const int32_t id = id_.load();
                const int32_t redundancy = redundancy_.load();
                // What the loop below needs has been copied or belongs to the send thread, so a
                // reconfiguration needn't wait for the sending.
                lock.unlock();

                char buf[ovo_message_buffer_size];
                // The whole block is sent and then repeated, instead of each packet twice in a
                // row, so that a short burst of loss is less likely to take both copies of a
                // frame.
                for (int32_t r = 0; r < redundancy; ++r)
                {
                    for (int32_t i = 0; i < nframes; ++i)
                    {
                        const char* frame = send_buffer_.data() + size_t(i) * size_t(framesize);
                        // The last frame takes what is left: 2500 bytes with a frame size of 1000
                        // go out as 1000, 1000 and 500.
                        const int32_t frame_bytes = i == nframes - 1 ? bytes - i * framesize : framesize;
                        for (const auto& s : send_sinks_)
                        {
                            int32_t size;
                            // The compact form holds no frame number, total size or channel onset,
                            // so it suits only blocks of a single frame for sinks with onset 0
                            // that have asked for it.
                            if (nframes == 1 && s.channel_onset == 0
                                && (s.protocol_flags & ovo_protocol_flag_compact) != 0)
                            {
                                size = protocol::build_compact(buf, int32_t(sizeof buf), salt, sequence,
                                                               carry_rate ? std::optional<double>(rate) : std::nullopt,
                                                               frame, frame_bytes);
                            }
                            else
                            {
                                data_packet p;
                                p.sequence = sequence;
                                p.samplerate = rate;
                                p.channel = s.channel_onset;
                                p.totalsize = bytes;
                                p.nframes = nframes;
                                p.frame = i;
                                p.data = frame;
                                p.size = frame_bytes;
                                size = protocol::build_data(buf, int32_t(sizeof buf), s.ep.id, id, salt, p);
                            }
                            s.ep.send(buf, size);
                        }
                    }
                }
                sent = true;
            }
        }

        if (sequence == std::numeric_limits<int32_t>::max())
        {
            // Sinks rely on non-negative sequences: a new stream instance starts at 0 under a
            // new salt, and every sink gets the format with that salt (a sink finds compact data
            // by salt alone). Unless a reconfiguration has already done so meanwhile.
            if (lock.owns_lock())
                lock.unlock();
            // A shared lock can't be turned into an exclusive one, and waiting for it while still
            // holding our own would block forever; hence the release above. A reconfiguration may
            // slip in between, which the salt comparison detects.
            write_lock relock(update_mutex_);
            if (salt_.load() == salt)
            {
                salt_.store(make_salt());
                sequence_ = 0;
                {
                    read_lock sinks(sink_mutex_);
                    for (auto& s : sinks_)
                        s.format_request.store(true);
                }
                format_changed_.store(true);
            }
            return sent;  // the next send announces the new instance first
        }
    }
}

// Forgets the tie to recorded encoder states and opens the joining window again. Call it with
// update_mutex_ held for writing, after the encoder or the share has changed. Without an encoder
// the key is an empty one, and a lineage of 0 means that no recorded state is followed yet.
void source::restart_sharing()
{
    share_format_ = encoder_ ? encoding_share::format_key::of(*encoder_) : encoding_share::format_key{};
    lineage_ = 0;
    encoder_behind_ = false;
    instance_blocks_ = 0;
    // Blocks are cut on the share's frame count only where no resampling moves them.
    align_pending_ = share_ != nullptr && encoder_ != nullptr && encoder_->samplerate() == samplerate_;
    skip_frames_ = 0;
}

// Fills send_buffer_ and returns the byte count. If another source has already encoded the same
// samples from a state we may follow, its bytes are copied; otherwise our encoder runs and its
// result is recorded for others. Whichever way is taken, lineage_ must name the state behind the
// last bytes sent, because a sink decodes each block on top of the one before.
int32_t source::encode_block(const float* samples, int32_t n)
{
    char* out = send_buffer_.data();
    if (share_ == nullptr || !share_format_.valid())
        return encoder_->encode(samples, n, out, encode_capacity_);

    // The first blocks of a stream may join another source's encoder state: the sink starts
    // decoding (and fading in) there anyway. Later only our own state's bytes are ours.
    constexpr int32_t join_blocks = 4;
    // Evaluated before the counter goes up, so it is true for exactly the first four blocks. The
    // counter then stops at 4.
    const bool any_lineage = instance_blocks_ < join_blocks;
    if (instance_blocks_ < join_blocks)
        ++instance_blocks_;
    if (const auto* b = share_->find(share_format_, lineage_, any_lineage, samples, n))
        if (b->bytes.size() <= size_t(encode_capacity_))
        {
            std::memcpy(out, b->bytes.data(), b->bytes.size());
            lineage_ = b->after;
            // Our encoder hasn't seen these samples, so its state no longer matches what the sink
            // has decoded. This must be made good before it encodes again.
            encoder_behind_ = true;
            share_->note_shared();
            return int32_t(b->bytes.size());
        }

    if (encoder_behind_)
    {
        // Our samples differ from every recorded block: go on from the state our last bytes
        // came from. When that state is gone, a reset encoder starts a lineage of its own.
        if (!share_->restore(*encoder_, share_format_, lineage_))
        {
            encoder_->reset();
            lineage_ = 0;
        }
        encoder_behind_ = false;
    }
    else if (any_lineage)
    {
        // Early in our stream, a source that sent our last block's samples from a state of
        // its own, and has not encoded this block yet: we go on from its state, so that it
        // finds our bytes for its samples.
        if (const uint64_t twin = share_->join_twin(*encoder_, share_format_, lineage_))
            lineage_ = twin;
    }
    const int32_t bytes = encoder_->encode(samples, n, out, encode_capacity_);
    // Records the bytes together with the encoder's new state under a new lineage. A failed
    // encoding isn't recorded and leaves the lineage as it was.
    if (bytes > 0)
        lineage_ = share_->add(*encoder_, share_format_, lineage_, samples, n, out, bytes);
    return bytes;
}

bool source::resend_data()
{
    bool sent = false;
    data_request_record request;
    char frame[ovo_max_frame_bytes];
    char buf[ovo_message_buffer_size];
    while (data_requests_.read(request))
    {
        int32_t onset = 0;
        {
            // The request may have waited in the queue, so the sink is looked up again and its
            // present onset is used. This lock is released before update_mutex_ is taken below,
            // which keeps to the lock order.
            read_lock lock(sink_mutex_);
            bool found = false;
            for (const auto& s : sinks_)
                if (s.matches(request.address, request.id))
                {
                    onset = s.channel_onset.load();
                    found = true;
                    break;
                }
            if (!found)
                continue;  // removed since it asked
        }
        const endpoint to(request.address, request.fn, request.id);
        // A negative frame number asks for the whole block and walks through its frames from 0;
        // otherwise the loop ends after the one frame.
        for (int32_t index = request.frame < 0 ? 0 : request.frame;; ++index)
        {
            data_packet p;
            int32_t salt = 0;
            {
                // Taken for each frame and released before sending. The conditions are checked
                // every time, because a reconfiguration between two frames may have changed the
                // salt or the history.
                read_lock lock(update_mutex_);
                if (!ready_ || history_.capacity() == 0 || request.salt != salt_.load()
                    || request.sequence < history_.oldest())
                    break;
                const block* b = history_.find(request.sequence);
                if (b == nullptr)
                    break;
                // Valid numbers run from 0 to nframes - 1: a block of 3 frames has 0, 1 and 2.
                if (index >= b->nframes())
                {
                    // One line per request message, however many of its pairs are bad.
                    if (request.message != last_reported_message_)
                    {
                        last_reported_message_ = request.message;
                        log_line("frame number " + std::to_string(index) + " out of range!");
                    }
                    break;
                }
                const int32_t length = b->get_frame(index, frame, int32_t(sizeof frame));
                if (length <= 0)
                    break;
                p.sequence = b->sequence();
                p.samplerate = b->samplerate();
                p.channel = onset;
                // Total size and frame count come from the stored block, not from the present
                // packet size, so resent frames fit with those the sink already has.
                p.totalsize = b->size();
                p.nframes = b->nframes();
                p.frame = index;
                p.data = frame;
                p.size = length;
                salt = salt_.load();
            }
            const int32_t size = protocol::build_data(buf, int32_t(sizeof buf), request.id, id_.load(), salt, p);
            to.send(buf, size);
            sent = sent || size > 0;
            // Uses the count copied into the packet, because the block pointer may no longer be
            // valid once the lock is released.
            if (request.frame >= 0 || index + 1 >= p.nframes)
                break;
        }
    }
    return sent;
}

bool source::send_ping()
{
    const float interval = ping_interval_.load();
    // Written as a negation so that a value that isn't a number also counts as switched off.
    if (!(interval > 0.0f))
        return false;
    const double elapsed = timer_.get_elapsed();
    if (elapsed - last_ping_time_.load() < double(interval))
        return false;
    // The ping carries the time of the last audio block, not the current time; handle_ping_reply()
    // later passes the echoed value on in its event.
    const time_tag t = timer_.get_last();
    if (t.empty())
        return false;  // no audio block yet since the reset
    copy_sinks();
    const int32_t id = id_.load();
    char buf[ovo_message_buffer_size];
    bool sent = false;
    for (const auto& s : send_sinks_)
    {
        const int32_t size = protocol::build_ping(buf, int32_t(sizeof buf), s.ep.id, id, t);
        s.ep.send(buf, size);
        sent = sent || size > 0;
    }
    // Also noted when there are no sinks, so the next attempt comes a full interval later. It is
    // atomic because update() resets it from the control thread.
    last_ping_time_.store(elapsed);
    return sent;
}

} // namespace ovo

//==== C entry points ============================================================================

extern "C" ovo::isource* ovo_source_new(int32_t id)
{
    // The caller owns the result and must give it back through ovo_source_free().
    return new ovo::source(id);
}

extern "C" void ovo_source_free(ovo::isource* source)
{
    // Cast to the concrete class so that its own destructor runs. A null pointer does nothing. No
    // thread may still be inside a call on this source.
    delete static_cast<ovo::source*>(source);
}
