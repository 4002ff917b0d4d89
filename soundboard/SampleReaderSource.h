// SampleReaderSource: a sample's file reader as a source whose looping may change while it plays.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

/** The framework's reader source with a looping flag the message thread may set while the
    sample plays: the framework keeps it in a plain bool that the reading thread and the audio
    thread read, so the wanted value is kept here in an atomic (isLooping answers from it) and
    handed to the framework's flag by the reading thread before each read.

    Threads: setLooping, isLooping: any thread. getNextAudioBlock: the channel's reader thread. */
class SampleReaderSource : public juce::AudioFormatReaderSource
{
public:
    SampleReaderSource (juce::AudioFormatReader* reader, bool deleteReaderWhenThisIsDeleted)
        : juce::AudioFormatReaderSource (reader, deleteReaderWhenThisIsDeleted) {}

    void setLooping (bool shouldLoop) override { wantsLooping.store (shouldLoop); }
    bool isLooping() const override { return wantsLooping.load(); }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        juce::AudioFormatReaderSource::setLooping (wantsLooping.load());
        juce::AudioFormatReaderSource::getNextAudioBlock (info);
    }

private:
    std::atomic<bool> wantsLooping { false };
};
