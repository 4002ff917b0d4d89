// PeersContainerView: construction, building a row, matching rows to the engine's peers and
// the pending users, the display mode and the label style.
#include "PeersContainerView.h"

#include "TeskLookAndFeel.h"

#include <BinaryData.h>

namespace
{
std::unique_ptr<juce::Drawable> makeImage (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

/** An image that only decorates: clicks go to what lies beneath. */
std::unique_ptr<juce::Drawable> makeDecoration (const char* data, int size)
{
    auto image = makeImage (data, size);
    if (image == nullptr)
        image = std::make_unique<juce::DrawableImage>();   // a resource that fails to load leaves an empty picture
    // The empty picture put in above guarantees a non-null result, which this call relies on, as
    // does copyDecoration() when createPeerViewInfo() dereferences the two status arrows.
    image->setInterceptsMouseClicks (false, false);
    return image;
}

/** A copy of a decoration, also passing its clicks through. */
std::unique_ptr<juce::Drawable> copyDecoration (const juce::Drawable& original)
{
    auto copy = original.createCopy();
    copy->setInterceptsMouseClicks (false, false);
    return copy;
}

// These labels are kept out of the accessibility tree. A screen reader gets its names from the
// titles set on the option buttons, the choices and the slider, so a new control that has only
// such a label beside it needs a title of its own.
std::unique_ptr<juce::Label> makeLabel (const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setAccessible (false);
    return label;
}

/** The option buttons' and the latency button's colours: no outline, a transparent
    background, a violet one while on. */
void setOptionButtonColours (TeskDrawableButton& button)
{
    button.setColour (TeskTextButton::outlineColourId, juce::Colours::transparentBlack);
    // Colours are written alpha first: 0xb2 is 178 of 255, so the violet covers about 70 % and
    // what lies behind the button still shows through.
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xb2663366));
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
}

/** The jitter buffer's reset button (the row's and the receive panel's). */
std::unique_ptr<TeskDrawableButton> makeResetBufferButton (juce::Button::Listener* listener)
{
    auto button = std::make_unique<TeskDrawableButton> ("resetbuf", TeskDrawableButton::ImageFitted);
    auto image = makeImage (BinaryData::reset_buffer_icon_svg, BinaryData::reset_buffer_icon_svgSize);
    // The local image is destroyed when this function returns, so the button must not depend on
    // the pointer passed here after the call.
    button->setImages (image.get());
    button->setTooltip (TRANS ("Resets jitter buffer to the minimum. Hold Alt key to reset for all (with auto)."));
    button->setTitle (TRANS ("Reset Jitter Buffer"));
    button->setAlpha (0.8f);
    // Both reset buttons of a row, and those of the other rows, share one name and one listener.
    // The listener has to tell them apart by comparing pointers, not by name.
    button->addListener (listener);
    return button;
}

std::unique_ptr<juce::DrawableRectangle> makeButtonBackground()
{
    auto rect = std::make_unique<juce::DrawableRectangle>();
    rect->setCornerSize ({ 6.0f, 6.0f });
    rect->setFill (juce::Colour (0xff121212));
    // The alpha byte is 00, so the outline is invisible and the thickness set below has no visible
    // effect until the stroke gets a colour with some alpha.
    rect->setStrokeFill (juce::Colour (0x00808080));
    rect->setStrokeThickness (0.5f);
    return rect;
}
} // namespace

PeersContainerView::PeersContainerView (VelorinAudioProcessor& p) : processor (p)
{
    setName ("pcv");
    contentHeight = 120;
    minimumWidth = 400;
    // Has to be set before rebuildPeerViews() at the end of the constructor, because each new row
    // copies it into its own detail flag. Mode 0 means details shown, the same test as in
    // setPeerDisplayMode().
    defaultShowExtraInfo = processor.getPeerDisplayMode() == 0;

    dragImage = std::make_unique<juce::DrawableImage>();
    dragImage->setAlpha (0.4f);
    dragImage->setAlwaysOnTop (true);
    // Added without being made visible, like the drop indicator below: both exist from the start
    // but stay hidden until something shows them. The drag image is drawn at 40 % opacity and kept
    // in front of the rows.
    addChildComponent (*dragImage);

    dropIndicator = std::make_unique<juce::DrawableRectangle>();
    dropIndicator->setFill (juce::Colours::transparentBlack);
    dropIndicator->setStrokeFill (juce::Colour (0xbf808080));
    dropIndicator->setStrokeThickness (2.0f);
    addChildComponent (*dropIndicator);

    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    rebuildPeerViews();
}

PeersContainerView::~PeersContainerView()
{
    // Stopped before the rows are deleted, so that no later tick can work on them.
    stopTimer (meterTimerId);
    // The call-outs are left to close themselves; only the references go.
    recvOptionsCallout = nullptr;
    sendOptionsCallout = nullptr;
    // The rows are cleared by hand while this object is still whole, because their buttons,
    // sliders and strips hold it as listener.
    pendingPeerViews.clear();   // last row first
    peerViews.clear();
}

//==============================================================================
PeerViewInfo* PeersContainerView::createPeerViewInfo()
{
    // Builds and styles the controls but gives them no parent; rebuildPeerViews() does that, and
    // also tells the strips which peer they show. The unique_ptr frees a half-built row if
    // something throws on the way.
    auto row = std::make_unique<PeerViewInfo>();
    auto& r = *row;

    r.remoteAddressEditor = std::make_unique<juce::TextEditor> ("addr");
    r.remoteAddressEditor->setReadOnly (true);
    r.remoteAddressEditor->setJustification (juce::Justification::centred);
    r.remoteAddressEditor->setColour (juce::TextEditor::textColourId, labelTextColour);
    r.remoteAddressEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    r.remoteAddressEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    r.remoteAddressEditor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    r.remoteAddressEditor->setCaretVisible (false);
    // The limits keep the font height above zero whatever the scale is: a scale of 1.2 gives 15.6,
    // while a scale of 0 gives 0.1.
    r.remoteAddressEditor->setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, 13.0f * TeskLookAndFeel::fontScale)));
    r.remoteAddressEditor->addMouseListener (this, false);

    r.remoteAddressStaticLabel = std::make_unique<juce::Label> ("addr", TRANS ("Remote address:"));
    // configLabel() sets font, colour, justification and minimum scale in one go, so settings of
    // the label's own must follow it. Swapped with the next line, the font size of 13 would fall
    // back to 12.
    configLabel (r.remoteAddressStaticLabel.get(), 1);   // caption style, centred-right
    r.remoteAddressStaticLabel->setFont (juce::Font (13.0f));

    r.disableSendButton = std::make_unique<juce::ToggleButton> (TRANS ("Disable Sending"));
    r.disableSendButton->addListener (this);

    r.recvMuteButton = std::make_unique<juce::TextButton> (TRANS ("MUTE"));
    r.recvMuteButton->setLookAndFeel (r.mediumTextLookAndFeel.get());
    r.recvMuteButton->setClickingTogglesState (true);
    r.recvMuteButton->setColour (juce::TextButton::buttonOnColourId, mutedColour);
    r.recvMuteButton->setTooltip (TRANS ("Toggles receive muting, preventing audio from being heard for this user"));
    r.recvMuteButton->addListener (this);

    r.recvSoloButton = std::make_unique<juce::TextButton> (TRANS ("SOLO"));
    r.recvSoloButton->setLookAndFeel (r.mediumTextLookAndFeel.get());
    r.recvSoloButton->setClickingTogglesState (true);
    // The cast picks the overload of withAlpha() that takes a byte; the other one takes a fraction
    // from 0 to 1. 0xb2 makes the solo colour about 70 % opaque.
    r.recvSoloButton->setColour (juce::TextButton::buttonOnColourId, soloColour.withAlpha ((juce::uint8) 0xb2));
    r.recvSoloButton->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff00008b));
    r.recvSoloButton->setTooltip (
        TRANS ("Listen to only this user, and other soloed users. Alt-click to exclusively solo this user."));
    r.recvSoloButton->addListener (this);

    r.latencyButton = std::make_unique<TeskDrawableButton> ("", TeskDrawableButton::ImageFitted);
    r.latencyButton->setTitle (TRANS ("Latency"));
    // Unlike MUTE and SOLO, this button does not flip its state when clicked, so its violet "on"
    // background appears only when code sets the state.
    r.latencyButton->setClickingTogglesState (false);
    r.latencyButton->setLookAndFeel (r.smallTextLookAndFeel.get());
    setOptionButtonColours (*r.latencyButton);
    r.latencyButton->addListener (this);
    // Registered in two ways: addListener() reports the finished click, while the mouse listener
    // also receives the separate press, drag and release events.
    r.latencyButton->addMouseListener (this, false);

    r.sendOptionsButton = std::make_unique<TeskDrawableButton> ("settings", TeskDrawableButton::ImageFitted);
    r.sendOptionsButton->setTitle (TRANS ("Send Options"));
    setOptionButtonColours (*r.sendOptionsButton);
    r.sendOptionsButton->addListener (this);

    r.recvOptionsButton = std::make_unique<TeskDrawableButton> ("menu", TeskDrawableButton::ImageFitted);
    r.recvOptionsButton->setTitle (TRANS ("Receive Options"));
    setOptionButtonColours (*r.recvOptionsButton);
    r.recvOptionsButton->addListener (this);

    r.jitterBufferStaticLabel = makeLabel ("buf", TRANS ("Jitter Buffer"));
    r.jitterBufferStaticLabel->setFont (juce::Font (14.0f));
    r.jitterBufferStaticLabel->setJustificationType (juce::Justification::centredLeft);

    r.bufferTimeSlider = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::TextBoxBelow);
    auto& slider = *r.bufferTimeSlider;
    slider.setName ("buffer");
    slider.setTitle (TRANS ("Jitter Buffer"));
    slider.setRange (0.0, 5000.0, 1.0);
    slider.setTextValueSuffix (" ms");
    // The skew gives short times most of the travel: the position is (value / 5000) to the power
    // of 0.25. 20 ms lies at about a quarter of the bar and the middle stands for 312.5 ms, where
    // a linear bar would have 2500 ms.
    slider.setSkewFactor (0.25);
    // Both a double-click and a single click with Alt held put the slider back to 20 ms.
    slider.setDoubleClickReturnValue (true, 20.0, juce::ModifierKeys::altModifier);
    slider.setTextBoxIsEditable (true);
    // A drag reaches the listener as one change when the mouse is released, not as a stream of
    // values in between. The popup set up below shows the value while the drag is still going on.
    slider.setChangeNotificationOnlyOnRelease (true);
    slider.setPopupDisplayEnabled (true, false, this, 2000);
    slider.setScrollWheelEnabled (false);
    slider.setSliderSnapsToMousePosition (false);
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0x4c1a6699));
    slider.addListener (this);

    r.autoBufferModeChoice = std::make_unique<TeskChoiceButton>();
    r.autoBufferModeChoice->addItem (TRANS ("Manual"), 0);
    r.autoBufferModeChoice->addItem (TRANS ("Auto Up"), 1);
    r.autoBufferModeChoice->addItem (TRANS ("Auto"), 2);
    r.autoBufferModeChoice->addItem (TRANS ("Initial Auto"), 3);
    r.autoBufferModeChoice->addChoiceButtonListener (this);

    // The send formats as the engine lists them now; Opus below 96 kbit/s per channel is marked
    // as not recommended, the note itself ending the list where it cannot be chosen.
    const int numFormats = processor.getNumberAudioCodecFormats();
    r.sendQualityChoice = std::make_unique<TeskChoiceButton>();
    r.sendQualityChoice->setTitle (TRANS ("Send Quality"));
    for (int i = 0; i < numFormats; ++i)
    {
        const auto info = processor.getAudioCodecFormatInfo (i);
        const bool lowOpus = info.codec == VelorinAudioProcessor::AudioCodecFormatInfo::CodecOpus && info.bitrate <= 95999;
        // The item's id is the format's index in the engine, so a chosen id can be used for a
        // lookup directly. The list is read once, when the row is built; rebuildPeerViews() does
        // not refill it for rows it keeps.
        r.sendQualityChoice->addItem (info.name + (lowOpus ? " (*)" : ""), i);
    }
    // The id -2 cannot collide with a format index, which starts at 0, nor with the -1 that stands
    // for "No Preference" in the receive choice.
    r.sendQualityChoice->addItem ("(*) " + TRANS ("not recommended"), -2, true, true);
    r.sendQualityChoice->addChoiceButtonListener (this);

    r.changeAllSendQualityButton = std::make_unique<juce::ToggleButton> (TRANS ("Change for all"));
    r.changeAllSendQualityButton->setLookAndFeel (r.smallTextLookAndFeel.get());
    r.changeAllSendQualityButton->addListener (this);

    r.resetDroppedButton = std::make_unique<juce::TextButton> (TRANS ("Reset Dropped"));
    r.resetDroppedButton->setLookAndFeel (r.mediumTextLookAndFeel.get());
    r.resetDroppedButton->addListener (this);

    r.removeButton = std::make_unique<juce::TextButton> (TRANS ("Remove"));
    r.removeButton->setLookAndFeel (r.smallTextLookAndFeel.get());
    r.removeButton->setTooltip (TRANS ("Removes user from your own connections, does not affect the whole group"));
    r.removeButton->addListener (this);

    r.blockButton = std::make_unique<juce::TextButton> (TRANS ("BLOCK"));
    r.blockButton->setLookAndFeel (r.smallTextLookAndFeel.get());
    r.blockButton->setTooltip (
        TRANS ("BLOCK any connections from this users IP address for yourself, does not affect other users"));
    r.blockButton->addListener (this);

    r.recvQualityChoice = std::make_unique<TeskChoiceButton>();
    r.recvQualityChoice->setTitle (TRANS ("Preferred Receive Quality"));
    r.recvQualityChoice->addItem (TRANS ("No Preference"), -1);
    for (int i = 0; i < numFormats; ++i)
        r.recvQualityChoice->addItem (processor.getAudioCodecFormatInfo (i).name, i);
    r.recvQualityChoice->addChoiceButtonListener (this);

    r.changeAllRecvQualityButton = std::make_unique<juce::ToggleButton> (TRANS ("Change all"));
    r.changeAllRecvQualityButton->setLookAndFeel (r.smallTextLookAndFeel.get());
    r.changeAllRecvQualityButton->addListener (this);

    r.optionsResetBufferButton = makeResetBufferButton (this);
    r.resetBufferButton = makeResetBufferButton (this);

    r.recvOptionsTriangle = makeDecoration (BinaryData::triangle_disclosure_svg, BinaryData::triangle_disclosure_svgSize);
    r.recvOptionsTriangle->setAlpha (0.7f);
    r.sendOptionsTriangle = makeDecoration (BinaryData::triangle_disclosure_svg, BinaryData::triangle_disclosure_svgSize);
    r.sendOptionsTriangle->setAlpha (0.7f);

    r.sendOptionsContainer = std::make_unique<juce::Component>();
    r.sendOptionsContainer->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    r.recvOptionsContainer = std::make_unique<juce::Component>();
    r.recvOptionsContainer->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // Captions (kind 1) and values (kind 2) of the row. Each lies over the latency button or
    // one of the option buttons, which takes the clicks on it.
    const auto styled = [this] (const juce::String& text, int kind) {
        auto label = makeLabel ({}, text);
        configLabel (label.get(), kind);
        label->setInterceptsMouseClicks (false, false);
        return label;
    };
    // styled() leaves each label centred-right, so the justifications set below are exceptions and
    // must come after it. The "Ping", "Send Quality:" and "Recv Jitter Buffer:" captions and the
    // ping figure keep the default.
    r.latencyStaticLabel = styled (TRANS ("Latency (ms)"), 1);
    r.latencyStaticLabel->setJustificationType (juce::Justification::centred);
    r.outLatencyLabel = styled (TRANS ("PRESS"), 2);
    r.outLatencyLabel->setJustificationType (juce::Justification::left);
    r.inLatencyLabel = styled ({}, 2);
    r.inLatencyLabel->setJustificationType (juce::Justification::left);
    r.pingStaticLabel = styled (TRANS ("Ping"), 1);
    r.pingLabel = styled ({}, 2);
    r.sendQualityStaticLabel = styled (TRANS ("Send Quality:"), 1);
    r.sendQualityLabel = styled ({}, 2);
    r.sendQualityLabel->setJustificationType (juce::Justification::centredLeft);
    r.recvJitterBufferStaticLabel = styled (TRANS ("Recv Jitter Buffer:"), 1);
    r.recvJitterBufferLabel = styled ({}, 2);
    r.recvJitterBufferLabel->setJustificationType (juce::Justification::centredLeft);

    r.sendQualityChoiceLabel = makeLabel ({}, TRANS ("Send Quality"));
    r.sendQualityChoiceLabel->setFont (juce::Font (14.0f));
    r.sendQualityChoiceLabel->setJustificationType (juce::Justification::centredLeft);
    r.recvQualityChoiceLabel = makeLabel ({}, TRANS ("Preferred Recv Quality"));
    r.recvQualityChoiceLabel->setFont (juce::Font (14.0f));
    r.recvQualityChoiceLabel->setJustificationType (juce::Justification::centredLeft);

    // The loop goes over the addresses of the owning pointers because it creates the labels as
    // well as styling them. Status text may be squeezed to 75 % of its width at the least, instead
    // of the 30 % that configLabel() allows.
    for (auto* status : { &r.sendStatusLabel, &r.recvStatusLabel })
    {
        *status = styled ({}, 2);
        (*status)->setJustificationType (juce::Justification::centredLeft);
        (*status)->setMinimumHorizontalScale (0.75f);
    }

    r.sendArrow = makeDecoration (BinaryData::arrowupnarrow_svg, BinaryData::arrowupnarrow_svgSize);
    r.recvArrow = makeDecoration (BinaryData::arrowdownnarrow_svg, BinaryData::arrowdownnarrow_svgSize);
    // The latency arrows have to be objects of their own: a component has one parent and one
    // transform, and resized() fits each arrow beside a different label.
    r.outLatencyArrow = copyDecoration (*r.sendArrow);
    r.inLatencyArrow = copyDecoration (*r.recvArrow);

    r.jitterBufferMeter = std::make_unique<JitterBufferMeter>();

    r.channelGroupsView = std::make_unique<ChannelGroupsView> (processor, true);
    r.channelGroupsView->addListener (this);

    r.sendOptionsBackground = makeButtonBackground();
    r.recvOptionsBackground = makeButtonBackground();
    r.latencyBackground = makeButtonBackground();

    r.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    // Only a new row takes the default. A row that survives a rebuild keeps its own flag, so
    // details opened or closed for one peer stay that way when another joins.
    r.showExtraInfo = defaultShowExtraInfo;
    // The caller becomes the owner. rebuildPeerViews() puts the pointer straight into peerViews,
    // which deletes the row when it is removed or the list is cleared.
    return row.release();
}

//==============================================================================
void PeersContainerView::rebuildPeerViews()
{
    // Can be called any number of times: rows are added or dropped at the end until their number
    // fits, and the others are reused. With five rows and three peers left, the last two rows go,
    // whichever peers left, so everything tied to a peer must be set again for each row below.
    const int numPeers = processor.getNumberRemotePeers();

    // The panels shown in the call-outs belong to rows, so the boxes are told to close before any
    // row is removed. A box that has already closed itself yields null here and is skipped.
    for (auto* callout : { &sendOptionsCallout, &recvOptionsCallout })
    {
        if (auto* box = callout->getComponent())
            box->dismiss();
        *callout = nullptr;
    }

    while (peerViews.size() < numPeers)
        peerViews.add (createPeerViewInfo());
    while (peerViews.size() > numPeers)
        peerViews.removeLast();

    bool anyExtraInfo = false;

    for (int i = 0; i < peerViews.size(); ++i)
    {
        auto& row = *peerViews.getUnchecked (i);

        // A joined peer's pending entry goes; an order priority the peer carries is remembered.
        const auto name = processor.getRemotePeerUserName (i);
        // Must happen before the pending rows are counted further down; otherwise a user who has
        // just joined would still get a pending row as well.
        pendingUsers.erase (name);
        // The count is asked for again so that the priority is not read for an index the engine no
        // longer has. A negative priority leaves any order remembered for that name untouched.
        if (i < processor.getNumberRemotePeers())
        {
            const int priority = processor.getRemotePeerOrderPriority (i);
            if (priority >= 0)
                userOrdering[name] = priority;
        }

        auto& strips = *row.channelGroupsView;
        strips.deviceManagerHook = deviceManagerHook;
        row.addAndMakeVisible (strips);
        // Rows match peers by position, so a reused row may now stand for another peer. The index
        // and the width class are therefore set on every rebuild, before the channel views are
        // built again.
        strips.setPeerMode (true, i);
        strips.narrowMode = isNarrow;
        strips.rebuildChannelViews (false);
        // With true, events from the components nested inside the strips arrive too. Adding a
        // listener that is already registered does nothing, so repeated rebuilds do not double the
        // events.
        strips.addMouseListener (this, true);

        // The order of adding is the drawing order: backgrounds first, then buttons, then the
        // labels and triangles that lie on them. Adding a child to the parent it already has does
        // not move it, so a control put in the wrong place here is not corrected by a later
        // rebuild.
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 row.sendOptionsBackground.get(), row.recvOptionsBackground.get(), row.latencyBackground.get(),
                 row.recvMuteButton.get(), row.recvSoloButton.get(), row.latencyButton.get(),
                 row.sendOptionsButton.get(), row.recvOptionsButton.get(), row.latencyStaticLabel.get(),
                 row.outLatencyLabel.get(), row.inLatencyLabel.get(), row.pingStaticLabel.get(), row.pingLabel.get(),
                 row.jitterBufferMeter.get(), row.sendQualityStaticLabel.get(), row.sendQualityLabel.get(),
                 row.recvJitterBufferStaticLabel.get(), row.recvJitterBufferLabel.get(), row.resetBufferButton.get(),
                 row.recvOptionsTriangle.get(), row.sendOptionsTriangle.get() })
            row.addAndMakeVisible (c);

        // These controls become children of the panel, not of the row, so neither the row's
        // resized() nor the detail flag below touches them. The send panel is filled the same way.
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 row.remoteAddressEditor.get(), row.remoteAddressStaticLabel.get(), row.autoBufferModeChoice.get(),
                 row.jitterBufferStaticLabel.get(), row.bufferTimeSlider.get(), row.optionsResetBufferButton.get(),
                 row.resetDroppedButton.get(), row.recvQualityChoice.get(), row.recvQualityChoiceLabel.get(),
                 row.changeAllRecvQualityButton.get() })
            row.recvOptionsContainer->addAndMakeVisible (c);

        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 row.sendQualityChoice.get(), row.changeAllSendQualityButton.get(), row.sendQualityChoiceLabel.get(),
                 row.disableSendButton.get(), row.removeButton.get(), row.blockButton.get() })
            row.sendOptionsContainer->addAndMakeVisible (c);

        // Adding makes every control visible, also on a rebuild, so the pass over the detail flag
        // has to come after this. The other way round, hidden details would reappear each time a
        // peer joins or leaves.
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 row.sendStatusLabel.get(), row.recvStatusLabel.get(), row.sendArrow.get(), row.recvArrow.get(),
                 row.outLatencyArrow.get(), row.inLatencyArrow.get() })
            row.addAndMakeVisible (c);

        // The detail controls follow the row's detail flag; MUTE, SOLO and the strips stay.
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 row.sendQualityLabel.get(), row.recvJitterBufferLabel.get(), row.resetBufferButton.get(),
                 row.outLatencyLabel.get(), row.inLatencyLabel.get(), row.latencyButton.get(),
                 row.sendStatusLabel.get(), row.recvStatusLabel.get(), row.sendArrow.get(), row.recvArrow.get(),
                 row.outLatencyArrow.get(), row.inLatencyArrow.get(), row.sendOptionsBackground.get(),
                 row.recvOptionsBackground.get(), row.latencyBackground.get(), row.sendQualityStaticLabel.get(),
                 row.latencyStaticLabel.get(), row.pingStaticLabel.get(), row.recvJitterBufferStaticLabel.get(),
                 row.recvOptionsTriangle.get(), row.sendOptionsTriangle.get(), row.jitterBufferMeter.get(),
                 row.pingLabel.get(), row.sendOptionsButton.get(), row.recvOptionsButton.get() })
            c->setVisible (row.showExtraInfo);

        addAndMakeVisible (row);
        // One row with details is enough to set this, and the timer started below then runs for
        // the whole list.
        anyExtraInfo = anyExtraInfo || row.showExtraInfo;
    }

    const int numPending = (int) pendingUsers.size();
    while (pendingPeerViews.size() < numPending)
    {
        auto* pending = pendingPeerViews.add (new PendingPeerViewInfo());
        // Listeners are attached only when a pending row is created, since the rows that are kept
        // already have them.
        pending->removeButton.addListener (this);
        pending->unblockButton.addListener (this);
    }
    while (pendingPeerViews.size() > numPending)
        pendingPeerViews.removeLast();

    for (auto* pending : pendingPeerViews)
    {
        pending->addAndMakeVisible (pending->nameLabel);
        pending->addAndMakeVisible (pending->messageLabel);
        // Unlike the two labels, the buttons are added without being shown. They start out hidden
        // in a new row, and in a kept row their visibility stays as it was.
        pending->addChildComponent (pending->removeButton);
        pending->addChildComponent (pending->unblockButton);
        addAndMakeVisible (pending);
    }

    // The jitter buffer meters are hidden along with the details, so the timer is stopped when no
    // row shows them. Checking again on each rebuild starts it with the first detailed row and
    // stops it with the last.
    if (! peerViews.isEmpty() && anyExtraInfo)
        startTimer (meterTimerId, meterTimerPeriodMs);
    else
        stopTimer (meterTimerId);

    // Comes after the loop over the peers, which may have added priorities to userOrdering.
    // resized() is called directly at the end because a rebuild need not change this component's
    // size, and JUCE would then not call it.
    updatePeerOrdering();
    updatePeerViews (-1);
    updateLayout();
    resized();
}

void PeersContainerView::setPeerDisplayMode (int mode)
{
    const bool show = mode == 0;
    // Overrides the flag of every row, including those the user opened or closed one by one. The
    // default is changed before the rebuild as well, so that a row created by it follows the new
    // mode.
    for (auto* row : peerViews)
        row->showExtraInfo = show;
    defaultShowExtraInfo = show;
    rebuildPeerViews();
    // Told last, once the rebuild has laid out the rows, so that a listener finds the new sizes in
    // place.
    tellSizesChanged();
}

ChannelGroupsViewBase* PeersContainerView::getPeerRowChannelGroups (int rowIndex)
{
    // The array's [] gives null for an index out of range, so with three rows both -1 and 3 lead
    // to a null result. The row keeps ownership of the strips, so the pointer must not be held
    // across a rebuild that may delete the row.
    auto* row = peerViews[rowIndex];
    return row != nullptr ? row->channelGroupsView.get() : nullptr;
}

void PeersContainerView::configLabel (juce::Label* label, int kind)
{
    if (label == nullptr)
        return;
    // The shared starting style for captions and values. Kind 1 takes the caption colour and any
    // other number the status colour. Long text is squeezed down to 30 % of its width before it is
    // cut off.
    label->setFont (juce::Font (12.0f));
    label->setColour (juce::Label::textColourId, kind == 1 ? labelTextColour : statusTextColour);
    label->setJustificationType (juce::Justification::centredRight);
    label->setMinimumHorizontalScale (0.3f);
}

// GCC 12 takes the framework's listener-list iterator, which unlinks itself on exit, for a
// dangling pointer once it is inlined here.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
void PeersContainerView::tellSizesChanged()
{
    // Listeners get only the view itself, not the new sizes, so they have to ask it for them.
    callListeners ([this] (PeersContainerViewBase::Listener& l) { l.internalSizesChanged (this); });
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
