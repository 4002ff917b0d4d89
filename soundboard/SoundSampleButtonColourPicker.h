// SoundSampleButtonColourPicker: carries the custom colour selector's changes into the sample dialog.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

/** The change listener the sample dialog gives its custom colour selector: a change stores the
    picked colour without its alpha (0x00RRGGBB) in the dialog's colour, shows it translucent
    (alpha 0x77) on the custom colour button, then runs the change callback (checkmarks, then
    a submission without closing).

    The selector lives in a call-out box of its own and may outlive the dialog: the dialog's
    destructor calls detach(), after which the picker touches nothing, and the selector is no
    longer listened to.

    Threads: message thread only. Owner: the sample dialog. */
class SoundSampleButtonColourPicker : public juce::ChangeListener
{
public:
    SoundSampleButtonColourPicker (std::function<void()> changeCallback, int* buttonColour, juce::Button* colourButton);
    ~SoundSampleButtonColourPicker() override;

    /** Starts listening to the selector (once). */
    void listenTo (juce::ColourSelector& selector);
    /** Stops listening to every selector still open and forgets the dialog's colour and button. */
    void detach();

    bool hasColour() const noexcept { return buttonColour != nullptr; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    std::function<void()> onChange;
    int* buttonColour;
    juce::Button* colourButton;
    juce::Array<juce::Component::SafePointer<juce::ColourSelector>> selectors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundSampleButtonColourPicker)
};
