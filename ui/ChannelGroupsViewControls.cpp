// ChannelGroupsView: the buttons and sliders of the per-group strips. Every change goes to the
// engine; button changes then refresh the strips from it, slider changes do not.
#include "ChannelGroupsView.h"

namespace {

/** Toggles a call-out: dismisses it and forgets it when it is open, else reports that it is not. */
bool dismissIfOpen (juce::Component::SafePointer<juce::CallOutBox>& callout)
{
    if (auto* box = callout.getComponent())
    {
        box->dismiss();
        callout = nullptr;
        return true;
    }
    callout = nullptr;
    return false;
}

} // namespace

void ChannelGroupsView::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    for (int i = 0; i < channelViews.size(); ++i)
    {
        auto* strip = channelViews.getUnchecked (i);
        const int g = strip->groupIndex;
        const bool on = button->getToggleState();
        const bool inRange = g >= 0 && g < VelorinAudioProcessor::maxInputGroups;

        if (button == strip->muteButton.get())
        {
            if (inRange)
            {
                if (peerMode)
                {
                    processor.setRemotePeerChannelGroupMuted (peerIndex, g, on);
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
            if (! dismissIfOpen (effectsCallout))
                showEffects (g, button);
            return;
        }
        if (button == strip->monFxButton.get())
        {
            if (! dismissIfOpen (monitorEffectsCallout))
                showMonitorEffects (g, button);
            return;
        }
    }
}

void ChannelGroupsView::sliderValueChanged (juce::Slider* slider)
{
    if (slider == nullptr)
        return;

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

void ChannelGroupsView::showEffects (int, juce::Component*)
{
    // The input-effects panel arrives with its own step; a second press already closes an open
    // one through the toggle in buttonClicked.
}

void ChannelGroupsView::showMonitorEffects (int, juce::Component*)
{
    // The monitoring-effects panel arrives with its own step.
}

void ChannelGroupsView::applyReceiveRule()
{
    const int count = processor.getRemotePeerChannelGroupCount (peerIndex);

    bool allMuted = true;
    for (int g = 0; g < count && allMuted; ++g)
        allMuted = g < VelorinAudioProcessor::maxInputGroups && processor.getRemotePeerChannelGroupMuted (peerIndex, g);

    const bool receiving = processor.getRemotePeerRecvActive (peerIndex);
    if (receiving && allMuted)
        processor.setRemotePeerRecvAllow (peerIndex, false, false);
    else if (! receiving && ! allMuted)
        processor.setRemotePeerRecvActive (peerIndex, true);
}
