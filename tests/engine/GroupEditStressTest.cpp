// The user renames and rearranges the input rows and a peer's channel groups (message thread)
// while the engine builds and sends its layout from other threads (as its event and send threads
// do), its receive thread applies the layouts two peers keep sending, a peer leaves and comes
// back named late (its cached layout loaded while it is already listed), and an audio thread
// runs blocks. Under ThreadSanitizer this shows that the names, channel ranges and pans are never
// copied while they are written; afterwards the layouts still go out and come in whole.
#include "EngineNetworkTestSupport.h"
#include "PeerMessage.h"
#include "sanitizer_build.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <optional>
#include <thread>

using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;
using namespace engine_net;

namespace
{
constexpr int block = 128;

/** A "ChannelLayouts" tree: the groups' names and channel counts, in channel order. */
juce::ValueTree layoutOf (const std::vector<std::pair<juce::String, int>>& groups)
{
    juce::ValueTree layout ("ChannelLayouts");
    int start = 0;
    for (const auto& [name, channels] : groups)
    {
        TeskAudio::ChannelGroupParams params;
        params.name = name;
        params.channelStartIndex = start;
        params.numChannels = channels;
        layout.appendChild (params.getChannelLayoutValueTree(), nullptr);
        start += channels;
    }
    return layout;
}

PeerMessage::Bytes clayinfoOf (const juce::ValueTree& layout)
{
    juce::MemoryOutputStream stream;
    layout.writeToStream (stream);
    return *PeerMessage::clayinfo (-1, stream.getData(), stream.getDataSize());
}

/** A layout message waiting on the socket, read without waiting; its tree, or nothing. */
std::optional<juce::ValueTree> takeLayout (const RawUdp& s, int timeoutMs = 0)
{
    pollfd pfd { s.fd, POLLIN, 0 };
    if (::poll (&pfd, 1, timeoutMs) <= 0)
        return std::nullopt;
    char buffer[65536];
    const auto n = ::recv (s.fd, buffer, sizeof (buffer), 0);
    if (n <= 0)
        return std::nullopt;
    const auto parsed = PeerMessage::parse (buffer, (int) n);
    if (! parsed.has_value() || parsed->kind != PeerMessage::Kind::clayinfo)
        return juce::ValueTree();   // something else: read, but no layout
    return juce::ValueTree::readFromData (parsed->blob.data(), parsed->blob.size());
}

juce::String someName (juce::Random& rnd)
{
    static const char* words[] = { "gtr", "vox", "keys", "a much longer name for a row than most", "", "B\xc3\xa4ss" };
    return juce::String::fromUTF8 (words[rnd.nextInt (6)]) + juce::String (rnd.nextInt (100));
}
} // namespace

TEST (GroupEditStress, NamesAndRangesAreNeverCopiedWhileTheUserChangesThem)
{
    TempHome home;
    auto engine = makePrepared (48000.0, block);
    const int port = engine->getUdpLocalPort();
    ASSERT_GT (port, 0);
    setParam (*engine, P::paramSendChannels, 0.0f);   // the rows' own layout goes out
    RawUdp bob, carol;
    auto* bobEndpoint = engine->findOrAddEndpoint ("127.0.0.1", bob.port);
    auto* carolEndpoint = engine->findOrAddEndpoint ("127.0.0.1", carol.port);
    engine->doAddRemotePeerIfNecessary (bobEndpoint, 0, "bob", "g");
    // Carol's layout is in the cache, to be loaded each time she is named again.
    engine->doAddRemotePeerIfNecessary (carolEndpoint, 0, "carol", "g");
    engine->setRemotePeerChannelGroupCount (1, 3);
    engine->setRemotePeerChannelGroupName (1, 2, "carol's");
    TA::removePeersAt (*engine, carolEndpoint);
    ASSERT_EQ (engine->getNumberRemotePeers(), 1);

    std::atomic<bool> stop { false };
    std::atomic<long> builds { 0 }, layoutsSent { 0 }, layoutsHeard { 0 }, rejoins { 0 };
    std::vector<std::thread> threads;

    {
        AudioDriver audio (*engine, 440.0, 0.5f, block);

        // The engine's own layout built and sent, as the event and send threads do.
        threads.emplace_back ([&] {
            while (! stop.load())
            {
                engine->updateRemotePeerUserFormat (-1, nullptr);
                ++builds;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
        // Both peers keep sending layouts (applied on the receive thread) and hear ours.
        threads.emplace_back ([&] {
            juce::Random rnd (11);
            while (! stop.load())
            {
                for (auto* s : { &bob, &carol })
                {
                    std::vector<std::pair<juce::String, int>> groups;
                    for (int g = 0, n = 1 + rnd.nextInt (5); g < n; ++g)
                        groups.emplace_back (someName (rnd), 1 + rnd.nextInt (3));
                    s->sendTo (port, clayinfoOf (layoutOf (groups)));
                    ++layoutsSent;
                    for (int k = 0; k < 32; ++k)   // our stream comes too: a bounded share per turn
                        if (auto got = takeLayout (*s); ! got.has_value())
                            break;
                        else if (got->isValid())
                            ++layoutsHeard;
                }
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
        // Carol leaves (her layout kept) and comes back unnamed, then is named, as the event
        // thread meets her: her cached layout is loaded while she is listed.
        threads.emplace_back ([&] {
            while (! stop.load())
            {
                engine->doAddRemotePeerIfNecessary (carolEndpoint, 0, "", "");
                engine->doAddRemotePeerIfNecessary (carolEndpoint, 0, "carol", "g");
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                TA::removePeersAt (*engine, carolEndpoint);
                ++rejoins;
            }
        });

        // The user, on the message thread, for two seconds.
        juce::Random rnd (7);
        long edits = 0;
        const auto end = Clock::now() + std::chrono::seconds (2);
        while (Clock::now() < end)
        {
            const int row = rnd.nextInt (6);
            const int peer = rnd.nextInt (2);
            const int group = rnd.nextInt (5);
            switch (rnd.nextInt (12))
            {
                case 0: engine->setInputGroupName (row, someName (rnd)); break;
                case 1: engine->setInputGroupChannelStartAndCount (row, rnd.nextInt (4), 1 + rnd.nextInt (3)); break;
                case 2: engine->setInputGroupCount (1 + rnd.nextInt (6)); break;
                case 3: engine->insertInputChannelGroup (row, rnd.nextInt (4), 1 + rnd.nextInt (2)); break;
                case 4: engine->removeInputChannelGroup (row); engine->setInputGroupCount (1 + rnd.nextInt (6)); break;
                case 5: engine->moveInputChannelGroup (row, rnd.nextInt (6)); engine->resetInputGroupToDefaults (rnd.nextInt (6)); break;
                case 6: engine->setInputChannelPan (row, rnd.nextInt (3), rnd.nextFloat() * 2.0f - 1.0f); break;
                case 7: engine->setRemotePeerChannelGroupName (peer, group, someName (rnd)); break;
                case 8:
                    engine->insertRemotePeerChannelGroup (peer, group, rnd.nextInt (4), 1 + rnd.nextInt (3));
                    engine->setRemotePeerChannelGroupCount (peer, 1 + rnd.nextInt (6));
                    break;
                case 9:
                    engine->removeRemotePeerChannelGroup (peer, group);
                    engine->setRemotePeerChannelGroupStartAndCount (peer, group, rnd.nextInt (4), 1 + rnd.nextInt (3));
                    engine->setRemotePeerChannelGroupDestStartAndCount (peer, group, rnd.nextInt (2), rnd.nextInt (3));
                    break;
                case 10: engine->restoreRemotePeerOriginalLayout (peer); break;
                default:
                {
                    // What the strips show, and the layout sent after a change of the rows.
                    int start = 0, count = 0;
                    (void) engine->getRemotePeerChannelGroupName (peer, group);
                    engine->getRemotePeerChannelGroupStartAndCount (peer, group, start, count);
                    engine->getRemotePeerChannelGroupDestStartAndCount (peer, group, start, count);
                    engine->updateRemotePeerUserFormat (-1, nullptr);
                    break;
                }
            }
            if (++edits % 16 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        stop = true;
        for (auto& t : threads)
            t.join();

        const long least = 100 / sanitizer_build::slowdown;
        std::printf ("[ stress ] %ld edits, %ld layouts built, %ld received and %ld heard by the peers, %ld rejoins, %ld blocks\n",
                     edits, builds.load(), layoutsSent.load(), layoutsHeard.load(), rejoins.load(), audio.blocks.load());
        EXPECT_GT (edits, 10 * least);
        EXPECT_GT (builds.load(), least);
        EXPECT_GT (layoutsSent.load(), least);
        EXPECT_GT (layoutsHeard.load(), 0);
        EXPECT_GT (rejoins.load(), least / 10);
        EXPECT_GT (audio.blocks.load(), least);
        EXPECT_FALSE (audio.nonFinite.load());
    }

    // Afterwards our rows go out as they are...
    ASSERT_EQ (engine->getRemotePeerUserName (0), "bob");
    engine->setInputGroupCount (2);
    engine->setInputGroupChannelStartAndCount (0, 0, 1);
    engine->setInputGroupChannelStartAndCount (1, 1, 2);
    engine->setInputGroupName (0, "left");
    engine->setInputGroupName (1, "right");
    engine->updateRemotePeerUserFormat (-1, nullptr);
    // The layout is one datagram, which the stress's flood before it can still crowd out of
    // the peer's socket: it is sent again every half second while it has not arrived.
    juce::ValueTree mine;
    auto lastSentMs = juce::Time::getMillisecondCounter();
    const bool heard = pumpUntil ([&] {
        while (auto got = takeLayout (bob))
            if (got->isValid())
                mine = *got;
        const bool arrived = mine.getNumChildren() == 2 && mine.getChild (1)["name"].toString() == "right";
        if (! arrived && juce::Time::getMillisecondCounter() - lastSentMs > 500)
        {
            engine->updateRemotePeerUserFormat (-1, nullptr);
            lastSentMs = juce::Time::getMillisecondCounter();
        }
        return arrived;
    }, 5000);
    EXPECT_TRUE (heard) << mine.toXmlString();

    // ...and a peer's next layout is taken whole.
    engine->setRemotePeerModifiedChanGroups (0, false);
    bob.sendTo (port, clayinfoOf (layoutOf ({ { "final", 1 } })));
    EXPECT_TRUE (pumpUntil ([&] { return engine->getRemotePeerChannelGroupName (0, 0) == "final"; }, 5000))
        << engine->getRemotePeerChannelGroupName (0, 0);
    EXPECT_EQ (engine->getRemotePeerChannelGroupCount (0), 1);
}
