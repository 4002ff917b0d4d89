// The main window's trim-to-new-file job and its record button: file names, the recording
// folder and the engine's recording to file.
// Threads: TrimFileJob::runJob runs on workPool's one thread ("Pool"); everything else here
// runs on the message thread.
#include "VelorinPluginEditor.h"

// Cuts a time range of the loaded audio file into a new file beside it, and starts and stops
// recordings named after the group and the time. trimCurrentAudioFile queues a TrimFileJob, which
// copies blocks from a reader to a writer and, on success, posts the new file's URL to the message
// thread for the window to take up. toggleRecording follows the processor's recording state: a
// stop may load the file just written, while a start needs a recording folder and asks for one
// through requestRecordDir when none is set. lastRecordedFileUrl carries the file's location from
// the start to the stop.
class VelorinAudioProcessorEditor::TrimFileJob : public juce::ThreadPoolJob
{
public:
    // The format manager and the block hook are taken from the window here, on the calling thread.
    // formatManager stays a reference, so its owner must outlive the job.
    TrimFileJob (VelorinAudioProcessorEditor* ownerWindow, const juce::String& path, double startSec,
                 double lengthSec, bool replace)
        : juce::ThreadPoolJob ("TrimFilesJob"), owner (ownerWindow), sourcePath (path), start (startSec),
          length (lengthSec), replaceExisting (replace), formatManager (ownerWindow->processor.getAudioFormatManager()),
          blockHook (ownerWindow->trimBlockHook)
    {
    }

    // Each path returns jobHasFinished, so a trim that fails or is cancelled is not run again.
    // Only a complete copy reaches the window, through the message posted at the end.
    JobStatus runJob() override
    {
        const juce::File source (sourcePath);
        const auto folder = source.getParentDirectory();
        const auto base = source.getFileNameWithoutExtension() + "-trim";
        const auto ext = source.getFileExtension();
        // A free name is picked, so no existing file is overwritten: song.wav gives song-trim.wav,
        // or that name with a number in brackets when it is taken.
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
            // Other source types are written as FLAC, so a free name is looked for again with that
            // ending: song.mp3 gives song-trim.flac.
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
            // A failed createWriterFor leaves the stream with its caller. It is closed before the
            // delete because some platforms refuse to delete an open file.
            stream.reset();
            destination.deleteFile();
            return jobHasFinished;
        }
        stream.release();   // the writer owns it now

        const auto rate = writer->getSampleRate();
        // Seconds become whole samples, with fractions dropped. At 48000 Hz a start of 2.0 s and a
        // length of 1.5 s give first 96000 and total 72000, copied as four blocks of 16384 and a
        // last one of 6464.
        const auto first = (juce::int64) (start * rate);
        const auto total = (juce::int64) (length * rate);
        bool ok = true;
        for (juce::int64 done = 0; done < total && ok;)
        {
            // A stop request is noticed between blocks, so it waits for the block in progress.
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
        // Asked once more because a request made during the last block would otherwise go unseen,
        // the loop having ended.
        if (shouldExit())
            ok = false;
        // Destroying the writer finishes the file and closes its stream, so it must come before
        // the file is deleted or announced.
        writer.reset();
        reader.reset();

        if (! ok)
        {
            destination.deleteFile();
            return jobHasFinished;
        }

        juce::Component::SafePointer<VelorinAudioProcessorEditor> window (owner);
        const juce::URL url (destination);
        // The window's fields are set on the message thread. If the window is gone when the
        // message arrives, the pointer reads null and the result is dropped.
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
    // A selection as long as the whole file leaves nothing to cut, so no job is queued. The pool
    // owns the job and deletes it after the run.
    if (processor.getTransportSource().getLengthInSeconds() > length)
        workPool.addJob (new TrimFileJob (this, source.getFullPathName(), start, length, replaceExisting), true);
}

// The time uses dots between hours, minutes and seconds, since createLegalFileName would drop
// colons and run the digits together.
juce::String VelorinAudioProcessorEditor::recordingFileName (const juce::String& groupName, juce::Time when)
{
    const auto base = groupName.isNotEmpty() ? groupName : juce::String ("QuorvaneSession");
    // Characters a file name cannot hold ("/", ":" and the like) are dropped, so the file
    // always lands inside the recording folder.
    return juce::File::createLegalFileName (base + "_" + when.formatted ("%Y-%m-%d_%H.%M.%S"));
}

/** A local file's path relative to the home folder, else the URL's file name. */
static juce::String shownRecordingPath (const juce::URL& url, bool parentFolder)
{
    if (! url.isLocalFile())
        return url.getFileName();
    auto file = url.getLocalFile();
    if (parentFolder)
        file = file.getParentDirectory();
    return file.getRelativePathFrom (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

void VelorinAudioProcessorEditor::toggleRecording()
{
    // The processor's state decides between stop and start, not the button's toggle state, which
    // is set to match on each path.
    if (processor.isRecordingToFile())
    {
        processor.stopRecordingToFile();
        recordButton->setToggleState (false, juce::dontSendNotification);
        recordButton->setTooltip (TRANS ("Last recorded file: ") + shownRecordingPath (lastRecordedFileUrl, false));
        recordingTimeLabel->setText ("", juce::dontSendNotification);
        if (processor.getRecordFinishOpen())
        {
            loadAudioFromURL (lastRecordedFileUrl);
            if (lastRecordedFileUrl.isLocalFile())
                browseFolder = lastRecordedFileUrl.getLocalFile().getParentDirectory();
            updateLayout();
            resized();
        }
        return;
    }

    auto name = recordingFileName (currentGroupName, recordingClock());
    const auto folder = processor.getDefaultRecordingDirectory();
    if (folder.isEmpty())
    {
        // This press starts no recording, even if a folder is then chosen: the callback passed on
        // is empty, so the button must be pressed again.
        recordButton->setToggleState (false, juce::dontSendNotification);
        requestRecordDir ([] (juce::URL) {});
        return;
    }
    if (folder.isLocalFile())
        folder.getLocalFile().createDirectory();   // a failure is the engine's start to report
    name += ".flac";

    juce::URL written;
    if (processor.startRecordingToFile (folder, name, written))
    {
        lastRecordedFileUrl = written;
        recordButton->setTooltip (processor.getDefaultRecordingOptions() == 1
                                      ? TRANS ("Recording audio to: ") + shownRecordingPath (written, false)
                                      : TRANS ("Recording multi-track audio to: ") + shownRecordingPath (written, true));
        recordingTimeLabel->setText ("", juce::dontSendNotification);
        recordButton->setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        showPopTip (processor.getLastErrorMessage(), 0, recordButton.get());
        recordingTimeLabel->setText ("", juce::dontSendNotification);
        recordButton->setToggleState (false, juce::dontSendNotification);
    }
}

// Calls done only when something was chosen; a cancelled dialog arrives as an empty URL and
// changes no setting.
void VelorinAudioProcessorEditor::requestRecordDir (std::function<void (juce::URL)> done)
{
    // The dialog outlasts this call and the window may be deleted meanwhile, so the callback holds
    // a pointer that then reads null.
    juce::Component::SafePointer<VelorinAudioProcessorEditor> window (this);
    auto chosen = [window, done] (juce::URL u)
    {
        auto* w = window.getComponent();
        if (w == nullptr)
            return;
        if (! u.isEmpty())
        {
            if (u.isLocalFile())
            {
                const auto file = u.getLocalFile();
                // If a file comes back rather than a folder, the folder holding it becomes the
                // recording folder.
                w->processor.setDefaultRecordingDirectory (file.isDirectory() ? u : juce::URL (file.getParentDirectory()));
                w->browseFolder = file;
                w->processor.setLastBrowseDirectory (file.getFullPathName());
            }
            if (done)
                done (u);
        }
        w->fileChooser.reset();
    };

    // When set, this hook takes the place of the dialog and gets the same callback, so the
    // settings are stored the same way.
    if (recordDirChooser)
    {
        recordDirChooser (chosen);
        return;
    }
    // The chooser is kept in a member because it must live until its callback has run.
    fileChooser = std::make_unique<juce::FileChooser> (TRANS ("Choose a location to store recorded files."),
                                                       browseFolder, "", true, false, getTopLevelComponent());
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [chosen] (const juce::FileChooser& chooser)
                              {
                                  // The results are copied first: chosen resets fileChooser, which
                                  // destroys this chooser, so it must not be used afterwards.
                                  const auto urls = chooser.getURLResults();
                                  chosen (urls.isEmpty() ? juce::URL() : urls[0]);
                              });
}
