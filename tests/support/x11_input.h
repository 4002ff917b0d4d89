// Input as a user gives it, for the window tests under Xvfb: xdotool moves the real pointer,
// clicks, drags and types into a window of ours on the X server, so the events come through the
// server and the framework's own event handling, not through calls on the component. xdotool is
// run with an argument list (never through a shell); every call waits for it to finish.
//
// The framework counts the application as in the foreground only while one of its windows has
// the X input focus: key presses need focus() first.
#pragma once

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

/** A left click at a point of the component, in its own coordinates. */
inline bool click (juce::Component& component, juce::Point<int> at)
{
    auto* top = component.getTopLevelComponent();
    const auto id = windowId (*top);
    const auto inWindow = top->getLocalPoint (&component, at);
    return id.isNotEmpty()
        && xdotool ({ "mousemove", "--window", id, "--sync", juce::String (inWindow.x), juce::String (inWindow.y) })
        && xdotool ({ "click", "1" });
}

/** Presses at one point of the component, moves to another and releases there. */
inline bool drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to)
{
    auto* top = component.getTopLevelComponent();
    const auto id = windowId (*top);
    const auto a = top->getLocalPoint (&component, from);
    const auto b = top->getLocalPoint (&component, to);
    return id.isNotEmpty()
        && xdotool ({ "mousemove", "--window", id, "--sync", juce::String (a.x), juce::String (a.y) })
        && xdotool ({ "mousedown", "1" })
        && xdotool ({ "mousemove", "--window", id, "--sync", juce::String (b.x), juce::String (b.y) })
        && xdotool ({ "mouseup", "1" });
}

/** Key presses into the focused window, in xdotool's key names ("Return", "ctrl+a", "x"). */
inline bool keys (const juce::StringArray& names)
{
    juce::StringArray arguments { "key", "--clearmodifiers" };
    arguments.addArray (names);
    return xdotool (arguments);
}
} // namespace x11_input
