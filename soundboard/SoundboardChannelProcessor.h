// SoundboardChannelProcessor: the soundboard's audio channel, mixed by the engine.
#pragma once

#include "ChannelGroup.h"
#include "DelayParams.h"
#include "LevelMeterSource.h"
#include "SamplePlaybackManager.h"
#include "SystemThreadName.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <unordered_map>
#include <vector>

class SoundboardProcessor;

/** The soundboard's audio channel: a mixer (this object itself) of the loaded samples'
    transports, a work buffer that the audio callback renders the mixer into, a two-channel
    level meter, two channel groups that carry the soundboard strip, the gain the send mix used
    in the previous block, the table of loaded samples and the thread that reads their files
    ahead. Both groups always hold the same gain, monitor level, monitor destinations and
    monitoring delay: every setter here writes both. The audio callback uses the first group for
    monitoring, panning and the send, the second for the recording mix.

    The mixer is our own (the framework's resizes its scratch buffer on the audio thread): the
    inputs are kept in a list with room reserved off the audio thread, the scratch buffer has
    the prepared block's size, and a block longer than that is rendered in pieces of it. The
    render says whether any transport played, which is the callback's silence test.

    It also owns the soundboard model from the first panel on (getSoundboardProcessor), so the
    model and its records outlive every panel: a reopened plug-in editor finds the samples that
    still play.

    Threads:
    - loadSample, unloadAll, the table, the model, the setters, setMonitorDelayParams: message
      thread (the setters also from the thread that prepares audio).
    - prepareToPlay, releaseResources: the thread that prepares audio, never while the audio
      callback runs.
    - renderBlock, getNextAudioBlock, soundboardBuffer, meterSource's measuring, lastSendGain:
      the audio thread. The engine's ensureBuffers sizes soundboardBuffer (prepare thread, or
      the audio thread when a block grows).
    - readThread "soundboard audio file reader": fills the transports' read-ahead buffers.
    The input list is guarded by inputLock: the audio thread holds it while rendering, the
    message thread only to add or remove a (prepared) transport.
    Owner: the engine (VelorinAudioProcessor::soundboardChannelProcessor), from its
    construction to its destruction. */
class SoundboardChannelProcessor : public juce::MixerAudioSource
{
public:
    SoundboardChannelProcessor();
    /** Drops the model (it writes its file), then releases every loaded sample (a manager that
        a button still holds is detached), then stops the read thread. */
    ~SoundboardChannelProcessor() override;

    /** The sample's manager, loading its file first when it is not loaded; a loaded sample is
        set back to 0 s and its gain renewed instead. Null when the file cannot be opened (or
        the read thread does not start); then nothing is left behind. Loading does not start
        playback: call play() on the result. A BackToBack sample unloads every other loaded
        sample that is not Background. */
    std::shared_ptr<SamplePlaybackManager> loadSample (const std::shared_ptr<SoundSample>& sample);

    /** Unloads every loaded sample (each leaves the table at its stop notice). */
    void unloadAll();

    /** The manager of a loaded sample, or null. */
    std::shared_ptr<SamplePlaybackManager> getPlaybackManager (const SoundSample* sample) const;

    /** The soundboard model, created on the first call with "soundboards.xml" in that folder and
        kept until this channel goes. A later call re-reads the file while no sample is loaded
        (another instance may have changed it); while samples are loaded it keeps the records
        they play. */
    SoundboardProcessor& getSoundboardProcessor (const juce::File& supportFolder);
    /** The model, or null before the first panel asked for it. */
    SoundboardProcessor* getSoundboardProcessorIfCreated() const noexcept { return soundboardProcessor.get(); }

    /** Prepares the mixer and every loaded transport (block size, rate); sizes the scratch. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    /** Releases every loaded transport. */
    void releaseResources() override;

    /** Audio thread: renders numSamples of every loaded transport, summed, into the first two
        channels of soundboardBuffer (the others cleared). Returns whether any transport played
        in this block (its fade-out block included); a block in which none did is all zeros. */
    bool renderBlock (int numSamples) noexcept;

    /** The mixer's render into any buffer (audio thread), as renderBlock. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** The soundboard level: the first group's gain; the setter writes both groups and, when
        the level changed, tells gainChanges. */
    float getGain() const noexcept { return channelGroups[0].params.gain; }
    void setGain (float gain);
    /** Tells its listeners, on the message thread, that the soundboard level changed (setGain,
        or the engine's loaded state): every control of that level shows it. */
    juce::ChangeBroadcaster gainChanges;

    /** The soundboard's monitor level: the first group's; the setter writes both groups. */
    float getMonitorLevel() const noexcept { return channelGroups[0].params.monitorLevel; }
    void setMonitorLevel (float level);

    /** First monitor output channel and channel count (the first group's). */
    std::pair<int, int> getMonitorDestStartAndCount() const noexcept;
    /** Both groups: start limited to 0..63, count to 1..64; each re-applies its monitoring
        delay for the new count. */
    void setMonitorDestStartAndCount (int start, int count);

    /** The monitoring delay (the first group's). */
    TeskAudio::DelayParams getMonitorDelayParams() const noexcept { return channelGroups[0].params.monitorDelayParams; }

    /** Stores the delay in both groups; for each, the delay in samples (time x 0.001 x the
        group's sample rate, at most 240000) is stored with its changed flag only when it moved
        by more than one sample, then the delay is switched for the group's channel count.
        Off the audio thread (switching the delay on may prepare its delay line). */
    void setMonitorDelayParams (const TeskAudio::DelayParams& params);

    foleys::LevelMeterSource& getMeterSource() noexcept { return meterSource; }

    /** Rendered by the audio callback: at least two channels, one block long; sized by the
        engine's ensureBuffers. */
    juce::AudioBuffer<float> soundboardBuffer;

    /** Level of the soundboard signal, two channels once prepared. */
    foleys::LevelMeterSource meterSource;

    /** The soundboard strip, named "Soundboard" (translated), two channels each. */
    TeskAudio::ChannelGroup channelGroups[2];

    /** Reads the samples' files ahead ("soundboard audio file reader"); started when the first
        sample is loaded. */
    NamedTimeSliceThread readThread { "soundboard audio file reader", "SoundboardFiles" };

    /** The loaded samples, keyed by the record's address (message thread only). A record stays
        alive while its manager holds it, so a key is never reused while its entry exists. */
    std::unordered_map<const SoundSample*, std::shared_ptr<SamplePlaybackManager>> playbackManagers;

    /** The send-mix gain of the previous block, for the audio callback's ramp (audio thread). */
    float lastSendGain = 0.0f;

private:
    friend class SamplePlaybackManager;

    /** Prepares the transport when the mixer is prepared, then adds it to the inputs (message
        thread; room is reserved before the lock is taken). */
    void addTransport (SamplePlaybackManager& manager);
    /** Takes the transport out of the inputs, then releases it (message thread). */
    void removeTransport (SamplePlaybackManager& manager);
    /** Mixes into channels 0 and 1 of dest from startSample, at most scratch's length at once. */
    bool renderInto (juce::AudioBuffer<float>& dest, int startSample, int numSamples) noexcept;

    struct Input
    {
        SamplePlaybackManager* manager = nullptr;
        juce::AudioTransportSource* transport = nullptr;   // the manager's
        bool playingAtStart = false;      // audio thread
        bool playedInLastBlock = false;   // audio thread
    };

    juce::CriticalSection inputLock;
    std::vector<Input> inputs;                 // guarded by inputLock
    juce::AudioBuffer<float> scratch;          // 2 x the prepared block; audio thread once prepared
    int preparedBlockSize = 0;                 // guarded by inputLock
    double preparedSampleRate = 0.0;           // guarded by inputLock; 0 while not prepared
    /** Every manager made and not yet gone, in the table or not (a button may hold one that
        left it): each is detached when this channel goes. Message thread. */
    std::vector<std::weak_ptr<SamplePlaybackManager>> managersMade;
    std::unique_ptr<SoundboardProcessor> soundboardProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundboardChannelProcessor)
};
