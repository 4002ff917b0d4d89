/*
 * Builds the sample dialog and turns what the user does in it into callbacks to the opener. The
 * constructor copies the sample's values into members and builds the controls from them; from then
 * on the file, colour and hotkey live in members, while the options and the gain are read back
 * from their controls. Colour, option and hotkey changes go through submitDialog, which refuses an
 * empty name; slider moves go straight to the live-change callback. The callbacks receive the
 * dialog itself and fetch values through its getters, so a member must be updated before
 * submitDialog is called. A callback may destroy the dialog, so code that continues after one
 * checks a SafePointer first.
 */
#include "SampleEditView.h"

#include "SoundboardViewBase.h"
#include "TeskLookAndFeel.h"

#include <BinaryData.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <initializer_list>

namespace
{
// Shared by the name field when its text is refused and by the Delete/Cancel button, so a change
// here shows in both.
const juce::Colour refusedNameColour { 0xcc911707 };
const juce::Colour labelTextColour { 0xeeffffff };
const juce::Colour optionBackgroundColour { 0x4c808080 };
// An alpha of 0x77 in the top byte; translucentColour puts the RGB value below it.
const juce::uint32 translucent = 0x77000000u;

// The floor that gainText and gainFromText share: a gain at or below it shows as "-INF dB", and
// text at or below it gives gain 0, so silence survives the trip to text and back.
constexpr float silentDecibels = -100.0f;

// The caller owns the result, which is null when the framework cannot read the data as an image.
std::unique_ptr<juce::Drawable> icon (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

// Drops whatever is above the low 24 bits before adding the alpha: 0xBF2E26 becomes 0x77BF2E26,
// and a negative int cannot disturb the alpha byte.
juce::Colour translucentColour (int rgb)
{
    return juce::Colour (((juce::uint32) rgb & 0xffffffu) | translucent);
}

/** An item of a row: its minimum size, which is also where it starts. */
juce::FlexItem rowItem (float minWidth, float minHeight)
{
    return juce::FlexItem (minWidth, minHeight).withMinWidth (minWidth).withMinHeight (minHeight);
}

juce::FlexItem rowItem (juce::Component& c, float minWidth, float minHeight)
{
    auto item = rowItem (minWidth, minHeight);
    // The item keeps a plain pointer, so the component must still exist when the box is laid out.
    item.associatedComponent = &c;
    return item;
}

/** An item of a column: its minimum height is where it starts; it spans the column's width. */
juce::FlexItem columnItem (float minWidth, float minHeight)
{
    return juce::FlexItem().withHeight (minHeight).withMinWidth (minWidth).withMinHeight (minHeight);
}

juce::FlexItem columnItem (juce::Component& c, float minWidth, float minHeight)
{
    auto item = columnItem (minWidth, minHeight);
    item.associatedComponent = &c;
    return item;
}

/** A box nested in a column, spanning its width. */
juce::FlexItem boxItem (juce::FlexBox& box, float minWidth, float minHeight)
{
    auto item = columnItem (minWidth, minHeight);
    // The item points at the nested box and does not copy it: the box must outlive the
    // performLayout call of the outer one.
    item.associatedFlexBox = &box;
    return item;
}

// Centring lets items keep their own heights, so a 24 px label sits midway beside a 32 px button
// and is not stretched.
juce::FlexBox makeRow()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.alignItems = juce::FlexBox::AlignItems::center;
    return row;
}

// Slider value to text as 20 x log10 (gain): 1.0 gives "+0.0 dB", 2.0 gives "+6.0 dB", 0.5 gives
// "-6.0 dB". Zero and negative gains skip the logarithm, which has no finite value for them, and
// read "-INF dB".
juce::String gainText (double gain)
{
    const auto decibels = gain > 0.0 ? std::max ((double) silentDecibels, 20.0 * std::log10 (gain)) : (double) silentDecibels;
    if (decibels <= silentDecibels)
        return "-INF dB";
    return (decibels >= 0.0 ? "+" : "") + juce::String (decibels, 1) + " dB";
}

// The inverse of gainText: "-6.0 dB" gives 10^(-0.3), about 0.501. The result has no upper limit
// here; the slider's range does that, so "10" gives 3.16 and ends at 2.0.
double gainFromText (const juce::String& text)
{
    // The leading number as the framework reads a double: " dB" after it is ignored, "-INF"
    // reads as minus infinity, text without a number as 0 (+0.0 dB). NaN compares false: silence.
    const auto decibels = text.getDoubleValue();
    if (decibels > silentDecibels)
        return (double) std::pow (10.0f, 0.05f * (float) decibels);
    return 0.0;
}
} // namespace

//==============================================================================
SampleEditView::SampleEditView (Callback submit, Callback liveChange, const SoundSample* sample, juce::String* folder)
    : submitCallback (std::move (submit)), liveChangeCallback (std::move (liveChange)), editing (sample != nullptr),
      rememberedFolder (folder)
{
    // Without a sample the member defaults from the header stay: colour 0x252525, gain 1.0, no
    // hotkey (-1) and state 0 for the four options.
    if (sample != nullptr)
    {
        name = sample->name;
        fileURL = sample->fileURL;
        // Without its alpha the colour can be compared with the palette's 0x00RRGGBB entries in
        // updateColourButtonCheckmark.
        buttonColour = (int) (sample->buttonColour & 0xffffffu);
        endPlaybackBehaviour = sample->endPlaybackBehaviour;
        playbackBehaviour = sample->playbackBehaviour;
        buttonBehaviour = sample->buttonBehaviour;
        replayBehaviour = sample->replayBehaviour;
        gain = sample->gain;
        hotkey = sample->hotkey;
    }
    setOpaque (true);

    // Text for display; fileURL remains the value the opener reads. A local file shows its full
    // path, another URL just the part after its last slash, without query parameters: a/b.wav
    // shows as b.wav.
    if (fileURL.isEmpty())
        fileText = {};
    else if (fileURL.isLocalFile())
        fileText = fileURL.getLocalFile().getFullPathName();
    else
        fileText = fileURL.toString (false).fromLastOccurrenceOf ("/", false, false);

    // The controls take their start values from the members filled above, so these calls come
    // after the copying. The dialog must not be given a size before they are done, because
    // resized() dereferences the option buttons they create.
    createNameInputs();
    createFilePathInputs();
    createColourInput();
    createPlaybackOptionInputs();
    createVolumeInputs();
    createHotkeyInput();
    createButtonBar();
}

SampleEditView::~SampleEditView()
{
    // hotkeyKeys is declared after hotkeyButton and so is destroyed before it; without this the
    // button would still hold a pointer to a listener that no longer exists.
    hotkeyButton.removeKeyListener (&hotkeyKeys);
    // The custom colour selector lives in a call-out of its own and may stay open after this
    // dialog has gone: from here on it reports to nobody.
    if (colourPicker != nullptr)
        colourPicker->detach();
    // Without a main window above it, that call-out was put inside this dialog: close it with it.
    if (colourCallOut != nullptr && colourCallOut->getParentComponent() == this)
        colourCallOut->dismiss();
    fileChooser.reset();   // no chooser result arrives after this
}

//==============================================================================
void SampleEditView::createNameInputs()
{
    nameLabel.setName ("nameLabel");
    nameLabel.setText (TRANS ("Name"), juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    nameInput.setName ("nameInput");
    nameInput.setTitle (TRANS ("Name"));
    nameInput.setText (name, false);
    nameInput.setJustification (juce::Justification::centredLeft);
    nameInput.onReturnKey = [this]
    {
        // The submit callback may destroy the dialog, so the name field is touched afterwards only
        // if the dialog still exists. The field gives up focus even when the name was refused.
        SafePointer<SampleEditView> safe (this);
        submitDialog (false);
        if (safe != nullptr)
            nameInput.giveAwayKeyboardFocus();
    };
    nameInput.onEscapeKey = [this] { closeEnclosingCallOut(); };
    addAndMakeVisible (nameInput);
}

void SampleEditView::createFilePathInputs()
{
    filePathLabel.setName ("filePathLabel");
    filePathLabel.setText (TRANS ("File"), juce::dontSendNotification);
    addAndMakeVisible (filePathLabel);

    filePathInput.setName ("filePathInput");
    filePathInput.setTitle (TRANS ("File"));
    filePathInput.setText (fileText, false);
    filePathInput.setJustification (juce::Justification::centredLeft);
    addAndMakeVisible (filePathInput);

    browseButton.setName ("Browse");
    browseButton.setButtonText (TRANS ("Browse"));
    browseButton.onClick = [this] { browseFilePath(); };
    addAndMakeVisible (browseButton);
}

void SampleEditView::createColourInput()
{
    colourInputLabel.setName ("colourInputLabel");
    colourInputLabel.setText (TRANS ("Button colour"), juce::dontSendNotification);
    addAndMakeVisible (colourInputLabel);

    // The last palette entry is the marker for a custom colour and gets no button of its own: 12
    // entries make 11 palette buttons. The picker button added below then takes index 11, so
    // button and palette indices agree.
    const int numPaletteButtons = (int) palette().size() - 1;
    for (int i = 0; i < numPaletteButtons; ++i)
        colourButtons.push_back (createColourButton (i));

    auto picker = std::make_unique<TeskDrawableButton> ("colourPicker", TeskDrawableButton::ImageOnButtonBackground);
    {
        auto eyedropper = icon (BinaryData::eyedropper_svg, BinaryData::eyedropper_svgSize);
        picker->setImages (eyedropper.get());
    }
    picker->setForegroundImageRatio (0.55f);
    picker->setTitle (TRANS ("Custom Button Colour"));
    picker->setColour (juce::TextButton::buttonColourId, translucentColour (buttonColour));
    picker->onClick = [this] { openCustomColourSelector(); };
    colourButtons.push_back (std::move (picker));

    for (auto& b : colourButtons)
        addAndMakeVisible (*b);

    // Built once the vector is complete, because back() is the custom colour button only then. The
    // picker receives plain pointers to buttonColour and to that button; both are declared before
    // it in the class and therefore outlive it.
    colourPicker = std::make_unique<SoundSampleButtonColourPicker> (
        [this]
        {
            updateColourButtonCheckmark();
            submitDialog (false);
        },
        &buttonColour, colourButtons.back().get());

    // Six colours in the first row; five and the custom colour in the second.
    for (auto* row : { &colourRow1, &colourRow2 })
        *row = makeRow();
    for (size_t i = 0; i < colourButtons.size(); ++i)
    {
        auto& row = i < 6 ? colourRow1 : colourRow2;
        if (row.items.isEmpty())
            row.items.add (rowItem (8, 4));
        row.items.add (rowItem (*colourButtons[i], 32, 32).withFlex (1));
        row.items.add (rowItem (4, 4));
    }
    // These boxes are members filled once, not locals: colourArea points at the two rows, and
    // resized() lays out colourArea again on each call. Adding the items in resized() would make
    // them pile up.
    colourArea.flexDirection = juce::FlexBox::Direction::column;
    colourArea.items.add (boxItem (colourRow1, 192, 32));
    colourArea.items.add (columnItem (4, 4));
    colourArea.items.add (boxItem (colourRow2, 192, 32));

    updateColourButtonCheckmark();
}

std::unique_ptr<TeskDrawableButton> SampleEditView::createColourButton (int paletteIndex)
{
    auto button = std::make_unique<TeskDrawableButton> ("colour", TeskDrawableButton::ImageOnButtonBackground);
    const auto colour = (int) palette()[(size_t) paletteIndex];
    button->setColour (juce::TextButton::buttonColourId, translucentColour (colour));
    // buttonColour is set first because the checkmark, the custom button's tint and the submit
    // callback all read it. Submitting comes last, as the callback may destroy the dialog.
    button->onClick = [this, colour]
    {
        buttonColour = colour;
        updateColourButtonCheckmark();
        colourButtons.back()->setColour (juce::TextButton::buttonColourId, translucentColour (buttonColour));
        submitDialog (false);
    };
    return button;
}

// Puts the checkmark on the button whose palette colour equals buttonColour and clears the others.
// 0xBF2E26 is found at index 1; 0x123456 is in no entry, so found stays 11, which the button loop
// (0 to 10) does not reach, and no checkmark shows.
void SampleEditView::updateColourButtonCheckmark()
{
    const auto& colours = palette();
    auto found = (int) colours.size() - 1;   // the custom colour: no palette button
    for (size_t i = 0; i < colours.size(); ++i)
        if (colours[i] == (juce::int64) buttonColour)
        {
            found = (int) i;
            break;
        }

    const auto checkmark = icon (BinaryData::checkmark_svg, BinaryData::checkmark_svgSize);
    // An empty drawable, given to the unselected buttons to take away an earlier checkmark.
    const juce::DrawableComposite none;
    for (int i = 0; i + 1 < (int) colourButtons.size(); ++i)
    {
        auto& b = *colourButtons[(size_t) i];
        if (i == found)
        {
            b.setForegroundImageRatio (0.55f);
            b.setImages (checkmark.get());
        }
        else
        {
            b.setImages (&none);
        }
    }
}

void SampleEditView::openCustomColourSelector()
{
    auto selector = std::make_unique<juce::ColourSelector>();
    selector->setName ("Custom Button Colour");
    selector->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector->setSize (300, 400);
    const auto start = colourPicker->hasColour() ? translucentColour (buttonColour) : juce::Colour (0x77252525);
    selector->setCurrentColour (start, juce::sendNotification);   // reported later, unchanged
    // Must come before the launch, which moves the selector into the call-out box. The change
    // message from setCurrentColour is asynchronous, so it still reaches a listener added here.
    colourPicker->listenTo (*selector);

    auto& button = *colourButtons.back();
    // Inside a plugin the call-out belongs to the plugin editor and so has more room than this
    // dialog. Otherwise the button's parent, this dialog, takes it, the case the destructor
    // closes. The target area must be in the chosen parent's coordinates.
    juce::Component* parent = button.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (parent == nullptr)
        parent = button.getParentComponent();
    const auto area = parent->getLocalArea (&button, button.getLocalBounds());
    // The box deletes itself once dismissed; the SafePointer then turns null, so the destructor
    // does not touch a box that is gone.
    colourCallOut = &juce::CallOutBox::launchAsynchronously (std::move (selector), area, parent);
}

//==============================================================================
void SampleEditView::createPlaybackOptionInputs()
{
    playbackOptionsLabel.setName ("playbackOptionsLabel");
    playbackOptionsLabel.setText (TRANS ("Playback options"), juce::dontSendNotification);
    addAndMakeVisible (playbackOptionsLabel);

    createButtonBehaviourButton();
    createLoopButton();
    createPlaybackBehaviourButton();
    createReplayBehaviourButton();

    // makeOptionButton has already set the stored states, before onStateChange is assigned here,
    // so showing the start values submits nothing.
    for (auto* b : { buttonBehaviourButton.get(), loopButton.get(), playbackBehaviourButton.get(),
                     replayBehaviourButton.get() })
    {
        b->setColour (juce::DrawableButton::backgroundColourId, optionBackgroundColour);
        // The framework reports every change of the button's state (hover, press, leave), not
        // only a new option: the opener takes repeated submissions of unchanged values.
        b->onStateChange = [this] { submitDialog (false); };
        addAndMakeVisible (*b);
    }

    applyToOthersButton.setName ("Apply to others");
    applyToOthersButton.setButtonText (TRANS ("Apply to others"));
    applyToOthersButton.setTooltip (TRANS ("Apply these options to all samples in the selected soundboard"));
    applyToOthersButton.onClick = [this]
    {
        if (applyToOthersCallback)
        {
            // A local copy keeps the function object alive while it runs, even if the callback
            // destroys the dialog and this member with it. The other callbacks are called the same
            // way.
            auto callback = applyToOthersCallback;
            callback (*this);
        }
    };
    addAndMakeVisible (applyToOthersButton);
}

namespace
{
// One choice of an option button. Its position in the list is the value stored in the sample, so
// reordering a list changes what existing samples mean.
struct OptionState
{
    const char* image;
    int imageSize;
    const char* label;
};

// The labels arrive as untranslated keys (NEEDS_TRANS only marks them) and are translated here,
// when the button is made. The stored value passes through optionState, so a value outside the
// list still selects an existing state.
std::unique_ptr<TeskMultiStateDrawableButton> makeOptionButton (const juce::String& name,
                                                               std::initializer_list<OptionState> states, int value)
{
    std::vector<std::unique_ptr<juce::Drawable>> images;
    juce::StringArray labels;
    for (const auto& s : states)
    {
        images.push_back (icon (s.image, s.imageSize));
        labels.add (juce::translate (s.label));
    }
    auto button = std::make_unique<TeskMultiStateDrawableButton> (name, std::move (images), labels);
    button->setState (SampleEditView::optionState (value, button->getNumStates()));
    return button;
}
} // namespace

void SampleEditView::createButtonBehaviourButton()
{
    buttonBehaviourButton = makeOptionButton ("buttonBehaviour",
                                              { { BinaryData::toggle_svg, BinaryData::toggle_svgSize, NEEDS_TRANS ("Toggle") },
                                                { BinaryData::hold_svg, BinaryData::hold_svgSize, NEEDS_TRANS ("Hold") },
                                                { BinaryData::oneshot_svg, BinaryData::oneshot_svgSize, NEEDS_TRANS ("1-shot") } },
                                              buttonBehaviour);
}

void SampleEditView::createLoopButton()
{
    // Edits endPlaybackBehaviour, although the button is called loop: 0 stops, 1 loops, 2 plays
    // the next sample.
    loopButton = makeOptionButton (
        "loop",
        { { BinaryData::stop_svg, BinaryData::stop_svgSize, NEEDS_TRANS ("Stop at End") },
          { BinaryData::loop_icon_svg, BinaryData::loop_icon_svgSize, NEEDS_TRANS ("Loop at End") },
          { BinaryData::skipforward_icon_svg, BinaryData::skipforward_icon_svgSize, NEEDS_TRANS ("Play Next") } },
        endPlaybackBehaviour);
}

void SampleEditView::createPlaybackBehaviourButton()
{
    playbackBehaviourButton = makeOptionButton (
        "playbackBehaviour",
        { { BinaryData::play_simultaneous_svg, BinaryData::play_simultaneous_svgSize, NEEDS_TRANS ("Simultaneous") },
          { BinaryData::play_back_to_back_svg, BinaryData::play_back_to_back_svgSize, NEEDS_TRANS ("Back to Back") },
          { BinaryData::play_background_svg, BinaryData::play_background_svgSize, NEEDS_TRANS ("Background") } },
        playbackBehaviour);
}

void SampleEditView::createReplayBehaviourButton()
{
    // Only two states, so a stored 2 wraps to 0 (Replay) and a stored 3 to 1 (Continue).
    replayBehaviourButton = makeOptionButton (
        "replayBehaviour",
        { { BinaryData::replay_icon_svg, BinaryData::replay_icon_svgSize, NEEDS_TRANS ("Replay") },
          { BinaryData::continue_svg, BinaryData::continue_svgSize, NEEDS_TRANS ("Continue") } },
        replayBehaviour);
}

//==============================================================================
void SampleEditView::createVolumeInputs()
{
    gainLabel.setName ("gainLabel");
    gainLabel.setText (TRANS ("Gain"), juce::dontSendNotification);
    addAndMakeVisible (gainLabel);

    volumeSlider.setName ("volumeSlider");
    volumeSlider.setTitle (TRANS ("Playback gain level"));
    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 32);
    volumeSlider.textFromValueFunction = gainText;
    volumeSlider.valueFromTextFunction = gainFromText;
    volumeSlider.setRange (0.0, 2.0, 0.0);
    // The value is 2 x position squared: the middle of the track is gain 0.5 (-6.0 dB), and unity
    // gain lies at about 71 % of the way.
    volumeSlider.setSkewFactor (0.5);
    volumeSlider.setSliderSnapsToMousePosition (false);   // a drag moves from where it started
    volumeSlider.setMouseDragSensitivity (256);
    volumeSlider.setScrollWheelEnabled (false);
    volumeSlider.setDoubleClickReturnValue (true, 1.0);   // also Alt-click
    volumeSlider.onValueChange = [this]
    {
        if (liveChangeCallback)
        {
            auto callback = liveChangeCallback;
            callback (*this);
        }
    };
    // Sent asynchronously so that the live-change callback does not run on a dialog still under
    // construction. For a start gain other than 0 it does run once afterwards, with the gain
    // unchanged.
    volumeSlider.setValue (gain, juce::sendNotificationAsync);
    // A start gain of 0 equals the slider's initial value, so setValue changes nothing then; this
    // makes the box read "-INF dB" in that case too.
    volumeSlider.updateText();
    addAndMakeVisible (volumeSlider);
}

void SampleEditView::createHotkeyInput()
{
    hotkeyLabel.setName ("hotkeyLabel");
    hotkeyLabel.setText (TRANS ("Hotkey"), juce::dontSendNotification);
    addAndMakeVisible (hotkeyLabel);

    hotkeyButton.setName ("hotkey");
    hotkeyButton.setButtonText (hotkeyText (hotkey));
    // The toggle state is the one record of whether the dialog waits for a key: captureHotkey
    // tests it, and both a captured key and "Remove hotkey" switch it off.
    hotkeyButton.setClickingTogglesState (true);
    hotkeyButton.setToggleState (false, juce::dontSendNotification);
    hotkeyButton.onClick = [this] { hotkeyClicked(); };
    hotkeyButton.addKeyListener (&hotkeyKeys);
    addAndMakeVisible (hotkeyButton);

    removeHotkeyButton.setName ("Remove hotkey");
    removeHotkeyButton.setButtonText (TRANS ("Remove hotkey"));
    removeHotkeyButton.onClick = [this] { removeHotkeyClicked(); };
    addAndMakeVisible (removeHotkeyButton);
}

void SampleEditView::createButtonBar()
{
    bottomButton.setName (editing ? "Delete" : "Cancel");
    bottomButton.setButtonText (editing ? TRANS ("Delete") : TRANS ("Cancel"));
    bottomButton.setColour (juce::TextButton::buttonColourId, refusedNameColour);
    bottomButton.onClick = [this]
    {
        if (editing)
            deleteClicked();
        else
            closeEnclosingCallOut();
    };
    addAndMakeVisible (bottomButton);

    // A member built once, unlike the rows that resized() makes anew. The button grows to at most
    // 140 px and the flexible spacer before it takes the remaining width, which keeps the button
    // at the right.
    buttonBar = makeRow();
    buttonBar.items.add (rowItem (4, 4).withFlex (1));
    buttonBar.items.add (rowItem (4, 4));
    buttonBar.items.add (rowItem (bottomButton, 87.5f, 24).withFlex (1).withMaxWidth (140));
    buttonBar.items.add (rowItem (4, 4));

    // Six labels, one look.
    for (auto* label : { &nameLabel, &filePathLabel, &colourInputLabel, &playbackOptionsLabel, &gainLabel, &hotkeyLabel })
    {
        label->setFont (juce::Font (14.0f * TeskLookAndFeel::fontScale, juce::Font::bold));
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, labelTextColour);
    }
}

//==============================================================================
void SampleEditView::submitDialog (bool close)
{
    // An empty or blank name returns before the callback and before closing, so the dialog stays
    // open even with close true. The stored name is trimmed; the field's own text is left as
    // typed.
    const auto trimmed = nameInput.getText().trim();
    if (trimmed.isEmpty())
    {
        nameInput.setColour (juce::TextEditor::backgroundColourId, refusedNameColour);
        return;
    }
    nameInput.removeColour (juce::TextEditor::backgroundColourId);
    name = trimmed;

    SafePointer<SampleEditView> safe (this);
    if (submitCallback)
    {
        auto callback = submitCallback;
        callback (*this);
    }
    if (close && safe != nullptr)
        closeEnclosingCallOut();
}

void SampleEditView::deleteClicked()
{
    // Set before the callback, which tells a deletion from an ordinary submit by
    // isDeleteRequested(). This path skips submitDialog, so a blank name does not prevent
    // deleting.
    deleteRequested = true;
    SafePointer<SampleEditView> safe (this);
    if (submitCallback)
    {
        auto callback = submitCallback;
        callback (*this);
    }
    if (safe == nullptr)
        return;
    // Dismissing only posts a message: the box and this dialog still exist while the callbacks are
    // cleared below, and those are empty by the time the box closes.
    closeEnclosingCallOut();
    // Nothing reaches the opener from here on: its apply-on-close finds no callback and leaves
    // the deleted sample alone.
    submitCallback = nullptr;
    liveChangeCallback = nullptr;
    applyToOthersCallback = nullptr;
}

// Does nothing when the dialog is not inside a call-out box.
void SampleEditView::closeEnclosingCallOut()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

//==============================================================================
juce::String SampleEditView::hotkeyText (int keyCode)
{
    // A negative code means no hotkey, and the button then invites a click instead of naming a
    // key.
    if (keyCode < 0)
        return TRANS ("Click to change...");
    return juce::KeyPress (keyCode).getTextDescriptionWithIcons();
}

void SampleEditView::hotkeyClicked()
{
    // On: waiting for a key. Off again without a key: the hotkey stays and shows again.
    hotkeyButton.setButtonText (hotkeyButton.getToggleState() ? TRANS ("Press a key...") : hotkeyText (hotkey));
}

// Also ends a pending wait for a key. The hotkey is cleared before submitting because the callback
// reads it through getHotkey().
void SampleEditView::removeHotkeyClicked()
{
    hotkeyButton.setButtonText (hotkeyText (-1));
    hotkeyButton.setToggleState (false, juce::dontSendNotification);
    hotkey = -1;
    submitDialog (false);
}

// Takes the key if the button is waiting and returns true, so the key goes no further; otherwise
// returns false and the key keeps its usual effect. Modifiers are dropped: Ctrl+F5 is stored as
// F5.
bool SampleEditView::captureHotkey (const juce::KeyPress& key)
{
    if (! hotkeyButton.getToggleState())
        return false;
    // The key code alone; X11 gives a letter as the typed character ('a' 97, Shift+A 65):
    // stored in upper case, as the window's matching folds it.
    hotkey = SoundboardViewBase::foldHotkey (key.getKeyCode());
    hotkeyButton.setButtonText (hotkeyText (hotkey));
    hotkeyButton.setToggleState (false, juce::dontSendNotification);
    submitDialog (false);
    return true;
}

// The second way to a hotkey: keys that the focused child leaves unused travel up to the dialog,
// so capture also works when the focus is not on the hotkey button. A key already taken by the
// forwarder does not arrive here.
bool SampleEditView::keyPressed (const juce::KeyPress& key)
{
    return captureHotkey (key);
}

//==============================================================================
juce::File SampleEditView::chooserStartLocation() const
{
    // The remembered folder is a plain string: only an absolute path names a place.
    if (rememberedFolder != nullptr && juce::File::isAbsolutePath (*rememberedFolder))
        return juce::File (*rememberedFolder);
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

void SampleEditView::browseFilePath()
{
    // Held in a member because the launch returns at once and the chooser must live until the user
    // answers. Browsing again replaces the previous chooser.
    fileChooser = std::make_unique<juce::FileChooser> (TRANS ("Select an audio file..."), chooserStartLocation(),
                                                       "*.wav;*.flac;*.aif;*.ogg;*.mp3;*.m4a;*.caf", true, false,
                                                       getParentComponent());
    // The answer can come after the dialog has gone; it is then dropped.
    SafePointer<SampleEditView> safe (this);
    auto done = [safe] (const juce::URL& url)
    {
        if (safe != nullptr)
            safe->chooserResult (url);
    };
    if (launchChooser)
        launchChooser (*fileChooser, done);
    else
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [done] (const juce::FileChooser& chooser) { done (chooser.getURLResult()); });
}

// Takes over the chosen file without submitting: the new URL waits in fileURL until the next
// submit or until the opener reads it on closing. An empty URL means the chooser was dismissed.
void SampleEditView::chooserResult (const juce::URL& url)
{
    if (url.isEmpty())
    {
        filePathInput.clear();   // the file itself stays
        return;
    }
    if (url.isLocalFile())
    {
        const auto path = url.getLocalFile().getFullPathName();
        filePathInput.setText (path, true);
        // The folder without its trailing separator: /music/kick.wav gives /music. A file directly
        // under / gives an empty string, which is not an absolute path, so the next chooser starts
        // in the music folder.
        if (rememberedFolder != nullptr)
            *rememberedFolder = path.upToLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    }
    fileURL = url;

    const auto shownPath = filePathInput.getText().trim();
    // Fills in a name only while the field is blank, so a name the user typed is kept:
    // /music/kick.wav suggests "kick". The unchecked file constructor is used because the shown
    // text need not be an absolute path.
    if (nameInput.getText().trim().isEmpty() && shownPath.isNotEmpty())
        nameInput.setText (juce::File::createFileWithoutCheckingPath (shownPath).getFileNameWithoutExtension(), true);
}

//==============================================================================
void SampleEditView::paint (juce::Graphics& g)
{
    // The constructor declared the component opaque, so this must cover the whole area with a
    // colour without transparency.
    g.fillAll (juce::Colour (0xff1a1a1a));
}

void SampleEditView::resized()
{
    // Rebuilt on each call. The main box below only points at these rows, so they must stay in
    // scope until performLayout has run.
    juce::FlexBox nameRow = makeRow(), fileRow = makeRow(), optionsRow = makeRow(), gainRow = makeRow(),
                  hotkeyRow = makeRow();

    nameRow.items.add (rowItem (nameLabel, 60, 32));
    nameRow.items.add (rowItem (4, 4));
    nameRow.items.add (rowItem (nameInput, 100, 32).withFlex (1));

    fileRow.items.add (rowItem (filePathLabel, 60, 32));
    fileRow.items.add (rowItem (4, 4));
    fileRow.items.add (rowItem (filePathInput, 100, 32).withFlex (1));
    fileRow.items.add (rowItem (4, 4));
    fileRow.items.add (rowItem (browseButton, 72, 32));

    optionsRow.items.add (rowItem (8, 4));
    optionsRow.items.add (rowItem (*buttonBehaviourButton, 50, 50));
    optionsRow.items.add (rowItem (4, 4));
    optionsRow.items.add (rowItem (*loopButton, 50, 50));
    optionsRow.items.add (rowItem (4, 4));
    optionsRow.items.add (rowItem (*playbackBehaviourButton, 50, 50));
    optionsRow.items.add (rowItem (4, 4));
    optionsRow.items.add (rowItem (*replayBehaviourButton, 50, 50));
    optionsRow.items.add (rowItem (4, 4).withFlex (1));
    optionsRow.items.add (rowItem (applyToOthersButton, 72, 32));
    optionsRow.items.add (rowItem (4, 4));

    gainRow.items.add (rowItem (gainLabel, 60, 32));
    gainRow.items.add (rowItem (volumeSlider, 100, 38).withFlex (1).withMaxWidth (400));

    hotkeyRow.items.add (rowItem (hotkeyLabel, 60, 24));
    hotkeyRow.items.add (rowItem (4, 4));
    hotkeyRow.items.add (rowItem (hotkeyButton, 100, 32).withFlex (1));
    hotkeyRow.items.add (rowItem (4, 4));
    hotkeyRow.items.add (rowItem (removeHotkeyButton, 100, 32).withFlex (1));
    hotkeyRow.items.add (rowItem (4, 4));

    juce::FlexBox main;
    main.flexDirection = juce::FlexBox::Direction::column;
    main.items.add (columnItem (4, 8));
    main.items.add (boxItem (nameRow, 100, 32));
    main.items.add (columnItem (4, 8));
    main.items.add (boxItem (fileRow, 100, 32));
    main.items.add (columnItem (4, 8));
    main.items.add (columnItem (colourInputLabel, 100, 24));
    main.items.add (columnItem (4, 4));
    main.items.add (boxItem (colourArea, 192, 64));
    main.items.add (columnItem (4, 8));
    main.items.add (columnItem (playbackOptionsLabel, 100, 24));
    main.items.add (boxItem (optionsRow, 200, 50));
    main.items.add (columnItem (4, 8));
    main.items.add (boxItem (gainRow, 100, 38));
    main.items.add (columnItem (4, 4));
    main.items.add (boxItem (hotkeyRow, 200, 32));
    // Takes up all surplus height and so keeps the button bar at the bottom edge.
    main.items.add (columnItem (4, 8).withFlex (1));
    main.items.add (boxItem (buttonBar, 100, 32));

    // The minimum size is known only after the first layout; until then the getters return the
    // header's 320 x 300. The item heights add up to 384, and 4 more for the 2 px border at top
    // and bottom make 388.
    minimumContentWidth = 210;
    int height = 0;
    for (const auto& item : main.items)
        height = (int) ((float) height + item.minHeight);
    minimumContentHeight = height + 4;

    const auto area = getLocalBounds().reduced (2);
    main.performLayout (juce::Rectangle<int> (area.getX(), area.getY(), std::max (0, area.getWidth()),
                                              std::max (0, area.getHeight())));
}

//==============================================================================
juce::String SampleEditView::getNameText() const { return nameInput.getText().trim(); }
// The current choice lives in the button alone; the member of the same purpose keeps the value the
// dialog opened with. The same holds for the gain and its slider.
int SampleEditView::getEndPlaybackBehaviour() const { return loopButton->getState(); }
int SampleEditView::getPlaybackBehaviour() const { return playbackBehaviourButton->getState(); }
int SampleEditView::getButtonBehaviour() const { return buttonBehaviourButton->getState(); }
int SampleEditView::getReplayBehaviour() const { return replayBehaviourButton->getState(); }
float SampleEditView::getGain() const { return (float) volumeSlider.getValue(); }

const std::vector<juce::int64>& SampleEditView::palette()
{
    // The order is the order of the buttons. The -1 must stay last: createColourInput and
    // updateColourButtonCheckmark both treat the last index as the custom colour.
    static const std::vector<juce::int64> colours { 0x252525, 0xBF2E26, 0xE6851E, 0xD6BD14, 0x9AC742, 0x4A8235,
                                                    0x5CC2AE, 0x36639A, 0x802F9F, 0xD264A1, 0xDEDEDE, -1 };
    return colours;
}

int SampleEditView::optionState (int value, int numStates) noexcept
{
    // In C++ the remainder of a negative number is negative or zero, hence the added numStates:
    // with 3 states -1 gives (-1 + 3) % 3 = 2, and 4 gives 1. With no states the result is 0,
    // which avoids dividing by zero.
    return numStates > 0 ? ((value % numStates) + numStates) % numStates : 0;
}
