// WaveformTransportComponent: see WaveformTransportComponent.h.
#include "WaveformTransportComponent.h"

WaveformTransportComponent::WaveformTransportComponent (juce::AudioFormatManager& formats,
                                                        juce::AudioTransportSource& transport,
                                                        juce::ApplicationCommandManager& commands)
    : formatManager (formats), transportSource (transport), commandManager (commands)
{
    setOpaque (false);
}

WaveformTransportComponent::~WaveformTransportComponent() = default;
