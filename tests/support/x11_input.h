// Input as a user gives it, for the window tests under Xvfb: xdotool moves the real pointer,
// clicks, drags and types into a window of ours on the X server, so the events come through the
// server and the framework's own event handling, not through calls on the component. xdotool is
// run with an argument list (never through a shell); every call waits for it to finish.
//
// The framework counts the application as in the foreground only while one of its windows has
// the X input focus: key presses need focus() first.
#pragma once

#include "message_pump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace x11_input
{
/** Runs xdotool with the arguments; true when it exits 0 within 10 s. */
inline bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    if (! process.waitForProcessToFinish (10000))
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

/** The X window of a component that is on the desktop (its peer's), or 0. */
inline juce::String windowId (juce::Component& component)
{
    if (auto* peer = component.getPeer())
        return juce::String ((juce::uint64) (std::uintptr_t) peer->getNativeHandle());
    return {};
}

/** Gives the window the X input focus (and with it the framework's foreground). */
inline bool focus (juce::Component& window)
{
    const auto id = windowId (window);
    return id.isNotEmpty() && xdotool ({ "windowfocus", "--sync", id });
}

/** Puts a window at the top left of the screen, waits until the X server shows it, and gives it
    the X input focus; false when any of that fails. */
inline bool showAndFocus (juce::Component& window)
{
    window.setTopLeftPosition (0, 0);
    window.addToDesktop (0);
    window.setVisible (true);
    if (! pumpUntil ([&window] { return window.isShowing() && window.getPeer() != nullptr; }, 3000))
        return false;
    pumpMessages (200);
    return focus (window) && pumpUntil ([&window] { return window.getPeer()->isFocused(); }, 3000);
}

/** Makes the framework count this process as the foreground one, with the window focused: in
    a fresh test process the first X focus does not always do it (the framework's own call-outs
    then close at once), so the focus goes to a throw-away window and back. */
inline void takeTheForeground (juce::Component& window)
{
    if (juce::Process::isForegroundProcess())
        return;
    juce::Component elsewhere;
    elsewhere.setBounds (700, 0, 40, 40);
    elsewhere.addToDesktop (0);
    elsewhere.setVisible (true);
    pumpUntil ([&elsewhere] { return elsewhere.isShowing() && elsewhere.getPeer() != nullptr; }, 3000);
    pumpMessages (100);
    focus (elsewhere);
    pumpMessages (100);
    elsewhere.removeFromDesktop();
    focus (window);
}

/** Moves the pointer to a point of the component, in its own coordinates, and waits until it
    is there. (xdotool's --sync waits for the pointer to move, so a move to where it already is
    would wait for ever: that one is skipped.) */
inline bool moveTo (juce::Component& component, juce::Point<int> at)
{
    auto* top = component.getTopLevelComponent();
    const auto id = windowId (*top);
    if (id.isEmpty())
        return false;
    const auto inWindow = top->getLocalPoint (&component, at);
    const auto onScreen = top->localPointToGlobal (inWindow);
    if (juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == onScreen)
        return true;
    return xdotool ({ "mousemove", "--window", id, "--sync", juce::String (inWindow.x), juce::String (inWindow.y) });
}

/** A left click at a point of the component, in its own coordinates. */
inline bool click (juce::Component& component, juce::Point<int> at)
{
    return moveTo (component, at) && xdotool ({ "click", "1" });
}

/** Turns the mouse wheel over a point of the component: notches away from the user (up) when
    positive, towards the user (down) when negative. */
inline bool wheel (juce::Component& component, juce::Point<int> at, int notches)
{
    const auto count = juce::String (notches < 0 ? -notches : notches);
    return moveTo (component, at) && xdotool ({ "click", "--repeat", count, "--delay", "30", notches > 0 ? "4" : "5" });
}

/** Presses at one point of the component, moves to another and releases there. */
inline bool drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to)
{
    return moveTo (component, from) && xdotool ({ "mousedown", "1" }) && moveTo (component, to)
        && xdotool ({ "mouseup", "1" });
}

/** Key presses into the focused window, in xdotool's key names ("Return", "ctrl+a", "x"). */
inline bool keys (const juce::StringArray& names)
{
    juce::StringArray arguments { "key", "--clearmodifiers" };
    arguments.addArray (names);
    return xdotool (arguments);
}
/** Holds a key down in the focused window until keyUp, in xdotool's key names ("t",
    "ctrl+t"): the modifiers named stay down with it. */
inline bool keyDown (const juce::String& name)
{
    return xdotool ({ "keydown", name });
}

/** Lets go of a key that keyDown held, and of the modifiers named with it. */
inline bool keyUp (const juce::String& name)
{
    return xdotool ({ "keyup", name });
}
} // namespace x11_input
