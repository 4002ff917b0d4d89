// VelorinAudioProcessor: ensureBuffers, prepareToPlay (with the temporary receive mute) and the
// reverbs as preparation leaves them.
#include "EngineTestSupport.h"
#include "SoundboardChannelProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cmath>
#include <limits>

using Access = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;

namespace
{
/** An engine whose main buses have the given channel counts (0 disables a bus). */
std::unique_ptr<P> makeWithBuses (int ins, int outs, Deliverable deliverable = Deliverable::application)
{
    // getBusesLayout returns a copy, so the edits take effect through setBusesLayout alone. If the
    // engine turns the layout down, the expectation fails but the engine is still returned, and
    // later channel checks then run on the old layout.
    auto p = makeEngine (deliverable);
    auto layout = p->getBusesLayout();
    auto set = [] (int n) { return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n); };
    layout.getChannelSet (true, 0) = set (ins);
    layout.getChannelSet (false, 0) = set (outs);
    EXPECT_TRUE (p->setBusesLayout (layout));
    return p;
}

void prepare (P& p, double rate, int block)
{
    // prepareToPlay does not update the rate and block size that the JUCE base class reports. They
    // are set first so that code calling getSampleRate() or getBlockSize() during preparation sees
    // the same values as the arguments.
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

int channelsOf (P& p, const char* buffer) { return Access::buffer (p, buffer).getNumChannels(); }
int samplesOf (P& p, const char* buffer)  { return Access::buffer (p, buffer).getNumSamples(); }

// Sum of squares over the half-open range from..to, so energy (b, 0, 0, 959) reads samples 0 to
// 958. The sum is a double because adding up to 96000 tiny squares in a float would lose the small
// ones.
float energy (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return (float) sum;
}

// Needed beside the energy checks: a tail that blew up to infinity would still pass an "energy is
// greater than" test. A buffer without channels or samples counts as finite.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

juce::AudioBuffer<float> impulse (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    // A new AudioBuffer with a given size holds uninitialised samples, so it must be cleared
    // before the single 1.0 is placed at sample 0 of both channels.
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    return b;
}
} // namespace

//==============================================================================
// ensureBuffers

TEST (EngineBuffers, OneInputAndOneOutputStillGiveTwoMainChannels)
{
    // Declared before the engine so that it is destroyed after it; the same order is kept in the
    // tests below.
    TempHome home;
    auto p = makeWithBuses (1, 1);
    prepare (*p, 48000.0, 256);

    // These five are the mixing buffers that must stay stereo even when both buses are mono; code
    // working on a left and right pair can then index channel 1.
    for (const char* name : { "peersMix", "monitorWork", "metronome", "mainReverb", "inputReverb" })
    {
        EXPECT_EQ (channelsOf (*p, name), 2) << name;
        EXPECT_EQ (samplesOf (*p, name), 256) << name;
    }
    EXPECT_EQ (channelsOf (*p, "silent"), 1);
    EXPECT_EQ (Access::maxBufferChannels (*p), 2);
    EXPECT_EQ (p->getSoundboardChannelProcessor()->soundboardBuffer.getNumChannels(), 2);
    // The one input channel makes a one-channel input group.
    EXPECT_EQ (Access::inputGroup (*p, 0).params.numChannels, 1);
    // Unlike the mixing buffers, inputWork is sized by the channels to be sent, so one mono input
    // group and nothing else sent gives 1.
    EXPECT_EQ (channelsOf (*p, "inputWork"), 1);
    EXPECT_EQ (channelsOf (*p, "peerSend"), 64) << "a peer can be sent up to 64 channels";
}

TEST (EngineBuffers, SentMetronomeFileAndSoundboardAddChannels)
{
    // The expected count is 2 inputs plus 1 for the metronome, 2 for the file and 2 for the
    // soundboard: all three give 2 + 1 + 2 + 2 = 7. The switches alone decide, which is why the
    // file row counts 2 with no file loaded.
    struct Row { const char* name; bool met, file, soundboard; int expected; };
    const Row rows[] = {
        { "inputs only", false, false, false, 2 },
        { "metronome", true, false, false, 3 },
        { "file without a file loaded", false, true, false, 4 },
        { "soundboard", false, false, true, 4 },
        { "all three", true, true, true, 7 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        TempHome home;
        auto p = makeWithBuses (2, 2);
        // The switches are set before preparation, so the first layout worked out for the buffers
        // already includes them.
        setParam (*p, P::paramSendMetAudio, row.met ? 1.0f : 0.0f);
        setParam (*p, P::paramSendFileAudio, row.file ? 1.0f : 0.0f);
        setParam (*p, P::paramSendSoundboardAudio, row.soundboard ? 1.0f : 0.0f);
        setParam (*p, P::paramSendChannels, 0.0f);   // match the inputs: the meter follows S
        prepare (*p, 48000.0, 128);

        EXPECT_EQ (p->getAutoSendChannelCount(), row.expected);
        // Sent extras do not count as inputs: the input total stays 2 in every row while the send
        // count rises to 7.
        EXPECT_EQ (Access::inputChannelTotal (*p), 2);
        EXPECT_EQ (channelsOf (*p, "inputWork"), row.expected);
        EXPECT_EQ (channelsOf (*p, "selfRecord"), row.expected);
        // The two minimums differ: peerSend has at least 64 channels, so 7 still gives 64, while
        // sendWork has at least 2 and follows the send count in all these rows.
        EXPECT_EQ (channelsOf (*p, "peerSend"), std::max (row.expected, 64));
        EXPECT_EQ (channelsOf (*p, "sendWork"), std::max (row.expected, 2));
        EXPECT_EQ (channelsOf (*p, "filePlayback"), 2);
        EXPECT_EQ (p->getSendMeterSource().getNumChannels(), row.expected);
        EXPECT_EQ (p->getFilePlaybackMeterSource().getNumChannels(), 2);
    }
}

TEST (EngineBuffers, ASendLayoutChangeIsHandedOnOnce)
{
    TempHome home;
    auto p = makePrepared (48000.0, 128);
    // A reference to the live atomic, so each load below sees what ensureBuffers has just done.
    auto& pending = Access::peerSendChannelsUpdatePending (*p);
    ASSERT_FALSE (pending.load());   // preparation handled its own

    p->ensureBuffers (128);
    EXPECT_FALSE (pending.load()) << "nothing changed";

    setParam (*p, P::paramSendSoundboardAudio, 1.0f);
    // The send thread takes the hand-over flag on each pass, and passes follow the parameter
    // change's wake-up and the end of the preparation's 250 ms receive hold: both are over
    // before the flag is set here, so that only this test takes it.
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    // The block size is unchanged here; the send count going from 2 to 2 + 2 = 4 is what raises
    // the flag.
    p->ensureBuffers (128);
    EXPECT_EQ (p->getAutoSendChannelCount(), 4);
    // exchange reads the flag and clears it in one step, standing in for the send thread. Without
    // the clearing, the last check could not tell a newly raised flag from this one.
    EXPECT_TRUE (pending.exchange (false));

    p->ensureBuffers (128);
    EXPECT_FALSE (pending.load());
}

TEST (EngineBuffers, AShorterBlockChangesNothingAndMetersOnlyGrow)
{
    TempHome home;
    auto p = makePrepared (48000.0, 512);
    setParam (*p, P::paramSendChannels, 0.0f);

    // Sizes are kept by position and matched by index after the call, which relies on workBuffers
    // listing the buffers in the same order both times.
    std::vector<std::pair<int, int>> before;
    for (auto& b : Access::workBuffers (*p))
        before.emplace_back (b.buffer->getNumChannels(), b.buffer->getNumSamples());

    // A host may deliver blocks shorter than announced. Asking for 128 after 512 must leave the
    // sizes alone, so the later full-size block still fits.
    p->ensureBuffers (128);
    EXPECT_EQ (Access::maxBlockSamples (*p), 512);
    int i = 0;
    for (auto& b : Access::workBuffers (*p))
    {
        EXPECT_EQ (b.buffer->getNumChannels(), before[(size_t) i].first) << b.name;
        EXPECT_EQ (b.buffer->getNumSamples(), before[(size_t) i].second) << b.name;
        ++i;
    }

    // A larger block grows them.
    p->ensureBuffers (1024);
    EXPECT_EQ (Access::maxBlockSamples (*p), 1024);
    EXPECT_EQ (samplesOf (*p, "sendWork"), 1024);

    // Meters grow with S and keep their channels when it shrinks.
    setParam (*p, P::paramSendFileAudio, 1.0f);
    // Two inputs plus the two file channels make 4. Switching the file off again brings the send
    // total and inputWork back to 2, while the send meter stays at 4.
    p->ensureBuffers (1024);
    EXPECT_EQ (p->getSendMeterSource().getNumChannels(), 4);
    setParam (*p, P::paramSendFileAudio, 0.0f);
    p->ensureBuffers (1024);
    EXPECT_EQ (Access::totalSendChannels (*p), 2);
    EXPECT_EQ (p->getSendMeterSource().getNumChannels(), 4);
    EXPECT_EQ (channelsOf (*p, "inputWork"), 2);
    EXPECT_EQ (channelsOf (*p, "peerSend"), 64) << "more channels than needed are kept";
}

TEST (EngineBuffers, NoGroupsAndNothingSentGiveZeroSendChannels)
{
    TempHome home;
    // The engine is used straight after construction, so ensureBuffers has to cope with a group
    // count of 0 and produce a buffer with no channels.
    auto p = makeEngine (Deliverable::plugin);   // "sendchannels" 0: match the inputs
    p->ensureBuffers (64);                       // before any preparation: no input group yet
    EXPECT_EQ (Access::totalSendChannels (*p), 0);
    EXPECT_EQ (channelsOf (*p, "inputWork"), 0);
    EXPECT_EQ (channelsOf (*p, "peerSend"), 64);
    EXPECT_EQ (p->getSendMeterSource().getNumChannels(), 0);

    // More than 64 groups counted: only 64 add to the input total.
    Access::inputGroupCount (*p) = 70;
    // The groups were not prepared and add one channel apiece, so counting all 70 would give 70; a
    // total of 64 shows that the count is limited before the groups are read.
    p->ensureBuffers (64);
    EXPECT_EQ (Access::inputChannelTotal (*p), 64);
}

//==============================================================================
// prepareToPlay

TEST (EnginePreparation, FirstPreparationMakesOneInputGroupOnTheMainBuses)
{
    struct Row { int ins, outs; int groupChannels, monChannels; };
    // The group takes its width from the inputs but has at least one channel, so 0 inputs give 1.
    // The monitor width follows the outputs here: 4 in and 2 out give a 4-channel group monitored
    // on 2 channels.
    const Row rows[] = { { 2, 2, 2, 2 }, { 1, 2, 1, 2 }, { 0, 2, 1, 2 }, { 2, 1, 2, 1 }, { 4, 2, 4, 2 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.ins) + " in, " + juce::String (row.outs) + " out");
        TempHome home;
        auto p = makeWithBuses (row.ins, row.outs);
        prepare (*p, 48000.0, 128);

        EXPECT_EQ (Access::inputGroupCount (*p).load(), 1);
        const auto& group = Access::inputGroup (*p, 0).params;
        EXPECT_EQ (group.channelStartIndex, 0);
        EXPECT_EQ (group.numChannels, row.groupChannels);
        EXPECT_EQ (group.monDestStart, 0);
        EXPECT_EQ (group.monDestChannels, row.monChannels);
        EXPECT_EQ (Access::totalSendChannels (*p), row.groupChannels);

        // The input meter follows the bus and the post-input meter follows the group. They differ
        // in the row without inputs: 0 channels against 1.
        EXPECT_EQ (p->getInputMeterSource().getNumChannels(), row.ins);
        EXPECT_EQ (p->getOutputMeterSource().getNumChannels(), row.outs);
        EXPECT_EQ (p->getPostInputMeterSource().getNumChannels(), row.groupChannels);
        EXPECT_EQ (p->getMetronomeMeterSource().getNumChannels(), 1);
        EXPECT_EQ (p->getMetronomeMeterSource().getRmsWindow(), 22);   // twice 11.25, truncated
        EXPECT_EQ (p->getFilePlaybackMeterSource().getNumChannels(), 2);
        EXPECT_EQ (p->getInputMeterSource().getRmsWindow(), 11);
        // 11.25 blocks of 128 samples are 1440 samples, or 30 ms at 48000 Hz. The meter takes a
        // whole number of blocks, hence the 11 above.
        EXPECT_FLOAT_EQ (Access::meterWindowBlocks (*p), 11.25f);
    }
}

TEST (EnginePreparation, PreparesEveryGroupTheSoundboardAndTheTransport)
{
    TempHome home;
    auto p = makePrepared (44100.0, 256);

    // The loop covers every possible group, not just the one in use after preparation, so a group
    // added later already has the right rate. ASSERT stops at the first bad one instead of
    // repeating the failure.
    for (int i = 0; i < P::maxInputGroups; ++i)
    {
        ASSERT_TRUE (Access::inputGroup (*p, i).isInitialised()) << i;
        ASSERT_EQ (Access::inputGroup (*p, i).sampleRate, 44100.0) << i;
    }
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (Access::metronomeGroup (*p, i).sampleRate, 44100.0);
        EXPECT_EQ (Access::filePlaybackGroup (*p, i).sampleRate, 44100.0);
        EXPECT_EQ (p->getSoundboardChannelProcessor()->channelGroups[i].sampleRate, 44100.0);
    }
    EXPECT_EQ (Access::metronome (*p).sampleRate, 44100.0);
    EXPECT_EQ (p->getSoundboardChannelProcessor()->getMeterSource().getNumChannels(), 2);
    EXPECT_EQ (p->getCurrentSamplesPerBlock(), 256);
    EXPECT_EQ (Access::mainPlate (*p).getSampleRate(), 44100.0f);
    EXPECT_EQ (Access::mainPlate (*p).getControlRate(), 44);

    // The soundboard's mixer renders (silence) for the prepared block.
    juce::AudioBuffer<float> block (2, 256);
    // The block is deliberately usable as a check because its samples start uninitialised: a
    // magnitude of exactly 0 depends on the mixer writing silence over the whole range.
    juce::AudioSourceChannelInfo info (&block, 0, 256);
    p->getSoundboardChannelProcessor()->getNextAudioBlock (info);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);

    p->releaseResources();
}

TEST (EnginePreparation, ReceiveMuteIsArmedOnlyWhenRateOrBlockSizeReallyChanged)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    auto& pending = Access::recvMutePending (*p);

    // The first preparation changes the rate (from none).
    const auto before = juce::Time::getMillisecondCounter();
    prepare (*p, 48000.0, 128);
    // Receiving is held off; the user's mute parameter is left as it was.
    EXPECT_EQ (paramValue (*p, P::paramMainRecvMute), 0.0f);
    EXPECT_EQ (Access::mirror (*p, P::paramMainRecvMute), 0.0);
    EXPECT_TRUE (pending.load());
    const auto release = Access::recvMuteReleaseTime (*p);
    EXPECT_GE ((juce::int32) (release - before), 250);
    // The clock is read again after preparation, so at most 250 ms can remain. Both differences
    // are cast to a signed 32-bit value, which keeps them right when the millisecond counter wraps
    // round to 0.
    EXPECT_LE ((juce::int32) (release - juce::Time::getMillisecondCounter()), 250);
    EXPECT_EQ (Access::lastSampleRate (*p), 48000.0);

    struct Step { const char* name; double rate; int block; bool arms; };
    // The steps build on each other: each one is compared with the rate and block left by the step
    // before. 48000.3 rounds to 48000 and so counts as unchanged, while going from 128 to 256
    // samples at the same rate is enough to arm.
    const Step steps[] = {
        { "same rate and block", 48000.0, 128, false },
        { "a rate that rounds the same", 48000.3, 128, false },
        { "rate 48000 to 44100", 44100.0, 128, true },
        { "block size only", 44100.0, 256, true },
        { "same again", 44100.0, 256, false },
    };
    for (const auto& step : steps)
    {
        // Clears the hold left by the previous preparation; otherwise a step that should not arm
        // would still find the flag set.
        Access::releaseReceiveMute (*p);
        prepare (*p, step.rate, step.block);
        EXPECT_EQ (paramValue (*p, P::paramMainRecvMute), 0.0f) << step.name;
        EXPECT_EQ (pending.load(), step.arms) << step.name;
    }

    // A receive mute the user set is left to the user: nothing to release later.
    Access::releaseReceiveMute (*p);
    setParam (*p, P::paramMainRecvMute, 1.0f);
    // Going from 44100 to 96000 would normally arm the hold, so the flag staying false comes from
    // the user's mute being on already.
    prepare (*p, 96000.0, 256);
    EXPECT_EQ (paramValue (*p, P::paramMainRecvMute), 1.0f);
    EXPECT_FALSE (pending.load());
    EXPECT_EQ (Access::lastSampleRate (*p), 96000.0);
}

TEST (EnginePreparation, AStartAndAnEndWithOrWithoutInputsWriteNoLine)
{
    TempHome home;
    // An instrument on a MIDI track has no audio inputs; nothing it sends has channels then.
    const struct { const char* name; Deliverable deliverable; int ins; int insLater; } rows[] = {
        { "plug-in without inputs", Deliverable::plugin, 0, 0 },
        { "application without inputs", Deliverable::application, 0, 0 },
        { "plug-in with stereo inputs", Deliverable::plugin, 2, 2 },
        { "plug-in whose inputs come later", Deliverable::plugin, 0, 2 },
    };
    for (const auto& r : rows)
    {
        // Capture begins before the engine exists and is read after the inner block has destroyed
        // it, so lines written during construction, running and shutdown are all included.
        testing::internal::CaptureStderr();
        {
            auto p = makeWithBuses (r.ins, 2, r.deliverable);
            prepare (*p, 48000.0, 128);
            pumpMessages (100);   // the network threads run meanwhile
            if (r.insLater != r.ins)
            {
                // Processing is stopped before the layout changes, then the engine is prepared
                // again. This takes it from no inputs to two within one lifetime.
                p->releaseResources();
                auto layout = p->getBusesLayout();
                layout.getChannelSet (true, 0) = juce::AudioChannelSet::canonicalChannelSet (r.insLater);
                EXPECT_TRUE (p->setBusesLayout (layout)) << r.name;
                prepare (*p, 48000.0, 128);
            }
        }
        // Reading the text also ends the capture, which must happen before the next row starts
        // one, as GoogleTest allows one stderr capture at a time.
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "") << r.name;
    }
}

TEST (EnginePreparation, BadHostValuesNeitherCrashNorGiveNaN)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    // A zero block would be a zero divisor in the meter window and a NaN rate would spread through
    // it. The window must still be finite, and the block size is raised to 1.
    p->prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 0);
    EXPECT_TRUE (std::isfinite (Access::meterWindowBlocks (*p)));
    EXPECT_EQ (p->getCurrentSamplesPerBlock(), 1);
    p->prepareToPlay (-44100.0, -5);
    EXPECT_TRUE (std::isfinite (Access::meterWindowBlocks (*p)));
    p->ensureBuffers (-10);
    EXPECT_GE (samplesOf (*p, "silent"), 1);
}

//==============================================================================
// The reverbs after preparation

TEST (EnginePreparation, ZitaControlsEqualTheParameterValuesNotTheGeneratedDefaults)
{
    TempHome home;
    auto p = makeEngine (Deliverable::application);
    // Values are chosen away from the ends of their ranges and set before preparation, so a
    // control that preparation failed to write would show up as a different number.
    setParam (*p, P::paramMainReverbSize, 0.5f);
    setParam (*p, P::paramMainReverbLevel, 0.5f);
    setParam (*p, P::paramMainReverbDamping, 0.25f);
    setParam (*p, P::paramMainReverbPreDelay, 40.0f);
    prepare (*p, 48000.0, 128);

    const auto& map = Access::zita (*p).getControlMap();
    EXPECT_NEAR (map.getParamValue ("/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Low_RT60"), 4.5f, 1e-4f);
    EXPECT_NEAR (map.getParamValue ("/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/Mid_RT60"), 4.5f, 1e-4f);
    // Level is a gain turned into decibels with 6 dB added: 0.5 gives -6.02 + 6, about -0.02 dB.
    EXPECT_NEAR (map.getParamValue ("/Zita_Rev1/Output/Level"), 20.0f * std::log10 (0.5f) + 6.0f, 1e-3f);
    // More damping lowers the frequency in a straight line, from 23520 at 0 to 1500 at 1; 0.25
    // gives 23520 - 5505 = 18015.
    EXPECT_NEAR (map.getParamValue ("/Zita_Rev1/Decay_Times_in_Bands_(see_tooltips)/HF_Damping"), 23520.0f - 22020.0f * 0.25f, 0.01f);
    EXPECT_NEAR (map.getParamValue ("/Zita_Rev1/Input/In_Delay"), 40.0f, 1e-4f);
    EXPECT_EQ (map.getParamValue ("/Zita_Rev1/Output/Dry/Wet_Mix"), -1.0f);

    // The plate settings in the plate's own terms.
    auto& plate = Access::mainPlate (*p);
    // The plate takes other ranges than Zita for the same parameters: the pre-delay of 40 becomes
    // 0.2, damping 0.25 becomes 1 - 0.2125 = 0.7875, and the one size parameter sets both size and
    // decay to 0.7.
    EXPECT_NEAR (plate.getGain(), 0.4f, 1e-6f);
    EXPECT_NEAR (plate.getSize(), 0.7f, 1e-6f);
    EXPECT_NEAR (plate.getDecay(), 0.7f, 1e-6f);
    EXPECT_NEAR (plate.getPreDelay(), 0.2f, 1e-6f);
    EXPECT_NEAR (plate.getDampingFrequency(), 1.0f - 0.85f * 0.25f, 1e-6f);
    EXPECT_EQ (plate.getEarlyMix(), 0.75f);
    EXPECT_EQ (plate.getBandwidth(), 1.0f);
    EXPECT_EQ (plate.getDensity(), 0.5f);
    EXPECT_EQ (plate.getMix(), 1.0f);
    EXPECT_NEAR (Access::freeverbSettings (*p).roomSize, 0.775f, 1e-6f);
}

TEST (EnginePreparation, EachReverbProcessesAnImpulseWithTheMappedSettings)
{
    constexpr double rate = 48000.0;
    constexpr int length = 96000;      // two seconds
    constexpr int preDelay = 960;      // the default 20 ms

    TempHome home;
    auto p = makePrepared (rate, 256);

    // Freeverb: dry level 0, so nothing comes out at once, then its tail.
    {
        auto b = impulse (length);
        // Freeverb is called directly here, so its mapped settings are handed over first. It works
        // in place, replacing the impulse with its output.
        Access::freeverb (*p).setParameters (Access::freeverbSettings (*p));
        Access::freeverb (*p).processStereo (b.getWritePointer (0), b.getWritePointer (1), length);
        EXPECT_EQ (b.getSample (0, 0), 0.0f);
        EXPECT_GT (energy (b, 0, 0, length), 1e-4f);
        EXPECT_TRUE (allFinite (b));
    }

    // The plates and Zita: silent through the 20 ms pre-delay (no dry part), then a tail.
    auto checkTail = [&] (auto& reverb, const char* name)
    {
        auto b = impulse (length);
        reverb.process (b, length);
        EXPECT_TRUE (allFinite (b)) << name;
        // The silent range ends one sample early, at index 958, leaving a sample of tolerance
        // before the tail at 960. Both channels are added so that a leak in either one fails.
        EXPECT_LT (energy (b, 0, 0, preDelay - 1) + energy (b, 1, 0, preDelay - 1), 1e-12f) << name;
        EXPECT_GT (energy (b, 0, preDelay, length), 1e-4f) << name;
        EXPECT_GT (energy (b, 1, preDelay, length), 1e-4f) << name;
    };
    checkTail (Access::mainPlate (*p), "main plate");
    checkTail (Access::inputPlate (*p), "input plate");
    checkTail (Access::zita (*p), "zita");

    // A larger size rings longer: more energy late in the tail, for the plate and for Zita.
    auto lateEnergy = [&] (auto& reverb, float size, const juce::String& param)
    {
        setParam (*p, param, size);
        // Without the reset, the tail of the previous run would be added to this one. No
        // preparation happens in between, so the new size has to reach the reverb through the
        // parameter change itself.
        reverb.reset();
        auto b = impulse (length);
        reverb.process (b, length);
        return energy (b, 0, length / 2, length);
    };
    auto& plate = Access::mainPlate (*p);
    // C++ does not fix which of the two calls runs first. That is harmless because each sets its
    // own size and resets the reverb, but the size left afterwards is not known.
    EXPECT_GT (lateEnergy (plate, 1.0f, P::paramMainReverbSize), 10.0f * lateEnergy (plate, 0.0f, P::paramMainReverbSize));

    // Gives Zita the reset() that lateEnergy calls, by way of its clear(). It holds a reference,
    // so the engine's own reverb is the one measured.
    struct ZitaReset
    {
        TeskAudio::ZitaReverb& z;
        void reset() { z.clear(); }
        void process (juce::AudioBuffer<float>& b, int n) { z.process (b, n); }
    } zita { Access::zita (*p) };
    EXPECT_GT (lateEnergy (zita, 1.0f, P::paramMainReverbSize), 10.0f * lateEnergy (zita, 0.0f, P::paramMainReverbSize));

    // A level of 0 silences the plate.
    setParam (*p, P::paramMainReverbLevel, 0.0f);
    // Clears the tail left by the size comparison, so what remains in the buffer comes from this
    // impulse at level 0.
    plate.reset();
    auto b = impulse (length);
    plate.process (b, length);
    EXPECT_LT (b.getMagnitude (0, length), 1e-6f);
}
