// FileTransportSource: the engine's file-playback transport, with a loop range.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>

/** The framework's transport (start, stop, position, gain, resampling, read-ahead) over one
    audio file, plus what the framework's lacks: looping on or off, and a loop range that
    looped playback repeats. The range is kept in the file's own samples and wrapped while the
    file is read ahead, so a loop goes round without a gap.

    Positions seen from outside are always places in the file. Inside, the read-ahead buffer
    counts on past the loop's end; a change of the range or of looping that would make what is
    already buffered wrong moves the buffer's count to fresh ground, so it reads again from the
    place playing now.

    Threads: setReader, setLooping, setLoopRange, start, stop and seeking on the message thread;
    prepareToPlay and releaseResources on the message thread (a file loading) or the thread that
    prepares audio; renderBlock on the audio thread, which only tries the lock that preparation
    holds (the loop settings are read through a sequence counter); the file is read on the
    read-ahead thread given to setReader. Owner: the engine. */
class FileTransportSource : public juce::AudioTransportSource
{
public:
    FileTransportSource();
    ~FileTransportSource() override;

    /** Plays `reader` (taken over; null unloads), read ahead by `readAheadSamples` on `thread`,
        which outlives the file; without a thread the audio thread reads the file itself (tests
        that run blocks faster than real time). The audio thread lets the old file go before it
        is freed.
        Looping stays as it was; the loop range becomes the whole file. */
    void setReader (std::unique_ptr<juce::AudioFormatReader> reader, juce::TimeSliceThread* thread,
                    int readAheadSamples);

    void setLooping (bool shouldLoop) override;
    bool isLooping() const override;

    /** The range looped playback repeats, in samples of getTotalLength(): the start is kept
        within 0 .. length - 1 and the length between 1 and what remains of the file. Nothing
        without a file. */
    void setLoopRange (juce::int64 startSample, juce::int64 numSamples);
    /** The loop range back (0, 0 without a file). */
    void getLoopRange (juce::int64& startSample, juce::int64& numSamples) const;

    /** What an audio block took from the transport. */
    struct BlockRead
    {
        bool fileLoaded = false;   ///< a file is loaded and the block was rendered from it
        double position = 0.0;     ///< the place playing at the block's start, in seconds
    };

    /** Audio thread: reads the length and the position and, with a file loaded, renders the
        block into info, all under a try of the preparation lock (the framework's transport
        reads its rate for the position without a lock, and preparation sets that rate). While
        preparation holds the lock nothing is rendered (the file is silent for the block) and
        the position is the one read last. */
    BlockRead renderBlock (const juce::AudioSourceChannelInfo& info) noexcept;

    /** Both under the preparation lock. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;

private:
    class LoopReader;
    class LoopBuffer;
    struct LoopSettings;

    /** Output samples per file sample (1 before preparation or without a file). */
    double outputPerFileSample() const;
    /** Makes `settings` the loop settings, moving the buffered count where the old ones would
        make buffered audio wrong. */
    void apply (LoopSettings settings);

    std::unique_ptr<LoopReader> reader;
    std::unique_ptr<LoopBuffer> buffer;
    int readAhead = 0;
    double fileRate = 0.0;
    double outputRate = 0.0;
    std::atomic<bool> looping { false };
    std::mutex preparationLock;   // prepareToPlay, releaseResources; only tried by renderBlock
    double lastPosition = 0.0;    // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileTransportSource)
};
