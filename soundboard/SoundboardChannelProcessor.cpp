// SoundboardChannelProcessor
#include "SoundboardChannelProcessor.h"
#include "SoundboardProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Room for this many inputs is kept ahead, so adding one rarely allocates (and never under the
// lock the audio thread waits on).
constexpr size_t inputRoomStep = 16;
} // namespace

SoundboardChannelProcessor::SoundboardChannelProcessor()
{
    for (auto& group : channelGroups)
    {
        group.params.name = TRANS ("Soundboard");
        group.params.numChannels = 2;
    }
    inputs.reserve (inputRoomStep);
}

SoundboardChannelProcessor::~SoundboardChannelProcessor()
{
    // The model first: it writes its file and stops listening to the managers.
    soundboardProcessor.reset();

    {
        const juce::ScopedLock sl (inputLock);
        inputs.clear();
    }

    // Every manager is released before the read thread stops; one that a button still holds
    // (loaded or not) is detached and plays nothing from now on.
    auto managers = std::move (playbackManagers);
    playbackManagers.clear();
    for (auto& weak : managersMade)
        if (auto manager = weak.lock())
            manager->detachFromChannel();
    managersMade.clear();
    managers.clear();

    readThread.stopThread (1000);
}

//==============================================================================
// Loading

std::shared_ptr<SamplePlaybackManager> SoundboardChannelProcessor::loadSample (const std::shared_ptr<SoundSample>& sample)
{
    if (sample == nullptr)
        return {};

    // 1. A loaded sample is never opened twice: back to the start with its current gain.
    if (auto loaded = getPlaybackManager (sample.get()))
    {
        loaded->seek (0.0);
        loaded->transportSource.setGain (std::isfinite (sample->gain) ? sample->gain : 1.0f);
        return loaded;
    }

    // 2.
    auto manager = std::make_shared<SamplePlaybackManager> (sample, *this);
    managersMade.erase (std::remove_if (managersMade.begin(), managersMade.end(),
                                        [] (const auto& weak) { return weak.expired(); }),
                        managersMade.end());
    managersMade.push_back (manager);

    // 3.
    if (! readThread.isThreadRunning())
        readThread.startThread();
    if (! readThread.isThreadRunning())
        return {};

    // 4.-6.
    if (! manager->openFile (readThread))
        return {};

    // 7. Back to Back leaves only the Background samples playing beside it.
    if (sample->playbackBehaviour == SoundSample::BackToBack)
    {
        std::vector<std::shared_ptr<SamplePlaybackManager>> others;
        for (const auto& [address, other] : playbackManagers)
            if (other != nullptr && other->getSample()->playbackBehaviour != SoundSample::Background)
                others.push_back (other);
        for (auto& other : others)
            other->unload();
    }

    // 8. Continue starts where the last unload left it. Set before the transport is prepared,
    //    so its read-ahead is filled from there.
    if (sample->replayBehaviour == SoundSample::Continue)
        manager->startAt (sample->lastPlaybackPosition);

    // 9.-10.
    playbackManagers[sample.get()] = manager;
    addTransport (*manager);
    manager->reportPlaybackPosition();

    // 11.
    return manager;
}

void SoundboardChannelProcessor::unloadAll()
{
    std::vector<std::shared_ptr<SamplePlaybackManager>> managers;
    for (const auto& [address, manager] : playbackManagers)
        managers.push_back (manager);
    for (auto& manager : managers)
        if (manager != nullptr)
            manager->unload();
}

std::shared_ptr<SamplePlaybackManager> SoundboardChannelProcessor::getPlaybackManager (const SoundSample* sample) const
{
    const auto entry = playbackManagers.find (sample);
    return entry != playbackManagers.end() ? entry->second : nullptr;
}

SoundboardProcessor& SoundboardChannelProcessor::getSoundboardProcessor (const juce::File& supportFolder)
{
    if (soundboardProcessor == nullptr)
        soundboardProcessor = std::make_unique<SoundboardProcessor> (this, supportFolder);
    else if (playbackManagers.empty())
        soundboardProcessor->rereadSoundboardsFile();
    return *soundboardProcessor;
}

void SoundboardChannelProcessor::addTransport (SamplePlaybackManager& manager)
{
    auto* transport = &manager.transportSource;
    for (const auto& input : inputs)   // (only this thread changes the list)
        if (input.transport == transport)
            return;

    // The prepared values are read under the lock; preparing happens outside it (it waits for
    // the read thread to fill a quarter second), and prepareToPlay does not run meanwhile.
    int block = 0;
    double rate = 0.0;
    {
        const juce::ScopedLock sl (inputLock);
        block = preparedBlockSize;
        rate = preparedSampleRate;
    }
    if (rate > 0.0)
    {
        transport->prepareToPlay (manager.transportBlockFor (block, rate), rate);
        manager.noteTransportPrepared (rate);
    }

    // Room is made before the lock is taken: under it the list is only copied into reserved
    // space and swapped, so the audio thread never waits on an allocation.
    std::vector<Input> grown;
    if (inputs.size() == inputs.capacity())
        grown.reserve (inputs.capacity() + inputRoomStep);

    const juce::ScopedLock sl (inputLock);
    if (grown.capacity() > 0)
    {
        grown.assign (inputs.begin(), inputs.end());
        inputs.swap (grown);
    }
    inputs.push_back ({ &manager, transport });
}

void SoundboardChannelProcessor::removeTransport (SamplePlaybackManager& manager)
{
    auto* transport = &manager.transportSource;
    bool removed = false;
    {
        const juce::ScopedLock sl (inputLock);
        for (auto it = inputs.begin(); it != inputs.end(); ++it)
            if (it->transport == transport)
            {
                inputs.erase (it);
                removed = true;
                break;
            }
    }
    if (removed)
        transport->releaseResources();
}

//==============================================================================
// Audio

void SoundboardChannelProcessor::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const int block = juce::jmax (1, samplesPerBlockExpected);
    scratch.setSize (2, block);
    scratch.clear();

    const juce::ScopedLock sl (inputLock);
    preparedBlockSize = block;
    preparedSampleRate = sampleRate;
    for (auto& input : inputs)
    {
        input.transport->prepareToPlay (input.manager->transportBlockFor (block, sampleRate), sampleRate);
        input.manager->noteTransportPrepared (sampleRate);
    }
}

void SoundboardChannelProcessor::releaseResources()
{
    const juce::ScopedLock sl (inputLock);
    for (auto& input : inputs)
        input.transport->releaseResources();
    preparedSampleRate = 0.0;
    preparedBlockSize = 0;
}

bool SoundboardChannelProcessor::renderBlock (int numSamples) noexcept
{
    const int n = juce::jmin (numSamples, soundboardBuffer.getNumSamples());
    if (n <= 0)
        return false;
    return renderInto (soundboardBuffer, 0, n);
}

void SoundboardChannelProcessor::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.buffer == nullptr)
        return;
    renderInto (*info.buffer, info.startSample, info.numSamples);
}

bool SoundboardChannelProcessor::renderInto (juce::AudioBuffer<float>& dest, int startSample, int numSamples) noexcept
{
    const int destChannels = dest.getNumChannels();
    const int channels = juce::jmin (2, destChannels, scratch.getNumChannels());
    for (int c = 0; c < destChannels; ++c)
        dest.clear (c, startSample, numSamples);

    // The message thread holds the lock only to copy into reserved room or erase an entry
    // (microseconds); preparing transports under it happens before the device runs.
    const juce::ScopedLock sl (inputLock);
    const int piece = scratch.getNumSamples();
    if (inputs.empty() || piece <= 0 || channels <= 0 || preparedSampleRate <= 0.0)
        return false;

    for (auto& input : inputs)
        input.playingAtStart = input.transport->isPlaying();

    for (int done = 0; done < numSamples;)
    {
        const int count = juce::jmin (piece, numSamples - done);
        const juce::AudioSourceChannelInfo part (&scratch, 0, count);
        for (auto& input : inputs)
        {
            input.transport->getNextAudioBlock (part);
            for (int c = 0; c < channels; ++c)
                dest.addFrom (c, startSample + done, scratch, c, 0, count);
        }
        done += count;
    }

    // A transport played in this block when it played at its start or its end (it may start
    // while the block renders), or in the last block: a transport stopped since then renders
    // its fade-out now. A block in which none did holds only zeros.
    bool played = false;
    for (auto& input : inputs)
    {
        const bool playingNow = input.playingAtStart || input.transport->isPlaying();
        if (playingNow || input.playedInLastBlock)
            played = true;
        input.playedInLastBlock = playingNow;
    }
    return played;
}

//==============================================================================
// Levels

void SoundboardChannelProcessor::setGain (float gain)
{
    if (! std::isfinite (gain))
        return;

    const float before = getGain();
    for (auto& group : channelGroups)
        group.params.gain = gain;
    if (gain != before)
        gainChanges.sendChangeMessage();
}

void SoundboardChannelProcessor::setMonitorLevel (float level)
{
    if (! std::isfinite (level))
        return;

    for (auto& group : channelGroups)
        group.params.monitorLevel = level;
}

std::pair<int, int> SoundboardChannelProcessor::getMonitorDestStartAndCount() const noexcept
{
    return { channelGroups[0].params.monDestStart, channelGroups[0].params.monDestChannels };
}

void SoundboardChannelProcessor::setMonitorDestStartAndCount (int start, int count)
{
    for (auto& group : channelGroups)
    {
        group.params.monDestStart = juce::jlimit (0, TeskAudio::ChannelGroupParams::maxChannels - 1, start);
        group.params.monDestChannels = juce::jlimit (1, TeskAudio::ChannelGroupParams::maxChannels, count);
        group.setMonitoringDelayEnabled (group.params.monitorDelayParams.enabled, group.params.numChannels);
    }
}

void SoundboardChannelProcessor::setMonitorDelayParams (const TeskAudio::DelayParams& params)
{
    auto p = params;
    if (! std::isfinite (p.delayTimeMs))
        p.delayTimeMs = 0.0f;
    p.delayTimeMs = juce::jlimit (0.0f, TeskAudio::DelayParams::maxDelayTimeMs, p.delayTimeMs.load());

    for (auto& group : channelGroups)
    {
        group.params.monitorDelayParams = p;
        group.updateMonitorDelaySamples();
        group.setMonitoringDelayEnabled (p.enabled, group.params.numChannels);
    }
}
