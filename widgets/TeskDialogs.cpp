#include "TeskDialogs.h"

#include "X11WindowStack.h"

#include <cstdint>

namespace
{
/** How often a dialog's window is looked at until the X server shows it, for how long at most
    (a window manager maps a window only once it has taken it in), and how often it is looked
    at while it shows. */
constexpr int lookIntervalMs = 10, lookForMs = 10000, watchIntervalMs = 50;

juce::uint64 nativeWindowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (juce::uint64) (std::uintptr_t) peer->getNativeHandle() : 0;
}

/** Brings one dialog forward and keeps it there: the transient hint at once (and again should
    the dialog's window be made anew), then, once the X server shows the dialog, the raise and
    the focus; while it shows, it goes up again whenever it is found below its owner's window.
    (When a modal state ends or a click meets a modal one, the framework restacks the windows of
    its modal components, and on X11 that puts the top one below the next one's: a dialog over
    a window with an open call-out would sink behind it.) Deletes itself when the dialog is
    hidden or goes, or when it never shows (and with the framework's other shutdown objects
    should the program end first). */
class FrontPresenter : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    FrontPresenter (juce::Component& d, juce::Component* o) : dialog (&d), owner (o)
    {
        hint();
        startTimer (lookIntervalMs);
    }

private:
    void hint()
    {
        auto* ownerWindow = owner != nullptr ? owner->getTopLevelComponent() : nullptr;
        const auto window = nativeWindowOf (*dialog);
        if (ownerWindow == nullptr || ownerWindow == dialog.getComponent() || window == 0 || window == hinted)
            return;
        if (const auto top = x11.topLevelOf (nativeWindowOf (*ownerWindow)); top != 0)
        {
            x11.setTransientFor (window, top);
            hinted = window;
            ownerTop = top;
        }
    }

    void timerCallback() override
    {
        if (dialog == nullptr || ! x11.connected() || (shown && ! dialog->isShowing()))
        {
            delete this;
            return;
        }

        hint();
        const auto window = nativeWindowOf (*dialog);
        if (shown)
        {
            if (ownerTop != 0 && ! x11.isAbove (window, ownerTop))
                x11.raise (window);
            return;
        }

        waitedMs += lookIntervalMs;
        if (waitedMs > lookForMs)
        {
            delete this;
            return;
        }
        if (! dialog->isShowing() || window == 0 || ! x11.isViewable (window))
            return;

        x11.raise (window);
        x11.focus (window);
        // The framework's own keyboard focus (and a window manager's activation) follows.
        dialog->toFront (true);
        shown = true;
        startTimer (watchIntervalMs);
    }

    juce::Component::SafePointer<juce::Component> dialog, owner;
    X11WindowStack x11;
    juce::uint64 hinted = 0, ownerTop = 0;
    int waitedMs = 0;
    bool shown = false;
};
} // namespace

//==============================================================================
void TeskDialogs::showAsync (const juce::MessageBoxOptions& options, std::function<void (int)> callback)
{
    auto* owner = options.getAssociatedComponent();
    auto& lookAndFeel = owner != nullptr ? owner->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    std::unique_ptr<juce::AlertWindow> alert (lookAndFeel.createAlertWindow (
        options.getTitle(), options.getMessage(), options.getButtonText (0), options.getButtonText (1),
        options.getButtonText (2), options.getIconType(), options.getNumButtons(), owner));
    if (alert == nullptr)
        return;

    present (*alert, owner);
    alert.release()->enterModalState (true, juce::ModalCallbackFunction::create ([callback] (int result)
    {
        if (callback)
            callback (result);
    }), true);
}

void TeskDialogs::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                               juce::Component* owner, const juce::String& buttonText)
{
    showAsync (juce::MessageBoxOptions()
                   .withIconType (icon)
                   .withTitle (title)
                   .withMessage (message)
                   .withButton (buttonText.isEmpty() ? TRANS ("OK") : buttonText)
                   .withAssociatedComponent (owner),
               nullptr);
}

void TeskDialogs::showOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                const juce::String& okText, const juce::String& cancelText, juce::Component* owner,
                                std::function<void (bool)> callback)
{
    showAsync (juce::MessageBoxOptions()
                   .withIconType (icon)
                   .withTitle (title)
                   .withMessage (message)
                   .withButton (okText.isEmpty() ? TRANS ("OK") : okText)
                   .withButton (cancelText.isEmpty() ? TRANS ("Cancel") : cancelText)
                   .withAssociatedComponent (owner),
               [callback] (int result)
               {
                   if (callback)
                       callback (result != 0);
               });
}

void TeskDialogs::present (juce::Component& dialog, juce::Component* owner)
{
    // Owned by itself from here on.
    new FrontPresenter (dialog, owner != nullptr ? owner : defaultOwner (&dialog));
}

juce::DialogWindow* TeskDialogs::launchAsync (juce::DialogWindow::LaunchOptions& options)
{
    auto* dialog = options.create();
    present (*dialog, options.componentToCentreAround);
    dialog->enterModalState (true, nullptr, true);
    return dialog;
}

juce::Component* TeskDialogs::defaultOwner (const juce::Component* dialog)
{
    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow(); active != nullptr && active != dialog)
        return active;

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window != dialog && window->isShowing() && dynamic_cast<juce::TopLevelWindow*> (window) != nullptr)
            return window;
    }
    return nullptr;
}
