// VelorinAudioProcessorEditor: the window's controls as the constructor builds them (names,
// texts, images, colours, looks, parameter attachments), the knob and fader looks, the playback
// level's text forms and the camera page link. Where the controls sit is the layout's; what most
// clicks do is the window's button handling. See VelorinPluginEditor.h for threads.
#include "VelorinPluginEditor.h"

#include "DefaultConnectionTarget.h"

#include <BinaryData.h>

#include <cmath>
#include <limits>

namespace
{
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

// JUCE colours are written as alpha, red, green, blue, two hex digits each. An alpha of 00 paints
// nothing, so setting a colour id to this removes that part of a control, whatever its look would
// otherwise have drawn there.
const juce::Colour transparent (0x00000000);
const juce::Colour darkBlue (0xff00008b);
// The leading b2 is an alpha of 178 out of 255, about 70 percent, so what lies behind a lit button
// still shows through. The constants below that start with less than ff blend in the same way, and
// their final shade depends on the background.
const juce::Colour dimButtonOn (0xb2333333);
const juce::Colour valueBoxText (0x90eeeeee);
const juce::Colour popupValueText (0xf0eeeeee);
const juce::Colour frameOutline (0x40808080);
const juce::Colour connectButtonColour (0x991a6699);
const juce::Colour connectOutline (0x66808080);
const juce::Colour sendButtonOn (0xa63380b2);

// Turns an embedded image, SVG or bitmap, into a new drawable that the caller owns. JUCE gives
// back nullptr when it can't make sense of the data, so the result has to be checked or passed on
// to something that accepts null.
std::unique_ptr<juce::Drawable> resourceDrawable (const void* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

/** An image button: its name, style, image and (when given) the image of its on state. */
std::unique_ptr<TeskDrawableButton> makeImageButton (const juce::String& name, TeskDrawableButton::Style style,
                                                     const void* image, int imageSize,
                                                     const void* onImage = nullptr, int onImageSize = 0)
{
    // An image pointer of nullptr is allowed and leaves the button without a picture, as the group
    // menu button asks for. The same holds for the on image: without one, the two toggle states
    // differ by their background colours alone.
    auto button = std::make_unique<TeskDrawableButton> (name, style);
    auto normal = image != nullptr ? resourceDrawable (image, imageSize) : nullptr;
    auto on = onImage != nullptr ? resourceDrawable (onImage, onImageSize) : nullptr;
    // The fifth argument is the picture for the toggled-on state; the three nulls before it are
    // the hover, pressed and disabled pictures. The drawables made here die when the function
    // returns, which is why it matters that the button holds copies.
    button->setImages (normal.get(), nullptr, nullptr, nullptr, on.get());   // copied by the button
    return button;
}

/** What the knobs and faders share: the style, a read-only value box above (the width given,
    14 high), drag sensitivity 128, no scroll wheel, the value box's and the popup value's
    colours and the look. */
void configValueSlider (juce::Slider& slider, juce::Slider::SliderStyle style, int valueBoxWidth, juce::LookAndFeel& look)
{
    // Gives a slider its shared defaults, so it has to run before a control's own settings. A text
    // box, drag sensitivity or editability set earlier is overwritten here: the panel knobs, the
    // faders and the playback level each change some of these values after the call.
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, true, valueBoxWidth, 14);
    slider.setMouseDragSensitivity (128);
    slider.setScrollWheelEnabled (false);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    slider.setColour (juce::Slider::textBoxOutlineColourId, transparent);
    slider.setColour (juce::Slider::textBoxTextColourId, valueBoxText);
    slider.setColour (juce::TooltipWindow::textColourId, popupValueText);   // the popup value display reads it
    // The slider refers to the look without owning it. The look objects belong to the window and
    // have to exist before this call and outlast the slider, or be detached from it first.
    slider.setLookAndFeel (&look);
}

/** A button's accessibility title and tooltip, the window as its click listener (when given)
    and whether a click toggles it. */
void describe (juce::Button& button, const juce::String& title, const juce::String& tooltip,
               juce::Button::Listener* listener, bool toggles)
{
    // The title is what a screen reader announces; it is separate from the component name given at
    // construction and from any text drawn on the button.
    button.setTitle (title);
    button.setTooltip (tooltip);
    if (listener != nullptr)
        button.addListener (listener);
    // With true, JUCE flips the toggle state on a click before the listeners are called, so a
    // handler reads the new state. Buttons bound to an on/off parameter need true, since their
    // attachment passes on the toggle state. With false the state changes only when code sets it.
    button.setClickingTogglesState (toggles);
}

/** The colours of the fitted toggles of the main strip (send mute and its kin). */
void setStripToggleColours (juce::Button& button)
{
    // Sets the text button ids as well as the drawable button ids because the helper serves two
    // styles: the fitted mute and talk buttons, and the two view buttons that draw on a button
    // background. JUCE's own drawable button picks its background colour from a different family
    // in each case.
    button.setColour (juce::TextButton::buttonOnColourId, dimButtonOn);
    button.setColour (juce::TextButton::buttonColourId, transparent);
    button.setColour (TeskTextButton::outlineColourId, transparent);
    button.setColour (juce::DrawableButton::backgroundOnColourId, dimButtonOn);
    button.setColour (juce::DrawableButton::backgroundColourId, transparent);
}

std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text, float fontHeight,
                                        juce::Justification justification)
{
    // The first argument is the component's name, which isn't shown; the second is the visible
    // text. Many labels here start with empty text, and colour, mouse handling and accessibility
    // are left to the caller.
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (juce::Font (fontHeight));
    label->setJustificationType (justification);
    return label;
}

/** The label of a knob in a call-out panel: 14 high, centred, not in the accessibility tree. */
std::unique_ptr<juce::Label> makeKnobLabel (const juce::String& text)
{
    auto label = makeLabel ({}, text, 14.0f, juce::Justification::centred);
    // The knob itself carries a title, so a screen reader would otherwise meet the caption as a
    // second, separate item.
    label->setAccessible (false);
    return label;
}

std::unique_ptr<juce::DrawableRectangle> makeBackground (float cornerRadius, juce::Colour fill, bool outlined)
{
    // Sets the corners, fill and outline but no rectangle. A drawable rectangle has no extent of
    // its own, so nothing is visible until it is given one.
    auto background = std::make_unique<juce::DrawableRectangle>();
    background->setCornerSize ({ cornerRadius, cornerRadius });
    background->setFill (fill);
    // Without this branch the shape keeps JUCE's default stroke of zero width, and so has no
    // outline at all. The file drop highlight relies on that.
    if (outlined)
    {
        background->setStrokeFill (frameOutline);
        background->setStrokeType (juce::PathStrokeType (0.5f));
    }
    return background;
}

std::unique_ptr<juce::Drawable> makeDecoration (const void* image, int imageSize, float alpha)
{
    // Unlike the image buttons, a decoration is used straight away through its pointer, here and
    // by the callers, so this function must not return null. That is why a failed parse is
    // replaced instead of being passed on.
    auto drawable = resourceDrawable (image, imageSize);
    if (drawable == nullptr)
        drawable = std::make_unique<juce::DrawableComposite>();   // an image that does not parse: an empty one
    // Both flags are false, for the drawable and for its children. A decoration lying over a
    // button would otherwise take the clicks meant for the button.
    drawable->setInterceptsMouseClicks (false, false);
    drawable->setAlpha (alpha);
    return drawable;
}

/** A text button of the main strip that toggles and draws with the button look. */
std::unique_ptr<juce::TextButton> makeStripTextButton (const juce::String& name, const juce::String& text,
                                                       const juce::String& tooltip, juce::LookAndFeel& look,
                                                       juce::Colour onColour)
{
    // Adds no click listener and binds no parameter: the caller does both. Because clicks toggle
    // the button, its on colour follows the toggle state without further code.
    auto button = std::make_unique<juce::TextButton> (name);
    button->setButtonText (text);
    button->setTooltip (tooltip);
    button->setClickingTogglesState (true);
    button->setLookAndFeel (&look);
    button->setColour (juce::TextButton::buttonOnColourId, onColour);
    return button;
}

std::unique_ptr<TeskTextButton> makeSetupButton (const juce::String& name, const juce::String& text, bool coloured)
{
    // Makes a plain push button without a listener; the caller registers one. When not coloured,
    // it keeps the background and outline of whatever look applies to it.
    auto button = std::make_unique<TeskTextButton> (name);
    button->setButtonText (text);
    button->setTextJustification (juce::Justification::centred);
    if (coloured)
    {
        button->setColour (juce::TextButton::buttonColourId, connectButtonColour);
        button->setColour (TeskTextButton::outlineColourId, connectOutline);
    }
    return button;
}
} // namespace

//==============================================================================
void VelorinAudioProcessorEditor::configKnobSlider (juce::Slider* slider)
{
    // The slider pointer must not be null, and the knob look must already exist. The value box is
    // 60 wide and read-only at this point; a caller wanting something else changes it afterwards.
    configValueSlider (*slider, juce::Slider::RotaryHorizontalVerticalDrag, 60, *knobLookAndFeel);
}

void VelorinAudioProcessorEditor::configLevelSlider (juce::Slider* slider)
{
    // Same preconditions as for the knobs, with a horizontal track and a box 50 wide. The box
    // starts read-only, and the fader code makes it editable after this call.
    configValueSlider (*slider, juce::Slider::LinearHorizontal, 50, *faderLookAndFeel);
}

// Ties a toggle to an engine parameter in both directions: a click changes the parameter, and a
// change from the host or from a command moves the button. Creating the attachment also writes the
// parameter's present value into the button, which can reach click listeners that are already
// registered, so whatever those handlers touch should exist by then.
void VelorinAudioProcessorEditor::attach (juce::Button& button, const juce::String& parameterId)
{
    ParameterAttachment attachment;
    attachment.parameterId = parameterId;
    // A plain pointer beside the owned attachment, so the entry records which control it belongs
    // to. The attachment also refers to the control and unregisters itself from it when destroyed,
    // so the entries in this list have to go before the controls do.
    attachment.control = &button;
    attachment.button = std::make_unique<ButtonAttachment> (processor.getValueTreeState(), parameterId, button);
    // The entry holds its attachment through a unique_ptr, so it can be moved but not copied. When
    // the vector grows, the attachment object itself stays where it is and its registrations
    // remain valid.
    parameterAttachments.push_back (std::move (attachment));
}

// Besides syncing the value, a slider attachment takes the range and the value's text form from
// the parameter. That is why the metronome, reverb, monitor and output sliders are built without a
// setRange call, and why a range set on one of them before attaching would be replaced.
void VelorinAudioProcessorEditor::attach (juce::Slider& slider, const juce::String& parameterId)
{
    ParameterAttachment attachment;
    attachment.parameterId = parameterId;
    attachment.control = &slider;
    attachment.slider = std::make_unique<SliderAttachment> (processor.getValueTreeState(), parameterId, slider);
    parameterAttachments.push_back (std::move (attachment));
}

//==============================================================================
void VelorinAudioProcessorEditor::buildTopBarControls()
{
    titleLabel = makeLabel ("title", TRANS ("Quorvane"), 20.0f, juce::Justification::centredLeft);
    titleLabel->setColour (juce::Label::textColourId, juce::Colour (0xff47b0f8));
    titleLabel->setInterceptsMouseClicks (true, false);
    // Labels have no click callback of their own, so the window listens to the label's mouse
    // events directly. The false means events from child components of the label are not included.
    titleLabel->addMouseListener (this, false);
    titleLabel->setAccessible (false);

    groupNameLabel = makeLabel ("group", {}, 16.0f, juce::Justification::centredLeft);
    // The label starts with no text, so the title is what tells a screen reader which value
    // belongs here. The user name and user count labels follow the same pattern.
    groupNameLabel->setTitle (TRANS ("Group Name"));
    // Disabled here means passive and subdued: JUCE's stock label drawing shows a disabled label
    // at half strength. Code that enables it changes its appearance as well.
    groupNameLabel->setEnabled (false);

    userNameLabel = makeLabel ("user", {}, 14.0f, juce::Justification::centredLeft);
    userNameLabel->setTitle (TRANS ("Your Name"));
    userNameLabel->setEnabled (false);

    userCountLabel = makeLabel ("peers", {}, 18.0f, juce::Justification::centred);
    userCountLabel->setTitle (TRANS ("User Count"));
    userCountLabel->setEnabled (false);

    // Iterates over the addresses of the two members, so the assignment below fills the members
    // themselves and not temporary copies.
    for (auto* image : { &personImage, &peopleImage })
    {
        *image = std::make_unique<juce::ImageComponent>();
        (*image)->setInterceptsMouseClicks (false, false);
        (*image)->setAccessible (false);
    }
    // The cache decodes the embedded picture once and hands out a shared image, so a second window
    // doesn't have to decode it again while it is still cached.
    personImage->setImage (juce::ImageCache::getFromMemory (BinaryData::person_png, BinaryData::person_pngSize));
    peopleImage->setImage (juce::ImageCache::getFromMemory (BinaryData::people_png, BinaryData::people_pngSize));

    mainMessageLabel = makeLabel ("mesg", {}, 20.0f, juce::Justification::centred);

    struct PeerDisplay
    {
        // A reference to the window's own member: assigning through the row stores the new button
        // in the window. The rows live only as long as this function. The other local tables in
        // the builders below work the same way.
        std::unique_ptr<TeskDrawableButton>& button;
        const char* name;
        const void* image;
        int imageSize;
        juce::String title, tooltip;
        int joinedEdge;
    };
    // The edge names the side on which a button touches its neighbour. Detailed is joined on its
    // left and Minimal on its right, so together they look like one control only when Minimal is
    // placed to the left of Detailed.
    const PeerDisplay displays[] = {
        { detailedViewButton, "peerfull", BinaryData::dispfull_svg, BinaryData::dispfull_svgSize, TRANS ("Detailed View"),
          TRANS ("Shows full information for connected users"), juce::Button::ConnectedOnLeft },
        { minimalViewButton, "peermin", BinaryData::dispminimal_svg, BinaryData::dispminimal_svgSize, TRANS ("Minimal View"),
          TRANS ("Shows minimal information for connected users"), juce::Button::ConnectedOnRight },
    };
    for (const auto& d : displays)
    {
        d.button = makeImageButton (d.name, TeskDrawableButton::ImageOnButtonBackground, d.image, d.imageSize);
        describe (*d.button, d.title, d.tooltip, this, false);
        // Turning on one button of a radio group turns off the others with the same id, but only
        // among children of the same parent. Clicks don't toggle these two, so the selected view
        // shows only once code sets the toggle state.
        d.button->setRadioGroupId (1);
        d.button->setConnectedEdges (d.joinedEdge);
        setStripToggleColours (*d.button);
    }
}

void VelorinAudioProcessorEditor::buildInputControls()
{
    // Toggles on a click like MUTE and SOLO, but has no parameter behind it: its on state belongs
    // to the window alone. The other two are bound in attachMainStripParameters.
    inputMixerButton = makeStripTextButton ("mix", TRANS ("INPUT MIXER"),
                                            TRANS ("This button shows/hides the Input Mixer where you can organize your audio input levels, panning, and effects before your signal is sent out. You can also control how you monitor yourself."),
                                            *buttonLookAndFeel, juce::Colour (0xff1a4c66));
    inMuteButton = makeStripTextButton ("mute", TRANS ("MUTE"),
                                        TRANS ("Mutes your input preventing everyone from hearing you, without any indicator"),
                                        *buttonLookAndFeel, juce::Colour (0xff994c1a));
    inSoloButton = makeStripTextButton ("solo", TRANS ("SOLO"),
                                        TRANS ("Listen to only yourself, and other soloed users. Alt-click to exclusively solo yourself."),
                                        *buttonLookAndFeel, juce::Colour (0xb2ffff99));
    // SOLO lights up in a pale yellow, on which light text would be hard to read, so the text
    // turns dark while it is on.
    inSoloButton->setColour (juce::TextButton::textColourOnId, darkBlue);
    for (auto* button : { inputMixerButton.get(), inMuteButton.get(), inSoloButton.get() })
        button->addListener (this);

    // The on state means muted, hence the crossed-out microphone as the on image. The Mute All
    // Input command flips this same button, so the click, the key and the bound parameter stay in
    // step.
    sendMuteButton = makeImageButton ("sendmute", TeskDrawableButton::ImageFitted, BinaryData::mic_svg, BinaryData::mic_svgSize,
                                      BinaryData::mic_disabled_svg, BinaryData::mic_disabled_svgSize);
    describe (*sendMuteButton, TRANS ("Send Mute"),
              TRANS ("Silences your Input, none of your audio (including file playback) will be sent to users and they will see a muted indicator"),
              this, true);

    recvMuteButton = makeImageButton ("recvmute", TeskDrawableButton::ImageFitted, BinaryData::hearothers_svg,
                                      BinaryData::hearothers_svgSize, BinaryData::muteothers_svg, BinaryData::muteothers_svgSize);
    describe (*recvMuteButton, TRANS ("Mute All Others"),
              TRANS ("Mutes/Unmutes all users, no audio data will be received when users are muted"), this, true);
    setStripToggleColours (*sendMuteButton);
    setStripToggleColours (*recvMuteButton);

    // Push to talk acts while held: the window watches its presses and releases.
    pushToTalkButton = makeImageButton ("ptt", TeskDrawableButton::ImageFitted, BinaryData::mic_pointing_svg,
                                        BinaryData::mic_pointing_svgSize);
    // No click listener is added, because a click is reported when the mouse is released and a
    // talk has to start at the press. The toggle state plays no part either: whether a talk is
    // running is kept in the window's push-to-talk flags, shared with the T key.
    pushToTalkButton->setTitle (TRANS ("Push To Talk"));
    // The two halves are looked up for translation separately. The leading space belongs to the
    // second key, so changing it here would lose the existing translation and run the sentences
    // together.
    pushToTalkButton->setTooltip (TRANS ("When pressed, mutes others and unmutes you momentarily (push to talk).")
                                  + TRANS (" Use the 'T' key as a shortcut."));
    pushToTalkButton->setClickingTogglesState (false);
    pushToTalkButton->addMouseListener (this, false);
    setStripToggleColours (*pushToTalkButton);
}

void VelorinAudioProcessorEditor::buildBackgrounds()
{
    metronomeButtonsBackground = makeBackground (8.0f, juce::Colour (0xff000000), true);
    // The fill's alpha is 33, a fifth of full strength, and there are no rounded corners or
    // outline: a tint over the area that leaves the controls beneath it readable. The other two
    // backgrounds are opaque panels.
    fileDropHighlight = makeBackground (0.0f, juce::Colour (0x33808080), false);
    fileAreaBackground = makeBackground (8.0f, juce::Colour (0xff0a0a0a), true);
}

void VelorinAudioProcessorEditor::buildMetronomeControls()
{
    metronomeEnableButton = makeImageButton ("metenable", TeskDrawableButton::ImageFitted, BinaryData::met_svg,
                                             BinaryData::met_svgSize);
    describe (*metronomeEnableButton, TRANS ("Metronome"), TRANS ("Metronome On/Off"), this, true);
    metronomeEnableButton->setColour (juce::TextButton::buttonOnColourId, dimButtonOn);
    metronomeEnableButton->setColour (juce::TextButton::buttonColourId, transparent);

    metronomeConfigButton = makeImageButton ("metconf", TeskDrawableButton::ImageFitted, BinaryData::dots_svg,
                                             BinaryData::dots_svgSize);
    describe (*metronomeConfigButton, TRANS ("Metronome Options"), TRANS ("Metronome Options"), this, false);
    metronomeConfigButton->setColour (juce::TextButton::buttonOnColourId, transparent);
    metronomeConfigButton->setColour (juce::TextButton::buttonColourId, transparent);

    metronomeTempoSlider = std::make_unique<juce::Slider> ("mettempo");
    metronomeTempoSlider->setTitle (TRANS ("Tempo"));
    metronomeLevelSlider = std::make_unique<juce::Slider> ("metvol");
    metronomeLevelSlider->setTitle (TRANS ("Metronome Level"));
    // Neither knob gets a range or a value here. Both arrive when attachMainStripParameters binds
    // them to the tempo and gain parameters.
    for (auto* knob : { metronomeTempoSlider.get(), metronomeLevelSlider.get() })
        configPanelKnob (*knob);

    metronomeTempoLabel = makeKnobLabel (TRANS ("Tempo"));
    metronomeLevelLabel = makeKnobLabel (TRANS ("Level"));

    // The component name "sendmute" is shared with the send mute button and the file send button,
    // so a button can't be identified by its name. Handlers have to compare pointers. The same
    // goes for "directconnect", used by both Connect and Setup Audio.
    metronomeSendButton = makeImageButton ("sendmute", TeskDrawableButton::ImageOnButtonBackground,
                                           BinaryData::send_group_svg, BinaryData::send_group_svgSize);
    describe (*metronomeSendButton, TRANS ("Send Metronome to All"), TRANS ("Send Metronome to All"), this, true);
    metronomeSendButton->setColour (juce::TextButton::buttonOnColourId, sendButtonOn);
    metronomeSendButton->setColour (juce::TextButton::buttonColourId, transparent);

    // The two sync toggles act through their parameters alone: no listener.
    struct Sync
    {
        std::unique_ptr<juce::TextButton>& button;
        juce::String text, tooltip;
    };
    const Sync syncs[] = {
        { metronomeSyncFileButton, TRANS ("Sync with File"), TRANS ("Synchronize metronome start with file playback") },
        { metronomeSyncHostButton, TRANS ("Sync to Host"), TRANS ("Synchronize metronome tempo with plugin host") },
    };
    for (const auto& sync : syncs)
    {
        // Both buttons get the same name and differ in text and tooltip. They toggle on a click
        // because their attachments take the new value from the toggle state.
        sync.button = std::make_unique<juce::TextButton> ("metsync");
        sync.button->setButtonText (sync.text);
        sync.button->setTooltip (sync.tooltip);
        sync.button->setClickingTogglesState (true);
        sync.button->setLookAndFeel (buttonLookAndFeel.get());
        sync.button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xb299ff99));
        sync.button->setColour (juce::TextButton::textColourOnId, darkBlue);
    }
}

void VelorinAudioProcessorEditor::configPanelKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setSliderSnapsToMousePosition (false);
    knob.setScrollWheelEnabled (false);
    // Applies the shared knob look and with it a read-only box of 60 by 14. The next call has to
    // stay after this one, since it replaces that box with an editable one of 80 by 18, large
    // enough to type a value in.
    configKnobSlider (&knob);
    knob.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 80, 18);
    // Lets the knob take the keyboard focus, so it can be reached and operated without a mouse.
    // The faders and the playback level do the same.
    knob.setWantsKeyboardFocus (true);
}

void VelorinAudioProcessorEditor::buildLevelFaders()
{
    monitorLevelSlider = std::make_unique<juce::Slider> ("dry");
    monitorLevelSlider->setTitle (TRANS ("Monitor"));
    outLevelSlider = std::make_unique<juce::Slider> ("wet");
    outLevelSlider->setTitle (TRANS ("Out Level"));

    for (auto* fader : { monitorLevelSlider.get(), outLevelSlider.get() })
    {
        fader->setSliderStyle (juce::Slider::LinearHorizontal);
        // Follows the user's option, read once while the faders are built. When on, the thumb
        // jumps to the point that was pressed; when off, a drag moves it from where it stood.
        fader->setSliderSnapsToMousePosition (processor.getSliderSnapToMouse());
        fader->setScrollWheelEnabled (false);
        configLevelSlider (fader);
        // Has to follow configLevelSlider, which makes the box read-only. Unlike the panel knobs,
        // the faders keep the shared box size of 50 by 14.
        fader->setTextBoxIsEditable (true);
        fader->setWantsKeyboardFocus (true);
    }

    monitorLevelLabel = makeLabel ({}, TRANS ("Monitor"), 14.0f, juce::Justification::topLeft);
    monitorLevelLabel->setTooltip (TRANS ("This adjusts the level of the monitoring of your input, that only you hear"));
    outLevelLabel = makeLabel ("outgain", TRANS ("Out Level"), 14.0f, juce::Justification::topLeft);
    outLevelLabel->setTooltip (TRANS ("This is the main volume control which affects everything you hear"));
    for (auto* caption : { monitorLevelLabel.get(), outLevelLabel.get() })
    {
        // The captions carry tooltips, and JUCE looks for a tooltip on the component under the
        // mouse. A label that let the mouse through would not be found there, and its help text
        // would not appear.
        caption->setInterceptsMouseClicks (true, false);
        caption->setAccessible (false);
    }
}

void VelorinAudioProcessorEditor::attachMainStripParameters()
{
    // Each control is dereferenced, so the input, metronome and level builders must have run
    // before. The reverb controls and the file send button are bound in attachLaterParameters, as
    // they come from other builders.
    attach (*inMuteButton, VelorinAudioProcessor::paramMainInMute);
    attach (*inSoloButton, VelorinAudioProcessor::paramMainMonitorSolo);
    attach (*sendMuteButton, VelorinAudioProcessor::paramMainSendMute);
    attach (*recvMuteButton, VelorinAudioProcessor::paramMainRecvMute);
    attach (*metronomeEnableButton, VelorinAudioProcessor::paramMetEnabled);
    attach (*metronomeTempoSlider, VelorinAudioProcessor::paramMetTempo);
    attach (*metronomeLevelSlider, VelorinAudioProcessor::paramMetGain);
    attach (*metronomeSendButton, VelorinAudioProcessor::paramSendMetAudio);
    attach (*metronomeSyncFileButton, VelorinAudioProcessor::paramSyncMetToFilePlayback);
    attach (*metronomeSyncHostButton, VelorinAudioProcessor::paramSyncMetToHost);
    attach (*monitorLevelSlider, VelorinAudioProcessor::paramDry);
    attach (*outLevelSlider, VelorinAudioProcessor::paramWet);
}

void VelorinAudioProcessorEditor::buildConnectionControls()
{
    // One button serves both directions: the Connect and Disconnect commands each call its click
    // handler, and only after checking whether the window is in a group. It doesn't toggle on a
    // click, so the "on" colour appears only when code sets the state.
    connectButton = std::make_unique<TeskTextButton> ("directconnect");
    connectButton->setButtonText (TRANS ("Connect..."));
    connectButton->addListener (this);
    connectButton->setColour (juce::TextButton::buttonColourId, connectButtonColour);
    connectButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x99996699));
    connectButton->setColour (TeskTextButton::outlineColourId, connectOutline);
    connectButton->setTextJustification (juce::Justification::centred);

    altConnectButton = makeImageButton ("altconn", TeskDrawableButton::ImageOnButtonBackground, BinaryData::network_svg,
                                        BinaryData::network_svgSize);
    describe (*altConnectButton, TRANS ("Connect to Other"),
              TRANS ("Show the connections page, while staying connected to current group"), this, false);

    camerasButton = makeImageButton ("vid", TeskDrawableButton::ImageOnButtonBackground, BinaryData::videocamoutline_svg,
                                     BinaryData::videocamoutline_svgSize);
    describe (*camerasButton, TRANS ("Cameras"), TRANS ("Cameras: open the camera page for this room"), this, false);

    serverStatusLabel = makeLabel ("servstat", {}, 13.0f, juce::Justification::centredRight);
    connectionTimeLabel = makeLabel ("conntime", {}, 13.0f, juce::Justification::centredBottom);
    // Both texts are white at an alpha of 66, 40 percent, so that status information stays behind
    // the controls in weight.
    for (auto* label : { serverStatusLabel.get(), connectionTimeLabel.get() })
        label->setColour (juce::Label::textColourId, juce::Colour (0x66ffffff));
    connectionTimeLabel->setEnabled (false);

    patchbayButton = std::make_unique<juce::TextButton> ("patch");
    patchbayButton->setButtonText (TRANS ("Patchbay"));
    patchbayButton->addListener (this);

    setupAudioButton = makeSetupButton ("directconnect", TRANS ("Setup Audio"), false);
    myInstrumentsButton = makeSetupButton ("qvnrows", TRANS ("My instruments"), true);
    setUpMySoundButton = makeSetupButton ("qvnsetup", TRANS ("Set up my sound"), true);
    for (auto* button : { setupAudioButton.get(), myInstrumentsButton.get(), setUpMySoundButton.get() })
        button->addListener (this);
}

void VelorinAudioProcessorEditor::buildMeters()
{
    struct Meter
    {
        std::unique_ptr<foleys::LevelMeter>& meter;
        // Bound to the engine's own source, not to a copy in the row, so the address taken in the
        // loop stays valid after this function ends. The look is handled the same way. Both must
        // outlive the meter that uses them.
        foleys::LevelMeterSource& source;
        juce::LookAndFeel& look;
    };
    const Meter meters[] = {
        { inputMeter, processor.getSendMeterSource(), *inputMeterLookAndFeel },
        { outputMeter, processor.getOutputMeterSource(), *outputMeterLookAndFeel },
    };
    for (const auto& m : meters)
    {
        m.meter = std::make_unique<foleys::LevelMeter>();
        m.meter->setLookAndFeel (&m.look);
        m.meter->setMeterSource (&m.source);
        m.meter->setRefreshRateHz (meterRefreshHz);
        // A meter has no click listener as a button does, so mouse events on it reach the window
        // through its general mouse handling.
        m.meter->addMouseListener (this, false);
    }
}

void VelorinAudioProcessorEditor::buildSettingsAndGroupMenu()
{
    settingsButton = makeImageButton ("settings", TeskDrawableButton::ImageFitted, BinaryData::settings_icon_svg,
                                      BinaryData::settings_icon_svgSize);
    settingsButton->setTitle (TRANS ("Settings"));
    // The window hears this button twice: as a click through the listener, and as raw presses and
    // releases through the mouse listener below. The Show Options command calls the click handler
    // directly, so no mouse event goes with it and the click path must work without one.
    settingsButton->addListener (this);
    settingsButton->addMouseListener (this, false);

    // Made without a picture; the arrow below is a separate component that lets clicks through.
    // The button also serves as the anchor for the message shown after the group link is copied.
    groupMenuButton = makeImageButton ("link", TeskDrawableButton::ImageOnButtonBackground, nullptr, 0);
    describe (*groupMenuButton, TRANS ("Group Action Menu"), TRANS ("Press for group action menu"), this, false);

    groupMenuArrowImage = makeDecoration (BinaryData::triangle_disclosure_svg, BinaryData::triangle_disclosure_svgSize, 0.3f);
}

void VelorinAudioProcessorEditor::buildChatButton()
{
    chatButton = makeImageButton ("chat", TeskDrawableButton::ImageOnButtonBackground, BinaryData::chat_svg,
                                  BinaryData::chat_svgSize, BinaryData::chat_dots_svg, BinaryData::chat_dots_svgSize);
    chatButton->setTooltip (TRANS ("Show/Hide Chat"));
    chatButton->setColour (juce::DrawableButton::backgroundOnColourId, dimButtonOn);
    // The click is handled here and not by buttonClicked, since the window isn't added as a
    // listener. The Show/Hide Chat command doesn't go through this path: it leaves the soundboard
    // panel alone. The button doesn't toggle itself, so its on image depends on code setting the
    // state.
    chatButton->onClick = [this] { toggleChatPanel(); };
}

void VelorinAudioProcessorEditor::buildSoundboardButton()
{
    soundboardButton = makeImageButton ("soundboard", TeskDrawableButton::ImageOnButtonBackground,
                                        BinaryData::soundboard_svg, BinaryData::soundboard_svgSize);
    soundboardButton->setTooltip (TRANS ("Show/Hide Soundboard"));
    soundboardButton->setColour (juce::DrawableButton::backgroundOnColourId, dimButtonOn);
    // Same arrangement as the chat button, but without an on image: the on state shows through the
    // background colour only. The Show/Hide Soundboard command has its own steps and bypasses this
    // handler.
    soundboardButton->onClick = [this] { toggleSoundboardPanel(); };
}

void VelorinAudioProcessorEditor::buildEffectsAndSendControls()
{
    mainEffectsButton = std::make_unique<juce::TextButton> ("mainfx");
    mainEffectsButton->setButtonText (TRANS ("FX"));
    mainEffectsButton->setTitle (TRANS ("Main Effects"));
    mainEffectsButton->addListener (this);
    // A click doesn't change the button's state, so its on colour is an indicator that code has to
    // switch.
    mainEffectsButton->setClickingTogglesState (false);
    mainEffectsButton->setLookAndFeel (buttonLookAndFeel.get());
    mainEffectsButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x803380b2));

    resetJitterButton = makeImageButton ({}, TeskDrawableButton::ImageFitted, BinaryData::reset_buffer_icon_svg,
                                         BinaryData::reset_buffer_icon_svgSize);
    describe (*resetJitterButton, TRANS ("Reset All Jitter Buffers"), TRANS ("Resets jitter buffer to the minimum for all."),
              this, false);
    // Applies to the whole button, picture and background alike, and keeps a rarely needed control
    // faint. It still takes clicks at this strength.
    resetJitterButton->setAlpha (0.2f);

    sendChannelsChoice = std::make_unique<TeskChoiceButton>();
    sendChannelsChoice->setTitle (TRANS ("Send Channels"));
    sendChannelsChoice->setTooltip (TRANS ("This controls how many channels of audio you send out to other connected users. Mono and Stereo send 1 or 2 channels respectively mixed from all of your inputs that you set up in the Input Mixer. If you choose Send Multichannel, it will send all of the inputs you specify in the Input Mixer separately to everyone connected, where they can mix all the channels themselves."));
    sendChannelsChoice->addItem (TRANS ("Send Mono"), 1);
    sendChannelsChoice->addItem (TRANS ("Send Stereo"), 2);
    // The number is an item's id and not its position: this third row has id 0, while Mono and
    // Stereo use their channel counts 1 and 2. Mixing up row and id would select the wrong mode,
    // and 0 must not be read as "nothing chosen".
    sendChannelsChoice->addItem (TRANS ("Send Multichannel"), 0);
    sendChannelsChoice->addChoiceButtonListener (this);
    sendChannelsChoice->setLookAndFeel (buttonLookAndFeel.get());

    mainEffectsBackground = makeBackground (6.0f, juce::Colour (0xff121212), true);

    reverbTitleLabel = makeLabel ("revtitle", TRANS ("Reverb"), 14.0f, juce::Justification::centredLeft);
    reverbTitleLabel->setInterceptsMouseClicks (true, false);
    reverbTitleLabel->addMouseListener (this, false);
    reverbTitleLabel->setAccessible (false);

    reverbEnableButton = makeImageButton ("reven", TeskDrawableButton::ImageFitted, BinaryData::power_svg,
                                          BinaryData::power_svgSize, BinaryData::power_sel_svg, BinaryData::power_sel_svgSize);
    reverbEnableButton->setTitle (TRANS ("Reverb Enabled"));
    reverbEnableButton->addListener (this);
    reverbEnableButton->setClickingTogglesState (true);
    // The four ids come from two different enum types. A braced list in a range-for needs a single
    // element type, hence the casts to int. With all four transparent, only the two power images
    // tell on from off.
    for (const int id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId,
                          (int) juce::DrawableButton::backgroundColourId, (int) juce::DrawableButton::backgroundOnColourId })
        reverbEnableButton->setColour (id, transparent);

    reverbStyleChoice = std::make_unique<TeskChoiceButton>();
    reverbStyleChoice->setTitle (TRANS ("Reverb Style"));
    // The ids are the engine's own model constants, so a choice can be matched to the engine
    // without a lookup table. The style is not among the attached parameters; a selection reaches
    // the window through the choice listener.
    reverbStyleChoice->addItem (TRANS ("Freeverb"), VelorinAudioProcessor::ReverbModelFreeverb);
    reverbStyleChoice->addItem (TRANS ("MVerb"), VelorinAudioProcessor::ReverbModelMVerb);
    reverbStyleChoice->addItem (TRANS ("Zita"), VelorinAudioProcessor::ReverbModelZita);
    reverbStyleChoice->setColour (TeskTextButton::outlineColourId, juce::Colour (0x66999999));
    reverbStyleChoice->addChoiceButtonListener (this);

    struct Knob
    {
        std::unique_ptr<juce::Slider>& slider;
        std::unique_ptr<juce::Label>& label;
        const char* name;
        juce::String title;
    };
    const Knob knobs[] = {
        { reverbSizeSlider, reverbSizeLabel, "revsize", TRANS ("Size") },
        { reverbLevelSlider, reverbLevelLabel, "revlevel", TRANS ("Level") },
        { reverbDampingSlider, reverbDampingLabel, "revdamp", TRANS ("Damping") },
        { reverbPreDelaySlider, reverbPreDelayLabel, "revpredel", TRANS ("Pre-Delay") },
    };
    for (const auto& k : knobs)
    {
        k.slider = std::make_unique<juce::Slider> (k.name);
        k.slider->setTitle (k.title);
        // Gives the knob its look and an editable value box. Range and value follow in
        // attachLaterParameters, so until then the knob holds JUCE's defaults.
        configPanelKnob (*k.slider);
        k.label = makeKnobLabel (k.title);
    }
}

void VelorinAudioProcessorEditor::buildRecordingAndFileControls()
{
    recordButton = makeImageButton ("record", TeskDrawableButton::ImageFitted, BinaryData::record_svg, BinaryData::record_svgSize,
                                    BinaryData::record_active_alt_svg, BinaryData::record_active_alt_svgSize);
    // Toggling is on, so the handler sees the state after the flip. The Record command flips the
    // button with a notification for the same reason, and so takes the same route as a mouse
    // click.
    describe (*recordButton, TRANS ("Record"), TRANS ("Start/Stop recording audio to file"), this, true);
    recordButton->setColour (juce::DrawableButton::backgroundOnColourId, transparent);

    recordingIndicatorImage = makeDecoration (BinaryData::rectape_svg, BinaryData::rectape_svgSize, 1.0f);

    // The recording's clock over the bottom of the Record button, at the toolbar's text size (14,
    // as FX and the level captions): the label's 14-pixel strip holds it without top and bottom
    // borders.
    recordingTimeLabel = makeLabel ("rectime", {}, 14.0f, juce::Justification::centredBottom);
    // The order is top, left, bottom, right. JUCE's default label border of 1, 5, 1, 5 would leave
    // 12 of the 14 pixels for the text and take ten pixels of width; this one leaves the full
    // height and takes two.
    recordingTimeLabel->setBorderSize ({ 0, 1, 0, 1 });
    recordingTimeLabel->setColour (juce::Label::textColourId, juce::Colour (0xddffbbbb));
    recordingTimeLabel->setAccessible (false);

    struct FileButton
    {
        std::unique_ptr<TeskDrawableButton>& button;
        const char* name;
        const void* image;
        int imageSize;
        const void* onImage;
        int onImageSize;
        juce::String title, tooltip;
        bool toggles;
    };
    // Play and Loop toggle; the other three are plain actions. The commands depend on this split:
    // Play/Pause and Loop flip the button's state, while Return To Start and Close Audio File call
    // the click handler. Changing a toggles value here means changing the matching command as
    // well.
    const FileButton fileButtons[] = {
        { loadFileButton, "browse", BinaryData::folder_icon_svg, BinaryData::folder_icon_svgSize, nullptr, 0,
          TRANS ("Load File"), TRANS ("Load audio file for playback"), false },
        { playButton, "play", BinaryData::play_icon_svg, BinaryData::play_icon_svgSize, BinaryData::pause_icon_svg,
          BinaryData::pause_icon_svgSize, TRANS ("Play"), {}, true },
        { skipBackButton, "skipb", BinaryData::skipback_icon_svg, BinaryData::skipback_icon_svgSize, nullptr, 0,
          TRANS ("Return to start of file"), TRANS ("Return to start of file"), false },
        { loopButton, "loop", BinaryData::loop_icon_svg, BinaryData::loop_icon_svgSize, nullptr, 0,
          TRANS ("Loop Toggle"), TRANS ("Toggle loop range"), true },
        { dismissFileButton, "x", BinaryData::x_icon_svg, BinaryData::x_icon_svgSize, nullptr, 0,
          TRANS ("Dismiss File Playback"), {}, false },
    };
    for (const auto& f : fileButtons)
    {
        f.button = makeImageButton (f.name, TeskDrawableButton::ImageFitted, f.image, f.imageSize, f.onImage, f.onImageSize);
        describe (*f.button, f.title, f.tooltip, this, f.toggles);
        f.button->setColour (juce::DrawableButton::backgroundColourId, transparent);
    }
    for (auto* button : { playButton.get(), skipBackButton.get() })
        button->setColour (juce::DrawableButton::backgroundOnColourId, transparent);
    // Loop has no on image, so a coloured background marks the on state. Play swaps its picture
    // for the pause icon and therefore keeps a transparent background in both states.
    loopButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x80994c99));

    // Trim to New reads the selection's start and end from this view and passes on the start and
    // the difference as the length, so the view must exist before that command can run.
    waveformView = std::make_unique<WaveformTransportComponent> (processor.getAudioFormatManager(),
                                                                 processor.getTransportSource(), commandManager);

    // The playback level: a gain of 0 to 2 where the middle of the travel is 0.5 (skew 0.5: a
    // position p stands for 2 p squared); double-click or Alt-click gives unity.
    playbackLevelSlider = std::make_unique<juce::Slider> ("plevel");
    playbackLevelSlider->setTitle (TRANS ("Playback Level"));
    playbackLevelSlider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The interval of 0 makes the value continuous. With the skew below, unity lies where 2 p
    // squared is 1, at p = 0.707, about 71 percent of the travel; the remaining part goes up to
    // 2.0, or +6.0 dB.
    playbackLevelSlider->setRange (0.0, 2.0, 0.0);
    playbackLevelSlider->setSkewFactor (0.5);
    playbackLevelSlider->setDoubleClickReturnValue (true, 1.0);
    playbackLevelSlider->setSliderSnapsToMousePosition (false);
    playbackLevelSlider->setScrollWheelEnabled (false);
    configKnobSlider (playbackLevelSlider.get());
    // Overrides the 128 set by configKnobSlider. The number is the mouse travel in pixels for the
    // full range, so 80 makes this knob quicker than the others. Like the text box style below, it
    // has to come after the shared setup.
    playbackLevelSlider->setMouseDragSensitivity (80);
    playbackLevelSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // With no text box, the popup is where the level can be read. It appears while dragging and on
    // hovering, is a child of the window and not a separate desktop window, and goes away 2000
    // milliseconds after a hover.
    playbackLevelSlider->setPopupDisplayEnabled (true, true, this, 2000);
    playbackLevelSlider->textFromValueFunction = [] (double gain) { return playbackLevelToText (gain); };
    playbackLevelSlider->valueFromTextFunction = [] (const juce::String& text) { return playbackLevelFromText (text); };
    playbackLevelSlider->setWantsKeyboardFocus (true);
    // Starts at the engine's gain, untold: a new window must not change what plays.
    playbackLevelSlider->setValue (processor.getFilePlaybackGain(), juce::dontSendNotification);
    // Assigned after the start value is set, so building the window can't trigger it. The level
    // has no parameter attachment: this callback is what carries the knob's changes to the engine.
    playbackLevelSlider->onValueChange = [this] { applyPlaybackLevel(); };

    fileSendButton = makeImageButton ("sendmute", TeskDrawableButton::ImageFitted, BinaryData::send_group_small_svg,
                                      BinaryData::send_group_small_svgSize);
    describe (*fileSendButton, TRANS ("Send File Playback to All"), TRANS ("Send File Playback to All"), this, true);
    fileSendButton->setColour (juce::DrawableButton::backgroundOnColourId, sendButtonOn);
    fileSendButton->setColour (juce::TextButton::buttonColourId, transparent);

    fileMenuButton = makeImageButton ("filemen", TeskDrawableButton::ImageFitted, BinaryData::dots_svg, BinaryData::dots_svgSize);
    describe (*fileMenuButton, TRANS ("Additional file commands"), TRANS ("Additional file commands"), this, false);
    fileMenuButton->setColour (juce::TextButton::buttonColourId, transparent);
    fileMenuButton->setColour (juce::TextButton::buttonOnColourId, transparent);
}

void VelorinAudioProcessorEditor::attachLaterParameters()
{
    // Needs the controls from the effects builder and the recording and file builder. The reverb
    // style and the playback level are missing on purpose of design: they reach the engine by a
    // choice listener and a value callback instead.
    attach (*reverbEnableButton, VelorinAudioProcessor::paramMainReverbEnabled);
    attach (*reverbSizeSlider, VelorinAudioProcessor::paramMainReverbSize);
    attach (*reverbLevelSlider, VelorinAudioProcessor::paramMainReverbLevel);
    attach (*reverbDampingSlider, VelorinAudioProcessor::paramMainReverbDamping);
    attach (*reverbPreDelaySlider, VelorinAudioProcessor::paramMainReverbPreDelay);
    attach (*fileSendButton, VelorinAudioProcessor::paramSendFileAudio);
}

//==============================================================================
juce::String VelorinAudioProcessorEditor::playbackLevelToText (double gain)
{
    // The floor is also the starting value, so a gain of zero, a negative gain and NaN skip the
    // logarithm and end up as "-INF". For the rest, 20 log10 applies: 2.0 gives 6.02 and 0.5 gives
    // -6.02.
    double db = -100.0;
    // An infinite gain is first cut to the largest finite double, which gives about 6165 dB. The
    // text thus stays an ordinary number whatever is passed in.
    if (gain > 0.0)   // false for NaN
        db = juce::jmax (-100.0, 20.0 * std::log10 (juce::jmin (gain, std::numeric_limits<double>::max())));

    // A gain of 0.00001 is exactly at this limit, so anything that small reads as silence.
    if (db <= -100.0)
        return TRANS ("-INF") + TRANS (" dB");

    // The sign follows the shown (rounded) number: unity reads "+0.0 dB", never "-0.0 dB".
    const double shown = std::round (db * 10.0) / 10.0;
    // A gain of 0.997 is -0.026 dB, which rounds to negative zero. Negative zero passes the >= 0
    // test and gets the plus sign, and the comparison with 0.0 swaps it for a plain zero, so no
    // minus is printed after the plus.
    return (shown >= 0.0 ? "+" : "") + juce::String (shown == 0.0 ? 0.0 : shown, 1) + TRANS (" dB");
}

double VelorinAudioProcessorEditor::playbackLevelFromText (const juce::String& text)
{
    // Trailing text such as the unit is ignored, so "-6.0 dB" is read as -6.0 and becomes 0.501.
    // Text without a number counts as 0 dB and so gives unity gain. Because shown values are
    // rounded, "+6.0 dB" comes back as 1.995 and not as 2.0.
    const double db = text.getDoubleValue();   // 0 without a leading number
    if (std::isnan (db))
        return 1.0;
    // The same floor as in the text form: at -100 dB or less the result is true silence and not a
    // tiny remaining gain.
    if (db <= -100.0)
        return 0.0;
    // Multiplying by 0.05 is dividing by 20, the inverse of the formula above. A very large number
    // would overflow to infinity, so the result is capped to stay finite; the slider's own range
    // then limits it to 2.
    return juce::jmin (std::pow (10.0, db * 0.05), std::numeric_limits<double>::max());
}

void VelorinAudioProcessorEditor::applyPlaybackLevel()
{
    // The slider keeps its value between 0 and 2, so the gain needs no further limit here and the
    // narrowing to float can't overflow.
    processor.setFilePlaybackGain ((float) playbackLevelSlider->getValue());
}

//==============================================================================
juce::String VelorinAudioProcessorEditor::cameraPageAddress (const juce::String& room, const juce::String& password,
                                                             const juce::String& label)
{
    // The host is the default server's, whichever server the window is connected to. Each of the
    // three values is escaped as a query parameter: a room called "A&B" becomes "A%26B", where a
    // bare ampersand would end the room name and start another field. The options at the end are
    // fixed.
    return "https://" + DefaultConnectionTarget::defaultServerHost()
         + "/cams/?room=" + juce::URL::addEscapeChars (room, true)
         + "&password=" + juce::URL::addEscapeChars (password, true)
         + "&label=" + juce::URL::addEscapeChars (label, true)
         + "&sl&fontsize=40&wc&adevice=0&nmb&nsb&noaudio&deaf&noap&autohide&fsb&hideheader&nofileshare&chatbutton=0&nosettings";
}

void VelorinAudioProcessorEditor::openCameraPage()
{
    // The name of the current group comes first; the one in the connection details is used when
    // that is empty. With neither, there is no room to show and the method returns without opening
    // anything.
    const auto room = currentGroupName.isNotEmpty() ? currentGroupName : currentConnectionInfo.groupName;
    if (room.isEmpty())
        return;

    auto label = processor.getCurrentUsername();
    // Keeps the label in the address from being empty when no user name is set. The word is not
    // translated, so it is the same in every language.
    if (label.isEmpty())
        label = "Player";

    // Through xdg-open with an argument list; whether the browser opened it is not learnt.
    ExternalOpener::getInstance()->open (cameraPageAddress (room, currentConnectionInfo.groupPassword, label));
}
