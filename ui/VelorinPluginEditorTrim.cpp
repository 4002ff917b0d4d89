// The main window's trim-to-new-file job and its record button: file names, the recording
// folder and the engine's recording to file.
// Threads: TrimFileJob::runJob runs on workPool's one thread ("Pool"); everything else here
// runs on the message thread.
#include "VelorinPluginEditor.h"

class VelorinAudioProcessorEditor::TrimFileJob : public juce::ThreadPoolJob
{
public:
    TrimFileJob (VelorinAudioProcessorEditor* ownerWindow, const juce::String& path, double startSec,
                 double lengthSec, bool replace)
        : juce::ThreadPoolJob ("TrimFilesJob"), owner (ownerWindow), sourcePath (path), start (startSec),
          length (lengthSec), replaceExisting (replace), formatManager (ownerWindow->processor.getAudioFormatManager()),
          blockHook (ownerWindow->trimBlockHook)
    {
    }

    JobStatus runJob() override
    {
        const juce::File source (sourcePath);
        const auto folder = source.getParentDirectory();
        const auto base = source.getFileNameWithoutExtension() + "-trim";
        const auto ext = source.getFileExtension();
        auto destination = folder.getNonexistentChildFile (base, ext, true);

        std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (source));
        if (reader == nullptr)
            return jobHasFinished;

        std::unique_ptr<juce::AudioFormat> format;
        int quality = 0;
        const auto lowerExt = ext.toLowerCase();
        if (lowerExt == ".wav")
            format = std::make_unique<juce::WavAudioFormat>();
        else if (lowerExt == ".ogg")
        {
            format = std::make_unique<juce::OggVorbisAudioFormat>();
            quality = 8;
        }
        else
        {
            format = std::make_unique<juce::FlacAudioFormat>();
            if (lowerExt != ".flac")
                destination = folder.getNonexistentChildFile (destination.getFileNameWithoutExtension(), ".flac", true);
        }

        auto stream = std::make_unique<juce::FileOutputStream> (destination, 32768);
        if (! stream->openedOk())
            return jobHasFinished;

        // From here on the new file exists: any way out but the finished copy removes it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), reader->sampleRate, reader->numChannels, 16, {}, quality));
        if (writer == nullptr)
        {
            stream.reset();
            destination.deleteFile();
            return jobHasFinished;
        }
        stream.release();   // the writer owns it now

        const auto rate = writer->getSampleRate();
        const auto first = (juce::int64) (start * rate);
        const auto total = (juce::int64) (length * rate);
        bool ok = true;
        for (juce::int64 done = 0; done < total && ok;)
        {
            if (shouldExit())
            {
                ok = false;
                break;
            }
            if (blockHook)
                blockHook();
            const auto count = (int) std::min<juce::int64> (blockSize, total - done);
            ok = writer->writeFromAudioReader (*reader, first + done, count);
            done += count;
        }
        if (shouldExit())
            ok = false;
        writer.reset();
        reader.reset();

        if (! ok)
        {
            destination.deleteFile();
            return jobHasFinished;
        }

        juce::Component::SafePointer<VelorinAudioProcessorEditor> window (owner);
        const juce::URL url (destination);
        juce::MessageManager::callAsync ([window, url]
        {
            if (auto* w = window.getComponent())
            {
                w->currentFileUrl = url;
                w->trimResultReady = true;
                w->triggerAsyncUpdate();
            }
        });
        return jobHasFinished;
    }

private:
    static constexpr int blockSize = 16384;
    VelorinAudioProcessorEditor* owner;
    juce::String sourcePath;
    double start, length;
    bool replaceExisting;
    juce::AudioFormatManager& formatManager;
    std::function<void()> blockHook;
};

void VelorinAudioProcessorEditor::trimCurrentAudioFile (bool replaceExisting, double start, double length)
{
    if (currentFileUrl.getFileName().isEmpty())
        return;
    const auto source = currentFileUrl.getLocalFile();
    if (processor.getTransportSource().getLengthInSeconds() > length)
        workPool.addJob (new TrimFileJob (this, source.getFullPathName(), start, length, replaceExisting), true);
}
