#include "SoundSampleButtonColourPicker.h"

SoundSampleButtonColourPicker::SoundSampleButtonColourPicker (std::function<void()> changeCallback, int* colour,
                                                              juce::Button* button)
    : onChange (std::move (changeCallback)), buttonColour (colour), colourButton (button)
{
}

SoundSampleButtonColourPicker::~SoundSampleButtonColourPicker()
{
    detach();
}

void SoundSampleButtonColourPicker::listenTo (juce::ColourSelector& selector)
{
    selectors.removeIf ([] (const auto& s) { return s == nullptr; });
    for (const auto& s : selectors)
        if (s.getComponent() == &selector)
            return;
    selectors.add (&selector);
    selector.addChangeListener (this);
}

void SoundSampleButtonColourPicker::detach()
{
    // A selector still open in its own call-out keeps running after the dialog has gone: it must
    // not call back into a dialog that no longer exists.
    for (const auto& s : selectors)
        if (auto* selector = s.getComponent())
            selector->removeChangeListener (this);
    selectors.clear();
    onChange = nullptr;
    buttonColour = nullptr;
    colourButton = nullptr;
}

void SoundSampleButtonColourPicker::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;

    // The alpha the user picked is dropped: the dialog stores 0x00RRGGBB and shows it translucent.
    const auto rgb = (int) (selector->getCurrentColour().getARGB() & 0xffffffu);
    if (buttonColour != nullptr)
        *buttonColour = rgb;
    if (colourButton != nullptr)
        colourButton->setColour (juce::TextButton::buttonColourId, juce::Colour ((juce::uint32) rgb | 0x77000000u));
    if (onChange)
        onChange();
}
