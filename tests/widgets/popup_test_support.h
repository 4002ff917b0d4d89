// Helpers of the chooser, call-out box and choice-button tests: a window of ours on the X
// server, and the call-out box (and the chooser in it) that a popup opened in a component.
#pragma once

#include "GenericItemChooser.h"

#include "message_pump.h"
#include "x11_input.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace popup_test
{
/** Puts the component on the desktop at the position and waits until the X server shows it. */
inline bool showOnDesktop (juce::Component& window, juce::Point<int> at)
{
    window.setTopLeftPosition (at);
    window.addToDesktop (0);
    window.setVisible (true);
    if (! pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 5000))
        return false;
    pumpMessages (150);
    return true;
}

/** Gives the window the X focus and waits until the framework counts the application as the
    foreground process (a popup that closes in the background needs that to stay open). */
inline bool focusWindow (juce::Component& window)
{
    return x11_input::focus (window) && pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000);
}

/** The visible call-out box among the component's children (the last one added), or null. */
inline juce::CallOutBox* openBox (juce::Component& parent)
{
    for (int i = parent.getNumChildComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (parent.getChildComponent (i)); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

/** The chooser that a box shows, or null. */
inline GenericItemChooser* chooserIn (juce::CallOutBox* box)
{
    if (box == nullptr)
        return nullptr;
    for (auto* child : box->getChildren())
        if (auto* chooser = dynamic_cast<GenericItemChooser*> (child))
            return chooser;
    return nullptr;
}

/** The list box of a chooser (its one child). */
inline juce::ListBox* listOf (GenericItemChooser& chooser)
{
    for (auto* child : chooser.getChildren())
        if (auto* list = dynamic_cast<juce::ListBox*> (child))
            return list;
    return nullptr;
}

/** The child label of a component (a choice button's), or null. */
inline juce::Label* labelOf (juce::Component& component)
{
    for (auto* child : component.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** The text a choice button's label shows. */
inline juce::String shownText (juce::Component& button)
{
    auto* label = labelOf (button);
    return label != nullptr ? label->getText() : juce::String ("(no label)");
}

/** The centre of a row of a chooser, in the chooser's coordinates (the list is inset by 2). */
inline juce::Point<int> rowCentre (GenericItemChooser& chooser, int row)
{
    return { chooser.getWidth() / 2, 2 + row * chooser.getRowHeight() + chooser.getRowHeight() / 2 };
}
} // namespace popup_test
