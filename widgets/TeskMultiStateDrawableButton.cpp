/*
 * Keeps one image and one text per state in two parallel lists and puts the pair at the current
 * index on the button. A click advances that index before the base class handles it.
 */
#include "TeskMultiStateDrawableButton.h"

#include <stdexcept>

TeskMultiStateDrawableButton::TeskMultiStateDrawableButton (const juce::String& name,
                                                            std::vector<std::unique_ptr<juce::Drawable>> images,
                                                            juce::StringArray labels)
    : TeskDrawableButton (name, ImageAboveTextLabel),
      stateImages (std::move (images)),
      stateLabels (std::move (labels)),
      numStates ((int) stateImages.size())
{
    // numStates counts the images only, yet setState also indexes the labels with it, so equal
    // lengths keep both lookups in range.
    if (stateImages.size() != (size_t) stateLabels.size())
        throw std::invalid_argument ("State image and state label vectors must have the same size.");
}

TeskMultiStateDrawableButton::~TeskMultiStateDrawableButton() = default;

void TeskMultiStateDrawableButton::setState (int index)
{
    if (numStates <= 0)
        return;
    // With 3 states, a click in state 2 asks for 3, and 3 % 3 gives 0.
    currentState = index % numStates;
    setButtonText (stateLabels[currentState]);   // repaints only when the text changes
    setImages (stateImages[(size_t) currentState].get());
    repaint();
}

void TeskMultiStateDrawableButton::internalClickCallback (const juce::ModifierKeys& modifiers)
{
    // The new state first, so that the click's listeners see it.
    setState (currentState + 1);
    setClickingTogglesState (false);
    TeskDrawableButton::internalClickCallback (modifiers);
}
