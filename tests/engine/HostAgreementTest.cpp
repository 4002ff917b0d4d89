// The plug-in and its host agree on every parameter: a host double listens to the engine as a
// plug-in wrapper does (an AudioProcessorListener on the processor), feeds it a play head and
// writes parameters from its own threads. What the engine changes by itself (the tempo it
// follows) reaches the host; its short receive hold after a format change never changes the
// receive mute that the host, the user or a restore set.
#include "EngineTestSupport.h"
#include "EngineNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using TA = VelorinAudioProcessorTestAccess;
using P = VelorinAudioProcessor;
using engine_net::pumpUntil;

namespace
{
/** What a plug-in wrapper hears of the processor: the last normalised value of each
    parameter, and on which thread each change came. */
struct HostDouble : juce::AudioProcessorListener
{
    explicit HostDouble (P& p) : engine (p) { engine.addListener (this); }
    ~HostDouble() override { engine.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        values[index] = value;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++changesOffMessageThread;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::optional<float> valueOf (const juce::String& id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = values.find (indexOf (id));
        if (found == values.end())
            return std::nullopt;
        return found->second;
    }

    int indexOf (const juce::String& id) const
    {
        const auto params = engine.getParameters();
        for (int i = 0; i < params.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
                if (ranged->getParameterID() == id)
                    return i;
        return -1;
    }

    /** Writes a parameter as a host does from its own thread (automation, a control surface). */
    void write (const juce::String& id, float normalised)
    {
        auto* param = engine.getParameters()[indexOf (id)];
        param->setValue (normalised);
        param->sendValueChangedMessageToListeners (normalised);
    }

    P& engine;
    std::mutex mutex;
    std::map<int, float> values;
    int changesOffMessageThread = 0;
};

struct FixedTempoPlayHead : juce::AudioPlayHead
{
    explicit FixedTempoPlayHead (double bpmIn) : bpm (bpmIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setPpqPosition (0.0);
        return info;
    }

    double bpm;
};

/** Runs blocks of silence through the engine on a thread of its own, as a host's audio thread. */
void runBlocksOnAudioThread (P& p, int blocks, int n = 128, std::function<void (int)> beforeBlock = {})
{
    std::thread audio ([&]
    {
        const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, n);
        juce::MidiBuffer midi;
        for (int k = 0; k < blocks; ++k)
        {
            if (beforeBlock)
                beforeBlock (k);
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    });
    audio.join();
}

/** The value of one "PARAM" child of a saved state. */
std::optional<double> savedValue (P& p, const juce::String& id)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    for (const auto& child : tree)
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
            return (double) child.getProperty ("value");
    return std::nullopt;
}
} // namespace

TEST (HostAgreement, TheHostTempoTheEngineFollowsReachesTheHostFromTheMessageThread)
{
    TempHome home;
    auto p = makeEngine (Deliverable::plugin, home.supportDir());
    ASSERT_GT (paramValue (*p, P::paramSyncMetToHost), 0.5f);
    p->setRateAndBufferSizeDetails (48000.0, 128);
    p->prepareToPlay (48000.0, 128);

    HostDouble host (*p);
    FixedTempoPlayHead playHead (137.0);
    p->setPlayHead (&playHead);
    runBlocksOnAudioThread (*p, 8);

    auto* tempo = p->getValueTreeState().getParameter (P::paramMetTempo);
    const float expected = tempo->convertTo0to1 (137.0f);
    EXPECT_TRUE (pumpUntil ([&] { return host.valueOf (P::paramMetTempo) == expected; }, 2000))
        << "the host never heard the tempo the engine took from its play head";
    EXPECT_EQ (host.changesOffMessageThread, 0) << "the audio thread called the host's listener";

    // Host, saved state and engine agree.
    EXPECT_FLOAT_EQ (paramValue (*p, P::paramMetTempo), 137.0f);
    EXPECT_EQ (savedValue (*p, P::paramMetTempo), std::optional<double> (137.0));
    EXPECT_FLOAT_EQ (tempo->getValue(), expected);

    // A tempo between the parameter's whole steps settles on the nearest step: the engine
    // hands the host one value, not one per block.
    playHead.bpm = 120.4;
    runBlocksOnAudioThread (*p, 4);
    EXPECT_TRUE (pumpUntil ([&] { return host.valueOf (P::paramMetTempo) == tempo->convertTo0to1 (120.0f); }, 2000));
    host.values.clear();
    runBlocksOnAudioThread (*p, 16);
    pumpMessages (100);
    EXPECT_FALSE (host.valueOf (P::paramMetTempo).has_value()) << "the same tempo was handed to the host again";
    p->setPlayHead (nullptr);
}

TEST (HostAgreement, TheReceiveHoldNeverChangesTheReceiveMuteTheHostOrARestoreSet)
{
    // A state saved with the receive mute off, and once with it on (a restore always starts
    // with it off); then, during the hold after the block size settles, the host writes the
    // mute on or off from its own thread.
    struct Case { const char* name; bool savedMute; std::optional<bool> hostWrites; bool expected; };
    const Case cases[] = {
        { "saved off", false, std::nullopt, false },
        { "saved on", true, std::nullopt, false },
        { "saved off, host mutes during the hold", false, true, true },
        { "saved off, host unmutes during the hold", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        juce::MemoryBlock saved;
        {
            auto source = makeEngine (Deliverable::plugin, home.supportDir());
            setParam (*source, P::paramMainRecvMute, c.savedMute ? 1.0f : 0.0f);
            source->getStateInformation (saved);
        }

        auto p = makeEngine (Deliverable::plugin, home.supportDir());
        HostDouble host (*p);
        // As a host opens a project: prepared, the state set, then blocks.
        p->setRateAndBufferSizeDetails (48000.0, 128);
        p->prepareToPlay (48000.0, 128);
        EXPECT_TRUE (TA::temporaryRecvMutePending (*p)) << "no hold after the first preparation";
        p->setStateInformation (saved.getData(), (int) saved.getSize());

        // 40 blocks of another size settle it, which holds receiving again from the send thread.
        runBlocksOnAudioThread (*p, 40, 256, [&] (int k) {
            if (k == 36 && c.hostWrites.has_value())
                host.write (P::paramMainRecvMute, *c.hostWrites ? 1.0f : 0.0f);
        });
        EXPECT_TRUE (pumpUntil ([&] { return ! TA::temporaryRecvMutePending (*p); }, 1000)) << "the hold never ended";

        EXPECT_EQ (paramValue (*p, P::paramMainRecvMute) > 0.5f, c.expected);
        EXPECT_EQ (TA::mirror (*p, P::paramMainRecvMute) > 0.5, c.expected);
        EXPECT_EQ (savedValue (*p, P::paramMainRecvMute), std::optional<double> (c.expected ? 1.0 : 0.0));
        pumpMessages (300);
        EXPECT_EQ (paramValue (*p, P::paramMainRecvMute) > 0.5f, c.expected) << "changed after the hold";
        // The host never heard a value it did not set itself or that the restore did not set.
        if (const auto heard = host.valueOf (P::paramMainRecvMute))
            EXPECT_EQ (*heard > 0.5f, c.expected);
    }
}
