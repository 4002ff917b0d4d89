// SoundboardView: construction, layout, the selector, the control row, the knob,
// re-synchronisation and the main window's interface.
#include "SoundboardView.h"

#include "VelorinPluginProcessor.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// The caller owns the returned drawable. The result is null when JUCE cannot parse the bytes as an
// image.
std::unique_ptr<juce::Drawable> svg (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

/** An image-fitted icon button on a transparent background; onImage (when given) is shown
    while the button is toggled on. */
void setUpIconButton (TeskDrawableButton& button, const char* data, int size, const juce::String& title,
                      const char* onData = nullptr, int onSize = 0)
{
    // The button works from its own copies of these drawables, so both locals may go when the
    // function returns. The three null images are the over, down and disabled ones.
    auto image = svg (data, size);
    auto onImage = onData != nullptr ? svg (onData, onSize) : nullptr;
    button.setImages (image.get(), nullptr, nullptr, nullptr, onImage.get());
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    // This clears the toggled-on background as well, so a button that needs a visible "on" colour
    // must set it after this call, as the two hotkey switches and the send button do.
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    button.setTitle (title);
}

/** A FlexBox item of that minimum size (a gap when no component is given). */
juce::FlexItem sized (float minWidth, float minHeight)
{
    return juce::FlexItem().withMinWidth (minWidth).withMinHeight (minHeight);
}

juce::FlexItem sized (juce::Component& component, float minWidth, float minHeight)
{
    return juce::FlexItem (component).withMinWidth (minWidth).withMinHeight (minHeight);
}

/** The knob's value as the popup shows it: "Level: +0.0 dB", "Level: -6.0 dB", "Level: -INF dB". */
juce::String levelText (double gain)
{
    // Testing for zero first keeps log10 away from 0, and the floor is -100 dB. A gain of 2.0
    // gives about 6.02 and is shown as "+6.0"; 0.5 gives about -6.02 and is shown as "-6.0".
    const double decibels = gain <= 0.0 ? -100.0 : juce::jmax (-100.0, 20.0 * std::log10 (gain));
    // The plus sign is added by hand because juce::String writes a sign for negative numbers only.
    // Unity gain therefore reads "+0.0", and anything at the floor reads "-INF".
    const auto number = decibels <= -100.0 ? juce::String ("-INF")
                                           : (decibels >= 0.0 ? "+" : "") + juce::String (decibels, 1);
    return TRANS ("Level: ") + number + " dB";
}

/** The text's leading number read as decibels (a "Level: " before it is allowed), as a gain. */
double levelFromText (const juce::String& text)
{
    // Both the text and the translated prefix are trimmed before they are compared, so "Level:-6"
    // is accepted as well as "Level: -6.0 dB".
    auto trimmed = text.trim();
    if (trimmed.startsWith (TRANS ("Level: ").trim()))
        trimmed = trimmed.fromFirstOccurrenceOf (TRANS ("Level: ").trim(), false, false).trim();
    // Catches the "-INF dB" that levelText produces, in any letter case, before the number parser
    // sees it, so silence survives a round trip through the text.
    if (trimmed.startsWithIgnoreCase ("-inf"))
        return 0.0;
    // getDoubleValue stops at the first character that is not part of the number, so a trailing "
    // dB" does no harm: "-6.0 dB" becomes 10^(-0.3), about 0.501. Text without a number reads as 0
    // dB, which is a gain of 1.0.
    const double decibels = trimmed.getDoubleValue();
    return decibels > -100.0 ? std::pow (10.0, decibels / 20.0) : 0.0;
}
} // namespace

// The channel pointer is dereferenced in the initialiser list, so it must not be null. The body
// fills the controls from the model and the channel, then builds the sample buttons once the
// selector shows a board.
SoundboardView::SoundboardView (VelorinAudioProcessor& e, SoundboardChannelProcessor* c, const juce::File& supportFolder)
    : engine (e), channel (*c), model (c->getSoundboardProcessor (supportFolder)),
      closeButton ("x", TeskDrawableButton::ImageFitted), menuButton ("menu", TeskDrawableButton::ImageFitted),
      hotkeysToggle ("Hotkey switch", TeskDrawableButton::ImageFitted),
      numericHotkeysToggle ("Hotkey switch", TeskDrawableButton::ImageFitted),
      stopAllButton ("StopAllPlayback", TeskDrawableButton::ImageFitted), panLook (12.0f),
      sendButton ("sendaudio", TeskDrawableButton::ImageFitted)
{
    // Title row.
    setOpaque (true);
    title.setName ("title");
    title.setText (TRANS ("Soundboard"), juce::dontSendNotification);
    title.setFont (juce::Font (18.0f, juce::Font::bold));
    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::textColourId, juce::Colour (0xeeffffff));
    addAndMakeVisible (title);

    setUpIconButton (closeButton, BinaryData::x_icon_svg, BinaryData::x_icon_svgSize, TRANS ("Close Soundboard"));
    // Hides the panel without destroying it, so its state and its registrations stay as they are.
    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);

    setUpIconButton (menuButton, BinaryData::dots_svg, BinaryData::dots_svgSize, TRANS ("Soundboard Menu"));
    menuButton.onClick = [this] { showMenuButtonContextMenu(); };
    addAndMakeVisible (menuButton);

    // The title takes the width left by the fixed items, and equal gaps and buttons on both sides
    // keep it centred. In a row 300 wide it gets 300 - 4 - 36 - 36 - 4 = 220.
    titleRow.flexDirection = juce::FlexBox::Direction::row;
    titleRow.items.add (sized (4, 4));
    titleRow.items.add (sized (closeButton, 36, 0));
    titleRow.items.add (sized (title, 90, 0).withFlex (1));
    titleRow.items.add (sized (menuButton, 36, 0));
    titleRow.items.add (sized (4, 4));

    // Selector row.
    boardSelector.setTitle (TRANS ("Select Soundboard"));
    boardSelector.setColour (TeskTextButton::outlineColourId, juce::Colour (0x66999999));
    boardSelector.addChoiceButtonListener (this);
    addAndMakeVisible (boardSelector);

    selectorRow.flexDirection = juce::FlexBox::Direction::row;
    selectorRow.items.add (sized (4, 4));
    selectorRow.items.add (sized (boardSelector, 36, 32).withFlex (1));
    selectorRow.items.add (sized (4, 4));

    // Control row.
    setUpIconButton (hotkeysToggle, BinaryData::keyboard_svg, BinaryData::keyboard_svgSize, TRANS ("Toggle hotkeys"),
                     BinaryData::keyboard_disabled_svg, BinaryData::keyboard_disabled_svgSize);
    hotkeysToggle.setTooltip (TRANS ("Toggles whether sound samples can be played using hotkeys."));
    hotkeysToggle.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xb2333333));
    hotkeysToggle.setClickingTogglesState (true);
    // "On" means muted and shows the disabled keyboard image. The state is set without a
    // notification, so building the panel does not write the file.
    hotkeysToggle.setToggleState (model.hotkeysMuted, juce::dontSendNotification);
    hotkeysToggle.onClick = [this]
    {
        // The button has already flipped its state when onClick runs, so this reads the new value.
        model.hotkeysMuted = hotkeysToggle.getToggleState();
        writeModel();
    };
    addAndMakeVisible (hotkeysToggle);

    setUpIconButton (numericHotkeysToggle, BinaryData::keypadnum_svg, BinaryData::keypadnum_svgSize,
                     TRANS ("Toggle numeric hotkeys"), BinaryData::keypadnumdisabled_svg,
                     BinaryData::keypadnumdisabled_svgSize);
    numericHotkeysToggle.setTooltip (TRANS ("Toggles whether sound samples can be played using default numeric hotkeys."));
    numericHotkeysToggle.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xb2333333));
    numericHotkeysToggle.setClickingTogglesState (true);
    // The switch is the inverse of the model's flag: "on" means that numeric hotkeys are not
    // allowed. The click handler and resynchronise must keep the same inversion.
    numericHotkeysToggle.setToggleState (! model.hotkeysAllowNumeric, juce::dontSendNotification);
    numericHotkeysToggle.onClick = [this]
    {
        model.hotkeysAllowNumeric = ! numericHotkeysToggle.getToggleState();
        writeModel();
    };
    addAndMakeVisible (numericHotkeysToggle);

    setUpIconButton (stopAllButton, BinaryData::speaker_disabled_grey_svg, BinaryData::speaker_disabled_grey_svgSize,
                     TRANS ("Stop all playback"));
    stopAllButton.setTooltip (TRANS ("Stops all playing samples."));
    stopAllButton.onClick = [this] { channel.unloadAll(); };
    addAndMakeVisible (stopAllButton);

    volumeKnob.setName ("level");
    volumeKnob.setTitle (TRANS ("Soundboard volume"));
    volumeKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    volumeKnob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    volumeKnob.setLookAndFeel (&panLook);
    // The knob holds a linear gain from silence to 2.0 (about +6 dB), with no step size.
    volumeKnob.setRange (0.0, 2.0, 0.0);
    // With this skew the value is 2 * position squared: the middle of the travel gives 0.5 (about
    // -6 dB), and unity lies at about 0.71 of the travel.
    volumeKnob.setSkewFactor (0.5);
    volumeKnob.setDoubleClickReturnValue (true, 1.0);   // Alt-click too
    // A drag of 90 pixels covers the whole range.
    volumeKnob.setMouseDragSensitivity (90);
    volumeKnob.setSliderSnapsToMousePosition (engine.getSliderSnapToMouse());
    volumeKnob.setScrollWheelEnabled (false);
    volumeKnob.setPopupDisplayEnabled (true, true, this, 2000);
    volumeKnob.textFromValueFunction = [] (double value) { return levelText (value); };
    volumeKnob.valueFromTextFunction = [] (const juce::String& text) { return levelFromText (text); };
    // The notification is posted, so it arrives after onValueChange has been set below and hands
    // the knob's value back to the channel.
    volumeKnob.setValue (channel.getGain(), juce::sendNotificationAsync);
    volumeKnob.onValueChange = [this] { channel.setGain ((float) volumeKnob.getValue()); };
    channel.gainChanges.addChangeListener (this);
    addAndMakeVisible (volumeKnob);

    setUpIconButton (sendButton, BinaryData::send_group_small_svg, BinaryData::send_group_small_svgSize,
                     TRANS ("Send Soundboard Playback to All"));
    sendButton.setTooltip (TRANS ("Send Soundboard Playback to All"));
    sendButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xa63380b2));
    sendButton.setClickingTogglesState (true);
    // The attachment keeps the button and the parameter equal in both directions and sets the
    // initial state, so this button needs no onClick or setToggleState of its own. It is declared
    // after the button and is therefore destroyed before it.
    sendAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        engine.getValueTreeState(), VelorinAudioProcessor::paramSendSoundboardAudio, sendButton);
    addAndMakeVisible (sendButton);

    // The two outer gaps stop growing at 6 pixels, so the send button stays near the knob and the
    // two hotkey switches stay together. The gaps on either side of the stop button take the
    // remaining width.
    controlRow.flexDirection = juce::FlexBox::Direction::row;
    controlRow.justifyContent = juce::FlexBox::JustifyContent::center;
    controlRow.items.add (sized (sendButton, 44, 34));
    controlRow.items.add (sized (1, 34).withMaxWidth (6).withFlex (1));
    controlRow.items.add (sized (volumeKnob, 38, 34));
    controlRow.items.add (sized (3, 34).withFlex (1));
    controlRow.items.add (sized (stopAllButton, 38, 34));
    controlRow.items.add (sized (3, 34).withFlex (1));
    controlRow.items.add (sized (hotkeysToggle, 38, 34));
    controlRow.items.add (sized (1, 34).withMaxWidth (6).withFlex (1));
    controlRow.items.add (sized (numericHotkeysToggle, 38, 34).withMargin (1));

    // The sample area, the panel column and the main box.
    sampleViewport.setViewedComponent (&sampleContainer, false);
    addAndMakeVisible (sampleViewport);

    // Each nested FlexItem points at its box instead of copying it, so the boxes must live as long
    // as this column. The viewport alone has a flex factor and takes the spare height: a column
    // 600 high leaves it 600 - 72 - 52 - 4 = 472 after the rows, the control row and its own
    // margins.
    panelColumn.flexDirection = juce::FlexBox::Direction::column;
    panelColumn.items.add (juce::FlexItem (titleRow).withMinHeight (32));
    panelColumn.items.add (sized (4, 4));
    panelColumn.items.add (juce::FlexItem (selectorRow).withMinHeight (32));
    panelColumn.items.add (sized (4, 4));
    panelColumn.items.add (juce::FlexItem (sampleViewport).withFlex (1).withMargin (2));
    panelColumn.items.add (juce::FlexItem (controlRow).withMinHeight (48).withMargin (2));

    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.alignItems = juce::FlexBox::AlignItems::stretch;
    mainBox.items.add (juce::FlexItem (panelColumn).withFlex (1));

    // This column is not nested in the panel column, because resized lays it out separately in the
    // coordinates of the scrolled container.
    sampleColumn.flexDirection = juce::FlexBox::Direction::column;
    sampleColumn.alignItems = juce::FlexBox::AlignItems::stretch;

    // selectedSoundboard() goes by the selector's index and not the model's, so the selector has
    // to be filled before the board is asked for.
    updateSoundboardSelector();
    rebuildButtons();

    lastSampleFolder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getFullPathName();

    // Reordering: the insertion line and the dragged button's image, both hidden while idle.
    dropIndicator.setFill (juce::FillType (juce::Colours::transparentBlack));
    dropIndicator.setStrokeFill (juce::FillType (juce::Colour (0xbf808080)));
    dropIndicator.setStrokeThickness (2.0f);
    addChildComponent (dropIndicator);
    dragImage.setOpacity (0.6f);
    dragImage.setAlwaysOnTop (true);
    addChildComponent (dragImage);

    // The model is the channel's and outlives this panel: the posted step checks it is still here.
    model.onPlaybackStateChange = [safe = juce::Component::SafePointer<SoundboardView> (this)]
    {
        // Posting lets the model finish the call that reported the change before the buttons are
        // attached to its managers. The model has a single callback slot, so the panel built last
        // is the one that hears of changes.
        juce::MessageManager::callAsync ([safe]
        {
            if (auto* panel = safe.getComponent())
            {
                panel->resynchroniseButtons();
                panel->resynchronise();
            }
        });
    };
}

// The channel outlives the panel and would keep a dangling listener if the panel did not leave it
// here. The look-and-feel objects are members too, so the controls let go of them before member
// destruction begins.
SoundboardView::~SoundboardView()
{
    channel.gainChanges.removeChangeListener (this);
    boardSelector.removeChoiceButtonListener (this);
    volumeKnob.setLookAndFeel (nullptr);
    if (addSampleButton != nullptr)
        addSampleButton->setLookAndFeel (nullptr);
    sampleButtons.clear();
}

//==============================================================================
// The main window's interface

bool SoundboardView::hotkeysMuted() const { return model.hotkeysMuted; }
bool SoundboardView::hotkeysAllowNumeric() const { return model.hotkeysAllowNumeric; }
int SoundboardView::getSelectedSoundboardIndex() const { return boardSelector.getSelectedItemIndex(); }
int SoundboardView::getNumberOfSoundboards() const { return (int) model.soundboards.size(); }

// Gives one entry per sample in board order, with -1 for a null sample, so that a position in the
// list is also the sample's index in the board. Hotkeys 5, null sample, 7 give {5, -1, 7}. The
// list is empty when no board is selected.
std::vector<int> SoundboardView::getSelectedSoundboardHotkeys() const
{
    std::vector<int> hotkeys;
    if (const auto* board = selectedSoundboard())
        for (const auto& sample : board->samples)
            hotkeys.push_back (sample != nullptr ? sample->hotkey : -1);
    return hotkeys;
}

// The range check turns an index that names no board into null: with three boards, 0 to 2 are
// valid, while -1 and 3 give null. The pointer leads into the model's vector, so do not keep it
// across adding, deleting or sorting boards.
Soundboard* SoundboardView::selectedSoundboard() noexcept
{
    const int index = boardSelector.getSelectedItemIndex();
    return juce::isPositiveAndBelow (index, (int) model.soundboards.size()) ? &model.soundboards[(size_t) index] : nullptr;
}

// Follows the same rule as the overload above; change the two together.
const Soundboard* SoundboardView::selectedSoundboard() const noexcept
{
    const int index = boardSelector.getSelectedItemIndex();
    return juce::isPositiveAndBelow (index, (int) model.soundboards.size()) ? &model.soundboards[(size_t) index] : nullptr;
}

//==============================================================================
// The selector

void SoundboardView::updateSoundboardSelector()
{
    // Items are added in the model's order with their index as the identifier, which is what lets
    // a selector index be used directly on model.soundboards. With no boards the selector stays
    // empty.
    boardSelector.clearItems();
    if (model.soundboards.empty())
        return;

    for (size_t i = 0; i < model.soundboards.size(); ++i)
        boardSelector.addItem (model.soundboards[i].name, (int) i);

    // Selecting without a notification keeps choiceButtonSelected from running, which would write
    // the file and rebuild the buttons.
    if (model.selectedSoundboardIndex.has_value())
        boardSelector.setSelectedItemIndex (*model.selectedSoundboardIndex, juce::dontSendNotification);
}

void SoundboardView::choiceButtonSelected (TeskChoiceButton*, int index, int)
{
    // The index is clamped to the existing boards: with three of them, 5 becomes 2 and -1 becomes
    // 0. With none, the selection is cleared instead.
    if (model.soundboards.empty())
        model.selectedSoundboardIndex.reset();
    else
        model.selectedSoundboardIndex = juce::jlimit (0, (int) model.soundboards.size() - 1, index);
    // The selector shows the board the model now holds (also when the index was clamped).
    if (model.selectedSoundboardIndex.has_value())
        boardSelector.setSelectedItemIndex (*model.selectedSoundboardIndex, juce::dontSendNotification);

    // Samples that play go on playing: only the buttons change.
    writeModel();
    // Runs after the selector has been corrected, since selectedSoundboard() reads the index from
    // there.
    rebuildButtons();
}

void SoundboardView::choiceButtonEmptyClick (TeskChoiceButton*)
{
    clickedAddSoundboard();
}

//==============================================================================
// Looks and layout

void SoundboardView::paint (juce::Graphics& g)
{
    // The constructor declares the panel opaque, so this must cover the whole area with a colour
    // of full alpha; otherwise stale pixels could show through.
    g.fillAll (juce::Colour (0xff272727));
}

void SoundboardView::resized()
{
    // This comes first because it sizes the viewport, and the width of the sample container below
    // is taken from that.
    mainBox.performLayout (getLocalBounds().reduced (2));

    // The container is as wide as the viewport shows and as high as its column needs.
    int height = 0;
    // Adds each item's minimum height and vertical margins: three items of 32 with margins of 2
    // need 3 * 36 = 108. The container gets this full height, and the viewport scrolls whatever
    // does not fit.
    for (const auto& item : sampleColumn.items)
        height = (int) ((float) height + item.minHeight + item.margin.top + item.margin.bottom);
    // A visible width of 200 gives a container of 196 and a column of 192 starting at x = 2. The
    // jmax calls below keep a very narrow panel from producing negative widths.
    const int width = sampleViewport.getMaximumVisibleWidth() - 4;
    sampleContainer.setSize (juce::jmax (0, width), height);
    sampleColumn.performLayout (juce::Rectangle<int> (2, 0, juce::jmax (0, sampleContainer.getWidth() - 4),
                                                      sampleContainer.getHeight()));
}

//==============================================================================
// Re-synchronisation

void SoundboardView::mouseEnter (const juce::MouseEvent&)
{
    // The model has no callback for its hotkey flags, so the pointer entering the panel is a
    // moment to pick up values changed elsewhere.
    resynchronise();
}

void SoundboardView::resynchronise()
{
    // A changed value is posted to onValueChange, which passes it back to the channel. The toggles
    // below are set silently, so refreshing them writes nothing to the file.
    volumeKnob.setValue (channel.getGain(), juce::sendNotificationAsync);
    hotkeysToggle.setToggleState (model.hotkeysMuted, juce::dontSendNotification);
    numericHotkeysToggle.setToggleState (! model.hotkeysAllowNumeric, juce::dontSendNotification);
}

// The comparison is made in float because the channel's gain is a float: a knob at 0.7 differs
// from 0.7f as a double, and would be moved to the rounded value during its own change. Setting
// the knob silently avoids sending the level back to the channel.
void SoundboardView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Unless the knob holds the level already (its own change coming back).
    if ((float) volumeKnob.getValue() != channel.getGain())
        volumeKnob.setValue (channel.getGain(), juce::dontSendNotification);
}

// Attaches the buttons to the managers of samples that were started without a click, as "Play
// Next" does.
void SoundboardView::resynchroniseButtons()
{
    auto* board = selectedSoundboard();
    if (board == nullptr)
        return;

    // Button i belongs to sample i, and the loop stops at the shorter list in case the two differ
    // in length. A sample without a manager leaves its button untouched.
    for (size_t i = 0; i < board->samples.size() && i < sampleButtons.size(); ++i)
        if (auto manager = channel.getPlaybackManager (board->samples[i].get()))
            sampleButtons[i]->attachToPlaybackManager (manager);
}

//==============================================================================
// Helpers for the dialogs

juce::Component* SoundboardView::mainWindow()
{
    // Null while the panel is not inside a plug-in editor, so callers need a fallback.
    return findParentComponentOfClass<juce::AudioProcessorEditor>();
}

juce::Rectangle<int> SoundboardView::boundsInMainWindow (juce::Component& control)
{
    // A 36 x 32 control at (4, 2) in a panel placed at (600, 0) gives (604, 2, 36, 32). Without a
    // main window the area is relative to this panel instead.
    if (auto* window = mainWindow())
        return window->getLocalArea (&control, control.getLocalBounds());
    return getLocalArea (&control, control.getLocalBounds());
}

void SoundboardView::writeModel()
{
    model.writeSoundboardsToFile (model.soundboardsFile);
}

void SoundboardView::applyToLoadedSample (const SoundSample& sample)
{
    // A sample that is not loaded has no manager, and nothing is done for it.
    if (auto manager = channel.getPlaybackManager (&sample))
    {
        // Only LoopAtEnd loops the manager. PlayNext must leave looping off, because the model
        // starts the next sample when this one ends by itself.
        manager->setLooping (sample.endPlaybackBehaviour == SoundSample::LoopAtEnd);
        // An infinite or NaN gain is replaced by unity before it reaches the audio transport.
        manager->transportSource.setGain (std::isfinite (sample.gain) ? sample.gain : 1.0f);
    }
}
