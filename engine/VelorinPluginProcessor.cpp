// VelorinAudioProcessor
#include "VelorinPluginProcessor.h"

VelorinAudioProcessor::VelorinAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

VelorinAudioProcessor::~VelorinAudioProcessor() = default;

void VelorinAudioProcessor::prepareToPlay (double, int) {}

void VelorinAudioProcessor::releaseResources() {}

bool VelorinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ! layouts.getMainOutputChannelSet().isDisabled();
}

void VelorinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Nothing is streamed yet: the output is silent.
    buffer.clear();
}

juce::AudioProcessorEditor* VelorinAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void VelorinAudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void VelorinAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelorinAudioProcessor();
}
