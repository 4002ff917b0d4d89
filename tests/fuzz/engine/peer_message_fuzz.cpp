// Fuzz target: the engine's handler of peer messages ("/vl/..."), VelorinAudioProcessor::
// handleOtherMessage, with a real engine and one peer record as the sender.
//
// Besides "no crash, no hang, no large allocation" (ASan-clean when built so):
//   - the chat list and the latency-info list never grow beyond their bounds. Both are filled
//     to just below their bounds before the first input, and the record of which peers have
//     answered the latency match is cleared before each input, so that every well-formed
//     "/vl/latinfo" is merged and the inputs push both lists against their limits;
//   - each input is handled within a second (the slowest is reported at the end).
//
// Input: one datagram as the receive thread would hand it over; inputs above 4096 bytes are
// skipped (no datagram is larger). The input's size also decides, reproducibly, whether the
// sender's address counts as blocked (size % 8 == 4) and whether the datagram comes from an
// endpoint that belongs to no peer (size % 16 == 8), so that both sides of those tests are
// reached.
//
// The engine needs JUCE's message manager (its timers), so the target makes one, on the thread
// that runs the inputs, before it builds the engine. It builds one engine, once, with HOME and
// the support folder in a fresh temporary folder, and a plain UDP socket on 127.0.0.1 as the
// peer's endpoint (another one for the stranger), so that the engine's answers ("/vl/pngack",
// "/vl/latinfo") go to sockets of ours and nowhere else.

#include "fuzz_target.h"
#include "engine_fuzz_home.h"

#include "PeerMessage.h"
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

/** The fuzz program's own access to the engine's protected handler and private lists. */
struct VelorinAudioProcessorTestAccess
{
    using P = VelorinAudioProcessor;

    static void handle (P& p, P::EndpointState* from, const char* data, int size) { p.handleOtherMessage (from, data, size); }

    /** Every peer may answer the latency match again. */
    static void forgetLatencyAnswers (P& p)
    {
        const juce::ScopedLock sl (p.latInfoLock);
        p.latInfoAnswered.clear();
    }

    static void setBlocked (P& p, const juce::String& address, bool blocked)
    {
        const std::lock_guard<std::mutex> lock (p.blockedLock);
        if (blocked)
            p.blockedAddresses.addIfNotAlreadyThere (address);
        else
            p.blockedAddresses.removeString (address);
    }
};

namespace {

using TA = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;
using Clock = std::chrono::steady_clock;

constexpr size_t max_input = PeerMessage::maxDatagramBytes;
constexpr double max_seconds_per_input = 1.0;

void fail(const char* what)
{
    std::fprintf(stderr, "peer_message_fuzz: %s\n", what);
    std::abort();
}

/** A UDP socket on 127.0.0.1 with a system-chosen port that is never read: the peer. */
struct SilentSocket
{
    SilentSocket()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
            fail("no socket for the peer");
        socklen_t len = sizeof(a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentSocket() { ::close(fd); }
    int fd = -1;
    int port = 0;
};

/** HOME pointed at a fresh folder for the engine's files, removed at the end. */

/** What every input runs against; built on first use, torn down in order at exit. */
struct Harness
{
    Harness()
    {
        P::ConstructionOptions options;
        options.deliverable = P::Deliverable::application;
        options.supportDirectory = home.dir.getChildFile(".config/Quorvane");
        engine = std::make_unique<P>(options);
        engine->setRateAndBufferSizeDetails(48000.0, 128);
        engine->prepareToPlay(48000.0, 128);
        engine->setCurrentUsername("alice");
        endpoint = engine->findOrAddEndpoint("127.0.0.1", peer.port);
        engine->doAddRemotePeerIfNecessary(endpoint, 0, "bob", "g");
        strangerEndpoint = engine->findOrAddEndpoint("127.0.0.1", stranger.port);
        if (engine->getNumberRemotePeers() != 1)
            fail("the peer record was not made");

        // Both lists just below their bounds.
        for (int i = engine->getNumberChatEvents(); i < P::maxChatEvents - 20; ++i)
        {
            VLChatEvent e;
            e.message = "filler";
            engine->addChatEvent(e);
        }
        juce::Array<juce::var> paths;
        for (int i = 0; i < P::maxLatInfos - 20; ++i)
        {
            auto* path = new juce::DynamicObject();
            path->setProperty("srcname", "s" + juce::String(i));
            path->setProperty("destname", "d");
            path->setProperty("latms", 1.0);
            paths.add(juce::var(path));
        }
        engine->handleLatInfo(paths);
        if (engine->getNumberLatInfos() != P::maxLatInfos - 20)
            fail("the latency-info list was not filled");
    }

    ~Harness()
    {
        std::fprintf(stderr, "peer_message_fuzz: %ld inputs, the slowest took %.3f ms\n", inputs, slowest * 1000.0);
        engine.reset();
    }

    EngineFuzzHome home { "peer-message-fuzz" };
    juce::ScopedJuceInitialiser_GUI framework;
    SilentSocket peer, stranger;
    std::unique_ptr<P> engine;
    P::EndpointState* endpoint = nullptr;
    P::EndpointState* strangerEndpoint = nullptr;
    double slowest = 0.0;
    long inputs = 0;
};

Harness& harness()
{
    static Harness h;
    return h;
}

std::string bytes(const std::optional<PeerMessage::Bytes>& b)
{
    if (!b.has_value())
        fail("a seed does not fit a datagram");
    return std::string(b->begin(), b->end());
}

std::string layout_stream()
{
    juce::ValueTree layout("ChannelLayouts");
    const char* names[] = { "Gtr", "Vox", "B\xc3\xbchne" };
    const int counts[] = { 2, 1, 4 };
    int start = 0;
    for (int g = 0; g < 3; ++g)
    {
        TeskAudio::ChannelGroupParams params;
        params.name = juce::String::fromUTF8(names[g]);
        params.channelStartIndex = start;
        params.numChannels = counts[g];
        params.pan1 = -0.5f;
        params.pan2 = 0.5f;
        for (int c = 0; c < counts[g]; ++c)
            params.pan[c] = -1.0f + 0.5f * (float) c;
        layout.appendChild(params.getChannelLayoutValueTree(), nullptr);
        start += counts[g];
    }
    juce::MemoryOutputStream out;
    layout.writeToStream(out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

} // namespace

std::vector<std::string> fuzz_seed_corpus()
{
    const auto now = PeerMessage::timeTagNow();
    const auto layout = layout_stream();
    return {
        bytes(PeerMessage::ping(now)),
        bytes(PeerMessage::pngack(now - (50ull << 32) / 1000, now)),
        bytes(PeerMessage::pinfo(R"({"jitbuf":30.5,"inlat":2.666667,"outlat":2.666667,"rec":true,"nettype":1})")),
        bytes(PeerMessage::clayinfo(-1, layout.data(), layout.size())),
        bytes(PeerMessage::clayinfo(1, layout.data(), layout.size())),
        bytes(PeerMessage::chat("g", "bob", "alice|carol", "", "hello there")),
        bytes(PeerMessage::reqlatinfo()),
        bytes(PeerMessage::latinfo(R"([{"srcname":"bob","destname":"carol","latms":12.5},)"
                                   R"({"srcname":"carol","destname":"bob","latms":14.25},)"
                                   R"({"srcname":"dave","destname":"bob"}])")),
        bytes(PeerMessage::suggestlat("bob", 85.0f)),
        bytes(PeerMessage::blockedinfo("bob", true)),
        bytes(PeerMessage::blockedinfo("bob", false)),
        bytes(PeerMessage::suggestgroup(R"({"user":"bob","group":"room","group_pass":"pw","public":true,)"
                                        R"("others":["alice","carol"]})")),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > max_input)
        return 0;
    auto& h = harness();
    auto& engine = *h.engine;

    TA::forgetLatencyAnswers(engine);
    TA::setBlocked(engine, "127.0.0.1", size % 8 == 4);

    // An exact copy on the heap, so that a read past the end is a read past the allocation.
    std::unique_ptr<char[]> copy(new char[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(copy.get(), data, size);

    const auto start = Clock::now();
    TA::handle(engine, size % 16 == 8 ? h.strangerEndpoint : h.endpoint, copy.get(), (int) size);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ++h.inputs;
    if (seconds > h.slowest)
        h.slowest = seconds;
    if (seconds > max_seconds_per_input)
        fail("an input took more than a second");

    if (engine.getNumberChatEvents() > P::maxChatEvents)
        fail("the chat list grew beyond its bound");
    if (engine.getNumberLatInfos() > P::maxLatInfos)
        fail("the latency-info list grew beyond its bound");
    if (engine.getNumberRemotePeers() != 1)
        fail("the peers changed");
    return 0;
}
