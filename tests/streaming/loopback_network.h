#pragma once
// A source and a sink joined by an in-memory network, driven from one thread in simulated time.
//
// The network's send function puts each datagram on a timeline with a delay drawn from a
// seeded generator (base delay, jitter, an occasional extra delay that reorders, loss and
// duplication, each per direction). Both audio clocks are measured against one shared clock
// whose time tags the harness makes: the source's blocks come at its own rate (48 kHz times
// 1 + skew of shared time), the sink's at 48 kHz. `run` steps through source blocks, sink
// blocks and deliveries in time order: a source block is processed and then sent (the send
// thread wakes after every audio block), a sink block is processed and then the sink sends,
// and every delivery is followed by a send pass of the side that received it (the send thread
// wakes after every datagram). Nothing sleeps; nothing depends on the wall clock.
//
// The harness keeps what tests check: the sink's output (channel 0), the sink's events, the
// fill ratio after every sink block, a trace of the data frames the sink received and the
// resend requests it sent (in the order they happened), and what the network dropped.

#include "codec.h"
#include "isink.h"
#include "isource.h"
#include "protocol.h"
#include "sink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace loopback {

/** What one direction of the network does to a datagram. */
struct link_profile
{
    double delay = 0.010;         // seconds
    double jitter = 0.0;          // uniform extra delay 0 .. jitter
    double reorder = 0.0;         // probability of an extra reorder_delay
    double reorder_delay = 0.004;
    double duplicate = 0.0;       // probability of a second copy (with its own delay)
    double loss = 0.0;            // probability of dropping a datagram
    bool lose_first_copies_only = false;  // source to sink: only a frame's first transmission
};

/** Which side a datagram goes to. */
enum class side { sink, source };

/** One thing that happened at the sink, for the reference model. */
struct trace_event
{
    enum kind_t { format_arrived, frame_arrived, request_sent } kind = frame_arrived;
    double time = 0;
    int32_t salt = 0;
    int32_t sequence = 0;  // frame: its block; request: the block asked for
    int32_t frame = 0;     // frame: its index; request: the frame asked for (-1 = all)
    int32_t nframes = 0;
};

class network
{
public:
    /** The opaque address each side is given for the other: where to send to, and which
        source's link it is. */
    struct port
    {
        network* net;
        side to;
        int32_t index;
    };

    /** A network for `nsources` sources and one sink. */
    network(uint64_t seed, int32_t nsources) : rng_(seed)
    {
        for (int32_t i = 0; i < nsources; ++i)
        {
            sink_ports_.push_back(port{ this, side::sink, i });
            source_ports_.push_back(port{ this, side::source, i });
        }
    }
    network(const network&) = delete;
    network& operator=(const network&) = delete;

    link_profile to_sink_profile;
    link_profile to_source_profile;
    /** The sink's address as source i knows it; source i's address as the sink knows it. */
    port* sink_port(int32_t i) { return &sink_ports_[size_t(i)]; }
    port* source_port(int32_t i) { return &source_ports_[size_t(i)]; }

    double now = 0;
    bool record_trace = true;
    std::vector<trace_event> trace;

    /** Source-to-sink data frames dropped: (sequence, frame) and when. */
    std::vector<std::tuple<int32_t, int32_t, double>> dropped_frames;
    int64_t dropped = 0, duplicated = 0, sent_count = 0;

    /** The send function both sides are given. */
    static int32_t send(void* address, const char* data, int32_t size)
    {
        auto* p = static_cast<port*>(address);
        p->net->enqueue(p->to, p->index, data, size);
        return size;
    }

    bool pending() const { return !queue_.empty(); }
    double next_time() const { return queue_.empty() ? 1e300 : queue_.top().time; }

    /** A datagram due: for which side, on the link of which source. */
    struct arrival
    {
        side to;
        int32_t index;
        std::string bytes;
    };

    /** Takes the next datagram due (call only when pending()). */
    arrival pop()
    {
        packet p = queue_.top();
        queue_.pop();
        return { p.to, p.index, std::move(p.bytes) };
    }

    /** Notes a datagram the sink is about to receive (frames and formats). */
    void note_arrival(const std::string& bytes)
    {
        if (!record_trace)
            return;
        const char* data = bytes.data();
        const int32_t size = int32_t(bytes.size());
        int32_t type = 0, id = 0;
        const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
        if (offset == 2)
        {
            if (const auto c = ovo::protocol::parse_compact(data, size))
                trace.push_back({ trace_event::frame_arrived, now, c->salt, c->packet.sequence, 0, 1 });
            return;
        }
        if (offset == 0)
            return;
        const auto kind = ovo::protocol::kind_of(data, size, offset);
        if (kind == ovo::protocol::message_kind::data)
        {
            if (const auto d = ovo::protocol::parse_data(data, size))
                trace.push_back({ trace_event::frame_arrived, now, d->salt, d->packet.sequence, d->packet.frame,
                                  d->packet.nframes });
        }
        else if (kind == ovo::protocol::message_kind::format)
        {
            if (const auto f = ovo::protocol::parse_format(data, size))
                trace.push_back({ trace_event::format_arrived, now, f->salt, 0, 0, 0 });
        }
    }

private:
    struct packet
    {
        double time;
        uint64_t order;
        side to;
        int32_t index;
        std::string bytes;
        bool operator<(const packet& o) const { return std::tie(time, order) > std::tie(o.time, o.order); }
    };

    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

    /** The (sequence, frame) of a source-to-sink data frame, or (-1, -1). */
    static std::pair<int32_t, int32_t> frame_key(const char* data, int32_t size)
    {
        int32_t type = 0, id = 0;
        const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
        if (offset == 2)
        {
            if (const auto c = ovo::protocol::parse_compact(data, size))
                return { c->packet.sequence, 0 };
        }
        else if (offset > 0 && ovo::protocol::kind_of(data, size, offset) == ovo::protocol::message_kind::data)
        {
            if (const auto d = ovo::protocol::parse_data(data, size))
                return { d->packet.sequence, d->packet.frame };
        }
        return { -1, -1 };
    }

    void enqueue(side to, int32_t index, const char* data, int32_t size)
    {
        ++sent_count;
        if (to == side::source)
            note_request(data, size);
        const link_profile& link = to == side::sink ? to_sink_profile : to_source_profile;
        // Every random figure is drawn for every datagram, so that the trace of one profile
        // differs from another's only where the profiles differ.
        const double loss_draw = uniform();
        const double dup_draw = uniform();
        bool lose = loss_draw < link.loss;
        if (lose && link.lose_first_copies_only)
        {
            const auto key = frame_key(data, size);
            lose = key.first >= 0 && seen_frames_.insert(key).second;
        }
        else if (to == side::sink)
            seen_frames_.insert(frame_key(data, size));
        if (lose)
        {
            ++dropped;
            if (to == side::sink)
            {
                const auto key = frame_key(data, size);
                if (key.first >= 0)
                    dropped_frames.emplace_back(key.first, key.second, now);
            }
            uniform();
            uniform();
            return;
        }
        push(to, index, data, size, link);
        if (dup_draw < link.duplicate)
        {
            ++duplicated;
            push(to, index, data, size, link);
        }
    }

    void push(side to, int32_t index, const char* data, int32_t size, const link_profile& link)
    {
        double delay = link.delay + link.jitter * uniform();
        if (uniform() < link.reorder)
            delay += link.reorder_delay;
        queue_.push(packet{ now + delay, order_++, to, index, std::string(data, size_t(size)) });
    }

    /** Notes the resend requests the sink sends. */
    void note_request(const char* data, int32_t size)
    {
        if (!record_trace)
            return;
        int32_t type = 0, id = 0;
        const int32_t offset = ovo_parse_pattern(data, size, &type, &id);
        if (offset == 0 || ovo::protocol::kind_of(data, size, offset) != ovo::protocol::message_kind::data)
            return;
        if (const auto r = ovo::protocol::parse_resend_request(data, size))
            for (const auto pair : r->pairs)
                trace.push_back({ trace_event::request_sent, now, r->salt, pair.sequence, pair.frame, 0 });
    }

    std::mt19937_64 rng_;
    std::priority_queue<packet> queue_;
    uint64_t order_ = 0;
    std::set<std::pair<int32_t, int32_t>> seen_frames_;
    std::vector<port> sink_ports_, source_ports_;  // sized once: their addresses are given out
};

/** A source, a sink and the network between them. */
struct config
{
    ovo_format_storage format{};  // the source's codec format (its rate and block size: 48 kHz, 128)
    int32_t nchannels = 2;
    int32_t blocksize = 128;
    double skew = 0.001;          // the source's clock runs this much faster
    int32_t buffer_ms = 100;      // the sink's
    bool dynamic_resampling = true;
    int32_t resend_limit = 5;
    int32_t resend_interval_ms = 10;
    uint64_t seed = 1;
    double frequency = 440;       // of the sine the sources play
    float amplitude = 0.5f;
    int32_t nsources = 1;         // sources streaming to the one sink
    bool timecode = false;        // channel 1 of source 0 carries the sample index (see
                                  // harness::latency); the other sources leave it silent
};

inline ovo_format_storage pcm_format(int32_t nchannels, int32_t bitdepth, int32_t blocksize = 128)
{
    ovo_format_storage s{};
    ovo_format_pcm f{ { "pcm", nchannels, 48000, blocksize }, bitdepth };
    std::memcpy(&s, &f, sizeof f);
    return s;
}

inline ovo_format_storage opus_format(int32_t nchannels, int32_t blocksize = 240)
{
    ovo_format_storage s{};
    ovo_format_opus f{ { "opus", nchannels, 48000, blocksize }, 96000 * nchannels, 5, -1000, 2051 };
    std::memcpy(&s, &f, sizeof f);
    return s;
}

class harness
{
public:
    static constexpr int32_t sink_id = 2;
    static constexpr double rate = 48000;
    /** Source i has id 1 + i. */
    static int32_t source_id(int32_t i) { return 1 + i; }

    /** The calls a probe is told about (the benchmark times them). */
    enum class call { source_process, source_send, sink_handle_message, sink_process, sink_send };

    explicit harness(const config& c) : cfg(c), net(c.seed, c.nsources)
    {
        ovo_initialize();
        sink = ovo::make_sink(sink_id);
        int32_t v = cfg.dynamic_resampling ? 1 : 0;
        sink->set_option(ovo_option_dynamic_resampling, &v, sizeof v);
        v = cfg.buffer_ms;
        sink->set_option(ovo_option_buffer_time, &v, sizeof v);
        v = cfg.resend_limit;
        sink->set_option(ovo_option_resend_limit, &v, sizeof v);
        v = cfg.resend_interval_ms;
        sink->set_option(ovo_option_resend_interval, &v, sizeof v);
        v = 1;
        sink->set_option(ovo_option_protocol_flags, &v, sizeof v);
        sink->setup(int32_t(rate), cfg.blocksize, cfg.nchannels);

        for (int32_t i = 0; i < cfg.nsources; ++i)
        {
            sources.push_back(ovo::make_source(source_id(i)));
            ovo::isource& src = *sources.back();
            v = cfg.dynamic_resampling ? 1 : 0;
            src.set_option(ovo_option_dynamic_resampling, &v, sizeof v);
            src.setup(int32_t(rate), cfg.blocksize, cfg.nchannels);
            ovo_format_storage f = cfg.format;
            src.set_option(ovo_option_format, &f, sizeof f);
            src.add_sink(net.sink_port(i), sink_id, &network::send);
            v = 1;
            src.set_sinkoption(net.sink_port(i), sink_id, ovo_option_protocol_flags, &v, sizeof v);
            src.set_option(ovo_option_start, nullptr, 0);
        }

        in_.assign(size_t(cfg.nchannels), std::vector<float>(size_t(cfg.blocksize)));
        out_.assign(size_t(cfg.nchannels), std::vector<float>(size_t(cfg.blocksize)));
        for (auto& ch : in_)
            in_pointers_.push_back(ch.data());
        for (auto& ch : out_)
            out_pointers_.push_back(ch.data());
    }
    harness(const harness&) = delete;
    harness& operator=(const harness&) = delete;

    /** The shared clock's time tag at `t` seconds. */
    static ovo::time_tag tag(double t)
    {
        const uint64_t start = uint64_t(3900000000u) << 32;
        return ovo::time_tag(start + uint64_t(std::llround(t * 4294967296.0)));
    }

    /** Shared time of source block k and of sink block k. */
    double source_block_time(int64_t k) const { return double(k) * cfg.blocksize / (rate * (1 + cfg.skew)); }
    double sink_block_time(int64_t k) const { return 0.0011 + double(k) * cfg.blocksize / rate; }

    /** The sample the sources play on channel c at index n of their own clock: a sine, or
        with the time code on channel 1 a ramp n / 65536 that wraps every 65536 samples. */
    float input_sample(int32_t c, int64_t n) const
    {
        if (cfg.timecode && c == 1)
            return float(n % timecode_period) / float(timecode_period);
        return cfg.amplitude * float(std::sin(2 * M_PI * cfg.frequency * double(n) / rate));
    }
    static constexpr int64_t timecode_period = 65536;

    /** One-way latency measured from the time code, averaged over the sink blocks after
        `from` seconds (the median): the shared time a sample is played minus the shared time the source
        was given it. Needs `timecode` and a codec that keeps the ramp (PCM); 0 without. */
    double latency(double from) const
    {
        if (!cfg.timecode || output1.empty())
            return 0;
        std::vector<double> values;
        const double source_rate = rate * (1 + cfg.skew);
        for (size_t k = 0; k < sink_times.size(); ++k)
        {
            if (sink_times[k] < from || played[k] == 0)
                continue;
            const double code = double(output1[k * size_t(cfg.blocksize)]) * timecode_period;
            // The index played, unwrapped near what the sink time allows (latency below 1 s).
            const double produced_now = sink_times[k] * source_rate;
            double index = code + std::floor((produced_now - code) / timecode_period) * timecode_period;
            if (index > produced_now)
                index -= timecode_period;
            values.push_back(sink_times[k] - index / source_rate);
        }
        if (values.empty())
            return 0;
        // The median: a block that starts where the ramp wraps reads a wrong index.
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }

    /** Runs the simulation until `until` seconds of shared time. */
    void run(double until)
    {
        for (;;)
        {
            const double ts = source_block_time(source_blocks);
            const double tk = sink_block_time(sink_blocks);
            const double tp = net.next_time();
            const double t = std::min({ ts, tk, tp });
            if (t > until)
                break;
            net.now = t;
            if (tp <= ts && tp <= tk)
                deliver();
            else if (ts <= tk)
                source_block(ts);
            else
                sink_block(tk);
        }
    }

    /** Runs until `until` and then plays one more sink block at once, so that the sink has
        turned everything that arrived into events. */
    void run_and_finish(double until)
    {
        run(until);
        net.now = until;
        sink_block(until);
    }

    /** Fill ratio of source i's stream at the sink (source option 16). */
    float fill_ratio(int32_t i = 0)
    {
        float f = 0;
        sink->get_sourceoption(net.source_port(i), source_id(i), ovo_option_buffer_fill_ratio, &f, sizeof f);
        return f;
    }

    // What the tests look at.
    config cfg;
    network net;
    std::vector<ovo::source_ptr> sources;
    ovo::sink_ptr sink;
    int64_t source_blocks = 0, sink_blocks = 0;
    bool record = true;                    // keep output, fill and times per sink block
    std::vector<float> output;             // channel 0 of every sink block
    std::vector<float> output1;            // channel 1, with the time code
    std::vector<int32_t> played;           // per sink block: process result
    std::vector<float> fill;               // per sink block: source 0's fill ratio
    std::vector<double> sink_times;        // per sink block: its shared time
    std::map<int32_t, int64_t> event_counts;  // blocks lost etc.: summed counts; others: number
    std::vector<std::pair<double, int32_t>> states;  // (time, state) of every source-state event
    /** Called before (true) and after (false) each call of the library; may be empty. */
    std::function<void(call, bool)> probe;

private:
    template <class F>
    auto probed(call c, F&& f)
    {
        if (probe)
            probe(c, true);
        auto r = f();
        if (probe)
            probe(c, false);
        return r;
    }

    void deliver()
    {
        network::arrival a = net.pop();
        if (a.to == side::sink)
        {
            if (record)
                net.note_arrival(a.bytes);
            probed(call::sink_handle_message, [&] {
                return sink->handle_message(a.bytes.data(), int32_t(a.bytes.size()), net.source_port(a.index),
                                            &network::send);
            });
            probed(call::sink_send, [&] { return sink->send(); });
        }
        else
        {
            ovo::isource& src = *sources[size_t(a.index)];
            src.handle_message(a.bytes.data(), int32_t(a.bytes.size()), net.sink_port(a.index), &network::send);
            probed(call::source_send, [&] { return src.send(); });
        }
    }

    void source_block(double t)
    {
        const int64_t first = source_blocks * cfg.blocksize;
        for (int32_t c = 0; c < cfg.nchannels; ++c)
            for (int32_t j = 0; j < cfg.blocksize; ++j)
                in_[size_t(c)][size_t(j)] = input_sample(c, first + j);
        for (size_t i = 0; i < sources.size(); ++i)
        {
            if (i == 1 && cfg.timecode && cfg.nchannels > 1)
                std::fill(in_[1].begin(), in_[1].end(), 0.0f);  // only source 0 sends the time code
            auto& src = sources[i];
            probed(call::source_process, [&] { return src->process(in_pointers_.data(), cfg.blocksize, tag(t)); });
            probed(call::source_send, [&] { return src->send(); });
        }
        ++source_blocks;
    }

    void sink_block(double t)
    {
        for (auto& ch : out_)
            std::fill(ch.begin(), ch.end(), 0.0f);
        const int32_t r = probed(call::sink_process,
                                 [&] { return sink->process(out_pointers_.data(), cfg.blocksize, tag(t)); });
        const float f = fill_ratio(0);
        probed(call::sink_send, [&] { return sink->send(); });
        if (record)
        {
            played.push_back(r);
            fill.push_back(f);
            sink_times.push_back(t);
            output.insert(output.end(), out_[0].begin(), out_[0].end());
            if (cfg.timecode && out_.size() > 1)
                output1.insert(output1.end(), out_[1].begin(), out_[1].end());
        }
        sink->handle_events(&harness::collect, this);
        ++sink_blocks;
    }

    static int32_t collect(void* user, const ovo_event** events, int32_t n)
    {
        auto* self = static_cast<harness*>(user);
        for (int32_t i = 0; i < n; ++i)
        {
            const ovo_event& e = *events[i];
            if (e.type >= ovo_event_blocks_lost && e.type <= ovo_event_blocks_gap)
                self->event_counts[e.type] += e.block.count;
            else
                self->event_counts[e.type] += 1;
            if (e.type == ovo_event_source_state && self->record)
                self->states.emplace_back(self->net.now, e.source_state.state);
        }
        return n;
    }

    std::vector<std::vector<float>> in_, out_;
    std::vector<const float*> in_pointers_;
    std::vector<float*> out_pointers_;
};

} // namespace loopback
