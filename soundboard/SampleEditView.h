// SampleEditView: the dialog in which the user edits one soundboard sample.
#pragma once

#include "SoundSample.h"
#include "SoundSampleButtonColourPicker.h"
#include "TeskDrawableButton.h"
#include "TeskMultiStateDrawableButton.h"
#include "TeskTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Edits a working copy of one sample: name, file, button colour, the four playback options,
    gain and hotkey; Delete (or Cancel in create mode) at the bottom. It never writes the
    sample: a colour, option or hotkey change and Return in the name field submit without
    closing (the submit callback), the gain slider reports through the live-change callback,
    "Apply to others" through its own; the opener applies what the dialog holds when its call-out
    closes. After Delete it holds no callback.

    Threads: message thread only. Owner: the viewport that shows it in a call-out box. */
class SampleEditView : public juce::Component
{
public:
    using Callback = std::function<void (SampleEditView&)>;

    /** sample null: create mode. rememberedFolder (not owned, may be null): the opener's folder
        for the file chooser, updated by a choice. */
    SampleEditView (Callback submitCallback, Callback liveChangeCallback, const SoundSample* sample,
                    juce::String* rememberedFolder);
    ~SampleEditView() override;

    /** Set by the opener after construction. */
    Callback applyToOthersCallback;

    /** Checks the name (an empty one turns the field 0xCC911707 and stops), stores it, calls
        the submit callback; with close true also closes the enclosing call-out box. */
    void submitDialog (bool close);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    //==== what the callbacks read ====
    bool isDeleteRequested() const noexcept { return deleteRequested; }
    bool holdsSubmitCallback() const noexcept { return static_cast<bool> (submitCallback); }
    juce::String getNameText() const;               ///< the name field's text, trimmed
    const juce::URL& getFileURL() const noexcept { return fileURL; }
    juce::uint32 getButtonColour() const noexcept { return (juce::uint32) buttonColour; }
    int getEndPlaybackBehaviour() const;
    int getPlaybackBehaviour() const;
    int getButtonBehaviour() const;
    int getReplayBehaviour() const;
    float getGain() const;
    int getHotkey() const noexcept { return hotkey; }

    int getMinimumContentWidth() const noexcept { return minimumContentWidth; }
    int getMinimumContentHeight() const noexcept { return minimumContentHeight; }

    /** The palette, 0x00RRGGBB; entry 11 (-1) stands for the custom colour. */
    static const std::vector<juce::int64>& palette();

    /** A stored option value as a state index of a button of n states: the non-negative
        remainder, so a value outside the table never indexes with a negative number. */
    static int optionState (int value, int numStates) noexcept;

    /** The file chooser as the dialog launches it (a seam for tests: given the chooser, it
        reports the chosen URL, empty when dismissed). Default: the chooser's own async launch. */
    std::function<void (juce::FileChooser&, std::function<void (const juce::URL&)>)> launchChooser;

    /** Where the next file chooser starts: the remembered folder when it names one (an absolute
        path), else the user's music folder. */
    juce::File chooserStartLocation() const;

private:
    void createNameInputs();
    void createFilePathInputs();
    void createColourInput();
    void createPlaybackOptionInputs();
    void createButtonBehaviourButton();
    void createLoopButton();
    void createPlaybackBehaviourButton();
    void createReplayBehaviourButton();
    void createVolumeInputs();
    void createHotkeyInput();
    void createButtonBar();
    void browseFilePath();
    void chooserResult (const juce::URL& url);
    std::unique_ptr<TeskDrawableButton> createColourButton (int paletteIndex);
    void updateColourButtonCheckmark();
    void openCustomColourSelector();
    void closeEnclosingCallOut();
    void deleteClicked();
    void hotkeyClicked();
    void removeHotkeyClicked();
    bool captureHotkey (const juce::KeyPress& key);
    static juce::String hotkeyText (int keyCode);

    /** Hands every key press on the hotkey button to the dialog while the button waits for a key,
        so that Return (the button's own key) and Escape are captured like any other. */
    struct HotkeyKeyForwarder : juce::KeyListener
    {
        explicit HotkeyKeyForwarder (SampleEditView& dialog) : owner (dialog) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return owner.captureHotkey (key); }
        SampleEditView& owner;
    };

    Callback submitCallback, liveChangeCallback;
    bool editing = false;
    bool deleteRequested = false;
    int buttonColour = 0x252525;
    juce::String name, fileText;
    int playbackBehaviour = 0, buttonBehaviour = 0, replayBehaviour = 0, endPlaybackBehaviour = 0;
    float gain = 1.0f;
    int hotkey = -1;
    juce::String* rememberedFolder = nullptr;
    int minimumContentWidth = 320, minimumContentHeight = 300;
    juce::FlexBox buttonBar, colourArea, colourRow1, colourRow2;
    juce::Label nameLabel, filePathLabel, colourInputLabel, playbackOptionsLabel, gainLabel, hotkeyLabel;
    juce::TextEditor nameInput, filePathInput;
    TeskTextButton browseButton;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::vector<std::unique_ptr<TeskDrawableButton>> colourButtons;
    std::unique_ptr<SoundSampleButtonColourPicker> colourPicker;
    std::unique_ptr<TeskMultiStateDrawableButton> loopButton, playbackBehaviourButton, buttonBehaviourButton,
        replayBehaviourButton;
    juce::Slider volumeSlider;
    TeskTextButton hotkeyButton, removeHotkeyButton, bottomButton, applyToOthersButton;
    juce::URL fileURL;
    HotkeyKeyForwarder hotkeyKeys { *this };
    juce::Component::SafePointer<juce::CallOutBox> colourCallOut;   ///< the custom colour selector's, while open

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleEditView)
};
