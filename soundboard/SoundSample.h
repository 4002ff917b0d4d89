// SoundSample: one sample button of a soundboard, as a plain value.
#pragma once

#include <juce_core/juce_core.h>

/** One sample button: its name, its audio file and how it plays. A plain value that the
    soundboard keeps in button order; the panel, its dialogs and the playback side read it, and
    the main window loads its file into file playback when asked to. Threads: message thread. */
class SoundSample
{
public:
    enum EndPlaybackBehaviour { StopAtEnd = 0, LoopAtEnd = 1, PlayNext = 2 };
    enum PlaybackBehaviour { Simultaneous = 0, BackToBack = 1, Background = 2 };
    enum ButtonBehaviour { Toggle = 0, Hold = 1, OneShot = 2 };
    enum ReplayBehaviour { Replay = 0, Continue = 1 };

    SoundSample() = default;
    SoundSample (const juce::String& sampleName, const juce::URL& url) : name (sampleName), fileURL (url) {}

    juce::String name;
    juce::URL fileURL;   ///< empty when the button has no file
    int endPlaybackBehaviour = StopAtEnd;
    juce::uint32 buttonColour = 0x00252525;
    int hotkey = -1;     ///< the framework's key code, -1 for none
    int playbackBehaviour = Simultaneous;
    int buttonBehaviour = Toggle;
    int replayBehaviour = Replay;
    double lastPlaybackPosition = 0.0;   ///< seconds; not kept in the file
    float gain = 1.0f;                   ///< linear
};
