/*
 * Supplies the default dialogs and the small helpers through which the guided setup reads and
 * changes the window, its settings and the engine's rows. Dialogs are asynchronous: each call
 * returns at once and the answer arrives later through a callback. The question, choice and
 * dismiss functions share one pointer to the latest dialog window. After the rows have been
 * changed, rememberRows() stores their fingerprint, and rowsStillMade() later compares it with the
 * current rows to tell whether they are still as the setup left them.
 */
#include "QvnGuidedSetup.h"

#include "TeskDialogs.h"
#include "VelorinPluginEditor.h"
#include "VelorinPluginProcessor.h"

#include <algorithm>
#include <limits>

QvnGuidedSetup::QvnGuidedSetup (Dialogs d) : dialogs (std::move (d)) {}

QvnGuidedSetup::Dialogs QvnGuidedSetup::defaultDialogs()
{
    Dialogs d;

    d.message = [] (bool warning, const juce::String& title, const juce::String& text, const juce::String& button,
                    std::function<void()> closed)
    {
        auto options = juce::MessageBoxOptions()
                           .withIconType (warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon)
                           .withTitle (title)
                           .withMessage (text)
                           .withButton (button);
        // The result is dropped: closed runs however the message is dismissed.
        TeskDialogs::showAsync (options, [closed] (int) { if (closed) closed(); });
    };

    // The question or dialog on screen, so that a newer one can close it.
    auto onScreen = std::make_shared<juce::Component::SafePointer<juce::AlertWindow>>();

    // Opening a question replaces the shared pointer but does not close an earlier window, so call
    // dismiss first when one may still be showing.
    d.question = [onScreen] (const juce::String& title, const juce::String& text, const juce::String& yes,
                             const juce::String& no, std::function<void (int)> done)
    {
        auto* window = new juce::AlertWindow (title, text, juce::MessageBoxIconType::QuestionIcon);
        window->addButton (yes, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (no, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        *onScreen = window;
        TeskDialogs::present (*window, nullptr);
        // The final true hands the window to the modal manager, which deletes it after the
        // callback; nothing else here frees it.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([done] (int result)
        {
            // Any result other than the yes button's 1 is reported as 0, so callers see just two
            // answers.
            if (done)
                done (result == 1 ? 1 : 0);
        }), true);
    };

    d.choices = [onScreen] (const ChoiceDialog& dialog, std::function<void (int, std::map<juce::String, int>)> done)
    {
        auto* window = new juce::AlertWindow (dialog.title, dialog.body, juce::MessageBoxIconType::NoIcon);
        for (const auto& box : dialog.boxes)
        {
            window->addComboBox (box.name, box.items, box.label);
            if (auto* combo = window->getComboBoxComponent (box.name))
            {
                combo->setTextWhenNothingSelected (box.placeholder);
                // Position -1 clears the box through id 0, JUCE's value for no selection, which
                // lets the placeholder show.
                if (box.selected >= 0)
                    combo->setSelectedItemIndex (box.selected, juce::dontSendNotification);
                else
                    combo->setSelectedId (0, juce::dontSendNotification);
            }
        }
        window->addButton (dialog.okButton, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (dialog.cancelButton, 0, juce::KeyPress (juce::KeyPress::escapeKey));

        juce::Component::SafePointer<juce::AlertWindow> safe (window);
        *onScreen = window;
        TeskDialogs::present (*window, nullptr);
        // The names are copied because the dialog description is a reference that may be gone when
        // the answer arrives.
        std::vector<juce::String> names;
        for (const auto& box : dialog.boxes)
            names.push_back (box.name);

        window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, names, done] (int result)
        {
            std::map<juce::String, int> selected;
            for (const auto& name : names)
            {
                auto* combo = safe != nullptr ? safe->getComboBoxComponent (name) : nullptr;
                // Selections are gathered for Cancel too, so the receiver must check the result
                // before using them. A box that can't be found gives -1, the same as one with
                // nothing selected.
                selected[name] = combo != nullptr ? combo->getSelectedItemIndex() : -1;
            }
            if (done)
                done (result, selected);
        }), true);
    };

    d.dismiss = [onScreen]
    {
        // Passing false also accepts a window that lies beneath another modal one. Ending the
        // modal state delivers the answer from the message loop, so it arrives after dismiss has
        // returned.
        if (auto* window = onScreen->getComponent(); window != nullptr && window->isCurrentlyModal (false))
            window->exitModalState (0);
        *onScreen = nullptr;
    };

    d.menu = [] (const juce::PopupMenu& menu, juce::Component* attachedTo, std::function<void (int)> done)
    {
        auto options = juce::PopupMenu::Options();
        if (attachedTo != nullptr)
            options = options.withTargetComponent (attachedTo);
        // Showing a menu is a non-const call, so it is made on a copy of the const argument.
        auto copy = menu;
        copy.showMenuAsync (options, [done] (int item) { if (done) done (item); });
    };

    return d;
}

//==============================================================================
juce::AudioDeviceManager* QvnGuidedSetup::deviceManager (Window& w)
{
    return w.deviceManagerHook ? w.deviceManagerHook() : nullptr;
}

juce::AudioIODevice* QvnGuidedSetup::openDevice (Window& w)
{
    auto* dm = deviceManager (w);
    return dm != nullptr ? dm->getCurrentAudioDevice() : nullptr;
}

juce::String QvnGuidedSetup::setting (Window& w, const juce::String& key)
{
    return w.getAppSettingHook ? w.getAppSettingHook (key) : juce::String();
}

bool QvnGuidedSetup::store (Window& w, const juce::String& key, const juce::String& value)
{
    if (! w.setAppSettingHook)
        return false;
    w.setAppSettingHook (key, value);
    return true;
}

QvnDefaultSetup::Plan QvnGuidedSetup::openDevicePlan (Window& w)
{
    if (auto* device = openDevice (w))
        return QvnDefaultSetup::makePlan (device->getInputChannelNames(), device->getName());
    return {};
}

bool QvnGuidedSetup::rowsStillMade (Window& w)
{
    const auto made = setting (w, "qvnRowsMade");
    // The empty check keeps an unset value from counting as a match. Any later change that alters
    // the fingerprint makes this false.
    return made.isNotEmpty() && made == QvnDefaultSetup::rowsFingerprint (w.processor);
}

// Call this once the rows are final: the fingerprint is taken from the engine's rows at this
// moment, so a later change would make rowsStillMade() false.
void QvnGuidedSetup::rememberRows (Window& w, const juce::String& device, const juce::String& playsApplied)
{
    // Without somewhere to store settings, the own-device keys are left alone too.
    if (! w.setAppSettingHook)
        return;
    store (w, "qvnRowsMade", QvnDefaultSetup::rowsFingerprint (w.processor));
    store (w, "qvnRowsDevice", device);
    store (w, "qvnRowsRev", juce::String (QvnDefaultSetup::tuning().rev));
    store (w, "qvnPlaysApplied", playsApplied);
    qvnForgetOwnRows (w);
}

void QvnGuidedSetup::refreshWindow (Window& w)
{
    // The channel views are rebuilt first, so that the state refresh and the layout work on the
    // new ones.
    if (w.inputMixerView != nullptr)
        w.inputMixerView->rebuildChannelViews (true);
    w.updateState (true);
    w.updateLayout();
}

int QvnGuidedSetup::leadingNumber (const juce::String& text)
{
    juce::int64 value = 0;
    for (auto c : text)
    {
        if (c < '0' || c > '9')
            break;
        // Capped at each digit, so the 64-bit product can't overflow however long the text:
        // "99999999999" gives 2147483647. "12 in" gives 12, while "-5" gives 0 because it starts
        // with no digit.
        value = std::min<juce::int64> (value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    return (int) value;
}

bool QvnGuidedSetup::mainInputMuted (Window& w)
{
    auto* p = w.processor.getValueTreeState().getParameter (VelorinAudioProcessor::paramMainInMute);
    // The parameter's value is normalised to 0..1, so above one half means on. A missing parameter
    // reads as not muted.
    return p != nullptr && p->getValue() > 0.5f;
}

void QvnGuidedSetup::setMainInputMuted (Window& w, bool muted)
{
    if (auto* p = w.processor.getValueTreeState().getParameter (VelorinAudioProcessor::paramMainInMute))
        p->setValueNotifyingHost (muted ? 1.0f : 0.0f);
}
