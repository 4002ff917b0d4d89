/*
 * Brings the main strip and the channel strips of one remote peer in line with the engine, setting
 * names, toggles and sliders without sending notifications. The peer's values are read into locals
 * first, because both parts of the refresh depend on them. The main strip is updated whenever it
 * exists; the channel strips are hidden while the peer is collapsed and otherwise walked in order,
 * with a group number and a channel number advancing beside them. Strips are neither created nor
 * removed here, so the walk covers whatever channelViews holds at the time.
 */
#include "ChannelGroupsView.h"

// The peer-mode refresh: every value is read through the engine's peer operations, each of
// which holds the read side of the core lock only for its own read; a peer that has just left
// answers with defaults, which the strips show without failing.

namespace
{
// True when at least one of the group's effects is on; a monitor reverb send counts from just
// above zero. If the engine has no parameters to give, the answer is false and the effects button
// stays unlit.
bool groupHasEffects (VelorinAudioProcessor& engine, int peer, int group)
{
    TeskAudio::CompressorParams compressor, expander;
    TeskAudio::ParametricEqParams eq;
    bool invert = false;
    float monReverbSend = 0.0f;
    if (! engine.getRemotePeerChannelGroupEffectParams (peer, group, compressor, expander, eq, invert, monReverbSend))
        return false;
    return compressor.enabled || expander.enabled || eq.enabled || invert || monReverbSend > 0.0f;
}

} // namespace

// Removing the colour, rather than setting an untinted one, lets the button fall back to its
// look-and-feel, so no default has to be remembered here.
void ChannelGroupsView::setMuteTint (juce::Button& mute, bool tinted)
{
    if (tinted)
        mute.setColour (juce::TextButton::buttonColourId, soloMuteTintColour);
    else
        mute.removeColour (juce::TextButton::buttonColourId);
}

void ChannelGroupsView::updatePeerModeChannelViews (int)
{
    if (mainChannelView == nullptr)
        return;

    auto& engine = processor;
    const int peer = peerIndex;

    const int groupCount = engine.getRemotePeerChannelGroupCount (peer);
    const int streamChannels = engine.getRemotePeerRecvChannelCount (peer);
    const int outputs = engine.getTotalNumOutputChannels();
    const bool expanded = engine.getRemotePeerViewExpanded (peer);
    const bool connected = engine.getRemotePeerConnected (peer);
    const juce::String userName = engine.getRemotePeerUserName (peer);
    const bool resetMuted = engine.getRemotePeerBufferResetMuted (peer);
    const bool receiving = engine.getRemotePeerRecvActive (peer);
    const bool recvAllowed = engine.getRemotePeerRecvAllow (peer);
    const bool peerSoloed = engine.getRemotePeerSoloed (peer);
    const bool anythingSoloed = engine.getAnythingSoloed();
    const bool modified = engine.getRemotePeerModifiedChanGroups (peer);
    auto* meterSource = engine.getRemotePeerRecvMeterSource (peer);

    bool anyGroupSoloed = false;
    for (int g = 0; g < juce::jmin (groupCount, VelorinAudioProcessor::maxInputGroups) && ! anyGroupSoloed; ++g)
        anyGroupSoloed = engine.getRemotePeerChannelGroupSoloed (peer, g);

    // This peer is silenced by a solo elsewhere. A peer the user has muted is left out, since its
    // mute button is already toggled on.
    const bool othersSoloed = anythingSoloed && ! peerSoloed && recvAllowed;
    const float nameAlpha = connected ? 1.0f : 0.8f;
    const float levelAlpha = (! receiving || resetMuted) ? 0.4f : 1.0f;

    //==== the main strip ====
    auto& m = *mainChannelView;
    m.nameLabel->setText (userName, juce::dontSendNotification);
    m.nameLabel->setTooltip (userName.length() >= 33 ? userName : juce::String());
    setButtonTextIfChanged (*m.inputButton, juce::String (streamChannels) + TRANS ("ch"));
    setMuteTint (*m.muteButton, resetMuted || othersSoloed);

    m.monoButton->setVisible (streamChannels == 1);
    m.inputButton->setVisible (streamChannels != 1);

    m.muteButton->setToggleState (! recvAllowed, juce::dontSendNotification);
    m.soloButton->setToggleState (peerSoloed, juce::dontSendNotification);

    // A slider under the mouse is left alone, or a refresh in the middle of a drag would pull the
    // thumb back to the engine's value.
    if (! m.levelSlider->isMouseOverOrDragging())
        m.levelSlider->setValue (engine.getRemotePeerLevel (peer), juce::dontSendNotification);

    m.meter->setMeterSource (meterSource);
    m.meter->setSelectedChannel (0);

    int destStart = 0, destCount = 2;
    engine.getRemotePeerChannelGroupDestStartAndCount (peer, 0, destStart, destCount);
    // The width is capped by the real outputs: a destination of 2 on a one-output layout gives 1,
    // which withholds the pan slider below.
    const int d = juce::jmin (destCount, outputs);
    int firstStart = 0, firstCount = 0;
    engine.getRemotePeerChannelGroupStartAndCount (peer, 0, firstStart, firstCount);
    const int mCount = firstCount;

    auto& pan = *m.panSlider;
    // Style and flag have to change together: the value code further down trusts panSingleValue to
    // choose between setValue and setMinAndMaxValues, and a JUCE slider accepts the latter only in
    // a two- or three-value style.
    auto makeSingle = [&m, &pan] {
        pan.setSliderStyle (juce::Slider::LinearHorizontal);
        m.panSingleValue = true;
    };
    const bool stereoStream = streamChannels == 2;
    const bool panOffered = groupCount < 2 && ! expanded && d == 2;
    if (panOffered && mCount == 2)
    {
        m.panLabel->setVisible (true);
        pan.setVisible (true);
        pan.setDoubleClickReturnValue (true, -1.0);
        // Two thumbs need a stream of exactly two channels as well as a two-channel group; a
        // two-channel group in a four-channel stream gets one thumb.
        if (m.panSingleValue && stereoStream)
        {
            pan.setSliderStyle (juce::Slider::TwoValueHorizontal);
            m.panSingleValue = false;
        }
        else if (! m.panSingleValue && ! stereoStream)
        {
            makeSingle();
        }
    }
    else if (panOffered && mCount == 1)
    {
        m.panLabel->setVisible (true);
        pan.setVisible (true);
        pan.setDoubleClickReturnValue (true, 0.0);
        if (! m.panSingleValue)
            makeSingle();
    }
    else
    {
        if (panOffered && ! m.panSingleValue && ! stereoStream)
            makeSingle();
        m.panLabel->setVisible (false);
        pan.setVisible (false);
    }

    // Runs for a hidden slider too, so it already holds the engine's pan when it appears.
    if (m.panSingleValue)
    {
        const double v = engine.getRemotePeerChannelPan (peer, 0, 0);
        if (pan.getValue() != v)
            pan.setValue (v, juce::dontSendNotification);
    }
    else
    {
        const double lo = engine.getRemotePeerChannelPan (peer, 0, 0);
        const double hi = engine.getRemotePeerChannelPan (peer, 0, 1);
        if (pan.getMinValue() != lo || pan.getMaxValue() != hi)
            pan.setMinAndMaxValues (lo, hi, juce::dontSendNotification);
    }

    const bool destShown = ! expanded && groupCount == 1;
    m.destButton->setVisible (destShown);
    if (destShown)
        setButtonTextIfChanged (*m.destButton, rangeText (destStart, d));

    m.monitorSlider->setVisible (false);
    m.monFxButton->setVisible (false);
    m.nameEditor->setVisible (false);
    m.nameLabel->setAlpha (nameAlpha);
    m.levelSlider->setAlpha (levelAlpha);

    m.fxButton->setVisible (destShown && mCount < 3);
    m.fxButton->setToggleState (groupHasEffects (engine, peer, 0), juce::dontSendNotification);
    m.inputButton->setToggleState (expanded, juce::dontSendNotification);

    //==== the channel strips ====
    if (! expanded)
    {
        for (auto* strip : channelViews)
            strip->setVisible (false);
        return;
    }

    // Position of the walk: g is the group, k the channel inside it, s and n that group's start
    // and channel count. With groups of 2 and 1 channels starting at 0 and 2, the strips get g and
    // k as 0,0 then 0,1 then 1,0, and their buttons read 1, 2 and 3.
    int g = 0, k = 0;
    int s = firstStart, n = firstCount;
    for (int i = 0; i < channelViews.size(); ++i)
    {
        auto& strip = *channelViews.getUnchecked (i);
        // Moves on by one group at most per strip, so a later group reporting no channels still
        // takes up one strip. In the last group the step stops, and surplus strips stay there with
        // k still rising.
        if (k >= n && g < groupCount - 1)
        {
            ++g;
            k = 0;
            engine.getRemotePeerChannelGroupStartAndCount (peer, g, s, n);
        }

        strip.setVisible (true);
        strip.groupIndex = g;
        strip.groupChannelCount = n;
        strip.channelIndex = k;

        strip.nameLabel->setText (engine.getRemotePeerChannelGroupName (peer, g), juce::dontSendNotification);
        setButtonTextIfChanged (*strip.inputButton, (modified ? "*" : "") + juce::String (s + k + 1));

        const bool groupMuted = engine.getRemotePeerChannelGroupMuted (peer, g);
        const bool groupSoloed = engine.getRemotePeerChannelGroupSoloed (peer, g);
        const bool shownMuted = recvAllowed ? groupMuted : true;
        // The tint stands for silence other than the group's own mute. With group 0 soloed and
        // group 1 neither muted nor soloed, only group 1 is tinted, as long as neither peer-wide
        // condition holds.
        setMuteTint (*strip.muteButton, resetMuted || (anyGroupSoloed && ! shownMuted && ! groupSoloed) || othersSoloed);

        strip.drawTopLine = (k == 0);

        const bool mono = streamChannels == 1 && i == 0;
        strip.monoButton->setVisible (mono);
        strip.inputButton->setVisible (! mono);
        strip.inputButton->setToggleState (false, juce::dontSendNotification);

        strip.muteButton->setToggleState (shownMuted, juce::dontSendNotification);
        strip.soloButton->setToggleState (groupSoloed, juce::dontSendNotification);
        strip.fxButton->setToggleState (groupHasEffects (engine, peer, g), juce::dontSendNotification);

        if (! strip.levelSlider->isMouseOverOrDragging())
            strip.levelSlider->setValue (engine.getRemotePeerChannelGroupGain (peer, g), juce::dontSendNotification);

        strip.meter->setMeterSource (meterSource);
        // The strips share the peer's meter source, so the channel is picked by the strip's place
        // in the whole row, not by k, which restarts in each group.
        strip.meter->setSelectedChannel (i);
        strip.meter->setFixedNumChannels (1);

        int gDestStart = 0, gDestCount = 2;
        engine.getRemotePeerChannelGroupDestStartAndCount (peer, g, gDestStart, gDestCount);
        const int gd = juce::jmin (gDestCount, outputs);
        setButtonTextIfChanged (*strip.destButton, rangeText (gDestStart, gd));

        const bool panShown = gd == 2;
        strip.panLabel->setVisible (panShown);
        strip.panSlider->setVisible (panShown);
        if (panShown)
            strip.panSlider->setDoubleClickReturnValue (true, 0.0);
        strip.panSlider->setValue (engine.getRemotePeerChannelPan (peer, g, k), juce::dontSendNotification);

        // Level, solo, mute, name and destination belong to the group as a whole, so they appear
        // on its first strip only; pan stays on the others because it is set per channel.
        const bool first = (k == 0);
        for (juce::Component* c : { (juce::Component*) strip.levelSlider.get(), (juce::Component*) strip.soloButton.get(),
                                    (juce::Component*) strip.muteButton.get(), (juce::Component*) strip.nameLabel.get(),
                                    (juce::Component*) strip.destButton.get() })
            c->setVisible (first);
        strip.fxButton->setVisible (first && n < 3);
        strip.monitorSlider->setVisible (false);
        strip.monFxButton->setVisible (false);
        strip.nameEditor->setVisible (false);
        strip.nameLabel->setAlpha (nameAlpha);
        strip.levelSlider->setAlpha (levelAlpha);
        strip.repaint();

        ++k;
    }
}
