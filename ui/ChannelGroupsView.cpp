/*
 * Builds and refreshes a column of mixing strips in one of two modes: local input groups with
 * three fixed strips, or the channels of one remote peer under a main strip. A rebuild matches the
 * number of strips to the engine's channels, parents their controls, copies engine values into
 * them and then lays everything out. Refreshes set controls without notification, so engine values
 * do not return as edits, while user edits travel through listeners, handlers or parameter
 * attachments to the engine. The group and channel numbers written by a refresh are what the later
 * layout and name editing rely on.
 */
#include "ChannelGroupsView.h"

#include "CalloutHelpers.h"
#include "SoundboardChannelProcessor.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
const juce::Colour effectsOnColour (0x803380b2);
const juce::Colour sendToggleOnColour (0xa63380b2);
const juce::Colour drawableButtonColour (0x99333333);
const juce::Colour drawableButtonOnColour (0xb2665966);
const juce::Colour valueBoxTextColour (0x90eeeeee);
const juce::Colour popupValueTextColour (0xf0eeeeee);
const juce::Colour dropIndicatorStroke (0xbf808080);
const juce::Colour backdropFill (0xbf000000);

// Refresh rate of a running meter; a rate of 0 is used for meters that should stand still.
constexpr int meterRateHz = 8;

std::unique_ptr<juce::Drawable> svg (const void* data, int size)
{
    // The result is null when the data cannot be parsed as an image.
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

/** The text from the first character that can start a number. */
juce::String numberPart (const juce::String& text)
{
    // Skips a prefix such as "Level: ", so "Level: -6.0 dB" becomes "-6.0 dB", which the number
    // parser can read from its start. Text without a digit, sign or point gives an empty string.
    const int at = text.indexOfAnyOf ("0123456789.-+");
    return at < 0 ? juce::String() : text.substring (at);
}

void setSliderIfIdle (juce::Slider& slider, double value)
{
    // A refresh must not pull the slider away from a user who is holding it or about to. The
    // engine's value is shown by a later refresh once the mouse has left.
    if (! slider.isMouseOverOrDragging())
        slider.setValue (value, juce::dontSendNotification);
}

/** Shows the engine's level, unless the slider holds it already (its own change coming back). */
void showLevel (juce::Slider& slider, float level)
{
    // Compared as float because the engine holds floats while the slider holds doubles: a slider
    // at 0.3 sent 0.3f to the engine, and only the cast makes the two equal again.
    if ((float) slider.getValue() != level)
        slider.setValue (level, juce::dontSendNotification);
}

} // namespace

//==============================================================================
// Construction and destruction

ChannelGroupsView::ChannelGroupsView (VelorinAudioProcessor& engine, bool isPeerMode)
    : processor (engine), peerMode (isPeerMode)
{
    setName ("pcv");
    contentWidth = 400;
    contentHeight = 60;

    headerLookAndFeel = std::make_unique<TeskBigTextLookAndFeel> (20.0f);

    addButton = std::make_unique<juce::TextButton> ("+");
    addButton->setTitle (TRANS ("Add Input Group"));
    addButton->setTooltip (TRANS ("Add New Input Group"));
    addButton->setLookAndFeel (headerLookAndFeel.get());
    addButton->onClick = [this] { addGroupPressed(); };
    // Added without being made visible, as are the other header buttons; showHeaderButtons()
    // decides by mode.
    addChildComponent (*addButton);

    clearButton = std::make_unique<juce::TextButton> (TRANS ("CLEAR"));
    clearButton->setTooltip (TRANS ("Remove all input groups"));
    clearButton->onClick = [this] { clearGroupsPressed(); };
    addChildComponent (*clearButton);

    inReverbButton = std::make_unique<juce::TextButton> (TRANS ("In Reverb"));
    inReverbButton->setTooltip (TRANS ("Configure input reverb parameters"));
    inReverbButton->onClick = [this] { showInputReverb (inReverbButton.get()); };
    addChildComponent (*inReverbButton);

    monDelayButton = std::make_unique<juce::TextButton> (TRANS ("Monitor Delay"));
    monDelayButton->setColour (juce::TextButton::buttonOnColourId, effectsOnColour);
    monDelayButton->setTooltip (TRANS ("Toggle monitor delay enabled on all input groups"));
    monDelayButton->onClick = [this] { toggleAllMonitorDelay(); };
    addChildComponent (*monDelayButton);

    dropIndicator = std::make_unique<juce::DrawableRectangle>();
    dropIndicator->setFill (juce::Colours::transparentBlack);
    dropIndicator->setStrokeFill (dropIndicatorStroke);
    dropIndicator->setStrokeThickness (2.0f);
    addChildComponent (*dropIndicator);

    dragImage = std::make_unique<juce::DrawableImage>();
    dragImage->setAlpha (0.4f);
    dragImage->setAlwaysOnTop (true);
    addChildComponent (*dragImage);

    specialStripsBackdrop = std::make_unique<juce::DrawableRectangle>();
    specialStripsBackdrop->setFill (backdropFill);
    specialStripsBackdrop->setStrokeThickness (0.0f);
    specialStripsBackdrop->setStrokeFill (juce::Colours::transparentBlack);
    specialStripsBackdrop->setCornerSize ({ 8.0f, 8.0f });
    addChildComponent (*specialStripsBackdrop);

    // Comes after the header buttons and the backdrop, since the rebuild dereferences them:
    // showHeaderButtons() sets the buttons' visibility and makeFixedStrips() shows the backdrop.
    rebuildChannelViews (false);

    // These broadcasts bring gain changes made elsewhere to the file playback and soundboard
    // sliders through changeListenerCallback(). Both registrations are undone first thing in the
    // destructor.
    processor.getFilePlaybackGainChanges().addChangeListener (this);
    if (auto* soundboard = processor.getSoundboardChannelProcessor())
        soundboard->gainChanges.addChangeListener (this);
}

// Cuts the incoming callbacks first, then lets go of whatever points at controls, and only then
// destroys the controls and strips. An attachment that outlived its slider or button would
// unregister from freed memory.
ChannelGroupsView::~ChannelGroupsView()
{
    processor.getFilePlaybackGainChanges().removeChangeListener (this);
    if (auto* soundboard = processor.getSoundboardChannelProcessor())
        soundboard->gainChanges.removeChangeListener (this);
    stopTimer (0);
    dragSnapshot = {};
    groupBounds.clear();
    effectsCallout = nullptr;
    monitorEffectsCallout = nullptr;
    reverbCallout = nullptr;
    // An open call-out's viewport keeps only a weak reference to its panel.
    effectsView.reset();
    monitorEffectsView.reset();
    reverbEffectsView.reset();

    // The attachments point at the fixed strips' controls, the boxes at every component.
    sendMetronomeAttachment.reset();
    sendFilePlaybackAttachment.reset();
    sendSoundboardAttachment.reset();
    metronomeLevelAttachment.reset();
    channelsBox.items.clear();
    headerBox.items.clear();

    dropIndicator.reset();
    dragImage.reset();
    specialStripsBackdrop.reset();

    // The button must stop using headerLookAndFeel before that object is destroyed.
    if (addButton != nullptr)
        addButton->setLookAndFeel (nullptr);
    addButton.reset();
    clearButton.reset();
    inReverbButton.reset();
    monDelayButton.reset();

    metChannelView.reset();
    filePlaybackChannelView.reset();
    soundboardChannelView.reset();
    mainChannelView.reset();

    while (! channelViews.isEmpty())
        channelViews.removeLast();
}

//==============================================================================
// Modes, rebuild and refresh

void ChannelGroupsView::setPeerMode (bool newPeerMode, int newPeerIndex)
{
    // Repeating the current mode and peer costs no layout pass.
    if (newPeerMode == peerMode && newPeerIndex == peerIndex)
        return;
    peerMode = newPeerMode;
    peerIndex = newPeerIndex;
    updateLayoutForRemotePeer (true);
}

// Reuses the strips that exist and adds or removes only at the end of the list, so a surviving
// strip may come to stand for another channel. The update pass below therefore rewrites the
// numbers and values of every strip.
void ChannelGroupsView::rebuildChannelViews (bool notify)
{
    int wanted = 0;

    if (peerMode)
    {
        // A peer keeps at least one channel strip, even while its receive count is 0.
        wanted = juce::jmax (1, processor.getRemotePeerRecvChannelCount (peerIndex));
        if (mainChannelView == nullptr)
            makeMainPeerStrip();
    }
    else
    {
        // Capped at maxInputGroups, the same limit updateInputModeChannelViews() applies, so both
        // passes cover the same groups.
        const int groups = juce::jmin (processor.getInputGroupCount(), VelorinAudioProcessor::maxInputGroups);
        for (int g = 0; g < groups; ++g)
        {
            int start = 0, count = 0;
            processor.getInputGroupChannelStartAndCount (g, start, count);
            // One strip per channel: groups of 2, 1 and 4 channels want 7 strips. A negative count
            // adds nothing.
            wanted += juce::jmax (0, count);
        }
        makeFixedStrips();
    }

    // In input mode only the very first strip is made with the first flag. In peer mode none of
    // these is, because the main strip already has that role. The release() call gives up
    // ownership, so channelViews has to own the strip from here on.
    while (channelViews.size() < wanted)
        channelViews.add (createChannelGroupView (! peerMode && channelViews.isEmpty()).release());
    while (channelViews.size() > wanted)
        channelViews.removeLast();

    // The main strip is set up apart from the list because it is not part of channelViews. The
    // fixed strips get the same treatment inside makeFixedStrips().
    if (peerMode && mainChannelView != nullptr)
        setupChildren (*mainChannelView);
    for (auto* strip : channelViews)
        setupChildren (*strip);

    // The order matters: updating assigns channelIndex and groupChannelCount, the layout pass
    // fills the boxes, and resized() uses both to place the strips and compute the group
    // rectangles.
    if (peerMode)
        updatePeerModeChannelViews();
    else
        updateInputModeChannelViews();
    showHeaderButtons();

    if (peerMode)
        updateLayoutForRemotePeer (notify);
    else
        updateLayoutForInput (notify);
    resized();
}

// Refreshes values and visibility on the existing strips without adding or removing any; a change
// in the number of channels needs rebuildChannelViews().
void ChannelGroupsView::updateChannelViews()
{
    if (peerMode)
        updatePeerModeChannelViews();
    else
        updateInputModeChannelViews();
    showHeaderButtons();
}

void ChannelGroupsView::showHeaderButtons()
{
    for (auto* b : { addButton.get(), clearButton.get(), inReverbButton.get(), monDelayButton.get() })
        b->setVisible (! peerMode);
}

// The sender is ignored and both sliders are brought up to date, whichever gain changed.
// showLevel() drops the echo of a slider's own edit.
void ChannelGroupsView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (peerMode)
        return;
    if (filePlaybackChannelView != nullptr)
        showLevel (*filePlaybackChannelView->levelSlider, processor.getFilePlaybackGain());
    auto* soundboard = processor.getSoundboardChannelProcessor();
    if (soundboardChannelView != nullptr && soundboard != nullptr)
        showLevel (*soundboardChannelView->levelSlider, soundboard->getGain());
}

void ChannelGroupsView::updateInputModeChannelViews (int)
{
    const int inputs = processor.getTotalNumInputChannels();
    const int outputs = processor.getTotalNumOutputChannels();
    const int groupCount = juce::jmin (processor.getInputGroupCount(), VelorinAudioProcessor::maxInputGroups);
    int sendChannels = 0;
    if (auto* raw = processor.getValueTreeState().getRawParameterValue (VelorinAudioProcessor::paramSendChannels))
        sendChannels = juce::roundToInt (raw->load());
    // A send channel setting of 0 stands for as many channels as there are inputs. This matters
    // for the pan controls below, which are offered when the result is 2.
    if (sendChannels == 0)
        sendChannels = inputs;

    TeskAudio::DelayParams metDelay, fileDelay;
    processor.getMetronomeMonitorDelayParams (metDelay);
    processor.getFilePlaybackMonitorDelayParams (fileDelay);
    auto* soundboard = processor.getSoundboardChannelProcessor();
    // Without a soundboard processor its delay counts as off, both on its strip and in the summary
    // at the end.
    const bool soundboardDelay = soundboard != nullptr && soundboard->getMonitorDelayParams().enabled;

    if (metChannelView != nullptr)
    {
        auto& s = *metChannelView;
        int start = 0, count = 0;
        processor.getMetronomeMonitorDestStartAndCount (start, count);
        refreshFixedStrip (s, rangeText (start, count), processor.getMetronomeMonitorLevel(), processor.getMetronomeGain(),
                           &processor.getMetronomeMeterSource(), metDelay.enabled);
        s.panSlider->setValue (processor.getMetronomePan(), juce::dontSendNotification);
    }
    if (filePlaybackChannelView != nullptr)
    {
        int start = 0, count = 0;
        processor.getFilePlaybackMonitorDestStartAndCount (start, count);
        refreshFixedStrip (*filePlaybackChannelView, rangeText (start, count), processor.getFilePlaybackMonitorLevel(),
                           processor.getFilePlaybackGain(), &processor.getFilePlaybackMeterSource(), fileDelay.enabled);
    }
    // The strip can exist while the processor does not; it then keeps what it last showed.
    if (soundboardChannelView != nullptr && soundboard != nullptr)
    {
        const auto dest = soundboard->getMonitorDestStartAndCount();
        refreshFixedStrip (*soundboardChannelView, rangeText (dest.first, dest.second), soundboard->getMonitorLevel(),
                           soundboard->getGain(), &soundboard->getMeterSource(), soundboardDelay);
    }

    // g is the current group and k the channel within it; together they follow the flat list of
    // strips. With groups of 2 and 1 channels, the three strips get (0,0), (0,1) and (1,0).
    int g = 0, k = 0;
    for (int i = 0; i < channelViews.size(); ++i)
    {
        auto& strip = *channelViews.getUnchecked (i);
        int s = 0, n = 0;
        processor.getInputGroupChannelStartAndCount (g, s, n);
        // The group's channels are used up, so the walk moves on and reads the next group's range
        // before anything is written to the strip. The test against groupCount - 1 keeps g on the
        // last group instead of running past it.
        if (k >= n && g < groupCount - 1)
        {
            ++g;
            k = 0;
            processor.getInputGroupChannelStartAndCount (g, s, n);
        }

        strip.groupIndex = g;
        strip.groupChannelCount = n;
        strip.channelIndex = k;
        // Sent without notification, so refreshing the name does not look like an edit.
        strip.nameEditor->setText (processor.getInputGroupName (g), juce::dontSendNotification);

        // The first strip of a wider group names the whole range, the others their own channel: a
        // group starting at 2 with two channels shows "3-4", then "4". A channel beyond the
        // available inputs shows "--".
        if (s + k < inputs)
            setButtonTextIfChanged (*strip.inputButton, (k > 0 || n < 2) ? juce::String (s + k + 1) : rangeText (s, n));
        else
            setButtonTextIfChanged (*strip.inputButton, "--");

        strip.drawTopLine = (k == 0);
        strip.muteButton->setToggleState (processor.getInputGroupMuted (g), juce::dontSendNotification);
        strip.soloButton->setToggleState (processor.getInputGroupSoloed (g), juce::dontSendNotification);

        TeskAudio::CompressorParams compressor, expander;
        TeskAudio::ParametricEqParams eq;
        processor.getInputGroupCompressorParams (g, compressor);
        processor.getInputGroupExpanderParams (g, expander);
        processor.getInputGroupEqParams (g, eq);
        // The button lights when at least one of the input effects is in use, including polarity
        // inversion or a reverb send above 0.
        const bool effects = compressor.enabled || expander.enabled || eq.enabled || processor.getInputGroupPolarityInvert (g)
                          || processor.getInputGroupReverbSend (g) > 0.0f;
        strip.fxButton->setToggleState (effects, juce::dontSendNotification);

        TeskAudio::DelayParams delay;
        processor.getInputGroupMonitorDelayParams (g, delay);
        strip.monFxButton->setToggleState (delay.enabled || processor.getInputGroupMonReverbSend (g) > 0.0f,
                                           juce::dontSendNotification);

        // A group's level and monitor sliders go through the idle test because a refresh may
        // arrive while the user is dragging one of them.
        setSliderIfIdle (*strip.levelSlider, processor.getInputGroupGain (g));
        setSliderIfIdle (*strip.monitorSlider, processor.getInputGroupMonitorLevel (g));

        strip.meter->setMeterSource (&processor.getPostInputMeterSource());
        // The two meters count channels differently: the processed one goes by the strip's
        // position in the list, the raw one by the input channel s + k. With a first group of one
        // channel starting at input 4, strip 0 shows processed channel 0 and raw channel 4.
        strip.meter->setSelectedChannel (i);
        strip.meter->setFixedNumChannels (1);
        if (strip.rawInputMeter != nullptr)
        {
            strip.rawInputMeter->setMeterSource (&processor.getInputMeterSource());
            strip.rawInputMeter->setSelectedChannel (s + k);
            strip.rawInputMeter->setFixedNumChannels (1);
        }

        int destStart = 0, destCount = 0;
        processor.getInputGroupMonitorDestStartAndCount (g, destStart, destCount);
        // A destination wider than the available outputs is cut down first, so the label and the
        // pan test below see the reduced width.
        destCount = juce::jmin (destCount, outputs);
        setButtonTextIfChanged (*strip.destButton, rangeText (destStart, destCount));

        // Panning is offered when either the monitor destination or the send has exactly two
        // channels.
        const bool panOffered = destCount == 2 || sendChannels == 2;
        strip.panLabel->setVisible (panOffered);
        strip.panSlider->setVisible (panOffered);
        // Double-click returns a single channel to the centre and spreads wider groups
        // alternately: channels 0, 1, 2 and 3 go to -1, 1, -1 and 1.
        if (panOffered)
            strip.panSlider->setDoubleClickReturnValue (true, n == 1 ? 0.0 : ((k % 2) == 0 ? -1.0 : 1.0));
        strip.panSlider->setValue (processor.getInputChannelPan (g, k), juce::dontSendNotification);

        // Controls that act on the whole group are shown on its first strip only; the later strips
        // keep their meters and, where offered, their pan.
        const bool first = (k == 0);
        for (juce::Component* c : { (juce::Component*) strip.levelSlider.get(), (juce::Component*) strip.soloButton.get(),
                                    (juce::Component*) strip.muteButton.get(), (juce::Component*) strip.destButton.get(),
                                    (juce::Component*) strip.monitorSlider.get(), (juce::Component*) strip.monFxButton.get(),
                                    (juce::Component*) strip.nameEditor.get(), (juce::Component*) strip.inputButton.get() })
            c->setVisible (first);
        // The effects button is further limited to groups of one or two channels.
        strip.fxButton->setVisible (first && n <= 2);
        strip.nameLabel->setVisible (false);
        strip.monoButton->setVisible (false);
        strip.repaint();

        ++k;
    }

    // The header button shows whether at least one delay is on, fixed strips included. The loop
    // stops at the first group that has one.
    bool anyDelay = metDelay.enabled || fileDelay.enabled || soundboardDelay;
    for (int gi = 0; gi < groupCount && ! anyDelay; ++gi)
    {
        TeskAudio::DelayParams delay;
        processor.getInputGroupMonitorDelayParams (gi, delay);
        anyDelay = delay.enabled;
    }
    monDelayButton->setToggleState (anyDelay, juce::dontSendNotification);
}

void ChannelGroupsView::setButtonTextIfChanged (juce::Button& button, const juce::String& text)
{
    // Refreshes come often and mostly bring the same text, so an unchanged button is not
    // repainted.
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
}

// Shared by the three fixed strips. The monitor slider has to be shown explicitly because
// setupChildren() adds it hidden, while the name editor stays hidden since a fixed strip shows its
// name in the label.
void ChannelGroupsView::refreshFixedStrip (ChannelGroupView& strip, const juce::String& dest, float monitorLevel, float level,
                                           foleys::LevelMeterSource* source, bool delayOn)
{
    setButtonTextIfChanged (*strip.destButton, dest);
    strip.monitorSlider->setVisible (true);
    strip.monitorSlider->setValue (monitorLevel, juce::dontSendNotification);
    strip.levelSlider->setValue (level, juce::dontSendNotification);
    strip.meter->setMeterSource (source);
    strip.meter->setSelectedChannel (0);
    strip.monFxButton->setToggleState (delayOn, juce::dontSendNotification);
    strip.drawTopLine = true;
    strip.nameEditor->setVisible (false);
}

//==============================================================================
// Strips

std::unique_ptr<ChannelGroupView> ChannelGroupsView::createChannelGroupView (bool first)
{
    auto strip = std::make_unique<ChannelGroupView>();
    // The callbacks below capture this raw pointer. It stays valid for them because the controls
    // that hold the callbacks belong to the strip itself.
    auto* s = strip.get();

    s->smallLookAndFeel = std::make_unique<TeskBigTextLookAndFeel> (12.0f);
    s->buttonLookAndFeel = std::make_unique<TeskBigTextLookAndFeel> (14.0f);
    s->sliderLookAndFeel = std::make_unique<TeskBigTextLookAndFeel> (12.0f);
    s->panLookAndFeel = std::make_unique<TeskPanSliderLookAndFeel> (12.0f);
    s->meterLookAndFeel = std::make_unique<TeskLookAndFeel> (false);
    for (auto* lf : { s->smallLookAndFeel.get(), s->buttonLookAndFeel.get(), s->sliderLookAndFeel.get() })
        lf->textBoxJustification = juce::Justification::centred;
    s->panLookAndFeel->textBoxJustification = juce::Justification::centred;

    s->nameLabel = std::make_unique<juce::Label> ("name", "");
    s->nameLabel->setFont (juce::Font (15.0f));
    s->nameLabel->setJustificationType (juce::Justification::centredLeft);
    s->nameLabel->setEditable (false);
    s->nameLabel->setTooltip (peerMode ? TRANS ("Click to toggle extra information visibility")
                                       : TRANS ("Set name for this group that others will see"));
    // In peer mode the label takes clicks itself, and they reach this view through the mouse
    // listener added next.
    if (peerMode)
        s->nameLabel->setInterceptsMouseClicks (true, false);
    s->nameLabel->addMouseListener (this, false);

    s->nameEditor = std::make_unique<juce::TextEditor> ("name");
    s->nameEditor->setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, 15.0f * TeskLookAndFeel::fontScale)));
    if (! peerMode)
    {
        s->nameEditor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x66666666));
        s->nameEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
        s->nameEditor->addMouseListener (this, false);
    }
    // Return stores the name and then drops the focus, which runs onFocusLost with the same text.
    // In input mode nameLabelChanged() recognises the second call as unchanged and ignores it.
    s->nameEditor->onReturnKey = [this, s] {
        nameLabelChanged (s->groupIndex, s->nameEditor->getText());
        s->nameEditor->giveAwayKeyboardFocus();
    };
    s->nameEditor->onFocusLost = [this, s] { nameLabelChanged (s->groupIndex, s->nameEditor->getText()); };
    s->nameEditor->onEscapeKey = [this, s] {
        // The stored name goes back into the editor before the focus is given up; otherwise the
        // focus-lost handler would save the text the user meant to discard.
        if (! peerMode)
            s->nameEditor->setText (s->groupIndex < VelorinAudioProcessor::maxInputGroups ? processor.getInputGroupName (s->groupIndex)
                                                                                            : juce::String(),
                                    juce::dontSendNotification);
        s->nameEditor->giveAwayKeyboardFocus();
    };

    // Buttons made here report to this view's button listener. The main and fixed strips remove
    // that listener again and install handlers of their own.
    auto makeTextButton = [this, s] (const juce::String& text) {
        auto b = std::make_unique<juce::TextButton> (text);
        b->setLookAndFeel (s->buttonLookAndFeel.get());
        b->addListener (this);
        return b;
    };

    s->muteButton = makeTextButton (TRANS ("MUTE"));
    s->muteButton->setClickingTogglesState (true);
    s->muteButton->setColour (juce::TextButton::buttonOnColourId, muteOnColour);
    s->muteButton->setTooltip (peerMode ? TRANS ("Toggles receive muting, preventing audio from being heard for this user")
                                        : TRANS ("Mute this channel for both sending and monitoring"));

    s->soloButton = makeTextButton (TRANS ("SOLO"));
    s->soloButton->setClickingTogglesState (true);
    s->soloButton->setColour (juce::TextButton::buttonOnColourId, soloOnColour.withAlpha ((juce::uint8) 0xb2));
    s->soloButton->setColour (juce::TextButton::textColourOnId, juce::Colours::darkblue);
    if (! peerMode)
        s->soloButton->setTooltip (TRANS ("Solo - Listen to only this channel, does not affect sending"));
    else if (first)
        s->soloButton->setTooltip (
            TRANS ("Solo - Listen to only this user, and other soloed users. Alt-click to exclusively solo this user."));
    else
        s->soloButton->setTooltip (TRANS ("Solo - Listen to only this channel for this user"));

    s->fxButton = makeTextButton (TRANS ("FX"));
    s->fxButton->setColour (juce::TextButton::buttonOnColourId, effectsOnColour);
    s->fxButton->setTooltip (peerMode ? TRANS ("Edit effects") : TRANS ("Edit input effects (applied before sending)"));
    s->fxButton->setTitle (peerMode ? TRANS ("Effects") : TRANS ("Input Effects"));

    s->monFxButton = makeTextButton (TRANS ("M.FX"));
    s->monFxButton->setColour (juce::TextButton::buttonOnColourId, effectsOnColour);
    s->monFxButton->setTooltip (peerMode ? TRANS ("Edit monitoring effects")
                                         : TRANS ("Edit input monitoring effects (applied to local monitoring only)"));
    s->monFxButton->setTitle (peerMode ? TRANS ("Monitoring Effects") : TRANS ("Input Monitoring Effects"));

    s->levelSlider = std::make_unique<juce::Slider> ("level");
    s->levelSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    s->levelSlider->setLookAndFeel (s->sliderLookAndFeel.get());
    configLevelSlider (*s->levelSlider, false);
    s->levelSlider->addListener (this);

    s->monitorSlider = std::make_unique<juce::Slider> ("monitor");
    s->monitorSlider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // Configured first, because configLevelSlider() sets up a text box above the slider, which the
    // setTextBoxStyle() call below removes for this rotary control.
    configLevelSlider (*s->monitorSlider, true);
    s->monitorSlider->setLookAndFeel (s->panLookAndFeel.get());
    s->monitorSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 60, 14);
    s->monitorSlider->addListener (this);

    s->panLabel = std::make_unique<juce::Label> ("pan", TRANS ("Pan"));
    s->panLabel->setFont (juce::Font (12.0f));
    s->panLabel->setColour (juce::Label::textColourId, panLabelColour);
    s->panLabel->setJustificationType (juce::Justification::centredTop);
    s->panLabel->setMinimumHorizontalScale (0.3f);
    s->panLabel->setAccessible (false);
    // ChannelGroupView::resized() lays this label over the pan slider, so it must let the mouse
    // through or it would block the slider.
    s->panLabel->setInterceptsMouseClicks (false, false);

    s->panSlider = std::make_unique<juce::Slider> (first ? "firstpan1" : "pan1");
    s->panSlider->setSliderStyle (juce::Slider::LinearHorizontal);
    s->panSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    s->panSlider->getProperties().set ("fromCentre", true);
    s->panSlider->getProperties().set ("noFill", true);
    s->panSlider->setRange (-1.0, 1.0, 0.0);
    s->panSlider->setDoubleClickReturnValue (true, 0.0);
    s->panSlider->setScrollWheelEnabled (false);
    s->panSlider->setSliderSnapsToMousePosition (false);
    s->panSlider->setMouseDragSensitivity (100);
    s->panSlider->setWantsKeyboardFocus (true);
    // The slider has no text box, so this text appears in the value popup that setupChildren()
    // enables.
    s->panSlider->textFromValueFunction = [] (double v) { return panToText (v); };
    s->panSlider->valueFromTextFunction = [] (const juce::String& t) { return panFromText (t); };
    // The slider already stands at 0 after setRange() and ignores a value equal to its current
    // one. Going through 0.1 makes the return to 0 a real change that refreshes its text with the
    // functions set above.
    s->panSlider->setValue (0.1, juce::dontSendNotification);
    s->panSlider->setValue (0.0, juce::dontSendNotification);
    s->panSlider->setLookAndFeel (s->panLookAndFeel.get());
    s->panSlider->addListener (this);

    auto styleDrawable = [] (TeskDrawableButton& b) {
        b.setColour (juce::DrawableButton::backgroundColourId, drawableButtonColour);
        b.setColour (juce::DrawableButton::backgroundOnColourId, drawableButtonOnColour);
    };

    // The same member plays three roles: input source in input mode, expand arrow on a peer's main
    // strip and channel layout on a peer's channel strips. makeFixedStrips() later turns the input
    // version into a send toggle.
    if (! peerMode)
    {
        s->inputButton = std::make_unique<TeskDrawableButton> ("input", TeskDrawableButton::ImageRightOfTextLabel);
        auto image = svg (BinaryData::chevron_forward_svg, BinaryData::chevron_forward_svgSize);
        s->inputButton->setImages (image.get());
        s->inputButton->setForegroundImageRatio (0.35f);
        s->inputButton->setTooltip (TRANS ("Select Input channel source (or drag to rearrange)"));
        s->inputButton->setTitle (TRANS ("Input Source"));
        // Lets this view see the drag gestures that start on the button.
        s->inputButton->addMouseListener (this, false);
    }
    else if (first)
    {
        s->inputButton = std::make_unique<TeskDrawableButton> ("input", TeskDrawableButton::ImageLeftOfTextLabel);
        auto off = svg (BinaryData::expand_arrow_inactive_svg, BinaryData::expand_arrow_inactive_svgSize);
        auto on = svg (BinaryData::expand_arrow_active_svg, BinaryData::expand_arrow_active_svgSize);
        s->inputButton->setImages (off.get(), nullptr, nullptr, nullptr, on.get());
        s->inputButton->setForegroundImageRatio (0.35f);
        s->inputButton->setTooltip (TRANS ("Change channel layout"));
        s->inputButton->setTitle (TRANS ("Channel Layout"));
    }
    else
    {
        s->inputButton = std::make_unique<TeskDrawableButton> ("input", TeskDrawableButton::ImageRightOfTextLabel);
        auto image = svg (BinaryData::link_svg, BinaryData::link_svgSize);
        s->inputButton->setImages (image.get());
        s->inputButton->setForegroundImageRatio (0.4f);
        s->inputButton->setTooltip (TRANS ("Change channel layout"));
        s->inputButton->setTitle (TRANS ("Channel Layout"));
    }
    styleDrawable (*s->inputButton);
    s->inputButton->setClickingTogglesState (false);
    s->inputButton->setLookAndFeel (s->smallLookAndFeel.get());
    s->inputButton->addListener (this);

    s->monoButton = std::make_unique<TeskDrawableButton> ("mono", TeskDrawableButton::ImageRightOfTextLabel);
    s->monoButton->setButtonText (TRANS ("mono"));
    // Never enabled here and given no listener, so it only displays its text.
    s->monoButton->setEnabled (false);
    s->monoButton->setAlpha (0.8f);
    s->monoButton->setForegroundImageRatio (0.1f);
    styleDrawable (*s->monoButton);
    s->monoButton->setLookAndFeel (s->smallLookAndFeel.get());

    s->destButton = std::make_unique<TeskDrawableButton> ("dest", TeskDrawableButton::ImageLeftOfTextLabel);
    {
        auto image = svg (BinaryData::chevron_forward_svg, BinaryData::chevron_forward_svgSize);
        s->destButton->setImages (image.get());
    }
    s->destButton->setForegroundImageRatio (0.35f);
    s->destButton->setColour (juce::DrawableButton::backgroundColourId, drawableButtonColour);
    s->destButton->setTooltip (peerMode ? TRANS ("Choose destination output channels")
                                        : TRANS ("Choose destination monitoring channels"));
    s->destButton->setTitle (peerMode ? TRANS ("Output Destination") : TRANS ("Monitor Destination"));
    s->destButton->setLookAndFeel (s->smallLookAndFeel.get());
    s->destButton->addListener (this);

    // A peer's channel meters run only while its strip is expanded, also when they are made
    // while the meters are active.
    const bool runs = metersActive && (! peerMode || first || processor.getRemotePeerViewExpanded (peerIndex));
    // Each meter starts at the rate that suits the current state, so a strip added while the view
    // is visible runs without waiting for another setMetersActive(). Its mouse events are passed
    // on to this view.
    auto makeMeter = [this, s, runs] {
        auto m = std::make_unique<foleys::LevelMeter>();
        m->setLookAndFeel (s->meterLookAndFeel.get());
        m->setRefreshRateHz (runs ? meterRateHz : 0);
        m->addMouseListener (this, false);
        return m;
    };
    s->meter = makeMeter();
    // Only input mode makes the second meter, so code that touches rawInputMeter has to allow for
    // null.
    if (! peerMode)
        s->rawInputMeter = makeMeter();

    return strip;
}

// Can run again on the same strip: a control is added only if it is not already a child. Without
// that test each rebuild would make visible again what a refresh had hidden.
void ChannelGroupsView::setupChildren (ChannelGroupView& strip)
{
    for (juce::Component* c : { (juce::Component*) strip.inputButton.get(), (juce::Component*) strip.destButton.get(),
                                (juce::Component*) strip.muteButton.get(), (juce::Component*) strip.soloButton.get(),
                                (juce::Component*) strip.levelSlider.get(), (juce::Component*) strip.panLabel.get(),
                                (juce::Component*) strip.nameLabel.get(), (juce::Component*) strip.meter.get(),
                                (juce::Component*) strip.rawInputMeter.get(), (juce::Component*) strip.fxButton.get(),
                                (juce::Component*) strip.monFxButton.get(), (juce::Component*) strip.panSlider.get() })
        if (c != nullptr && c->getParentComponent() != &strip)
            strip.addAndMakeVisible (c);

    // These start hidden and are shown by the refresh that needs them.
    for (juce::Component* c : { (juce::Component*) strip.monoButton.get(), (juce::Component*) strip.monitorSlider.get(),
                                (juce::Component*) strip.nameEditor.get() })
        if (c != nullptr && c->getParentComponent() != &strip)
            strip.addChildComponent (c);

    auto* popupParent = chooserParentFor (this);
    // Neither slider has a text box, so a popup shows the value while dragging and, for up to 2000
    // ms, while hovering.
    for (auto* slider : { strip.panSlider.get(), strip.monitorSlider.get() })
        if (slider != nullptr)
            slider->setPopupDisplayEnabled (true, true, popupParent, 2000);

    // Makes a reused strip visible again if it had been hidden in the meantime.
    strip.setVisible (true);
    if (strip.getParentComponent() != this)
        addAndMakeVisible (strip);
}

// Sets range, feel and text for both kinds of gain slider. The monitor ranges from 0 to 1, so it
// can only attenuate, whereas the level goes up to 2, about +6 dB.
void ChannelGroupsView::configLevelSlider (juce::Slider& slider, bool isMonitor)
{
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxTextColourId, valueBoxTextColour);
    slider.setColour (juce::TooltipWindow::textColourId, popupValueTextColour);
    slider.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 100, 12);

    if (isMonitor)
    {
        slider.setRange (0.0, 1.0, 0.0);
        slider.setMouseDragSensitivity (90);
    }
    else
    {
        slider.setRange (0.0, 2.0, 0.0);
    }
    // The skew gives the low gains more travel: the value is the range times the square of the
    // position. Halfway along the 0 to 2 level slider is a gain of 0.5, about -6 dB, and on the
    // monitor slider it is 0.25.
    slider.setSkewFactor (0.5, false);
    slider.setDoubleClickReturnValue (true, 1.0);
    slider.setSliderSnapsToMousePosition (processor.getSliderSnapToMouse());
    slider.setScrollWheelEnabled (false);
    slider.setWantsKeyboardFocus (true);

    // Chosen once and captured by value, so the slider keeps the wording of the mode it was
    // created in.
    const juce::String prefix = peerMode ? TRANS ("Level: ") : (isMonitor ? TRANS ("Monitor: ") : TRANS ("Pre Level: "));
    slider.valueFromTextFunction = [] (const juce::String& text) { return levelFromText (text); };
    slider.textFromValueFunction = [prefix] (double value) { return levelToText (prefix, value); };
    // Replacing the text function does not redraw the text by itself.
    slider.updateText();
}

//==============================================================================
// The peer's main strip and the fixed strips

void ChannelGroupsView::makeMainPeerStrip()
{
    // Made with the first flag, which gives it the expand arrow and the tooltip for soloing a
    // whole user.
    mainChannelView = createChannelGroupView (true);
    auto& m = *mainChannelView;

    // These buttons act through their own handlers; the sliders keep reporting to the view.
    for (juce::Button* b : { (juce::Button*) m.inputButton.get(), (juce::Button*) m.muteButton.get(),
                             (juce::Button*) m.soloButton.get(), (juce::Button*) m.fxButton.get(),
                             (juce::Button*) m.monFxButton.get(), (juce::Button*) m.destButton.get() })
        b->removeListener (this);

    m.inputButton->setClickingTogglesState (true);
    // The toggle state has already flipped when onClick runs. The flag is stored first because
    // setMetersActive() reads it back to start or stop the meters of the channel strips; passing
    // metersActive keeps a hidden view's meters at rest.
    m.inputButton->onClick = [this] {
        processor.setRemotePeerViewExpanded (peerIndex, mainChannelView->inputButton->getToggleState());
        updateChannelViews();
        updateLayoutForRemotePeer (true);
        setMetersActive (metersActive);
        resized();
    };
    // An on state here means the user has just muted the peer. The refresh afterwards shows what
    // the engine made of it.
    m.muteButton->onClick = [this] {
        if (mainChannelView->muteButton->getToggleState())
            processor.setRemotePeerRecvAllow (peerIndex, false, false);
        else
            processor.setRemotePeerRecvActive (peerIndex, true);
        updateChannelViews();
    };
    m.soloButton->onClick = [this] {
        const bool on = mainChannelView->soloButton->getToggleState();
        // With Alt held, the loop sets the solo state of every peer: of three peers with index 1
        // clicked on, peers 0 and 2 are switched off and 1 on. Clicking it off with Alt clears all
        // of them.
        if (currentModifiers().isAltDown())
        {
            const int peers = processor.getNumberRemotePeers();
            for (int i = 0; i < peers; ++i)
                processor.setRemotePeerSoloed (i, on && i == peerIndex);
            // Soloing one user exclusively also ends the solo of the main monitor. The parameter
            // takes normalised values, hence the conversion.
            if (auto* param = processor.getValueTreeState().getParameter (VelorinAudioProcessor::paramMainMonitorSolo))
                param->setValueNotifyingHost (param->convertTo0to1 (0.0f));
        }
        else
        {
            processor.setRemotePeerSoloed (peerIndex, on);
        }
        updateChannelViews();
    };
    // Clicking again while the call-out is open closes it instead of opening a second one.
    m.fxButton->onClick = [this] {
        if (! CalloutHelpers::dismissIfOpen (effectsCallout))
            showEffects (0, mainChannelView->fxButton.get());
    };
    m.monFxButton->onClick = [this] {
        if (! CalloutHelpers::dismissIfOpen (monitorEffectsCallout))
            showMonitorEffects (0, mainChannelView->monFxButton.get());
    };
    m.destButton->onClick = [this] { showDestSelectionMenu (mainChannelView->destButton.get(), 0); };
}

// Safe to call on each rebuild: strips that exist are skipped, and the wiring at the end runs only
// once. Each strip starts as an ordinary input strip, then loses the listeners it does not need
// and gets its own handlers.
void ChannelGroupsView::makeFixedStrips()
{
    auto& state = processor.getValueTreeState();

    // The strip and attachment fields are references to the view's own members, so filling them in
    // the loop fills the members. The index is the negative strip number handed to the destination
    // menu and the effects panel.
    struct Kind
    {
        std::unique_ptr<ChannelGroupView>& strip;
        int index;
        const char* name;
        const char* title;
        const char* tooltip;
        const char* sendParameter;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment;
    };
    Kind kinds[] = {
        { metChannelView, -1, NEEDS_TRANS ("Metronome"), NEEDS_TRANS ("Send Metronome"), NEEDS_TRANS ("Send Metronome to All"),
          "sendmetaudio", sendMetronomeAttachment },
        { filePlaybackChannelView, -2, NEEDS_TRANS ("File Playback"), NEEDS_TRANS ("Send File Playback"),
          NEEDS_TRANS ("Send File Playback to All"), "sendfileaudio", sendFilePlaybackAttachment },
        { soundboardChannelView, -3, NEEDS_TRANS ("Soundboard"), NEEDS_TRANS ("Send Soundboard"),
          NEEDS_TRANS ("Send Soundboard to All"), "sendsoundboardaudio", sendSoundboardAttachment },
    };

    for (auto& kind : kinds)
    {
        if (kind.strip != nullptr)
            continue;

        kind.strip = createChannelGroupView (true);
        auto& s = *kind.strip;
        const int index = kind.index;

        // Every control of a fixed strip acts through its own handler (or its attachment).
        for (juce::Button* b : { (juce::Button*) s.inputButton.get(), (juce::Button*) s.muteButton.get(),
                                 (juce::Button*) s.soloButton.get(), (juce::Button*) s.fxButton.get(),
                                 (juce::Button*) s.monFxButton.get(), (juce::Button*) s.destButton.get() })
            b->removeListener (this);
        // Without this the view's slider listener would also react and would take a fixed strip
        // for input group 0, the number it keeps.
        for (auto* sl : { s.levelSlider.get(), s.monitorSlider.get(), s.panSlider.get() })
            sl->removeListener (this);
        // The button no longer stands for an input source, so dragging it must not start a
        // rearrangement.
        s.inputButton->removeMouseListener (this);

        s.nameLabel->setText (TRANS (kind.name), juce::dontSendNotification);
        // The name is fixed text, so the label shows neither background nor outline.
        s.nameLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        s.nameLabel->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        s.nameLabel->setEditable (false);

        auto& send = *s.inputButton;
        send.setClickingTogglesState (true);
        send.setTitle (TRANS (kind.title));
        send.setTooltip (TRANS (kind.tooltip));
        send.setButtonStyle (TeskDrawableButton::ImageOnButtonBackground);
        {
            auto image = svg (BinaryData::send_group_small_svg, BinaryData::send_group_small_svgSize);
            send.setImages (image.get());
        }
        send.setForegroundImageRatio (1.0f);
        send.setColour (juce::DrawableButton::backgroundOnColourId, sendToggleOnColour);
        send.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        // The attachment sets the button from the parameter straight away and keeps the two in
        // step, which is why the send toggle has no onClick handler. The toggling behaviour is
        // switched on above so that a click has a state to pass on.
        kind.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, kind.sendParameter, send);

        auto* monFx = s.monFxButton.get();
        // The index is captured by value because kind is gone once this method returns.
        monFx->onClick = [this, index, monFx] {
            if (! CalloutHelpers::dismissIfOpen (monitorEffectsCallout))
                showMonitorEffects (index, monFx);
        };
        auto* dest = s.destButton.get();
        dest->onClick = [this, index, dest] { showDestSelectionMenu (dest, index); };

        setupChildren (s);
        // Must follow setupChildren(), which makes these controls visible. A fixed strip has no
        // mute, solo, input effects or raw meter to offer.
        for (juce::Component* c : { (juce::Component*) s.muteButton.get(), (juce::Component*) s.soloButton.get(),
                                    (juce::Component*) s.fxButton.get(), (juce::Component*) s.rawInputMeter.get() })
            if (c != nullptr)
                c->setVisible (false);
        // setMetersActive() leaves this meter alone on fixed strips, so the rate of 0 set here
        // remains in force.
        if (s.rawInputMeter != nullptr)
            s.rawInputMeter->setRefreshRateHz (0);
    }

    auto* met = metChannelView.get();
    auto* file = filePlaybackChannelView.get();
    auto* board = soundboardChannelView.get();

    // The attachment doubles as the mark that the wiring has been done. Its slider needs no
    // handler, since the metronome gain is a parameter; the other values go to the engine through
    // plain setters.
    if (metronomeLevelAttachment == nullptr)
    {
        metronomeLevelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            state, VelorinAudioProcessor::paramMetGain, *met->levelSlider);
        met->panSlider->onValueChange = [this, met] { processor.setMetronomePan ((float) met->panSlider->getValue()); };
        met->monitorSlider->onValueChange = [this, met] {
            processor.setMetronomeMonitorLevel ((float) met->monitorSlider->getValue());
        };
        file->levelSlider->onValueChange = [this, file] { processor.setFilePlaybackGain ((float) file->levelSlider->getValue()); };
        file->monitorSlider->onValueChange = [this, file] {
            processor.setFilePlaybackMonitorLevel ((float) file->monitorSlider->getValue());
        };
        // The processor is looked up on each change instead of being captured, so the handler
        // copes with its absence.
        board->levelSlider->onValueChange = [this, board] {
            if (auto* sb = processor.getSoundboardChannelProcessor())
                sb->setGain ((float) board->levelSlider->getValue());
        };
        board->monitorSlider->onValueChange = [this, board] {
            if (auto* sb = processor.getSoundboardChannelProcessor())
                sb->setMonitorLevel ((float) board->monitorSlider->getValue());
        };
        // Of the three fixed strips only the metronome has a pan wired up, so the other two hide
        // theirs.
        for (auto* s : { file, board })
        {
            s->panSlider->setVisible (false);
            s->panLabel->setVisible (false);
        }
    }

    specialStripsBackdrop->setVisible (true);
}

//==============================================================================
// Painting and bounds

void ChannelGroupsView::paint (juce::Graphics& g)
{
    if (peerMode)
        return;
    // The subtractions are clamped so that a view not yet sized draws an empty box instead of a
    // negative one. At a width of 400 the box runs from x = 4 to 399.
    const int w = juce::jmax (0, getWidth() - 2);
    const int h = juce::jmax (0, getHeight() - 2);
    const int inset = juce::jmin (w, 3);
    const juce::Rectangle<float> box ((float) (inset + 1), 1.0f, (float) (w - inset), (float) h);
    g.setColour (backgroundFillColour);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (backgroundOutlineColour);
    g.drawRoundedRectangle (box, 6.0f, 0.5f);
}

void ChannelGroupsView::resized()
{
    if (peerMode)
    {
        channelsBox.performLayout (juce::Rectangle<int> (0, 0, getWidth(), getHeight()));
    }
    else
    {
        // Keeps the strips inside the painted box: at a width of 400 they get x = 8 to 395, four
        // pixels clear of the box on either side.
        const int w = juce::jmax (0, getWidth() - 10);
        const int inset = juce::jmin (w, 3);
        channelsBox.performLayout (juce::Rectangle<int> (inset + 5, 0, w - inset, getHeight()));
    }

    // Rebuilt from nothing on each pass, with one rectangle per group in strip order. It depends
    // on the channel numbers of the latest refresh.
    groupBounds.clear();
    juce::Point<int> groupTopLeft;
    for (auto* strip : channelViews)
    {
        // Called directly because a component whose size stays the same gets no resize callback,
        // although the layout pass may have given its inner boxes new contents.
        strip->resized();
        if (strip->channelIndex == 0)
            groupTopLeft = strip->getPosition();
        // The group's last channel closes the rectangle. Two strips at y = 0 to 40 and 40 to 80
        // yield one rectangle from 0 to 80, starting at the first strip's corner.
        if (strip->channelIndex + 1 == strip->groupChannelCount)
            groupBounds.push_back (juce::Rectangle<int>::leftTopRightBottom (groupTopLeft.x, groupTopLeft.y, strip->getRight(),
                                                                             strip->getBottom()));
    }

    if (mainChannelView != nullptr)
        mainChannelView->resized();

    if (metChannelView != nullptr && metChannelView->isVisible() && soundboardChannelView != nullptr)
    {
        const auto met = metChannelView->getBounds();
        // Stretches from the top of the metronome strip to just below the soundboard strip, with
        // three pixels added on each side.
        specialStripsBackdrop->setRectangle (juce::Parallelogram<float> (juce::Rectangle<int>::leftTopRightBottom (
                                                                             met.getX() - 3, met.getY(), met.getRight() + 3,
                                                                             soundboardChannelView->getBottom() + 4)
                                                                             .toFloat()));
    }

    // The button the call-out was opened from may have moved in this pass, so the call-out is
    // closed.
    CalloutHelpers::dismissIfOpen (effectsCallout);
}

//==============================================================================
// Meters

void ChannelGroupsView::setMetersActive (bool active)
{
    // Remembered so that strips created later and the expand toggle can apply the same state.
    metersActive = active;
    const int rate = active ? meterRateHz : 0;

    for (auto* s : { mainChannelView.get(), metChannelView.get(), filePlaybackChannelView.get(), soundboardChannelView.get() })
        if (s != nullptr)
            s->meter->setRefreshRateHz (rate);

    // A collapsed peer shows its main strip only, so the meters of its channel strips stand still
    // even while the view is active. Input mode has no such restriction.
    const int channelRate = (! peerMode || processor.getRemotePeerViewExpanded (peerIndex)) ? rate : 0;
    for (auto* s : channelViews)
    {
        s->meter->setRefreshRateHz (channelRate);
        if (s->rawInputMeter != nullptr)
            s->rawInputMeter->setRefreshRateHz (channelRate);
    }
}

void ChannelGroupsView::clearClipIndicators()
{
    // The flags live in the meter source and not in the meter. Input strips share one source, so
    // it may be cleared several times in a row, with no further effect. A meter without a source
    // is skipped.
    auto clear = [] (foleys::LevelMeter* meter) {
        if (meter == nullptr)
            return;
        if (auto* source = meter->getMeterSource())
        {
            source->clearAllClipFlags();
            source->clearAllMaxNums();
        }
    };
    for (auto* s : channelViews)
    {
        clear (s->meter.get());
        clear (s->rawInputMeter.get());
    }
    for (auto* s : { mainChannelView.get(), metChannelView.get(), filePlaybackChannelView.get(), soundboardChannelView.get() })
        if (s != nullptr)
        {
            clear (s->meter.get());
            clear (s->rawInputMeter.get());
        }
}

void ChannelGroupsView::visibilityChanged()
{
    // A hidden view spends no time repainting meters.
    setMetersActive (isVisible());
}

void ChannelGroupsView::applyToAllSliders (const std::function<void (juce::Slider*)>& apply)
{
    // Calling an empty std::function would throw.
    if (! apply)
        return;
    for (auto* s : channelViews)
        for (auto* slider : { s->levelSlider.get(), s->monitorSlider.get(), s->panSlider.get() })
            apply (slider);
    for (auto* s : { mainChannelView.get(), filePlaybackChannelView.get(), metChannelView.get(), soundboardChannelView.get() })
        if (s != nullptr)
            for (auto* slider : { s->levelSlider.get(), s->panSlider.get(), s->monitorSlider.get() })
                apply (slider);
}

//==============================================================================
// Name editing

void ChannelGroupsView::nameLabelChanged (int group, const juce::String& name)
{
    // A peer's name is stored without comparison, so losing the focus stores it again even when it
    // has not changed.
    if (peerMode)
    {
        processor.setRemotePeerChannelGroupName (peerIndex, group, name);
        return;
    }

    // The editor reports on each loss of focus, edited or not. The comparison stops unchanged
    // names here, before the engine is asked to update the peers. A group number beyond the limit
    // counts as having an empty stored name.
    const juce::String stored = group < VelorinAudioProcessor::maxInputGroups ? processor.getInputGroupName (group) : juce::String();
    if (stored == name)
        return;
    if (group < VelorinAudioProcessor::maxInputGroups)
        processor.setInputGroupName (group, name);
    processor.updateRemotePeerUserFormat (-1, nullptr);
}

//==============================================================================
// Slider text forms

juce::String ChannelGroupsView::levelToText (const juce::String& prefix, double gain)
{
    // Gains of 0 or below have no logarithm and are set to the floor of -100 dB directly. Very
    // small ones are raised to it: 0.000001 would be -120 dB and becomes -100.
    double db = gain > 0.0 ? 20.0 * std::log10 (gain) : -100.0;
    if (! (db >= -100.0))
        db = -100.0;
    // A value at the floor is written as minus infinity, not as a number. With the prefix "Level:
    // ", a gain of 0.5 reads "Level: -6.0 dB".
    return prefix + juce::Decibels::toString (db, 1, -100.0);
}

double ChannelGroupsView::levelFromText (const juce::String& text)
{
    const double db = numberPart (text).getDoubleValue();
    // Entries of -100 dB or less become true silence instead of a tiny gain. An entry of -6 gives
    // about 0.501, and text without a number parses as 0 dB, a gain of 1.
    return db > -100.0 ? std::pow (10.0, db * 0.05) : 0.0;
}

juce::String ChannelGroupsView::panToText (double pan)
{
    // Anything closer to the middle than one percent reads as centre. Beyond that the side is
    // given by a letter and not by a sign: -0.3 becomes "Pan: 30% L".
    if (std::abs (pan) < 0.01)
        return TRANS ("Pan: Center");
    return TRANS ("Pan: ") + juce::String (juce::roundToInt (std::abs (100.0 * pan))) + (pan > 0.0 ? TRANS ("% R") : TRANS ("% L"));
}

double ChannelGroupsView::panFromText (const juce::String& text)
{
    return numberPart (text).getDoubleValue() * 0.01;
}

// Turns a zero-based start into the one-based numbers shown to the user: start 2 with count 2
// gives "3-4". A count of 1 or less gives the start channel alone.
juce::String ChannelGroupsView::rangeText (int start, int count)
{
    if (count <= 1)
        return juce::String (start + 1);
    return juce::String (start + 1) + "-" + juce::String (start + count);
}

// GCC 12 takes the framework's listener-list iterator, which unlinks itself on exit, for a
// dangling pointer once it is inlined here.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void ChannelGroupsView::callChannelLayoutChanged()
{
    // Passes this view along, so that a listener attached to several views can tell which one
    // changed.
    callListeners ([this] (ChannelGroupsViewBase::Listener& l) { l.channelLayoutChanged (this); });
}
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif
