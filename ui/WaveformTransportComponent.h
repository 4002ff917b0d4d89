// WaveformTransportComponent: the file-playback waveform of the main window.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The waveform of the file in the engine's playback transport. For now it holds what it is
    made with and draws nothing: the main window builds it in its place among the file-playback
    controls (hidden until a file is loaded), and the waveform drawing and its commands come with
    the file-playback display.

    Threads: message thread only. Owner: the main window; the engine's format manager and
    transport and the window's command manager outlive it. */
class WaveformTransportComponent : public juce::Component
{
public:
    WaveformTransportComponent (juce::AudioFormatManager& formats, juce::AudioTransportSource& transport,
                                juce::ApplicationCommandManager& commands);
    ~WaveformTransportComponent() override;

    juce::AudioFormatManager& formatManager;
    juce::AudioTransportSource& transportSource;
    juce::ApplicationCommandManager& commandManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformTransportComponent)
};
