// FileTransportSource: the engine's file-playback transport, with a loop range.
#include "FileTransportSource.h"

#include <atomic>

/** Where the read-ahead count stands against the file: count - offset is the file place, and
    with looping on a place at or past the loop's end goes round inside the loop. */
struct FileTransportSource::LoopSettings
{
    bool looping = false;
    juce::int64 start = 0;
    juce::int64 length = 0;
    juce::int64 offset = 0;

    juce::int64 filePlace (juce::int64 count) const noexcept
    {
        auto place = count - offset;
        if (looping && length > 0 && place >= start + length)
            place = start + (place - start) % length;
        return place;
    }
    bool sameLoop (const LoopSettings& other) const noexcept
    {
        return looping == other.looping && (! looping || (start == other.start && length == other.length));
    }
    /** Whether counts from `count` for `span` samples are read straight, without going round. */
    bool straightOver (juce::int64 count, juce::int64 span) const noexcept
    {
        return ! looping || count - offset + span < start + length;
    }
};

/** The file, read at read-ahead counts that it turns into file places. It tells the buffer
    above it that it does not loop, so the buffer counts straight on and never folds counts
    itself. Threads: read on the read-ahead thread; settings written on the message thread and
    read on every thread. */
class FileTransportSource::LoopReader : public juce::PositionableAudioSource
{
public:
    /** `direct`: read on the audio thread without a buffer above, so its positions are file
        places itself. */
    LoopReader (std::unique_ptr<juce::AudioFormatReader> r, bool isDirect) : file (std::move (r)), direct (isDirect) {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        const auto s = settings();
        int done = 0;
        while (done < info.numSamples)
        {
            const auto place = s.filePlace (count);
            int n = info.numSamples - done;
            if (s.looping && s.length > 0 && place >= 0)
                n = (int) juce::jmin ((juce::int64) n, s.start + s.length - place);
            file->read (info.buffer, info.startSample + done, n, place, true, true);
            done += n;
            count += n;
        }
    }

    void setNextReadPosition (juce::int64 position) override
    {
        count = direct ? position + settings().offset : position;
    }
    juce::int64 getNextReadPosition() const override
    {
        return direct ? juce::jmax ((juce::int64) 0, settings().filePlace (count)) : count.load();
    }
    juce::int64 countNow() const noexcept { return count; }
    void moveCountTo (juce::int64 newCount) noexcept { count = newCount; }
    juce::int64 getTotalLength() const override { return file->lengthInSamples; }
    bool isLooping() const override { return false; }

    LoopSettings settings() const noexcept
    {
        // A writer is four stores long; a reader that keeps meeting one takes what it read.
        LoopSettings s;
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            s.looping = loopOn.load (std::memory_order_relaxed);
            s.start = loopStart.load (std::memory_order_relaxed);
            s.length = loopLength.load (std::memory_order_relaxed);
            s.offset = countOffset.load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            if ((before & 1) == 0 && sequence.load (std::memory_order_relaxed) == before)
                break;
        }
        return s;
    }
    void setSettings (const LoopSettings& s) noexcept
    {
        sequence.fetch_add (1, std::memory_order_acq_rel);
        loopOn.store (s.looping, std::memory_order_relaxed);
        loopStart.store (s.start, std::memory_order_relaxed);
        loopLength.store (s.length, std::memory_order_relaxed);
        countOffset.store (s.offset, std::memory_order_relaxed);
        sequence.fetch_add (1, std::memory_order_release);
    }

    const std::unique_ptr<juce::AudioFormatReader> file;
    const bool direct;

private:
    std::atomic<juce::int64> count { 0 };   // the next count read
    std::atomic<juce::uint32> sequence { 0 };
    std::atomic<bool> loopOn { false };
    std::atomic<juce::int64> loopStart { 0 }, loopLength { 0 }, countOffset { 0 };
};

/** The framework's read-ahead buffer over the reader, seen from the transport in file places:
    a place asked for becomes a count, a count played becomes a place. */
class FileTransportSource::LoopBuffer : public juce::BufferingAudioSource
{
public:
    LoopBuffer (LoopReader& r, juce::TimeSliceThread& thread, int readAheadSamples, int channels)
        : juce::BufferingAudioSource (&r, thread, false, readAheadSamples, channels), reader (r)
    {
    }

    void setNextReadPosition (juce::int64 place) override
    {
        juce::BufferingAudioSource::setNextReadPosition (place + reader.settings().offset);
    }
    juce::int64 getNextReadPosition() const override
    {
        return juce::jmax ((juce::int64) 0, reader.settings().filePlace (countPlaying()));
    }

    juce::int64 countPlaying() const { return juce::BufferingAudioSource::getNextReadPosition(); }
    void moveCountTo (juce::int64 count) { juce::BufferingAudioSource::setNextReadPosition (count); }

private:
    LoopReader& reader;
};

FileTransportSource::FileTransportSource() = default;

FileTransportSource::~FileTransportSource()
{
    setSource (nullptr);
}

void FileTransportSource::setReader (std::unique_ptr<juce::AudioFormatReader> newReader, juce::TimeSliceThread* thread,
                                     int readAheadSamples)
{
    // The transport lets the audio thread go before the old buffer and file are freed.
    setSource (nullptr);
    buffer.reset();
    reader.reset();
    fileRate = 0.0;
    if (newReader == nullptr || newReader->lengthInSamples <= 0 || ! (newReader->sampleRate > 0.0))
        return;

    const int channels = (int) newReader->numChannels;
    fileRate = newReader->sampleRate;
    readAhead = juce::jmax (1024, readAheadSamples);
    reader = std::make_unique<LoopReader> (std::move (newReader), thread == nullptr);
    LoopSettings s;
    s.looping = looping;
    s.start = 0;
    s.length = reader->file->lengthInSamples;
    reader->setSettings (s);
    if (thread == nullptr)
    {
        setSource (reader.get(), 0, nullptr, fileRate, channels);
        return;
    }
    buffer = std::make_unique<LoopBuffer> (*reader, *thread, readAhead, channels);
    setSource (buffer.get(), 0, nullptr, fileRate, channels);
}

void FileTransportSource::setLooping (bool shouldLoop)
{
    looping = shouldLoop;
    if (reader == nullptr)
        return;
    auto s = reader->settings();
    s.looping = shouldLoop;
    apply (s);
}

bool FileTransportSource::isLooping() const
{
    return looping;
}

void FileTransportSource::setLoopRange (juce::int64 startSample, juce::int64 numSamples)
{
    const auto total = getTotalLength();
    if (reader == nullptr || total <= 0)
        return;
    startSample = juce::jlimit ((juce::int64) 0, total - 1, startSample);
    numSamples = juce::jlimit ((juce::int64) 1, total - startSample, numSamples);

    // Into the file's own samples, still inside the file.
    const double ratio = outputPerFileSample();
    const auto fileLength = reader->file->lengthInSamples;
    auto s = reader->settings();
    s.start = juce::jlimit ((juce::int64) 0, fileLength - 1, (juce::int64) std::llround ((double) startSample / ratio));
    s.length = juce::jlimit ((juce::int64) 1, fileLength - s.start, (juce::int64) std::llround ((double) numSamples / ratio));
    apply (s);
}

void FileTransportSource::getLoopRange (juce::int64& startSample, juce::int64& numSamples) const
{
    startSample = numSamples = 0;
    if (reader == nullptr)
        return;
    const double ratio = outputPerFileSample();
    const auto s = reader->settings();
    const auto total = getTotalLength();
    startSample = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, total - 1),
                                (juce::int64) std::llround ((double) s.start * ratio));
    numSamples = juce::jlimit ((juce::int64) 0, total - startSample, (juce::int64) std::llround ((double) s.length * ratio));
}

void FileTransportSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const std::lock_guard<std::mutex> hold (preparationLock);
    outputRate = sampleRate;
    juce::AudioTransportSource::prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void FileTransportSource::releaseResources()
{
    const std::lock_guard<std::mutex> hold (preparationLock);
    juce::AudioTransportSource::releaseResources();
}

//==== audio thread: no allocation, no logging, no waiting ====
FileTransportSource::BlockRead FileTransportSource::renderBlock (const juce::AudioSourceChannelInfo& info) noexcept
{
    const std::unique_lock<std::mutex> hold (preparationLock, std::try_to_lock);
    if (! hold.owns_lock())
        return { false, lastPosition };
    BlockRead read;
    read.fileLoaded = getTotalLength() > 0;
    read.position = lastPosition = getCurrentPosition();
    if (read.fileLoaded)
        getNextAudioBlock (info);
    return read;
}

double FileTransportSource::outputPerFileSample() const
{
    return outputRate > 0.0 && fileRate > 0.0 ? outputRate / fileRate : 1.0;
}

void FileTransportSource::apply (LoopSettings s)
{
    const auto old = reader->settings();
    if (buffer == nullptr)
    {
        // Read straight on the audio thread: nothing is buffered, the place playing stays.
        const auto place = juce::jmax ((juce::int64) 0, old.filePlace (reader->countNow()));
        s.offset = 0;
        reader->setSettings (s);
        reader->moveCountTo (place);
        return;
    }
    s.offset = old.offset;
    const auto count = buffer->countPlaying();
    // Everything the buffer may hold, with room for the chunk being read now.
    const juce::int64 span = (juce::int64) readAhead + 8192;
    if (old.sameLoop (s) || (old.straightOver (count, span) && s.straightOver (count, span)))
    {
        reader->setSettings (s);   // what is buffered reads the same under the new settings
        return;
    }

    // Fresh counts past everything buffered, standing for the place playing now. The settings
    // go first: the reader's next chunk already reads the new way.
    const auto place = juce::jmax ((juce::int64) 0, old.filePlace (count));
    const auto fresh = count + span + 8192;
    s.offset = fresh - place;
    reader->setSettings (s);
    buffer->moveCountTo (fresh);
}
