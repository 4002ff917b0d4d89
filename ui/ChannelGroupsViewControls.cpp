// ChannelGroupsView: the buttons and sliders of the per-group strips. Every change goes to the
// engine; button changes then refresh the strips from it, slider changes do not.
#include "ChannelGroupsView.h"

#include "CalloutHelpers.h"

// Finds the strip control that a click or slider move came from by comparing pointers, and passes
// the new value to the engine under that strip's group and channel index, with peerMode choosing
// between the remote peer's operations and the local input's. Mute and solo clicks then refresh
// the strips, and in peer mode a mute also runs applyReceiveRule, which may stop or restart the
// stream. The effects buttons open panels that the view keeps as members: each show method sizes
// its panel and hands it to launchEffectsCallout, which wraps it in a fresh viewport and call-out.
// One safe pointer per panel kind remembers the open call-out, so the next request closes it
// instead of opening a second.
void ChannelGroupsView::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    for (int i = 0; i < channelViews.size(); ++i)
    {
        auto* strip = channelViews.getUnchecked (i);
        const int g = strip->groupIndex;
        const bool on = button->getToggleState();
        // An index outside the engine's group range changes nothing there, but the mute and solo
        // branches still refresh the strips.
        const bool inRange = g >= 0 && g < VelorinAudioProcessor::maxInputGroups;

        if (button == strip->muteButton.get())
        {
            if (inRange)
            {
                if (peerMode)
                {
                    processor.setRemotePeerChannelGroupMuted (peerIndex, g, on);
                    // Must follow the mute call, because the rule reads every group's mute back
                    // from the engine. With two groups and one already muted, muting the other
                    // stops receiving; unmuting either one starts it again.
                    applyReceiveRule();
                }
                else
                    processor.setInputGroupMuted (g, on);
            }
            updateChannelViews();
            return;
        }
        if (button == strip->inputButton.get())
        {
            // The choosers take the strip's position i, not the group g: a group with several
            // channels has several strips, so g alone would not tell which one was pressed.
            if (peerMode)
                showChangePeerChannelsLayout (i, button);
            else
                inputButtonPressed (button, i);
            return;
        }
        if (button == strip->destButton.get())
        {
            showDestSelectionMenu (button, i);
            return;
        }
        if (button == strip->soloButton.get())
        {
            if (inRange)
            {
                const bool exclusive = currentModifiers().isAltDown();
                // Clamped to the engine's maximum, so the exclusive loop below never passes an
                // index out of range.
                const int count = juce::jmin (peerMode ? processor.getRemotePeerChannelGroupCount (peerIndex)
                                                       : processor.getInputGroupCount(),
                                              VelorinAudioProcessor::maxInputGroups);
                if (! exclusive)
                {
                    if (peerMode)
                        processor.setRemotePeerChannelGroupSoloed (peerIndex, g, on);
                    else
                        processor.setInputGroupSoloed (g, on);
                }
                else
                {
                    // Exclusive solo writes every group, not just the clicked one. With four
                    // groups, Alt-clicking group 2 on gives off, off, on, off; Alt-clicking it off
                    // makes the condition false for all, so no group stays soloed.
                    for (int j = 0; j < count; ++j)
                    {
                        const bool solo = on && j == g;
                        if (peerMode)
                            processor.setRemotePeerChannelGroupSoloed (peerIndex, j, solo);
                        else
                            processor.setInputGroupSoloed (j, solo);
                    }
                }
            }
            updateChannelViews();
            return;
        }
        if (button == strip->fxButton.get())
        {
            // A press while the panel is open only closes it. showEffects starts with the same
            // test, so a direct call toggles the panel too.
            if (! CalloutHelpers::dismissIfOpen (effectsCallout))
                showEffects (g, button);
            return;
        }
        if (button == strip->monFxButton.get())
        {
            if (! CalloutHelpers::dismissIfOpen (monitorEffectsCallout))
                showMonitorEffects (g, button);
            return;
        }
    }
}

void ChannelGroupsView::sliderValueChanged (juce::Slider* slider)
{
    if (slider == nullptr)
        return;

    // The main strip is held apart from channelViews, so the loop below would not find its
    // sliders.
    if (peerMode && mainChannelView != nullptr)
    {
        if (slider == mainChannelView->levelSlider.get())
        {
            processor.setRemotePeerLevel (peerIndex, (float) slider->getValue());
            return;
        }
        if (slider == mainChannelView->panSlider.get())
        {
            // The main strip's pan is group 0's: one value on channel 0, or a value per side.
            if (mainChannelView->panSingleValue)
                processor.setRemotePeerChannelPan (peerIndex, 0, 0, (float) slider->getValue());
            else
            {
                // With two thumbs, the lower one is the pan of channel 0 and the upper one that of
                // channel 1; both are sent whichever was moved.
                processor.setRemotePeerChannelPan (peerIndex, 0, 0, (float) slider->getMinValue());
                processor.setRemotePeerChannelPan (peerIndex, 0, 1, (float) slider->getMaxValue());
            }
            processor.setRemotePeerModifiedChanGroups (peerIndex, true);
            return;
        }
    }

    for (auto* strip : channelViews)
    {
        const int g = strip->groupIndex;
        // Needed for pan alone: level and monitor values belong to the whole group, while each
        // channel has its own pan.
        const int k = strip->channelIndex;
        const bool inRange = g >= 0 && g < VelorinAudioProcessor::maxInputGroups;
        const auto v = (float) slider->getValue();

        if (slider == strip->levelSlider.get())
        {
            if (inRange)
            {
                if (peerMode)
                    processor.setRemotePeerChannelGroupGain (peerIndex, g, v);
                else
                    processor.setInputGroupGain (g, v);
            }
            return;
        }
        if (slider == strip->monitorSlider.get())
        {
            // A peer strip's monitor slider is hidden and stands for nothing.
            if (inRange && ! peerMode)
                processor.setInputGroupMonitorLevel (g, v);
            return;
        }
        if (slider == strip->panSlider.get())
        {
            if (inRange)
            {
                if (peerMode)
                    processor.setRemotePeerChannelPan (peerIndex, g, k, v);
                else
                    processor.setInputChannelPan (g, k, v);
            }
            return;
        }
    }
}

void ChannelGroupsView::launchEffectsCallout (juce::Component& panel, int width, int height, juce::Component* button,
                                              juce::Component::SafePointer<juce::CallOutBox>& callout,
                                              const std::function<void()>& refresh)
{
    auto viewport = std::make_unique<juce::Viewport> (juce::String());

    // The result is null when the view has neither an enclosing editor nor a parent; the view then
    // holds the call-out itself.
    juce::Component* parent = chooserParentFor (this);
    if (parent == nullptr)
        parent = this;

    // Shorter than the panel: as high as the parent allows, wider by the vertical scroll bar.
    const int roomHeight = parent->getHeight() - 24;
    // In a parent 400 high the room is 376. A panel of 500 gets a viewport 376 high, widened by
    // the scroll bar and one pixel so that the bar does not cover the panel; a panel of 300 fits
    // and gets no extra width.
    const int scrollBar = height > roomHeight ? viewport->getScrollBarThickness() + 1 : 0;
    // The outer limits keep a very small parent from giving negative sizes: a parent 20 high
    // leaves room for -4, which becomes 0.
    viewport->setSize (juce::jmax (0, juce::jmin (parent->getWidth() - 10, width + scrollBar)),
                       juce::jmax (0, juce::jmin (roomHeight, height)));
    // The panel keeps its full size even when the viewport is smaller; the difference is what can
    // be scrolled.
    panel.setBounds (0, 0, width, height);

    refresh();

    // the viewport shows the panel without owning it: the panel outlives the call-out
    viewport->setViewedComponent (&panel, false);
    panel.setVisible (true);

    auto* anchor = button != nullptr ? button : this;
    // The call-out is a child of the parent, so the area it points at has to be in the parent's
    // coordinates, not the button's.
    const auto area = parent->getLocalArea (anchor, anchor->getLocalBounds());
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (viewport), area, parent);
    // The box deletes itself when dismissed, which empties this safe pointer; that is how the next
    // press knows that nothing is open.
    callout = &box;
    // A click outside is used up by closing the box. Otherwise a click on the button that opened
    // it could close the box and then open it again.
    if (auto* open = callout.getComponent())
        open->setDismissalMouseClicksAreAlwaysConsumed (true);

    // Comes last because a component can take the keyboard focus only once it is showing.
    panel.grabKeyboardFocus();
}

void ChannelGroupsView::showEffects (int group, juce::Component* button)
{
    if (CalloutHelpers::dismissIfOpen (effectsCallout))
        return;

    if (effectsView == nullptr)
    {
        // One panel serves all groups, so the mode given here is not enough: the refresh step
        // below sets mode, peer and group again at each showing.
        effectsView = std::make_unique<ChannelGroupEffectsView> (processor, peerMode);
        effectsView->addListener (this);
    }
    auto& panel = *effectsView;

    int width = 0, contentHeight = 0;
    // The largest content size of the five sections, so that the call-out need not change size
    // when another section is opened.
    for (EffectsBaseView* view : { (EffectsBaseView*) panel.compressorView.get(), (EffectsBaseView*) panel.expanderView.get(),
                                   (EffectsBaseView*) panel.eqView.get(), (EffectsBaseView*) panel.reverbSendView.get(),
                                   (EffectsBaseView*) panel.polarityInvertView.get() })
    {
        width = juce::jmax (width, view->getMinimumContentBounds().getWidth());
        contentHeight = juce::jmax (contentHeight, view->getMinimumContentBounds().getHeight());
    }
    const int headerHeight = panel.compressorView->getMinimumHeaderBounds().getHeight();

    // Room for the tallest section under all five headers, the compressor's header height standing
    // for each. Contents up to 150 high with headers of 24 give 150 + 120 + 8 = 278. The lambda
    // runs inside this call, before the panel is shown.
    launchEffectsCallout (panel, width + 12, contentHeight + 5 * headerHeight + 8, button, effectsCallout, [this, group] {
        auto& p = *effectsView;
        p.peerMode = peerMode;
        p.peerIndex = peerIndex;
        p.groupIndex = group;
        if (peerMode)
            p.updateStateForRemotePeer();
        else
            p.updateStateForInput();
    });
}

void ChannelGroupsView::showMonitorEffects (int group, juce::Component* button)
{
    if (CalloutHelpers::dismissIfOpen (monitorEffectsCallout))
        return;

    if (monitorEffectsView == nullptr)
    {
        monitorEffectsView = std::make_unique<ChannelGroupMonitorEffectsView> (processor, peerMode);
        monitorEffectsView->addListener (this);
        monitorEffectsView->updateLayout();
    }
    auto& panel = *monitorEffectsView;

    const auto delayContent = panel.monitorDelayView->getMinimumContentBounds();
    const int delayHeader = panel.monitorDelayView->getMinimumHeaderBounds().getHeight();
    int height = 0;
    if (group < 0)
    {
        // the fixed strips have no main-reverb send
        height = juce::jmax (delayContent.getHeight(), 0) + delayHeader + 8;
    }
    else
    {
        const int content = delayContent.getHeight() + panel.reverbSendView->getMinimumContentBounds().getHeight();
        // With a delay content of 60, a reverb content of 40 and headers of 24, a group's panel is
        // 24 + 100 + 24 + 8 = 156 high; a fixed strip's is 60 + 24 + 8 = 92.
        height = delayHeader + (content >= 1 ? content : 0) + panel.reverbSendView->getMinimumHeaderBounds().getHeight() + 8;
    }
    const int width = delayContent.getWidth() < 1 ? 12 : delayContent.getWidth() + 12;

    panel.updateLayout();
    // Keeps Tab traversal among the panel's own controls.
    panel.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    launchEffectsCallout (panel, width, height, button, monitorEffectsCallout, [this, group] {
        auto& p = *monitorEffectsView;
        p.peerMode = peerMode;
        p.peerIndex = peerIndex;
        p.groupIndex = group;
        // in peer mode the panel shows what it showed last
        if (! peerMode)
            p.updateStateForInput();
    });
}

void ChannelGroupsView::showInputReverb (juce::Component* button)
{
    if (CalloutHelpers::dismissIfOpen (reverbCallout))
        return;

    if (reverbEffectsView == nullptr)
        reverbEffectsView = std::make_unique<ChannelGroupReverbEffectsView> (processor);
    auto& panel = *reverbEffectsView;

    const auto content = panel.reverbView->getMinimumContentBounds();
    const int height = juce::jmax (0, content.getHeight()) + panel.reverbView->getMinimumHeaderBounds().getHeight() + 8;
    const int width = content.getWidth() < 1 ? 12 : content.getWidth() + 12;

    panel.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    launchEffectsCallout (panel, width, height, button, reverbCallout, [this] {
        auto& p = *reverbEffectsView;
        // The section's size is set at the first showing only, so later showings keep the
        // arrangement the user left. It waits for this step because the panel has its bounds by
        // then.
        if (p.firstShow)
        {
            p.concertina->setPanelSize (p.reverbView.get(), 0, false);
            p.firstShow = false;
        }
    });
}

void ChannelGroupsView::effectsEnableChanged (ChannelGroupEffectsView*)
{
    // Refreshes every strip, so it does not matter which group the panel was showing.
    updateChannelViews();
}

void ChannelGroupsView::monitorEffectsEnableChanged (ChannelGroupMonitorEffectsView*)
{
    updateChannelViews();
}

void ChannelGroupsView::applyReceiveRule()
{
    const int count = processor.getRemotePeerChannelGroupCount (peerIndex);

    bool allMuted = true;
    // Stops at the first group that is not muted. A count of 0 leaves allMuted true, so receiving
    // is stopped; a group beyond the engine's maximum counts as not muted.
    for (int g = 0; g < count && allMuted; ++g)
        allMuted = g < VelorinAudioProcessor::maxInputGroups && processor.getRemotePeerChannelGroupMuted (peerIndex, g);

    const bool receiving = processor.getRemotePeerRecvActive (peerIndex);
    // Acts only when the receiving state and the mutes disagree, so muting one of several groups
    // leaves a running stream alone.
    if (receiving && allMuted)
        processor.setRemotePeerRecvAllow (peerIndex, false, false);
    else if (! receiving && ! allMuted)
        processor.setRemotePeerRecvActive (peerIndex, true);
}
