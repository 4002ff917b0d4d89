// The engine's peer messages ("/vl/...") end to end: a real engine on 127.0.0.1 and plain UDP
// sockets that play its peers. What each received message does (only from a current peer,
// named by the peer's record, never for a blocked address where that is the rule), whom our
// own messages reach, and how channel layouts are sent and taken.
#include "EngineNetworkTestSupport.h"

#include "PeerMessage.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>

using namespace engine_net;

namespace
{
using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;
using Kind = PeerMessage::Kind;
using Bytes = PeerMessage::Bytes;

/** The next datagram on the socket within the time, or nothing. */
std::optional<Bytes> readDatagram (const RawUdp& s, int timeoutMs)
{
    pollfd pfd { s.fd, POLLIN, 0 };
    // Zero means that the time ran out and a negative result is an error; both count as nothing
    // received.
    if (::poll (&pfd, 1, timeoutMs) <= 0)
        return std::nullopt;
    // Larger than the largest UDP payload, so a datagram is never cut short.
    char buffer[65536];
    sockaddr_in from {};
    socklen_t length = sizeof (from);
    const auto n = ::recvfrom (s.fd, buffer, sizeof (buffer), 0, reinterpret_cast<sockaddr*> (&from), &length);
    if (n < 0)
        return std::nullopt;
    // An empty datagram gives an empty vector, not an empty optional, so callers can tell it from
    // a timeout.
    return Bytes (buffer, buffer + n);
}

/** Datagrams of the kind among those received. */
std::vector<Bytes> ofKind (const std::vector<Bytes>& all, Kind kind)
{
    // The order of arrival is kept, so callers may take back() as the newest message of the kind.
    std::vector<Bytes> out;
    for (const auto& b : all)
        if (PeerMessage::kindOf (b.data(), (int) b.size()) == kind)
            out.push_back (b);
    return out;
}

// The blob is not null-terminated, so its length is passed on. Text that does not parse gives a
// void var, which then fails the callers' checks on arrays and objects.
juce::var jsonOf (std::string_view blob)
{
    return juce::JSON::parse (juce::String::fromUTF8 (blob.data(), (int) blob.size()));
}

/** A "ChannelLayouts" tree of groups of the given names and channel counts, in channel order. */
struct NamedGroup
{
    juce::String name;
    int channels;
};
juce::ValueTree layoutOf (const std::vector<NamedGroup>& groups)
{
    juce::ValueTree layout ("ChannelLayouts");
    // The groups are laid end to end: { "drums", 2 }, { "vox", 1 } start at channels 0 and 2.
    int start = 0;
    for (const auto& g : groups)
    {
        TeskAudio::ChannelGroupParams params;
        params.name = g.name;
        params.channelStartIndex = start;
        params.numChannels = g.channels;
        layout.appendChild (params.getChannelLayoutValueTree(), nullptr);
        start += g.channels;
    }
    return layout;
}

// Serialises the tree in JUCE's binary form, which lastLayout reads back. The default id of -1 is
// one that the engine applies to the sending peer whatever its ids are. The result is optional:
// send asserts it, while tests that call the handler directly dereference it.
std::optional<Bytes> clayinfoOf (const juce::ValueTree& layout, int32_t streamId = -1)
{
    juce::MemoryOutputStream stream;
    layout.writeToStream (stream);
    return PeerMessage::clayinfo (streamId, stream.getData(), stream.getDataSize());
}

/** Records the listener calls of the peer messages. They arrive on the receive thread. */
struct PeerEvents : public P::ClientListener
{
    struct Suggestion
    {
        juce::String user, group, password;
        bool isPublic = false;
        juce::StringArray others;
    };

    // Each callback only takes the lock and appends, so the receive thread is held up for no
    // longer than a copy and no expectation runs on it.
    void vlChatEventReceived (P*, const VLChatEvent& e) override { const std::lock_guard<std::mutex> l (mutex); chats.push_back (e); }
    void peerRequestedLatencyMatch (P*, const juce::String& user, float ms) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        latencyRequests.push_back ({ user, ms });
    }
    void peerBlockedInfoChanged (P*, const juce::String& user, bool blocked) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        blockedInfos.push_back ({ user, blocked });
    }
    void peerSuggestedNewGroup (P*, const juce::String& user, const juce::String& group, const juce::String& password,
                                bool isPublic, const juce::StringArray& others) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        suggestions.push_back ({ user, group, password, isPublic, others });
    }
    void ovoClientPeerChangedState (P*, const juce::String& m) override { const std::lock_guard<std::mutex> l (mutex); states.add (m); }

    // Returns a copy made under the lock, so a test can examine the list while the receive thread
    // may still append. Pass one of this object's own fields: the mutex guards nothing else.
    template <typename T>
    T copyOf (const T& field) const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return field;
    }
    // Call it after a sync, when nothing is in flight. An event from an earlier case that arrived
    // after the clear would be counted for the next one.
    void clear()
    {
        const std::lock_guard<std::mutex> l (mutex);
        chats.clear();
        latencyRequests.clear();
        blockedInfos.clear();
        suggestions.clear();
        states.clear();
    }

    // Mutable so that the const copyOf can lock it.
    mutable std::mutex mutex;
    std::vector<VLChatEvent> chats;
    std::vector<std::pair<juce::String, float>> latencyRequests;
    std::vector<std::pair<juce::String, bool>> blockedInfos;
    std::vector<Suggestion> suggestions;
    juce::StringArray states;
};

/** An engine prepared at 48 kHz with 128-frame blocks (one block: 2.667 ms), our user "alice",
    and one peer "bob" whose endpoint is a plain socket. */
class PeerMessageHandler : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body but still runs TearDown, so TearDown has to cope
    // with a half-built fixture.
    void SetUp() override
    {
        engine = makePrepared (48000.0, 128);
        engine->setCurrentUsername ("alice");
        engine->addClientListener (&events);
        // The port is read from the engine instead of being fixed here, and send and sync aim at
        // it.
        port = engine->getUdpLocalPort();
        ASSERT_GT (port, 0);
        // The endpoint is made from bob's own port, so a datagram sent from that socket is matched
        // to this peer, and tests that bypass the network can pass the same endpoint to the
        // handler.
        bobEndpoint = addPeer (bob, "bob");
        ASSERT_EQ (engine->getNumberRemotePeers(), 1);
    }

    // The listener is taken out before the engine goes, while both still exist. The engine is null
    // when SetUp could not make one.
    void TearDown() override
    {
        if (engine != nullptr)
            engine->removeClientListener (&events);
        engine.reset();
    }

    // Peers are numbered in the order of these calls, which is the index that onPeer and the
    // engine's peer methods take: bob is 0, the next peer 1. The name given here is the record's
    // name, against which the tests hold the name claimed in a message.
    P::EndpointState* addPeer (const RawUdp& socket, const juce::String& name)
    {
        auto* endpoint = engine->findOrAddEndpoint ("127.0.0.1", socket.port);
        engine->doAddRemotePeerIfNecessary (endpoint, 0, name, "g");
        return endpoint;
    }

    void send (const RawUdp& from, const std::optional<Bytes>& message)
    {
        // A message that could not be built fails the test here, but the fatal check only leaves
        // this helper and the calling test goes on.
        ASSERT_TRUE (message.has_value());
        from.sendTo (port, *message);
    }

    /** Pings the engine from the socket and returns every datagram the socket received before
        the answer. The receive thread handles the datagrams in order, so when the answer
        arrives, everything the socket sent before has been handled, and everything the engine
        sent to it before (answers included) has arrived. */
    std::vector<Bytes> sync (const RawUdp& s)
    {
        // Static, so that no two pings of one test run share a tag. An answer to an earlier ping
        // therefore cannot end a later wait; it is returned among the other datagrams instead.
        static uint64_t counter = 0;
        const uint64_t tag = 0x5eed000000000000ull + ++counter;
        s.sendTo (port, *PeerMessage::ping (tag));
        std::vector<Bytes> before;
        // The overall limit is five seconds and each wait is at most 100 ms, so a lost answer
        // becomes a failure and not a hang.
        const auto end = Clock::now() + std::chrono::seconds (5);
        while (Clock::now() < end)
        {
            const auto d = readDatagram (s, 100);
            if (! d.has_value())
                continue;
            // Both the kind and the tag must match. Anything else, also another ping answer,
            // belongs to what came before.
            if (const auto parsed = PeerMessage::parse (d->data(), (int) d->size());
                parsed.has_value() && parsed->kind == Kind::pngack && parsed->time1 == tag)
                return before;
            before.push_back (*d);
        }
        ADD_FAILURE() << "the engine did not answer the ping";
        return before;
    }

    // Runs fn on the peer's record and fails the test when the engine has no peer at the index, so
    // a callback full of expectations cannot be skipped unnoticed. Fields read with load() need no
    // further lock, but pingStats is touched under the peer's stateLock.
    template <typename Fn>
    void onPeer (int index, Fn&& fn)
    {
        ASSERT_TRUE (TA::withPeer (*engine, index, [&] (P::RemotePeer& p) { fn (p); }));
    }

    // Declared first, so it is built before the engine and outlives it. The event recorder
    // likewise outlives the engine that calls it.
    TempHome home;
    PeerEvents events;
    RawUdp bob, stranger;
    std::unique_ptr<P> engine;
    P::EndpointState* bobEndpoint = nullptr;
    int port = 0;
};

// Gives a ping answer a chosen age without any waiting: 1500 ms is 1.5 * 2^32 = 6442450944 units
// less than now.
uint64_t tagMillisecondsAgo (double ms)
{
    // A tag is a 32.32 fixed-point count of seconds, so it can be moved by plain subtraction.
    return PeerMessage::timeTagNow() - (uint64_t) (ms / 1000.0 * 4294967296.0);
}
} // namespace

//==============================================================================
// Pings

TEST_F (PeerMessageHandler, PingIsAnsweredWithItsTagEvenFromAStranger)
{
    struct Case { const char* who; const RawUdp* socket; };
    for (const auto& c : { Case { "peer", &bob }, Case { "stranger", &stranger } })
    {
        // The tag lies 1.5 s in the past so that the two times in the answer cannot be confused.
        // An engine that echoed the tag into both would give a difference of -1.5 s below, outside
        // the accepted range.
        const uint64_t tag = tagMillisecondsAgo (1500.0);
        const auto before = PeerMessage::timeTagNow();
        send (*c.socket, PeerMessage::ping (tag));
        std::optional<PeerMessage::Parsed> answer;
        Bytes datagram;
        const auto end = Clock::now() + std::chrono::seconds (3);
        // Other datagrams may arrive first, above all at the peer's socket, so the loop passes
        // over everything that is not a ping answer until the time is up.
        while (! answer && Clock::now() < end)
            if (const auto d = readDatagram (*c.socket, 100))
                if (const auto p = PeerMessage::parse (d->data(), (int) d->size()); p && p->kind == Kind::pngack)
                {
                    // The datagram is copied out and parsed again, because d ends with this step.
                    // Whatever in the answer points into the bytes must point into a buffer that
                    // lives as long as the checks below.
                    datagram = *d;
                    answer = PeerMessage::parse (datagram.data(), (int) datagram.size());
                }
        ASSERT_TRUE (answer.has_value()) << c.who;
        EXPECT_EQ (answer->time1, tag) << c.who;
        // The second tag is the answerer's clock when it answered.
        EXPECT_GE (PeerMessage::secondsBetween (before, answer->time2), -0.01) << c.who;
        EXPECT_LE (PeerMessage::secondsBetween (before, answer->time2), 2.0) << c.who;
    }
    EXPECT_EQ (engine->getNumberRemotePeers(), 1);   // a stranger's ping makes no peer
}

TEST_F (PeerMessageHandler, PingAnswerSetsTheFiguresAndOnlyRoundTripsBelow600msCount)
{
    // measured: a latency test measured the total, which the ping no longer estimates.
    struct Case { double roundTripMs; bool counted; bool measured; };
    // The third case repeats the first with a measured latency, so the only thing that may differ
    // is whether the total is rewritten.
    for (const auto& c : { Case { 100.0, true, false }, Case { 650.0, false, false }, Case { 100.0, true, true } })
    {
        SCOPED_TRACE (testing::Message() << c.roundTripMs << (c.measured ? " measured" : ""));
        // Every figure starts from a known value. The total of 999 is far from any sum the handler
        // could reach here, so finding it again proves that it was not written.
        onPeer (0, [&] (P::RemotePeer& p) {
            const std::lock_guard<std::mutex> hold (p.stateLock);
            p.pingStats.reset();
            p.pingTimeMs = 0.0f;
            p.totalLatencyMs = 999.0f;
            p.gotPingReply = false;
            p.hasMeasuredLatency = c.measured;
            p.bufferTimeMs = 20.0f;
        });
        // Handed straight to the handler on the test's thread, so no socket delay adds to the age
        // of the tag. The second time is 0, yet the figures come out right: the round trip is our
        // clock now minus our own tag, without the peer's clock.
        TA::handleOtherMessage (*engine, bobEndpoint, *PeerMessage::pngack (tagMillisecondsAgo (c.roundTripMs), 0));
        onPeer (0, [&] (P::RemotePeer& p) {
            const std::lock_guard<std::mutex> hold (p.stateLock);
            // The time shown follows every answer, also the 650 ms one. The lower margin is for
            // rounding and the upper one for a slow machine.
            EXPECT_GE (p.pingTimeMs.load(), (float) c.roundTripMs - 1.0f);
            EXPECT_LT (p.pingTimeMs.load(), (float) c.roundTripMs + 100.0f);
            EXPECT_TRUE (p.gotPingReply.load());
            if (c.counted)
            {
                EXPECT_FLOAT_EQ (p.pingStats.mean, p.pingTimeMs.load());
                // The estimate is one block, twice the buffer time and the mean round trip. With a
                // mean of 100 ms that is 2.667 + 40 + 100 = 142.667 ms. A measured total is better
                // than this estimate and stays.
                if (c.measured)
                    EXPECT_EQ (p.totalLatencyMs.load(), 999.0f);
                else
                    EXPECT_NEAR (p.totalLatencyMs.load(), 128.0 * 1000.0 / 48000.0 + 2.0 * 20.0 + p.pingStats.mean, 0.01);
            }
            else
            {
                // A slow answer leaves the statistics untouched: it is not even counted, so it
                // cannot drag the mean up later.
                EXPECT_EQ (p.pingStats.count, 0.0f);
                EXPECT_EQ (p.pingStats.mean, 0.0f);
                EXPECT_EQ (p.totalLatencyMs.load(), 999.0f);
            }
        });
    }

    // A second answer below 600 ms weighs the first by half: mean = (0.5 r1 + r2) / 1.5.
    onPeer (0, [] (P::RemotePeer& p) {
        // Emptied so that the next two answers are the only ones in the mean.
        const std::lock_guard<std::mutex> hold (p.stateLock);
        p.pingStats.reset();
    });
    TA::handleOtherMessage (*engine, bobEndpoint, *PeerMessage::pngack (tagMillisecondsAgo (100.0), 0));
    float first = 0.0f;
    // The figure actually computed is taken, not the nominal 100 ms, since the mean must match
    // what the handler saw. With exactly 100 and 400 ms it would be (50 + 400) / 1.5 = 300 ms, and
    // the count 0.5 * 1 + 1 = 1.5.
    onPeer (0, [&] (P::RemotePeer& p) { first = p.pingTimeMs.load(); });
    TA::handleOtherMessage (*engine, bobEndpoint, *PeerMessage::pngack (tagMillisecondsAgo (400.0), 0));
    onPeer (0, [&] (P::RemotePeer& p) {
        const std::lock_guard<std::mutex> hold (p.stateLock);
        EXPECT_NEAR (p.pingStats.mean, (0.5f * first + p.pingTimeMs.load()) / 1.5f, 0.01f);
        EXPECT_FLOAT_EQ (p.pingStats.count, 1.5f);
    });

    // An answer from an endpoint with no peer changes nothing.
    float pingBefore = 0.0f;
    // Bob's figure is the one to watch, as he is the only peer a misdirected answer could reach.
    onPeer (0, [&] (P::RemotePeer& p) { pingBefore = p.pingTimeMs.load(); });
    TA::handleOtherMessage (*engine, engine->findOrAddEndpoint ("127.0.0.1", stranger.port),
                            *PeerMessage::pngack (tagMillisecondsAgo (50.0), 0));
    onPeer (0, [&] (P::RemotePeer& p) { EXPECT_EQ (p.pingTimeMs.load(), pingBefore); });
}

//==============================================================================
// Peer info

TEST_F (PeerMessageHandler, PeerInfoStoresTheFiguresAndAnythingButAnObjectOnlyMarksIt)
{
    // Valid JSON that is no object marks the peer but stores nothing, while text that does not
    // parse does not even mark it. The digit rule must see strings as the parser does: an escaped
    // quote does not end one, and a double quote within single quotes does not begin one. Eighteen
    // digits pass that rule, but as a jitter buffer the number is no believable time, so the 77
    // stays.
    struct Case
    {
        const char* json;
        bool marked;   // hasRemoteInfo afterwards
        float jitbuf, inlat, outlat;
        bool rec;
        int nettype;
    };
    // Before each case: jitbuf 77, inlat 66, outlat 55, rec false, nettype 9.
    const Case cases[] = {
        { R"({"jitbuf":12.5,"inlat":3.25,"outlat":4.75,"rec":true,"nettype":2})", true, 12.5f, 3.25f, 4.75f, true, 2 },
        { R"({"inlat":3.25})", true, 77.0f, 3.25f, 55.0f, false, 9 },
        { R"({})", true, 77.0f, 66.0f, 55.0f, false, 9 },
        { "[1,2]", true, 77.0f, 66.0f, 55.0f, false, 9 },
        { "{", false, 77.0f, 66.0f, 55.0f, false, 9 },
        { "not json", false, 77.0f, 66.0f, 55.0f, false, 9 },
        // A number of more than 18 digits would overflow the parser: the message is dropped
        // whole; the same digits inside a string are only text.
        { R"({"inlat":3.25,"nettype":3222222222222222222})", false, 77.0f, 66.0f, 55.0f, false, 9 },
        { R"({"inlat":12345678901234567890.5})", false, 77.0f, 66.0f, 55.0f, false, 9 },
        { R"({"name":"3222222222222222222\"","inlat":3.25})", true, 77.0f, 3.25f, 55.0f, false, 9 },
        { R"({"a":'x"',"nettype":3222222222222222222})", false, 77.0f, 66.0f, 55.0f, false, 9 },
        { R"({"jitbuf":123456789012345678})", true, 77.0f, 66.0f, 55.0f, false, 9 },
        // Nineteen malformed two-byte sequences that the parser decodes as the digit 5.
        { "{\"nettype\":" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "\xC0\xB5" "}", false, 77.0f, 66.0f, 55.0f, false, 9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // The starting figures differ from each other and from the values sent, so a field stored
        // in the wrong place shows up as well as one stored when it should not be.
        onPeer (0, [] (P::RemotePeer& p) {
            p.remoteJitterBufMs = 77.0f;
            p.remoteInLatMs = 66.0f;
            p.remoteOutLatMs = 55.0f;
            p.remoteIsRecording = false;
            p.remoteNetType = 9;
            p.hasRemoteInfo = false;
        });
        // Goes through the socket and the receive thread. Without the sync the checks would race
        // with the handling.
        send (bob, PeerMessage::pinfo (c.json));
        sync (bob);
        onPeer (0, [&] (P::RemotePeer& p) {
            EXPECT_EQ (p.hasRemoteInfo.load(), c.marked);
            EXPECT_FLOAT_EQ (p.remoteJitterBufMs.load(), c.jitbuf);
            EXPECT_FLOAT_EQ (p.remoteInLatMs.load(), c.inlat);
            EXPECT_FLOAT_EQ (p.remoteOutLatMs.load(), c.outlat);
            EXPECT_EQ (p.remoteIsRecording.load(), c.rec);
            EXPECT_EQ (p.remoteNetType.load(), c.nettype);
        });
    }

    // The same from a stranger reaches no peer.
    onPeer (0, [] (P::RemotePeer& p) { p.hasRemoteInfo = false; });
    send (stranger, PeerMessage::pinfo (R"({"jitbuf":1.0})"));
    // The stranger's own socket must do the sync: datagrams are handled in order of arrival, and
    // its ping comes behind its message.
    sync (stranger);
    onPeer (0, [] (P::RemotePeer& p) {
        EXPECT_FALSE (p.hasRemoteInfo.load());
        EXPECT_FLOAT_EQ (p.remoteJitterBufMs.load(), 77.0f);
    });
}

// Follows one peer's unusable numbers through each place they could surface: the stored figures,
// the latency computed from them, the network type and the list of the latency match.
TEST_F (PeerMessageHandler, NumbersBeyondAFloatFromThePeerNeverBecomeInfiniteFigures)
{
    // Numbers that are no latency figure are not taken: finite JSON numbers no float can hold
    // (they would become infinite latencies), negative times and times beyond a minute (with
    // which a peer could make our latency match raise its buffer to the largest one).
    for (const char* json : { R"({"jitbuf":1e300,"inlat":-1e300,"outlat":3.5e38})",
                              R"({"jitbuf":-5,"inlat":-1e30,"outlat":70000})" })
    {
        SCOPED_TRACE (json);
        // Ordinary figures that must survive. The first text has numbers outside a float's range,
        // the second has numbers a float can hold but which are no plausible time, so a check for
        // infinity alone would not pass.
        onPeer (0, [] (P::RemotePeer& p) {
            p.remoteJitterBufMs = 20.0f;
            p.remoteInLatMs = 3.0f;
            p.remoteOutLatMs = 3.0f;
        });
        send (bob, PeerMessage::pinfo (json));
        sync (bob);
        onPeer (0, [] (P::RemotePeer& p) {
            // The object itself is accepted: each bad number is skipped on its own and the message
            // still counts as peer info.
            EXPECT_TRUE (p.hasRemoteInfo.load());
            EXPECT_FLOAT_EQ (p.remoteJitterBufMs.load(), 20.0f);
            EXPECT_FLOAT_EQ (p.remoteInLatMs.load(), 3.0f);
            EXPECT_FLOAT_EQ (p.remoteOutLatMs.load(), 3.0f);
        });
    }

    // A network type no int can hold: converting it would be undefined, so it is not taken.
    onPeer (0, [] (P::RemotePeer& p) { p.remoteNetType = 9; });
    send (bob, PeerMessage::pinfo (R"({"nettype":1e300})"));
    sync (bob);
    onPeer (0, [] (P::RemotePeer& p) { EXPECT_EQ (p.remoteNetType.load(), 9); });

    // Checks the derived figures too, since one infinite part would make the whole sum infinite.
    P::LatencyInfo info;
    ASSERT_TRUE (engine->getRemotePeerLatencyInfo (0, info));
    EXPECT_TRUE (std::isfinite (info.incomingMs)) << info.incomingMs;
    EXPECT_TRUE (std::isfinite (info.outgoingMs)) << info.outgoingMs;

    engine->beginLatencyMatchProcedure();
    // The procedure has already put our own path in the list, so bob's entry is counted from here.
    const int own = engine->getNumberLatInfos();
    send (bob, PeerMessage::latinfo (R"([{"srcname":"alice","destname":"bob","latms":1e300}])"));
    sync (bob);
    juce::Array<P::LatInfo> list;
    engine->getLatInfoList (list);
    // The entry is kept despite its number. Only the latency is made finite, so it is the last
    // element that has to be looked at.
    ASSERT_EQ (list.size(), own + 1);
    EXPECT_TRUE (std::isfinite (list.getLast().latencyMs)) << list.getLast().latencyMs;
}

// The expected latencies follow from the fixture's format: one block of 128 frames at 48 kHz is
// 2.667 ms for input and for output.
TEST_F (PeerMessageHandler, PeerInfoWeSendHoldsOurFiguresAndTheLargerJitterBuffer)
{
    const double block = 128.0 * 1000.0 / 48000.0;
    struct Case { float bufferMs; double jitbuf; };
    // The jitter buffer reported is the larger of the peer's buffer time and one block: 1 ms is
    // raised to 2.667 ms, and 40 ms stays 40.
    for (const auto& c : { Case { 1.0f, block }, Case { 40.0f, 40.0 } })
    {
        SCOPED_TRACE (c.bufferMs);
        onPeer (0, [&] (P::RemotePeer& p) { p.bufferTimeMs = c.bufferMs; });
        // Empties bob's socket first, so an info that was sent with the previous buffer time
        // cannot be taken for the new one.
        sync (bob);
        engine->sendRemotePeerInfoUpdate (0);
        const auto infos = ofKind (sync (bob), Kind::pinfo);
        // More than one info may have come, so the test asks for at least one and reads the
        // newest.
        ASSERT_FALSE (infos.empty());
        const auto parsed = PeerMessage::parse (infos.back().data(), (int) infos.back().size());
        ASSERT_TRUE (parsed.has_value());
        const auto json = jsonOf (parsed->blob);
        auto* object = json.getDynamicObject();
        ASSERT_NE (object, nullptr) << std::string (parsed->blob);
        // The peer gets these four properties and no others; a new one has to be added here on
        // purpose.
        EXPECT_EQ (object->getProperties().size(), 4);
        EXPECT_NEAR ((double) json["inlat"], block, 1e-5);
        EXPECT_NEAR ((double) json["outlat"], block, 1e-5);
        EXPECT_TRUE (json["rec"].isBool());
        EXPECT_FALSE ((bool) json["rec"]);
        EXPECT_NEAR ((double) json["jitbuf"], c.jitbuf, 1e-5);
    }
}

//==============================================================================
// Channel layouts received

TEST_F (PeerMessageHandler, LayoutIsAppliedToThePeerTheIdNamesAndReported)
{
    int ourId = 0;
    // The id is read from the peer and not assumed, so that the last case can be made wrong by
    // exactly one.
    onPeer (0, [&] (P::RemotePeer& p) { ourId = p.ourId; });
    struct Case { const char* what; int32_t id; bool applied; };
    const Case cases[] = {
        { "negative id", -1, true },
        { "smallest id", std::numeric_limits<int32_t>::min(), true },
        { "our id for the peer", ourId, true },
        { "another id", ourId + 1, false },
    };
    const auto layout = layoutOf ({ { "drums", 2 }, { "vox", 1 } });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Back to one nameless group. An applied layout then shows as two groups and an ignored
        // one as a single group, whatever the previous case left.
        onPeer (0, [] (P::RemotePeer& p) {
            p.numChanGroups = 1;
            p.chanGroups[0].params = {};
            p.gotLayoutInfo = false;
            p.modifiedChanGroups = false;
        });
        events.clear();
        send (bob, clayinfoOf (layout, c.id));
        sync (bob);
        // The report must agree with the effect: listeners hear "format" exactly when the groups
        // were replaced.
        EXPECT_EQ (events.copyOf (events.states).contains ("format"), c.applied);
        EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), c.applied ? 2 : 1);
        EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 0), c.applied ? "drums" : "");
        onPeer (0, [&] (P::RemotePeer& p) { EXPECT_EQ (p.gotLayoutInfo.load(), c.applied); });
        if (c.applied)
        {
            // The second group tells more than the first, whose start would be 0 even if starts
            // were ignored: "vox" comes after two drum channels, so it begins at 2.
            int start = -1, count = -1;
            ASSERT_TRUE (engine->getRemotePeerChannelGroupStartAndCount (0, 1, start, count));
            EXPECT_EQ (start, 2);
            EXPECT_EQ (count, 1);
            EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 1), "vox");
        }
    }

    // A blob that is no value tree, and a layout from a stranger: nothing.
    events.clear();
    // The length of 8 is the control byte and the seven letters, without the terminator.
    send (bob, PeerMessage::clayinfo (-1, "\x07garbage", 8));
    send (stranger, clayinfoOf (layoutOf ({ { "x", 1 } })));
    sync (bob);
    sync (stranger);
    EXPECT_TRUE (events.copyOf (events.states).isEmpty());
    // The last case above was not applied and left one group, so one group here means that neither
    // message changed anything.
    EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 1);
}

TEST_F (PeerMessageHandler, LayoutOfSeventyGroupsKeepsSixtyFour)
{
    // Small nodes (a name and a channel count) so that 70 of them fit one datagram.
    juce::ValueTree layout ("ChannelLayouts");
    // Numbering the names shows which groups survive, not just how many.
    for (int i = 0; i < 70; ++i)
    {
        juce::ValueTree node ("Layout");
        node.setProperty ("numchan", 1, nullptr);
        node.setProperty ("name", "g" + juce::String (i), nullptr);
        layout.appendChild (node, nullptr);
    }
    const auto message = clayinfoOf (layout);
    ASSERT_TRUE (message.has_value());
    TA::handleOtherMessage (*engine, bobEndpoint, *message);
    onPeer (0, [] (P::RemotePeer& p) {
        // The first 64 are kept and the rest dropped, in the received layout and in the one in use
        // alike. Index 63 is the last valid one, and "g63" there shows that nothing was shifted or
        // overwritten.
        EXPECT_EQ (p.numOrigChanGroups, 64);
        EXPECT_EQ (p.numChanGroups.load(), 64);
        EXPECT_EQ (p.origChanGroupParams[63].name, "g63");
        EXPECT_EQ (p.chanGroups[63].params.name, "g63");
    });
}

TEST_F (PeerMessageHandler, LayoutWithTheSameChannelTotalKeepsTheGroupsTheUserChanged)
{
    // Calls the handler directly, so each layout has taken effect when apply returns and no sync
    // is needed between the steps.
    auto apply = [&] (const juce::ValueTree& layout) { TA::handleOtherMessage (*engine, bobEndpoint, *clayinfoOf (layout)); };
    apply (layoutOf ({ { "a", 2 }, { "b", 2 } }));
    ASSERT_EQ (engine->getRemotePeerChannelGroupCount (0), 2);
    // The user splits the four channels as 1 + 3.
    engine->setRemotePeerChannelGroupStartAndCount (0, 0, 0, 1);
    // The two calls must keep the total of four channels, 1 + 3, because the total is what the
    // next layout is compared with.
    engine->setRemotePeerChannelGroupStartAndCount (0, 1, 1, 3);

    // Four groups of one channel have the same total as the user's two groups. The channels sent
    // are the same, so the user's division and names still fit and win over the new ones.
    apply (layoutOf ({ { "m0", 1 }, { "m1", 1 }, { "m2", 1 }, { "m3", 1 } }));
    int start = -1, count = -1;
    EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 2);
    // The start and the count must be the user's 1 and 3; the layout first received had 2 and 2
    // here.
    ASSERT_TRUE (engine->getRemotePeerChannelGroupStartAndCount (0, 1, start, count));
    EXPECT_EQ (start, 1);
    EXPECT_EQ (count, 3);
    EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 0), "a");
    onPeer (0, [] (P::RemotePeer& p) {
        EXPECT_TRUE (p.modifiedChanGroups.load());
        EXPECT_EQ (p.numOrigChanGroups, 4);   // the received layout is still kept for a restore
        EXPECT_EQ (p.origChanGroupParams[3].name, "m3");
    });

    // Another total: the received layout replaces the user's.
    apply (layoutOf ({ { "x", 2 }, { "y", 2 }, { "z", 2 } }));
    // Six channels no longer fit an arrangement of four, so it is given up and the mark goes with
    // it. Otherwise the next layout would be held back in favour of changes that no longer exist.
    EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 3);
    EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 2), "z");
    onPeer (0, [] (P::RemotePeer& p) { EXPECT_FALSE (p.modifiedChanGroups.load()); });
}

// The arrangement has to outlast a layout that really replaces it: a peer that switches to stereo
// and back should not cost the user the work.
TEST_F (PeerMessageHandler, ArrangedLayoutReturnsWhenTheSameChannelsComeBackAfterStereo)
{
    struct Case { const char* what; std::vector<NamedGroup> back; bool arranged; };
    const Case cases[] = {
        { "back with the same 4 channels", { { "a", 2 }, { "b", 2 } }, true },
        { "back with 6 channels", { { "x", 2 }, { "y", 2 }, { "z", 2 } }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The arrangement set aside is cleared along with the one in use, or the second case would
        // begin with what the first one left.
        onPeer (0, [] (P::RemotePeer& p) {
            p.numChanGroups = 1;
            p.chanGroups[0].params = {};
            p.numMultiChanGroups = 0;
            p.modifiedChanGroups = false;
            p.modifiedMultiChanGroups = false;
        });
        auto apply = [&] (const std::vector<NamedGroup>& groups) { TA::handleOtherMessage (*engine, bobEndpoint, *clayinfoOf (layoutOf (groups))); };
        // Each case takes the same path: four channels received, re-divided by the user as 1 + 3,
        // then stereo, then the layout under test.
        apply ({ { "a", 2 }, { "b", 2 } });
        engine->setRemotePeerChannelGroupStartAndCount (0, 0, 0, 1);
        engine->setRemotePeerChannelGroupStartAndCount (0, 1, 1, 3);

        // Two channels instead of four, so the stereo group takes over at once and is not marked
        // as changed by the user.
        apply ({ { "st", 2 } });
        EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 1);
        EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 0), "st");
        onPeer (0, [] (P::RemotePeer& p) { EXPECT_FALSE (p.modifiedChanGroups.load()); });

        apply (c.back);
        int start = -1, count = -1;
        if (c.arranged)
        {
            // The peer sent 2 + 2 again, but 1 + 3 comes back, and with it the modified mark, so
            // later layouts of four channels keep it too.
            EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 2);
            ASSERT_TRUE (engine->getRemotePeerChannelGroupStartAndCount (0, 0, start, count));
            EXPECT_EQ (count, 1);
            ASSERT_TRUE (engine->getRemotePeerChannelGroupStartAndCount (0, 1, start, count));
            EXPECT_EQ (start, 1);
            EXPECT_EQ (count, 3);
            EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 1), "b");
            onPeer (0, [] (P::RemotePeer& p) { EXPECT_TRUE (p.modifiedChanGroups.load()); });
        }
        else
        {
            // With six channels the arrangement set aside does not fit, and the peer's layout is
            // used as sent: the third group starts at 2 + 2 = 4.
            EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 3);
            ASSERT_TRUE (engine->getRemotePeerChannelGroupStartAndCount (0, 2, start, count));
            EXPECT_EQ (start, 4);
            EXPECT_EQ (count, 2);
            EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 0), "x");
            onPeer (0, [] (P::RemotePeer& p) { EXPECT_FALSE (p.modifiedChanGroups.load()); });
        }
    }
}

TEST_F (PeerMessageHandler, ReceivedGroupWiderThanTheOutputsIsRoutedWithinThem)
{
    // The expected destination depends on this width, so a change in the default outputs fails
    // here and not in a puzzling way below.
    ASSERT_EQ (engine->getMainBusNumOutputChannels(), 2);
    // A destination wholly beyond the two outputs, to show that the old routing is corrected and
    // not just carried over to the new group.
    onPeer (0, [] (P::RemotePeer& p) {
        p.chanGroups[0].params.panDestStart = 3;
        p.chanGroups[0].params.panDestChannels = 2;
    });
    TA::handleOtherMessage (*engine, bobEndpoint, *clayinfoOf (layoutOf ({ { "quad", 4 } })));
    int start = -1, count = -1;
    ASSERT_TRUE (engine->getRemotePeerChannelGroupDestStartAndCount (0, 0, start, count));
    // Four channels want more outputs than exist, so the width is cut to 2, and then 0 is the only
    // start that fits.
    EXPECT_EQ (count, 2);
    EXPECT_EQ (start, 0);
}

//==============================================================================
// Chat

TEST_F (PeerMessageHandler, ChatFromThePeerIsStoredAndReportedUnderTheRecordsName)
{
    // The message claims to come from "mallory". The engine must take the name from the peer's
    // record, or any peer could speak as another. The group, targets, tags and text are kept as
    // they were sent.
    send (bob, PeerMessage::chat ("g", "mallory", "alice", "tag", "hello"));
    sync (bob);
    ASSERT_EQ (engine->getNumberChatEvents(), 1);
    const auto stored = engine->getChatEvent (0);
    EXPECT_EQ (stored.type, (int) VLChatEvent::remoteMessage);
    EXPECT_EQ (stored.from, "bob");
    EXPECT_EQ (stored.group, "g");
    EXPECT_EQ (stored.targets, "alice");
    EXPECT_EQ (stored.tags, "tag");
    EXPECT_EQ (stored.message, "hello");
    // The listener gets the same corrected name as the stored event, exactly once.
    const auto reported = events.copyOf (events.chats);
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0].from, "bob");
    EXPECT_EQ (reported[0].message, "hello");

    // A record without a name: the sender is shown by its address.
    RawUdp anonymous;
    addPeer (anonymous, "");
    send (anonymous, PeerMessage::chat ("g", "mallory", "", "", "who?"));
    sync (anonymous);
    ASSERT_EQ (engine->getNumberChatEvents(), 2);
    EXPECT_EQ (engine->getChatEvent (1).from, "127.0.0.1");
}

TEST_F (PeerMessageHandler, ChatFromAStrangerOrABlockedAddressIsNeitherStoredNorReported)
{
    // The order of the cases matters: a block applies to the address, which both sockets share,
    // and it is not lifted again. The stranger must be tried first, or its silence could be due to
    // the block.
    struct Case { const char* who; bool block; const RawUdp* socket; };
    for (const auto& c : { Case { "stranger", false, &stranger }, Case { "blocked peer", true, &bob } })
    {
        SCOPED_TRACE (c.who);
        if (c.block)
            TA::block (*engine, "127.0.0.1");
        send (*c.socket, PeerMessage::chat ("g", "x", "", "", "hi"));
        sync (*c.socket);
        // Nothing is stored and nobody is told. The sync has shown that the message was handled by
        // now, so an empty list is not merely an early look.
        EXPECT_EQ (engine->getNumberChatEvents(), 0);
        EXPECT_TRUE (events.copyOf (events.chats).empty());
    }
}

TEST_F (PeerMessageHandler, ChatListKeepsTheNewestWithinItsBound)
{
    // The texts are the numbers 0 to total - 1. With 50 too many, "0" to "49" are dropped, the
    // oldest left is "50" and the newest total - 1.
    const int total = P::maxChatEvents + 50;
    for (int i = 0; i < total; ++i)
        TA::handleOtherMessage (*engine, bobEndpoint, *PeerMessage::chat ("g", "b", "", "", std::to_string (i)));
    EXPECT_EQ (engine->getNumberChatEvents(), P::maxChatEvents);
    EXPECT_EQ (engine->getChatEvent (0).message, juce::String (total - P::maxChatEvents));
    EXPECT_EQ (engine->getChatEvent (P::maxChatEvents - 1).message, juce::String (total - 1));
}

TEST_F (PeerMessageHandler, ChatEventsKeepTheirNumbersWhileTheBoundDropsTheOldest)
{
    auto addChat = [this] (int i) {
        TA::handleOtherMessage (*engine, bobEndpoint, *PeerMessage::chat ("g", "b", "", "", std::to_string (i)));
    };
    // Five events over the bound drop numbers 0 to 4. The oldest event still held keeps its
    // number, 5, although it is now at index 0.
    for (int i = 0; i < P::maxChatEvents + 5; ++i)
        addChat (i);
    const auto counts = engine->getChatEventCounts();
    EXPECT_EQ (counts.dropped, 5);
    EXPECT_EQ (counts.count, P::maxChatEvents);
    EXPECT_EQ (counts.firstNumber, 5);

    // A reader at the end of a full list gets each new event once: nothing skipped or repeated.
    juce::int64 next = counts.firstNumber + counts.count;
    for (int i = P::maxChatEvents + 5; i < P::maxChatEvents + 8; ++i)
    {
        addChat (i);
        // The same variable gives the number to start from and takes the new position, so the next
        // round begins right after what was read.
        const auto fresh = engine->getChatEventsFrom (next, next);
        ASSERT_EQ (fresh.size(), 1);
        EXPECT_EQ (fresh[0].message, juce::String (i));
    }
    EXPECT_EQ (engine->getChatEventCounts().dropped, 8);

    // A reader left behind the bound gets what is still held, from the oldest on.
    juce::int64 behind = 0;
    // By now maxChatEvents + 8 events have come and 8 were dropped. Asking from 0 therefore starts
    // at "8", and the position moves to the end and not just by the length of a list that began at
    // 0.
    const auto held = engine->getChatEventsFrom (0, behind);
    ASSERT_EQ (held.size(), P::maxChatEvents);
    EXPECT_EQ (held[0].message, "8");
    EXPECT_EQ (behind, P::maxChatEvents + 8);

    // Clearing keeps the numbering going: the next event is numbered after the cleared ones.
    engine->clearAllChatEvents();
    // The position from before the clear still works. Had the numbering begun again at 0, this
    // reader would wait until it caught up and would miss every event until then.
    addChat (-1);
    const auto afterClear = engine->getChatEventsFrom (behind, behind);
    ASSERT_EQ (afterClear.size(), 1);
    EXPECT_EQ (afterClear[0].message, "-1");
    EXPECT_EQ (engine->getChatEventCounts().dropped, 8) << "clearing is no drop";
}

// Events to remove and events to keep are mixed, with two neighbours to remove, since a removal
// that steps on after each erase would pass over the second.
TEST_F (PeerMessageHandler, ChatEventsPickedByATestGoInOneHoldAndTheRestKeepTheirOrder)
{
    auto addChat = [this] (const std::string& text) {
        TA::handleOtherMessage (*engine, bobEndpoint, *PeerMessage::chat ("g", "b", "", "", text));
    };
    for (const char* t : { "keep 1", "drop 1", "keep 2", "drop 2", "drop 3", "keep 3" })
        addChat (t);
    // One call tests and removes all of them and returns how many went. A caller that removed by
    // index would have to cope with events arriving or being dropped in between.
    const int removed = engine->removeChatEventsWhere ([] (const VLChatEvent& e) { return e.message.startsWith ("drop"); });
    EXPECT_EQ (removed, 3);
    ASSERT_EQ (engine->getNumberChatEvents(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (engine->getChatEvent (i).message, "keep " + juce::String (i + 1));
    // A test that picks nothing returns 0 and leaves the list as it was.
    EXPECT_EQ (engine->removeChatEventsWhere ([] (const VLChatEvent&) { return false; }), 0);
    EXPECT_EQ (engine->getNumberChatEvents(), 3);
}

//==============================================================================
// Latency match

TEST_F (PeerMessageHandler, LatencyInfoRequestIsAnsweredExceptForABlockedAddress)
{
    send (bob, PeerMessage::reqlatinfo());
    // The answer is sent before the ping that follows it is handled, so it is bound to be among
    // the datagrams that sync returns.
    const auto answers = ofKind (sync (bob), Kind::latinfo);
    ASSERT_EQ (answers.size(), 1u);
    const auto parsed = PeerMessage::parse (answers[0].data(), (int) answers[0].size());
    ASSERT_TRUE (parsed.has_value());
    const auto json = jsonOf (parsed->blob);
    ASSERT_TRUE (json.isArray()) << std::string (parsed->blob);
    // One entry per peer: the path by which we hear bob, so he is the source and we are the
    // destination.
    ASSERT_EQ (json.size(), 1);
    EXPECT_EQ (json[0]["srcname"].toString(), "bob");
    EXPECT_EQ (json[0]["destname"].toString(), "alice");
    EXPECT_TRUE (json[0]["latms"].isDouble() || json[0]["latms"].isInt());
    EXPECT_GE ((double) json[0]["latms"], 0.0);

    // No peer, or a blocked address: no answer.
    send (stranger, PeerMessage::reqlatinfo());
    EXPECT_TRUE (ofKind (sync (stranger), Kind::latinfo).empty());
    TA::block (*engine, "127.0.0.1");
    // Pings are answered even for a blocked address, so the sync still ends normally and an empty
    // result means a refusal, not an engine that has gone quiet.
    send (bob, PeerMessage::reqlatinfo());
    EXPECT_TRUE (ofKind (sync (bob), Kind::latinfo).empty());
}

TEST_F (PeerMessageHandler, LatencyInfoIsTakenOncePerPeerAndProcedureWithoutNamelessPaths)
{
    // Four entries that differ in what they leave out. Only the first and the last are taken; the
    // last has both names but no latency.
    const std::string answer = R"([{"srcname":"alice","destname":"bob","latms":12.5},)"
                               R"({"srcname":"carol","destname":"","latms":3},)"
                               R"({"srcname":"","destname":"bob","latms":4},)"
                               R"({"srcname":"carol","destname":"bob"}])";
    engine->beginLatencyMatchProcedure();
    ASSERT_EQ (engine->getNumberLatInfos(), 1);   // our own path from bob

    send (bob, PeerMessage::latinfo (answer));
    sync (bob);
    // Our own path plus two of bob's four entries. They are appended in the order sent, which the
    // indexes 1 and 2 below rely on.
    ASSERT_EQ (engine->getNumberLatInfos(), 3);
    juce::Array<P::LatInfo> list;
    engine->getLatInfoList (list);
    EXPECT_EQ (list[1].sourceName, "alice");
    EXPECT_EQ (list[1].destName, "bob");
    EXPECT_FLOAT_EQ (list[1].latencyMs, 12.5f);
    EXPECT_EQ (list[2].sourceName, "carol");
    EXPECT_FLOAT_EQ (list[2].latencyMs, 0.0f);   // no "latms": 0

    // A repeat within the same procedure would count bob's paths twice.
    send (bob, PeerMessage::latinfo (answer));
    sync (bob);
    EXPECT_EQ (engine->getNumberLatInfos(), 3);

    // A stranger's answer is no peer's answer.
    send (stranger, PeerMessage::latinfo (answer));
    sync (stranger);
    // The stranger's text is one that was accepted from bob, so it is the sender and not the
    // content that is refused.
    EXPECT_EQ (engine->getNumberLatInfos(), 3);

    // A new procedure starts over and takes bob's answer again, even from a blocked address.
    engine->beginLatencyMatchProcedure();
    EXPECT_EQ (engine->getNumberLatInfos(), 1);
    TA::block (*engine, "127.0.0.1");
    // The block does not matter here: we asked for this answer, unlike the chat and the
    // suggestions, which a blocked peer sends unasked.
    send (bob, PeerMessage::latinfo (answer));
    sync (bob);
    EXPECT_EQ (engine->getNumberLatInfos(), 3);
}

TEST_F (PeerMessageHandler, LatencySuggestionIsReportedWithTheRecordsNameWhenItIsATime)
{
    // Zero is the edge of what is accepted. NaN needs its own row, because it fails every
    // comparison and would pass a check written as "refuse if below 0".
    struct Case { float ms; bool reported; };
    const Case cases[] = {
        { 85.0f, true },
        { 0.0f, true },
        { std::numeric_limits<float>::quiet_NaN(), false },
        { -1.0f, false },
        { std::numeric_limits<float>::infinity(), false },
        { -std::numeric_limits<float>::infinity(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        events.clear();
        // The bad values do go over the wire, since send fails the test when no message was built.
        // It is the receiving side that refuses them.
        send (bob, PeerMessage::suggestlat ("mallory", c.ms));
        sync (bob);
        const auto reported = events.copyOf (events.latencyRequests);
        // Fatal, so that the first element is not read from an empty list.
        ASSERT_EQ (reported.size(), c.reported ? 1u : 0u);
        if (c.reported)
        {
            EXPECT_EQ (reported[0].first, "bob");
            EXPECT_EQ (reported[0].second, c.ms);
        }
    }

    events.clear();
    // Sent before the block is set, so the stranger is ignored for having no peer and not because
    // of the address.
    send (stranger, PeerMessage::suggestlat ("mallory", 85.0f));
    sync (stranger);
    TA::block (*engine, "127.0.0.1");
    send (bob, PeerMessage::suggestlat ("mallory", 85.0f));
    sync (bob);
    EXPECT_TRUE (events.copyOf (events.latencyRequests).empty());
}

//==============================================================================
// Blocked info and group suggestions

TEST_F (PeerMessageHandler, BlockedInfoSetsTheFlagStopsOurStreamWhenBlockedAndIsReported)
{
    // From a blocked address too: the peer tells us how it treats us. Blocked, our stream to
    // it stops; not blocked, it runs on.
    TA::block (*engine, "127.0.0.1");
    // Blocked first, then not blocked. The second round puts the stream back on, so its still
    // running is a result of the message and not a leftover.
    for (const bool flag : { true, false })
    {
        SCOPED_TRACE (flag);
        events.clear();
        engine->setRemotePeerSendActive (0, true);
        ASSERT_TRUE (engine->getRemotePeerSendActive (0));
        // The flag starts as the opposite of the one sent, so it can only end up right if the
        // message wrote it.
        onPeer (0, [&] (P::RemotePeer& p) { p.blockedUs = ! flag; });
        send (bob, PeerMessage::blockedinfo ("mallory", flag));
        sync (bob);
        EXPECT_EQ (engine->getRemotePeerBlockedUs (0), flag);
        // Checked against the active state set just before: flag true must have switched it off,
        // and flag false must have left it alone.
        EXPECT_EQ (engine->getRemotePeerSendActive (0), ! flag);
        const auto reported = events.copyOf (events.blockedInfos);
        ASSERT_EQ (reported.size(), 1u);
        EXPECT_EQ (reported[0].first, "bob");
        EXPECT_EQ (reported[0].second, flag);
    }

    events.clear();
    send (stranger, PeerMessage::blockedinfo ("mallory", true));
    sync (stranger);
    EXPECT_TRUE (events.copyOf (events.blockedInfos).empty());
}

TEST_F (PeerMessageHandler, GroupSuggestionIsReportedOnlyForAnObjectFromAnUnblockedPeer)
{
    struct Case { const char* json; bool reported; };
    const Case cases[] = {
        { R"({"user":"mallory","group":"room","group_pass":"pw","public":true,"others":["bob","carol"]})", true },
        { R"({"group":"room","others":"bob"})", true },   // "others" that is no list: empty
        { "{", false },
        { "[1]", false },
        { "\"text\"", false },
        { "", false },
    };
    // This loop only counts the reports. The contents of the two accepted texts are examined
    // afterwards.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        events.clear();
        send (bob, PeerMessage::suggestgroup (c.json));
        sync (bob);
        EXPECT_EQ (events.copyOf (events.suggestions).size(), c.reported ? 1u : 0u);
    }

    events.clear();
    send (bob, PeerMessage::suggestgroup (cases[0].json));
    sync (bob);
    auto reported = events.copyOf (events.suggestions);
    ASSERT_EQ (reported.size(), 1u);
    // The record's name again, not the "mallory" in the JSON.
    EXPECT_EQ (reported[0].user, "bob");
    EXPECT_EQ (reported[0].group, "room");
    EXPECT_EQ (reported[0].password, "pw");
    EXPECT_TRUE (reported[0].isPublic);
    EXPECT_EQ (reported[0].others, juce::StringArray ({ "bob", "carol" }));

    events.clear();
    send (bob, PeerMessage::suggestgroup (cases[1].json));
    sync (bob);
    reported = events.copyOf (events.suggestions);
    ASSERT_EQ (reported.size(), 1u);
    // The group is enough for a suggestion. "others" as a plain string is not taken as a list of
    // one, and without "public" the group counts as private.
    EXPECT_TRUE (reported[0].others.isEmpty());
    EXPECT_FALSE (reported[0].isPublic);
    EXPECT_EQ (reported[0].password, "");

    // A stranger, or a blocked address: nothing.
    events.clear();
    send (stranger, PeerMessage::suggestgroup (cases[0].json));
    sync (stranger);
    TA::block (*engine, "127.0.0.1");
    send (bob, PeerMessage::suggestgroup (cases[0].json));
    sync (bob);
    EXPECT_TRUE (events.copyOf (events.suggestions).empty());
}

//==============================================================================
// What we send: chat and suggestions reach the peers they are meant for.

namespace
{
/** bob (the fixture's) plus carol, Bob and dave. */
class PeerMessageSenders : public PeerMessageHandler
{
protected:
    void SetUp() override
    {
        // The base makes the engine and adds bob, so it must run first. The calls after it fix the
        // indexes: carol 1, Bob 2, dave 3.
        PeerMessageHandler::SetUp();
        addPeer (carol, "carol");
        addPeer (upperBob, "Bob");
        addPeer (dave, "dave");
        ASSERT_EQ (engine->getNumberRemotePeers(), 4);
        // Reads off what the engine sent while the peers were added, so the tests find only their
        // own messages.
        for (auto* s : sockets())
            sync (*s);
    }
    // In the order of the peers' indexes. The rows of expected counts in the tests below rely on
    // it.
    std::vector<const RawUdp*> sockets() const { return { &bob, &carol, &upperBob, &dave }; }

    // These sockets are destroyed before the base's members, but the inherited TearDown has
    // already ended the engine by then.
    RawUdp carol, upperBob, dave;
};
} // namespace

TEST_F (PeerMessageSenders, ChatReachesEveryPeerOrOnlyThoseNamedExactly)
{
    // Targets are separated by "|" and compared with their case, which is why one peer is called
    // "Bob" beside "bob". A comparison that ignored case would deliver to both.
    struct Case { const char* targets; std::vector<int> received; };   // bob, carol, Bob, dave
    const Case cases[] = {
        { "", { 1, 1, 1, 1 } },
        { "bob|carol", { 1, 1, 0, 0 } },
        { "Bob", { 0, 0, 1, 0 } },
        { "BOB|Carol", { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.targets);
        VLChatEvent event;
        event.group = "g";
        event.from = "alice";
        event.targets = c.targets;
        event.message = "hello";
        // True also for "BOB|Carol", which reaches nobody: the result tells whether the message
        // could be sent, not whether anyone was named.
        EXPECT_TRUE (engine->broadcastChatEvent (event));
        const auto all = sockets();
        for (size_t i = 0; i < all.size(); ++i)
        {
            // Every socket is read in every case, also those that should get nothing, so no
            // datagram is left over to be counted in the next case.
            const auto chats = ofKind (sync (*all[i]), Kind::chat);
            EXPECT_EQ ((int) chats.size(), c.received[i]) << "peer " << i;
            for (const auto& b : chats)
            {
                const auto p = PeerMessage::parse (b.data(), (int) b.size());
                ASSERT_TRUE (p.has_value());
                // The strings travel in the order group, sender, targets, tags and text. Each
                // receiver sees the whole target list, not just its own name.
                EXPECT_EQ (p->strings[0], "g");
                EXPECT_EQ (p->strings[1], "alice");
                EXPECT_EQ (p->strings[2], c.targets);
                EXPECT_EQ (p->strings[3], "");
                EXPECT_EQ (p->strings[4], "hello");
            }
        }
    }
    // Each of our messages is kept once, as our own.
    ASSERT_EQ (engine->getNumberChatEvents(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (engine->getChatEvent (i).type, (int) VLChatEvent::ownMessage);
}

TEST_F (PeerMessageSenders, ChatTooLongToSendIsNeitherSentNorKept)
{
    VLChatEvent event;
    // Too long for the message limit, so building it fails and the broadcast returns false.
    // Keeping it would show the user a message that nobody got.
    event.message = juce::String::repeatedString ("m", 5000);
    EXPECT_FALSE (engine->broadcastChatEvent (event));
    for (auto* s : sockets())
        EXPECT_TRUE (ofKind (sync (*s), Kind::chat).empty());
    EXPECT_EQ (engine->getNumberChatEvents(), 0) << "not kept as our own message";
}

TEST_F (PeerMessageSenders, LatencySuggestionAndBlockedInfoCarryOurName)
{
    // A target to every peer, with our name; a target that is no time goes to nobody.
    engine->broadcastLatencyMatchRequest (85.5f);
    engine->broadcastLatencyMatchRequest (std::numeric_limits<float>::quiet_NaN());
    engine->broadcastLatencyMatchRequest (-3.0f);
    for (auto* s : sockets())
    {
        const auto received = ofKind (sync (*s), Kind::suggestlat);
        // Three calls but one message: the NaN and the negative time were stopped before sending,
        // where the receiving side would have refused them too.
        ASSERT_EQ (received.size(), 1u);
        const auto p = PeerMessage::parse (received[0].data(), (int) received[0].size());
        ASSERT_TRUE (p.has_value());
        EXPECT_EQ (p->strings[0], "alice");
        // Compared exactly, since 85.5 has an exact float form and the message carries the float
        // unchanged.
        EXPECT_EQ (p->latencyMs, 85.5f);
    }

    // Removing carol as blocked tells her so, and only her.
    ASSERT_EQ (engine->getRemotePeerUserName (1), "carol");
    engine->removeRemotePeer (1, true);
    // Carol is no longer a peer, but her socket still gets its ping answer, so the notice sent on
    // removal can be collected here.
    const auto toCarol = ofKind (sync (carol), Kind::blockedinfo);
    ASSERT_EQ (toCarol.size(), 1u);
    const auto p = PeerMessage::parse (toCarol[0].data(), (int) toCarol[0].size());
    ASSERT_TRUE (p.has_value());
    EXPECT_EQ (p->strings[0], "alice");
    EXPECT_TRUE (p->flag);
    for (auto* s : { &bob, &upperBob, &dave })
        EXPECT_TRUE (ofKind (sync (*s), Kind::blockedinfo).empty());
}

// Needs no sockets, so it makes its own engine instead of using the fixture, which would add bob.
TEST (PeerMessageOwnChat, IsKeptOnceWithoutAnyPeer)
{
    // Declared before the engine, so it is still there when the engine is destroyed.
    TempHome home;
    auto engine = makePrepared();
    ASSERT_EQ (engine->getNumberRemotePeers(), 0);
    VLChatEvent event;
    event.type = VLChatEvent::remoteMessage;   // whatever the caller says, it is ours
    event.message = "anyone?";
    // Having nobody to send to is no failure; the message is kept and true is returned.
    EXPECT_TRUE (engine->broadcastChatEvent (event));
    ASSERT_EQ (engine->getNumberChatEvents(), 1);
    EXPECT_EQ (engine->getChatEvent (0).type, (int) VLChatEvent::ownMessage);
    EXPECT_EQ (engine->getChatEvent (0).message, "anyone?");
}

TEST_F (PeerMessageSenders, GroupSuggestionReachesExactlyTheNamedPeersOnce)
{
    // "bob" is named twice to show that a repeated name does not send twice. As with chat, "Bob"
    // is a different name.
    EXPECT_TRUE (engine->broadcastGroupSuggestion ("room", "pw", true, { "bob", "carol", "bob" }));
    const std::vector<int> expected { 1, 1, 0, 0 };   // bob, carol, Bob, dave
    const auto all = sockets();
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto received = ofKind (sync (*all[i]), Kind::suggestgroup);
        ASSERT_EQ ((int) received.size(), expected[i]) << "peer " << i;
        for (const auto& b : received)
        {
            const auto p = PeerMessage::parse (b.data(), (int) b.size());
            ASSERT_TRUE (p.has_value());
            const auto json = jsonOf (p->blob);
            EXPECT_EQ (json["user"].toString(), "alice");
            EXPECT_EQ (json["group"].toString(), "room");
            EXPECT_EQ (json["group_pass"].toString(), "pw");
            EXPECT_TRUE ((bool) json["public"]);
            ASSERT_TRUE (json["others"].isArray());
            // The list is passed on as it was given, with the repeated "bob": repeats are dropped
            // in choosing receivers, not in the text.
            EXPECT_EQ (json["others"].size(), 3);
        }
    }

    // A suggestion too long to send reaches nobody.
    EXPECT_FALSE (engine->broadcastGroupSuggestion (juce::String::repeatedString ("r", 4000), "pw", false, { "bob", "carol" }));
    for (auto* s : sockets())
        EXPECT_TRUE (ofKind (sync (*s), Kind::suggestgroup).empty());
}

//==============================================================================
// Our channel layout toward the peers.

namespace
{
// The tree is built anew from the received bytes, so it stays valid after the datagrams are gone.
struct SentLayout
{
    int32_t streamId = 0;
    juce::ValueTree tree;
};

/** The last layout the socket received before the ping answer. */
std::optional<SentLayout> lastLayout (const std::vector<Bytes>& received)
{
    const auto layouts = ofKind (received, Kind::clayinfo);
    if (layouts.empty())
        return std::nullopt;
    // The newest layout counts: changing several settings may send several layouts, and the
    // earlier ones describe a state that has passed.
    const auto p = PeerMessage::parse (layouts.back().data(), (int) layouts.back().size());
    if (! p.has_value())
        return std::nullopt;
    // A value only says that a layout message came. Whether its blob was a usable tree is for the
    // test to check.
    return SentLayout { p->streamId, juce::ValueTree::readFromData (p->blob.data(), p->blob.size()) };
}
} // namespace

TEST_F (PeerMessageHandler, StereoSendGivesOneGroupOfTwoChannelsWhateverTheInputs)
{
    // Three groups with five channels together, so neither the number of groups nor the number of
    // channels happens to agree with the expected single pair.
    engine->setInputGroupCount (3);
    engine->setInputGroupChannelStartAndCount (0, 0, 2);
    engine->setInputGroupChannelStartAndCount (1, 2, 1);
    engine->setInputGroupChannelStartAndCount (2, 3, 2);
    setParam (*engine, P::paramSendChannels, 2.0f);
    // The calls above may already have sent layouts. Reading them off leaves the one that the next
    // call sends.
    sync (bob);
    engine->updateRemotePeerUserFormat (-1, nullptr);
    const auto sent = lastLayout (sync (bob));
    ASSERT_TRUE (sent.has_value());
    // The layout is addressed to the peer's sink by the id stored for it, the counterpart of the
    // received ids tested above.
    onPeer (0, [&] (P::RemotePeer& p) { EXPECT_EQ (sent->streamId, p.remoteSinkId.load()); });
    ASSERT_TRUE (sent->tree.hasType ("ChannelLayouts"));
    ASSERT_EQ (sent->tree.getNumChildren(), 1);
    EXPECT_EQ ((int) sent->tree.getChild (0)["chanstart"], 0);
    EXPECT_EQ ((int) sent->tree.getChild (0)["numchan"], 2);
    EXPECT_EQ (sent->tree.getChild (0)["name"].toString(), "");
}

TEST_F (PeerMessageHandler, InputGroupsAndTheMetronomeAreSentWithConsecutiveStarts)
{
    // With 0 the input groups are sent as they are, unlike the fixed stereo pair of the test
    // before.
    setParam (*engine, P::paramSendChannels, 0.0f);
    setParam (*engine, P::paramSendMetAudio, 1.0f);
    engine->setInputGroupCount (3);
    // Their input channels are elsewhere: the layout counts the channels as they are sent.
    engine->setInputGroupChannelStartAndCount (0, 0, 2);
    engine->setInputGroupChannelStartAndCount (1, 6, 1);
    engine->setInputGroupChannelStartAndCount (2, 9, 2);
    engine->setInputGroupName (0, "gtr");
    engine->setInputGroupName (1, "vox");
    engine->setInputGroupName (2, "keys");
    sync (bob);
    engine->updateRemotePeerUserFormat (-1, nullptr);
    const auto sent = lastLayout (sync (bob));
    ASSERT_TRUE (sent.has_value());
    ASSERT_EQ (sent->tree.getNumChildren(), 4);
    // Each start is the sum of the widths before it: 0, then 2, 2 + 1 = 3 and 3 + 2 = 5, where the
    // metronome follows the last group. The input channels 6 and 9 must not appear.
    const int starts[] = { 0, 2, 3, 5 };
    const int counts[] = { 2, 1, 2 };
    const char* names[] = { "gtr", "vox", "keys" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ ((int) sent->tree.getChild (i)["chanstart"], starts[i]) << "node " << i;
        // The fourth node is the metronome. Its width is compared with the engine's own group
        // further down, so this test does not fix it.
        if (i < 3)
        {
            EXPECT_EQ ((int) sent->tree.getChild (i)["numchan"], counts[i]) << "node " << i;
            EXPECT_EQ (sent->tree.getChild (i)["name"].toString(), names[i]) << "node " << i;
        }
    }
    EXPECT_EQ ((int) sent->tree.getChild (3)["numchan"], TA::metronomeGroup (*engine, 0).params.numChannels);
}

TEST_F (PeerMessageHandler, LayoutStreamLongerThan3996BytesIsSentToNobody)
{
    RawUdp carol;
    addPeer (carol, "carol");
    setParam (*engine, P::paramSendChannels, 0.0f);
    engine->setInputGroupCount (2);
    for (auto* s : { &bob, &carol })
        sync (*s);
    // An index of -1 addresses all peers. This short layout is the control: it shows that both
    // sockets do receive one, without which the silence below would prove nothing.
    engine->updateRemotePeerUserFormat (-1, nullptr);
    for (auto* s : { &bob, &carol })
        EXPECT_TRUE (lastLayout (sync (*s)).has_value());   // a short layout reaches both

    // Forty names of at least 121 characters are over 4800 bytes before any other property, well
    // past the limit.
    engine->setInputGroupCount (40);
    for (int i = 0; i < 40; ++i)
        engine->setInputGroupName (i, juce::String (i) + juce::String::repeatedString ("n", 120));
    // Layouts sent while the names were still growing may have fitted. They are read off so that
    // only the full one is judged.
    for (auto* s : { &bob, &carol })
        sync (*s);
    engine->updateRemotePeerUserFormat (-1, nullptr);
    // No shortened or partial layout is sent either: the peers simply keep the one they had.
    for (auto* s : { &bob, &carol })
        EXPECT_FALSE (lastLayout (sync (*s)).has_value());
}

TEST_F (PeerMessageHandler, SentLayoutCarriesEachRowsPans)
{
    // The groups have two and three channels because their pans travel in different ways: a pair
    // as "span1" and "span2", a wider group as one child per channel.
    setParam (*engine, P::paramSendChannels, 0.0f);
    engine->setInputGroupCount (2);
    engine->setInputGroupChannelStartAndCount (0, 0, 2);
    engine->setInputGroupChannelStartAndCount (1, 2, 3);
    engine->setInputChannelPan (0, 0, -0.5f);
    engine->setInputChannelPan (0, 1, 0.75f);
    const float pans[] = { -1.0f, 0.25f, 0.5f };
    for (int c = 0; c < 3; ++c)
        engine->setInputChannelPan (1, c, pans[c]);
    sync (bob);
    engine->updateRemotePeerUserFormat (-1, nullptr);
    const auto sent = lastLayout (sync (bob));
    ASSERT_TRUE (sent.has_value());
    // Only the first two nodes are looked at, so a node after them does not matter.
    ASSERT_GE (sent->tree.getNumChildren(), 2);
    EXPECT_FLOAT_EQ ((float) sent->tree.getChild (0)["span1"], -0.5f);
    EXPECT_FLOAT_EQ ((float) sent->tree.getChild (0)["span2"], 0.75f);
    // A tree without this child gives an invalid one with no children, so the count below fails
    // cleanly before any pan is read.
    const auto panners = sent->tree.getChild (1).getChildWithName ("StereoPanners");
    ASSERT_EQ (panners.getNumChildren(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ ((float) panners.getChild (c)["pan"], pans[c]) << "channel " << c;
}

TEST_F (PeerMessageHandler, RenamingAPeersGroupMarksItsLayoutModifiedAndSendsNothing)
{
    TA::handleOtherMessage (*engine, bobEndpoint, *clayinfoOf (layoutOf ({ { "gtr", 1 }, { "vox", 1 } })));
    ASSERT_EQ (engine->getRemotePeerChannelGroupName (0, 1), "vox");
    ASSERT_FALSE (engine->getRemotePeerModifiedChanGroups (0));
    // Reads off anything already sent, so a layout found after the rename could only come from the
    // rename.
    sync (bob);

    engine->setRemotePeerChannelGroupName (0, 1, "lead");
    EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 1), "lead");
    EXPECT_TRUE (engine->getRemotePeerModifiedChanGroups (0));
    EXPECT_TRUE (ofKind (sync (bob), Kind::clayinfo).empty()) << "a rename stays here";

    // Marked modified, the user's name outlives the peer's next layout of the same channels.
    TA::handleOtherMessage (*engine, bobEndpoint, *clayinfoOf (layoutOf ({ { "gtr", 1 }, { "vox", 1 } })));
    EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 1), "lead");
}

TEST_F (PeerMessageHandler, RestoringTheOriginalLayoutUndoesTheUsersChangesAndWidensNarrowDestinations)
{
    // Each group routed to output 1 alone when the peer's layout arrives.
    engine->setRemotePeerChannelGroupDestStartAndCount (0, 0, 1, 1);
    // The second group does not exist yet. Its routing is set in advance so that the layout finds
    // a narrow destination when it arrives.
    engine->setRemotePeerChannelGroupDestStartAndCount (0, 1, 1, 1);
    TA::handleOtherMessage (*engine, bobEndpoint, *clayinfoOf (layoutOf ({ { "gtr", 1 }, { "wide", 4 } })));
    ASSERT_EQ (engine->getRemotePeerChannelGroupCount (0), 2);
    // The user's arrangement since: renamed, routed elsewhere, re-divided.
    engine->setRemotePeerChannelGroupName (0, 0, "mine");
    engine->setRemotePeerChannelGroupDestStartAndCount (0, 0, 0, 2);
    // Splits off a group at index 1 with channels 1 and 2, and the count then makes three groups
    // of the peer's two. The restore has to undo the number as well as the contents.
    engine->insertRemotePeerChannelGroup (0, 1, 1, 2);
    engine->setRemotePeerChannelGroupCount (0, 3);
    ASSERT_TRUE (engine->getRemotePeerModifiedChanGroups (0));

    // Rebuilds the groups from the layout received, which the user's calls have not touched.
    engine->restoreRemotePeerOriginalLayout (0);
    EXPECT_FALSE (engine->getRemotePeerModifiedChanGroups (0));
    ASSERT_EQ (engine->getRemotePeerChannelGroupCount (0), 2);
    EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 0), "gtr");
    EXPECT_EQ (engine->getRemotePeerChannelGroupName (0, 1), "wide");
    struct Expected { int start, count, destStart, destCount; };
    // The mono group keeps its one output; four channels on one output widen to both outputs.
    const Expected expected[] = { { 0, 1, 1, 1 }, { 1, 4, 0, 2 } };
    for (int g = 0; g < 2; ++g)
    {
        // The start values of -1 match no expected number, so a getter that wrote nothing fails
        // the comparisons below.
        int start = -1, count = -1, destStart = -1, destCount = -1;
        engine->getRemotePeerChannelGroupStartAndCount (0, g, start, count);
        engine->getRemotePeerChannelGroupDestStartAndCount (0, g, destStart, destCount);
        EXPECT_EQ (start, expected[g].start) << "group " << g;
        EXPECT_EQ (count, expected[g].count) << "group " << g;
        EXPECT_EQ (destStart, expected[g].destStart) << "group " << g;
        EXPECT_EQ (destCount, expected[g].destCount) << "group " << g;
    }
}
