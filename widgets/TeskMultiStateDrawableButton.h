// TeskMultiStateDrawableButton: an image button that steps through a fixed list of states.
#pragma once

#include "TeskDrawableButton.h"

#include <memory>
#include <vector>

/** An image-above-text button with a fixed list of states, each an image and a text. Each click
    moves to the next state (after the last, the first) before the click's listeners run; it
    never toggles. It shows no image until setState is first called.

    Threads: message thread only. Owns its state images; the framework button holds a copy of
    the one it shows. */
class TeskMultiStateDrawableButton : public TeskDrawableButton
{
public:
    /** Takes both lists; throws std::invalid_argument when their lengths differ. Callers give
        at least one state. */
    TeskMultiStateDrawableButton (const juce::String& name, std::vector<std::unique_ptr<juce::Drawable>> stateImages,
                                  juce::StringArray stateLabels);
    ~TeskMultiStateDrawableButton() override;

    /** Shows state index modulo the number of states (index 0 or more): its image and its text.
        No click handling runs. */
    void setState (int index);
    int getState() const noexcept { return currentState; }
    int getNumStates() const noexcept { return numStates; }

protected:
    void internalClickCallback (const juce::ModifierKeys&) override;

private:
    std::vector<std::unique_ptr<juce::Drawable>> stateImages;
    juce::StringArray stateLabels;
    int numStates = 0;
    int currentState = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeskMultiStateDrawableButton)
};
