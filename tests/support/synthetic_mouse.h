// Mouse events made by hand for tests that call a component's mouse handlers directly (the real
// pointer is x11_input's): an event on a component, at a point of its own, pressed at another.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace synthetic_mouse
{
/** A pointer event on the component at pos (its own coordinates), pressed at down; it counts
    as a drag once pos differs from down. */
inline juce::MouseEvent eventOn (juce::Component& c, juce::Point<int> pos, juce::Point<int> down)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down.toFloat(),
                             now, 1, pos != down);
}
} // namespace synthetic_mouse
