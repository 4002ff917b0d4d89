// Tests of the audio sink: routing of datagrams to source descriptors, the messages it sends
// (format and codec-change requests, resend requests split by packet size, ping replies,
// invitations), its options, the bound on descriptors, and an audio thread that never waits
// for a descriptor busy with a format.

#include "sink_test_support.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace sink_test;

/** A string literal with its embedded zeros. */
template <size_t N>
std::string raw(const char (&text)[N])
{
    // N counts the terminating zero the compiler appends, so N - 1 keeps the zeros written inside
    // the literal. Building the string from the bare pointer would stop at the first zero, which
    // in an OSC message comes right after the address.
    return std::string(text, N - 1);
}

// Runs f and returns what it wrote to standard error. gtest allows one stderr capture at a time,
// so calls must not be nested. Expectations may fail inside f without disturbing the result, as
// gtest reports them on standard output.
std::string captured(const std::function<void()>& f)
{
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

//==== before set-up =============================================================================

TEST(Sink, IgnoresEverythingBeforeSetup)
{
    // The sink is made by hand instead of through the fixture, because setup() must not have been
    // called successfully when the messages arrive.
    ovo_initialize();
    sent().clear();
    auto sink = ovo::make_sink(7);
    auto& impl = static_cast<ovo::sink&>(*sink);
    ovo_format_pcm f = pcm_format(2, 48000, 128, pcm_float32);
    // One block of the format above: 2 channels * 128 samples * 4 bytes = 1024 bytes.
    const std::string block(1024, '\0');
    const std::string messages[] = {
        format_message(7, 3, 1, f.header),
        frame_message(7, 3, 1, block, 0),
        compact_message(1, 0, std::string(1024, '\0')),
        ping_message(7, 3, ovo::time_tag(5, 0)),
        "garbage!",
    };
    // Each message, well formed or garbage, must return 0 with no output and leave no descriptor
    // behind, so that send() has nothing to answer.
    const std::string err = captured([&] {
        for (const auto& m : messages)
            EXPECT_EQ(sink->handle_message(m.data(), int32_t(m.size()), endpoint_a(), &record_send), 0);
    });
    EXPECT_EQ(err, "");
    EXPECT_TRUE(impl.snapshot().empty());
    EXPECT_EQ(sink->send(), 0);
    EXPECT_TRUE(sent().empty());
    float left[128], right[128];
    // 9 marks the buffer as untouched: a process() that cleared it to silence before returning 0
    // would fail the check below.
    std::fill(left, left + 128, 9.0f);
    float* channels[] = { left, right };
    EXPECT_EQ(sink->process(channels, 128, block_time(0)), 0);
    EXPECT_EQ(left[0], 9.0f);
    // Zero sample rate, negative block size and zero channels are each refused, with the other two
    // arguments valid so that the refusal has one cause.
    EXPECT_EQ(sink->setup(0, 128, 2), 0);
    EXPECT_EQ(sink->setup(48000, -1, 2), 0);
    EXPECT_EQ(sink->setup(48000, 128, 0), 0);
}

//==== routing ===================================================================================

using SinkRouting = sink_fixture;

// Runs a table of refused messages against a sink that already has one live stream. Each row is
// delivered once and must return 0, print exactly its one line and leave every descriptor's
// snapshot equal to the one taken before it.
TEST_F(SinkRouting, RefusedMessagesSayWhyOnceAndChangeNothing)
{
    ASSERT_EQ(announce(), 1);
    // Gives the stream some state to lose; with an empty sink the snapshot comparison below would
    // prove little.
    send_block(0);
    char buf[ovo_message_buffer_size];
    // Builds a "/format" message with chosen source id, version, rate, block size and codec. It
    // writes into the shared buf but returns a copy, so rows built later do not overwrite earlier
    // ones.
    auto format_with = [&](int32_t source, int32_t version, int32_t rate, int32_t bs, const char* codec = "pcm") {
        ovo_format head = format_.header;
        head.codec = codec;
        head.samplerate = rate;
        head.blocksize = bs;
        const char settings[4] = { 0, 0, 0, 2 };
        int32_t n = ovo::protocol::build_format(buf, sizeof buf, sink_id, source, salt, head, settings, 4);
        std::string m(buf, size_t(n));
        // The builder always writes a source's version word; patch it (the second argument).
        const size_t args = m.size() - (6 * 4 + 4 * ((std::strlen(codec) + 4) / 4) + 8);  // name, 4-byte blob
        // Unsigned, so the shifts are well defined; the bytes are then written high byte first, as
        // OSC integers are. The word sits at args + 4, after the source id.
        const uint32_t v = uint32_t(version);
        const char word[4] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
        std::memcpy(&m[args + 4], word, 4);
        return m;
    };
    // The block the stream expects next. Rows that damage this message would advance the stream if
    // the damage went unnoticed.
    const std::string good_data = frame_message(sink_id, source_id, salt, block_bytes(1), 1);
    struct row
    {
        const char* name;
        std::string message;
        std::string line;  // the whole of standard error
    };
    // The handwritten messages keep OSC padding: "/ovo/sink/7/bogus" is 17 characters plus 3 zeros
    // = 20, then ",i" with 2 zeros, then a 4-byte integer. In good_data, index 10 is the id digit,
    // since "/ovo/sink/" has 10 characters. The truncated row takes its text from the parser
    // itself, so a reworded parse error does not break this test.
    const row rows[] = {
        { "not ours", raw("/foo\0\0\0\0,i\0\0\0\0\0\1"), "not an OvO message!\n" },
        { "a source message",
          as_string(buf, ovo::protocol::build_format_request(buf, sizeof buf, sink_id, source_id, 0)),
          "not a sink message!\n" },
        { "bad id in the address", raw("/ovo/sink/x/data\0\0\0\0,i\0\0\0\0\0\1"), "ovo_parsepattern: bad ID /x/data\n" },
        { "another sink's id", [&] { std::string m = good_data; m[10] = '8'; return m; }(), "wrong sink ID!\n" },
        { "unknown suffix", raw("/ovo/sink/7/bogus\0\0\0,i\0\0\0\0\0\1"), "unknown message /bogus\n" },
        { "truncated data", good_data.substr(0, 60),
          "ovo_sink: exception in handle_message: " + std::string(ovo::protocol::parse_data(good_data.data(), 60).text)
              + "\n" },
        { "version 3", format_with(source_id, 0x03000001, 48000, 128), "ovo_sink: source version not supported\n" },
        { "negative source id", format_with(-2, 0x02000001, 48000, 128), "bad ID for /format message\n" },
        { "unknown codec", format_with(source_id, 0x02000001, 48000, 128, "vorbis"), "codec 'vorbis' not supported!\n" },
        { "sample rate far off", format_with(source_id, 0x02000001, 1000000, 128),
          "ovo_sink: exception in handle_message: sample rate out of range\n" },
        { "huge block size", format_with(source_id, 0x02000001, 48000, 1 << 20),
          "ovo_sink: exception in handle_message: block size out of range\n" },
        { "ping from an unknown source", ping_message(sink_id, 5, ovo::time_tag(1, 2)),
          "couldn't find source 5 for /ping message\n" },
        { "data with a negative source id",
          frame_message(sink_id, -1, salt, block_bytes(1), 1), "bad ID for /data message\n" },
    };
    for (const auto& r : rows)
    {
        // Taken anew for each row, so a row that does change something is reported once and not
        // blamed on all the rows after it.
        const auto before = impl().snapshot();
        std::string err = captured([&] { EXPECT_EQ(deliver(r.message), 0) << r.name; });
        EXPECT_EQ(err, r.line) << r.name;
        EXPECT_TRUE(impl().snapshot() == before) << r.name;
    }
    // The wildcard address reaches the sink as its own id does.
    char wild[ovo_message_buffer_size];
    const std::string bytes = block_bytes(1);
    // 1024 bytes fit in one frame of at most 2048, so element 0 is the whole of block 1. It is
    // accepted here although several refused rows carried the same block.
    const int32_t n = ovo::protocol::build_data(wild, sizeof wild, ovo_id_wildcard, source_id, salt,
                                                cut(bytes, 1, 2048)[0]);
    EXPECT_EQ(sink_->handle_message(wild, n, endpoint_a(), &record_send), 1);
}

// Compact messages carry no source id; the sink finds the stream by sender endpoint and salt
// together. A mismatch in either is dropped silently and, unlike full data from an unknown source,
// adds no descriptor.
TEST_F(SinkRouting, CompactDataNeedsTheStreamsEndpointAndSalt)
{
    ASSERT_EQ(announce(), 1);
    const std::string block = block_bytes(0);
    const auto before = impl().snapshot();
    const std::string err = captured([&] {
        EXPECT_EQ(deliver(compact_message(salt + 1, 0, block)), 0);          // unknown salt
        EXPECT_EQ(deliver(compact_message(salt, 0, block), endpoint_b()), 0);  // another endpoint
    });
    EXPECT_EQ(err, "");
    EXPECT_TRUE(impl().snapshot() == before);
    EXPECT_EQ(impl().source_count(), 1);
    EXPECT_EQ(deliver(compact_message(salt, 0, block)), 1);
    // A compact block plays like any other, at the stream's own rate.
    for (int32_t k = 1; k < 5; ++k)
    {
        deliver(compact_message(salt, k, block_bytes(k)));
        play();
    }
    EXPECT_EQ(play(), "0/");
}

TEST_F(SinkRouting, DataOfAnUnknownSourceAsksForItsFormat)
{
    // The low byte of the version word carries these flags, which is how the request below comes
    // to hold ovo_make_version(1).
    set_int(ovo_option_protocol_flags, 1);
    // Full data names its source, so the sink can add a descriptor and ask for the format even
    // though it cannot decode the block yet.
    EXPECT_EQ(send_block(0), 0);  // the frame itself is dropped
    ASSERT_EQ(impl().source_count(), 1);
    EXPECT_EQ(send_block(1), 0);  // still no format: dropped, no second descriptor
    EXPECT_EQ(impl().source_count(), 1);
    sent().clear();
    EXPECT_EQ(sink_->send(), 1);
    ASSERT_EQ(sent().size(), 1u);
    const auto& m = sent()[0];
    EXPECT_EQ(m.endpoint, endpoint_a());
    EXPECT_EQ(m.address(), "/ovo/src/3/format");
    const auto r = ovo::protocol::parse_format_request(m.data(), m.size());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->id, sink_id);
    EXPECT_EQ(r->version, ovo_make_version(1));  // 02 00 00 01: our flags
    sent().clear();
    EXPECT_EQ(sink_->send(), 0);  // asked once
    EXPECT_TRUE(sent().empty());
    // Once the format comes, the stream plays.
    ASSERT_EQ(announce(), 1);
    // Blocks 0 and 1 were dropped, so the stream starts in the middle, at block 2.
    EXPECT_EQ(send_block(2), 1);
}

TEST_F(SinkRouting, ALostFormatIsAskedForAgainWhileTheDataKeepsComing)
{
    // The first request for the format (or the source's answer) is lost and the source keeps
    // streaming: in full data messages, or in the compact form, which names no source, to a
    // sink that had invited it or that has the format of the stream's previous instance.
    struct row
    {
        const char* name;
        bool invited;
        bool compact;
        bool old_instance;
    };
    for (const row& r : { row{ "full data", false, false, false },
                          row{ "compact data after an invitation", true, true, false },
                          row{ "compact data of a new instance", false, true, true } })
    {
        // gtest calls SetUp once per test; calling it again here starts each row from a fresh
        // sink, so requests and descriptors of one row do not count in the next.
        SetUp();
        auto block = [&](int32_t k) {
            return r.compact ? deliver(compact_message(salt, k, block_bytes(k))) : send_block(k);
        };
        if (r.invited)
            ASSERT_EQ(sink_->invite_source(endpoint_a(), source_id, &record_send), 1) << r.name;
        if (r.old_instance)
        {
            // The salt differs from the one the blocks will carry, so the stream has a decoder but
            // not for this instance. The send afterwards flushes what the announcement queued, so
            // it is not mistaken for a format request.
            ASSERT_EQ(announce(salt + 5), 1) << r.name;
            sent().clear();
            sink_->send();
        }
        EXPECT_EQ(block(0), 0) << r.name;
        sent().clear();
        // The first request, or the invitation, goes and is lost.
        EXPECT_EQ(sink_->send(), r.old_instance ? 0 : 1) << r.name;
        int32_t asked = 0;
        // The number of dropped blocks drives the retry, not elapsed time: three times
        // format_retry_blocks blocks must give three requests.
        for (int32_t k = 1; k <= 3 * ovo::source_desc::format_retry_blocks; ++k)
        {
            EXPECT_EQ(block(k), 0) << r.name;
            // Blocks from another sender ask nothing of this one.
            deliver(compact_message(salt + 1, k, block_bytes(k)), endpoint_b());
            // Clearing and sending after every block shows each request in the pass that sent it.
            // A single send at the end could merge several requests into one and hide the retry
            // rate.
            sent().clear();
            sink_->send();
            // Filtered by address because a pass may carry other messages, which must not count as
            // format requests.
            for (const auto& m : sent())
                if (m.address() == "/ovo/src/3/format")
                {
                    EXPECT_EQ(m.endpoint, endpoint_a()) << r.name;
                    ++asked;
                }
        }
        // Asked again now and then, not for every block.
        EXPECT_EQ(asked, 3) << r.name;
        ASSERT_EQ(announce(), 1) << r.name;
        // The first block after the format is accepted, so the long run of dropped blocks leaves
        // nothing behind that blocks the stream.
        EXPECT_EQ(block(3 * ovo::source_desc::format_retry_blocks + 1), 1) << r.name;
    }
}

TEST_F(SinkRouting, StreamsAreKeyedByEndpointAndId)
{
    ASSERT_EQ(announce(), 1);
    // Six blocks put A in the middle of playing, so any effect of B on A's queue, counters or
    // decoder shows up in the snapshot comparison.
    for (int32_t k = 0; k < 6; ++k)
    {
        send_block(k);
        play();
    }
    const auto a_before = impl().snapshot();
    // Endpoint B sends data in A's name: a stream of its own (asked for its format), A untouched.
    const std::string err = captured([&] {
        // Source id, salt and sequence number all match what A expects next; the sender endpoint
        // is the one difference. Were streams keyed by id alone, this block would land in A's
        // queue.
        EXPECT_EQ(deliver(frame_message(sink_id, source_id, salt, block_bytes(6), 6), endpoint_b()), 0);
        EXPECT_EQ(deliver(ping_message(sink_id, 4, ovo::time_tag(1, 0)), endpoint_b()), 0);
    });
    EXPECT_EQ(err, "couldn't find source 4 for /ping message\n");
    ASSERT_EQ(impl().source_count(), 2);
    auto* a = impl().find_source_for_test(endpoint_a(), source_id);
    auto* b = impl().find_source_for_test(endpoint_b(), source_id);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A was the single stream when the snapshot was taken, so back() is A's entry.
    EXPECT_TRUE(a->get_snapshot() == a_before.back());
    EXPECT_FALSE(b->get_snapshot().has_decoder);
    EXPECT_TRUE(b->get_snapshot().format_request);
    // A format from B makes B's stream, A's keeps its salt and decoder.
    EXPECT_EQ(deliver(format_message(sink_id, source_id, 99, format_.header), endpoint_b()), 1);
    EXPECT_EQ(b->salt(), 99);
    EXPECT_EQ(a->salt(), salt);
    // A still takes block 6 as its next. The seventh play gives block 2, since the first four gave
    // what lay ahead in the queue and the next two gave blocks 0 and 1.
    EXPECT_EQ(send_block(6), 1);
    EXPECT_EQ(play(), "2");  // B adds silence so far
}

//==== what the sink sends =======================================================================

using SinkSending = sink_fixture;

TEST_F(SinkSending, PingIsAnsweredOnlyWhileTheStreamPlays)
{
    ASSERT_EQ(announce(), 1);
    event_log events;
    // Discards the events of the announcement, so the counts below concern pings alone.
    events.drain(*sink_);
    // The seconds value lies above 2^31 = 2147483648, so the round trip also covers the upper half
    // of the 32-bit range.
    const ovo::time_tag t1(4000000000u, 123);
    // Not playing yet: neither an event nor a reply.
    EXPECT_EQ(deliver(ping_message(sink_id, source_id, t1)), 0);
    sent().clear();
    EXPECT_EQ(sink_->send(), 0);
    EXPECT_TRUE(sent_with("/ping").empty());
    events.drain(*sink_);
    EXPECT_EQ(events.count(ovo_event_ping), 0);

    // Playing, with two blocks lost on the way (resend limit 0 conceals them at once).
    set_int(ovo_option_resend_limit, 0);
    // Restarts the stream after the resend limit has changed, so the blocks below begin a new run
    // at 0.
    set_int(ovo_option_reset, 0);
    // Block 6 arrives right after 3, so 4 and 5 count as lost. The seven plays are enough to get
    // past the four blocks ahead in the queue and into real audio, which is what makes the stream
    // count as playing.
    for (int32_t k : { 0, 1, 2, 3, 6, 7, 8 })
    {
        send_block(k);
        play();
    }
    // The sink stamps the ping with its own clock, so the exact value is unknown; reading the
    // clock before and after the call bounds it from both sides.
    const ovo::time_tag before = ovo::time_tag::now();
    EXPECT_EQ(deliver(ping_message(sink_id, source_id, t1)), 1);
    const ovo::time_tag after = ovo::time_tag::now();
    events.drain(*sink_);
    const auto pings = events.of_type(ovo_event_ping);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].header.id, source_id);
    EXPECT_EQ(pings[0].header.endpoint, endpoint_a());
    EXPECT_EQ(pings[0].ping.send_time, t1.to_uint64());
    EXPECT_GE(pings[0].ping.sink_time, before.to_uint64());
    EXPECT_LE(pings[0].ping.sink_time, after.to_uint64());
    // The event is raised on arrival of the ping, before any reply has been sent, so there is no
    // reply time to give.
    EXPECT_EQ(pings[0].ping.reply_time, 0u);

    sent().clear();
    EXPECT_EQ(sink_->send(), 1);
    const auto replies = sent_with("/ping");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].address(), "/ovo/src/3/ping");
    const auto r = ovo::protocol::parse_ping_reply(replies[0].data(), replies[0].size());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->id, sink_id);
    EXPECT_EQ(r->echoed, t1);
    // Event and reply must carry the same arrival time: it is recorded once, when the ping comes
    // in, and not read again when send() builds the reply.
    EXPECT_EQ(r->arrival.to_uint64(), pings[0].ping.sink_time);
    EXPECT_EQ(r->count, 2);  // blocks 4 and 5
    // One reply per ping; the count starts again.
    sent().clear();
    sink_->send();
    EXPECT_TRUE(sent_with("/ping").empty());
}

// One case: the packet size limit, how many frames of block 0 are withheld, and how many
// sequence/frame pairs each resulting message must hold, in order.
struct resend_row
{
    int32_t packet_size;
    int32_t missing_frames;
    std::vector<int32_t> pairs_per_message;
};

// 46 pairs fit under a limit of 512 bytes, so 47 missing frames give messages of 46 and 1. At the
// smallest packet size, 64, each message holds one pair.
TEST_F(SinkSending, ResendRequestsAreSplitByPacketSize)
{
    const resend_row rows[] = {
        { 512, 46, { 46 } },
        { 512, 47, { 46, 1 } },
        { 1000, 60, { 60 } },
        { 64, 3, { 1, 1, 1 } },
    };
    for (const auto& r : rows)
    {
        SetUp();
        set_int(ovo_option_packet_size, r.packet_size);
        // Above the largest case of 60 missing frames, so the packet size alone decides the split
        // and the frame budget cuts nothing off.
        set_int(ovo_option_resend_max_frames, 64);
        ASSERT_EQ(announce(), 1);
        // Block 0 in 64 frames of 16 bytes of which `missing_frames` do not come; blocks 1 and 2
        // complete. The audio queue is full, so all three stay queued.
        const std::string bytes = block_bytes(0);
        // 1024 bytes in pieces of 16 give frames 0 to 63. The first missing_frames of them are
        // withheld, so the requested frames must count up from 0.
        for (const auto& p : cut(bytes, 0, 16))
            if (p.frame >= r.missing_frames)
                deliver(data_message(sink_id, source_id, salt, p));
        send_block(1);
        send_block(2);
        sent().clear();
        EXPECT_EQ(sink_->send(), 0) << r.packet_size;  // resend requests alone do not count
        const auto messages = sent_with("/data");
        ASSERT_EQ(messages.size(), r.pairs_per_message.size()) << r.packet_size << " " << r.missing_frames;
        // Runs on across messages, so a pair repeated or skipped at a split is caught: with 47
        // missing, the second message must start at frame 46.
        int32_t frame = 0;
        for (size_t i = 0; i < messages.size(); ++i)
        {
            EXPECT_EQ(messages[i].address(), "/ovo/src/3/data");
            EXPECT_LE(messages[i].size(), std::max(r.packet_size, 64));
            const auto q = ovo::protocol::parse_resend_request(messages[i].data(), messages[i].size());
            ASSERT_TRUE(q.ok());
            EXPECT_EQ(q->id, sink_id);
            EXPECT_EQ(q->salt, salt);
            ASSERT_EQ(q->pairs.size(), r.pairs_per_message[i]);
            for (const auto pair : q->pairs)
            {
                EXPECT_EQ(pair.sequence, 0);
                EXPECT_EQ(pair.frame, frame++);
            }
        }
    }
}

// The budget of 5 counts frames over all blocks in one pass: 3 for block 0, then one each for
// blocks 2 and 3. Block 4 no longer fits.
TEST_F(SinkSending, ResendRequestsStayWithinTheFrameBudget)
{
    set_int(ovo_option_resend_max_frames, 5);
    ASSERT_EQ(announce(), 1);
    // Block 0 misses 3 frames, blocks 2, 3 and 4 are missing entirely (each 1 frame).
    const std::string bytes = block_bytes(0);
    for (const auto& p : cut(bytes, 0, 16))
        if (p.frame >= 3)
            deliver(data_message(sink_id, source_id, salt, p));
    send_block(1);
    // Jumping from block 1 to 5 leaves 2, 3 and 4 missing.
    send_block(5);
    sent().clear();
    sink_->send();
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const auto& m : sent_with("/data"))
    {
        const auto r = ovo::protocol::parse_resend_request(m.data(), m.size());
        ASSERT_TRUE(r.ok());
        for (const auto pair : r->pairs)
            pairs.emplace_back(pair.sequence, pair.frame);
    }
    // Oldest block first. Frame -1 asks for the whole block: nothing of blocks 2 and 3 has
    // arrived, so the sink does not know how many frames they have.
    const std::vector<std::pair<int32_t, int32_t>> expected = { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 2, -1 }, { 3, -1 } };
    EXPECT_EQ(pairs, expected);
}

TEST_F(SinkSending, CodecChangeRequestGoesToTheSource)
{
    ASSERT_EQ(announce(), 1);
    ovo_format_opus opus = opus_format(2, 48000, 240);
    EXPECT_EQ(sink_->request_source_codec_change(endpoint_b(), source_id, opus.header), 0);  // unknown source
    ovo_format_opus unknown = opus;
    unknown.header.codec = "flac";
    // The return value 1 says that the source was found, not that a request was queued: the
    // unknown codec is reported on standard error and the next send has nothing to do.
    EXPECT_EQ(captured([&] { EXPECT_EQ(sink_->request_source_codec_change(endpoint_a(), source_id, unknown.header), 1); }),
              "codec 'flac' not supported!\n");
    sent().clear();
    EXPECT_EQ(sink_->send(), 0);
    EXPECT_TRUE(sent().empty());

    EXPECT_EQ(sink_->request_source_codec_change(endpoint_a(), source_id, opus.header), 1);
    EXPECT_EQ(sink_->send(), 1);
    const auto messages = sent_with("/codecchange");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].address(), "/ovo/src/3/codecchange");
    const auto r = ovo::protocol::parse_codecchange(messages[0].data(), messages[0].size());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->id, sink_id);
    EXPECT_STREQ(r->head.codec, "opus");
    EXPECT_EQ(r->head.nchannels, 2);
    EXPECT_EQ(r->head.blocksize, 240);
    // The settings are the codec's own blob of the record.
    char expected[ovo_max_settings_size];
    // The expected bytes come from the codec's own writer, so the test follows the codec's
    // settings layout instead of fixing it here.
    const int32_t n = ovo::find_codec("opus")->write_format(opus.header, expected, sizeof expected);
    ASSERT_EQ(r->settings_size, n);
    EXPECT_EQ(std::memcmp(r->settings, expected, size_t(n)), 0);
    sent().clear();
    sink_->send();
    EXPECT_TRUE(sent_with("/codecchange").empty());  // once
}

TEST_F(SinkSending, InvitationsAndUninvitations)
{
    event_log events;
    EXPECT_EQ(sink_->uninvite_source(endpoint_a(), 5, &record_send), 0);
    EXPECT_EQ(sink_->invite_source(endpoint_a(), 5, &record_send), 1);
    EXPECT_EQ(sink_->invite_source(endpoint_b(), 6, &record_send), 1);
    EXPECT_EQ(impl().source_count(), 2);
    events.drain(*sink_);
    EXPECT_EQ(events.count(ovo_event_source_added), 2);
    // Inviting records the wish in the descriptor; the messages go out with the next send(). That
    // send returns 1 although it sends two messages, so its result is not a message count.
    sent().clear();
    EXPECT_EQ(sink_->send(), 1);
    auto invites = sent_with("/invite");
    ASSERT_EQ(invites.size(), 2u);
    for (const auto& m : invites)
    {
        const auto r = ovo::protocol::parse_invite(m.data(), m.size());
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->id, sink_id);
        EXPECT_EQ(r->flags, 0);
        EXPECT_EQ(m.address(), m.endpoint == endpoint_a() ? "/ovo/src/5/invite" : "/ovo/src/6/invite");
    }
    // Inviting again reuses the descriptor.
    EXPECT_EQ(sink_->invite_source(endpoint_a(), 5, &record_send), 1);
    EXPECT_EQ(impl().source_count(), 2);
    sent().clear();
    EXPECT_EQ(sink_->uninvite_all(), 1);
    EXPECT_EQ(sink_->send(), 1);
    EXPECT_EQ(sent_with("/uninvite").size(), 2u);
    EXPECT_TRUE(sent_with("/invite").empty());  // the uninvitation replaced it
    EXPECT_EQ(impl().source_count(), 2);        // uninvited streams stay in the list
}

//==== formats and source options ================================================================

TEST_F(SinkRouting, FormatEventAndSourceOptions)
{
    event_log events;
    const std::string userdata = "room 12";
    ASSERT_EQ(deliver(format_message(sink_id, source_id, salt, format_.header, userdata)), 1);
    events.drain(*sink_);
    ASSERT_EQ(events.count(ovo_event_source_added), 1);
    const auto formats = events.of_type(ovo_event_source_format);
    ASSERT_EQ(formats.size(), 1u);
    const ovo_format& f = formats[0].source_format.format;
    // Compares pointers, not text. The event is read after the datagram has been handled, so a
    // name pointing into the received bytes could dangle by then.
    EXPECT_EQ(f.codec, ovo::find_codec("pcm")->name());  // a static name, not the datagram's bytes
    EXPECT_EQ(f.nchannels, 2);
    EXPECT_EQ(f.samplerate, 48000);
    EXPECT_EQ(f.blocksize, 128);

    ovo_format_storage storage{};
    EXPECT_EQ(sink_->get_sourceoption(endpoint_a(), source_id, ovo_option_format, &storage, sizeof storage), 1);
    EXPECT_STREQ(storage.header.codec, "pcm");
    EXPECT_EQ(reinterpret_cast<ovo_format_pcm&>(storage).bitdepth, pcm_float32);

    char buf[32];
    // Returns the number of bytes copied: "room 12" is 7 characters, without a terminating zero.
    // When the buffer is too small, as with 3 below, the result is the needed size negated, -7,
    // which tells the caller how much to provide.
    EXPECT_EQ(sink_->get_sourceoption(endpoint_a(), source_id, ovo_option_format_userdata, buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf, 7), userdata);
    EXPECT_EQ(sink_->get_sourceoption(endpoint_a(), source_id, ovo_option_format_userdata, buf, 3), -7);
    // A format without user data clears it.
    ASSERT_EQ(announce(), 1);
    EXPECT_EQ(sink_->get_sourceoption(endpoint_a(), source_id, ovo_option_format_userdata, buf, sizeof buf), 0);

    EXPECT_EQ(captured([&] {
                  EXPECT_EQ(sink_->get_sourceoption(endpoint_b(), source_id, ovo_option_format, &storage, sizeof storage), 0);
                  EXPECT_EQ(sink_->set_sourceoption(endpoint_b(), source_id, ovo_option_reset, nullptr, 0), 0);
              }),
              "");  // unknown streams: silently nothing
    // Both are known options used in the wrong place: the buffer time belongs to the sink as a
    // whole, and a source's format can be read through this call but not set.
    EXPECT_EQ(captured([&] {
                  EXPECT_EQ(sink_->get_sourceoption(endpoint_a(), source_id, ovo_option_buffer_time, buf, 4), 0);
                  EXPECT_EQ(sink_->set_sourceoption(endpoint_a(), source_id, ovo_option_format, buf, 4), 0);
              }),
              "ovo_sink: unsupported source option 5\novo_sink: unsupported source option 1\n");

    // Source option reset restarts that stream only.
    for (int32_t k = 0; k < 6; ++k)
    {
        send_block(k);
        play();
    }
    EXPECT_EQ(sink_->set_sourceoption(endpoint_a(), source_id, ovo_option_reset, nullptr, 0), 1);
    EXPECT_TRUE(impl().snapshot()[0].updated);
    // -1 stands for no block expected yet, so the stream starts over at whatever block arrives
    // next.
    EXPECT_EQ(impl().snapshot()[0].next, -1);
}

TEST_F(SinkRouting, TwoSourcesAreMixed)
{
    ASSERT_EQ(announce(), 1);
    ASSERT_EQ(announce(5, endpoint_b(), 4), 1);
    for (int32_t k = 0; k < 7; ++k)
    {
        send_block(k);
        deliver(frame_message(sink_id, 4, 5, block_bytes(k), k), endpoint_b());
        // The seventh block is not played here but by play_raw() below. By then both streams have
        // given their four blocks of lead, then 0 and 1, and stand at block 2.
        if (k < 6)
            play();
    }
    const auto out = play_raw();
    // Both sources send the same blocks, so mixing doubles each value. Channels lie one after the
    // other in out, so index blocksize is the first sample of the second channel, whose values are
    // negated.
    EXPECT_EQ(out[0], 2 * value_of(2));
    EXPECT_EQ(out[size_t(blocksize)], -2 * value_of(2));
}

//==== options ===================================================================================

struct option_row
{
    int32_t option;
    int32_t set;
    int32_t get;
    const char* line;
};

TEST_F(SinkRouting, OptionsAreClampedAndReadBack)
{
    // The limits themselves, 64 and 4096 for the packet size, must pass without a message, while
    // values just as legal for the user's intent but out of range are clamped and still return 1.
    const option_row rows[] = {
        { ovo_option_id, 9, 9, "" },
        { ovo_option_buffer_time, -3, 0, "" },
        { ovo_option_buffer_time, 250, 250, "" },
        { ovo_option_packet_size, 10, 64, "packet size too small! setting to 64\n" },
        { ovo_option_packet_size, 5000, 4096, "packet size too large! setting to 4096\n" },
        { ovo_option_packet_size, 64, 64, "" },
        { ovo_option_packet_size, 4096, 4096, "" },
        { ovo_option_resend_limit, -1, 0, "" },
        { ovo_option_resend_limit, 3, 3, "" },
        { ovo_option_resend_interval, 10, 10, "" },
        { ovo_option_resend_interval, 1, 1, "" },
        { ovo_option_resend_interval, 25, 25, "" },
        { ovo_option_resend_interval, -5, 0, "" },
        { ovo_option_resend_max_frames, 0, 1, "" },
        { ovo_option_resend_max_frames, 1, 1, "" },
        { ovo_option_resend_max_frames, 5, 5, "" },
        { ovo_option_protocol_flags, 0x0301, 1, "" },  // only the first byte
        { ovo_option_max_sources, 0, 1, "" },
        { ovo_option_max_sources, 100000, 4096, "" },
    };
    for (const auto& r : rows)
    {
        int32_t v = r.set;
        EXPECT_EQ(captured([&] { EXPECT_EQ(sink_->set_option(r.option, &v, sizeof v), 1); }), r.line) << r.option;
        // A value no row expects, so a get_option() that returns 1 without writing anything is
        // caught.
        int32_t out = -99;
        EXPECT_EQ(sink_->get_option(r.option, &out, sizeof out), 1) << r.option;
        EXPECT_EQ(out, r.get) << r.option << " set " << r.set;
    }
    // Covers both ends and the inside of the range: 2 reads back as 1, -1 as 0, and 0.25
    // unchanged. The same variable serves for setting and reading, so the read must overwrite it.
    for (const float bw : { 2.0f, -1.0f, 0.25f })
    {
        float f = bw;
        EXPECT_EQ(sink_->set_option(ovo_option_dll_bandwidth, &f, sizeof f), 1);
        EXPECT_EQ(sink_->get_option(ovo_option_dll_bandwidth, &f, sizeof f), 1);
        EXPECT_EQ(f, std::clamp(bw, 0.0f, 1.0f));
    }
    int32_t v = 1;
    // Reset can be set, as other tests do, but has no value to read. Each refused call returns 0
    // and names the option by number.
    EXPECT_EQ(captured([&] {
                  EXPECT_EQ(sink_->set_option(ovo_option_start, &v, sizeof v), 0);
                  EXPECT_EQ(sink_->get_option(ovo_option_dynamic_resampling, &v, sizeof v), 0);
                  EXPECT_EQ(sink_->get_option(ovo_option_reset, &v, sizeof v), 0);
              }),
              "ovo_sink: unsupported option 3\novo_sink: unsupported option 6\novo_sink: unsupported option 2\n");
    EXPECT_EQ(sink_->set_option(ovo_option_packet_size, &v, 2), 0);  // too small a value
}

TEST_F(SinkRouting, IdBufferTimeAndResetRestartEveryStream)
{
    for (int32_t option : { int32_t(ovo_option_buffer_time), int32_t(ovo_option_id), int32_t(ovo_option_reset) })
    {
        SetUp();
        ASSERT_EQ(announce(), 1);
        send_block(0);
        send_block(1);
        ASSERT_FALSE(impl().snapshot()[0].updated);
        // 20 is a buffer time in milliseconds and 8 a new sink id, each different from the current
        // value, as an equal one would restart nothing. Reset acts whatever the value.
        int32_t v = option == ovo_option_buffer_time ? 20 : 8;
        ASSERT_EQ(sink_->set_option(option, &v, sizeof v), 1);
        const auto s = impl().snapshot()[0];
        EXPECT_TRUE(s.updated) << option;
        EXPECT_EQ(s.jitter_blocks, 0) << option;
        EXPECT_EQ(s.next, -1) << option;
        // With 20 ms the audio queue holds ceil(960 / 128) = 8 blocks.
        EXPECT_EQ(s.audio_blocks, option == ovo_option_buffer_time ? 8 : 4) << option;
    }
    // The same id or buffer time again changes nothing.
    int32_t v = 20;
    // The last loop pass left a fresh sink, so this first call does change the buffer time and
    // marks the stream updated. Block 2 clears the mark, and the second, equal call must not set
    // it again.
    ASSERT_EQ(sink_->set_option(ovo_option_buffer_time, &v, sizeof v), 1);
    send_block(2);
    ASSERT_EQ(sink_->set_option(ovo_option_buffer_time, &v, sizeof v), 1);
    EXPECT_FALSE(impl().snapshot()[0].updated);
}

//==== bounds ====================================================================================

TEST_F(SinkRouting, KeepsABoundedNumberOfSourcesAndSaysSoOnce)
{
    // Two streams fill the sink; after that, 2 formats, 10 data messages and 10 invitations are
    // refused, 22 attempts in all, with a single line of output.
    set_int(ovo_option_max_sources, 2);
    ASSERT_EQ(announce(1, endpoint_a(), 1), 1);
    ASSERT_EQ(announce(2, endpoint_b(), 1), 1);
    const std::string err = captured([&] {
        EXPECT_EQ(announce(3, endpoint_c(), 1), 0);
        EXPECT_EQ(announce(4, endpoint_a(), 2), 0);
        for (int32_t i = 0; i < 10; ++i)
        {
            EXPECT_EQ(deliver(frame_message(sink_id, 10 + i, 5, block_bytes(0), 0), endpoint_c()), 0);
            EXPECT_EQ(sink_->invite_source(endpoint_c(), 30 + i, &record_send), 0);
        }
    });
    EXPECT_EQ(err, "ovo_sink: source limit of 2 reached, new sources are refused\n");
    EXPECT_EQ(impl().source_count(), 2);
    EXPECT_EQ(impl().snapshot().size(), 2u);
    // The streams we keep still work.
    EXPECT_EQ(announce(6, endpoint_b(), 1), 1);
}

TEST_F(SinkRouting, ProcessRefusesBlocksLargerThanTheSetUp)
{
    ASSERT_EQ(announce(), 1);
    std::vector<float> big(4096, 9.0f);
    // One vector serves as both channels, 2048 samples each. The block is larger than the size
    // given at setup, so process() must return 0 and write nothing.
    float* channels[] = { big.data(), big.data() + 2048 };
    EXPECT_EQ(sink_->process(channels, 2048, block_time(0)), 0);
    EXPECT_EQ(big[0], 9.0f);
}

//==== the audio thread never waits =============================================================

TEST_F(SinkRouting, BusyDescriptorIsSilentForTheBlock)
{
    ASSERT_EQ(announce(), 1);
    ASSERT_EQ(announce(5, endpoint_b(), 4), 1);
    for (int32_t k = 0; k < 7; ++k)
    {
        send_block(k);
        deliver(frame_message(sink_id, 4, 5, block_bytes(k), k), endpoint_b());
        play();
    }
    // While B applies a format (its write lock held), A plays and B is silent.
    ovo::shared_mutex& lock = impl().find_source_for_test(endpoint_b(), 4)->lock_for_test();
    lock.lock();
    // Played on another thread so that a process() that does wait for the lock shows up as a
    // timeout, and this thread stays free to release the lock.
    auto result = std::async(std::launch::async, [this] { return play_raw(); });
    const bool finished = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Must come before the assertion: a failed ASSERT returns from the test, and the destructor of
    // a future from std::async waits for its task, which would never end while the lock was held.
    lock.unlock();
    ASSERT_TRUE(finished) << "process waited for a busy descriptor";
    const auto out = result.get();
    // The eighth play: after seven, A stands at block 3. B contributes nothing, but its queue does
    // not move either.
    EXPECT_EQ(out[0], value_of(3));  // A only
    // Both again next block.
    send_block(7);
    deliver(frame_message(sink_id, 4, 5, block_bytes(7), 7), endpoint_b());
    const auto both = play_raw();
    // A gives block 4 and B block 3, the one it could not play before, so B runs one block behind
    // A from here on.
    EXPECT_EQ(both[0], value_of(4) + value_of(3));  // A moved on; B resumes where it was
}

TEST(SinkThreads, AllFourThreadsAtOnce)
{
    // The receive thread streams blocks and now and then repeats "/format" and a ping, the
    // send thread sends, the event thread drains events, the audio thread plays. Every block
    // comes back (a stall would hang the test) with finite samples; the thread sanitizer build
    // checks the hand-over between the threads.
    ovo_initialize();
    auto sink = ovo::make_sink(7);
    ASSERT_EQ(sink->setup(48000, 128, 2), 1);
    ovo_format_pcm f = pcm_format(2, 48000, 128, pcm_float32);
    const std::string format = format_message(7, 3, 1, f.header);
    std::vector<std::string> blocks;
    for (int32_t k = 0; k < 64; ++k)
    {
        std::string bytes(1024, '\0');
        // Values k / 64 below 1 need few mantissa bits, so the low two bytes of each float are
        // zero. Read in the opposite byte order, such a value is zero or a tiny subnormal number,
        // still finite, so the check on the output holds either way.
        const float v = float(k) / 64.0f;
        for (size_t i = 0; i < 256; ++i)
            std::memcpy(&bytes[i * 4], &v, 4);  // a float32 block, byte order aside
        blocks.push_back(bytes);
    }
    std::atomic<bool> stop{ false };
    std::thread receiver([&] {
        int32_t seq = 0;
        while (!stop.load())
        {
            const std::string& b = blocks[size_t(seq) % blocks.size()];
            // Pieces of at most 432 bytes split each block of 1024 into three frames (432 + 432 +
            // 160), so the receive path also has to put blocks together.
            for (const auto& p : cut(b, seq, 432))
            {
                const std::string m = data_message(7, 3, 1, p);
                sink->handle_message(m.data(), int32_t(m.size()), endpoint_a(), &record_send);
            }
            if (seq % 50 == 0)
                sink->handle_message(format.data(), int32_t(format.size()), endpoint_a(), &record_send);
            if (seq % 20 == 0)
            {
                const std::string ping = ping_message(7, 3, ovo::time_tag(1, 2));
                sink->handle_message(ping.data(), int32_t(ping.size()), endpoint_a(), &record_send);
            }
            // Some blocks go missing, so resend requests go out too.
            seq += (seq % 37 == 0) ? 2 : 1;
            std::this_thread::yield();
        }
    });
    std::atomic<int64_t> sent_passes{ 0 }, events{ 0 };
    // Adds the number of events handed over to the atomic passed as user, so the pointer given to
    // handle_events() must be to a std::atomic<int64_t>.
    auto counter = [](void* user, const ovo_event**, int32_t n) {
        *static_cast<std::atomic<int64_t>*>(user) += n;
        return n;
    };
    std::thread sender([&] {
        while (!stop.load())
        {
            sink->send();
            ++sent_passes;
            std::this_thread::yield();
        }
    });
    std::thread event_thread([&] {
        while (!stop.load())
        {
            sink->handle_events(counter, &events);
            std::this_thread::yield();
        }
    });
    std::vector<float> left(128), right(128);
    float* channels[] = { left.data(), right.data() };
    bool finite = true;
    // At least 3000 blocks, and on until the other threads have each had their turn (a loaded
    // machine may not run them while the first 3000 pass), for at most 20 s.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The first condition guarantees 3000 blocks; the second keeps playing while the sender has
    // made no pass or no event has arrived. If the 20 seconds run out first, the loop ends and the
    // checks at the end of the test fail instead of it hanging.
    for (int32_t k = 0; k < 3000 || ((sent_passes.load() == 0 || events.load() == 0)
                                     && std::chrono::steady_clock::now() < give_up); ++k)
    {
        sink->process(channels, 128, block_time(k));
        // Both buffers are read after every block, and finite stays false once a NaN or infinity
        // has appeared, so one check at the end covers the whole run.
        for (int32_t j = 0; j < 128; ++j)
            finite = finite && std::isfinite(left[size_t(j)]) && std::isfinite(right[size_t(j)]);
        std::this_thread::yield();
    }
    // All three threads must be joined before the test returns: they use local variables by
    // reference, and destroying a joinable std::thread ends the program. That is also why no
    // ASSERT, which returns early, stands between starting and joining them.
    stop = true;
    receiver.join();
    sender.join();
    event_thread.join();
    EXPECT_TRUE(finite);
    EXPECT_GT(sent_passes.load(), 0);
    EXPECT_GT(events.load(), 0);
}

} // namespace
