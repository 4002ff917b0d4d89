// The content of the "Audio Settings" dialog (StandalonePluginHolder::SettingsComponent).
// Message thread.
#include "StandalonePluginHolder.h"

namespace juce
{

// MIDI inputs are always offered, but the MIDI output selector appears only when the holder
// already has a processor that produces MIDI; a null processor counts as no.
StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& pluginHolder,
                                                              AudioDeviceManager& deviceManagerToUse,
                                                              int minInputChannels, int maxInputChannels,
                                                              int minOutputChannels, int maxOutputChannels)
    : owner (pluginHolder),
      deviceSelector (deviceManagerToUse,
                      minInputChannels, maxInputChannels,
                      minOutputChannels, maxOutputChannels,
                      true,
                      pluginHolder.processor != nullptr && pluginHolder.processor->producesMidi(),
                      true, false),
      muteLabel ("Feedback Loop:", TRANS ("Feedback Loop:")),
      muteToggle (TRANS ("Mute audio input"))
{
    setOpaque (true);

    muteToggle.setClickingTogglesState (true);
    // The toggle shares the holder's Value instead of copying it, so a click changes the mute
    // setting at once and a change made elsewhere moves the toggle.
    muteToggle.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);

    if (owner.potentialFeedbackLoop)
    {
        addAndMakeVisible (muteToggle);
        addAndMakeVisible (muteLabel);
        // Attached on the left, the label follows the toggle, so resized() positions only the
        // toggle.
        muteLabel.attachToComponent (&muteToggle, true);
    }
}

void StandalonePluginHolder::SettingsComponent::paint (Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    auto bounds = getLocalBounds();

    if (hasMuteToggle())
    {
        const int itemHeight = deviceSelector.getItemHeight();
        const int width = getWidth();

        // With a width of 400 and an item height of 24, the toggle gets x 140, y 12, width 240;
        // the left 35 % stays free for the label, and the 36 pixels removed below end at the
        // toggle's lower edge.
        muteToggle.setBounds ((int) (0.35 * width), itemHeight / 2, (int) (0.6 * width), itemHeight);
        bounds.removeFromTop (jmin (bounds.getHeight(), itemHeight + itemHeight / 2));
    }

    deviceSelector.setBounds (bounds);
}

} // namespace juce
