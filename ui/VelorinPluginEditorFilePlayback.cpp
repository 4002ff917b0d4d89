// VelorinAudioProcessorEditor: file playback — loading and showing a file, the file buttons'
// actions, the file menu, revealing a file or the recording folder, dropped files.
#include "VelorinPluginEditor.h"

#include "SoundSample.h"
#include "TeskUtility.h"

//==============================================================================
bool VelorinAudioProcessorEditor::updateTransportWithURL (const juce::URL& url)
{
    // Stored before anything else, because updateTransportState and the layout both read
    // currentFileUrl to decide whether the file area shows.
    currentFileUrl = url;
    const bool loaded = ! url.isEmpty();
    if (loaded)
    {
        // updateLayout only refills the boxes, and resized then lays them out, so the order
        // matters. An empty URL skips both, and the dismiss button's branch does them itself.
        updateLayout();
        resized();
    }
    updateTransportState();

    // The waveform shows the file from its start, the selection and loop over all of it.
    auto& view = *waveformView;
    if (! loaded)
        view.thumbnail.clear();   // nothing to read
    else if (url.isLocalFile())
        view.thumbnail.setSource (new juce::FileInputSource (url.getLocalFile()));
    else
        view.thumbnail.setSource (new juce::URLInputSource (url));
    const double length = juce::jmax (0.0, view.thumbnailLength());
    // The limits go first, since a scroll bar keeps its visible range within them.
    view.scrollbar.setRangeLimits (0.0, length);
    view.setRange ({ 0.0, length });
    view.playheadMarker.setVisible (true);
    view.loopMarker.setVisible (processor.getTransportSource().isLooping());
    view.lengthLabel.setText (TeskUtility::durationToString (view.fileLength()), juce::dontSendNotification);
    // Both ends of the selection must be in place before setLoopFromSelection, or the loop would
    // take over the previous file's selection.
    view.selectionStart = 0.0;
    view.selectionEnd = view.fileLength();
    view.setLoopFromSelection();
    view.fileNameLabel.setText (url.getFileName().isNotEmpty() ? url.getLocalFile().getFileNameWithoutExtension() : juce::String(),
                                juce::dontSendNotification);
    view.positionLabel.setText (TeskUtility::durationToString (view.playbackPosition()), juce::dontSendNotification);

    commandManager.commandStatusChanged();
    // True means that a URL was given, not that its audio could be read; loadAudioFromURL tracks
    // that separately.
    return loaded;
}

void VelorinAudioProcessorEditor::updateTransportState()
{
    // This one test stands for all the controls below, which are used unchecked, so they must
    // exist whenever playButton does.
    if (playButton == nullptr)
        return;
    const bool visible = ! currentFileUrl.isEmpty();
    // Visibility follows the URL alone, so a file that couldn't be read still has its dismiss
    // button. The casts give the list a single element type.
    for (juce::Component* c : { (juce::Component*) playButton.get(), (juce::Component*) loopButton.get(),
                                (juce::Component*) skipBackButton.get(), (juce::Component*) dismissFileButton.get(),
                                (juce::Component*) waveformView.get(), (juce::Component*) playbackLevelSlider.get(),
                                (juce::Component*) fileSendButton.get(), (juce::Component*) fileMenuButton.get(),
                                (juce::Component*) fileAreaBackground.get() })
        c->setVisible (visible);
    // No notification here or for the slider: showing the current state must not act like a click
    // or a drag.
    playButton->setToggleState (processor.getTransportSource().isPlaying(), juce::dontSendNotification);
    playbackLevelSlider->setValue (processor.getFilePlaybackGain(), juce::dontSendNotification);
}

bool VelorinAudioProcessorEditor::loadAudioFromURL (const juce::URL& url)
{
    const bool read = processor.loadURLIntoTransport (url);
    // The loop button's state carries over to the new file. It is applied before
    // updateTransportWithURL, which reads isLooping to show or hide the loop marker.
    if (read)
        processor.getTransportSource().setLooping (loopButton->getToggleState());
    const bool shown = updateTransportWithURL (url);
    // Linux reads no .m4a or .caf, say: the file stays shown, and the user learns why it is silent.
    if (shown && ! read)
        showPopTip (TRANS ("Couldn't read this audio file"), 3000, loadFileButton.get());
    return shown;
}

void VelorinAudioProcessorEditor::openFileBrowser()
{
    if (browseFolder == juce::File())
        browseFolder = juce::File (processor.getLastBrowseDirectory());

    // The choice arrives later, when the editor may already be gone; the safe pointer is null by
    // then and the callback does nothing.
    juce::Component::SafePointer<VelorinAudioProcessorEditor> window (this);
    auto chosen = [window] (juce::URL url)
    {
        auto* w = window.getComponent();
        if (w == nullptr)
            return;
        // Released on cancel as well, because fileButtonClicked opens no new chooser while this
        // one is set.
        w->fileChooser.reset();
        if (url.isEmpty())
            return;   // cancelled
        if (url.isLocalFile())
        {
            // Only a local file has a folder to start from next time; the processor keeps it
            // beyond this editor's life.
            w->browseFolder = url.getLocalFile().getParentDirectory();
            w->processor.setLastBrowseDirectory (w->browseFolder.getFullPathName());
        }
        w->loadAudioFromURL (url);
    };
    // A chooser function, when set, replaces the dialog and gets the same callback, so an empty
    // URL from it also counts as cancelled.
    if (audioFileChooser)
    {
        audioFileChooser (std::move (chosen));
        return;
    }

    // Held in a member because launchAsync returns at once and the dialog needs its chooser until
    // the answer comes.
    fileChooser = std::make_unique<juce::FileChooser> (TRANS ("Choose an audio file to open..."), browseFolder,
                                                       "*.wav;*.flac;*.aif;*.ogg;*.mp3;*.m4a;*.caf", true, false,
                                                       getTopLevelComponent());
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [chosen] (const juce::FileChooser& chooser)
                              {
                                  // A copy, since calling chosen destroys the chooser that owns
                                  // the results.
                                  const auto urls = chooser.getURLResults();
                                  chosen (urls.isEmpty() ? juce::URL() : urls[0]);
                              });
}

//==============================================================================
bool VelorinAudioProcessorEditor::hasFileToReveal() const
{
    // The framework's file name of a URL: its text after the last "/", or all of it.
    return currentFileUrl.getFileName().isNotEmpty();
}

void VelorinAudioProcessorEditor::revealInFileBrowser (const juce::File& fileOrFolder)
{
    // The desktop's handler opens the folder; no shell ever sees the path (a recording folder
    // can come from a setup file).
    const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
    // A file is revealed by opening its parent: /music/take.wav opens /music. A path that no
    // longer exists is no directory either, so its parent is opened too.
    ExternalOpener::getInstance()->open (folder.getFullPathName());
}

void VelorinAudioProcessorEditor::revealCurrentFileOrRecordingFolder()
{
    if (hasFileToReveal())
    {
        revealInFileBrowser (currentFileUrl.getLocalFile());
        return;
    }
    // The fallback is stored, so the next openFileBrowser starts in the recording folder instead
    // of asking for the last browsed one.
    if (browseFolder == juce::File())
        browseFolder = processor.getDefaultRecordingDirectory().getLocalFile();
    revealInFileBrowser (browseFolder);
}

void VelorinAudioProcessorEditor::showFilePopupMenu (juce::Component* anchor)
{
    if (anchor == nullptr)
        return;
    juce::Array<GenericItemChooserItem> items;
    // The order is the contract with fileMenuItemChosen, which acts on the index: 0 trims, 1
    // reveals.
    items.add (GenericItemChooserItem (TRANS ("Trim to New")));
    items.add (GenericItemChooserItem (TRANS ("Reveal File")));

    // The anchor's bounds are relative to its parent, while the call-out, a child of this editor,
    // needs them in the editor's coordinates.
    const auto area = getLocalArea (anchor->getParentComponent(), anchor->getBounds());
    auto chooser = std::make_unique<GenericItemChooser> (items, fileMenuChooserTag);
    // Set up before the move below, which hands the chooser to the call-out and leaves this
    // pointer null.
    chooser->dismissOnSelect = true;
    chooser->addListener (this);
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (chooser), area, this);
    // A click outside only closes the menu and doesn't also press the control under it.
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    box.grabKeyboardFocus();
}

void VelorinAudioProcessorEditor::fileMenuItemChosen (int index)
{
    // Passes a start and a length: a selection from 2.0 to 5.5 seconds gives 2.0 and 3.5.
    if (index == 0)
        trimCurrentAudioFile (false, waveformView->selectionStart, waveformView->selectionEnd - waveformView->selectionStart);
    else if (index == 1 && hasFileToReveal())
        revealInFileBrowser (currentFileUrl.getLocalFile());
}

void VelorinAudioProcessorEditor::fileButtonClicked (juce::Button* button)
{
    auto& transport = processor.getTransportSource();
    if (button == loadFileButton.get())
    {
        if (fileChooser != nullptr)
            return;   // one chooser at a time
        // Ctrl on Windows and Linux, Command on macOS.
        if (juce::ModifierKeys::currentModifiers.isCommandDown())
            revealCurrentFileOrRecordingFolder();
        else
            openFileBrowser();
    }
    else if (button == playButton.get())
    {
        if (playButton->getToggleState())
            transport.start();
        else
            transport.stop();
        commandManager.commandStatusChanged();
    }
    else if (button == skipBackButton.get())
    {
        if (transport.getLengthInSeconds() > 0.0)
            transport.setPosition (0.0);
        waveformView->updateState();
    }
    else if (button == loopButton.get())
    {
        if (loopButton->getToggleState())
        {
            juce::int64 start = 0, length = 0;
            transport.getLoopRange (start, length);
            // With 480000 samples in the file, a loop range of 96000 counts as drawn and is kept.
            // A length of 0 or 480000 means no part was picked, so the loop and the selection are
            // set to the whole file.
            if (length != 0 && length != transport.getTotalLength())
                waveformView->setLoopFromSelection();   // a drawn selection is the loop
            else
            {
                transport.setLoopRange (0, transport.getTotalLength());
                waveformView->updateSelectionFromLoop();
            }
        }
        // Switched on only after the range is set, so playback doesn't loop over an old one.
        // Switching off leaves the range as it is.
        transport.setLooping (loopButton->getToggleState());
        waveformView->updateState();
        commandManager.commandStatusChanged();
    }
    else if (button == dismissFileButton.get())
    {
        transport.stop();
        // The empty URL clears the waveform and hides the controls without a message.
        loadAudioFromURL (juce::URL());
        // Needed here because updateTransportWithURL lays out only for a non-empty URL. Coming
        // after the load, it finds currentFileUrl empty and lets the file area shrink to nothing
        // in a short window.
        updateLayout();
        resized();
    }
    else if (button == fileMenuButton.get())
        showFilePopupMenu (fileMenuButton.get());
}

//==============================================================================
void VelorinAudioProcessorEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDropHighlight->setVisible (true);
}

void VelorinAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    fileDropHighlight->setVisible (false);
}

void VelorinAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // The drop ends the drag, so the highlight goes before the early return for an empty list.
    fileDropHighlight->setVisible (false);
    if (files.isEmpty())
        return;
    // Only the first; no check that it exists (a file that can't be read says so).
    const auto& path = files[0];
    // juce::File expects an absolute path, so a relative one is resolved first: take.wav dropped
    // with /music as working directory becomes /music/take.wav.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                        : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    loadAudioFromURL (juce::URL (file));
}

void VelorinAudioProcessorEditor::playSampleInFilePlayback (const std::shared_ptr<SoundSample>& sample)
{
    // Returning here keeps the current file; passing the empty URL on would dismiss it.
    if (sample == nullptr || sample->fileURL.isEmpty())
        return;
    // Loads and shows the sample but doesn't start the transport.
    loadAudioFromURL (sample->fileURL);
    updateLayout();
    resized();
}
