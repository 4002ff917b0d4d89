// OptionsView's RECORDING page: its controls, their read-back and handlers, and the folder
// chooser for new recordings. Every change is stored in the engine at once; the engine uses the
// values when the main window starts a recording.
#include "OptionsView.h"

namespace
{
/** The recorded-file bits of the engine's recording options. */
constexpr int recordFullMix = 1, recordSelf = 2, recordFullMixMinusSelf = 4, recordEachUser = 8;

// updateLayout sets the justification of these labels again, so a change of alignment must be made
// there as well.
void setUpLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (14.0f));
    label.setJustificationType (justification);
}
} // namespace

// Gives the controls their texts, listeners and parent, but no bounds and, apart from the
// metronome toggle, no engine values. updateLayout and resized place them, and
// updateRecordingState fills them in.
void OptionsView::createRecordingControls()
{
    setUpLabel (recLocationLabel, TRANS ("Record Location:"), juce::Justification::centredRight);
    setUpLabel (recFormatLabel, TRANS ("Audio File Format:"), juce::Justification::centredRight);
    setUpLabel (recFilesLabel, TRANS ("Record feature creates the following files:"), juce::Justification::centredLeft);

    recLocationButton.setName ("fileloc");
    recLocationButton.setLookAndFeel (&bigTextLookAndFeel);
    recLocationButton.addListener (this);

    // The second argument is the ident that comes back in recordingChoiceSelected and that
    // setSelectedId looks for. Items can therefore be reordered freely, as long as each keeps its
    // engine constant.
    recFormatChoice.addItem (TRANS ("FLAC"), VelorinAudioProcessor::FileFormatFLAC);
    recFormatChoice.addItem (TRANS ("WAV"), VelorinAudioProcessor::FileFormatWAV);
    recFormatChoice.addItem (TRANS ("OGG"), VelorinAudioProcessor::FileFormatOGG);
    recFormatChoice.setSelectedItemIndex (-1);   // nothing chosen until the engine's format is loaded
    recFormatChoice.addChoiceButtonListener (this);

    // The ident is the bit depth itself, so picking the second item stores 24 without any table.
    recBitsChoice.addItem (TRANS ("16 bit"), 16);
    recBitsChoice.addItem (TRANS ("24 bit"), 24);
    recBitsChoice.setSelectedItemIndex (-1);
    recBitsChoice.addChoiceButtonListener (this);

    const std::pair<juce::ToggleButton*, const char*> toggles[] = {
        { &recMixButton, "Full Mix" },
        { &recMixMinusButton, "Full Mix without yourself" },
        { &recSelfButton, "Yourself" },
        { &recOthersButton, "Each Connected User" },
        { &metRecordedButton, "Metronome output recorded in full mix" },
        { &recSelfPostFxButton, "Record yourself including input FX" },
        { &recSilentSelfMuteButton, "Silence self recording when input is muted" },
        { &recFinishOpenButton, "Open finished recording for playback" },
    };
    for (const auto& [toggle, text] : toggles)
    {
        // The English literal is also the translation key: rewording it in the table above loses
        // its translations until the language files follow.
        toggle->setButtonText (TRANS (text));
        if (toggle != &metRecordedButton)   // the metronome toggle follows its parameter alone
            toggle->addListener (this);
    }

    // The attachment loads the parameter's current value into the toggle when it is made and keeps
    // both in step afterwards. That is why updateRecordingState leaves this toggle out.
    if (metRecordedAttachment == nullptr)
        metRecordedAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processor.getValueTreeState(), VelorinAudioProcessor::paramMetIsRecorded, metRecordedButton);

    for (auto* c : std::initializer_list<juce::Component*> {
             &recLocationLabel, &recLocationButton, &recFormatLabel, &recFormatChoice, &recBitsChoice,
             &recFilesLabel, &recMixButton, &recMixMinusButton, &recSelfButton, &recOthersButton,
             &metRecordedButton, &recSelfPostFxButton, &recSilentSelfMuteButton, &recFinishOpenButton })
        recordingPage.addAndMakeVisible (c);
}

void OptionsView::updateRecordingState()
{
    // One mask carries the four file toggles. A value of 9, for example, ticks Full Mix (1) and
    // Each Connected User (8) and clears the other two. Loading without notification keeps the
    // read-back from being stored again as a user's change.
    const int m = processor.getDefaultRecordingOptions();
    recOthersButton.setToggleState ((m & recordEachUser) != 0, juce::dontSendNotification);
    recMixButton.setToggleState ((m & recordFullMix) != 0, juce::dontSendNotification);
    recMixMinusButton.setToggleState ((m & recordFullMixMinusSelf) != 0, juce::dontSendNotification);
    recSelfButton.setToggleState ((m & recordSelf) != 0, juce::dontSendNotification);

    // The toggle says "including input FX": on when the engine records after the effects.
    recSelfPostFxButton.setToggleState (! processor.getRecordSelfPreFx(), juce::dontSendNotification);
    recSilentSelfMuteButton.setToggleState (processor.getRecordSelfSilenceWhenMuted(), juce::dontSendNotification);
    recFinishOpenButton.setToggleState (processor.getRecordFinishOpen(), juce::dontSendNotification);

    // A value without an item (the format taken from the file name) keeps the selection.
    recFormatChoice.setSelectedId (processor.getDefaultRecordingFormat());
    recBitsChoice.setSelectedId (processor.getDefaultRecordingBitsPerSample());

    const auto text = recordingFolderDisplayText (processor.getDefaultRecordingDirectory());
    // updateState also runs after changes elsewhere in the panel, so the button is touched only
    // when the folder text differs.
    if (text != recLocationButton.getButtonText())
    {
        recLocationButton.setButtonText (text);
        recLocationButton.repaint();
    }
}

// Reached from the last branch of buttonClicked. The toggles have already flipped by then, so
// their state is the new value to store.
bool OptionsView::recordingButtonClicked (juce::Button* button)
{
    if (button == &recLocationButton)
    {
        chooseRecDirBrowser();
        return true;
    }

    if (button == &recMixButton || button == &recMixMinusButton || button == &recSelfButton || button == &recOthersButton)
    {
        // The mask is rebuilt from all four toggles, whichever was clicked: Full Mix and Yourself
        // give 1 + 2 = 3. Bits of the old mask outside these four are not carried over.
        int m = (recMixButton.getToggleState() ? recordFullMix : 0) + (recSelfButton.getToggleState() ? recordSelf : 0)
              + (recMixMinusButton.getToggleState() ? recordFullMixMinusSelf : 0)
              + (recOthersButton.getToggleState() ? recordEachUser : 0);
        // With only Yourself on, switching it off gives 0, so Full Mix comes on and 1 is stored.
        // Switching off Full Mix as the last one puts it straight back.
        if (m == 0)
        {
            // A recording always produces at least the full mix.
            recMixButton.setToggleState (true, juce::dontSendNotification);
            m = recordFullMix;
        }
        processor.setDefaultRecordingOptions (m);
        return true;
    }

    if (button == &recSelfPostFxButton)
    {
        // Inverted like the read-back in updateRecordingState; the two must change together, or
        // the toggle would flip at the next update.
        processor.setRecordSelfPreFx (! recSelfPostFxButton.getToggleState());
        return true;
    }
    if (button == &recSilentSelfMuteButton)
    {
        processor.setRecordSelfSilenceWhenMuted (recSilentSelfMuteButton.getToggleState());
        return true;
    }
    if (button == &recFinishOpenButton)
    {
        processor.setRecordFinishOpen (recFinishOpenButton.getToggleState());
        return true;
    }
    return false;
}

bool OptionsView::recordingChoiceSelected (TeskChoiceButton* chooser, int, int ident)
{
    if (chooser == &recFormatChoice)
    {
        processor.setDefaultRecordingFormat (ident);
        return true;
    }
    if (chooser == &recBitsChoice)
    {
        processor.setDefaultRecordingBitsPerSample (ident);
        return true;
    }
    return false;
}

void OptionsView::chooseRecDirBrowser()
{
    const auto& current = processor.getDefaultRecordingDirectory();
    // A folder that is not local has no path to start from, so the dialog chooses its own starting
    // place.
    const auto initial = current.isLocalFile() ? current.getLocalFile() : juce::File();

    // A replaced chooser is dropped; should it still answer, the answer is ignored (only the
    // latest launch counts).
    const int launch = ++folderChooserLaunches;
    // Assignment alone would build the new chooser before destroying the old one; the reset makes
    // sure the old one goes first.
    folderChooser.reset();
    // Held in a member because the dialog is asynchronous and its chooser must live on after this
    // method returns.
    folderChooser = std::make_unique<juce::FileChooser> (TRANS ("Choose the folder for new recordings"), initial,
                                                         juce::String(), true, false, getTopLevelComponent());

    juce::Component::SafePointer<OptionsView> self (this);
    // The launch number is captured by value. If launch 1 answers after launch 2 has started, the
    // counter reads 2 and the answer is dropped. The safe pointer covers a panel deleted in the
    // meantime.
    std::function<void (const juce::Array<juce::URL>&)> done = [self, launch] (const juce::Array<juce::URL>& results)
    {
        if (auto* view = self.getComponent(); view != nullptr && view->folderChooserLaunches == launch)
            view->recordingFolderChosen (results);
    };

    if (launchFolderChooser)
    {
        launchFolderChooser (*folderChooser, std::move (done));
        return;
    }
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [done] (const juce::FileChooser& chooser) { done (chooser.getURLResults()); });
}

void OptionsView::recordingFolderChosen (const juce::Array<juce::URL>& results)
{
    // Cancelling gives an empty list: the stored folder stays and only the chooser is released.
    if (! results.isEmpty())
    {
        const auto& url = results.getReference (0);
        if (url.isLocalFile())
        {
            const auto file = url.getLocalFile();
            // A file such as /music/take.wav stores /music. A path that does not exist is not a
            // directory either, so its parent is stored.
            processor.setDefaultRecordingDirectory (file.isDirectory() ? url : juce::URL (file.getParentDirectory()));
        }
        updateState (false);
    }
    // Must stay last: results can refer to an array inside the chooser being destroyed here.
    folderChooser.reset();
}

juce::String OptionsView::recordingFolderDisplayText (const juce::URL& folder)
{
    const auto text = folder.toString (false);
    // Used for folders that are not local: only the part after the last slash is shown, so a text
    // ending in "/shared/Takes" becomes "Takes".
    auto shown = text.containsChar ('/') ? text.fromLastOccurrenceOf ("/", false, false) : text;
    if (folder.isLocalFile())
    {
        const auto file = folder.getLocalFile();
        // With the home folder /home/me, /home/me/Music/Takes shows as Music/Takes. /data/Takes
        // would give a path starting with "..", so the full path is shown instead.
        shown = file.getRelativePathFrom (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
        if (shown.startsWith ("."))   // the home folder itself, or a folder outside it
            shown = file.getFullPathName();
    }
    return shown;
}
