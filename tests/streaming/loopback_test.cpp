// A real source streaming to a real sink over a simulated network (loopback_network.h): delay,
// jitter, reordering, duplication and loss from a seeded generator, a source clock 0.1 % fast
// against the sink's, all in simulated time.
//
// Checked for PCM 16 bit, PCM float32 and Opus: the sine arrives continuous without underrun
// when nothing is lost; with 5 % of the data frames lost and resend on, every lost frame is
// resent and played in time (nothing is concealed); the counters the sink reports (lost,
// reordered, resent, gaps) equal those of a reference model run over the same trace. With
// dynamic resampling the fill ratio stays in a band for a minute; without it the drift
// shows, so the check can fail.

#include "loopback_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using namespace loopback;

//==== reference model ==========================================================================

/** Counters as the sink must report them. */
struct counters
{
    int64_t lost = 0, reordered = 0, resent = 0, gaps = 0;
    bool operator==(const counters& o) const
    {
        return lost == o.lost && reordered == o.reordered && resent == o.resent && gaps == o.gaps;
    }
};

std::ostream& operator<<(std::ostream& os, const counters& c)
{
    return os << "{lost " << c.lost << ", reordered " << c.reordered << ", resent " << c.resent << ", gaps "
              << c.gaps << "}";
}

counters reported(const harness& h)
{
    auto get = [&](int32_t type) {
        auto it = h.event_counts.find(type);
        return it == h.event_counts.end() ? int64_t(0) : it->second;
    };
    return { get(ovo_event_blocks_lost), get(ovo_event_blocks_reordered), get(ovo_event_blocks_resent),
             get(ovo_event_blocks_gap) };
}

/** The sink's counting rules, applied to what arrived at the sink and the resend requests it
    sent, in the order they happened:
    - a format starts the stream afresh; its first frame sets where decoding starts;
    - a frame of a block already played or given up, or a frame already received, is ignored;
    - any other frame of a block older than the newest one seen is late: resent when a resend
      request for that block went out before it arrived, reordered otherwise; a frame of a
      newer block makes it the newest;
    - after each frame that is not ignored, decoding moves past every complete block, and
      gives up (counts lost) a block that is still incomplete when it is next in turn after
      `resend_limit` requests for it went out;
    - gaps are counted only when the stream restarts, which these runs must not do.
    The model assumes what holds in these runs (the tests check it): the audio queue always
    has room, no stream restarts, and no block waits for a full jitter queue's span. */
counters reference_model(const std::vector<trace_event>& trace, int32_t resend_limit)
{
    counters c;
    bool started = false;
    int32_t salt = -1;
    int64_t next = 0, newest = 0;
    std::map<int64_t, std::pair<int32_t, std::set<int32_t>>> pending;  // block: frame count, frames
    std::map<int64_t, int32_t> requests;  // block: request rounds so far
    std::set<std::pair<int64_t, double>> request_rounds;  // (block, time) counted once per pass
    for (const trace_event& e : trace)
    {
        if (e.kind == trace_event::format_arrived)
        {
            started = false;
            salt = e.salt;
            pending.clear();
            requests.clear();
            request_rounds.clear();
            continue;
        }
        if (e.salt != salt)
            continue;
        if (e.kind == trace_event::request_sent)
        {
            // The frames of one block asked for in one send pass are one request.
            if (request_rounds.insert({ e.sequence, e.time }).second)
                ++requests[e.sequence];
            continue;
        }
        if (!started)
        {
            started = true;
            next = newest = e.sequence;
        }
        if (e.sequence < next)
            continue;
        auto& block = pending[e.sequence];
        block.first = e.nframes;
        if (!block.second.insert(e.frame).second)
            continue;
        auto asked = [&](int64_t s) {
            auto it = requests.find(s);
            return it == requests.end() ? 0 : it->second;
        };
        if (e.sequence < newest)
            (asked(e.sequence) > 0 ? c.resent : c.reordered) += 1;
        else
            newest = e.sequence;
        for (;;)
        {
            auto it = pending.find(next);
            const bool complete = it != pending.end() && int32_t(it->second.second.size()) == it->second.first;
            if (complete)
                pending.erase(it);
            else if (asked(next) >= resend_limit && !pending.empty())
            {
                ++c.lost;
                if (it != pending.end())
                    pending.erase(it);
            }
            else
                break;
            requests.erase(next);
            ++next;
        }
    }
    return c;
}

//==== helpers ==================================================================================

link_profile jittery(double loss = 0)
{
    link_profile p;
    p.delay = 0.010;
    p.jitter = 0.004;
    p.reorder = 0.05;
    p.reorder_delay = 0.003;
    p.duplicate = 0.02;
    p.loss = loss;
    return p;
}

/** After `from` seconds: every sink block played, and the output changes smoothly (no
    sample steps above `max_step`, no block far from the sine's level). Returns a description
    of the first fault, or "". */
std::string continuity_fault(const harness& h, double from, double max_step)
{
    const int32_t bs = h.cfg.blocksize;
    const double rms_expected = h.cfg.amplitude / std::sqrt(2.0);
    for (size_t k = 0; k < h.played.size(); ++k)
    {
        if (h.sink_times[k] < from)
            continue;
        if (h.played[k] == 0)
            return "nothing played at " + std::to_string(h.sink_times[k]);
        double energy = 0;
        for (int32_t j = 0; j < bs; ++j)
        {
            const size_t i = k * size_t(bs) + size_t(j);
            energy += double(h.output[i]) * h.output[i];
            const double step = std::fabs(double(h.output[i]) - h.output[i - 1]);
            if (step > max_step)
                return "step of " + std::to_string(step) + " at " + std::to_string(h.sink_times[k]);
        }
    }
    // The level over every 10 ms window.
    const size_t window = 480;
    size_t start = 0;
    while (start < h.sink_times.size() && h.sink_times[start] < from)
        ++start;
    for (size_t i = start * size_t(bs); i + window <= h.output.size(); i += window)
    {
        double energy = 0;
        for (size_t j = i; j < i + window; ++j)
            energy += double(h.output[j]) * h.output[j];
        const double rms = std::sqrt(energy / double(window));
        if (rms < 0.8 * rms_expected || rms > 1.2 * rms_expected)
            return "level " + std::to_string(rms) + " at sample " + std::to_string(i);
    }
    return "";
}

/** Source-state events after the start: any 0 is an underrun. */
int32_t underruns(const harness& h)
{
    int32_t n = 0;
    for (const auto& [t, state] : h.states)
        n += state == 0 ? 1 : 0;
    return n;
}

struct codec_case
{
    const char* name;
    ovo_format_storage format;
    double max_step;  // sample steps of the sine plus the codec's noise
};

void PrintTo(const codec_case& c, std::ostream* os) { *os << c.name; }

const codec_case codec_cases[] = {
    { "Pcm16", pcm_format(2, pcm_int16), 0.04 },
    { "PcmFloat32", pcm_format(2, pcm_float32), 0.04 },
    { "Opus", opus_format(2, 240), 0.08 },
};

class Loopback : public ::testing::TestWithParam<codec_case>
{
protected:
    static config base(const codec_case& c, uint64_t seed)
    {
        config cfg;
        cfg.format = c.format;
        cfg.seed = seed;
        return cfg;
    }
};

//==== streams ==================================================================================

TEST_P(Loopback, SineArrivesContinuousWithoutLoss)
{
    harness h(base(GetParam(), 11));
    h.net.to_sink_profile = jittery();
    h.net.to_source_profile = jittery();
    h.run_and_finish(10.0);

    EXPECT_EQ(underruns(h), 0);
    EXPECT_EQ(continuity_fault(h, 1.0, GetParam().max_step), "");
    const counters c = reported(h);
    EXPECT_EQ(c.lost, 0);
    EXPECT_EQ(c.gaps, 0);
    EXPECT_GT(c.reordered, 0);  // the network did reorder
    EXPECT_EQ(c, reference_model(h.net.trace, h.cfg.resend_limit));
}

TEST_P(Loopback, LostFramesAreResentAndPlayedInTime)
{
    harness h(base(GetParam(), 23));
    h.net.to_sink_profile = jittery(0.05);
    h.net.to_sink_profile.lose_first_copies_only = true;  // every resend arrives
    h.net.to_source_profile = jittery();
    h.run_and_finish(10.0);

    ASSERT_GT(h.net.dropped_frames.size(), 50u);
    // Every frame dropped after the stream started at the sink arrived later, but those of
    // the last 100 ms, which may still be on their way.
    std::set<std::pair<int32_t, int32_t>> arrived;
    int32_t start = -1;
    for (const auto& e : h.net.trace)
    {
        if (e.kind == trace_event::format_arrived)
            start = -1;
        else if (e.kind == trace_event::frame_arrived)
        {
            arrived.insert({ e.sequence, e.frame });
            if (start < 0)
                start = e.sequence;
        }
    }
    for (const auto& [sequence, frame, when] : h.net.dropped_frames)
        if (sequence >= start && when < 10.0 - 0.1)
            EXPECT_TRUE(arrived.count({ sequence, frame })) << "block " << sequence << " frame " << frame;

    const counters c = reported(h);
    EXPECT_EQ(c.lost, 0);  // resent before its turn came: nothing concealed
    EXPECT_EQ(c.gaps, 0);
    EXPECT_EQ(underruns(h), 0);
    EXPECT_EQ(continuity_fault(h, 1.0, GetParam().max_step), "");
    EXPECT_EQ(c, reference_model(h.net.trace, h.cfg.resend_limit));
}

TEST_P(Loopback, CountersMatchTheModelWhenAnythingMayBeLost)
{
    // 5 % of every datagram in both directions: frames, resends, requests, pings.
    for (uint64_t seed : { 5u, 6u })
    {
        harness h(base(GetParam(), seed));
        h.net.to_sink_profile = jittery(0.05);
        h.net.to_source_profile = jittery(0.05);
        h.run_and_finish(10.0);
        EXPECT_EQ(underruns(h), 0) << seed;
        EXPECT_GT(reported(h).resent, 0) << seed;
        EXPECT_EQ(reported(h), reference_model(h.net.trace, h.cfg.resend_limit)) << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, Loopback, ::testing::ValuesIn(codec_cases),
                         [](const ::testing::TestParamInfo<codec_case>& info) { return std::string(info.param.name); });

//==== clock drift ===============================================================================

struct drift_result
{
    float low = 10, high = -10;
    int32_t underruns = 0;
    int64_t lost = 0;
};

drift_result drift_run(bool dynamic_resampling)
{
    config cfg;
    cfg.format = pcm_format(2, pcm_int16);
    cfg.dynamic_resampling = dynamic_resampling;
    cfg.seed = 3;
    harness h(cfg);
    h.net.to_sink_profile = jittery();
    h.net.to_source_profile = jittery();
    h.run(60.0);
    drift_result r;
    for (size_t k = 0; k < h.fill.size(); ++k)
        if (h.sink_times[k] >= 5.0)
        {
            r.low = std::min(r.low, h.fill[k]);
            r.high = std::max(r.high, h.fill[k]);
        }
    r.underruns = underruns(h);
    r.lost = reported(h).lost;
    return r;
}

// The band: the stream starts with the buffer full and stays near 1; while the source's
// measured rate settles (the loops' bandwidth is 0.008 Hz) the fill rises by up to about 0.1
// and comes back. Without resampling the 0.1 % surplus adds 0.02 a second.
constexpr float band_low = 0.85f;
constexpr float band_high = 1.2f;

TEST(LoopbackDrift, DynamicResamplingHoldsTheFillRatioForAMinute)
{
    const drift_result r = drift_run(true);
    EXPECT_EQ(r.underruns, 0);
    EXPECT_EQ(r.lost, 0);
    EXPECT_GE(r.low, band_low);
    EXPECT_LE(r.high, band_high);
}

TEST(LoopbackDrift, WithoutDynamicResamplingTheDriftShows)
{
    // The source's 0.1 % surplus piles up: 60 s bring 2880 samples, 22 blocks of 128.
    const drift_result r = drift_run(false);
    EXPECT_TRUE(r.underruns > 0 || r.high > band_high || r.low < band_low)
        << "fill ratio " << r.low << " .. " << r.high;
}

//==== latency ===================================================================================

TEST(LoopbackLatency, OneWayLatencyIsTheBufferTimeAndNoMore)
{
    // With the time code on channel 1 (PCM float32 carries the ramp exactly) the harness
    // measures the latency. The sink's buffer implies ceil(100 ms / 128 samples) = 38 blocks:
    // the stream starts with them full of silence, so a stream whose format comes first plays
    // that late; one whose first frames came before its format (here: reordered by the
    // network, so the sink asked for the format) restarts with frames already in flight and
    // adds up to one network delay. Nothing else may add to it, and it must not creep up.
    config cfg;
    cfg.format = pcm_format(2, pcm_float32);
    cfg.timecode = true;
    harness h(cfg);
    h.net.to_sink_profile = jittery();
    h.net.to_source_profile = jittery();
    h.run(30.0);
    const double block = 128 / 48000.0;
    const double implied = std::ceil(0.1 * 48000 / 128) * block;
    const double longest_delay = 0.010 + 0.004 + 0.003;
    const double early = h.latency(5.0);
    EXPECT_GE(early, implied - block);
    EXPECT_LE(early, implied + longest_delay + 2 * block);
    EXPECT_NEAR(h.latency(25.0), early, 0.2 * implied);  // from 25 s on against from 5 s on
}

} // namespace
