// Finding the framework's components that a window shows, for the window tests: the first one
// of a type below a component, depth first.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The component of type T at or below the root, depth first; null when there is none. */
template <typename T>
T* findBelow (juce::Component& root)
{
    if (auto* found = dynamic_cast<T*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findBelow<T> (*child))
            return found;
    return nullptr;
}
