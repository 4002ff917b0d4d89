// VelorinAudioProcessor: recording the mix, oneself and every peer to audio files, and loading
// an audio file into the playback transport.
//
// Threads: start, stop and loading on the message thread. The files are written on "Recording
// Thread" by the framework's threaded writers; the audio thread only copies blocks into them,
// while it holds writerLock, which it only tries (start and stop take it to publish or withdraw
// writers, so a writer is never swapped during a write and is deleted only after it left).
#include "RemotePeer.h"
#include "VelorinPluginProcessor.h"
#include "SystemThreadName.h"

namespace
{
constexpr int writerBufferSamples = 32768;
constexpr int streamBufferBytes = 32768;

/** The format a recording is written in: the framework's format object, its extension, the
    quality option index and whether FLAC was asked for explicitly. */
struct ChosenFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    juce::String extension;
    int quality = 0;
    bool explicitFlac = false;
};

ChosenFormat wavFormat()
{
    return { std::make_unique<juce::WavAudioFormat>(), ".wav", 0, false };
}
} // namespace

//==============================================================================

bool VelorinAudioProcessor::openRecordingWriter (const juce::File& file, juce::AudioFormat& format, int channels, int quality,
                                                 std::unique_ptr<Writer>& into)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
    if (! stream->openedOk())
        return false;
    const int bits = defaultRecordingBitsPerSample;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), getSampleRate(), (unsigned int) juce::jmax (1, channels), bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();   // the writer owns it now
    into = std::make_unique<Writer> (writer.release(), *recordingThread, writerBufferSamples);
    return true;
}

bool VelorinAudioProcessor::startRecordingToFile (const juce::URL& folder, const juce::String& fileName, juce::URL& outMainFile,
                                                  unsigned int, RecordFileFormat)
{
    // 1. The thread that writes the files, made once; any recording in progress ends first.
    if (recordingThread == nullptr)
    {
        recordingThread = std::make_unique<NamedTimeSliceThread> ("Recording Thread", "Recording");
        recordingThread->startThread();
    }
    stopRecordingToFile();

    const bool ok = startRecording (folder, fileName, outMainFile);
    sendRemotePeerInfoUpdate (-1, nullptr);   // the peers learn that we record (or not)
    return ok;
}

bool VelorinAudioProcessor::startRecording (const juce::URL& folder, const juce::String& fileName, juce::URL& outMainFile)
{
    // 2.-4.
    if (! (getSampleRate() > 0.0))
        return false;
    const unsigned int options = (unsigned int) defaultRecordingOptions;
    const int formatCode = defaultRecordingFormat;
    auto base = juce::File::createFileWithoutCheckingPath ("/" + juce::File::createLegalFileName (fileName));
    const int mainIns = getBus (true, 0) != nullptr ? getMainBusNumInputChannels() : 0;
    const int channels = mainIns > 0 ? mainIns : 2;

    // 5. The format.
    ChosenFormat chosen;
    switch (formatCode)
    {
        case FileFormatFLAC:
            if (channels > 8)
                chosen = wavFormat();   // FLAC holds at most 8 channels: the name says WAV too
            else
                chosen = { std::make_unique<juce::FlacAudioFormat>(), ".flac", 0, true };
            break;
        case FileFormatWAV:
            chosen = wavFormat();
            break;
        case FileFormatOGG:
            chosen = { std::make_unique<juce::OggVorbisAudioFormat>(), ".ogg", 8, false };
            break;
        case FileFormatAuto:
        {
            const auto ext = base.getFileExtension().toLowerCase();
            if (ext == ".flac")
                chosen = { std::make_unique<juce::FlacAudioFormat>(), ".flac", 0, false };
            else if (ext == ".wav")
                chosen = wavFormat();
            else if (ext == ".ogg")
                chosen = { std::make_unique<juce::OggVorbisAudioFormat>(), ".ogg", 8, false };
            break;
        }
        default:
            break;
    }
    if (chosen.format == nullptr)
    {
        lastErrorMessage = TRANS ("Could not find format for filename");
        return false;
    }
    // A file asked for as FLAC but written as WAV (too many channels) is not named ".flac",
    // where readers would take it for FLAC and fail.
    if (formatCode == FileFormatFLAC && ! chosen.explicitFlac && base.hasFileExtension ("flac"))
        base = base.withFileExtension (chosen.extension);

    std::unique_ptr<Writer> mix, mixMinus;
    std::vector<std::unique_ptr<Writer>> self;
    std::vector<int> selfChannels;
    struct PeerFile
    {
        RemotePeer* peer;
        std::unique_ptr<Writer> writer;
        int channels;
    };
    std::vector<PeerFile> peerFiles;
    juce::Array<std::pair<juce::File, juce::File>> renames;   // temporary file → its target

    if (options == 1)
    {
        // 6. The full mix alone, into the named file. An earlier file of that name is replaced
        // only once the new recording is complete: until then it is written beside it.
        if (! folder.isLocalFile())
        {
            lastErrorMessage = TRANS ("Error creating output file: ") + folder.getChildURL (base.getFileName()).toString (false);
            return false;
        }
        const auto target = folder.getLocalFile().getChildFile (base.getFileName());
        auto file = target;
        if (target.exists())
        {
            file = target.getSiblingFile ("." + target.getFileNameWithoutExtension() + ".recording" + target.getFileExtension())
                         .getNonexistentSibling (false);
            renames.add ({ file, target });
        }
        if (! file.getParentDirectory().isDirectory())
        {
            lastErrorMessage = TRANS ("Error creating output file: ") + juce::URL (target).toString (false);
            return false;
        }
        auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
        if (! stream->openedOk())
        {
            lastErrorMessage = TRANS ("Error creating output file: ") + juce::URL (target).toString (false);
            return false;
        }
        stream.reset();
        if (! openRecordingWriter (file, *chosen.format, channels, chosen.quality, mix))
        {
            file.deleteFile();
            lastErrorMessage = TRANS ("Error creating writer for ") + juce::URL (target).toString (false);
            return false;
        }
        outMainFile = juce::URL (target);
    }
    else
    {
        // 7. A take folder of files.
        juce::File takeFolder;
        if (folder.isLocalFile())
        {
            takeFolder = folder.getLocalFile().getChildFile (base.getFileNameWithoutExtension()).getNonexistentSibling (false);
            if (! takeFolder.createDirectory())
                takeFolder = juce::File();
        }
        if (takeFolder == juce::File())
        {
            lastErrorMessage = TRANS ("Error creating directory for recording: ")
                             + folder.getChildURL (base.getFileNameWithoutExtension()).toString (false);
            return false;
        }
        const auto stem = base.getFileNameWithoutExtension();
        auto open = [&] (const juce::String& name, juce::AudioFormat& format, int count, int quality,
                         std::unique_ptr<Writer>& into) {
            const auto file = takeFolder.getChildFile (juce::File::createLegalFileName (name)).getNonexistentSibling (false);
            if (! openRecordingWriter (file, format, count, quality, into))
            {
                file.deleteFile();
                return false;
            }
            return true;
        };
        auto fileOf = [&] (const juce::String& name) { return takeFolder.getChildFile (juce::File::createLegalFileName (name)); };

        if ((options & 4) != 0 && open (stem + "-MIXMINUS" + chosen.extension, *chosen.format, channels, chosen.quality, mixMinus))
            outMainFile = juce::URL (fileOf (stem + "-MIXMINUS" + chosen.extension));
        if ((options & 2) != 0)
        {
            const int groups = juce::jlimit (0, maxInputGroups, inputChannelGroupCount.load());
            for (int i = 0; i < groups; ++i)
            {
                const auto& g = inputChannelGroups[i].params;
                const auto name = g.name.isNotEmpty() ? stem + "-SELF-" + g.name + chosen.extension : stem + "-SELF" + chosen.extension;
                std::unique_ptr<Writer> w;
                if (open (name, *chosen.format, g.numChannels, chosen.quality, w))
                    outMainFile = juce::URL (fileOf (name));
                // A row whose file could not be opened keeps its place (and records nothing).
                self.push_back (std::move (w));
                selfChannels.push_back (g.numChannels);
            }
        }
        if ((options & 1) != 0 && open (stem + "-MIX" + chosen.extension, *chosen.format, channels, chosen.quality, mix))
            outMainFile = juce::URL (fileOf (stem + "-MIX" + chosen.extension));
        if ((options & 8) != 0)
        {
            const CoreReadLock read (coreLock);
            for (auto& p : remotePeers)
            {
                const int peerChannels = p->recvChannels.load() > 0 ? p->recvChannels.load() : 2;
                juce::String user;
                {
                    const std::lock_guard<std::mutex> hold (p->stateLock);
                    user = p->userName.isNotEmpty() ? p->userName : p->endpoint->ipaddr;
                }
                auto wav = wavFormat();
                const bool useWav = peerChannels >= 9 && chosen.explicitFlac;
                auto& format = useWav ? *wav.format : *chosen.format;
                const auto& ext = useWav ? wav.extension : chosen.extension;
                std::unique_ptr<Writer> w;
                if (open (stem + "-" + user + ext, format, peerChannels, useWav ? 0 : chosen.quality, w))
                    peerFiles.push_back ({ p.get(), std::move (w), peerChannels });
            }
        }

        bool any = mix != nullptr || mixMinus != nullptr || ! peerFiles.empty();
        for (auto& w : self)
            any = any || w != nullptr;
        if (! any)
            return false;
    }

    // 8. Publish the writers to the audio thread, which only tries this lock.
    bool local = false;
    {
        const std::lock_guard<std::mutex> hold (writerLock);
        recordedSamples = 0;
        recordingChannels = channels;
        mixWriter = std::move (mix);
        mixMinusWriter = std::move (mixMinus);
        for (int i = 0; i < maxInputGroups; ++i)
        {
            selfWriters[i].reset();
            selfWriterChannels[i] = 0;
        }
        for (size_t i = 0; i < self.size() && i < (size_t) maxInputGroups; ++i)
        {
            selfWriters[i] = std::move (self[i]);
            selfWriterChannels[i] = selfChannels[i];
        }
        local = mixWriter != nullptr || mixMinusWriter != nullptr;
        for (auto& w : selfWriters)
            local = local || w != nullptr;
        pendingRecordingRenames = renames;
        localWritersActive = local;
    }
    {
        // The peers' writers: each published under the read side (the peer cannot go) and the
        // writers' lock (the audio thread is not writing).
        const CoreReadLock read (coreLock);
        const std::lock_guard<std::mutex> hold (writerLock);
        for (auto& f : peerFiles)
            for (auto& p : remotePeers)
                if (p.get() == f.peer)
                {
                    p->userWriterChannels = f.channels;
                    p->userWriter = std::move (f.writer);
                }
        recordingToFile = local || ! peerFiles.empty();
    }
    return true;
}

void VelorinAudioProcessor::stopRecordingToFile()
{
    // 1. Withdraw every writer from the audio thread.
    std::unique_ptr<Writer> mix, mixMinus;
    std::vector<std::unique_ptr<Writer>> detached;
    juce::Array<std::pair<juce::File, juce::File>> renames;
    {
        const CoreReadLock read (coreLock);
        const std::lock_guard<std::mutex> hold (writerLock);
        localWritersActive = false;
        recordingToFile = false;
        mix = std::move (mixWriter);
        mixMinus = std::move (mixMinusWriter);
        for (int i = maxInputGroups; --i >= 0;)
            if (selfWriters[i] != nullptr)
                detached.push_back (std::move (selfWriters[i]));
        for (auto& p : remotePeers)
            if (p->userWriter != nullptr)
                detached.push_back (std::move (p->userWriter));
        renames.swapWith (pendingRecordingRenames);
    }

    // 2. Deleting a writer writes out what it still holds and closes its file.
    const bool wasRecording = mix != nullptr || mixMinus != nullptr || ! detached.empty();
    mix.reset();
    detached.clear();
    mixMinus.reset();

    // A file that replaces an earlier one takes its place now that it is complete.
    for (const auto& [temporary, target] : renames)
        if (temporary.existsAsFile())
            temporary.moveFileTo (target);

    // 3.
    if (wasRecording)
        sendRemotePeerInfoUpdate (-1, nullptr);
}

//==============================================================================
// File playback

bool VelorinAudioProcessor::loadURLIntoTransport (const juce::URL& url)
{
    if (! fileReaderThread.isThreadRunning())
        fileReaderThread.startThread();

    // The transport lets the audio thread go before its source is detached; only then is the
    // reader freed.
    transportSource.stop();
    transportSource.setReader (nullptr, nullptr, 0);
    filePlaybackChannels = 0;
    currentTransportURL = juce::URL();

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (url.isLocalFile())
    {
        reader.reset (formatManager.createReaderFor (url.getLocalFile()));
    }
    else
    {
        // A remote file is opened with a time limit, so a dead host cannot hold the caller.
        auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                 .withConnectionTimeoutMs (remoteOpenTimeoutMs)
                                                 .withNumRedirectsToFollow (5));
        if (stream != nullptr)
        {
            const auto start = stream->getPosition();
            for (int i = 0; i < formatManager.getNumKnownFormats() && reader == nullptr; ++i)
            {
                reader.reset (formatManager.getKnownFormat (i)->createReaderFor (stream.get(), false));
                if (reader != nullptr)
                    stream.release();   // the reader owns it now
                else
                    stream->setPosition (start);
            }
        }
    }
    if (reader == nullptr || reader->numChannels == 0 || ! (reader->sampleRate > 0.0))
        return false;

    currentTransportURL = url;
    const int channels = (int) reader->numChannels;
    filePlaybackChannels = juce::jmin (channels, (int) maxFileChannels);
    transportSource.prepareToPlay (juce::jmax (1, currentSamplesPerBlock.load()), getSampleRate() > 0.0 ? getSampleRate() : 48000.0);
    transportSource.setReader (std::move (reader), &fileReaderThread, 65536);
    return true;
}
