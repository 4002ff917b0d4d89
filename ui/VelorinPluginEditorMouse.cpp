// The main window's raw mouse handling of a few of its components (title, Settings button,
// main meters, push to talk, the reverb title) and the slider-snap option.
//
// Message thread only. The settings timings compare millisecond-counter values as unsigned
// differences, so they hold across the counter's wrap; a closing time of 0 means none.
#include "VelorinPluginEditor.h"

namespace
{
/** A press on the Settings button this soon after the panel closed counts as closing it. */
constexpr juce::uint32 settingsButtonGraceMs = 500;
/** A release on the title this soon after the panel closed does not open it again. */
constexpr juce::uint32 titleReopenGuardMs = 1000;
/** Sliders this wide or narrower never snap to the clicked position. */
constexpr int narrowestSnappingSliderWidth = 61;

/** Whether the panel closed less than span ms before now; never when no closing is noted. */
bool closedWithin (juce::uint32 closedAt, juce::uint32 now, juce::uint32 span)
{
    return closedAt != 0 && now - closedAt < span;
}

void clearMeterSource (foleys::LevelMeterSource* source)
{
    if (source == nullptr)
        return;
    source->clearAllClipFlags();
    source->clearAllMaxNums();
}
} // namespace

void VelorinAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    auto* component = event.eventComponent;
    if (component == nullptr)
        return;

    const auto now = millisecondCounter();

    if (component == settingsButton.get())
    {
        settingsWasShowing = settingsCalloutBox != nullptr || closedWithin (settingsClosedTime, now, settingsButtonGraceMs);
    }
    else if (component == titleLabel.get())
    {
        settingsWasShowing = settingsCalloutBox != nullptr;
        settingsClosedTime = 0;
        if (settingsCalloutBox != nullptr)
        {
            settingsCalloutBox->dismiss();
            settingsCalloutBox = nullptr;
            // The box goes only later, so the release could come first: the closing is
            // timed here already.
            settingsClosedTime = juce::jmax ((juce::uint32) 1, now);
        }
    }
    else if (component == inputMeter.get() || component == outputMeter.get())
    {
        clearMeterSource (inputMeter->getMeterSource());
        clearMeterSource (outputMeter->getMeterSource());

        for (int row = 0; row < peersView->getNumPeerRows(); ++row)
        {
            if (auto* meter = peersView->getPeerRowMeter (row))
                clearMeterSource (meter->getMeterSource());
            if (auto* strips = peersView->getPeerRowChannelGroups (row))
                strips->clearClipIndicators();
        }
        inputMixerView->clearClipIndicators();
    }
    else if (component == pushToTalkButton.get())
    {
        // isEnabled() is false as well when an enclosing component is disabled.
        if (pushToTalkButton->isEnabled())
            beginPushToTalk (false);
    }
}

void VelorinAudioProcessorEditor::mouseUp (const juce::MouseEvent& event)
{
    auto* component = event.eventComponent;
    if (component == nullptr)
        return;

    if (component == titleLabel.get())
    {
        if (! closedWithin (settingsClosedTime, millisecondCounter(), titleReopenGuardMs + 1))
            showSettings();
    }
    else if (component == pushToTalkButton.get())
    {
        if (pushToTalkButton->isEnabled())
            endPushToTalk (false);
    }
    else if (component == reverbTitleLabel.get())
    {
        // As a click on the power button would: its attachment switches the reverb.
        reverbEnableButton->setToggleState (! reverbEnableButton->getToggleState(), juce::sendNotification);
    }
}

void VelorinAudioProcessorEditor::updateSliderSnap()
{
    const bool snap = processor.getSliderSnapToMouse();
    const std::function<void (juce::Slider*)> apply = [snap] (juce::Slider* slider)
    {
        if (slider != nullptr)
            slider->setSliderSnapsToMousePosition (snap && slider->getWidth() >= narrowestSnappingSliderWidth);
    };

    apply (outLevelSlider.get());
    apply (monitorLevelSlider.get());
    if (peersView != nullptr)
        for (int row = 0; row < peersView->getNumPeerRows(); ++row)
            if (auto* strips = peersView->getPeerRowChannelGroups (row))
                strips->applyToAllSliders (apply);
    if (inputMixerView != nullptr)
        inputMixerView->applyToAllSliders (apply);
}
