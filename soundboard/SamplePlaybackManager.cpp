#include "SamplePlaybackManager.h"
#include "SoundboardChannelProcessor.h"

#include <cmath>

namespace
{
// The transport's read-ahead on the channel's reader thread, in samples.
constexpr int readAheadSamples = 65536;
constexpr int maxSampleChannels = 2;
constexpr int positionTimerMs = 50;
constexpr double reportThresholdSeconds = 1e-4;
} // namespace

SamplePlaybackManager::SamplePlaybackManager (std::shared_ptr<SoundSample> sampleToPlay, SoundboardChannelProcessor& owningChannel)
    : sample (std::move (sampleToPlay)), owner (&owningChannel)
{
    jassert (sample != nullptr);
    formatManager.registerBasicFormats();
    transportSource.addChangeListener (this);
}

SamplePlaybackManager::~SamplePlaybackManager()
{
    stopTimer();
    transportSource.removeChangeListener (this);
    listeners.clear();
    // Never destroyed while a mixer input: the channel's table and its destructor see to it.
    transportSource.setSource (nullptr);
    readerSource.reset();
}

bool SamplePlaybackManager::openFile (juce::TimeSliceThread& readThread)
{
    // Only a local file is opened: a sample's URL from a file made elsewhere must not make this
    // program open a network stream.
    if (! sample->fileURL.isLocalFile())
        return false;

    const auto file = sample->fileURL.getLocalFile();
    if (! file.existsAsFile())
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels == 0)
        return false;

    sourceSampleRate = reader->sampleRate;
    readerSource = std::make_unique<SampleReaderSource> (reader.release(), true);
    transportSource.setSource (readerSource.get(), readAheadSamples, &readThread, sourceSampleRate, maxSampleChannels);
    // On the reader: the framework's transport does not pass looping on to its source.
    readerSource->setLooping (sample->endPlaybackBehaviour == SoundSample::LoopAtEnd);
    transportSource.setGain (std::isfinite (sample->gain) ? sample->gain : 1.0f);
    loaded = true;
    return true;
}

void SamplePlaybackManager::play()
{
    if (owner == nullptr || ! loaded)
        return;
    transportSource.start();
    startTimer (positionTimerMs);
    stopRequested = false;
}

void SamplePlaybackManager::unload()
{
    stopTimer();
    stopRequested = true;
    if (transportSource.isPlaying())
        transportSource.stop();          // posts the stop notice
    else
        transportSource.sendChangeMessage();   // loaded but not playing: it leaves all the same
    sample->lastPlaybackPosition = getPosition();
    reportPlaybackPosition();
}

void SamplePlaybackManager::setLooping (bool shouldLoop)
{
    if (readerSource != nullptr)
        readerSource->setLooping (shouldLoop);
}

void SamplePlaybackManager::startAt (double seconds)
{
    // In seconds: the unprepared transport converts positions through its default rate
    // (44.1 kHz), and setPosition goes through it both ways.
    if (loaded && transportSampleRate.load() <= 0.0 && std::isfinite (seconds) && seconds > 0.0)
        transportSource.setPosition (seconds);
}

void SamplePlaybackManager::seek (double seconds)
{
    if (transportSampleRate.load() > 0.0 && std::isfinite (seconds))
        transportSource.setPosition (juce::jmax (0.0, seconds));
    reportPlaybackPosition();
}

double SamplePlaybackManager::getPosition() const
{
    return transportSampleRate.load() > 0.0 ? transportSource.getCurrentPosition() : 0.0;
}

double SamplePlaybackManager::getLength() const
{
    return transportSampleRate.load() > 0.0 ? transportSource.getLengthInSeconds() : 0.0;
}

void SamplePlaybackManager::addPlaybackPositionListener (PlaybackPositionListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void SamplePlaybackManager::removePlaybackPositionListener (PlaybackPositionListener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

void SamplePlaybackManager::reportPlaybackPosition()
{
    const double position = getPosition();
    if (std::abs (position - lastReportedPosition) <= reportThresholdSeconds)
        return;

    // Last registered first; a listener may remove itself (or another) meanwhile.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->onPlaybackPositionChanged (this);
    lastReportedPosition = position;
}

void SamplePlaybackManager::timerCallback()
{
    reportPlaybackPosition();
}

void SamplePlaybackManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (owner == nullptr)
        return;

    // Kept alive to the end of this call, also when the table (or a listener) lets go of it.
    const auto self = weak_from_this().lock();

    // 1. Stopped at its end (or never prepared): the next start is from the beginning, also
    //    for Continue.
    if (! transportSource.isPlaying() && (transportSampleRate.load() <= 0.0 || getPosition() >= getLength()))
    {
        seek (0.0);
        sample->lastPlaybackPosition = 0.0;
        reportPlaybackPosition();
    }

    // 2. A start, or a restart that overtook a stop.
    if (transportSource.isPlaying())
        return;

    // 3.
    if (sample->replayBehaviour == SoundSample::Replay)
        seek (0.0);

    // 4. Only a sample that stopped by itself tells its listeners.
    if (! stopRequested)
    {
        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners.getUnchecked (i)->onPlaybackFinished (this);
        if (owner == nullptr)   // a listener destroyed the channel's engine meanwhile
            return;
    }

    // 5.-6. Out of the mixer, out of the table. Only this manager's own entry goes: a listener
    //       may have loaded the sample again meanwhile, which reuses this entry.
    if (transportSource.isPlaying())
        return;
    owner->removeTransport (*this);
    const auto entry = owner->playbackManagers.find (sample.get());
    if (entry != owner->playbackManagers.end() && entry->second.get() == this)
        owner->playbackManagers.erase (entry);
}

void SamplePlaybackManager::detachFromChannel()
{
    stopTimer();
    owner = nullptr;
    transportSource.setSource (nullptr);
    readerSource.reset();
    loaded = false;
}
