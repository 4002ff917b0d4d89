// What the X server says about the test's windows, read as a window manager or a screenshot
// tool reads it, on a connection of the test's own: the stacking order of the root window's
// children (XQueryTree lists them bottom to top; under a window manager a client window sits in
// a frame that is the root's child), which window has the input focus, and a window's transient
// hint (WM_TRANSIENT_FOR). For the window tests under Xvfb; needs Xlib (pkg-config x11).
// Include it after every other header: Xlib's macros clash with names of the framework and of
// the test framework.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11_windows
{
/** The X window of a component that is on the desktop (its peer's), or 0. */
inline Window windowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (Window) (std::uintptr_t) peer->getNativeHandle() : 0;
}

/** A connection to the X server of DISPLAY for the test's reading. */
class Connection
{
public:
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    bool open() const { return display != nullptr; }

    /** The window's ancestor (or itself) that is a child of the root window; 0 when gone. */
    Window rootChildOf (Window window) const
    {
        for (auto current = window; current != 0;)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, current, &root, &parent, &children, &count) == 0)
                return 0;
            if (children != nullptr)
                XFree (children);
            if (parent == root)
                return current;
            current = parent;
        }
        return 0;
    }

    /** The root's shown (viewable) children, bottom to top. */
    juce::Array<Window> shownStack() const
    {
        juce::Array<Window> stack;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return stack;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                stack.add (children[i]);
        }
        if (children != nullptr)
            XFree (children);
        return stack;
    }

    /** Whether no shown window lies over the window (through its frame, under a window
        manager): every shown child of the root above it is elsewhere on the screen (a window
        manager keeps helper windows of its own off the screen). */
    bool isTopmost (Window window) const
    {
        const auto stack = shownStack();
        const int at = stack.indexOf (rootChildOf (window));
        if (window == 0 || at < 0)
            return false;
        const auto area = areaOf (stack[at]);
        for (int i = at + 1; i < stack.size(); ++i)
            if (areaOf (stack[i]).intersects (area))
                return false;
        return true;
    }

    /** Where a child of the root is on the screen, its border included. */
    juce::Rectangle<int> areaOf (Window window) const
    {
        XWindowAttributes a {};
        if (XGetWindowAttributes (display, window, &a) == 0)
            return {};
        return { a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width };
    }

    /** Whether the first window is shown above the second. */
    bool isAbove (Window upper, Window lower) const
    {
        const auto stack = shownStack();
        const int a = stack.indexOf (rootChildOf (upper)), b = stack.indexOf (rootChildOf (lower));
        return a >= 0 && b >= 0 && a > b;
    }

    /** Whether the X input focus is on the window or a window inside it. */
    bool hasFocus (Window window) const
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus (display, &focused, &revert);
        for (auto current = focused; current != 0 && current != PointerRoot;)
        {
            if (current == window)
                return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, current, &root, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                XFree (children);
            if (current == root)
                return false;
            current = parent;
        }
        return false;
    }

    /** The window's WM_TRANSIENT_FOR, or 0. */
    Window transientFor (Window window) const
    {
        Window owner = 0;
        return XGetTransientForHint (display, window, &owner) != 0 ? owner : 0;
    }

    /** Whether a window manager runs: one has named its check window on the root. */
    bool windowManagerRuns() const
    {
        const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type,
                                               &format, &items, &after, &data) == Success
                           && type == XA_WINDOW && items == 1;
        if (data != nullptr)
            XFree (data);
        return found;
    }

    /** Removes the check window's name from the root (a window manager that ended may leave it
        behind), so that windowManagerRuns answers for the next one only. */
    void forgetWindowManager() const
    {
        if (const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True); check != None)
            XDeleteProperty (display, DefaultRootWindow (display), check);
        XSync (display, False);
    }

private:
    Display* display = nullptr;
};
} // namespace x11_windows
