// X11WindowStack: the few X requests that put a dialog in front of the window it belongs to, on a
// connection of its own to the X server that shows the program's windows (DISPLAY): the
// transient hint (WM_TRANSIENT_FOR, which a window manager reads to keep the dialog above its
// window and hand it the focus), whether a window is shown yet, and raising a window and giving
// it the input focus (which a bare X server, without a window manager, does only when asked).
//
// The framework loads Xlib at run time, and so does this (libX11.so.6): the program starts
// headless on a machine without X libraries. Without Xlib or an X server every request does
// nothing. X errors of these requests (a window that went meanwhile) are ignored, never fatal.
//
// Threads: message thread only (the framework makes and shows its windows there).
// Owner: whoever makes one; each instance holds its own connection until it goes.
#pragma once

#include <juce_core/juce_core.h>

class X11WindowStack
{
public:
    X11WindowStack();
    ~X11WindowStack();

    /** Whether a connection to the X server is open. */
    bool connected() const noexcept { return display != nullptr; }

    /** The window that a window manager handles for a window (a framework peer's handle): the
        window itself, or the first of its ancestors that is a top-level one (its parent is the
        root, or a window manager has taken it in). 0 when there is none. */
    juce::uint64 topLevelOf (juce::uint64 window);

    /** Names the owner (both top-level windows) as the window the dialog belongs to. */
    void setTransientFor (juce::uint64 dialog, juce::uint64 owner);

    /** Whether the window is mapped and viewable (the X server shows it, or would if nothing
        covered it). */
    bool isViewable (juce::uint64 window);

    /** Whether the window is higher in the X server's stacking order than the other one (each
        counted by its ancestor among the root window's children: a window manager's frame,
        where it has one); false when either is gone. */
    bool isAbove (juce::uint64 window, juce::uint64 other);

    /** Raises the window above its siblings (a window manager's frame goes up with it). */
    void raise (juce::uint64 window);

    /** Gives the window the input focus. */
    void focus (juce::uint64 window);

private:
    /** The Xlib functions, loaded once for the process (X11WindowStack.cpp). */
    struct Library;

    /** The request on the connection with the X errors it causes ignored; none without a
        connection. */
    template <typename Result, typename Request>
    Result quietly (Result none, Request&& request);
    /** The window's ancestor (or itself) that a window manager has taken in (when
        managedStops), else the one whose parent is the root window; 0 when there is none. */
    juce::uint64 ancestorOf (juce::uint64 window, bool managedStops);

    const Library* lib = nullptr;
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11WindowStack)
};
