// SoundboardChannelProcessor
#include "SoundboardChannelProcessor.h"

#include <cmath>

SoundboardChannelProcessor::SoundboardChannelProcessor()
{
    for (auto& group : channelGroups)
    {
        group.params.name = TRANS ("Soundboard");
        group.params.numChannels = 2;
    }
}

SoundboardChannelProcessor::~SoundboardChannelProcessor()
{
    removeAllInputs();
    readThread.stopThread (1000);
}

void SoundboardChannelProcessor::setGain (float gain)
{
    if (! std::isfinite (gain))
        return;

    for (auto& group : channelGroups)
        group.params.gain = gain;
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
