// Tests of the source's control side: the sink list and its wildcard rules, the options and
// their clamps, the sink options, the handling of every sink-to-source message and the events
// they raise, and codec changes asked for by a sink.

#include "source_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace source_test;

// Fixture for tests that build their own sink list. The source starts out with no sinks and is not
// running until a test calls s.start(). The address of a peer serves as the endpoint passed to
// add_sink, so the tests compare peers by pointer.
struct SourceSinkList : ::testing::Test
{
    streaming_source s;
    network net;
    peer a{ &net };
    peer b{ &net };

    // Reads the list from a snapshot and keeps its order, so a comparison with the result checks
    // the position of the entries as well as which ones exist.
    std::vector<std::pair<void*, int32_t>> entries()
    {
        std::vector<std::pair<void*, int32_t>> out;
        for (const auto& e : access::take(s.src).sinks)
            out.emplace_back(e.address, e.id);
        return out;
    }
};

// The rows share one source and each begins with the list the row before it left. A row that is
// inserted, removed or moved therefore changes what the later rows must expect in `after`.
TEST_F(SourceSinkList, AddAndRemoveFollowTheWildcardRules)
{
    enum op { add, remove };
    struct row
    {
        op what;
        peer* at;
        int32_t id;
        bool result;
        std::string line;  // expected on standard error ("" = nothing)
        std::vector<std::pair<void*, int32_t>> after;
    };
    // In the fifth row, for example, the list is a:5, a:6, b:5. Adding the wildcard at a erases
    // the first two and appends a:-1, which leaves b:5, a:-1. From then on single ids at a are
    // refused both ways until the wildcard itself is removed.
    const std::vector<row> rows = {
        { add, &a, 5, true, "", { { &a, 5 } } },
        { add, &a, 5, false, "ovo_source: sink already added!\n", { { &a, 5 } } },
        { add, &a, 6, true, "", { { &a, 5 }, { &a, 6 } } },
        { add, &b, 5, true, "", { { &a, 5 }, { &a, 6 }, { &b, 5 } } },
        // The wildcard replaces every entry at its address; the others keep their order.
        { add, &a, -1, true, "", { { &b, 5 }, { &a, -1 } } },
        { add, &a, 7, false, "ovo_source: can't add individual sink 7 because of wildcard!\n", { { &b, 5 }, { &a, -1 } } },
        { remove, &a, 5, false, "ovo_source: can't remove individual sink 5 because of wildcard!\n",
          { { &b, 5 }, { &a, -1 } } },
        { remove, &b, 9, false, "ovo_source: sink not found!\n", { { &b, 5 }, { &a, -1 } } },
        { add, &a, -1, true, "", { { &b, 5 }, { &a, -1 } } },
        { remove, &a, -1, true, "", { { &b, 5 } } },
        { remove, &a, -1, true, "", { { &b, 5 } } },  // none there: still true
        { add, &b, 6, true, "", { { &b, 5 }, { &b, 6 } } },
        { remove, &b, 5, true, "", { { &b, 6 } } },
        { remove, &b, -1, true, "", {} },
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const row& r = rows[i];
        bool result = false;
        // stderr_of gives back the captured text, so the result of the call has to leave the
        // lambda through `result`.
        const std::string line = stderr_of([&] {
            result = r.what == add ? s.src.add_sink(r.at, r.id, &network::send) : s.src.remove_sink(r.at, r.id);
        });
        EXPECT_EQ(result, r.result) << "row " << i;
        EXPECT_EQ(line, r.line) << "row " << i;
        EXPECT_EQ(entries(), r.after) << "row " << i;
    }
    // The last row left the list empty, so a sink is added first to give remove_all something to
    // remove.
    s.src.add_sink(&a, 1, &network::send);
    s.src.remove_all();
    EXPECT_TRUE(entries().empty());
}

TEST_F(SourceSinkList, ASinkAddedWhileStreamingGetsTheFormatOnTheNextSend)
{
    s.start();
    feeder f(2, 256, 48000);
    ASSERT_TRUE(s.src.add_sink(&a, 5, &network::send));
    // With a block fed and a already in the list, the first send has to bring a its format. This
    // is the baseline for the second half of the test.
    f.block(s.src);
    s.src.send();
    EXPECT_EQ(count_of(net.take(), message_kind::format), 1u);

    // No block is fed between this and the next send, so the format that follows can only come
    // from the new entry.
    ASSERT_TRUE(s.src.add_sink(&b, 6, &network::send));
    s.src.send();
    // The datagrams are kept in a named variable because `only` returns pointers to them. Passing
    // net.take() directly would leave those pointers dangling, whereas count_of above returns just
    // a number and can take the temporary.
    const auto sent = net.take();
    const auto formats = only(sent, message_kind::format);
    ASSERT_EQ(formats.size(), 1u);  // only the new sink; the first one has it already
    EXPECT_EQ(formats[0]->address, &b);
    EXPECT_EQ(formats[0]->addressee, 6);
    EXPECT_EQ(as_format(*formats[0]).salt, access::salt(s.src));
}

//==== options ===================================================================================

TEST(SourceOptions, IntegerOptionsAreClampedAsTheyAreStored)
{
    // `stored` is what the getter must report after `value` was set. For the packet size the
    // limits 144 and 4096 are themselves accepted silently, while 100 and 5000 are moved to the
    // nearer limit with a line on standard error. The other options are clamped without a message.
    struct row
    {
        int32_t option;
        int32_t value;
        int32_t stored;
        std::string line;
    };
    const row rows[] = {
        { ovo_option_packet_size, 100, 144, "packet size too small! setting to 144\n" },
        { ovo_option_packet_size, 5000, 4096, "packet size too large! setting to 4096\n" },
        { ovo_option_packet_size, 144, 144, "" },
        { ovo_option_packet_size, 4096, 4096, "" },
        { ovo_option_redundancy, 0, 1, "" },
        { ovo_option_redundancy, 40, 16, "" },
        { ovo_option_redundancy, 3, 3, "" },
        { ovo_option_ping_interval, 0, 0, "" },
        { ovo_option_ping_interval, -20, 0, "" },
        { ovo_option_ping_interval, 250, 250, "" },
        { ovo_option_ping_interval, 2000, 2000, "" },
        { ovo_option_buffer_time, 0, 0, "" },
        { ovo_option_buffer_time, -5, 0, "" },
        { ovo_option_buffer_time, 40, 40, "" },
        { ovo_option_resend_buffer_time, -1, 0, "" },
        { ovo_option_resend_buffer_time, 500, 500, "" },
        { ovo_option_id, 17, 17, "" },
    };
    for (const row& r : rows)
    {
        // A new source for each row, so that a value stored by an earlier row cannot pass for the
        // result of this one.
        streaming_source s;
        bool ok = false;
        const std::string line = stderr_of([&] { ok = set_int(s.src, r.option, r.value); });
        // A value out of range still counts as set: clamping does not make the call fail.
        EXPECT_TRUE(ok) << "option " << r.option << " = " << r.value;
        EXPECT_EQ(line, r.line) << "option " << r.option << " = " << r.value;
        EXPECT_EQ(get_int(s.src, r.option), r.stored) << "option " << r.option << " = " << r.value;
    }
}

TEST(SourceOptions, DefaultsAndTheUnclampedBandwidth)
{
    streaming_source s;
    EXPECT_EQ(get_int(s.src, ovo_option_id), 1);
    EXPECT_EQ(get_int(s.src, ovo_option_buffer_time), 10);
    EXPECT_EQ(get_int(s.src, ovo_option_packet_size), 512);
    EXPECT_EQ(get_int(s.src, ovo_option_ping_interval), 1000);
    EXPECT_EQ(get_int(s.src, ovo_option_resend_buffer_time), 1000);
    EXPECT_EQ(get_int(s.src, ovo_option_redundancy), 1);
    // The variable is zeroed before each read, so the comparison can only succeed if the getter
    // wrote to it.
    float bandwidth = 0;
    ASSERT_TRUE(s.src.get_option(ovo_option_dll_bandwidth, &bandwidth, sizeof bandwidth));
    EXPECT_FLOAT_EQ(bandwidth, 0.008f);
    // The value lies far above the default of 0.008, so a limit near the usual range would show up
    // here.
    bandwidth = 2.5f;  // stored as passed
    ASSERT_TRUE(s.src.set_option(ovo_option_dll_bandwidth, &bandwidth, sizeof bandwidth));
    bandwidth = 0;
    ASSERT_TRUE(s.src.get_option(ovo_option_dll_bandwidth, &bandwidth, sizeof bandwidth));
    EXPECT_FLOAT_EQ(bandwidth, 2.5f);
    ovo_format_storage f{};
    EXPECT_FALSE(s.src.get_option(ovo_option_format, &f, sizeof f));  // no format yet
}

TEST(SourceOptions, OptionsThatAreNotOursAreRefusedWithTheirNumber)
{
    streaming_source s;
    int32_t value = 1;
    // The option number alone decides the refusal: all of these get the same valid integer. The
    // last two, 20 and -1, show that the message also prints numbers given without a name.
    for (int32_t option : { int32_t(ovo_option_reset), int32_t(ovo_option_channel_onset),
                            int32_t(ovo_option_resend_limit), int32_t(ovo_option_resend_interval),
                            int32_t(ovo_option_resend_max_frames), int32_t(ovo_option_buffer_fill_ratio),
                            int32_t(ovo_option_protocol_flags), 20, -1 })
    {
        bool ok = true;
        const std::string line = stderr_of([&] { ok = s.src.set_option(option, &value, sizeof value); });
        EXPECT_FALSE(ok) << option;
        EXPECT_EQ(line, "ovo_source: unsupported option " + std::to_string(option) + "\n");
    }
    // Set-only options have no getter.
    for (int32_t option : { int32_t(ovo_option_start), int32_t(ovo_option_stop),
                            int32_t(ovo_option_dynamic_resampling), int32_t(ovo_option_allow_codec_change),
                            int32_t(ovo_option_format_userdata), int32_t(ovo_option_reset) })
    {
        bool ok = true;
        const std::string line = stderr_of([&] { ok = s.src.get_option(option, &value, sizeof value); });
        EXPECT_FALSE(ok) << option;
        EXPECT_EQ(line, "ovo_source: unsupported option " + std::to_string(option) + "\n");
    }
}

TEST(SourceOptions, TheFormatRecordReceivesTheCodecsCorrections)
{
    streaming_source s;
    // The request is deliberately one Opus can't take as it stands: 44100 Hz is not an Opus rate,
    // and 500 samples is not an Opus frame length. The codec turns them into 48000 Hz and 480
    // samples (10 ms), and set_option writes both back into the caller's record.
    auto f = opus(2, 44100, 500);
    ASSERT_TRUE(s.src.set_option(ovo_option_format, &f, sizeof f));
    EXPECT_EQ(f.header.samplerate, 48000);
    EXPECT_EQ(f.header.blocksize, 480);
    // A separate zeroed record shows that the source itself holds the corrected format, not just
    // the record that was passed in.
    ovo_format_storage got{};
    ASSERT_TRUE(s.src.get_option(ovo_option_format, &got, sizeof got));
    EXPECT_STREQ(got.header.codec, "opus");
    EXPECT_EQ(got.header.blocksize, 480);

    std::string line;
    line = stderr_of([&] { EXPECT_FALSE(set_format(s.src, ovo_format{ "mp3", 2, 48000, 256 })); });
    EXPECT_EQ(line, "codec 'mp3' not supported!\n");
    ASSERT_TRUE(s.src.get_option(ovo_option_format, &got, sizeof got));
    EXPECT_STREQ(got.header.codec, "opus");  // the refused format changed nothing
}

TEST(SourceOptions, ReconfiguringOptionsStartANewStreamInstance)
{
    streaming_source s;
    network net;
    peer a{ &net };
    s.start();
    s.src.add_sink(&a, 5, &network::send);
    std::vector<char> userdata = { 'h', 'i' };
    // The changes run in this order on one source and their effects add up: buffer time 40, id 9
    // and the user data all stay in force for the checks after the loop. The last entry changes no
    // value, since starting is by itself enough to begin a new instance.
    const std::vector<std::function<void()>> changes = {
        [&] { set_int(s.src, ovo_option_buffer_time, 40); },
        [&] { set_int(s.src, ovo_option_id, 9); },
        [&] { s.src.set_option(ovo_option_format_userdata, userdata.data(), int32_t(userdata.size())); },
        [&] { s.src.set_option(ovo_option_start, nullptr, 0); },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        // Sends and discards whatever is still due, so the next take holds only what the change
        // caused.
        s.src.send();
        net.take();
        // A sequence other than 0 makes the return to 0 visible. No block is fed in this test, so
        // the counter would not move by itself.
        access::set_sequence(s.src, 77);
        // Must be read before the change, which replaces the salt.
        const int32_t before = access::salt(s.src);
        changes[i]();
        // A new salt can equal the old one only by a 2^-31 chance.
        EXPECT_NE(access::salt(s.src), before) << "change " << i;
        EXPECT_EQ(access::sequence(s.src), 0) << "change " << i;
        s.src.send();
        const auto sent = net.take();
        const auto formats = only(sent, message_kind::format);
        ASSERT_EQ(formats.size(), 1u) << "change " << i;
        EXPECT_EQ(as_format(*formats[0]).salt, access::salt(s.src));
    }
    // The last format carried the user data and the new id.
    s.src.set_option(ovo_option_start, nullptr, 0);
    // This send carries the format of the restart just above, made after all the changes, so its
    // id and user data are the final ones.
    s.src.send();
    const auto last = net.take();
    const auto formats = only(last, message_kind::format);
    ASSERT_EQ(formats.size(), 1u);
    const auto m = as_format(*formats[0]);
    EXPECT_EQ(m.id, 9);
    // Stops the test on a wrong size, because the next line reads exactly two bytes. The user data
    // comes with a length and has no terminating zero to rely on.
    ASSERT_EQ(m.userdata_size, 2);
    EXPECT_EQ(std::string(m.userdata, 2), "hi");
    // Same value again: no reconfiguration.
    const int32_t salt = access::salt(s.src);
    // The first change already set the buffer time to 40. An equal value must leave the salt
    // alone, or sinks would be made to start over for nothing.
    set_int(s.src, ovo_option_buffer_time, 40);
    EXPECT_EQ(access::salt(s.src), salt);
}

TEST_F(SourceSinkList, SinkOptionsFollowTheWildcardRules)
{
    s.src.add_sink(&a, 5, &network::send);
    s.src.add_sink(&a, 6, &network::send);
    s.src.add_sink(&b, -1, &network::send);
    // Serves both as the value to set and as the target of the getters. The set rows all come
    // first and store 3. The last get row reads the onset of b, which is 0, so a set row added
    // after it would no longer store 3.
    int32_t v = 3;
    struct row
    {
        bool set;
        peer* at;
        int32_t id;
        int32_t option;
        bool result;
        std::string line;
    };
    // The options differ in how they treat the wildcard: the channel onset may be set for every
    // entry at an address with -1, while the protocol flags need a single entry. The 8 and 17 in
    // the messages are the option numbers.
    const std::vector<row> rows = {
        { true, &a, -1, ovo_option_channel_onset, true, "" },  // every entry at a
        { true, &a, -1, ovo_option_protocol_flags, false, "ovo_source: unsupported sink option 17\n" },
        { true, &a, 9, ovo_option_channel_onset, false, "ovo_source: couldn't set option 8 - sink not found!\n" },
        { true, &b, 9, ovo_option_protocol_flags, false,
          "ovo_source: can't set individual sink option 17 because of wildcard\n" },
        { true, &a, 5, ovo_option_buffer_time, false, "ovo_source: unknown sink option 5\n" },
        { true, &a, 6, ovo_option_protocol_flags, true, "" },
        { false, &a, -1, ovo_option_channel_onset, false, "ovo_source: can't use wildcard to get sink option\n" },
        { false, &a, 9, ovo_option_channel_onset, false, "ovo_source: couldn't get option 8 - sink 9 not found!\n" },
        { false, &a, 5, ovo_option_protocol_flags, false, "ovo_source: unsupported sink option 17\n" },
        { false, &a, 5, ovo_option_channel_onset, true, "" },
        { false, &b, 123, ovo_option_channel_onset, true, "" },  // the wildcard answers for any id
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const row& r = rows[i];
        bool result = false;
        const std::string line = stderr_of([&] {
            result = r.set ? s.src.set_sinkoption(r.at, r.id, r.option, &v, sizeof v)
                           : s.src.get_sinkoption(r.at, r.id, r.option, &v, sizeof v);
        });
        EXPECT_EQ(result, r.result) << "row " << i;
        EXPECT_EQ(line, r.line) << "row " << i;
    }
    // The entries stand in the order they were added: a:5, a:6, b:-1. Setting the onset at a with
    // -1 reached the first two and left b at 0, and the failed rows stored nothing.
    const auto snap = access::take(s.src);
    ASSERT_EQ(snap.sinks.size(), 3u);
    EXPECT_EQ(snap.sinks[0].channel_onset, 3);
    EXPECT_EQ(snap.sinks[1].channel_onset, 3);
    EXPECT_EQ(snap.sinks[1].protocol_flags, 3);
    EXPECT_EQ(snap.sinks[2].channel_onset, 0);
}

//==== messages from sinks =======================================================================

struct SourceMessages : ::testing::Test
{
    // Adds a single sink and a wildcard sink, then lets one block through and discards the result.
    // Both have had their format by then and nothing is pending, so whatever a test finds in `net`
    // was caused by the test itself.
    SourceMessages()
    {
        s.start();
        s.src.add_sink(&a, 5, &network::send);
        s.src.add_sink(&w, -1, &network::send);
        feeder(2, 256, 48000).block(s.src);
        s.src.send();
        net.take();
    }

    /** Delivers `m` from `from`; returns the result and what was written on standard error. */
    std::pair<int32_t, std::string> deliver_logged(const std::string& m, peer& from)
    {
        int32_t result = -1;
        const std::string line = stderr_of([&] { result = deliver(s.src, m, from); });
        return { result, line };
    }

    streaming_source s;  // id 1
    network net;
    peer a{ &net };  // sink 5
    peer w{ &net };  // every sink (wildcard)
    // Never added to the sink list, so messages from here reach the source but find no matching
    // entry.
    peer stranger{ &net };
};

TEST_F(SourceMessages, MessagesThatAreNotOursAreDroppedWithOneLineAndChangeNothing)
{
    // One buffer serves several rows, because each row stores its bytes in a string of its own
    // before the next message is built.
    char buf[ovo_message_buffer_size];
    ovo_format head{ "pcm", 2, 48000, 256 };
    const char settings[4] = { 0, 0, 0, 1 };
    struct row
    {
        std::string name;
        std::string bytes;
        int32_t result;
        std::string line;
    };
    // The result is 0 when the message is not addressed to source 1 or its address can't be read.
    // It is 1 once the message has been recognised as meant for this source, even if its content
    // is then refused. The literals are given with explicit lengths because the zero bytes inside
    // them would otherwise end the string early.
    const std::vector<row> rows = {
        { "for a sink", message(buf, ovo::protocol::build_ping(buf, sizeof buf, 1, 5, ovo::time_tag(1))), 0,
          "ovo_source: not a source message!\n" },
        { "compact data", message(buf, ovo::protocol::build_compact(buf, sizeof buf, 1, 0, std::nullopt, "ab", 2)), 0,
          "ovo_source: not a source message!\n" },
        { "wildcard source", format_request(-1, 5), 0, "ovo_source: can't handle wildcard messages (yet)!\n" },
        { "other source", format_request(2, 5), 0, "ovo_source: wrong source ID!\n" },
        { "not the protocol", std::string("/foo\0\0\0\0,\0\0\0", 12), 0, "ovo_source: not an OvO message!\n" },
        { "bad id", std::string("/ovo/src/x/format\0\0\0,\0\0\0", 24), 0, "ovo_parsepattern: bad ID /x/format\n" },
        { "unknown suffix", std::string("/ovo/src/1/bogus\0\0\0\0,\0\0\0", 24), 1, "unknown message /bogus\n" },
        { "sink version 3", format_request(1, 5, 0x01).replace(28, 1, "\x03"), 1,
          "ovo_source: sink version not supported\n" },
        { "format request from a stranger", format_request(1, 7), 1,
          "ignoring '/format' message: sink not found\n" },
        { "format request from another id at a", format_request(1, 6), 1,
          "ignoring '/format' message: sink not found\n" },
        { "resend request from a stranger", resend_request(1, 5, 0, { { 0, -1 } }), 1,
          "ignoring '/data' message: sink not found\n" },
        { "resend request with a bad frame", resend_request(1, 5, 0, { { 0, 64 } }), 1,
          "ovo_source: exception in handle_message: frame index out of range\n" },
        { "cut short", format_request(1, 5).substr(0, 24), 1, "" /* checked by prefix below */ },
        { "codec change not allowed", codec_change(1, 5, head, settings, 4), 1, "Not allowing codec change request\n" },
    };
    for (const row& r : rows)
    {
        // The name of the row picks the sender: rows with "stranger" in their name come from the
        // unlisted peer, the rest from a. Renaming a row can therefore change what it tests.
        peer& from = r.name.find("stranger") != std::string::npos ? stranger : a;
        // The snapshot is taken anew for each row, so a failure names the row that changed the
        // state rather than every row after it.
        const auto before = access::take(s.src);
        const auto [result, line] = deliver_logged(r.bytes, from);
        EXPECT_EQ(result, r.result) << r.name;
        // An empty line in this table does not mean silence. It means that only the start of the
        // message is fixed and that exactly one line is expected.
        if (r.line.empty())
        {
            EXPECT_EQ(line.rfind("ovo_source: exception in handle_message: ", 0), 0u) << r.name << ": " << line;
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << r.name;
        }
        else
            EXPECT_EQ(line, r.line) << r.name;
        EXPECT_TRUE(access::take(s.src) == before) << r.name;
    }
    // Answers leave with send, not from the message handler, so the source has to send once before
    // the empty list proves anything.
    s.src.send();
    EXPECT_TRUE(net.take().empty());  // nothing was answered
}

TEST_F(SourceMessages, AFormatRequestIsAnsweredToTheRequesterWithItsFlags)
{
    ASSERT_EQ(deliver(s.src, format_request(1, 5, ovo_protocol_flag_compact), a), 1);
    // Id 9 has no entry of its own. The entry -1 at w accepts the request, and the answer is
    // addressed to 9, the id that asked, rather than to -1.
    ASSERT_EQ(deliver(s.src, format_request(1, 9), w), 1);  // through the wildcard entry
    // The snapshot comes before send, while both requests are still waiting to be answered.
    const auto snap = access::take(s.src);
    EXPECT_EQ(snap.format_requests, 2);
    EXPECT_EQ(snap.sinks[0].protocol_flags, 1);
    s.src.send();
    const auto sent = net.take();
    const auto formats = only(sent, message_kind::format);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0]->address, &a);
    EXPECT_EQ(formats[0]->addressee, 5);
    EXPECT_EQ(formats[1]->address, &w);
    EXPECT_EQ(formats[1]->addressee, 9);
    const auto m = as_format(*formats[0]);
    EXPECT_EQ(m.id, 1);
    EXPECT_EQ(m.version, ovo_source_version);
    EXPECT_EQ(m.salt, access::salt(s.src));
    EXPECT_STREQ(m.head.codec, "pcm");
    EXPECT_EQ(m.head.nchannels, 2);
    EXPECT_EQ(m.head.samplerate, 48000);
    EXPECT_EQ(m.head.blocksize, 256);
    ASSERT_EQ(m.settings_size, 4);
    // Of the four settings bytes, the last one carries the sample format.
    EXPECT_EQ(m.settings[3], char(pcm_int16));
    EXPECT_EQ(m.userdata, nullptr);
}

// Collects events for the tests. It is passed to handle_events as the user pointer along with the
// static handler, which casts it back.
struct event_log
{
    std::vector<ovo_event> events;
    int32_t calls = 0;

    static int32_t handler(void* user, const ovo_event** events, int32_t count)
    {
        auto* self = static_cast<event_log*>(user);
        ++self->calls;
        // Copies the record itself rather than the pointer, so the test can inspect the events
        // after handle_events has returned.
        for (int32_t i = 0; i < count; ++i)
            self->events.push_back(*events[i]);
        return 1;
    }
};

TEST_F(SourceMessages, InvitationsUninvitationsAndPingRepliesBecomeEvents)
{
    // The two times differ, so a mix-up of send_time and sink_time in the event would fail the
    // test.
    const ovo::time_tag echoed(3900000000u, 0x40000000u);
    const ovo::time_tag arrival(3900000000u, 0x80000000u);
    deliver(s.src, invite(1, 5, 1), a);           // already a sink: no event
    deliver(s.src, invite(1, 7, 1), stranger);    // event 1 with its flags
    deliver(s.src, invite(1, 8, 0), w);           // the wildcard covers sink 8: no event
    // The event only reports the wish to leave. The entry stays in the list, which is why the ping
    // reply from the same sink further down still produces an event.
    deliver(s.src, uninvite(1, 5), a);            // event 2
    deliver(s.src, uninvite(1, 7), stranger);     // not a sink: nothing
    // The reply time is read from the clock while the message is handled, so it can't be known
    // exactly. The readings before and after give its lower and upper bound.
    const ovo::time_tag before = ovo::time_tag::now();
    deliver(s.src, ping_reply(1, 5, echoed, arrival, 3), a);  // event 0
    const ovo::time_tag after = ovo::time_tag::now();
    deliver(s.src, ping_reply(1, 7, echoed, arrival, 3), stranger);  // not a sink: nothing
    EXPECT_TRUE(s.src.events_available());

    event_log log;
    // The return value is the number of events passed on. All three arrive in a single call of the
    // handler, in the order in which the messages came.
    EXPECT_EQ(s.src.handle_events(&event_log::handler, &log), 3);
    EXPECT_EQ(log.calls, 1);
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[0].type, ovo_event_invite);
    EXPECT_EQ(log.events[0].header.id, 7);
    EXPECT_EQ(log.events[0].header.endpoint, &stranger);
    EXPECT_EQ(log.events[0].invite.flags, 1);
    EXPECT_EQ(log.events[1].type, ovo_event_uninvite);
    EXPECT_EQ(log.events[1].header.id, 5);
    EXPECT_EQ(log.events[1].header.endpoint, &a);
    const ovo_ping_event& ping = log.events[2].ping;
    EXPECT_EQ(ping.header.type, ovo_event_ping);
    EXPECT_EQ(ping.header.id, 5);
    EXPECT_EQ(ping.header.endpoint, &a);
    EXPECT_EQ(ping.send_time, echoed.to_uint64());
    EXPECT_EQ(ping.sink_time, arrival.to_uint64());
    EXPECT_GE(ping.reply_time, before.to_uint64());
    EXPECT_LE(ping.reply_time, after.to_uint64());
    EXPECT_EQ(ping.count, 3);

    EXPECT_FALSE(s.src.events_available());
    EXPECT_EQ(s.src.handle_events(&event_log::handler, &log), 0);
    EXPECT_EQ(log.calls, 1);  // not called without events
}

TEST_F(SourceMessages, AFullEventQueueDropsTheNewest)
{
    // The ids run from 100 to 169. The queue holds 64 events, so 100 to 163 are kept and the last
    // six invitations are lost, which makes 163 the id of the last event.
    for (int32_t i = 0; i < 70; ++i)
        deliver(s.src, invite(1, 100 + i, 0), stranger);
    event_log log;
    EXPECT_EQ(s.src.handle_events(&event_log::handler, &log), 64);
    EXPECT_EQ(log.events.back().header.id, 163);
}

TEST_F(SourceMessages, ResendRequestsBecomeOneRecordPerPair)
{
    // A pair with frame -1 asks for a whole block and still makes one record, so these three pairs
    // give three. The records are counted before any send could use them up.
    deliver(s.src, resend_request(1, 5, 42, { { 0, -1 }, { 1, 2 }, { 7, 0 } }), a);
    deliver(s.src, resend_request(1, 5, 42, {}), a);  // no pairs: accepted, nothing asked
    EXPECT_EQ(access::take(s.src).data_requests, 3);
}

//==== codec change ==============================================================================

struct SourceCodecChange : SourceMessages
{
    // Runs after the base constructor, so the permission is added to a source that is already
    // streaming to a and w. The base fixture itself never sets it, and its table has a row where
    // the request is turned down.
    SourceCodecChange() { set_int(s.src, ovo_option_allow_codec_change, 1); }

    std::string opus_request(int32_t sink_id, int32_t nchannels, int32_t samplerate, int32_t blocksize,
                             int32_t application = 2049)
    {
        auto f = opus(nchannels, samplerate, blocksize);
        // Has to be set before settings_of is called, since the settings blob is built from this
        // record. The default suits the encoder, and another value lets a test provoke a failure
        // when the encoder is created.
        f.application_type = application;
        const auto blob = settings_of(f.header);
        return codec_change(1, sink_id, f.header, blob.data(), int32_t(blob.size()));
    }
};

TEST_F(SourceCodecChange, AnAllowedChangeKeepsOurChannelsAndRateAndTellsEverySink)
{
    const auto before = access::take(s.src);
    // The request's channel count and rate are not used.
    std::string line = stderr_of([&] { EXPECT_EQ(deliver(s.src, opus_request(5, 1, 44100, 480), a), 1); });
    EXPECT_EQ(line, "");
    ovo_format_storage f{};
    ASSERT_TRUE(s.src.get_option(ovo_option_format, &f, sizeof f));
    EXPECT_STREQ(f.header.codec, "opus");
    EXPECT_EQ(f.header.nchannels, 2);
    EXPECT_EQ(f.header.samplerate, 48000);
    EXPECT_EQ(f.header.blocksize, 480);
    // A new salt marks the new stream instance, as with a format set locally.
    EXPECT_NE(access::salt(s.src), before.salt);

    event_log log;
    ASSERT_EQ(s.src.handle_events(&event_log::handler, &log), 1);
    EXPECT_EQ(log.events[0].type, ovo_event_codec_changed);
    EXPECT_EQ(log.events[0].header.id, 5);
    EXPECT_EQ(log.events[0].header.endpoint, &a);

    s.src.send();
    const auto sent = net.take();
    const auto formats = only(sent, message_kind::format);
    // Sink 5 asked, but every entry gets the new format. The wildcard entry is addressed as -1
    // here because no single sink behind it made a request.
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0]->address, &a);
    EXPECT_EQ(formats[1]->address, &w);
    EXPECT_EQ(formats[1]->addressee, -1);
    for (const datagram* d : formats)
    {
        const auto m = as_format(*d);
        EXPECT_STREQ(m.head.codec, "opus");
        EXPECT_EQ(m.head.blocksize, 480);
        EXPECT_EQ(m.salt, access::salt(s.src));
    }
}

TEST_F(SourceCodecChange, RefusedRequestsKeepTheCurrentEncoder)
{
    ovo_format mp3{ "mp3", 2, 48000, 256 };
    const char blob[4] = { 0, 0, 0, 1 };
    // 60000 samples of 2 channels at 8 bytes each make the 960000 bytes.
    auto huge = pcm(2, 48000, 60000, pcm_float64);  // 960000 bytes a block: no packet size fits
    const auto huge_blob = settings_of(huge.header);
    // A sample format the codec doesn't know. It falls back to 32 bit float, which still makes
    // 60000 * 2 * 4 = 480000 bytes a block.
    const char bad_width[4] = { 0, 0, 0, 9 };
    struct row
    {
        std::string name;
        std::string bytes;
        peer* from;
        std::string line;  // prefix of the one line expected ("" = none)
    };
    // Each row fails at a different stage, from the sink id to the size of an encoded block. The
    // handler returns 1 throughout, since a refused request has still been dealt with.
    const std::vector<row> rows = {
        { "negative sink id", opus_request(-3, 2, 48000, 480), &a, "bad ID for /codecchange message" },
        { "not a sink", opus_request(7, 2, 48000, 480), &stranger, "" },
        { "unknown codec", codec_change(1, 5, mp3, blob, 4), &a, "codec 'mp3' not supported!" },
        { "block size beyond the limit", opus_request(5, 2, 48000, 70000), &a, "ovo_source: codec change: block size 70000 out of range" },
        { "encoder creation fails", opus_request(5, 2, 48000, 480, 1234), &a, "Opus: opus_encoder_create() failed" },
        { "blocks too large to send", codec_change(1, 5, huge.header, huge_blob.data(), int32_t(huge_blob.size())), &a,
          "ovo_source: format refused: an encoded block of 960000 bytes" },
        { "short settings", codec_change(1, 5, huge.header, huge_blob.data(), 2), &a,
          "PCM: couldn't read format - not enough data!" },
        // The codec corrects the sample format (and says so); the block is still too large,
        // which costs no second line.
        { "corrected and too large", codec_change(1, 5, huge.header, bad_width, 4), &a,
          "PCM: bad bitdepth, using 32bit float" },
    };
    for (const row& r : rows)
    {
        const auto before = access::take(s.src);
        const std::string line = stderr_of([&] { EXPECT_EQ(deliver(s.src, r.bytes, *r.from), 1) << r.name; });
        if (r.line.empty())
            EXPECT_EQ(line, "") << r.name;
        else
        {
            EXPECT_EQ(line.rfind(r.line, 0), 0u) << r.name << ": " << line;
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << r.name << ": " << line;
        }
        // A request can fail late, after the codec has been looked up or an encoder tried. The
        // equal snapshot shows that nothing is replaced until all of it has succeeded.
        EXPECT_TRUE(access::take(s.src) == before) << r.name;
    }
    // The stream goes on in the old format.
    feeder(2, 256, 48000).block(s.src);
    s.src.send();
    // Two payloads of 512 would hold the 1024 bytes, but the packet size includes the header, so a
    // third frame is needed. Only the datagrams to a are counted, because w gets the same block.
    EXPECT_EQ(count_of(net.take(), message_kind::data, &a), 3u);  // 1024 bytes at 512: 3 frames
}

TEST_F(SourceCodecChange, ARequestWithinPcmChangesTheSampleFormat)
{
    // Differs from the current format in every figure. Only the block size of 128 and the float
    // samples are adopted; the single channel and the 8000 Hz are ignored.
    auto f = pcm(1, 8000, 128, pcm_float32);
    const auto blob = settings_of(f.header);
    deliver(s.src, codec_change(1, 5, f.header, blob.data(), int32_t(blob.size())), a);
    ovo_format_storage got{};
    ASSERT_TRUE(s.src.get_option(ovo_option_format, &got, sizeof got));
    EXPECT_STREQ(got.header.codec, "pcm");
    EXPECT_EQ(got.header.nchannels, 2);
    EXPECT_EQ(got.header.samplerate, 48000);
    EXPECT_EQ(got.header.blocksize, 128);
    // Reading the storage as a PCM record makes sense only because the codec is "pcm"; another
    // codec keeps different fields behind the header.
    EXPECT_EQ(reinterpret_cast<const ovo_format_pcm&>(got).bitdepth, pcm_float32);
}

} // namespace
