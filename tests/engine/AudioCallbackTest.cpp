// The audio callback of a real engine, driven block by block with synthetic inputs (sines, DC,
// impulses) and a WAV file on the playback transport: the send layout and its folding into one
// or two channels, row solo, the metronome, a row's monitoring delay, the main and input
// reverbs and their fades, block-size settling and longer blocks, the input mute, a mono device
// input, the output and dry levels and the file's send gain.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using TA = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr float centre = 0.596f;   // the pan law's gain of a centred channel
// 75 blocks of 256 samples: 19200 samples, a whole number of periods of every tone used here
// (2.5 Hz bins), so the tones do not leak into one another's measurement.
constexpr int analysisBlocks = 75;

using Signal = std::function<float (int channel, juce::int64 sample)>;

Signal silence() { return [] (int, juce::int64) { return 0.0f; }; }

struct Tone
{
    int channel;
    double frequency;
    float amplitude;
};

/** Sines on input channels (each tone on its channel; every other channel silent). */
Signal tones (std::vector<Tone> list)
{
    return [list] (int channel, juce::int64 sample) {
        float v = 0.0f;
        for (const auto& t : list)
            if (t.channel == channel)
                v += t.amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * t.frequency * (double) sample / rate);
        return v;
    };
}

/** What one run of blocks left in the output and in the engine's mixes, channel by channel. */
struct Capture
{
    std::vector<std::vector<float>> out, send, monitor, bus;

    static void append (std::vector<std::vector<float>>& to, const juce::AudioBuffer<float>& from, int channels, int n)
    {
        if ((int) to.size() < channels)
            to.resize ((size_t) channels);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                to[(size_t) c].push_back (c < from.getNumChannels() ? from.getSample (c, i) : 0.0f);
    }
};

/** Runs blocks of n samples through processBlock: the host buffer has as many channels as the
    processor's widest side, input channels carry the signal, the rest starts silent.
    beforeBlock (k) runs before block k (parameter changes, solo, ...). */
void runBlocks (P& p, Capture& capture, int blocks, Signal input, juce::int64& clock, int n = blockSize,
                std::function<void (int)> beforeBlock = {}, int sendChannels = 4)
{
    const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, n);
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        if (beforeBlock)
            beforeBlock (k);
        buffer.clear();
        for (int c = 0; c < p.getTotalNumInputChannels(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input (c, clock + i));
        p.processBlock (buffer, midi);
        clock += n;
        Capture::append (capture.out, buffer, p.getMainBusNumOutputChannels(), n);
        Capture::append (capture.send, TA::sendMix (p), sendChannels, n);
        Capture::append (capture.monitor, TA::monitorMix (p), 2, n);
        Capture::append (capture.bus, TA::reverbBus (p), 2, n);
    }
}

/** Amplitude of a frequency over samples [from, from + count) (Goertzel). */
double amplitudeAt (const std::vector<float>& x, double frequency, size_t from, size_t count)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < from + count && i < x.size(); ++i)
    {
        const double s0 = (double) x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt (std::max (0.0, power)) / (double) count;
}

float peakOf (const std::vector<float>& x, size_t from, size_t count)
{
    float peak = 0.0f;
    for (size_t i = from; i < from + count && i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

double rmsOf (const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    size_t used = 0;
    for (size_t i = from; i < from + count && i < x.size(); ++i, ++used)
        sum += (double) x[i] * x[i];
    return used > 0 ? std::sqrt (sum / (double) used) : 0.0;
}

/** A stereo WAV file in memory whose samples the function gives, and a reader over it. */
juce::AudioFormatReader* makeStereoFile (std::function<float (int channel, int sample)> content, double seconds)
{
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> samples (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            samples.setSample (c, i, content (c, i));

    juce::MemoryBlock data;
    juce::WavAudioFormat wav;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (data, false), rate, 2, 32, {}, 0));
        if (writer == nullptr)
            return nullptr;
        writer->writeFromAudioSampleBuffer (samples, 0, length);
    }
    return wav.createReaderFor (new juce::MemoryInputStream (data, true), true);
}

/** A stereo file with a sine on each side. */
juce::AudioFormatReader* makeStereoFile (double leftHz, double rightHz, float amplitude, double seconds)
{
    return makeStereoFile ([=] (int channel, int i) {
        const double hz = channel == 0 ? leftHz : rightHz;
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    }, seconds);
}

size_t blocksToSamples (int blocks) { return (size_t) blocks * (size_t) blockSize; }

/** Within an absolute tolerance plus a relative one. */
void expectLevel (double measured, double expected, const std::string& what)
{
    EXPECT_NEAR (measured, expected, 0.002 + 0.03 * expected) << what;
}
} // namespace

//==============================================================================

class AudioCallback : public ::testing::Test
{
protected:
    /** A fresh engine, prepared with the default stereo layout at 48 kHz and 256 samples. */
    std::unique_ptr<P> freshEngine (int block = blockSize)
    {
        clock = 0;
        return makePrepared (rate, block);
    }

    /** One mono row on input channel 0 (the prepared engine's first row takes both inputs). */
    static void makeFirstRowMono (P& p) { p.setInputGroupChannelStartAndCount (0, 0, 1); }

    TempHome home;
    juce::int64 clock = 0;
};

//==============================================================================
// The send layout: one mono row, the metronome and a stereo file, and their folding.

TEST_F (AudioCallback, SendLayoutPlacesRowMetronomeAndFileAndFoldsThemForMonoAndStereo)
{
    struct Expect { int channel; double frequency; double amplitude; };
    struct Case
    {
        const char* name;
        int mode;
        bool sendMetronome;
        int metronomeChannel;   // the send channel that carries only clicks, -1 for none
        int sendChannels;       // S, the channels the peers are sent
        std::vector<Expect> expected;
    };
    // Row: 1 kHz at 0.25 on input 0; input 1 carries 5 kHz that no row reads. File: 300 Hz on
    // the left, 700 Hz on the right, each at 0.25.
    const std::vector<Case> cases {
        { "match inputs: row, metronome, file left, file right", 0, true, 1, 4,
          { { 0, 1000, 0.25 }, { 0, 300, 0 }, { 0, 700, 0 }, { 0, 5000, 0 },
            { 2, 300, 0.25 }, { 2, 700, 0 }, { 2, 1000, 0 }, { 2, 5000, 0 },
            { 3, 700, 0.25 }, { 3, 300, 0 }, { 3, 1000, 0 }, { 3, 5000, 0 } } },
        { "match inputs without the metronome: the file moves up to 1 and 2", 0, false, -1, 3,
          { { 0, 1000, 0.25 }, { 0, 300, 0 }, { 0, 700, 0 },
            { 1, 300, 0.25 }, { 1, 700, 0 }, { 1, 1000, 0 },
            { 2, 700, 0.25 }, { 2, 300, 0 }, { 2, 1000, 0 } } },
        // Mono: fold 1 / max (1, 0.5 x 4 channels) = 0.5 for the row, file channels at 1 / 2.
        { "mono: everything folded into channel 0", 1, true, -1, 1,
          { { 0, 1000, 0.125 }, { 0, 300, 0.125 }, { 0, 700, 0.125 }, { 0, 5000, 0 } } },
        // Stereo: the centred mono row at the pan law's centre gain on both sides, the file's
        // channels hard left and hard right.
        { "stereo: row centred, file left and right", 2, true, -1, 2,
          { { 0, 1000, 0.25 * centre }, { 1, 1000, 0.25 * centre },
            { 0, 300, 0.25 }, { 1, 300, 0 }, { 0, 700, 0 }, { 1, 700, 0.25 },
            { 0, 5000, 0 }, { 1, 5000, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = freshEngine();
        makeFirstRowMono (*p);
        setParam (*p, P::paramSendChannels, (float) c.mode);
        setParam (*p, P::paramMetTempo, 30.0f);   // clicks 2 s apart: a long click-free stretch
        setParam (*p, P::paramMetEnabled, 1.0f);
        setParam (*p, P::paramSendMetAudio, c.sendMetronome ? 1.0f : 0.0f);
        setParam (*p, P::paramSendFileAudio, 1.0f);
        auto* reader = makeStereoFile (300.0, 700.0, 0.25f, 4.0);
        ASSERT_NE (reader, nullptr);
        TA::setPlaybackReader (*p, reader);
        p->getTransportSource().start();

        // The click must be over before the stretch that is measured.
        const int clickBlocks = TA::metronome (*p).beatSound.getNumSamples() / blockSize + 1;
        const int first = juce::jmax (4, clickBlocks + 1);
        ASSERT_LT (first + analysisBlocks, 370) << "the next click (2 s) would fall into the measurement";

        Capture cap;
        runBlocks (*p, cap, first + analysisBlocks, tones ({ { 0, 1000, 0.25f }, { 1, 5000, 0.25f } }), clock);

        // The layout has a channel per row channel, one for the metronome when sent and one per
        // file channel; S is that count when matching the inputs.
        EXPECT_EQ (TA::buffer (*p, "inputWork").getNumChannels(), 1 + (c.sendMetronome ? 1 : 0) + 2);
        EXPECT_GE (TA::sendMix (*p).getNumChannels(), c.sendChannels);
        const auto from = blocksToSamples (first);
        const auto count = blocksToSamples (analysisBlocks);
        for (const auto& e : c.expected)
            expectLevel (amplitudeAt (cap.send[(size_t) e.channel], e.frequency, from, count), e.amplitude,
                         "send channel " + std::to_string (e.channel) + " at " + std::to_string ((int) e.frequency) + " Hz");

        if (c.metronomeChannel >= 0)
        {
            const auto& met = cap.send[(size_t) c.metronomeChannel];
            EXPECT_GT (peakOf (met, 0, blocksToSamples (1)), 0.01f) << "the click of the first block";
            EXPECT_LT (peakOf (met, from, count), 1.0e-5f) << "between the clicks the metronome channel is silent";
        }
    }
}

//==============================================================================
// Row solo: the monitor mix keeps only soloed rows; the send mix keeps every row.

TEST_F (AudioCallback, SoloedRowsAloneReachTheMonitorWhileEveryRowIsSent)
{
    struct Case { const char* name; bool solo0, solo1; bool monitor0, monitor1; };
    const std::vector<Case> cases {
        { "nothing soloed", false, false, true, true },
        { "row 0 soloed", true, false, true, false },
        { "row 1 soloed", false, true, false, true },
        { "both soloed", true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = freshEngine();
        makeFirstRowMono (*p);
        ASSERT_TRUE (p->insertInputChannelGroup (1, 1, 1));
        p->setInputGroupCount (2);
        setParam (*p, P::paramSendChannels, 0.0f);   // send channel 0 = row 0, 1 = row 1

        Capture cap;
        // Three blocks without solo, then the solo; its fade takes one block.
        runBlocks (*p, cap, 4 + analysisBlocks, tones ({ { 0, 1000, 0.25f }, { 1, 1500, 0.25f } }), clock, blockSize,
                   [&] (int k) {
                       if (k == 3)
                       {
                           p->setInputGroupSoloed (0, c.solo0);
                           p->setInputGroupSoloed (1, c.solo1);
                       }
                   });

        const auto from = blocksToSamples (4);
        const auto count = blocksToSamples (analysisBlocks);
        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE ("monitor side " + std::to_string (side));
            expectLevel (amplitudeAt (cap.monitor[(size_t) side], 1000, from, count), c.monitor0 ? 0.25 * centre : 0.0, "row 0");
            expectLevel (amplitudeAt (cap.monitor[(size_t) side], 1500, from, count), c.monitor1 ? 0.25 * centre : 0.0, "row 1");
        }
        expectLevel (amplitudeAt (cap.send[0], 1000, from, count), 0.25, "row 0 sent");
        expectLevel (amplitudeAt (cap.send[1], 1500, from, count), 0.25, "row 1 sent");
        expectLevel (amplitudeAt (cap.send[0], 1500, from, count), 0.0, "row 1 not on send channel 0");
        expectLevel (amplitudeAt (cap.send[1], 1000, from, count), 0.0, "row 0 not on send channel 1");
    }
}

//==============================================================================
// The metronome: heard when enabled, sent only when also "sendmetaudio".

TEST_F (AudioCallback, MetronomeIsHeardWhenEnabledAndSentOnlyWhenAlsoSent)
{
    struct Case { bool enabled, sent; };
    const std::vector<Case> cases { { false, false }, { false, true }, { true, false }, { true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("metenabled ") + (c.enabled ? "on" : "off") + ", sendmetaudio " + (c.sent ? "on" : "off"));
        auto p = freshEngine();
        setParam (*p, P::paramSendMetAudio, c.sent ? 1.0f : 0.0f);

        Capture cap;
        // Silent inputs; the metronome is switched at block 3, so its first click falls there.
        runBlocks (*p, cap, 8, silence(), clock, blockSize, [&] (int k) {
            if (k == 3)
                setParam (*p, P::paramMetEnabled, c.enabled ? 1.0f : 0.0f);
        });

        const auto before = blocksToSamples (3);
        for (int side = 0; side < 2; ++side)
        {
            EXPECT_LT (peakOf (cap.out[(size_t) side], 0, before), 1.0e-6f) << "no clicks before it is switched";
            const float heard = peakOf (cap.out[(size_t) side], before, blocksToSamples (1));
            if (c.enabled)
                EXPECT_GT (heard, 0.01f) << "a click at the start of the switching block, output " << side;
            else
                EXPECT_LT (heard, 1.0e-6f) << "output " << side;
        }
        const float sent = peakOf (cap.send[0], before, blocksToSamples (5));
        if (c.enabled && c.sent)
            EXPECT_GT (sent, 0.01f);
        else
            EXPECT_LT (sent, 1.0e-6f);
    }
}

/** Switched on with no host or file sync, the first click starts at sample 0 of that block;
    switched off, the clicks fade out over that block, in the send and in the output alike. */
TEST_F (AudioCallback, MetronomeStartsItsClickAtTheSwitchingBlockAndFadesOutWhenSwitchedOff)
{
    auto p = freshEngine();
    setParam (*p, P::paramSendMetAudio, 1.0f);   // mono send: the click at gain 1 x "metgain"
    const float gain = paramValue (*p, P::paramMetGain);
    const auto& click = TA::metronome (*p).beatSound;
    constexpr int onBlock = 2, offBlock = 3;
    ASSERT_GT (click.getNumSamples(), (offBlock - onBlock + 1) * blockSize) << "the click outlasts the blocks looked at";

    Capture cap;
    runBlocks (*p, cap, offBlock + 3, silence(), clock, blockSize, [&] (int k) {
        if (k == onBlock)
            setParam (*p, P::paramMetEnabled, 1.0f);
        if (k == offBlock)
            setParam (*p, P::paramMetEnabled, 0.0f);
    });

    const auto on = blocksToSamples (onBlock);
    EXPECT_LT (peakOf (cap.send[0], 0, on), 1.0e-7f);
    float worst = 0.0f;
    for (int i = 0; i < (offBlock - onBlock) * blockSize; ++i)
        worst = std::max (worst, std::abs (cap.send[0][on + (size_t) i] - gain * click.getSample (0, i)));
    EXPECT_LT (worst, 1.0e-4f) << "the sent click is the sound from its first sample, at the switching block's start";

    // The switch-off block: the click goes on, fading from full to nothing.
    const auto off = blocksToSamples (offBlock);
    const int played = (offBlock - onBlock) * blockSize;
    float sendFade = 0.0f;
    for (int i = 0; i < blockSize; ++i)
    {
        const float want = gain * click.getSample (0, played + i) * (1.0f - (float) i / blockSize);
        sendFade = std::max (sendFade, std::abs (cap.send[0][off + (size_t) i] - want));
    }
    EXPECT_LT (sendFade, 2.0e-3f) << "the send fades out over the switch-off block";
    EXPECT_LT (peakOf (cap.send[0], off + blockSize, blocksToSamples (2)), 1.0e-7f) << "then nothing is sent";

    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE ("output " + std::to_string (side));
        const auto& out = cap.out[(size_t) side];
        // The output at the end of the last block before the switch and at the start of the
        // switch-off block: a fade continues from where the click was, a cut jumps to 0.
        const float before = peakOf (out, off - 16, 16);
        ASSERT_GT (before, 1.0e-3f) << "the click is heard right before it is switched off";
        EXPECT_GT (peakOf (out, off, 16), 0.5f * before) << "the output does not cut the click at the switch";
        EXPECT_LT (peakOf (out, off + blockSize - 8, 8), 0.1f * before) << "it has faded by the block's end";
        EXPECT_LT (peakOf (out, off + blockSize, blocksToSamples (2)), 1.0e-7f) << "then nothing is heard";
    }
}

//==============================================================================
// A row's monitoring delay moves its monitor (and only its monitor) later by the delay.

TEST_F (AudioCallback, RowMonitoringDelayMovesTheMonitoredImpulseByTheDelay)
{
    struct Case { float ms; bool enabled; int samples; };
    const std::vector<Case> cases { { 10.0f, true, 480 }, { 3.0f, true, 144 }, { 25.0f, true, 1200 }, { 10.0f, false, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.ms) + " ms, " + (c.enabled ? "on" : "off"));
        auto p = freshEngine();
        makeFirstRowMono (*p);
        setParam (*p, P::paramDry, 1.0f);   // the own monitor at full level in the output
        TeskAudio::DelayParams delay;
        delay.enabled = c.enabled;
        delay.delayTimeMs = c.ms;
        p->setInputGroupMonitorDelayParams (0, delay);

        // The impulse a few blocks after the delay was switched on (its fade-in has passed).
        const juce::int64 at = 6 * blockSize + 100;
        Capture cap;
        runBlocks (*p, cap, 16, [at] (int channel, juce::int64 s) { return channel == 0 && s == at ? 0.5f : 0.0f; }, clock);

        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE ("output " + std::to_string (side));
            const auto& out = cap.out[(size_t) side];
            const auto peakAt = (size_t) (std::max_element (out.begin(), out.end(), [] (float a, float b) {
                                              return std::abs (a) < std::abs (b);
                                          }) - out.begin());
            EXPECT_NEAR ((double) peakAt, (double) (at + c.samples), 1.0);
            EXPECT_NEAR (std::abs (out[peakAt]), 0.5f * centre, 0.02f);
            if (c.samples > 1)
                EXPECT_LT (std::abs (out[(size_t) at]), 1.0e-4f) << "nothing at the undelayed position";
        }
        // The send is not delayed.
        const auto& send = cap.send[0];
        const auto sentAt = (size_t) (std::max_element (send.begin(), send.end(), [] (float a, float b) {
                                          return std::abs (a) < std::abs (b);
                                      }) - send.begin());
        EXPECT_EQ (sentAt, (size_t) at);
    }
}

//==============================================================================
// The main reverb: a tail after the input stops; switched off, one more block that fades it out,
// then nothing.

TEST_F (AudioCallback, MainReverbCarriesATailAndFadesOutOverOneBlockWhenSwitchedOffForEveryModel)
{
    struct Case { const char* name; int model; };
    const std::vector<Case> cases { { "Freeverb", P::ReverbModelFreeverb }, { "MVerb", P::ReverbModelMVerb },
                                    { "Zita", P::ReverbModelZita } };

    constexpr int onBlock = 4, inputEnd = 40, offBlock = 60, total = 70;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = freshEngine();
        makeFirstRowMono (*p);
        setParam (*p, P::paramDry, 1.0f);   // the monitor path's reverb send is at the dry level
        setParam (*p, P::paramMainReverbModel, (float) c.model);
        p->setInputGroupMonReverbSend (0, 1.0f);

        std::vector<bool> activeAfter;
        Capture cap;
        const auto burst = tones ({ { 0, 1000, 0.25f } });
        const int channels = juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        for (int k = 0; k < total; ++k)
        {
            if (k == onBlock)
                setParam (*p, P::paramMainReverbEnabled, 1.0f);
            if (k == offBlock)
                setParam (*p, P::paramMainReverbEnabled, 0.0f);
            buffer.clear();
            if (k < inputEnd)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (0, i, burst (0, clock + i));
            p->processBlock (buffer, midi);
            clock += blockSize;
            Capture::append (cap.out, buffer, 2, blockSize);
            Capture::append (cap.bus, TA::reverbBus (*p), 2, blockSize);
            activeAfter.push_back (TA::lastMainReverbActive (*p));
        }

        // Off until switched on; on through the block in which it is switched off; then off.
        for (int k = 0; k < total; ++k)
            EXPECT_EQ (activeAfter[(size_t) k], k >= onBlock && k <= offBlock) << "after block " << k;

        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE ("side " + std::to_string (side));
            const auto& bus = cap.bus[(size_t) side];
            const auto& out = cap.out[(size_t) side];

            EXPECT_GT (peakOf (bus, blocksToSamples (onBlock + 1), blocksToSamples (inputEnd - onBlock - 1)), 1.0e-3f)
                << "the reverb carries the row";

            // The tail: output after the input stopped comes from the reverb alone.
            EXPECT_GT (rmsOf (out, blocksToSamples (inputEnd + 2), blocksToSamples (10)), 1.0e-4) << "a tail after the input";

            // Switched off: the block in which it is switched off still carries the tail, fading
            // to (nearly) nothing by its end, so that the output does not jump to silence.
            const auto off = blocksToSamples (offBlock);
            EXPECT_GT (peakOf (out, off, 32), 1.0e-5f) << "the tail is still there when it is switched off";
            EXPECT_LT (peakOf (out, off + blockSize - 8, 8), 0.1f * peakOf (out, off, 32) + 1.0e-6f)
                << "the switch-off block fades the reverb out";
            EXPECT_LT (peakOf (out, off + blockSize, blocksToSamples (total - offBlock - 1)), 1.0e-7f)
                << "after it nothing of the reverb is added";
        }
    }
}

/** Switched on, the bus starts from a clean reverb and fades in over its first block: it is the
    model's answer to that block's sends, scaled from 0 to 1. The answer is worked out on a
    second engine prepared the same way, whose untouched models are in the state the first
    engine's were in before the switch. A long block without pre-delay lets every model answer
    within the first block. */
TEST_F (AudioCallback, MainReverbSwitchedOnFadesItsBusInOverTheFirstBlock)
{
    struct Case { const char* name; int model; };
    const std::vector<Case> cases { { "Freeverb", P::ReverbModelFreeverb }, { "MVerb", P::ReverbModelMVerb },
                                    { "Zita", P::ReverbModelZita } };
    constexpr int n = 2048, onBlock = 2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto configure = [&] (P& e) {
            makeFirstRowMono (e);
            setParam (e, P::paramDry, 1.0f);
            setParam (e, P::paramMainReverbPreDelay, 0.0f);
            setParam (e, P::paramMainReverbModel, (float) c.model);
            e.setInputGroupMonReverbSend (0, 1.0f);
        };
        auto p = freshEngine (n);
        auto reference = makePrepared (rate, n);
        configure (*p);
        configure (*reference);

        Capture cap;
        juce::AudioBuffer<float> rowAtSwitch;
        runBlocks (*p, cap, onBlock + 1, tones ({ { 0, 1000, 0.25f } }), clock, n, [&] (int k) {
            if (k == onBlock)
                setParam (*p, P::paramMainReverbEnabled, 1.0f);
        });
        ASSERT_TRUE (TA::lastMainReverbActive (*p));
        const auto& row = TA::buffer (*p, "inputWork");   // the row's processed block, as monitored

        // The block's sends: the centred mono row at the pan law's centre gain, fading in from 0
        // (the send was not running before), on both sides of the bus.
        juce::AudioBuffer<float> expected (2, n);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < n; ++i)
                expected.setSample (side, i, row.getSample (0, i) * centre * (float) i / (float) n);
        switch (c.model)
        {
            case P::ReverbModelFreeverb:
                TA::freeverb (*reference).reset();
                TA::freeverb (*reference).setParameters (TA::freeverbSettings (*reference));
                TA::freeverb (*reference).processStereo (expected.getWritePointer (0), expected.getWritePointer (1), n);
                break;
            case P::ReverbModelMVerb:
                TA::mainPlate (*reference).reset();
                TA::mainPlate (*reference).process (expected, n);
                break;
            default:
                TA::zita (*reference).clear();
                TA::zita (*reference).process (expected, n);
                break;
        }

        const auto on = blocksToSamples (0) + (size_t) onBlock * n;
        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE ("side " + std::to_string (side));
            float answer = 0.0f, worst = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                const float want = expected.getSample (side, i) * (float) i / (float) n;
                answer = std::max (answer, std::abs (expected.getSample (side, i)));
                worst = std::max (worst, std::abs (cap.bus[(size_t) side][on + (size_t) i] - want));
            }
            ASSERT_GT (answer, 1.0e-3f) << "the model answers within the first block";
            EXPECT_LT (worst, 0.02f * answer + 1.0e-6f) << "the bus is the answer faded in from 0 to 1";
            EXPECT_LT (std::abs (cap.bus[(size_t) side][on]), 1.0e-6f);
        }
    }
}

//==============================================================================
// The input reverb: heard at the dry level, sent only when the send is mono or stereo, and when
// every row's send goes to 0 it runs one more block, fading out, then stops.

TEST_F (AudioCallback, InputReverbIsSentOnlyInMonoOrStereoAndFadesOutWhenTheSendsStop)
{
    struct Case { const char* name; int mode; bool sent; };
    const std::vector<Case> cases { { "match inputs", 0, false }, { "mono", 1, true }, { "stereo", 2, true } };
    constexpr int inputEnd = 30, stopBlock = 45, total = 50;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = freshEngine();
        makeFirstRowMono (*p);
        setParam (*p, P::paramDry, 1.0f);
        setParam (*p, P::paramSendChannels, (float) c.mode);
        p->setInputGroupReverbSend (0, 1.0f);

        Capture cap;
        const auto burst = tones ({ { 0, 1000, 0.25f } });
        runBlocks (*p, cap, total,
                   [&] (int channel, juce::int64 s) { return s < (juce::int64) blocksToSamples (inputEnd) ? burst (channel, s) : 0.0f; },
                   clock, blockSize, [&] (int k) {
                       if (k == stopBlock)
                           p->setInputGroupReverbSend (0, 0.0f);
                   }, 2);

        const auto tail = blocksToSamples (inputEnd + 2);
        const auto tailLength = blocksToSamples (stopBlock - inputEnd - 2);
        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE ("side " + std::to_string (side));
            EXPECT_GT (rmsOf (cap.out[(size_t) side], tail, tailLength), 1.0e-4) << "the tail is heard";
            const bool sentHere = c.sent && (side == 0 || c.mode == 2);
            if (sentHere)
                EXPECT_GT (rmsOf (cap.send[(size_t) side], tail, tailLength), 1.0e-4) << "the tail is sent";
            else
                EXPECT_LT (peakOf (cap.send[(size_t) side], tail, tailLength), 1.0e-7f) << "the tail is not sent";

            // The block in which the sends stop fades the tail out; after it, silence.
            const auto stop = blocksToSamples (stopBlock);
            const auto& out = cap.out[(size_t) side];
            const float before = peakOf (out, stop - 16, 16);
            ASSERT_GT (before, 1.0e-5f);
            EXPECT_GT (peakOf (out, stop, 16), 0.3f * before) << "no jump at the start of the last block";
            EXPECT_LT (peakOf (out, stop + blockSize - 8, 8), 0.1f * before) << "faded by its end";
            EXPECT_LT (peakOf (out, stop + blockSize, blocksToSamples (total - stopBlock - 1)), 1.0e-7f) << "then it stops";
        }
    }
}

//==============================================================================
// Block-size settling: a new size is adopted on its 32nd consecutive block.

TEST_F (AudioCallback, NewBlockSizeIsAdoptedOnItsThirtySecondConsecutiveBlockOnly)
{
    struct Case { const char* name; std::vector<std::pair<int, int>> runs; int expectedAfter; };
    const std::vector<Case> cases {
        { "31 blocks of 512 are not enough", { { 512, 31 } }, 256 },
        { "the 32nd block of 512 adopts it", { { 512, 32 } }, 512 },
        { "a 256 block breaks the run of 512", { { 512, 20 }, { 256, 1 }, { 512, 31 } }, 256 },
        { "after the break a new run of 32 adopts it", { { 512, 20 }, { 256, 1 }, { 512, 32 } }, 512 },
        { "the prepared size repeated is never re-adopted", { { 256, 100 } }, 256 },
        { "128 after prepared 256", { { 128, 32 } }, 128 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = freshEngine();
        ASSERT_EQ (p->getCurrentSamplesPerBlock(), 256);
        std::vector<int> sizes;
        for (const auto& [size, count] : c.runs)
            sizes.insert (sizes.end(), (size_t) count, size);
        Capture cap;
        for (size_t k = 0; k < sizes.size(); ++k)
        {
            const int before = p->getCurrentSamplesPerBlock();
            runBlocks (*p, cap, 1, silence(), clock, sizes[k], {}, 1);
            // Only the last block of the sequence may change the size.
            if (k + 1 < sizes.size())
                ASSERT_EQ (p->getCurrentSamplesPerBlock(), before) << "changed early, at block " << k;
        }
        EXPECT_EQ (p->getCurrentSamplesPerBlock(), c.expectedAfter);
    }
}

/** A host may hand over a longer block than it prepared for, before the new size settles: the
    whole block is processed, the row heard and sent over all of it, the metronome clicking. */
TEST_F (AudioCallback, BlockLongerThanPreparedIsProcessedWhole)
{
    for (const int n : { 512, 1024, 4096, 6000 })
    {
        SCOPED_TRACE (n);
        auto p = freshEngine();
        makeFirstRowMono (*p);
        setParam (*p, P::paramDry, 1.0f);
        setParam (*p, P::paramMetEnabled, 1.0f);
        setParam (*p, P::paramMetTempo, 400.0f);   // a click every 7200 samples

        Capture cap;
        runBlocks (*p, cap, 4, silence(), clock);   // settle at the prepared size
        Capture longer;
        // A DC on the row: constant after its first block, so every sample can be checked.
        runBlocks (*p, longer, 3, [] (int channel, juce::int64) { return channel == 0 ? 0.25f : 0.0f; }, clock, n, {}, 1);
        const auto& sent = longer.send[0];
        for (size_t i = (size_t) n; i < sent.size(); i += 97)
            ASSERT_NEAR (sent[i], 0.25f, 1.0e-4f) << "send sample " << i;
        // The output: the row's centred DC, with the clicks on top where the beats fall.
        const auto& out = longer.out[0];
        std::vector<float> clicks (out.size());
        for (size_t i = 0; i < out.size(); ++i)
            clicks[i] = out[i] - 0.25f * centre;
        const juce::int64 first = 4 * blockSize;
        const int clickLength = TA::metronome (*p).beatSound.getNumSamples();
        int beats = 0;
        for (juce::int64 beat = 0; beat < first + (juce::int64) out.size(); beat += 7200)
        {
            // Between the end of one click and the next beat: the row alone, at its level.
            const juce::int64 quietFrom = juce::jmax (first, beat + clickLength + 8);
            const juce::int64 quietTo = juce::jmin (first + (juce::int64) out.size(), beat + 7200 - 8);
            if (quietTo > quietFrom)
                EXPECT_LT (peakOf (clicks, (size_t) (quietFrom - first), (size_t) (quietTo - quietFrom)), 1.0e-3f)
                    << "the row alone after the beat at " << beat;
            if (beat >= first)
            {
                ++beats;
                EXPECT_GT (peakOf (clicks, (size_t) (beat - first), 300), 0.01f) << "the click of the beat at " << beat;
            }
        }
        if (n >= 4096)
            EXPECT_GT (beats, 0);
    }
}

TEST_F (AudioCallback, BlockSizesAlternatingBetween256And512AreNeverAdopted)
{
    auto p = freshEngine();
    Capture cap;
    for (int k = 0; k < 200; ++k)
    {
        runBlocks (*p, cap, 1, silence(), clock, k % 2 == 0 ? 512 : 256, {}, 1);
        ASSERT_EQ (p->getCurrentSamplesPerBlock(), 256) << "block " << k;
    }
    // A steady 512 afterwards is adopted on its 32nd block.
    for (int k = 1; k <= 32; ++k)
    {
        runBlocks (*p, cap, 1, silence(), clock, 512, {}, 1);
        EXPECT_EQ (p->getCurrentSamplesPerBlock(), k < 32 ? 256 : 512) << "steady block " << k;
    }
}

//==============================================================================
// "mastinmute": the rows fade to silence over one block, in the send mix and in the monitor.

TEST_F (AudioCallback, InputMuteFadesTheRowsToSilenceOverOneBlock)
{
    auto p = freshEngine();
    makeFirstRowMono (*p);
    setParam (*p, P::paramDry, 1.0f);
    constexpr float dc = 0.25f;
    constexpr int muteBlock = 4, unmuteBlock = 8;

    Capture cap;
    runBlocks (*p, cap, 12, [] (int channel, juce::int64) { return channel == 0 ? dc : 0.0f; }, clock, blockSize,
               [&] (int k) {
                   if (k == muteBlock)
                       setParam (*p, P::paramMainInMute, 1.0f);
                   if (k == unmuteBlock)
                       setParam (*p, P::paramMainInMute, 0.0f);
               });

    struct Path { const char* name; const std::vector<float>* samples; float level; };
    const std::vector<Path> paths { { "send", &cap.send[0], dc },   // mono send, fold 1
                                    { "monitor 0", &cap.monitor[0], dc * centre },
                                    { "monitor 1", &cap.monitor[1], dc * centre },
                                    { "output 0", &cap.out[0], dc * centre } };
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        const auto& x = *path.samples;
        const auto mute = blocksToSamples (muteBlock);
        EXPECT_NEAR (x[mute - 1], path.level, 1.0e-3f) << "full level before the mute";
        for (int i = 0; i < blockSize; i += 32)
            EXPECT_NEAR (x[mute + (size_t) i], path.level * (1.0f - (float) i / blockSize), 2.0e-3f) << "fade, sample " << i;
        EXPECT_LT (peakOf (x, mute + blockSize, blocksToSamples (unmuteBlock - muteBlock - 1)), 1.0e-6f) << "silent while muted";
        const auto unmute = blocksToSamples (unmuteBlock);
        for (int i = 0; i < blockSize; i += 32)
            EXPECT_NEAR (x[unmute + (size_t) i], path.level * (float) i / blockSize, 2.0e-3f) << "fade in, sample " << i;
        EXPECT_NEAR (x[unmute + blockSize + 10], path.level, 1.0e-3f) << "full level again";
    }
}

//==============================================================================
// A mono device input is heard on both output channels.

TEST_F (AudioCallback, MonoDeviceInputIsHeardOnBothOutputs)
{
    auto p = makeEngine (Deliverable::application);
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    ASSERT_EQ (p->getMainBusNumInputChannels(), 1);
    ASSERT_EQ (p->getMainBusNumOutputChannels(), 2);
    setParam (*p, P::paramDry, 1.0f);

    int start = -1, count = -1;
    ASSERT_TRUE (p->getInputGroupChannelStartAndCount (0, start, count));
    EXPECT_EQ (count, 1) << "the first row takes the single input";

    // The host buffer's second channel holds stale data (a 5 kHz tone): the engine must not
    // hear it, it hears the mono input on both sides instead.
    const int channels = juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    ASSERT_EQ (channels, 2);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto input = tones ({ { 0, 1000, 0.25f } });
    const auto stale = tones ({ { 1, 5000, 0.25f } });
    // Blocks with the input on channel 0 and stale data written into channel 1 every block.
    auto run = [&] (Capture& into) {
        for (int k = 0; k < 4 + analysisBlocks; ++k)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, input (0, clock + i));
                buffer.setSample (1, i, stale (1, clock + i));
            }
            p->processBlock (buffer, midi);
            clock += blockSize;
            Capture::append (into.out, buffer, 2, blockSize);
        }
    };
    Capture cap;
    run (cap);
    const auto from = blocksToSamples (4);
    const auto span = blocksToSamples (analysisBlocks);
    for (int side = 0; side < 2; ++side)
    {
        expectLevel (amplitudeAt (cap.out[(size_t) side], 1000, from, span), 0.25 * centre, "1 kHz on output " + std::to_string (side));
        expectLevel (amplitudeAt (cap.out[(size_t) side], 5000, from, span), 0.0, "no stale 5 kHz on output " + std::to_string (side));
    }

    // A row reading the second host channel hears the mono input copied there.
    p->setInputGroupChannelStartAndCount (0, 1, 1);
    Capture second;
    run (second);
    for (int side = 0; side < 2; ++side)
    {
        expectLevel (amplitudeAt (second.out[(size_t) side], 1000, from, span), 0.25 * centre, "row on channel 1, output " + std::to_string (side));
        expectLevel (amplitudeAt (second.out[(size_t) side], 5000, from, span), 0.0, "row on channel 1, no stale data");
    }
}

//==============================================================================
// The output level ("wet") and the own monitor's level ("dry") ramp over one block.

TEST_F (AudioCallback, OutputAndDryLevelsRampOverOneBlock)
{
    struct Case { const juce::String* param; float from, to; };
    const std::vector<Case> cases { { &P::paramWet, 1.0f, 0.5f }, { &P::paramWet, 0.5f, 1.0f }, { &P::paramWet, 1.0f, 2.0f },
                                    { &P::paramWet, 1.0f, 0.0f }, { &P::paramDry, 1.0f, 0.5f }, { &P::paramDry, 0.0f, 1.0f },
                                    { &P::paramDry, 1.0f, 0.0f } };
    constexpr float dc = 0.25f;
    constexpr int changeBlock = 4;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param->toStdString() + " " + std::to_string (c.from) + " -> " + std::to_string (c.to));
        auto p = freshEngine();
        makeFirstRowMono (*p);
        setParam (*p, P::paramDry, 1.0f);
        setParam (*p, *c.param, c.from);

        Capture cap;
        runBlocks (*p, cap, 7, [] (int channel, juce::int64) { return channel == 0 ? dc : 0.0f; }, clock, blockSize,
                   [&] (int k) {
                       if (k == changeBlock)
                           setParam (*p, *c.param, c.to);
                   });

        const float level = dc * centre;
        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE ("output " + std::to_string (side));
            const auto& x = cap.out[(size_t) side];
            const auto at = blocksToSamples (changeBlock);
            EXPECT_NEAR (x[at - 1], level * c.from, 1.0e-3f);
            for (int i = 0; i < blockSize; i += 32)
                EXPECT_NEAR (x[at + (size_t) i], level * (c.from + (c.to - c.from) * (float) i / blockSize), 2.0e-3f) << "sample " << i;
            EXPECT_NEAR (x[at + blockSize + 5], level * c.to, 1.0e-3f) << "flat at the new level";
            EXPECT_NEAR (x[at + 2 * blockSize - 1], level * c.to, 1.0e-3f);
        }
    }
}

//==============================================================================
// File playback sent in mono: a gain change ramps over one block, then stays flat.

TEST_F (AudioCallback, FileGainChangeWhileSendingMonoRampsOverOneBlock)
{
    auto p = freshEngine();
    setParam (*p, P::paramSendChannels, 1.0f);
    setParam (*p, P::paramSendFileAudio, 1.0f);
    p->setInputGroupMuted (0, true);   // only the file in the send
    constexpr float left = 0.2f, right = 0.4f;
    auto* reader = makeStereoFile ([] (int channel, int) { return channel == 0 ? left : right; }, 2.0);
    ASSERT_NE (reader, nullptr);
    TA::setPlaybackReader (*p, reader);
    p->getTransportSource().start();
    constexpr int changeBlock = 6;

    Capture cap;
    runBlocks (*p, cap, changeBlock + 3, silence(), clock, blockSize, [&] (int k) {
        if (k == changeBlock)
            p->setFilePlaybackGain (0.5f);
    });

    // Each of the two channels at gain / 2.
    const float full = 0.5f * (left + right);
    const auto& x = cap.send[0];
    const auto at = blocksToSamples (changeBlock);
    EXPECT_NEAR (x[at - 1], full, 1.0e-4f) << "gain 1 before the change";
    for (int i = 0; i < blockSize; i += 32)
        EXPECT_NEAR (x[at + (size_t) i], full * (1.0f - 0.5f * (float) i / blockSize), 1.0e-3f) << "sample " << i;
    EXPECT_NEAR (x[at + blockSize], 0.5f * full, 1.0e-4f) << "flat at the new gain";
    EXPECT_NEAR (x[at + 2 * blockSize - 1], 0.5f * full, 1.0e-4f);
}

//==============================================================================
// No rows while the send matches the inputs: nothing to send, the metronome is still heard.

TEST_F (AudioCallback, NoRowsWithMatchingSendSendsNothingAndStillPlaysTheMetronome)
{
    auto p = freshEngine();
    setParam (*p, P::paramSendChannels, 0.0f);
    p->setInputGroupCount (0);
    setParam (*p, P::paramDry, 1.0f);
    setParam (*p, P::paramMetEnabled, 1.0f);

    Capture cap;
    runBlocks (*p, cap, 4, tones ({ { 0, 1000, 0.25f }, { 1, 1500, 0.25f } }), clock, blockSize, {}, 2);
    EXPECT_EQ (TA::buffer (*p, "inputWork").getNumChannels(), 0);
    for (int side = 0; side < 2; ++side)
    {
        EXPECT_LT (amplitudeAt (cap.out[(size_t) side], 1000, 0, blocksToSamples (4)), 0.01) << "no row, no input heard";
        EXPECT_GT (peakOf (cap.out[(size_t) side], 0, blocksToSamples (1)), 0.01f) << "the click";
    }
    EXPECT_LT (peakOf (cap.send[0], 0, blocksToSamples (4)), 1.0e-7f);
}

/** Matching the inputs with only two send channels (one mono row and the metronome): each
    source keeps its own channel, as the layout the peers are sent says, and nothing is panned. */
TEST_F (AudioCallback, MatchingTheInputsKeepsTheMetronomeOnItsOwnChannelWithTwoSendChannels)
{
    auto p = freshEngine();
    p->setInputGroupCount (1);
    p->setInputGroupChannelStartAndCount (0, 0, 1);
    setParam (*p, P::paramSendChannels, 0.0f);
    setParam (*p, P::paramSendMetAudio, 1.0f);

    Capture cap;
    runBlocks (*p, cap, 8, tones ({ { 0, 1000.0, 0.25f } }), clock, blockSize, [&] (int k) {
        if (k == 3)
            setParam (*p, P::paramMetEnabled, 1.0f);
    }, 2);

    const auto from = blocksToSamples (3);
    const auto span = blocksToSamples (5);
    EXPECT_NEAR (amplitudeAt (cap.send[0], 1000.0, from, span), 0.25, 0.01) << "the row on channel 0";
    EXPECT_LT (peakOf (cap.send[0], from, span), 0.26f) << "no click on the row's channel";
    EXPECT_GT (peakOf (cap.send[1], from, blocksToSamples (1)), 0.01f) << "the click on channel 1";
    EXPECT_LT (amplitudeAt (cap.send[1], 1000.0, from, span), 0.02) << "no row on the metronome's channel (the click alone is broadband)";
}
