#include "X11WindowStack.h"

// After the framework's headers: Xlib's macros would clash with its names. Only the types and
// declarations are used here; the functions come from the library loaded below.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <type_traits>

struct X11WindowStack::Library
{
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XSetErrorHandler) setErrorHandler = nullptr;
    decltype (&::XSync) sync = nullptr;
    decltype (&::XFree) free = nullptr;
    decltype (&::XQueryTree) queryTree = nullptr;
    decltype (&::XInternAtom) internAtom = nullptr;
    decltype (&::XGetWindowProperty) getWindowProperty = nullptr;
    decltype (&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype (&::XSetTransientForHint) setTransientForHint = nullptr;
    decltype (&::XRaiseWindow) raiseWindow = nullptr;
    decltype (&::XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype (&::XSetInputFocus) setInputFocus = nullptr;

    /** The process's one copy, loaded on first use (and never unloaded: the framework keeps
        the same library loaded); null when the library or one of its functions is missing. */
    static const Library* get()
    {
        static const Library* const loaded = []() -> const Library*
        {
            void* handle = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
            if (handle == nullptr)
                return nullptr;
            static Library lib;
            bool complete = true;
            const auto bind = [handle, &complete] (auto& function, const char* name)
            {
                function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name));
                complete = complete && function != nullptr;
            };
            bind (lib.openDisplay, "XOpenDisplay");
            bind (lib.closeDisplay, "XCloseDisplay");
            bind (lib.setErrorHandler, "XSetErrorHandler");
            bind (lib.sync, "XSync");
            bind (lib.free, "XFree");
            bind (lib.queryTree, "XQueryTree");
            bind (lib.internAtom, "XInternAtom");
            bind (lib.getWindowProperty, "XGetWindowProperty");
            bind (lib.getWindowAttributes, "XGetWindowAttributes");
            bind (lib.setTransientForHint, "XSetTransientForHint");
            bind (lib.raiseWindow, "XRaiseWindow");
            bind (lib.defaultRootWindow, "XDefaultRootWindow");
            bind (lib.setInputFocus, "XSetInputFocus");
            return complete ? &lib : nullptr;
        }();
        return loaded;
    }
};

namespace
{
int ignoreError (Display*, XErrorEvent*) { return 0; }

/** While it lives, X errors (of this connection and the framework's, the handler is the
    process's) are ignored; it waits for the server's answer to everything sent before it goes,
    so that the errors of those requests come while it still ignores them. */
class IgnoredErrors
{
public:
    using Sync = decltype (&::XSync);
    using SetHandler = decltype (&::XSetErrorHandler);

    IgnoredErrors (Sync s, SetHandler h, Display* d) : sync (s), setHandler (h), display (d), previous (h (ignoreError)) {}
    ~IgnoredErrors()
    {
        sync (display, False);
        setHandler (previous);
    }

private:
    Sync sync;
    SetHandler setHandler;
    Display* display;
    XErrorHandler previous;
};
} // namespace

X11WindowStack::X11WindowStack() : lib (Library::get())
{
    if (lib != nullptr)
        display = lib->openDisplay (nullptr);
}

X11WindowStack::~X11WindowStack()
{
    if (display != nullptr)
        lib->closeDisplay (static_cast<Display*> (display));
}

template <typename Result, typename Request>
Result X11WindowStack::quietly (Result none, Request&& request)
{
    if (display == nullptr)
        return none;
    auto* d = static_cast<Display*> (display);
    const IgnoredErrors quiet (lib->sync, lib->setErrorHandler, d);
    return request (d);
}

juce::uint64 X11WindowStack::ancestorOf (juce::uint64 window, bool managedStops)
{
    auto* d = static_cast<Display*> (display);
    // Set on the windows a window manager has taken in (None while none ever has).
    const Atom managed = managedStops ? lib->internAtom (d, "WM_STATE", True) : None;
    const auto isManaged = [this, d, managed] (Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = lib->getWindowProperty (d, w, managed, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                                 &after, &data) == Success
                         && type != None;
        if (data != nullptr)
            lib->free (data);
        return has;
    };

    for (auto current = (Window) window; current != 0;)
    {
        if (managed != None && isManaged (current))
            return current;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (lib->queryTree (d, current, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            lib->free (children);
        if (parent == root)
            return current;
        current = parent;
    }
    return 0;
}

juce::uint64 X11WindowStack::topLevelOf (juce::uint64 window)
{
    return quietly<juce::uint64> (0, [this, window] (Display*) { return window != 0 ? ancestorOf (window, true) : 0; });
}

void X11WindowStack::setTransientFor (juce::uint64 dialog, juce::uint64 owner)
{
    if (dialog == 0 || owner == 0 || dialog == owner)
        return;
    quietly (0, [this, dialog, owner] (Display* d) { return lib->setTransientForHint (d, (Window) dialog, (Window) owner); });
}

bool X11WindowStack::isViewable (juce::uint64 window)
{
    return window != 0 && quietly (false, [this, window] (Display* d)
    {
        XWindowAttributes attributes {};
        return lib->getWindowAttributes (d, (Window) window, &attributes) != 0 && attributes.map_state == IsViewable;
    });
}

bool X11WindowStack::isAbove (juce::uint64 window, juce::uint64 other)
{
    if (window == 0 || other == 0)
        return false;
    return quietly (false, [this, window, other] (Display* d)
    {
        const auto upper = (Window) ancestorOf (window, false), lower = (Window) ancestorOf (other, false);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (upper == 0 || lower == 0 || lib->queryTree (d, lib->defaultRootWindow (d), &root, &parent, &children, &count) == 0)
            return false;
        // Bottom to top.
        int upperAt = -1, lowerAt = -1;
        for (unsigned int i = 0; i < count; ++i)
        {
            if (children[i] == upper)
                upperAt = (int) i;
            if (children[i] == lower)
                lowerAt = (int) i;
        }
        if (children != nullptr)
            lib->free (children);
        return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
    });
}

void X11WindowStack::raise (juce::uint64 window)
{
    // With a window manager the raise is a request that it carries out on the window's frame.
    if (window != 0)
        quietly (0, [this, window] (Display* d) { return lib->raiseWindow (d, (Window) window); });
}

void X11WindowStack::focus (juce::uint64 window)
{
    if (window != 0)
        quietly (0, [this, window] (Display* d) { return lib->setInputFocus (d, (Window) window, RevertToParent, CurrentTime); });
}
