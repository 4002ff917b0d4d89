// Mouse input handed to a window's peer, as the X server's events arrive there (no real
// pointer): presses, drags and releases at points of a component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse input through the window's peer, as the X server's events arrive: the keyboard
    modifiers are the framework's current ones while each event is handled. */
namespace peer_mouse
{
inline void send (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods)
{
    auto* top = c.getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return;
    juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, top->getLocalPoint (&c, at).toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

inline void move (juce::Component& c, juce::Point<int> at, juce::ModifierKeys keys = {}) { send (c, at, keys); }

inline void press (juce::Component& c, juce::Point<int> at, juce::ModifierKeys keys = {},
                   int button = juce::ModifierKeys::leftButtonModifier)
{
    send (c, at, keys);
    send (c, at, keys.withFlags (button));
}

inline void dragTo (juce::Component& c, juce::Point<int> at, juce::ModifierKeys keys = {},
                    int button = juce::ModifierKeys::leftButtonModifier)
{
    send (c, at, keys.withFlags (button));
}

inline void release (juce::Component& c, juce::Point<int> at, juce::ModifierKeys keys = {}) { send (c, at, keys); }

inline void click (juce::Component& c, juce::Point<int> at, juce::ModifierKeys keys = {},
                   int button = juce::ModifierKeys::leftButtonModifier)
{
    press (c, at, keys, button);
    release (c, at, keys);
}
} // namespace peer_mouse
