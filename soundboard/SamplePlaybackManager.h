// SamplePlaybackManager: one loaded sample, played through a transport into the soundboard mixer.
#pragma once

#include "PlaybackPositionListener.h"
#include "SampleReaderSource.h"
#include "SampleTransportSource.h"
#include "SoundSample.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <memory>

class SoundboardChannelProcessor;

/** One loaded sample: its file's reader, the transport that plays it into the soundboard
    channel's mixer, the position reports to its listeners and the sample's end, replay and
    playback behaviours.

    Created only by SoundboardChannelProcessor::loadSample and held by shared pointers: by the
    channel's table while the sample is loaded, by the sample button that shows it and by
    callers during a call. It co-holds its sample's record, so the record (and its address, the
    table's key) lives as long as the manager, even when its board drops it meanwhile.

    The transport stops by unload() or at the sample's end; its stop notice
    (changeListenerCallback) takes it out of the mixer and the table. Once the channel is gone
    (the engine destroyed while a button still holds the manager) the manager is detached: it
    plays nothing and touches no channel.

    Threads: message thread for everything here (timer and change notices included). The audio
    thread reaches only transportSource, as one of the mixer's inputs; the channel's read thread
    fills the transport's read-ahead buffer. */
class SamplePlaybackManager : public juce::Timer,
                              public juce::ChangeListener,
                              public std::enable_shared_from_this<SamplePlaybackManager>
{
public:
    SamplePlaybackManager (std::shared_ptr<SoundSample> sampleToPlay, SoundboardChannelProcessor& owningChannel);
    ~SamplePlaybackManager() override;

    /** Starts the transport, the 50 ms position timer, and clears the stop request. Register a
        listener first. Does nothing once detached from its channel. */
    void play();

    /** Stops playing and remembers where (the sample's lastPlaybackPosition), then reports the
        position; the stop notice removes the sample from the mixer and the table later. Waits
        (at most about a second) for the audio thread to take note of the stop. */
    void unload();

    /** Moves the transport to that position (seconds) once its sample rate is known, then
        reports the position. */
    void seek (double seconds);

    /** Loops at the end or not, also while playing (the sample dialog's live change). */
    void setLooping (bool shouldLoop);
    bool isLooping() const { return readerSource != nullptr && readerSource->isLooping(); }

    /** Seconds, from the transport; 0 while its sample rate is not set. */
    double getPosition() const;
    double getLength() const;
    bool isPlaying() const { return transportSource.isPlaying(); }

    SoundSample* getSample() const noexcept { return sample.get(); }
    /** Whether the file was opened. */
    bool isLoaded() const noexcept { return loaded; }

    /** Adds a listener once (one already present is not added again). */
    void addPlaybackPositionListener (PlaybackPositionListener* listener);
    void removePlaybackPositionListener (PlaybackPositionListener* listener);

    /** Tells the listeners (last registered first) the position when it moved by more than
        1e-4 s since the last report. */
    void reportPlaybackPosition();

    /** Reached directly for the sample dialog's live gain and for position, length and
        playing state. Its source is this manager's reader; looping is the reader's flag (the
        framework's transport does not pass setLooping on): use setLooping here. */
    SampleTransportSource transportSource;

private:
    friend class SoundboardChannelProcessor;

    /** Opens the sample's file and hands it to the transport (read ahead on the channel's
        thread); sets looping and gain. False, with nothing opened, when the file cannot be read:
        missing, in no known format, or not a local file (no network stream is opened). */
    bool openFile (juce::TimeSliceThread& readThread);

    /** The channel prepared the transport with this rate (the thread that prepares audio). */
    void noteTransportPrepared (double sampleRate) noexcept { transportSampleRate = sampleRate; }
    /** The block size to prepare the transport with for blocks of `block` at `sampleRate`. The
        framework's transport sizes its resampler's buffer before it sets the ratio, so a file
        at a higher rate than the device's would make the first block grow that buffer on the
        audio thread; prepared for the larger input, it never has to. */
    int transportBlockFor (int block, double sampleRate) const noexcept
    {
        const double ratio = sampleRate > 0.0 ? juce::jmax (1.0, sourceSampleRate / sampleRate) : 1.0;
        return (int) std::ceil (block * ratio) + 1;
    }

    /** Before the transport is prepared: its source starts at that position (seconds), so the
        read-ahead is filled from there. */
    void startAt (double seconds);

    /** The channel goes: leave its mixer and table alone from now on, free the reader. */
    void detachFromChannel();

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    std::shared_ptr<SoundSample> sample;
    SoundboardChannelProcessor* owner;   // null once detached
    bool loaded = false;
    bool stopRequested = false;
    double lastReportedPosition = -1.0;
    std::atomic<double> transportSampleRate { 0.0 };   // 0 until the transport is prepared
    double sourceSampleRate = 0.0;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<SampleReaderSource> readerSource;   // the transport's source
    juce::Array<PlaybackPositionListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePlaybackManager)
};
