// Tests of a sink's source descriptor: the jitter buffer, resend requests, in-order decoding,
// concealment, resets and fade-in, driven through the sink with the datagrams a source sends.
//
// The scenario table describes a stream as steps:
//   dK        block K in one frame          dK:*  block K in three frames (432, 432, 160 bytes)
//   dK:0,2    only those frames of block K in three frames
//   mK        the empty marker K            F     the format again (same salt)
//   p         one audio block is played     s     one send pass (resend requests collected)
// and what it must give: the tokens played ("-" silence, "K" block K, "K/" block K faded in,
// "x" nothing at all), the counters reported by events 8 to 11 and the resend requests sent
// ("K" a whole block, "K:f" frame f of block K).
// The fixture's buffer is 10 ms: 4 audio blocks, a jitter queue of 12 blocks.

#include "sink_test_support.h"

#include <sstream>

namespace {

using namespace sink_test;

struct counts
{
    int32_t lost = 0, reordered = 0, resent = 0, gaps = 0;
};

struct scenario
{
    const char* name;
    const char* steps;
    const char* played;
    counts expected;
    const char* requests = "";
    int32_t resend_limit = 5;
    int32_t resend_interval_ms = 10;
};

void PrintTo(const scenario& s, std::ostream* os) { *os << s.name; }

class SourceDescScenario : public sink_fixture, public ::testing::WithParamInterface<scenario>
{
protected:
    std::string run(const char* steps, std::string& requests)
    {
        std::istringstream in(steps);
        std::string step, played;
        auto add = [](std::string& list, const std::string& token) {
            if (!list.empty())
                list += ' ';
            list += token;
        };
        while (in >> step)
        {
            const char kind = step[0];
            if (kind == 'p')
                add(played, play());
            else if (kind == 'F')
                EXPECT_EQ(announce(), 1);
            else if (kind == 's')
            {
                sent().clear();
                sink_->send();
                for (const auto& m : sent_with("/data"))
                {
                    const auto r = ovo::protocol::parse_resend_request(m.data(), m.size());
                    EXPECT_TRUE(r.ok());
                    EXPECT_EQ(r->salt, salt);
                    for (const auto pair : r->pairs)
                        add(requests, std::to_string(pair.sequence)
                                          + (pair.frame >= 0 ? ":" + std::to_string(pair.frame) : std::string()));
                }
            }
            else if (kind == 'm')
                send_marker(std::stoi(step.substr(1)));
            else if (kind == 'd')
            {
                const auto colon = step.find(':');
                const int32_t k = std::stoi(step.substr(1, colon));
                if (colon == std::string::npos)
                    send_block(k);
                else
                {
                    std::vector<int32_t> only;
                    const std::string list = step.substr(colon + 1);
                    if (list != "*")
                    {
                        std::istringstream frames(list);
                        std::string f;
                        while (std::getline(frames, f, ','))
                            only.push_back(std::stoi(f));
                    }
                    send_block(k, 432, only);
                }
            }
            else
                ADD_FAILURE() << "bad step " << step;
            events_.drain(*sink_);
        }
        return played;
    }

    event_log events_;
};

TEST_P(SourceDescScenario, PlaysAndCounts)
{
    const scenario& s = GetParam();
    set_int(ovo_option_resend_limit, s.resend_limit);
    set_int(ovo_option_resend_interval, s.resend_interval_ms);
    ASSERT_EQ(announce(), 1);

    std::string requests;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(s.steps, requests), s.played);
    play();  // turns the last counters into events
    events_.drain(*sink_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(events_.count(ovo_event_blocks_lost), s.expected.lost);
    EXPECT_EQ(events_.count(ovo_event_blocks_reordered), s.expected.reordered);
    EXPECT_EQ(events_.count(ovo_event_blocks_resent), s.expected.resent);
    EXPECT_EQ(events_.count(ovo_event_blocks_gap), s.expected.gaps);
    EXPECT_EQ(requests, s.requests);
}

const scenario scenarios[] = {
    { "FirstPacketAfterFormat",
      // The audio queue starts with 4 blocks of silence; the first block is faded in.
      "d0 p d1 p d2 p d3 p d4 p d5 p d6 p", "- - - - 0/ 1 2", {} },
    { "DuplicatesAreDropped",
      // Block 3 is queued behind the full audio queue when its copy comes: neither reordered
      // nor anything else.
      "d0 p d1 d1 p d2:* d2:1 p d0 d3 d4 d3 p d5 p d6 p d7 p", "- - - - 0/ 1 2", {} },
    { "LateUnrequestedBlockIsReordered",
      "d0 p d1 p d3 p d2 p d4 p d5 p d6 p", "- - - - 0/ 1 2", { 0, 1, 0, 0 } },
    { "LateBlockAwaitedButNeverRequestedIsReordered",
      // Decoding waits at block 3 (it may still come) but nothing was asked for yet.
      "d0 p d1 p d2 p p d4 d3 p d5 p d6 p", "- - - - 0/ 1 2", { 0, 1, 0, 0 } },
    { "LateRequestedBlockIsResent",
      // Three blocks queued behind the gap: block 2 is asked for.
      "d0 p d1 p d3 d4 d5 s p d2 p d6 p d7 p d8 p", "- - - - 0/ 1 2", { 0, 0, 1, 0 }, "2" },
    { "LateRequestedFrameIsResent",
      "d0 p d1 p d2:0,2 d3 d4 s p d2:1 p d5 p d6 p d7 p", "- - - - 0/ 1 2", { 0, 0, 1, 0 }, "2:1" },
    { "MissingBlockIsConcealedAfterTheLastRequest",
      "d0 p d1 p d3 d4 d5 s d6 s d7 p d8 p d9 p d10 p d11 p d12 p", "- - - - 0/ 1 - 3", { 1, 0, 0, 0 }, "2 2",
      2, 0 },
    { "ResendLimitZeroConcealsAtOnce",
      "d0 p d1 p d2 p d4 p d5 p d6 p d7 p d8 p d9 p d10 p", "- - - - 0/ 1 2 - 4 5", { 1, 0, 0, 0 }, "", 0 },
    { "JumpBeyondCapacityRestartsAndCountsTheGap",
      // Block 5 waited behind the full audio queue and is dropped by the restart.
      "d0 p d1 p d2 p d3 p d4 p d5 p d30 p d31 p d32 p d33 p", "- - - - 0/ 1 2 3 4 30", { 1, 0, 0, 24 } },
    { "EmptyMarkerRestartsAfterItself",
      "d0 p d1 p d2 p d3 p m4 p d5 p d6 p d7 p d8 p", "- - - - 0/ 1 2 5/ 6", { 1, 0, 0, 0 } },
    { "FullJitterQueueIsFlushed",
      // Nothing is played while 13 blocks arrive: the 13th flushes the 12 queued ones.
      "d0 d1 d2 d3 d4 d5 d6 d7 d8 d9 d10 d11 d12 p p p p d13 p p", "- - - - 12 13", { 12, 0, 0, 0 } },
    { "UnderrunRestartsWithConcealmentAndFadeIn",
      "d0 p d1 p d2 p d3 p d4 p p p p p d5 p p p p d6 p", "- - - - 0/ 1 2 3 x - - - 5/ 6", { 1, 0, 0, 0 } },
    { "RunningDryWhileAResendIsAwaitedGivesUpOnlyTheMissingBlock",
      // Blocks 3 to 6 wait behind block 2, which never comes, until the audio queue runs dry:
      // the next block gives block 2 up and the four that came play (3 faded in), instead of a
      // restart that would throw them away and count five losses.
      "d0 p d1 p d3 p d4 p d5 p d6 p p d7 p p p p", "- - - - 0/ 1 x - 3/ 4 5", { 1, 0, 0, 0 } },
    { "UnderrunThenLaterBlockCountsTheGap",
      "d0 p d1 p d2 p d3 p d4 p p p p p d7 p p p p d8 p", "- - - - 0/ 1 2 3 x - - - 7/ 8", { 1, 0, 0, 2 } },
    { "FormatAgainStartsAfresh",
      "d0 p d1 p d2 p F d3 p d4 p d5 p d6 p d7 p", "- - - - - - - 3/", {} },
};

INSTANTIATE_TEST_SUITE_P(Table, SourceDescScenario, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<scenario>& info) { return std::string(info.param.name); });

//==== frames no conforming source sends ========================================================

using SourceDescChecks = sink_fixture;

/** A data frame with explicit figures (zero bytes as content). */
struct hostile_frame
{
    const char* name;
    int32_t sequence, totalsize, nframes, frame, size;
};

TEST_F(SourceDescChecks, HostileFramesAreRefusedWithoutAnyChange)
{
    ASSERT_EQ(announce(), 1);
    send_block(0);
    send_block(1, 432, { 0 });  // block 1 known: 3 frames of 432 bytes, 1024 in all
    const hostile_frame rows[] = {
        { "total above the format's largest block", 2, 1025, 1, 0, 1025 },
        { "total far above it", 2, 64 * 4016, 64, 0, 4016 },
        { "other frame count for a known block", 1, 1024, 2, 1, 512 },
        { "other total for a known block", 1, 1000, 3, 1, 432 },
        { "frame size other than the known one", 1, 1024, 3, 1, 400 },
        { "last frame that does not fill the block", 1, 1024, 3, 2, 100 },
        { "non-last frames leaving nothing for the last", 2, 1024, 3, 0, 600 },
        { "last frame first, rest not shared evenly", 2, 1024, 3, 2, 101 },
        { "single frame shorter than its block", 2, 1024, 1, 0, 500 },
        { "frame without bytes", 2, 1024, 3, 0, 0 },
        { "65 frames", 2, 1024, 65, 0, 10 },
        { "frame index beyond the count", 2, 1024, 3, 3, 160 },
        { "negative frame index", 2, 1024, 3, -1, 432 },
        { "negative sequence", -5, 1024, 1, 0, 1024 },
        { "negative total", 2, -1024, 1, 0, 16 },
    };
    const std::vector<char> zeros(70000, 0);
    for (const auto& r : rows)
    {
        const auto before = impl().snapshot();
        ovo::data_packet p;
        p.sequence = r.sequence;
        p.samplerate = 48000;
        p.channel = 0;
        p.totalsize = r.totalsize;
        p.nframes = r.nframes;
        p.frame = r.frame;
        p.data = zeros.data();
        p.size = r.size;
        char buf[8192];
        const int32_t n = ovo::protocol::build_data(buf, sizeof buf, sink_id, source_id, salt, p);
        ASSERT_GT(n, 0) << r.name;
        testing::internal::CaptureStderr();
        EXPECT_EQ(sink_->handle_message(buf, n, endpoint_a(), &record_send), 0) << r.name;
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(impl().snapshot() == before) << r.name;
    }
    // A compact block above the format's largest block, from the stream's endpoint and salt.
    const auto before = impl().snapshot();
    EXPECT_EQ(deliver(compact_message(salt, 2, std::string(1100, 'x'))), 0);
    EXPECT_TRUE(impl().snapshot() == before);
    // The well-formed rest of block 1 is still taken.
    EXPECT_EQ(send_block(1, 432, { 1, 2 }), 2);
}

//==== decoding ==================================================================================

TEST_F(SourceDescChecks, ShortBlockLeavesNoOlderAudioInItsSlot)
{
    ASSERT_EQ(announce(), 1);
    for (int32_t k = 0; k < 6; ++k)
    {
        send_block(k);
        play();
    }
    // Block 6 carries only 64 of its 128 frames; its slot last held block 2.
    const std::string full = block_bytes(6);
    const std::string half = full.substr(0, full.size() / 2);
    ASSERT_EQ(deliver(frame_message(sink_id, source_id, salt, half, 6)), 1);
    std::vector<float> out;
    for (int32_t k = 7; k < 11; ++k)
    {
        send_block(k);
        out = play_raw();  // blocks 2, 3, 4, 5
    }
    EXPECT_EQ(out[blocksize - 1], value_of(5));
    send_block(11);
    out = play_raw();
    for (int32_t j = 0; j < blocksize; ++j)
    {
        const float expected = j < blocksize / 2 ? value_of(6) : 0.0f;
        ASSERT_EQ(out[size_t(j)], expected) << j;
        ASSERT_EQ(out[size_t(blocksize + j)], -expected) << j;
    }
    send_block(12);
    EXPECT_EQ(play(), "7");
}

TEST_F(SourceDescChecks, ImplausibleWireRateIsReplacedByTheNominalRate)
{
    // The sink plays at its nominal 48 kHz. A block rate within 10 % is used (the block is
    // resampled); one beyond is not (the block plays unchanged).
    struct row { double rate; bool exact; };
    for (const row r : { row{ 48000, true }, row{ 52000, false }, row{ 60000, true }, row{ 1, true } })
    {
        SetUp();
        ASSERT_EQ(announce(), 1);
        std::string played;
        for (int32_t k = 0; k < 7; ++k)
        {
            send_block(k, 2048, {}, r.rate);
            played = play();
        }
        EXPECT_EQ(played == "1" || played == "2", r.exact) << r.rate << ": " << played;
    }
}

TEST_F(SourceDescChecks, OpusConcealsALostBlockWhereBlockPcmGoesSilent)
{
    // Mono Opus, 240-sample blocks of a 500 Hz sine into the stereo 128-sample sink.
    set_int(ovo_option_resend_limit, 0);
    ovo_format_opus opus = opus_format(1, 48000, 240);
    block_encoder enc(opus.header);
    ASSERT_EQ(deliver(format_message(sink_id, source_id, salt, opus.header)), 1);
    const int32_t lost_block = 12;
    std::vector<float> played;
    int64_t produced = 0;
    for (int32_t k = 0; k < 40; ++k)
    {
        std::vector<float> samples(240);
        for (int32_t j = 0; j < 240; ++j)
            samples[size_t(j)] = 0.5f * float(std::sin(2 * M_PI * 500.0 * double(produced + j) / 48000.0));
        produced += 240;
        const std::string bytes = enc.encode(samples);
        if (k != lost_block)
            deliver(frame_message(sink_id, source_id, salt, bytes, k));
        // Play as much as arrived (240 per block of the source, 128 per sink block).
        while (int64_t(played.size()) + 128 <= int64_t(k + 1) * 240)
        {
            const auto out = play_raw();
            played.insert(played.end(), out.begin(), out.begin() + blocksize);
        }
    }
    event_log events;
    play_raw();
    events.drain(*sink_);
    EXPECT_EQ(events.count(ovo_event_blocks_lost), 1);
    // After the initial silence, no stretch of 120 samples is silent: the lost block was
    // replaced by the decoder's concealment rather than by zeros.
    const size_t start = size_t(4 * 240 + 480);  // silence, fade-in and codec delay
    ASSERT_GT(played.size(), start + 2400);
    for (size_t i = start; i + 120 <= played.size(); i += 120)
    {
        double energy = 0;
        for (size_t j = i; j < i + 120; ++j)
            energy += double(played[j]) * played[j];
        EXPECT_GT(energy / 120, 0.001) << "silent at " << i;
    }
}

//==== output ====================================================================================

TEST_F(SourceDescChecks, ChannelOnsetPlacesTheStreamAndOnsetsBeyondTheOutputAreDropped)
{
    // A mono float32 source at endpoint B, sending with channel onset 1, then 5.
    ovo_format_pcm mono = pcm_format(1, 48000, blocksize, pcm_float32);
    block_encoder enc(mono.header);
    ASSERT_EQ(deliver(format_message(sink_id, 4, 9, mono.header), endpoint_b()), 1);
    std::vector<float> out;
    for (int32_t k = 0; k < 8; ++k)
    {
        const std::string bytes = enc.encode(std::vector<float>(blocksize, 0.25f));
        deliver(frame_message(sink_id, 4, 9, bytes, k, 2048, 0, 48000, k < 6 ? 1 : 5), endpoint_b());
        out = play_raw();
        if (k == 5)
        {
            EXPECT_EQ(out[0], 0.0f);                     // channel 0 untouched by the stream
            EXPECT_EQ(out[size_t(blocksize + 5)], 0.25f);  // channel 1 carries it
        }
    }
    // The block sent with onset 5 lies beyond the two output channels: nothing is added.
    for (int32_t i = 0; i < 3; ++i)
        out = play_raw();
    EXPECT_EQ(out[size_t(5)], 0.0f);
    EXPECT_EQ(out[size_t(blocksize + 5)], 0.0f);
}

TEST_F(SourceDescChecks, FillRatioFollowsTheBufferedAudio)
{
    ASSERT_EQ(announce(), 1);
    auto fill = [this] {
        float f = -1;
        EXPECT_EQ(sink_->get_sourceoption(endpoint_a(), source_id, ovo_option_buffer_fill_ratio, &f, sizeof f), 1);
        return f;
    };
    EXPECT_EQ(fill(), 1.0f);  // the audio queue starts full
    play();
    EXPECT_EQ(fill(), 0.75f);
    play();
    EXPECT_EQ(fill(), 0.5f);
    // Block 0 after two free slots: one block of concealment, then block 0, then block 1
    // waits complete in the jitter queue (it counts too).
    send_block(0);
    send_block(1);
    play();
    EXPECT_EQ(fill(), 1.0f);
}

} // namespace
