// SoundboardView: the soundboard panel beside the main window's main area.
#pragma once

#include "HoldSampleButtonMouseListener.h"
#include "SampleEditView.h"
#include "SoundboardChannelProcessor.h"
#include "SoundboardEditView.h"
#include "SoundboardProcessor.h"
#include "SoundboardViewBase.h"
#include "TeskChoiceButton.h"
#include "TeskDashedBorderButtonLookAndFeel.h"
#include "TeskDrawableButton.h"
#include "TeskPanSliderLookAndFeel.h"
#include "TeskPlaybackProgressButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class VelorinAudioProcessor;

/** The soundboard panel: a title row, a selector of soundboards, the selected soundboard's
    samples as a column of sample buttons and an "Add Sample" button, and a control row (send
    to the group, volume, stop all, hotkeys on or off, numeric hotkeys on or off). Samples play
    through the engine's soundboard channel; the model is the channel's (it outlives every
    panel, so a reopened plug-in editor finds the samples still playing). The main window passes
    key presses to the hotkey rule (triggerSampleAtIndex) and "Stop All Soundboard Playback" to
    stopAllSamples; the menu, the name dialogs, the sample dialog, reordering by dragging a
    button and dropped audio files change the model, which writes "soundboards.xml". The volume
    knob shows the soundboard level wherever it was changed (the channel's gainChanges).

    Source files: SoundboardView.cpp (construction, layout, selector, control row, knob,
    re-synchronisation, the main window's interface), SoundboardViewSamples.cpp (the sample
    buttons, their click rules, playing, hotkeys, stopping), SoundboardViewMenus.cpp (the menu,
    the name and sample dialogs and what their answers change), SoundboardViewDragDrop.cpp
    (reordering and dropped files).

    Every callback that may run after the panel is gone (posted steps, choosers, dialogs, the
    model's onPlaybackStateChange) holds a safe pointer to it.

    Threads: message thread only. Owner: the main window (one per window, from its construction
    to its destruction). The engine and its soundboard channel outlive it. */
class SoundboardView : public SoundboardViewBase,
                       public juce::ComponentListener,
                       public TeskChoiceButton::Listener,
                       public juce::FileDragAndDropTarget,
                       private juce::ChangeListener
{
public:
    SoundboardView (VelorinAudioProcessor& engine, SoundboardChannelProcessor* channel, const juce::File& supportFolder);
    ~SoundboardView() override;

    //==== the main window's interface ====
    bool hotkeysMuted() const override;
    bool hotkeysAllowNumeric() const override;
    int getSelectedSoundboardIndex() const override;
    int getNumberOfSoundboards() const override;
    std::vector<int> getSelectedSoundboardHotkeys() const override;
    void stopAllSamples() override;
    bool triggerSampleAtIndex (int sampleIndex) override;

    //==== the sample buttons ====
    void rebuildButtons();
    void updateButton (TeskPlaybackProgressButton* button, const std::shared_ptr<SoundSample>& sample);
    void playSample (const std::shared_ptr<SoundSample>& sample, TeskPlaybackProgressButton* button);
    void updateSoundboardSelector();

    //==== menus and dialogs ====
    void clickedEditSoundSample (juce::Component& button, const std::shared_ptr<SoundSample>& sample);
    void clickedAddSoundboard();
    void clickedRenameSoundboard();
    void clickedDuplicateSoundboard();
    void clickedDeleteSoundboard();
    void showMenuButtonContextMenu();

    //==== juce::Component ====
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    //==== juce::ComponentListener ====
    void componentVisibilityChanged (juce::Component&) override;

    //==== TeskChoiceButton::Listener ====
    void choiceButtonEmptyClick (TeskChoiceButton*) override;
    void choiceButtonSelected (TeskChoiceButton*, int index, int ident) override;

    //==== juce::FileDragAndDropTarget ====
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==== read by the hold listener and by tests ====
    SoundboardProcessor& getModel() noexcept { return model; }
    SoundboardChannelProcessor& getChannel() noexcept { return channel; }
    bool isDraggingSample() const noexcept { return dragging; }
    const std::vector<std::unique_ptr<TeskPlaybackProgressButton>>& getSampleButtons() const noexcept { return sampleButtons; }
    TeskChoiceButton& getBoardSelector() noexcept { return boardSelector; }
    juce::Slider& getVolumeKnob() noexcept { return volumeKnob; }
    /** The selected soundboard, or null when the selector's index names none. */
    Soundboard* selectedSoundboard() noexcept;
    const Soundboard* selectedSoundboard() const noexcept;

    /** Where the alert "Cannot play file" goes (a seam for tests; default: an asynchronous
        warning box). */
    std::function<void (const juce::String& title, const juce::String& message)> showWarning;

    /** When set, the sample buttons' edit actions (secondary click, a click on a sample without
        a file, a new sample) call this instead of opening the sample dialog (a seam for tests). */
    std::function<void (juce::Component& button, const std::shared_ptr<SoundSample>& sample)> editSampleSeam;

    /** The sample dialog's call-out box while it is open. */
    juce::Component::SafePointer<juce::Component> getSampleDialogBox() const { return sampleDialogBox; }

private:
    friend class HoldSampleButtonMouseListener;

    void resynchronise();                       // knob, toggles (and, posted, the buttons)
    /** The soundboard level changed (the input mixer's strip, a loaded state): the knob shows it. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void resynchroniseButtons();
    void setPrimaryClick (TeskPlaybackProgressButton& button, const std::shared_ptr<SoundSample>& sample);
    /** The edit action of a sample button: the sample dialog (or the tests' seam). */
    void editSample (juce::Component& button, const std::shared_ptr<SoundSample>& sample);
    juce::Component* mainWindow();              // the nearest AudioProcessorEditor above
    juce::Rectangle<int> boundsInMainWindow (juce::Component& control);
    void writeModel();
    /** Applies a sample's looping and gain to its manager when it is loaded. */
    void applyToLoadedSample (const SoundSample& sample);
    void submitSampleDialog (SampleEditView& dialog, const std::shared_ptr<SoundSample>& sample,
                             juce::Component::SafePointer<juce::Component> openedFor);
    int dragTargetAt (juce::Point<int> inPanel) const;
    void showDropIndicator();

    VelorinAudioProcessor& engine;
    SoundboardChannelProcessor& channel;
    SoundboardProcessor& model;
    juce::FlexBox mainBox, panelColumn, titleRow, sampleColumn, selectorRow, controlRow;
    juce::Viewport sampleViewport;
    juce::Component sampleContainer;
    TeskDashedBorderButtonLookAndFeel dashedLook;
    juce::String lastSampleFolder;
    juce::Label title;
    TeskDrawableButton closeButton, menuButton;
    TeskChoiceButton boardSelector;
    std::vector<std::unique_ptr<TeskPlaybackProgressButton>> sampleButtons;
    std::vector<std::shared_ptr<SoundSample>> buttonSamples;   // the sample of each button
    std::unique_ptr<TeskDrawableButton> addSampleButton;
    TeskDrawableButton hotkeysToggle, numericHotkeysToggle, stopAllButton;
    TeskPanSliderLookAndFeel panLook;
    juce::Slider volumeKnob;
    TeskDrawableButton sendButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> sendAttachment;
    juce::Component::SafePointer<juce::Component> sampleDialogBox;
    bool dragging = false;
    int dragSource = -1, dragTarget = -1;
    juce::DrawableImage dragImage;
    juce::DrawableRectangle dropIndicator;
    juce::Image snapshot;
    bool autoRepeatOn = false;

    // menus and drag-and-drop (SoundboardViewMenus.cpp, SoundboardViewDragDrop.cpp)
    /** The control's area as a pop-up's target: in the main window, or on the screen without one. */
    juce::Rectangle<int> popupTargetArea (juce::Component& control);
    void launchNameDialog (std::unique_ptr<SoundboardEditView> dialog, int height, juce::Component& pointAt);
    void deleteSoundboardAt (int index);
    void liveChangeSampleDialog (SampleEditView& dialog, SoundSample& sample);
    void applyOptionsToOtherSamples (const std::shared_ptr<SoundSample>& edited);
    /** The button that shows the sample now, or null. */
    TeskPlaybackProgressButton* buttonOf (const std::shared_ptr<SoundSample>& sample);
    /** The index of a sample button, or -1 for any other component. */
    int sampleButtonIndex (const juce::Component* component) const;
    void setAddSampleHighlight (bool highlighted);

    std::shared_ptr<SoundSample> sampleDialogSample;                 // the open sample dialog's
    juce::Component::SafePointer<juce::Component> sampleDialogAnchor;   // what it points at
    bool liveGainNotWritten = false;   // the gain moved live since the file was last written

    /** Destroyed first of the members: closes a sample dialog still open, which holds a pointer
        to lastSampleFolder, and stops its box from reporting to the panel meanwhile. */
    struct SampleDialogCloser
    {
        explicit SampleDialogCloser (juce::Component::SafePointer<juce::Component>& boxToClose) : box (boxToClose) {}
        ~SampleDialogCloser();
        juce::Component::SafePointer<juce::Component>& box;
    };
    SampleDialogCloser sampleDialogCloser { sampleDialogBox };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SoundboardView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundboardView)
};
