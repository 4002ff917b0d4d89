#include "source_desc.h"

#include "block_ack.h"
#include "dll_filter.h"
#include "log.h"
#include "ovo_codec_class.h"
#include "sink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <shared_mutex>
#include <string>

namespace ovo {

namespace {

/** The sequence after `s`; a hostile INT32_MAX stays there instead of overflowing. */
int32_t after(int32_t s) { return s < std::numeric_limits<int32_t>::max() ? s + 1 : s; }

int32_t clamp_to_int32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

/** Bytes per sample of a PCM sample-format code, 0 for an unknown one. */
int64_t pcm_sample_bytes(int32_t code)
{
    switch (code)
    {
    case pcm_int16: return 2;
    case pcm_int24: return 3;
    case pcm_float32: return 4;
    case pcm_float64: return 8;
    default: return 0;
    }
}

/** The largest encoded block a source can send in `dec`'s format: exact for PCM; for other
    codecs the source's send buffer (channels x block size x 8 bytes). Never above what 64
    frames can carry. */
int32_t largest_block(const decoder& dec)
{
    int64_t per_sample = 8;
    if (std::strcmp(dec.name(), "pcm") == 0)
    {
        ovo_format_storage f{};
        if (dec.get_format(f) >= int32_t(sizeof(ovo_format_pcm)))
            per_sample = pcm_sample_bytes(reinterpret_cast<const ovo_format_pcm&>(f).bitdepth);
    }
    const int64_t bytes = int64_t(dec.nchannels()) * dec.blocksize() * per_sample;
    return int32_t(std::clamp<int64_t>(bytes, 0, ovo_max_encoded_block));
}

/** Whether frame `index` of `size` bytes can be placed in a block of `total` bytes cut into
    `nframes` frames whose non-last frames are `framesize` bytes (0 = not known yet). The same
    rules as block::add_frame, checked before anything changes. */
bool frame_fits(int32_t total, int32_t nframes, int32_t framesize, int32_t index, int32_t size)
{
    if (index < 0 || index >= nframes || size < 1 || size > ovo_max_frame_bytes)
        return false;
    const int64_t others = nframes - 1;
    if (index == nframes - 1)
    {
        if (size > total)
            return false;
        const int64_t rest = int64_t(total) - size;
        if (others == 0)
            return rest == 0;
        if (framesize > 0)
            return rest == others * framesize;
        return rest >= others && rest % others == 0 && rest / others <= ovo_max_frame_bytes;
    }
    if (framesize > 0 && size != framesize)
        return false;
    return others * size < total;
}

} // namespace

source_desc::source_desc(void* endpoint, ovo_send_fn fn, int32_t id, int32_t salt)
    : endpoint_(endpoint), reply_fn_(fn), id_(id), salt_(salt)
{
    resend_queue_.resize(resend_queue_size, 1);
    events_.resize(event_queue_size, 1);
    audio_events_.resize(event_queue_size, 1);
    push_event(make_event(ovo_event_source_added));
}

source_desc::~source_desc() = default;

ovo_event source_desc::make_event(int32_t type) const
{
    ovo_event e;
    std::memset(&e, 0, sizeof e);
    e.header.type = type;
    e.header.id = id_;
    e.header.endpoint = endpoint_;
    return e;
}

void source_desc::push_event(const ovo_event& e)
{
    events_.write(e);  // dropped when full
}

void source_desc::push_audio_event(const ovo_event& e)
{
    audio_events_.write(e);  // dropped when full
}

void source_desc::add_lost(int32_t n)
{
    if (n <= 0)
        return;
    lost_.fetch_add(n, std::memory_order_relaxed);
    lost_since_ping_.fetch_add(n, std::memory_order_relaxed);
}

//==== format and update =======================================================================

void source_desc::apply_format(const sink& owner, int32_t salt, int32_t protocol_flags,
                               std::unique_ptr<decoder> dec, const char* userdata, int32_t userdata_size)
{
    if (!dec)
        return;
    const int32_t largest = largest_block(*dec);
    std::unique_ptr<decoder> old;  // freed after the lock is released
    ovo_event e = make_event(ovo_event_source_format);
    {
        std::lock_guard<shared_mutex> guard(lock_);
        old = std::move(decoder_);
        decoder_ = std::move(dec);
        salt_.store(salt, std::memory_order_release);
        protocol_flags_.store(protocol_flags, std::memory_order_relaxed);
        if (userdata != nullptr && userdata_size > 0)
            user_format_.assign(userdata, userdata + userdata_size);
        else
            user_format_.clear();
        max_block_bytes_.store(largest, std::memory_order_relaxed);
        do_update(owner);
        e.source_format.format = ovo_format{ decoder_->name(), decoder_->nchannels(), decoder_->samplerate(),
                                             decoder_->blocksize() };
    }
    push_event(e);
}

void source_desc::update(const sink& owner)
{
    std::lock_guard<shared_mutex> guard(lock_);
    do_update(owner);
}

void source_desc::do_update(const sink& owner)
{
    if (!decoder_ || decoder_->blocksize() <= 0 || decoder_->samplerate() <= 0 || decoder_->nchannels() <= 0)
        return;
    const int32_t bs = decoder_->blocksize();
    const int32_t nch = decoder_->nchannels();
    const int32_t rate = decoder_->samplerate();
    const int32_t sink_bs = std::max(owner.blocksize(), 1);
    const int32_t sink_rate = owner.samplerate() > 0 ? owner.samplerate() : rate;

    // Blocks of audio that cover the buffer time (and at least one sink block).
    const double wanted = std::max(double(sink_bs), double(rate) * double(owner.buffer_ms()) * 0.001);
    const int64_t samples = int64_t(std::min(wanted, 1e15));
    const int64_t slot = int64_t(bs) * nch;
    int64_t nbuffers = std::max<int64_t>(1, (samples + bs - 1) / bs);
    nbuffers = std::min<int64_t>({ nbuffers, max_buffers, std::max<int64_t>(1, max_audio_samples / slot) });

    dec_channels_ = nch;
    dec_blocksize_ = bs;
    dec_samplerate_ = rate;
    nbuffers_ = int32_t(nbuffers);
    slot_size_ = int32_t(slot);

    // The audio queue starts full of silence: playback begins after nbuffers blocks.
    audio_queue_.resize(nbuffers_, slot_size_);
    info_queue_.resize(nbuffers_, 1);
    for (int32_t i = 0; i < nbuffers_; ++i)
    {
        audio_queue_.write_commit();
        info_queue_.write(block_info{ double(rate), 0 });
    }

    // The ring must hold the input that one sink block consumes at the nominal ratio, with
    // room for drift, besides a whole decoder block.
    const double input_per_sink_block = double(sink_bs) * double(rate) / double(sink_rate) * 1.1;
    const int32_t outblock = int32_t(std::min(std::max(double(sink_bs), std::ceil(input_per_sink_block)), 1e6));
    resampler_.setup(nch, bs, outblock);
    process_buffer_.assign(size_t(sink_bs) * size_t(nch), 0.0f);

    jitter_queue_.resize(nbuffers_ + jitter_queue_extra);
    requested_.assign(size_t(2 * jitter_queue_.capacity() + 16), request_record{});
    waiting_blocks_.store(0, std::memory_order_relaxed);
    resend_queue_.resize(resend_queue_size, 1);

    newest_ = 0;
    next_ = -1;
    fadein_sequence_ = 0;
    recv_channel_ = 0;
    recv_samplerate_ = rate;
    play_channel_ = 0;
    play_samplerate_ = rate;
    lost_.store(0, std::memory_order_relaxed);
    reordered_.store(0, std::memory_order_relaxed);
    resent_.store(0, std::memory_order_relaxed);
    gaps_.store(0, std::memory_order_relaxed);
    stream_state_.store(0, std::memory_order_relaxed);
    underrun_.store(false, std::memory_order_relaxed);
    format_request_.store(false, std::memory_order_relaxed);
    codec_change_request_.store(false, std::memory_order_relaxed);
    invite_request_.store(invite_none, std::memory_order_relaxed);
    ping_source_time_.store(0, std::memory_order_relaxed);
    ping_arrival_time_.store(0, std::memory_order_relaxed);
    fill_ratio_.store(1.0f, std::memory_order_relaxed);

    ack_list_.clear();
    ack_list_.set_limit(owner.resend_limit());
    updated_.store(true, std::memory_order_release);
}

//==== receiving ===============================================================================

double source_desc::packet_rate(const data_packet& d) const
{
    if (d.samplerate == 0)
        return recv_samplerate_;  // not given: the last rate the stream carried
    // A rate no clock near the nominal one can have is not used.
    return dll_filter::usable_rate(d.samplerate, double(dec_samplerate_));
}

bool source_desc::frame_acceptable(const data_packet& d, const block* existing) const
{
    if (d.totalsize == 0)
        return d.size == 0;  // the empty marker
    if (d.totalsize < 0 || d.totalsize > max_block_bytes_.load(std::memory_order_relaxed))
        return false;
    int32_t framesize = 0;
    if (existing != nullptr)
    {
        // Every frame of a block repeats its layout.
        if (existing->nframes() != d.nframes || existing->size() != d.totalsize)
            return false;
        framesize = existing->framesize();
    }
    else if (!block::valid_layout(d.totalsize, d.nframes))
        return false;
    return frame_fits(d.totalsize, d.nframes, framesize, d.frame, d.size);
}

void source_desc::reset_jitter_queue()
{
    jitter_queue_.clear();
    ack_list_.clear();
    std::fill(requested_.begin(), requested_.end(), request_record{});
}

void source_desc::mark_requested(int32_t sequence)
{
    if (requested_.empty())
        return;
    request_record& r = requested_[size_t(uint32_t(sequence)) % requested_.size()];
    if (r.sequence == sequence)
        ++r.rounds;
    else
        r = request_record{ sequence, 1 };
}

int32_t source_desc::requests_sent(int32_t sequence) const
{
    if (requested_.empty())
        return 0;
    const request_record& r = requested_[size_t(uint32_t(sequence)) % requested_.size()];
    return r.sequence == sequence ? r.rounds : 0;
}

bool source_desc::may_request(const block_ack* ack, int32_t sequence) const
{
    return ack != nullptr && ack->count > 0 && requests_sent(sequence) < ack_list_.limit();
}

bool source_desc::write_block(const char* data, int32_t size, double rate, int32_t channel, bool fade,
                              bool report_errors)
{
    float* slot = audio_queue_.write_data();
    if (slot == nullptr)
        return false;
    // A decode that writes less than a block must not leave older audio behind.
    std::fill(slot, slot + slot_size_, 0.0f);
    const int32_t result = decoder_->decode(data, size, slot, slot_size_);
    const bool ok = result >= 0;
    if (!ok)
    {
        std::fill(slot, slot + slot_size_, 0.0f);
        if (report_errors)
        {
            if (data != nullptr)
                log_line("ovo_sink: couldn't decode block!");
            else
                log_line("decode failed nsamples: " + std::to_string(slot_size_)
                         + " audioqavail: " + std::to_string(audio_queue_.write_available()));
        }
    }
    else if (fade)
    {
        const int32_t frames = dec_blocksize_;
        for (int32_t j = 0; j < frames; ++j)
        {
            const float gain = float(j) / float(frames);
            for (int32_t c = 0; c < dec_channels_; ++c)
                slot[size_t(j) * size_t(dec_channels_) + size_t(c)] *= gain;
        }
    }
    audio_queue_.write_commit();
    info_queue_.write(block_info{ rate, channel });
    return ok;
}

bool source_desc::fill_with_concealment(bool report_errors)
{
    bool any = false;
    bool report = report_errors;
    while (audio_queue_.write_available() >= 2 && info_queue_.write_available() >= 2)
    {
        if (!write_block(nullptr, 0, double(dec_samplerate_), recv_channel_, false, report))
            report = false;  // one line per message is enough
        any = true;
    }
    return any;
}

void source_desc::note_undecodable_block()
{
    // Data without a format: the request, or the source's answer, was lost. The source is
    // asked again every so many blocks while it streams, so that a single lost datagram
    // never leaves the stream mute.
    if (undecodable_blocks_.fetch_add(1, std::memory_order_relaxed) % format_retry_blocks == format_retry_blocks - 1)
        format_request_.store(true, std::memory_order_release);
}

int32_t source_desc::handle_data(const sink& owner, int32_t salt, const data_packet& d)
{
    // Figures no conforming source sends are refused before anything changes.
    if (d.sequence < 0 || d.nframes < 1 || d.nframes > ovo_max_block_frames || d.frame < 0
        || d.frame >= d.nframes || d.size < 0 || (d.size > 0 && d.data == nullptr))
        return 0;

    std::shared_lock<shared_mutex> guard(lock_);

    if (salt != salt_.load(std::memory_order_acquire))
    {
        // A new stream instance: ask the source for its format.
        format_request_.store(true, std::memory_order_release);
        return 0;
    }
    if (!decoder_ || slot_size_ <= 0)
    {
        note_undecodable_block();
        return 0;
    }

    block* existing = jitter_queue_.find(d.sequence);
    if (!frame_acceptable(d, existing))
        return 0;
    if (existing != nullptr && existing->has_frame(d.frame))
        return 0;  // duplicate

    if (next_ < 0)
    {
        next_ = d.sequence;
        fadein_sequence_ = d.sequence;
    }
    else if (d.sequence < next_)
        return 0;  // too late: decoded or given up already

    const int32_t previous_newest = newest_;
    const int64_t diff = int64_t(d.sequence) - previous_newest;
    if (diff < 0)
    {
        // Late: a block we asked for counts as resent, any other as reordered.
        if (requests_sent(d.sequence) > 0)
            resent_.fetch_add(1, std::memory_order_relaxed);
        else
            reordered_.fetch_add(1, std::memory_order_relaxed);
    }
    else
        newest_ = d.sequence;

    // Both flags are taken whatever else triggers the reset, so one reset serves them all.
    const bool was_updated = updated_.exchange(false, std::memory_order_acq_rel);
    const bool ran_dry = underrun_.exchange(false, std::memory_order_acq_rel);
    const bool jumped = previous_newest > 0 && diff > jitter_queue_.capacity();
    // Ran dry while blocks wait behind a missing one (its resend came too late for the
    // buffer): the missing blocks are given up and those that came are played, below. A
    // restart would throw the waiting blocks away too and count them lost, so that a buffer a
    // little short of the resend time reported many times the losses the network made.
    const bool dry_while_waiting = ran_dry && !jumped && !was_updated && d.totalsize != 0 && !jitter_queue_.empty()
                                && (jitter_queue_.front().sequence() != next_ || jitter_queue_.front().frame_mask() != 0);
    if (dry_while_waiting)
        fadein_sequence_ = next_;  // the first real block after the gap fades in
    else if (jumped || was_updated || ran_dry || d.totalsize == 0)
    {
        add_lost(jitter_queue_.size());
        // The blocks skipped are gaps of a running stream; after an update there was none.
        if (!was_updated && diff >= 2)
            gaps_.fetch_add(clamp_to_int32(diff - 1), std::memory_order_relaxed);
        reset_jitter_queue();
        existing = nullptr;
        next_ = d.sequence;
        if (fill_with_concealment(true))
            fadein_sequence_ = next_;
        if (d.totalsize == 0)
        {
            // The empty marker only restarts the stream after itself.
            next_ = after(d.sequence);
            fadein_sequence_ = next_;
            waiting_blocks_.store(0, std::memory_order_relaxed);
            return 0;
        }
    }

    block* b = existing;
    if (b == nullptr)
    {
        if (jitter_queue_.full())
        {
            block& oldest = jitter_queue_.front();
            if (oldest.sequence() == next_ && oldest.frame_mask() == 0)
            {
                // Nothing is taken out of the audio queue: flush and start again here.
                add_lost(jitter_queue_.size());
                reset_jitter_queue();
                fill_with_concealment(false);
                next_ = d.sequence;
            }
            else
            {
                // Give up the oldest block.
                const int32_t s = oldest.sequence();
                if (audio_queue_.write_available() > 0 && info_queue_.write_available() > 0)
                    write_block(nullptr, 0, double(dec_samplerate_), recv_channel_, false, false);
                add_lost(1);
                ack_list_.remove(s);
                if (next_ <= s)
                    next_ = after(s);
                jitter_queue_.pop_front();
                if (d.sequence < next_)
                    return 0;  // its place in the stream has just been given up
            }
        }
        const double rate = packet_rate(d);
        const int32_t channel = d.channel >= 0 ? d.channel : recv_channel_;
        b = jitter_queue_.insert(d.sequence, rate, channel, d.totalsize, d.nframes);
        if (b == nullptr)
            return 0;  // not reached: layout checked and room made
    }
    if (!b->add_frame(d.frame, d.data, d.size))
        return 0;  // not reached: checked by frame_acceptable
    if (d.channel >= 0)
        recv_channel_ = d.channel;
    if (d.samplerate != 0 && dll_filter::usable(d.samplerate, double(dec_samplerate_)))
        recv_samplerate_ = d.samplerate;

    // After running dry, the blocks before the first complete one are not waited for.
    int64_t give_up_before = -1;
    if (dry_while_waiting)
    {
        give_up_before = d.sequence;
        for (int32_t i = 0; i < jitter_queue_.size(); ++i)
            if (jitter_queue_[i].frame_mask() == 0)
            {
                give_up_before = jitter_queue_[i].sequence();
                break;
            }
    }

    // Decode in order as far as the audio queue has room.
    bool report = true;
    while (!jitter_queue_.empty() && audio_queue_.write_available() > 0 && info_queue_.write_available() > 0)
    {
        block& head = jitter_queue_.front();
        if (head.sequence() < next_)
        {
            ack_list_.remove(head.sequence());  // not reached: nothing below next is queued
            jitter_queue_.pop_front();
            continue;
        }
        if (head.sequence() == next_ && head.frame_mask() == 0)
        {
            const bool fade = next_ == fadein_sequence_;
            const bool ok = write_block(head.data(), head.size(), head.samplerate(), head.channel(), fade, report);
            if (!ok)
                report = false;
            if (fade)
                fadein_sequence_ = ok ? -1 : after(next_);
            ack_list_.remove(next_);
            jitter_queue_.pop_front();
            next_ = after(next_);
            continue;
        }
        // `next` is missing or incomplete: wait while it may still be resent.
        const block_ack* ack = ack_list_.get(next_);
        if (next_ >= give_up_before && may_request(ack, next_))
            break;
        // Give it up: the decoder conceals it.
        if (!write_block(nullptr, 0, double(dec_samplerate_), recv_channel_, false, report))
            report = false;
        if (next_ == fadein_sequence_)
            fadein_sequence_ = after(next_);  // fade in the first block that is real audio
        add_lost(1);
        if (head.sequence() == next_)
            jitter_queue_.pop_front();
        ack_list_.remove(next_);
        if (next_ == std::numeric_limits<int32_t>::max())
            break;
        next_ = after(next_);
    }

    // Expire blocks that the newest one has left too far behind.
    while (!jitter_queue_.empty() && int64_t(newest_) - jitter_queue_.front().sequence() >= jitter_queue_.capacity())
    {
        const int32_t s = jitter_queue_.front().sequence();
        ack_list_.remove(s);
        jitter_queue_.pop_front();
        add_lost(1);
        if (next_ <= s)
            next_ = after(s);
    }
    ack_list_.remove_before(next_);
    if (jitter_queue_.empty() && !ack_list_.empty())
    {
        log_line("bug: acklist not empty");
        ack_list_.clear();
        waiting_blocks_.store(0, std::memory_order_relaxed);
        return 1;
    }

    if (jitter_queue_.size() >= 3)
        request_resends(owner);

    int32_t waiting = 0;
    for (int32_t i = 0; i < jitter_queue_.size(); ++i)
        waiting += jitter_queue_[i].frame_mask() == 0 ? 1 : 0;
    waiting_blocks_.store(waiting, std::memory_order_relaxed);
    return 1;
}

void source_desc::request_resends(const sink& owner)
{
    const double now = owner.elapsed_time();
    const double interval = owner.resend_interval();
    int32_t budget = owner.resend_max_frames();
    const int32_t n = jitter_queue_.size();

    // Missing frames of every incomplete block but the newest.
    bool stop = false;
    for (int32_t i = 0; i + 1 < n && !stop; ++i)
    {
        if (resend_queue_.write_available() <= 0)
        {
            stop = true;
            break;
        }
        const block& b = jitter_queue_[i];
        if (b.frame_mask() == 0)
            continue;
        if (budget <= 0)
        {
            stop = true;
            break;
        }
        block_ack* ack = ack_list_.get(b.sequence());
        if (!may_request(ack, b.sequence()) || now - ack->timestamp < interval)
            continue;
        // One request round for the block, with as many of its missing frames as fit.
        ack->timestamp = now;
        ack->count--;
        mark_requested(b.sequence());
        for (int32_t f = 0; f < b.nframes(); ++f)
        {
            if (b.has_frame(f))
                continue;
            if (budget <= 0 || resend_queue_.write_available() <= 0)
            {
                stop = true;
                break;
            }
            resend_queue_.write(protocol::resend_pair{ b.sequence(), f });
            --budget;
        }
    }

    // Whole blocks missing before each queued block.
    int64_t expected = next_;
    for (int32_t i = 0; i < n && !stop; ++i)
    {
        const block& b = jitter_queue_[i];
        for (int64_t s = expected; s < b.sequence(); ++s)
        {
            if (resend_queue_.write_available() <= 0 || budget < b.nframes())
            {
                stop = true;
                break;
            }
            block_ack* ack = ack_list_.get(int32_t(s));
            if (!may_request(ack, int32_t(s)) || now - ack->timestamp < interval)
                continue;
            ack->timestamp = now;
            ack->count--;
            resend_queue_.write(protocol::resend_pair{ int32_t(s), -1 });
            mark_requested(int32_t(s));
            budget -= b.nframes();
        }
        expected = int64_t(b.sequence()) + 1;
    }
}

int32_t source_desc::handle_ping(time_tag source_time, time_tag arrival)
{
    if (stream_state_.load(std::memory_order_acquire) != 1)
        return 0;
    ping_source_time_.store(source_time.to_uint64(), std::memory_order_relaxed);
    ping_arrival_time_.store(arrival.to_uint64(), std::memory_order_release);
    ovo_event e = make_event(ovo_event_ping);
    e.ping.send_time = source_time.to_uint64();
    e.ping.sink_time = arrival.to_uint64();
    e.ping.reply_time = 0;
    e.ping.count = 0;
    push_event(e);
    return 1;
}

//==== control =================================================================================

void source_desc::request_codec_change(const ovo_format& head, const char* settings, int32_t size)
{
    {
        std::lock_guard<std::mutex> guard(codec_change_mutex_);
        codec_change_format_ = head;
        codec_change_size_ = std::clamp(size, int32_t(0), ovo_max_settings_size);
        if (settings != nullptr && codec_change_size_ > 0)
            std::memcpy(codec_change_settings_, settings, size_t(codec_change_size_));
    }
    codec_change_request_.store(true, std::memory_order_release);
}

bool source_desc::get_format(ovo_format_storage& out)
{
    std::shared_lock<shared_mutex> guard(lock_);
    return decoder_ && decoder_->get_format(out) > 0;
}

int32_t source_desc::get_userdata(char* out, int32_t size)
{
    std::shared_lock<shared_mutex> guard(lock_);
    const int32_t n = int32_t(user_format_.size());
    if (n == 0)
        return 0;
    if (out == nullptr || size < n)
        return -n;
    std::memcpy(out, user_format_.data(), size_t(n));
    return n;
}

//==== send thread =============================================================================

bool source_desc::send(const sink& owner, char* buffer)
{
    constexpr int32_t capacity = ovo_message_buffer_size;
    const int32_t sink_id = owner.id();
    bool sent = false;
    auto out = [this, buffer](int32_t size) {
        if (size > 0 && reply_fn_ != nullptr)
            reply_fn_(endpoint_, buffer, size);
    };

    if (format_request_.exchange(false, std::memory_order_acq_rel))
    {
        out(protocol::build_format_request(buffer, capacity, id_, sink_id, owner.protocol_flags()));
        sent = true;
    }

    if (codec_change_request_.exchange(false, std::memory_order_acq_rel))
    {
        std::lock_guard<std::mutex> guard(codec_change_mutex_);
        out(protocol::build_codecchange(buffer, capacity, id_, sink_id, codec_change_format_, codec_change_settings_,
                                        codec_change_size_));
        sent = true;
    }

    {
        std::shared_lock<shared_mutex> guard(lock_);
        const int32_t salt = salt_.load(std::memory_order_acquire);
        protocol::resend_pair pairs[resend_queue_size];
        for (;;)
        {
            int32_t n = 0;
            while (n < resend_queue_size && resend_queue_.read(pairs[n]))
                ++n;
            if (n == 0)
                break;
            protocol::build_resend_requests(buffer, capacity, id_, sink_id, salt, pairs, n, owner.packet_size(),
                                            [this](const char* data, int32_t size) {
                                                if (reply_fn_ != nullptr)
                                                    reply_fn_(endpoint_, data, size);
                                            });
        }
    }

    const uint64_t arrival = ping_arrival_time_.exchange(0, std::memory_order_acq_rel);
    if (arrival != 0 && stream_state_.load(std::memory_order_acquire) == 1)
    {
        const int32_t count = lost_since_ping_.exchange(0, std::memory_order_relaxed);
        out(protocol::build_ping_reply(buffer, capacity, id_, sink_id,
                                       time_tag(ping_source_time_.load(std::memory_order_relaxed)), time_tag(arrival),
                                       std::max(count, int32_t(0))));
        sent = true;
    }

    switch (invite_request_.exchange(invite_none, std::memory_order_acq_rel))
    {
    case invite_request:
        out(protocol::build_invite(buffer, capacity, id_, sink_id, owner.protocol_flags()));
        sent = true;
        break;
    case uninvite_request:
        out(protocol::build_uninvite(buffer, capacity, id_, sink_id));
        sent = true;
        break;
    default:
        break;
    }
    return sent;
}

//==== event thread ============================================================================

bool source_desc::events_available() const
{
    return events_.read_available() > 0 || audio_events_.read_available() > 0;
}

int32_t source_desc::handle_events(ovo_eventhandler fn, void* user)
{
    ovo_event records[2 * event_queue_size];
    const ovo_event* pointers[2 * event_queue_size];
    int32_t n = 0;
    while (n < 2 * event_queue_size && events_.read(records[n]))
        ++n;
    while (n < 2 * event_queue_size && audio_events_.read(records[n]))
        ++n;
    if (n == 0)
        return 0;
    for (int32_t i = 0; i < n; ++i)
        pointers[i] = &records[i];
    if (fn != nullptr)
        fn(user, pointers, n);
    return n;
}

//==== tests ===================================================================================

bool source_desc::snapshot::operator==(const snapshot& o) const
{
    return id == o.id && endpoint == o.endpoint && salt == o.salt && has_decoder == o.has_decoder
        && nchannels == o.nchannels && samplerate == o.samplerate && blocksize == o.blocksize && next == o.next
        && newest == o.newest && fadein_sequence == o.fadein_sequence && jitter_blocks == o.jitter_blocks
        && ack_entries == o.ack_entries && audio_blocks == o.audio_blocks && resend_requests == o.resend_requests
        && events == o.events && lost == o.lost && reordered == o.reordered && resent == o.resent && gaps == o.gaps
        && lost_since_ping == o.lost_since_ping && stream_state == o.stream_state && invite == o.invite
        && underrun == o.underrun && updated == o.updated && format_request == o.format_request
        && codec_change_request == o.codec_change_request && ping_arrival == o.ping_arrival
        && userdata_size == o.userdata_size && protocol_flags == o.protocol_flags;
}

source_desc::snapshot source_desc::get_snapshot() const
{
    snapshot s;
    s.id = id_;
    s.endpoint = endpoint_;
    s.salt = salt();
    s.has_decoder = decoder_ != nullptr;
    if (decoder_)
    {
        s.nchannels = decoder_->nchannels();
        s.samplerate = decoder_->samplerate();
        s.blocksize = decoder_->blocksize();
    }
    s.next = next_;
    s.newest = newest_;
    s.fadein_sequence = fadein_sequence_;
    s.jitter_blocks = jitter_queue_.size();
    s.ack_entries = ack_list_.size();
    s.audio_blocks = audio_queue_.read_available();
    s.resend_requests = resend_queue_.read_available();
    s.events = events_.read_available() + audio_events_.read_available();
    s.lost = lost_.load();
    s.reordered = reordered_.load();
    s.resent = resent_.load();
    s.gaps = gaps_.load();
    s.lost_since_ping = lost_since_ping_.load();
    s.stream_state = stream_state_.load();
    s.invite = invite_request_.load();
    s.underrun = underrun_.load();
    s.updated = updated_.load();
    s.format_request = format_request_.load();
    s.codec_change_request = codec_change_request_.load();
    s.ping_arrival = ping_arrival_time_.load();
    s.userdata_size = user_format_.size();
    s.protocol_flags = protocol_flags_.load();
    return s;
}

//==== audio thread: no allocation, no logging, no waiting ====

bool source_desc::process(float* buffer, int32_t stride, int32_t nchannels, int32_t nsamples, double sink_rate)
{
    // A format or an update is being applied: this stream is silent for one block.
    std::shared_lock<shared_mutex> guard(lock_, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    if (!decoder_ || slot_size_ <= 0 || nsamples <= 0)
        return false;

    // Counters become events.
    const std::pair<std::atomic<int32_t>*, int32_t> counters[] = {
        { &lost_, ovo_event_blocks_lost },
        { &reordered_, ovo_event_blocks_reordered },
        { &resent_, ovo_event_blocks_resent },
        { &gaps_, ovo_event_blocks_gap },
    };
    for (const auto& [counter, type] : counters)
    {
        const int32_t n = counter->exchange(0, std::memory_order_relaxed);
        if (n != 0)
        {
            ovo_event e = make_event(type);
            e.block.count = n;
            push_audio_event(e);
        }
    }

    const int32_t nch = dec_channels_;
    const int64_t need = int64_t(nsamples) * nch;
    if (need > int64_t(process_buffer_.size()))
        return false;

    // Move decoded blocks into the resampler until it can deliver this block at this block's
    // ratio. (Filling at the previous block's ratio and then taking a slightly smaller one
    // would run dry with audio still queued.) A block that brings a new rate takes effect
    // from the next one.
    resampler_.set_ratio(sink_rate, play_samplerate_);
    while (audio_queue_.read_available() > 0 && info_queue_.read_available() > 0
           && !resampler_.read_available(int32_t(need)) && resampler_.write_available() >= slot_size_)
    {
        block_info info;
        info_queue_.read(info);
        play_channel_ = info.channel;
        play_samplerate_ = info.samplerate;
        resampler_.write(audio_queue_.read_data(), slot_size_);
        audio_queue_.read_commit();
    }

    bool played = false;
    if (resampler_.read_available(int32_t(need)))
    {
        resampler_.read(process_buffer_.data(), int32_t(need));
        for (int32_t i = 0; i < nch; ++i)
        {
            const int64_t target = int64_t(play_channel_) + i;
            if (target < 0 || target >= nchannels)
                continue;
            float* out = buffer + target * stride;
            const float* in = process_buffer_.data() + i;
            for (int32_t j = 0; j < nsamples; ++j)
                out[j] += in[size_t(j) * size_t(nch)];
        }
        if (stream_state_.exchange(1, std::memory_order_acq_rel) != 1)
        {
            ovo_event e = make_event(ovo_event_source_state);
            e.source_state.state = 1;
            push_audio_event(e);
        }
        played = true;
    }
    else if (stream_state_.exchange(0, std::memory_order_acq_rel) == 1)
    {
        // Ran dry: the next packet restarts the jitter buffer.
        ovo_event e = make_event(ovo_event_source_state);
        e.source_state.state = 0;
        push_audio_event(e);
        underrun_.store(true, std::memory_order_release);
    }

    const double buffered = double(audio_queue_.read_available()) * slot_size_ + resampler_.balance()
                          + double(waiting_blocks_.load(std::memory_order_relaxed)) * slot_size_;
    fill_ratio_.store(float(buffered / (double(nbuffers_) * slot_size_)), std::memory_order_relaxed);
    return played;
}

} // namespace ovo
