// QvnGuidedSetup: the guided input setup in the main window. It answers room links with one
// question and, on Join, sets up the inputs for the instruments and the gear, then joins the
// room; it sets up the plugged-in gear (the default interface setup from the "Set up my sound"
// button, from a join or by itself a few seconds after the window opens, and the setups for a
// chosen kind of gear), remembers what it made and for which device; it runs the "My
// instruments" menu; and it carries out the speakers rule, the fallback to the computer's own
// mic and speakers and its undo, and switching the Vocals row on. The rules, texts and rebuilds
// are QvnDefaultSetup's; this class holds the window's side and its state.
//
// It reaches the application only through the window's hooks (settings, device manager,
// first-run flag, save, sample-rate override): in the plug-in they are empty, so every
// operation gives "", none or false, stores nothing and changes no rows.
//
// Dialogs go through `Dialogs`, whose defaults are JUCE's alert windows and pop-up menus; tests
// complete them through the same seam or drive the real ones. Every answer holds a safe pointer
// to the window and does nothing once it is gone.
//
// Threads: message thread only.
#pragma once

#include "QvnDefaultSetup.h"
#include "QvnGuidedSetupRules.h"

#include "OvoServerConnectionInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

class VelorinAudioProcessorEditor;

class QvnGuidedSetup : public QvnGuidedSetupRules
{
public:
    using Window = VelorinAudioProcessorEditor;
    using Gear = QvnDefaultSetup::Gear;

    //==== dialogs ================================================================================
    /** One choice box of a dialog: found by its name ("qvngear", "qvnother"). */
    struct ChoiceBox
    {
        juce::String name, label;
        juce::StringArray items;
        int selected = -1;            ///< -1: nothing selected, the placeholder shows
        juce::String placeholder;     ///< shown while nothing is selected
    };

    /** A dialog window without icon: title, body, choice boxes, a Return and an Escape button. */
    struct ChoiceDialog
    {
        juce::String title, body;
        std::vector<ChoiceBox> boxes;
        juce::String okButton, cancelButton;   ///< results 1 (Return) and 0 (Escape)
    };

    struct Dialogs
    {
        /** An information (or, with `warning`, a warning) message with one button; `closed` runs
            when it goes. */
        std::function<void (bool warning, const juce::String& title, const juce::String& text,
                            const juce::String& button, std::function<void()> closed)> message;
        /** A question box with the question icon: result 1 for `yes`, 0 for `no`. */
        std::function<void (const juce::String& title, const juce::String& text, const juce::String& yes,
                            const juce::String& no, std::function<void (int result)> done)> question;
        /** A modal dialog with choice boxes; `done` gets the result and each box's selected
            position by name (-1: nothing selected). */
        std::function<void (const ChoiceDialog&, std::function<void (int result, std::map<juce::String, int> selected)> done)> choices;
        /** Closes the question or choice dialog on screen, if any (its answer runs with 0). */
        std::function<void()> dismiss;
        /** A pop-up menu attached to a component; `done` gets the item chosen (0: dismissed). */
        std::function<void (const juce::PopupMenu&, juce::Component* attachedTo, std::function<void (int item)> done)> menu;
    };

    /** JUCE's alert windows and pop-up menus. */
    static Dialogs defaultDialogs();

    explicit QvnGuidedSetup (Dialogs dialogs = defaultDialogs());

    //==== the window's guided-setup interface ====================================================
    void handleURL (Window&, const juce::String& link) override;
    void qvnSpeakersAtJoin (Window&, bool force) override;
    bool qvnApplyDefaultSetup (Window&, juce::String& reason) override;
    void qvnRowsMenu (Window&) override;
    void qvnDefaultSetupPressed (Window&) override;
    /** The output watch, the computer's-own fallback and the undo of its row changes. */
    void deviceGuardTick (Window&) override;
    /** The timed default setup. */
    void automaticSetupTick (Window&) override;

    //==== room-link join =========================================================================
    void qvnJoinAnswered (Window&, int result, bool inRoom, bool firstSetup, int gearIndex, int otherIndex,
                          const juce::String& deviceName);
    bool qvnPlaysCanApply (Window&, const juce::String& playsKey);

    //==== gear setup and device memory ===========================================================
    juce::String qvnInputDeviceName (Window&);
    juce::String qvnGearDevice (Window&, bool force);
    Gear qvnGearFor (Window&, const juce::String& deviceName);
    void qvnForgetOwnRows (Window&);
    /** The setup for a kind of gear; `listFromProfile`: a known list came from a room link (the
        player's profile), not from the rows ticked in My instruments. */
    void qvnApplyGear (Window&, const juce::String& deviceName, int gear, const juce::StringArray& rows, bool listKnown,
                       const juce::String& setupKey, bool listFromProfile = true);
    bool qvnGearRowsDue (Window&, const juce::String& deviceName, int gear, const juce::String& setupKey, bool chosen,
                         bool listKnown);
    bool qvnScarlettRowsStale (Window&);
    void qvnGearSetupAsk (Window&, const juce::String& deviceName);
    /** Whether the default (interface) setup is due. Only while no input row has a name, also
        when the interface is attached but not open. */
    bool defaultSetupDue (Window&);

    //==== speakers and vocals ====================================================================
    bool qvnVocalsOnDue (Window&);
    void qvnVocalsOn (Window&);

    //==== shared helpers =========================================================================
    /** The window's device manager, or null (the plug-in, or before the holder has one). */
    static juce::AudioDeviceManager* deviceManager (Window&);
    /** The open device, or null. */
    static juce::AudioIODevice* openDevice (Window&);
    /** An application setting; "" without the hook or the key. */
    static juce::String setting (Window&, const juce::String& key);
    /** Stores an application setting; false without the hook. */
    static bool store (Window&, const juce::String& key, const juce::String& value);
    /** The plan of the open device (the all-none plan without one). */
    static QvnDefaultSetup::Plan openDevicePlan (Window&);
    /** Whether "qvnRowsMade" is set and still the fingerprint of the engine's rows. */
    static bool rowsStillMade (Window&);
    /** The rows and plays key stored after a setup: "qvnRowsMade", "qvnRowsDevice",
        "qvnRowsRev", "qvnPlaysApplied"; then the own-device keys are forgotten. */
    void rememberRows (Window&, const juce::String& device, const juce::String& playsApplied);
    /** Rebuilds the channel views, refreshes the window's state and layout. */
    static void refreshWindow (Window&);
    /** The decimal integer the leading digits of a text form (0 without any). */
    static int leadingNumber (const juce::String&);
    /** The main input mute ("mastinmute"): whether on, and setting it as the host would. */
    static bool mainInputMuted (Window&);
    static void setMainInputMuted (Window&, bool muted);

    //==== state ==================================================================================
    // The room-link question (the window holds `joinQuestionOpen` and `linkPastedAtMs`).
    OvoServerConnectionInfo pendingJoinInfo;
    juce::StringArray pendingRows;
    juce::String pendingPlaysKey;
    int joinQuestionSerial = 0;   ///< numbers the join questions: the answer to a replaced one does nothing

    // Gear setup.
    juce::String setupCardText;
    bool defaultSetupSettled = false;
    int defaultSetupTick = 0;
    int defaultSetupNextTick = 3;
    int defaultSetupFailures = 0;

    // Speakers and the computer's own devices.
    juce::String speakersOutputName;
    bool speakersPromptShowing = false;
    juce::String lastOutputName;
    bool outputNameSeen = false;
    int noDeviceTicks = 0;
    bool ownDeviceOpened = false;
    juce::String ownDeviceInputName;
    bool ownDeviceMessageShown = false;
    bool ownRowsChecked = false;

    Dialogs dialogs;

private:
    /** The rows menu's answer for item k of the list it showed. */
    void rowsMenuItemChosen (Window&, int item, const juce::StringArray& items, const QvnDefaultSetup::Plan& plan);
    /** The computer's-own fallback: opens the default devices of the holder's first type. */
    void openComputersOwnDevices (Window&);
    /** Undoes the fallback's row changes once another input device is used. */
    void undoOwnRowChanges (Window&);
};
