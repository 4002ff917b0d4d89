/*
 * Presents a choice button to accessibility clients as a combo box. Both actions lead to the
 * button's showPopup, while title and state are read from the button at each call, so no copy here
 * can go stale.
 */
#include "TeskChoiceButtonAccessibilityHandler.h"

#include "TeskChoiceButton.h"

namespace
{
juce::AccessibilityActions actionsFor (TeskChoiceButton& button)
{
    return juce::AccessibilityActions()
        .addAction (juce::AccessibilityActionType::press, [&button] { button.showPopup(); })
        .addAction (juce::AccessibilityActionType::showMenu, [&button] { button.showPopup(); });
}
} // namespace

TeskChoiceButtonAccessibilityHandler::TeskChoiceButtonAccessibilityHandler (TeskChoiceButton& b)
    : juce::AccessibilityHandler (b, juce::AccessibilityRole::comboBox, actionsFor (b)),
      button (b)
{
}

juce::String TeskChoiceButtonAccessibilityHandler::getTitle() const
{
    return button.getTitle() + ", " + button.textLabel.getText();
}

juce::AccessibleState TeskChoiceButtonAccessibilityHandler::getCurrentState() const
{
    const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
    // The pointer turns null by itself once the box is deleted, which brings the state back to
    // collapsed.
    return button.activePopup != nullptr ? state.withExpanded() : state.withCollapsed();
}
