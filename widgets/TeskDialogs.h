// TeskDialogs: the one way the program opens its alerts and dialogs (message boxes, questions,
// dialog windows), so that none opens or sinks behind the window it belongs to. Each is made a
// transient of that window's top-level window (X11 WM_TRANSIENT_FOR: a window manager keeps it
// above that window and gives it the focus) before it is shown; once the X server shows it, it
// is raised above the other windows and given the keyboard focus (a bare X server, with no
// window manager, does neither by itself), and while it shows it goes up again whenever it is
// found below that window. JUCE 7.0.5 sets no transient hint on Linux, brings a window to the
// front only by asking a window manager, and restacks a modal dialog below the window of the
// modal call-out under it when a modal state ends or a click meets the modal one. (The file
// choosers are given the window as their parent: the framework's own chooser then opens inside
// it, and a desktop's chooser program shows a window of that program's.)
//
// Threads: message thread only. Owner: nothing the caller keeps: an alert belongs to the
// framework's modal manager as its own alerts do, and each dialog shown is watched by a small
// timer object of this file that deletes itself once the dialog is hidden or gone.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TeskDialogs
{
public:
    TeskDialogs() = delete;

    /** An alert of the options, as the framework's AlertWindow::showAsync draws it: in the
        look-and-feel of the options' associated component (else the default one), centred on
        it, belonging to its window (else to defaultOwner's). The callback gets the result of
        the button pressed: the first of two or three buttons 1, the second of three 2, the last
        (and a lone one) 0, as the framework's own alerts give it; it may be empty. */
    static void showAsync (const juce::MessageBoxOptions& options, std::function<void (int result)> callback);

    /** A message with one button ("OK" when none is named) that closes it. */
    static void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                             juce::Component* owner, const juce::String& buttonText = {});

    /** An OK / Cancel question: the callback gets true for the first button. */
    static void showOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              const juce::String& okText, const juce::String& cancelText, juce::Component* owner,
                              std::function<void (bool ok)> callback);

    /** A dialog window of the caller's own (an AlertWindow it filled, or a DialogWindow of
        launch options), which is to belong to the owner's window (defaultOwner's without one):
        call it once the dialog is on the desktop and before it is made visible (an AlertWindow
        and a DialogWindow are on the desktop from their construction), then show it, e.g. with
        enterModalState. It is raised and focused as soon as the X server shows it. */
    static void present (juce::Component& dialog, juce::Component* owner);

    /** A dialog of launch options, shown modal and presented (belonging to the window of the
        component it is centred around, else defaultOwner's); the dialog (owned by the modal
        manager, deleted when it is dismissed). */
    static juce::DialogWindow* launchAsync (juce::DialogWindow::LaunchOptions& options);

    /** The window a dialog without an owner belongs to: the active top-level window, else the
        first showing top-level window of the desktop; never the dialog itself. Null when there
        is none. */
    static juce::Component* defaultOwner (const juce::Component* dialog);
};
