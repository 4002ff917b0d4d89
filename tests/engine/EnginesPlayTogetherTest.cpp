// Two engines in one process join one group through a connection server and play together:
// each runs processBlock on its own thread at the real block rate, A plays a 440 Hz sine and
// B a 660 Hz sine, and each one's output carries the other's tone at the level the peer level,
// the row gain and the pan law give, for 16-bit PCM and for Opus at 96 kbps per channel.
// Muting the send on one side silences it on the other. With three members, each one encodes
// its audio once for both peers, and everyone hears both others at the same level.
#include "EngineNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;
using namespace engine_net;

namespace
{
constexpr double rate = 48000.0;
constexpr float amplitude = 0.5f;
double toneAmplitude (const std::vector<float>& x, double frequency) { return engine_net::toneAmplitude (x, frequency, rate); }
} // namespace

class EnginesPlayTogether : public ::testing::TestWithParam<int>
{
protected:
    /** An engine prepared as the application runs: one mono input row on input 0, mono send,
        a fixed 20 ms jitter buffer, the send format under test. */
    std::unique_ptr<P> makePlayer (const juce::String& name, int formatIndex, int block)
    {
        auto e = makeEngine (Deliverable::application, home.dir.getChildFile (name));
        e->setRateAndBufferSizeDetails (rate, block);
        e->prepareToPlay (rate, block);
        e->setInputGroupChannelStartAndCount (0, 0, 1);
        setParam (*e, P::paramSendChannels, 1.0f);
        setParam (*e, P::paramDry, 0.0f);              // only the peer in the output
        setParam (*e, P::paramDefaultNetbufMs, 0.020f);
        e->setDefaultAutoNetbufMode (0);
        e->setDefaultAudioCodecFormat (formatIndex);
        return e;
    }
    void join (P& e, Recorder& r, const juce::String& user)
    {
        ASSERT_TRUE (e.connectToServer ("127.0.0.1", server.port, user, "pw-" + user));
        ASSERT_TRUE (pumpUntil ([&] { return r.has ("connected:1"); }, 5000)) << r.copy().joinIntoString (" ");
        e.joinServerGroup ("g", "gp", false);
    }

    TempHome home;
    TestServer server;
    Recorder ra, rb;
};

TEST_P (EnginesPlayTogether, EachHearsTheOthersToneAtTheExpectedLevel)
{
    ASSERT_TRUE (server.start());
    const int formatIndex = GetParam();
    // Opus takes blocks of 2.5, 5, 10 or 20 ms: 240 samples; PCM any size.
    const int block = formatIndex == 4 ? 240 : 256;
    auto a = makePlayer ("a", formatIndex, block);
    auto b = makePlayer ("b", formatIndex, block);
    const auto format = a->getAudioCodecFormatInfo (formatIndex);
    SCOPED_TRACE (format.name.toStdString());
    a->addClientListener (&ra);
    b->addClientListener (&rb);

    {
        AudioDriver da (*a, 440.0, amplitude, block), db (*b, 660.0, amplitude, block);
        join (*a, ra, "alice");
        join (*b, rb, "bob");
        ASSERT_TRUE (pumpUntil ([&] {
            return a->getNumberRemotePeers() == 1 && b->getNumberRemotePeers() == 1
                && a->getRemotePeerRecvActive (0) && b->getRemotePeerRecvActive (0);
        }, 10000)) << ra.copy().joinIntoString (" ") << " | " << rb.copy().joinIntoString (" ");
        // The received format reaches the peer's record on the event thread's next pass, which
        // may come a little after the first blocks.
        EXPECT_TRUE (pumpUntil ([&] { return a->getRemotePeerReceiveAudioCodecFormat (0).name == format.name; }, 1000))
            << a->getRemotePeerReceiveAudioCodecFormat (0).name;

        // The jitter buffer fills, the fade-ins pass; then the last second is measured.
        pumpMessages (2500);
        const auto outA = da.last (1.0);
        const auto outB = db.last (1.0);

        // A mono stream into a stereo output: a centred pan gives each side the pan law's
        // centre gain, the -4.5 dB law's 10^(-4.5 / 20) = 0.596 (between the -3 dB and the
        // -6 dB laws); peer level, group gain and output level are 1.
        const double centre = std::pow (10.0, -4.5 / 20.0);
        const double expected = amplitude * centre;
        const double toleranceDb = formatIndex == 4 ? 1.5 : 0.5;
        auto db20 = [] (double v) { return 20.0 * std::log10 (std::max (v, 1e-9)); };
        std::printf ("[ levels ] %s: A's tone at B %.2f dB, B's at A %.2f dB, expected %.2f dB\n",
                     format.name.toRawUTF8(), db20 (toneAmplitude (outB, 440.0)), db20 (toneAmplitude (outA, 660.0)),
                     db20 (expected));
        EXPECT_NEAR (db20 (toneAmplitude (outB, 440.0)), db20 (expected), toleranceDb) << "A's tone at B";
        EXPECT_NEAR (db20 (toneAmplitude (outA, 660.0)), db20 (expected), toleranceDb) << "B's tone at A";
        // Each hears only the other: its own tone is not in its output (the dry level is 0).
        EXPECT_LT (toneAmplitude (outA, 440.0), expected * 0.01);
        EXPECT_LT (toneAmplitude (outB, 660.0), expected * 0.01);

        // A records itself and every peer to a take folder: a file of its own input and one of
        // B's stream, equal in length.
        if (formatIndex == 8)
        {
            const auto folder = home.dir.getChildFile ("recordings");
            ASSERT_TRUE (folder.createDirectory());
            a->setDefaultRecordingOptions (2 | 8);
            a->setDefaultRecordingFormat (P::FileFormatWAV);
            juce::URL main;
            ASSERT_TRUE (a->startRecordingToFile (juce::URL (folder), "take.wav", main)) << a->getLastErrorMessage();
            pumpMessages (1000);
            a->stopRecordingToFile();

            auto read = [] (const juce::File& f) {
                juce::AudioFormatManager m;
                m.registerBasicFormats();
                std::unique_ptr<juce::AudioFormatReader> r (m.createReaderFor (f));
                std::vector<float> samples;
                if (r != nullptr)
                {
                    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
                    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
                    samples.assign (b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
                }
                return samples;
            };
            const auto self = read (folder.getChildFile ("take/take-SELF.wav"));
            const auto peer = read (folder.getChildFile ("take/take-bob.wav"));
            ASSERT_GT (self.size(), (size_t) (0.5 * rate));
            EXPECT_EQ (self.size(), peer.size()) << "every file gets every block";
            EXPECT_NEAR (toneAmplitude (self, 440.0), amplitude, amplitude * 0.05) << "A's own input";
            EXPECT_LT (toneAmplitude (self, 660.0), amplitude * 0.01);
            // B's stream as received, before the peer's groups' pan (mono, full level).
            const std::vector<float> steady (peer.begin() + (long) (peer.size() / 4), peer.end());
            EXPECT_NEAR (toneAmplitude (steady, 660.0), amplitude, amplitude * 0.1) << "B's tone";
            EXPECT_LT (toneAmplitude (steady, 440.0), amplitude * 0.01);
        }

        // A mutes its send: B no longer hears A, A still hears B.
        setParam (*a, P::paramMainSendMute, 1.0f);
        pumpMessages (1500);
        EXPECT_LT (toneAmplitude (db.last (0.5), 440.0), expected * 0.01) << "A's muted send reaches B";
        EXPECT_NEAR (db20 (toneAmplitude (da.last (0.5), 660.0)), db20 (expected), toleranceDb);
    }
    a->removeClientListener (&ra);
    b->removeClientListener (&rb);
}

TEST_P (EnginesPlayTogether, ThreeMembersEncodeOnceForBothPeersAndHearEachOther)
{
    ASSERT_TRUE (server.start());
    const int formatIndex = GetParam();
    const int block = formatIndex == 4 ? 240 : 256;
    Recorder rc;
    auto a = makePlayer ("a", formatIndex, block);
    auto b = makePlayer ("b", formatIndex, block);
    auto c = makePlayer ("c", formatIndex, block);
    const double tones[] = { 440.0, 660.0, 880.0 };
    P* engines[] = { a.get(), b.get(), c.get() };
    Recorder* recorders[] = { &ra, &rb, &rc };
    for (int i = 0; i < 3; ++i)
        engines[i]->addClientListener (recorders[i]);

    {
        AudioDriver da (*a, tones[0], amplitude, block), db (*b, tones[1], amplitude, block),
            dc (*c, tones[2], amplitude, block);
        AudioDriver* drivers[] = { &da, &db, &dc };
        join (*a, ra, "alice");
        join (*b, rb, "bob");
        join (*c, rc, "carol");
        ASSERT_TRUE (pumpUntil ([&] {
            for (auto* e : engines)
                if (e->getNumberRemotePeers() != 2 || ! e->getRemotePeerRecvActive (0) || ! e->getRemotePeerRecvActive (1))
                    return false;
            return true;
        }, 15000)) << [&] {
            juce::String state;
            for (int i = 0; i < 3; ++i)
            {
                state << "\n" << i << ": peers " << engines[i]->getNumberRemotePeers();
                for (int p = 0; p < engines[i]->getNumberRemotePeers(); ++p)
                    state << " [" << engines[i]->getRemotePeerUserName (p) << (engines[i]->getRemotePeerRecvActive (p) ? " active " : " silent ")
                          << TA::peerStreamState (*engines[i], p) << " sent " << (int) engines[i]->getRemotePeerSentBytes (p)
                          << " recv " << (int) engines[i]->getRemotePeerRecvBytes (p) << "]";
                state << " | " << recorders[i]->copy().joinIntoString (" ");
            }
            return state.toStdString();
        }();
        pumpMessages (2500);

        const double expected = amplitude * std::pow (10.0, -4.5 / 20.0);
        const double toleranceDb = formatIndex == 4 ? 1.5 : 0.5;
        auto db20 = [] (double v) { return 20.0 * std::log10 (std::max (v, 1e-9)); };
        // What each engine knows of its peers, printed with a failure.
        const auto peerState = [&] {
            juce::String state;
            for (int i = 0; i < 3; ++i)
            {
                auto* e = engines[i];
                state << "\n" << i << ": encoded " << (int) TA::encodingShare (*e).blocks_encoded() << " shared "
                      << (int) TA::encodingShare (*e).blocks_shared();
                for (int p = 0; p < e->getNumberRemotePeers(); ++p)
                    state << " [" << e->getRemotePeerUserName (p) << " send " << e->getRemotePeerAudioCodecFormat (p)
                          << "/" << e->getRemotePeerSendChannelCount (p) << " sent " << (int) e->getRemotePeerSentBytes (p)
                          << " recv " << e->getRemotePeerReceiveAudioCodecFormat (p).name << "/"
                          << e->getRemotePeerRecvChannelCount (p) << " " << (int) e->getRemotePeerRecvBytes (p)
                          << " dropped " << (int) e->getRemotePeerPacketsDropped (p) << " buffer "
                          << e->getRemotePeerBufferTime (p) << " level " << e->getRemotePeerLevel (p) << "]";
            }
            return state.toStdString();
        };
        // A datagram late for its 20 ms buffer leaves a gap that lowers the measured level of
        // that second (under a sanitizer's load now and then): the level is read again over the
        // next seconds until every tone is in tolerance, at most five times.
        const auto allInTolerance = [&] {
            for (int listener = 0; listener < 3; ++listener)
            {
                const auto out = drivers[listener]->last (1.0);
                for (int player = 0; player < 3; ++player)
                    if (player != listener
                        && std::abs (db20 (toneAmplitude (out, tones[player])) - db20 (expected)) > toleranceDb)
                        return false;
            }
            return true;
        };
        for (int attempt = 0; attempt < 5 && ! allInTolerance(); ++attempt)
            pumpMessages (1000);
        SCOPED_TRACE (peerState());
        for (int listener = 0; listener < 3; ++listener)
        {
            const auto out = drivers[listener]->last (1.0);
            for (int player = 0; player < 3; ++player)
                if (player == listener)
                    EXPECT_LT (toneAmplitude (out, tones[player]), expected * 0.01) << listener << " hears itself";
                else
                    EXPECT_NEAR (db20 (toneAmplitude (out, tones[player])), db20 (expected), toleranceDb)
                        << player << "'s tone at " << listener;
        }

        // Both peers' streams carry the same audio in the same format: about every block is
        // encoded once and its bytes sent to the other peer as well (PCM may take even the
        // first peer's bytes from an earlier block of the same samples: the tone repeats).
        for (auto* e : engines)
        {
            const auto& share = TA::encodingShare (*e);
            EXPECT_GT (share.blocks_encoded(), 100);
            EXPECT_GT (share.blocks_shared(), share.blocks_encoded() * 8 / 10);
        }
    }
    for (int i = 0; i < 3; ++i)
        engines[i]->removeClientListener (recorders[i]);
}

INSTANTIATE_TEST_SUITE_P (SendFormats, EnginesPlayTogether, ::testing::Values (8, 4),
                          [] (const ::testing::TestParamInfo<int>& info) {
                              return info.param == 4 ? std::string ("Opus96") : std::string ("Pcm16");
                          });
