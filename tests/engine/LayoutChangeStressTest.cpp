// Two engines play together, each with an audio thread calling processBlock as a device would,
// while the sender's rows and send channel count keep changing (new stream formats, channel
// counts and layouts at the receiver, on its event and receive threads) and the receiver's user
// keeps rearranging and adjusting the sender's groups (message thread). The receiver's audio
// thread must never meet a sink or a channel layout half changed: no crash, no sample that is
// not a number, every thread alive, and once the changes stop the receiver hears the sender
// again. Under ThreadSanitizer this is the check that no field is shared without an atomic or
// a lock.
#include "EngineNetworkTestSupport.h"
#include "sanitizer_build.h"

#include <gtest/gtest.h>

using P = VelorinAudioProcessor;
using namespace engine_net;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr float amplitude = 0.5f;

std::unique_ptr<P> makePlayer (const juce::File& home)
{
    auto e = makeEngine (Deliverable::application, home);
    e->setRateAndBufferSizeDetails (rate, block);
    e->prepareToPlay (rate, block);
    setParam (*e, P::paramDry, 0.0f);   // only the peer in the output
    setParam (*e, P::paramDefaultNetbufMs, 0.020f);
    e->setDefaultAutoNetbufMode (0);
    return e;
}

void join (P& e, Recorder& r, int port, const juce::String& user)
{
    ASSERT_TRUE (e.connectToServer ("127.0.0.1", port, user, "pw-" + user));
    ASSERT_TRUE (pumpUntil ([&] { return r.has ("connected:1"); }, 10000)) << r.copy().joinIntoString (" ");
    e.joinServerGroup ("g", "gp", false);
}
/** What B's side of the stream from A looks like, for a failure. */
std::string describeReceiver (P& a, P& b)
{
    std::string out = "A sending " + std::to_string (a.getRemotePeerSendActive (0)) + ", B receiving "
                    + std::to_string (b.getRemotePeerRecvActive (0)) + ", allowed " + std::to_string (b.getRemotePeerRecvAllow (0, false))
                    + ", channels " + std::to_string (b.getRemotePeerRecvChannelCount (0)) + ", blocks from A ";
    juce::int64 blocks[2] = {};
    for (auto& n : blocks)
    {
        VelorinAudioProcessorTestAccess::withPeer (b, 0, [&] (P::RemotePeer& peer) { n = peer.dataPacketsReceived.load(); });
        pumpMessages (250);
    }
    out += std::to_string (blocks[1] - blocks[0]) + " in 250 ms; groups " + std::to_string (b.getRemotePeerChannelGroupCount (0));
    for (int g = 0; g < b.getRemotePeerChannelGroupCount (0); ++g)
    {
        int start = 0, count = 0, dstart = 0, dcount = 0;
        b.getRemotePeerChannelGroupStartAndCount (0, g, start, count);
        b.getRemotePeerChannelGroupDestStartAndCount (0, g, dstart, dcount);
        out += " [" + std::to_string (g) + ": " + std::to_string (start) + "+" + std::to_string (count) + " to "
             + std::to_string (dstart) + "+" + std::to_string (dcount) + " gain " + std::to_string (b.getRemotePeerChannelGroupGain (0, g))
             + (b.getRemotePeerChannelGroupMuted (0, g) ? " muted" : "") + "]";
    }
    return out;
}
} // namespace

TEST (LayoutChanges, TheAudioThreadNeverMeetsASinkOrAGroupMidChange)
{
    TempHome home;
    TestServer server;
    ASSERT_TRUE (server.start());
    auto a = makePlayer (home.dir.getChildFile ("a"));
    auto b = makePlayer (home.dir.getChildFile ("b"));
    Recorder ra, rb;
    a->addClientListener (&ra);
    b->addClientListener (&rb);

    {
        AudioDriver da (*a, 440.0, amplitude, block), db (*b, 660.0, amplitude, block);
        join (*a, ra, server.port, "alice");
        join (*b, rb, server.port, "bob");
        ASSERT_TRUE (pumpUntil ([&] {
            return a->getNumberRemotePeers() == 1 && b->getNumberRemotePeers() == 1
                && a->getRemotePeerRecvActive (0) && b->getRemotePeerRecvActive (0);
        }, 20000)) << ra.copy().joinIntoString (" ") << " | " << rb.copy().joinIntoString (" ");

        // Three seconds of changes from both users, with the message loop running (the
        // parameters' peer reactions and the send thread's format updates follow them).
        juce::Random rnd (5);
        const auto end = Clock::now() + std::chrono::seconds (3);
        int changes = 0;
        while (Clock::now() < end)
        {
            switch (rnd.nextInt (8))
            {
                case 0:   // A: automatic, mono or stereo send
                    setParam (*a, P::paramSendChannels, (float) rnd.nextInt (3));
                    break;
                case 1:   // A: one to six rows of one or two channels
                {
                    const int rows = 1 + rnd.nextInt (6);
                    a->setInputGroupCount (rows);
                    for (int i = 0; i < rows; ++i)
                        a->setInputGroupChannelStartAndCount (i, rnd.nextInt (2), 1 + rnd.nextInt (2));
                    break;
                }
                case 2:   // B: the user's own arrangement of A's groups
                    b->setRemotePeerChannelGroupStartAndCount (0, rnd.nextInt (4), rnd.nextInt (6), 1 + rnd.nextInt (4));
                    b->setRemotePeerChannelGroupCount (0, 1 + rnd.nextInt (6));
                    break;
                case 3:
                    b->insertRemotePeerChannelGroup (0, rnd.nextInt (4), rnd.nextInt (4), 1 + rnd.nextInt (2));
                    break;
                case 4:
                    b->restoreRemotePeerOriginalLayout (0);
                    break;
                case 5:   // B: settings of one group
                {
                    const int g = rnd.nextInt (4);
                    b->setRemotePeerChannelGroupGain (0, g, rnd.nextFloat() * 2.0f);
                    b->setRemotePeerChannelPan (0, g, rnd.nextInt (2), rnd.nextFloat() * 2.0f - 1.0f);
                    b->setRemotePeerChannelGroupMuted (0, g, rnd.nextInt (8) == 0);
                    b->setRemotePeerChannelGroupDestStartAndCount (0, g, rnd.nextInt (2), 1 + rnd.nextInt (2));
                    break;
                }
                case 6:
                {
                    TeskAudio::CompressorParams c;
                    c.enabled = rnd.nextBool();
                    c.thresholdDb = -40.0f * rnd.nextFloat();
                    b->setRemotePeerChannelGroupCompressorParams (0, rnd.nextInt (4), c);
                    TeskAudio::ParametricEqParams eq;
                    eq.enabled = rnd.nextBool();
                    eq.para1Gain = 12.0f * rnd.nextFloat() - 6.0f;
                    b->setRemotePeerChannelGroupEqParams (0, rnd.nextInt (4), eq);
                    b->setRemotePeerChannelGroupMonReverbSend (0, rnd.nextInt (4), rnd.nextFloat());
                    break;
                }
                default:   // B reads what a view would show
                {
                    int start = 0, count = 0;
                    b->getRemotePeerChannelGroupStartAndCount (0, rnd.nextInt (4), start, count);
                    (void) b->getRemotePeerChannelGroupName (0, rnd.nextInt (4));
                    (void) b->getRemotePeerRecvChannelCount (0);
                    break;
                }
            }
            ++changes;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        // Back to one mono row sent as mono and the layout A sends; B hears A again.
        a->setInputGroupCount (1);
        a->setInputGroupChannelStartAndCount (0, 0, 1);
        setParam (*a, P::paramSendChannels, 1.0f);
        EXPECT_TRUE (pumpUntil ([&] { return b->getRemotePeerRecvChannelCount (0) == 1; }, 10000))
            << b->getRemotePeerRecvChannelCount (0) << " channels";
        b->restoreRemotePeerOriginalLayout (0);
        // The user's random pans and destinations would steer A's row away from output 0,
        // where B listens, and a compressor or equaliser left on would change its level: each
        // group back to the centre of the main pair, without effects.
        TeskAudio::CompressorParams noCompressor;
        noCompressor.enabled = false;
        TeskAudio::ParametricEqParams noEq;
        noEq.enabled = false;
        for (int g = 0; g < 4; ++g)
        {
            b->setRemotePeerChannelGroupCompressorParams (0, g, noCompressor);
            b->setRemotePeerChannelGroupEqParams (0, g, noEq);
            b->setRemotePeerChannelGroupGain (0, g, 1.0f);
            b->setRemotePeerChannelGroupMuted (0, g, false);
            b->setRemotePeerChannelPan (0, g, 0, 0.0f);
            b->setRemotePeerChannelGroupDestStartAndCount (0, g, 0, 2);
        }
        // The stream settles on its last format and fills its buffer again: B hears A within
        // a few seconds (the last half second of B's output is judged every quarter second).
        const double enough = 0.5 * amplitude * 0.596;
        double heard = 0.0;
        pumpMessages (1500);
        for (int i = 0; i < 40; ++i)
        {
            heard = toneAmplitude (db.last (0.5), 440.0, rate);
            if (heard > enough)
                break;
            pumpMessages (250);
        }

        const long least = 400 / sanitizer_build::slowdown;   // of about 190 blocks a second, for 3 s and more
        std::printf ("[ stress ] %d changes; A %ld blocks, B %ld blocks; B hears A's tone at %.3f\n",
                     changes, da.blocks.load(), db.blocks.load(), heard);
        EXPECT_GT (changes, 300 / sanitizer_build::slowdown);
        EXPECT_GT (da.blocks.load(), least) << "A's audio thread kept running";
        EXPECT_GT (db.blocks.load(), least) << "B's audio thread kept running";
        EXPECT_FALSE (da.nonFinite.load());
        EXPECT_FALSE (db.nonFinite.load());
        // A centred mono group: amplitude x the pan law's 10^(-4.5 / 20) = 0.596 at full level;
        // half of that is enough to show the stream and its group came back.
        EXPECT_GT (heard, enough) << "B hears A once the changes stop\n" << describeReceiver (*a, *b);
    }
    a->removeClientListener (&ra);
    b->removeClientListener (&rb);
}
