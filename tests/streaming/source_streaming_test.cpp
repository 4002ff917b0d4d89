// Tests of the source's streaming: buffer sizing, framing, fades, the stop flush, resends,
// pings, redundancy, the compact form, the measured rate, the sequence wrap, packet sizes that
// grow for large blocks, real codecs end to end, and process/send/control/receive threads at once.

#include "source_test_support.h"

#include "codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace source_test;

constexpr double pi = 3.14159265358979323846;

/** Big-endian int16 samples. */
std::vector<int32_t> int16_samples(const std::string& bytes)
{
    // Works on byte pairs, so an odd last byte is dropped and an empty string gives an empty
    // vector. Each byte passes through uint8_t before the shift, otherwise a byte of 0x80 or more
    // would be sign-extended. The sign comes in with the final int16_t: bytes 40 00 give 16384,
    // bytes FF FE give -2.
    std::vector<int32_t> out;
    for (size_t i = 0; i + 2 <= bytes.size(); i += 2)
        out.push_back(int16_t((uint16_t(uint8_t(bytes[i])) << 8) | uint8_t(bytes[i + 1])));
    return out;
}

// Fixture with one source and two peers on a shared network. The peers are declared after net
// because they take its address. Tests that loop over rows declare a local streaming_source that
// hides this s, so each row starts with fresh salts, sequences and buffers but still sends through
// the same net.
struct SourceStreaming : ::testing::Test
{
    streaming_source s;
    network net;
    peer a{ &net };
    peer b{ &net };
};

//==== sizing ====================================================================================

TEST(SourceBuffers, QueuesResamplerAndHistoryAreSizedByTheReconfiguration)
{
    // Inputs first, expected sizes last. slots is a count of codec blocks; slot and ring count
    // samples over all channels; history counts blocks.
    struct row
    {
        const char* name;
        int32_t nchannels, samplerate, blocksize;
        bool use_opus;
        int32_t codec_block;
        int32_t buffertime, resend_buffertime;
        int32_t slots, slot, ring, history;
    };
    // slot is channels times codec block, such as 2 * 480 = 960. In these rows ring is 2.5 times
    // the larger of one audio block and one codec block: 2.5 * 512 = 1280, 2.5 * 960 = 2400. Times
    // round up to whole blocks: 50 ms at 48 kHz is 2400 samples, 2400 / 256 = 9.4, so 10 slots;
    // 500 ms at 44.1 kHz is 22050 samples, 22050 / 128 = 172.3, so a history of 173.
    const row rows[] = {
        // 480 samples of buffer time need 2 blocks of 256.
        { "stereo 48k, 10 ms", 2, 48000, 256, false, 256, 10, 1000, 2, 512, 1280, 188 },
        { "stereo 48k, 50 ms", 2, 48000, 256, false, 256, 50, 1000, 10, 512, 1280, 188 },
        // One audio block holds four codec blocks; no buffer time.
        { "mono 44.1k into 128", 1, 44100, 512, false, 128, 0, 500, 4, 128, 1280, 173 },
        // Opus runs at 48 kHz; the history counts blocks at the source's rate.
        { "opus from 44.1k", 2, 44100, 256, true, 480, 10, 1000, 1, 960, 2400, 92 },
    };
    for (const row& r : rows)
    {
        streaming_source s;
        // Both times are set before setup() and the format, so the sizes read below come from a
        // configuration that already knows them.
        set_int(s.src, ovo_option_buffer_time, r.buffertime);
        set_int(s.src, ovo_option_resend_buffer_time, r.resend_buffertime);
        ASSERT_TRUE(s.src.setup(r.samplerate, r.blocksize, r.nchannels)) << r.name;
        const bool ok = r.use_opus ? set_format(s.src, opus(r.nchannels, r.samplerate, r.codec_block))
                                   : set_format(s.src, pcm(r.nchannels, r.samplerate, r.codec_block, pcm_int16));
        ASSERT_TRUE(ok) << r.name;
        EXPECT_EQ(access::audio_queue_slots(s.src), r.slots) << r.name;
        EXPECT_EQ(access::rate_queue_slots(s.src), r.slots) << r.name;
        EXPECT_EQ(access::audio_queue_blocksize(s.src), r.slot) << r.name;
        EXPECT_EQ(access::resampler_buffer_size(s.src), r.ring) << r.name;
        EXPECT_EQ(access::history_capacity(s.src), r.history) << r.name;
        // The interleave buffer stops growing at max_chunk_frames, however large the audio block
        // is; longer input has to pass through it in pieces.
        EXPECT_EQ(access::interleave_capacity(s.src), r.nchannels * std::min(r.blocksize, ovo::source::max_chunk_frames))
            << r.name;
    }
}

// The salt must survive this change, because a resend request that carries another salt is not
// answered. A new salt here would make the requests already on their way useless.
TEST(SourceBuffers, ResendBufferTimeResizesOnlyTheHistory)
{
    streaming_source s;
    s.start();
    const int32_t salt = access::salt(s.src);
    set_int(s.src, ovo_option_resend_buffer_time, 100);
    EXPECT_EQ(access::history_capacity(s.src), 19);  // 4800 / 256 = 18.75
    EXPECT_EQ(access::salt(s.src), salt);            // not a new stream instance
}

TEST(SourceBuffers, SetupRefusesFiguresItCantStream)
{
    streaming_source s;
    EXPECT_FALSE(s.src.setup(0, 256, 2));
    EXPECT_FALSE(s.src.setup(48000, 0, 2));
    EXPECT_FALSE(s.src.setup(48000, 256, 0));
    // Zero figures are covered above; here the rate and block size are valid and the channel count
    // alone is too high. The refusal must name both figures on stderr.
    std::string line = stderr_of([&] { EXPECT_FALSE(s.src.setup(48000, 256, 256)); });
    EXPECT_EQ(line, "ovo_source: can't set up 256 channels of 256 samples\n");
}

//==== framing ===================================================================================

TEST_F(SourceStreaming, ABlockIsCutIntoFramesOfPacketSizeMinus80)
{
    struct row
    {
        int32_t packet;
        std::vector<int32_t> frames;
    };
    // Each frame carries at most the packet size less 80 bytes and the last one takes the rest:
    // 512 - 80 = 432 gives 432 + 432 + 160 = 1024, and 600 - 80 = 520 gives 520 + 504 = 1024.
    const row rows[] = { { 512, { 432, 432, 160 } }, { 600, { 520, 504 } } };
    for (const row& r : rows)
    {
        streaming_source s;
        s.start(2, 48000, 256, pcm_int16);  // 1024 bytes a block
        s.src.add_sink(&a, 5, &network::send);
        set_int(s.src, ovo_option_packet_size, r.packet);
        feeder f(2, 256, 48000);
        // Two blocks are needed: the first is still under the fade-in, the second holds the plain
        // value that is checked at the end.
        for (int i = 0; i < 2; ++i)
        {
            f.block(s.src, 0.5f);
            s.src.send();
        }
        const auto sent = net.take();
        const auto data = only(sent, message_kind::data);
        ASSERT_EQ(data.size(), 2 * r.frames.size()) << r.packet;
        for (size_t i = 0; i < data.size(); ++i)
        {
            const auto m = as_data(*data[i]);
            // Datagrams arrive in block order and then frame order, so with three frames a block,
            // i = 4 is block 4 / 3 = 1, frame 4 % 3 = 1.
            const size_t frame = i % r.frames.size();
            EXPECT_EQ(data[i]->address, &a);
            EXPECT_EQ(data[i]->addressee, 5);
            // The whole datagram, header included, has to fit the packet size; the 80 bytes kept
            // back from the frame make room for that header.
            EXPECT_LE(data[i]->size(), r.packet);
            EXPECT_EQ(m.id, 1);
            EXPECT_EQ(m.salt, access::salt(s.src));
            EXPECT_EQ(m.packet.sequence, int32_t(i / r.frames.size()));
            EXPECT_NEAR(m.packet.samplerate, 48000.0, 0.01);
            EXPECT_EQ(m.packet.channel, 0);
            EXPECT_EQ(m.packet.totalsize, 1024);
            EXPECT_EQ(m.packet.nframes, int32_t(r.frames.size()));
            EXPECT_EQ(m.packet.frame, int32_t(frame));
            EXPECT_EQ(m.packet.size, r.frames[frame]) << r.packet << " frame " << frame;
        }
        // The second block is past the fade-in: every sample is 0.5 as int16.
        const auto blocks = blocks_of(sent, access::salt(s.src));
        ASSERT_EQ(blocks.size(), 2u);
        // Reassembled from its frames, the block is 1024 bytes, so 512 samples over two channels.
        // 0.5 * 32768 = 16384 is exact in int16, which allows a comparison without tolerance.
        const auto samples = int16_samples(blocks[1]);
        ASSERT_EQ(samples.size(), 512u);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int32_t v) { return v == 16384; }));
    }
}

//==== fades and stop ============================================================================

TEST_F(SourceStreaming, TheFirstBlockAfterStartFadesInFromZero)
{
    // Float samples keep the ramp free of int16 rounding, so the fade can be checked to 1e-6.
    s.start(2, 48000, 256, pcm_float32);
    s.src.add_sink(&a, 5, &network::send);
    feeder f(2, 256, 48000);
    for (int i = 0; i < 2; ++i)
    {
        f.block(s.src, 1.0f);
        s.src.send();
    }
    const auto blocks = blocks_of(net.take(), access::salt(s.src));
    ASSERT_EQ(blocks.size(), 2u);
    const auto first = float32_samples(blocks[0].data(), int32_t(blocks[0].size()));
    const auto second = float32_samples(blocks[1].data(), int32_t(blocks[1].size()));
    ASSERT_EQ(first.size(), 512u);
    // With an input of 1.0 the output is the gain itself. It is computed per frame, not per
    // sample, so both channels of frame j hold j / 256: frame 64 gives 0.25 and the last one 255 /
    // 256. The next block then goes on at exactly 1 without a jump.
    for (int32_t j = 0; j < 256; ++j)
    {
        EXPECT_NEAR(first[size_t(2 * j)], j / 256.0, 1e-6) << j;
        EXPECT_NEAR(first[size_t(2 * j + 1)], j / 256.0, 1e-6) << j;
    }
    EXPECT_EQ(first[0], 0.0f);
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](float v) { return v == 1.0f; }));
}

TEST_F(SourceStreaming, StopFadesOutFlushesFourBlocksOfSilenceAndThenEnds)
{
    s.start(2, 48000, 256, pcm_float32);
    s.src.add_sink(&a, 5, &network::send);
    // With pings off, the results of send() collected below depend on audio alone.
    set_int(s.src, ovo_option_ping_interval, 0);
    feeder f(2, 256, 48000);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(f.block(s.src, 1.0f));
        ASSERT_TRUE(s.src.send());
    }

    // Stop only marks the stream. The fade and the silence are made from the blocks processed
    // afterwards, so the audio callback has to keep running for the stream to end.
    ASSERT_TRUE(s.src.set_option(ovo_option_stop, nullptr, 0));
    std::vector<bool> fed, sent;
    for (int i = 0; i < 8; ++i)
    {
        // The input stays at 1.0 throughout, so the ramp and the zeros found later can only come
        // from the source. Each block is sent at once, which keeps the queue from filling and a
        // false result from meaning "queue full".
        fed.push_back(f.block(s.src, 1.0f));
        sent.push_back(s.src.send());
    }
    // One faded block and four of silence are taken; then the stream has drained and ends.
    EXPECT_EQ(fed, (std::vector<bool>{ true, true, true, true, true, false, false, false }));
    EXPECT_EQ(sent, (std::vector<bool>{ true, true, true, true, true, false, false, false }));
    // The source turns inactive only once the flush is done, not at the moment the stop option is
    // set.
    EXPECT_FALSE(access::active(s.src));
    const auto blocks = blocks_of(net.take(), access::salt(s.src));
    ASSERT_EQ(blocks.size(), 8u);  // 3 before the stop, the faded one and 1024 samples of silence
    // Blocks 0 to 2 were sent before the stop, so index 3 is the faded one. It mirrors the
    // fade-in: 1.0 at frame 0, 0.5 at frame 128, 1 / 256 at the last frame, and then silence.
    const auto faded = float32_samples(blocks[3].data(), int32_t(blocks[3].size()));
    for (int32_t j = 0; j < 256; ++j)
        EXPECT_NEAR(faded[size_t(2 * j)], 1.0 - j / 256.0, 1e-6) << j;
    for (size_t k = 4; k < 8; ++k)
    {
        const auto silent = float32_samples(blocks[k].data(), int32_t(blocks[k].size()));
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0.0f; })) << k;
    }

    // Started again, the stream runs (and fades in) anew.
    s.src.set_option(ovo_option_start, nullptr, 0);
    EXPECT_TRUE(f.block(s.src, 1.0f));
    EXPECT_TRUE(s.src.send());
}

TEST_F(SourceStreaming, ACallbackLongerThanTheSetUpBlockIsTakenWhole)
{
    // Set up for 256 frames, called with 1024: the fade runs over all 1024 frames and all four
    // codec blocks arrive, although the interleave buffer holds less.
    set_int(s.src, ovo_option_buffer_time, 50);
    // The 50 ms of buffer time set above are 2400 samples, so ten slots of 256. The one callback
    // below queues four blocks before send() gets a turn, and they need the room.
    s.start(1, 48000, 256, pcm_float32);
    s.src.add_sink(&a, 5, &network::send);
    // Precondition of the test: if the interleave buffer held 1024 samples, the callback would not
    // have to be split and the case would go unchecked.
    ASSERT_LT(access::interleave_capacity(s.src), 1024);
    feeder f(1, 1024, 48000);
    ASSERT_TRUE(f.block(s.src, 1.0f));
    // A single send() empties the queue; all four blocks are expected from this one call.
    s.src.send();
    const auto blocks = blocks_of(net.take(), access::salt(s.src));
    ASSERT_EQ(blocks.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        // One ramp spans the whole callback: block 2 starts at 512 / 1024 = 0.5. A fade restarted
        // for each piece, or one of 256 frames, would fail here.
        const auto v = float32_samples(blocks[k].data(), int32_t(blocks[k].size()));
        ASSERT_EQ(v.size(), 256u);
        for (size_t j = 0; j < 256; ++j)
            EXPECT_NEAR(v[j], double(k * 256 + j) / 1024.0, 1e-6) << k << " " << j;
    }
}

TEST_F(SourceStreaming, ABlockThatMeetsAReconfigurationIsDroppedWithoutWaiting)
{
    s.start();
    feeder f(2, 256, 48000);
    // The test holds the mutex itself while it calls the audio path. If processing waited for the
    // lock, this test would hang instead of failing.
    auto& lock = access::update_mutex(s.src);
    lock.lock();  // as a reconfiguration holds it
    EXPECT_FALSE(f.block(s.src));
    lock.unlock();
    // The refused block leaves nothing behind in the queue, not even a part; the next one, after
    // the unlock, is queued normally.
    EXPECT_EQ(access::take(s.src).audio_blocks, 0);
    EXPECT_TRUE(f.block(s.src));
    EXPECT_EQ(access::take(s.src).audio_blocks, 1);
}

//==== resends ===================================================================================

struct SourceResend : SourceStreaming
{
    SourceResend()
    {
        s.start(2, 48000, 256, pcm_int16);  // 3 frames a block at 512
        s.src.add_sink(&a, 5, &network::send);
        s.src.add_sink(&b, -1, &network::send);
        set_int(s.src, ovo_option_ping_interval, 0);
        feeder f(2, 256, 48000);
        for (int i = 0; i < 3; ++i)
        {
            // The sine differs by channel and by position, so a resend taken from the wrong block
            // or frame would not match the original bytes.
            f.block_of(s.src, [](int32_t k, int64_t n) { return float(std::sin(0.01 * double(n) + k)); });
            s.src.send();
        }
        // Taking the datagrams also empties the network, so whatever a test takes later was sent
        // after this point.
        original = net.take();
        salt = access::salt(s.src);
    }

    // Delivers a request as if it came from the given peer and returns what the source sends in
    // answer. Resends go out from send(), so delivering alone shows nothing. No audio is fed and
    // pings are off, which leaves the resends as the expected traffic. In a pair, frame -1 asks
    // for the whole block.
    std::vector<datagram> ask(peer& from, int32_t sink_id, int32_t with_salt,
                              const std::vector<ovo::protocol::resend_pair>& pairs)
    {
        deliver(s.src, resend_request(1, sink_id, with_salt, pairs), from);
        s.src.send();
        return net.take();
    }

    std::vector<datagram> original;
    int32_t salt = 0;
};

TEST_F(SourceResend, FramesComeFromTheHistoryWithTheCurrentSalt)
{
    // Set after the original blocks went out with onset 0, so the onset in the resent frames shows
    // whether it is read from the sink now or was stored with the block.
    int32_t onset = 2;
    s.src.set_sinkoption(&a, 5, ovo_option_channel_onset, &onset, sizeof onset);
    const auto all = ask(a, 5, salt, { { 1, -1 } });
    ASSERT_EQ(all.size(), 3u);
    // Filtered to peer a, because b received the same frames and would shift the index. Three
    // frames a block put block 1 at positions 3 to 5.
    const auto first_copy = only(original, message_kind::data, &a);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(all[i].address, &a);
        EXPECT_EQ(all[i].addressee, 5);
        const auto m = as_data(all[i]);
        const auto o = as_data(*first_copy[3 + i]);  // block 1 as first sent
        EXPECT_EQ(m.salt, salt);
        EXPECT_EQ(m.packet.sequence, 1);
        EXPECT_EQ(m.packet.frame, int32_t(i));
        EXPECT_EQ(m.packet.nframes, 3);
        EXPECT_EQ(m.packet.totalsize, 1024);
        EXPECT_EQ(m.packet.samplerate, o.packet.samplerate);  // as stored with the block
        EXPECT_EQ(m.packet.channel, 2);  // the requester's onset now
        EXPECT_EQ(std::string(m.packet.data, size_t(m.packet.size)), std::string(o.packet.data, size_t(o.packet.size)));
    }

    // A pair with a frame number brings just that frame, here frame 1 of block 2.
    const auto one = ask(a, 5, salt, { { 2, 1 } });
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(as_data(one[0]).packet.sequence, 2);
    EXPECT_EQ(as_data(one[0]).packet.frame, 1);

    // Through the wildcard entry, to the id that asked.
    const auto wild = ask(b, 9, salt, { { 0, 0 } });
    // Peer b is known only as id -1. The answer must carry the id 9 from the request, or the sink
    // that asked would not recognise it as its own.
    ASSERT_EQ(wild.size(), 1u);
    EXPECT_EQ(wild[0].address, &b);
    EXPECT_EQ(wild[0].addressee, 9);
}

TEST_F(SourceResend, RequestsThatCantBeServedSendNothing)
{
    EXPECT_TRUE(ask(a, 5, salt + 1 > 0 ? salt + 1 : 0, { { 1, -1 } }).empty());  // another salt
    EXPECT_TRUE(ask(a, 5, salt, { { 3, -1 } }).empty());                         // not sent yet
    std::string line;
    // A block has three frames, so valid numbers are 0 to 2. The block itself is in the history;
    // only the frame number is wrong.
    line = stderr_of([&] { EXPECT_TRUE(ask(a, 5, salt, { { 1, 5 } }).empty()); });
    EXPECT_EQ(line, "frame number 5 out of range!\n");
    // A message full of bad frames costs one line; its good pairs are still served.
    line = stderr_of([&] { EXPECT_EQ(ask(a, 5, salt, { { 0, 7 }, { 1, 9 }, { 2, 0 }, { 2, 8 } }).size(), 1u); });
    // Of the four pairs, { 0, 7 } is reported, { 1, 9 } and { 2, 8 } are skipped silently, and {
    // 2, 0 } yields the one datagram.
    EXPECT_EQ(line, "frame number 7 out of range!\n");

    // After a reconfiguration the old salt is stale, even for blocks in the old history.
    s.src.set_option(ovo_option_start, nullptr, 0);
    // Counts data messages rather than asking for no traffic at all, since a new stream instance
    // may also announce its format in the same send().
    EXPECT_TRUE(count_of(ask(a, 5, salt, { { 0, -1 } }), message_kind::data) == 0);
}

TEST_F(SourceResend, OnlyBlocksStillInTheHistoryAreResent)
{
    // 11 ms at 48 kHz are 528 samples, 528 / 256 = 2.06, rounded up to 3. The resize keeps the
    // salt, so requests with the fixture's salt are still accepted afterwards.
    set_int(s.src, ovo_option_resend_buffer_time, 11);  // ceil(528 / 256) = 3 blocks
    ASSERT_EQ(access::history_capacity(s.src), 3);
    feeder f(2, 256, 48000);
    // Block numbers go on from the fixture's three, so these five are 3 to 7, two more than the
    // history can hold.
    for (int i = 0; i < 5; ++i)
    {
        f.block(s.src);
        s.src.send();
    }
    // Discards the five blocks as first sent; otherwise they would be counted as resends.
    net.take();
    // Blocks 3 to 7 went into a fresh history of 3: only 5, 6 and 7 remain.
    const auto sent = ask(a, 5, salt, { { 1, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 7, 0 } });
    // Blocks 1, 3 and 4 are gone and skipped without stopping the request: the pairs after them
    // are still served, in the order asked.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(as_data(sent[0]).packet.sequence, 5);
    EXPECT_EQ(as_data(sent[1]).packet.sequence, 7);
}

//==== pings =====================================================================================

TEST_F(SourceStreaming, PingsFollowTheAudioClock)
{
    s.start();
    s.src.add_sink(&a, 5, &network::send);
    s.src.add_sink(&b, -1, &network::send);
    set_int(s.src, ovo_option_ping_interval, 100);
    feeder f(2, 256, 48000);
    std::vector<ovo::time_tag> tags;
    for (int i = 0; i < 100; ++i)  // 0.53 s of audio
    {
        f.block(s.src);
        s.src.send();
        // Taken in every round, so each ping can be compared with the tag of the block just
        // processed.
        const auto sent = net.take();
        for (const datagram* d : only(sent, message_kind::ping))
        {
            const auto p = as_ping(*d);
            EXPECT_EQ(p.id, 1);
            EXPECT_EQ(p.time, f.tag(int64_t(i) * 256));  // the latest block's tag
            if (d->address == &a)
            {
                // A registered id is addressed directly, while the wildcard entry is pinged once
                // as -1.
                EXPECT_EQ(d->addressee, 5);
                tags.push_back(p.time);
            }
            else
                EXPECT_EQ(d->addressee, -1);
        }
    }
    // A ping can only go out on a block, and one block lasts 5.33 ms. Eighteen blocks are 96 ms,
    // too short; nineteen are 101.3 ms. The pings therefore fall on blocks 0, 19, 38, 57, 76 and
    // 95.
    ASSERT_EQ(tags.size(), 6u);  // at 0 s and then every 0.1 s (plus less than a block)
    for (size_t i = 1; i < tags.size(); ++i)
    {
        const double gap = ovo::time_tag::duration(tags[i - 1], tags[i]);
        EXPECT_GE(gap, 0.1);
        EXPECT_LT(gap, 0.1 + 256.0 / 48000.0);
    }
    // Without audio blocks the clock stands still: no more pings however often send runs.
    for (int i = 0; i < 50; ++i)
        s.src.send();
    EXPECT_TRUE(count_of(net.take(), message_kind::ping) == 0);

    // An interval of 0 turns pings off even though the audio clock is running again.
    set_int(s.src, ovo_option_ping_interval, 0);
    for (int i = 0; i < 100; ++i)
    {
        f.block(s.src);
        s.src.send();
    }
    EXPECT_TRUE(count_of(net.take(), message_kind::ping) == 0);
}

//==== redundancy and the compact form ===========================================================

TEST_F(SourceStreaming, EveryFrameGoesOutRedundancyTimesToEverySink)
{
    s.start();
    s.src.add_sink(&a, 5, &network::send);
    s.src.add_sink(&b, 6, &network::send);
    set_int(s.src, ovo_option_redundancy, 3);
    feeder f(2, 256, 48000);
    f.block(s.src);
    s.src.send();
    const auto sent = net.take();
    const auto data = only(sent, message_kind::data);
    // The order matters too: a full pass over the frames is sent before the next pass begins, and
    // within a frame the sinks take turns. Index 7 is peer b, frame (7 / 2) % 3 = 0, the second
    // copy. Copies of one frame for one sink thus lie six datagrams apart.
    ASSERT_EQ(data.size(), 18u);  // 3 times, 3 frames, 2 sinks
    for (size_t i = 0; i < data.size(); ++i)
    {
        EXPECT_EQ(data[i]->address, i % 2 == 0 ? static_cast<void*>(&a) : static_cast<void*>(&b)) << i;
        EXPECT_EQ(as_data(*data[i]).packet.frame, int32_t((i / 2) % 3)) << i;
        EXPECT_EQ(as_data(*data[i]).packet.sequence, 0);
    }
}

TEST_F(SourceStreaming, CompactOnlyForOneFrameOnsetZeroAndASinkThatTakesIt)
{
    struct row
    {
        const char* name;
        int32_t onset, flags, packet;
        bool compact;
    };
    // A block is 1024 bytes, so 4096 makes it one frame and 512 makes it three. Each row after the
    // first breaks a single condition; flags of 2 show that the one bit is tested and not merely a
    // value other than zero.
    const row rows[] = {
        { "one frame, onset 0, flag", 0, 1, 4096, true },
        { "no flag", 0, 0, 4096, false },
        { "other flags only", 0, 2, 4096, false },
        { "onset 1", 1, 1, 4096, false },
        { "three frames", 0, 1, 512, false },
    };
    for (const row& r : rows)
    {
        streaming_source s;
        s.start();
        s.src.add_sink(&a, 5, &network::send);
        s.src.set_sinkoption(&a, 5, ovo_option_channel_onset, const_cast<int32_t*>(&r.onset), 4);
        s.src.set_sinkoption(&a, 5, ovo_option_protocol_flags, const_cast<int32_t*>(&r.flags), 4);
        set_int(s.src, ovo_option_packet_size, r.packet);
        feeder f(2, 256, 48000);
        // Two blocks, because the first and the second compact message differ in whether they
        // carry the rate.
        for (int i = 0; i < 2; ++i)
        {
            f.block(s.src);
            s.src.send();
        }
        const auto sent = net.take();
        const auto c = compacts(sent);
        EXPECT_EQ(c.size(), r.compact ? 2u : 0u) << r.name;
        // A sink gets a block in one form or the other, not in both.
        EXPECT_EQ(only(sent, message_kind::data).empty(), r.compact) << r.name;
        if (!r.compact || c.size() != 2)
            continue;
        // The first block carries the rate, the second (same rate) does not: tags "iidb", "iib".
        const auto first = as_compact(*c[0]);
        const auto second = as_compact(*c[1]);
        // The type tags start four bytes in. The "d" is the rate as a double; the second message
        // leaves it out, together with its tag.
        EXPECT_EQ(std::string(c[0]->data() + 4, 5), std::string(",iidb"));
        EXPECT_EQ(std::string(c[1]->data() + 4, 4), std::string(",iib"));
        EXPECT_TRUE(first.has_samplerate);
        EXPECT_EQ(first.packet.samplerate, 48000.0);
        EXPECT_FALSE(second.has_samplerate);
        EXPECT_EQ(first.salt, access::salt(s.src));
        EXPECT_EQ(first.packet.sequence, 0);
        EXPECT_EQ(second.packet.sequence, 1);
        EXPECT_EQ(second.packet.size, 1024);

        // Resends never use the compact form.
        deliver(s.src, resend_request(1, 5, access::salt(s.src), { { 1, -1 } }), a);
        s.src.send();
        const auto resent = net.take();
        EXPECT_TRUE(compacts(resent).empty());
        ASSERT_EQ(only(resent, message_kind::data).size(), 1u);
    }
}

/** A source whose audio clock runs 1 % fast, with a loop quick enough to follow it. */
struct SourceMeasuredRate : SourceStreaming
{
    // Feeds the same stream to two sinks in two forms. Peer a's data messages give the rate of
    // each block, and peer b's compact messages are judged against them. The packet size of 4096
    // is needed to get one frame a block, without which b would receive data messages as well.
    void run(int32_t dynamic_resampling, int blocks)
    {
        s.start();
        s.src.add_sink(&a, 5, &network::send);  // data messages: every block's rate
        s.src.add_sink(&b, 6, &network::send);  // compact messages
        int32_t one = 1;
        s.src.set_sinkoption(&b, 6, ovo_option_protocol_flags, &one, 4);
        set_int(s.src, ovo_option_packet_size, 4096);
        set_int(s.src, ovo_option_dynamic_resampling, dynamic_resampling);
        float bandwidth = 2.0f;
        s.src.set_option(ovo_option_dll_bandwidth, &bandwidth, sizeof bandwidth);
        // The tags advance at 48480 frames a second while the source was set up for 48000; this is
        // the whole of the 1 %.
        feeder f(2, 256, 48480);
        for (int i = 0; i < blocks; ++i)
        {
            f.block(s.src);
            s.src.send();
        }
        sent = net.take();
    }
    std::vector<datagram> sent;
};

TEST_F(SourceMeasuredRate, CompactMessagesCarryTheRateOnlyWhenItMoved)
{
    run(1, 1500);
    const auto data = only(sent, message_kind::data, &a);
    const auto compact = compacts(sent, &b);
    ASSERT_EQ(data.size(), 1500u);
    ASSERT_EQ(compact.size(), 1500u);
    // Mirrors what a receiver knows: the last rate it was sent, with 0 before the first message,
    // so that block 0 must carry one.
    double recorded = 0;
    int carried = 0, omitted = 0;
    for (size_t i = 0; i < data.size(); ++i)
    {
        const double rate = as_data(*data[i]).packet.samplerate;
        const auto c = as_compact(*compact[i]);
        ASSERT_EQ(c.packet.sequence, int32_t(i));
        // Compared with the last rate carried, not with the previous block's, so slow drift adds
        // up: steps of 0.06 Hz stay silent once and are sent at the second step, at 0.12.
        const bool moved = std::fabs(rate - recorded) > 0.1;
        EXPECT_EQ(c.has_samplerate, moved) << "block " << i;
        if (moved)
        {
            EXPECT_EQ(c.packet.samplerate, rate);
            recorded = rate;
            ++carried;
        }
        else
            ++omitted;
    }
    // Guards against an empty proof: a rate that stood still, or one that moved with each block,
    // would leave one of the two cases untested.
    EXPECT_GT(carried, 1);
    EXPECT_GT(omitted, 1);
    // The block rate follows the measured clock: the codec rate times measured / nominal.
    EXPECT_NEAR(as_data(*data.back()).packet.samplerate, 48480.0, 5.0);
}

// The clock runs just as fast as in the test above, yet the blocks report exactly 48000. The
// comparison has no tolerance because the measured value must not enter at all.
TEST_F(SourceMeasuredRate, WithoutDynamicResamplingEveryBlockCarriesTheNominalRate)
{
    run(0, 300);
    const auto data = only(sent, message_kind::data, &a);
    ASSERT_EQ(data.size(), 300u);
    for (const datagram* d : data)
        EXPECT_EQ(as_data(*d).packet.samplerate, 48000.0);
    const auto compact = compacts(sent, &b);
    ASSERT_EQ(compact.size(), 300u);
    EXPECT_EQ(std::count_if(compact.begin(), compact.end(),
                            [](const datagram* d) { return as_compact(*d).has_samplerate; }),
              1);  // only the first block carries it
}

//==== sequences =================================================================================

TEST_F(SourceStreaming, ASourceWithoutSinksKeepsCountingBlocks)
{
    s.start();
    feeder f(2, 256, 48000);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(f.block(s.src));
        s.src.send();
    }
    // The queue must be emptied without sinks too, or it would fill up and later blocks would be
    // refused.
    EXPECT_EQ(access::take(s.src).audio_blocks, 0);  // consumed all the same
    s.src.add_sink(&a, 5, &network::send);
    f.block(s.src);
    s.src.send();
    const auto sent = net.take();
    ASSERT_FALSE(sent.empty());
    // A sink that joins a running stream gets the format first, since it can't decode a block
    // without it. Its first block is number 3, because 0 to 2 were counted though nobody received
    // them.
    EXPECT_EQ(sent[0].kind, message_kind::format);
    const auto data = only(sent, message_kind::data);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(as_data(*data[0]).packet.sequence, 3);
}

TEST_F(SourceStreaming, AfterTheLastSequenceANewSaltStartsAtZero)
{
    s.start();
    s.src.add_sink(&a, 5, &network::send);
    int32_t one = 1;
    s.src.set_sinkoption(&a, 5, ovo_option_protocol_flags, &one, 4);
    feeder f(2, 256, 48000);
    f.block(s.src);
    s.src.send();
    // Clears away the first block and its format message, so that a later format message can only
    // belong to the new instance.
    net.take();
    const int32_t first_salt = access::salt(s.src);
    // Jumps to 2147483647, the last value an int32_t can hold, since counting there block by block
    // is out of reach. That number is still used for a block; the change comes after it.
    access::set_sequence(s.src, std::numeric_limits<int32_t>::max());
    f.block(s.src);
    s.src.send();
    auto sent = net.take();
    auto data = only(sent, message_kind::data);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(as_data(*data[0]).packet.sequence, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(as_data(*data[0]).salt, first_salt);

    // The new salt is already in place once the last block is out, before further audio arrives.
    // Without it, sequence 0 would look like an old block of the same stream.
    const int32_t second_salt = access::salt(s.src);
    EXPECT_NE(second_salt, first_salt);
    EXPECT_GE(second_salt, 0);
    EXPECT_EQ(access::sequence(s.src), 0);
    f.block(s.src);
    s.src.send();
    sent = net.take();
    ASSERT_FALSE(sent.empty());
    // The sink learns the new instance before its first block.
    ASSERT_EQ(sent[0].kind, message_kind::format);
    EXPECT_EQ(as_format(sent[0]).salt, second_salt);
    data = only(sent, message_kind::data);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(as_data(*data[0]).packet.sequence, 0);
    EXPECT_EQ(as_data(*data[0]).salt, second_salt);
}

TEST(SourceSalt, SaltsAreNonNegativeAndVary)
{
    std::vector<int32_t> salts;
    for (int i = 0; i < 64; ++i)
        salts.push_back(ovo::source::make_salt());
    EXPECT_TRUE(std::all_of(salts.begin(), salts.end(), [](int32_t v) { return v >= 0; }));
    // std::unique removes only neighbours that are equal, hence the sort. Random salts may
    // coincide, so 61 different ones out of 64 are enough.
    std::sort(salts.begin(), salts.end());
    EXPECT_GT(std::unique(salts.begin(), salts.end()) - salts.begin(), 60);
    // Another thread has a generator of its own, seeded apart.
    int32_t other = -1;
    // Joined before the result is read. The starting value of -1 would fail the check below if the
    // thread had stored nothing.
    std::thread([&] { other = ovo::source::make_salt(); }).join();
    EXPECT_GE(other, 0);
}

//==== large blocks ==============================================================================

TEST_F(SourceStreaming, BlocksTooLargeFor64FramesUseALargerPacketSize)
{
    // 8 channels x 2048 samples x 8 bytes = 131072 bytes: 304 frames at 512 bytes, so the
    // source cuts 64 frames of 2048 bytes instead.
    s.start(8, 48000, 2048, pcm_float64);
    s.src.add_sink(&a, 5, &network::send);
    EXPECT_EQ(get_int(s.src, ovo_option_packet_size), 512);  // the option stays as set
    // Derived from the block: 131072 / 64 = 2048 bytes a frame, plus the 80 bytes kept for the
    // header. The option is left alone, so a smaller block later can go back to 512.
    EXPECT_EQ(access::effective_packet_size(s.src), 2128);
    feeder f(8, 2048, 48000);
    f.block(s.src);
    s.src.send();
    auto sent = net.take();
    auto data = only(sent, message_kind::data);
    ASSERT_EQ(data.size(), 64u);
    for (const datagram* d : data)
    {
        const auto m = as_data(*d);
        EXPECT_EQ(m.packet.nframes, 64);
        EXPECT_EQ(m.packet.size, 2048);
        EXPECT_EQ(m.packet.totalsize, 131072);
        EXPECT_LE(d->size(), 2128);
    }

    // A larger packet size than needed is used as set.
    set_int(s.src, ovo_option_packet_size, 4096);
    f.block(s.src);
    s.src.send();
    sent = net.take();
    data = only(sent, message_kind::data);
    // 4096 - 80 = 4016 bytes a frame, and 131072 / 4016 = 32.6.
    ASSERT_EQ(data.size(), 33u);  // ceil(131072 / 4016)
    for (const datagram* d : data)
        EXPECT_LE(d->size(), 4096);

    // A format whose blocks need more than 64 frames even at 4096 bytes is refused, and the
    // source keeps its format.
    std::string line = stderr_of([&] { EXPECT_FALSE(set_format(s.src, pcm(8, 48000, 8192, pcm_float64))); });
    // 8 channels * 8192 samples * 8 bytes = 524288, while 64 frames of 4016 bytes hold only
    // 257024.
    EXPECT_EQ(line, "ovo_source: format refused: an encoded block of 524288 bytes needs more than 64 frames of "
                    "4016 bytes\n");
    ovo_format_storage got{};
    ASSERT_TRUE(s.src.get_option(ovo_option_format, &got, sizeof got));
    EXPECT_EQ(got.header.blocksize, 2048);

    // The same holds when more channels arrive with a new set-up: nothing streams until a
    // set-up (or format) that fits.
    line = stderr_of([&] { EXPECT_FALSE(s.src.setup(48000, 2048, 16)); });
    // 16 * 2048 * 8 = 262144 bytes is just over the 257024 that fit. Unlike a refused format, this
    // set-up leaves the source unable to stream: blocks are turned away, and send() stays harmless
    // but sends nothing.
    EXPECT_EQ(line, "ovo_source: an encoded block of 262144 bytes needs more than 64 frames - not streaming\n");
    feeder g(16, 2048, 48000);
    EXPECT_FALSE(g.block(s.src));
    s.src.send();
    EXPECT_TRUE(net.take().empty());
    // Returning to 8 channels is enough to resume. Neither the format nor the start option has to
    // be set again, and the packet size is still 4096, hence 33 frames.
    ASSERT_TRUE(s.src.setup(48000, 2048, 8));
    EXPECT_TRUE(f.block(s.src));
    s.src.send();
    EXPECT_EQ(count_of(net.take(), message_kind::data), 33u);
}

//==== real codecs end to end ====================================================================

TEST_F(SourceStreaming, AnOpusStreamDecodesWithTheAnnouncedFormat)
{
    // The format is set after setup() and before the start, so the stream runs with Opus from its
    // first block. With 480 frames on both sides, one callback makes one packet.
    ASSERT_TRUE(s.src.setup(48000, 480, 2));
    ASSERT_TRUE(set_format(s.src, opus(2, 48000, 480)));
    ASSERT_TRUE(s.src.set_option(ovo_option_start, nullptr, 0));
    s.src.add_sink(&a, 5, &network::send);
    feeder f(2, 480, 48000);
    for (int i = 0; i < 20; ++i)
    {
        f.block_of(s.src, [](int32_t, int64_t n) { return float(0.5 * std::sin(2 * pi * 440.0 * double(n) / 48000.0)); });
        s.src.send();
    }
    const auto sent = net.take();
    const auto formats = only(sent, message_kind::format);
    // One announcement is enough for the whole run. The decoder below is built from this message
    // alone, as a remote sink would do it.
    ASSERT_EQ(formats.size(), 1u);
    const auto fm = as_format(*formats[0]);
    const ovo::codec* c = ovo::find_codec(fm.head.codec);
    ASSERT_NE(c, nullptr);
    auto dec = c->create_decoder();
    ASSERT_GT(dec->read_format(fm.head, fm.settings, fm.settings_size), 0);
    const auto blocks = blocks_of(sent, fm.salt);
    ASSERT_EQ(blocks.size(), 20u);
    double energy = 0;
    // Room for one decoded block: 480 frames of two channels.
    std::vector<float> out(960);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        ASSERT_FALSE(blocks[i].empty()) << i;
        ASSERT_GT(dec->decode(blocks[i].data(), int32_t(blocks[i].size()), out.data(), 960), 0) << i;
        // Leaves out the first ten blocks, so the fade-in and the codec's run-up don't lower the
        // average. A lossy codec allows no comparison by sample, so only the signal's power is
        // checked.
        if (i >= 10)
            for (float v : out)
                energy += double(v) * v;
    }
    EXPECT_GT(energy / (10 * 960), 0.05);  // a 0.5 sine has a mean square of 0.125
}

TEST_F(SourceStreaming, AudioIsResampledToTheCodecRate)
{
    // 44.1 kHz audio into a 48 kHz PCM stream: one second gives 100 blocks of 480 and a
    // 441 Hz tone keeps its pitch (48000 / 441 = 108.8 samples a period).
    ASSERT_TRUE(s.src.setup(44100, 441, 1));
    ASSERT_TRUE(set_format(s.src, pcm(1, 48000, 480, pcm_float32)));
    ASSERT_TRUE(s.src.set_option(ovo_option_start, nullptr, 0));
    s.src.add_sink(&a, 5, &network::send);
    feeder f(1, 441, 44100);
    // Each callback is 441 / 44100 = 10 ms, the same span as one codec block of 480 at 48 kHz.
    for (int i = 0; i < 100; ++i)
    {
        f.block_of(s.src, [](int32_t, int64_t n) { return float(std::sin(2 * pi * 441.0 * double(n) / 44100.0)); });
        s.src.send();
    }
    const auto blocks = blocks_of(net.take(), access::salt(s.src));
    // The resampler may hold back a few samples at the end, which can leave the last block
    // incomplete.
    ASSERT_GE(blocks.size(), 99u);
    ASSERT_LE(blocks.size(), 100u);
    std::vector<float> all;
    for (size_t i = 1; i < blocks.size(); ++i)  // past the fade-in
    {
        const auto v = float32_samples(blocks[i].data(), int32_t(blocks[i].size()));
        all.insert(all.end(), v.begin(), v.end());
    }
    // Counts rising zero crossings, one for each period. With 99 blocks, 47520 / 108.8 gives about
    // 437. Samples passed on without resampling would have a period of 100 and give about 475, far
    // outside the tolerance of 2.
    int rising = 0;
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i - 1] < 0 && all[i] >= 0)
            ++rising;
    EXPECT_NEAR(double(rising), double(all.size()) / (48000.0 / 441.0), 2.0);
}

//==== threads ===================================================================================

TEST_F(SourceStreaming, AudioSendReceiveAndControlThreadsRunTogether)
{
    s.start();
    s.src.add_sink(&a, 5, &network::send);
    set_int(s.src, ovo_option_ping_interval, 20);
    // Set by the audio thread alone and polled by the other loops, so the length of the audio run
    // decides when everything ends.
    std::atomic<bool> done{ false };
    std::atomic<int> step{ 0 };

    // The audio thread also outlasts two rounds of the control changes below and the first
    // audio datagram, so that on a loaded machine, where the sender may get no turn while the
    // source is started, audio still flows while everything else goes on (bounded: a source
    // that never sends fails below instead of hanging).
    std::thread audio([&] {
        feeder f(2, 256, 48000);
        // Runs for at least 3000 blocks, then on until step reaches 12, two rounds of the six
        // changes below, and a data message has been seen, with 300000 blocks as the limit.
        for (int i = 0; i < 3000 || ((step.load() < 12 || !net.has(message_kind::data)) && i < 300000); ++i)
            f.block_of(s.src, [](int32_t k, int64_t n) { return float(std::sin(0.001 * double(n + k))); });
        done.store(true);
    });
    std::thread sender([&] {
        while (!done.load())
            s.src.send();
        // One more pass after the audio has ended, for blocks queued since the last turn of the
        // loop.
        s.src.send();
    });
    std::thread receiver([&] {
        int i = 0;
        while (!done.load())
        {
            // The salt is read anew each round because the control changes replace it. It may
            // still be stale by the time the request is handled, which is one of the overlaps
            // wanted here.
            const int32_t salt = access::salt(s.src);
            // Mixes whole blocks with single frames, over old and recent sequences, so lookups in
            // the history meet blocks being written and buffers being rebuilt.
            deliver(s.src, resend_request(1, 5, salt, { { i % 50, -1 }, { i % 7, 1 } }), a);
            deliver(s.src, format_request(1, 5, i % 2), a);
            deliver(s.src, ping_reply(1, 5, ovo::time_tag(1), ovo::time_tag(2), 0), a);
            ++i;
        }
    });
    std::thread events([&] {
        while (!done.load())
            s.src.handle_events([](void*, const ovo_event**, int32_t) { return 1; }, nullptr);
    });
    while (!done.load())
    {
        // The test's own thread acts as the control thread. The cases overlap differently with the
        // audio: buffer resizes, format changes in both directions, a sink that comes in case 2
        // and goes in case 4, a new packet size, and a restart.
        switch (step++ % 6)
        {
            case 0: set_int(s.src, ovo_option_buffer_time, 20); break;
            case 1: set_format(s.src, pcm(2, 48000, 256, pcm_float32)); break;
            case 2: s.src.add_sink(&b, 6, &network::send); break;
            case 3: set_int(s.src, ovo_option_packet_size, 600); break;
            case 4: s.src.remove_sink(&b, 6); set_int(s.src, ovo_option_buffer_time, 10); break;
            default: set_format(s.src, pcm(2, 48000, 256, pcm_int16)); s.src.set_option(ovo_option_start, nullptr, 0); break;
        }
        // Gives the other threads a turn, since this loop has nothing to wait for.
        std::this_thread::yield();
    }
    // All threads are joined before the network is read and before the locals they captured by
    // reference go out of scope.
    audio.join();
    sender.join();
    receiver.join();
    events.join();

    const auto sent = net.take();
    EXPECT_FALSE(only(sent, message_kind::data).empty());
    // What was sent depends on the timing, so no counts are checked. What must hold under any
    // interleaving is that each datagram fits the message buffer and is whole: a block cut with
    // one format and described by another would show up as a message that doesn't parse.
    for (const auto& d : sent)
    {
        EXPECT_LE(d.size(), ovo_message_buffer_size);
        if (d.kind == message_kind::data)
        {
            const auto r = ovo::protocol::parse_data(d.data(), d.size());
            EXPECT_TRUE(r.ok()) << r.text;
            EXPECT_GE(r.value.packet.sequence, 0);
        }
        else if (d.kind == message_kind::format)
            EXPECT_TRUE(ovo::protocol::parse_format(d.data(), d.size()).ok());
        else
            EXPECT_TRUE(d.kind == message_kind::ping || d.compact) << int(d.kind);
    }
}

} // namespace
