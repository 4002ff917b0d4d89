// QvnGuidedSetup: the room-link join (the question, its answer, when a link's list may rebuild
// the rows).
//
// A room link only ever asks: nothing changes and nothing connects until the player answers
// Join to a question that named the link's room. A link for another room while a question is
// open replaces that question (its answer then does nothing) and asks about the new room; a link
// for the same room only brings the newest rows and target to the open question.
#include "QvnGuidedSetup.h"

#include "AudioDeviceStartLock.h"

#include "VelorinPluginEditor.h"
#include "VelorinPluginProcessor.h"

namespace
{
/** The link's parameter "play": the first one, its name in any letter case; false without. */
bool findPlayParameter (const juce::URL& url, juce::String& value)
{
    // The values come percent-decoded, as the connect panel reads "g" and "p".
    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();
    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i].equalsIgnoreCase ("play"))
        {
            value = values[i];
            return true;
        }
    }
    return false;
}

juce::String playsKeyOf (const juce::StringArray& rows)
{
    return "+" + rows.joinIntoString (",");
}


juce::String quotedRoom (const juce::String& groupName)
{
    return "\"" + groupName + "\"";
}
} // namespace

void QvnGuidedSetup::handleURL (Window& w, const juce::String& link)
{
    const juce::URL url (link);
    if (url.isEmpty() || w.connectView == nullptr)
        return;

    // The connect panel reads and checks the link into the shared connection info; the link's
    // target is taken from there and the info put back, so nothing changes before the answer.
    const auto saved = w.currentConnectionInfo;
    if (! w.connectView->handleVelorinURL (url))
        return;

    auto target = saved;
    target.groupName = w.currentConnectionInfo.groupName;
    target.groupPassword = w.currentConnectionInfo.groupPassword;
    target.groupIsPublic = false;
    target.serverHost = w.currentConnectionInfo.serverHost;
    target.serverPort = w.currentConnectionInfo.serverPort;
    w.currentConnectionInfo = saved;

    // The same link copied to the pasteboard must not be offered a second time.
    if (w.connectView->clipboardHoldsRoomLink())
    {
        juce::SystemClipboard::copyTextToClipboard ({});
        // Asking the X server about the clipboard sends the queued change of owner now.
        juce::SystemClipboard::getTextFromClipboard();
    }

    // A pasted link filled the connect panel a moment ago: this link takes over, so the panel
    // and its note go. The public-group status line stays as hidden as the panel keeps it.
    if (w.linkPastedAtMs != 0 && (juce::uint32) (w.millisecondCounter() - w.linkPastedAtMs) <= 29999)
    {
        w.connectView->setVisible (false);
        auto& serverStatus = w.connectView->getServerStatusLabel();
        serverStatus.setText ({}, juce::dontSendNotification);
        serverStatus.setVisible (true);
        w.connectView->getPublicStatusLabel().setText ({}, juce::dontSendNotification);
        w.connectView->getServerInfoLabel().setVisible (false);
    }
    w.linkPastedAtMs = 0;

    const bool inRoom = w.wasConnectedInGroup();

    // The instruments on the player's profile.
    juce::StringArray rows;
    juce::String playsKey;
    juce::String play;
    if (findPlayParameter (url, play) && QvnDefaultSetup::playIsPlain (play))
    {
        rows = QvnDefaultSetup::replaceOther (QvnDefaultSetup::rowsForPlays (play), setting (w, "qvnOtherIs"));
        playsKey = playsKeyOf (rows);
    }

    bool askOther = false, firstSetup = false, playsOK = false;
    juce::String deviceName;
    if (! inRoom)
    {
        askOther = rows.contains ("Other") && setting (w, "qvnOtherIs").isEmpty();
        firstSetup = defaultSetupDue (w);
        playsOK = playsKey.isNotEmpty() && (firstSetup || qvnPlaysCanApply (w, playsKey));
        deviceName = firstSetup ? juce::String() : qvnGearDevice (w, false);
    }

    const auto gear = qvnGearFor (w, deviceName);
    const bool askGear = deviceName.isNotEmpty() && gear == Gear::none;

    // What the question adds about the inputs: the first rule that applies.
    juce::String extra;
    if (askGear && askOther)
    {
        extra = "\n\n" + TRANS ("Pick what's plugged in and what you play: the jam app sets your inputs for them when you press Join.");
    }
    else if (askGear)
    {
        extra = "\n\n" + TRANS ("Pick what's plugged in: the jam app sets your inputs for it when you press Join.");
    }
    else if (askOther)
    {
        extra = "\n\n" + TRANS ("Your profile says Other: pick what you play, and the jam app sets your inputs for it.");
    }
    else if (deviceName.isNotEmpty())
    {
        const auto setupKey = QvnDefaultSetup::gearToString (gear) + "|" + (playsKey.isNotEmpty() ? playsKey : juce::String ("?"));
        if (qvnGearRowsDue (w, deviceName, (int) gear, setupKey, false, playsKey.isNotEmpty()))
        {
            const bool track = openDevice (w) != nullptr && openDevicePlan (w).loopback != -1;
            extra = "\n\n" + QvnDefaultSetup::gearRowsText (gear, rows, playsKey.isNotEmpty(), track, false);
        }
    }
    else if (playsOK && deviceManager (w) != nullptr)
    {
        auto* device = openDevice (w);
        const bool track = QvnDefaultSetup::alreadyOnInterface (device) ? openDevicePlan (w).loopback != -1 : true;
        extra = "\n\n" + QvnDefaultSetup::joinRowsText (rows, track, false);
    }
    else if (! inRoom && playsKey.isEmpty() && (firstSetup || qvnVocalsOnDue (w) || qvnScarlettRowsStale (w)))
    {
        extra = "\n\n" + QvnDefaultSetup::noListRowsText (false);
    }

    // The room the player is in: the link cannot take them anywhere.
    const bool sameAsJoined = inRoom && w.currentGroupName == target.groupName;

    if (w.joinQuestionOpen)
    {
        // The open question keeps its room: the newest link for it brings its rows, and a link
        // for the room the player is in leaves the question with nothing to join.
        if (sameAsJoined || target.groupName == pendingJoinInfo.groupName)
        {
            pendingJoinInfo = target;
            if (sameAsJoined)
                pendingJoinInfo.groupName = {};
            pendingRows = rows;
            pendingPlaysKey = playsKey;
            return;
        }

        // A link for another room: the open question was about a room the player may no longer
        // mean, so it is dropped (its answer does nothing) and the new room is asked about.
        ++joinQuestionSerial;
        w.joinQuestionOpen = false;
        if (dialogs.dismiss)
            dialogs.dismiss();
    }

    if (sameAsJoined)
    {
        dialogs.message (false, TRANS ("You're already in this room"),
                         TRANS ("This jam app is already in the room that link opened. Play away."), TRANS ("OK"), {});
        return;
    }

    w.joinQuestionOpen = true;
    pendingJoinInfo = target;
    pendingRows = rows;
    pendingPlaysKey = playsKey;
    const int serial = ++joinQuestionSerial;

    juce::String title, body;
    if (inRoom)
    {
        title = TRANS ("Leave this room and join the new one?");
        body = TRANS ("You're in a quorvane now. Join takes you out of it and into the room ") + quotedRoom (target.groupName)
             + TRANS (" that the link opened. Everyone in that room will hear you.\n\nJoin only if you just pressed Join the jam on ")
             + QvnDefaultSetup::websiteName() + TRANS (", or a player you know sent you the link.");
    }
    else
    {
        title = TRANS ("Join this quorvane?");
        body = TRANS ("A room link opened Quorvane for the room ") + quotedRoom (target.groupName)
             + TRANS (". Everyone in that room will hear you.\n\nJoin only if you just pressed Join the jam on ")
             + QvnDefaultSetup::websiteName() + TRANS (", or a player you know sent you the link.") + extra;
    }

    // The answer reaches this object again through the window, and only while the question is
    // still the current one and its room still the one pending.
    juce::Component::SafePointer<Window> safe (&w);
    const auto askedRoom = target.groupName;
    auto answer = [safe, serial, askedRoom, inRoom, firstSetup] (int result, int gearIndex, int otherIndex,
                                                                 const juce::String& askedDevice)
    {
        if (safe == nullptr)
            return;
        auto* setup = dynamic_cast<QvnGuidedSetup*> (safe->guidedSetup.get());
        if (setup == nullptr || setup->joinQuestionSerial != serial || ! safe->joinQuestionOpen)
            return;
        if (setup->pendingJoinInfo.groupName != askedRoom)
            setup->pendingJoinInfo.groupName = {};
        setup->qvnJoinAnswered (*safe, result, inRoom, firstSetup, gearIndex, otherIndex, askedDevice);
    };

    if (! askGear && ! askOther)
    {
        dialogs.question (title, body, TRANS ("Join"), TRANS ("Not now"),
                          [answer] (int result) { answer (result, -1, -1, {}); });
        return;
    }

    ChoiceDialog dialog;
    dialog.title = title;
    dialog.body = body;
    dialog.okButton = TRANS ("Join");
    dialog.cancelButton = TRANS ("Not now");

    if (askGear)
    {
        // The player's own rows: named, and not (or no longer) the ones the guided setup made.
        const bool keep = QvnDefaultSetup::hasOwnInputs (w.processor) && ! rowsStillMade (w);
        ChoiceBox box;
        box.name = "qvngear";
        box.label = TRANS ("What's plugged in?");
        box.items = QvnDefaultSetup::gearChoices (keep);
        // The guess is interface, board or mic: the first three choices in that order.
        box.selected = keep ? 3 : (int) QvnDefaultSetup::gearGuess (deviceName) - 1;
        dialog.boxes.push_back (box);
    }

    if (askOther)
    {
        ChoiceBox box;
        box.name = "qvnother";
        box.label = TRANS ("Your profile says Other. What do you play?");
        for (const auto& choice : QvnDefaultSetup::playChoices())
            box.items.add (choice.shown);
        box.selected = -1;
        box.placeholder = TRANS ("Pick what you play");
        dialog.boxes.push_back (box);
    }

    const auto askedDevice = askGear ? deviceName : juce::String();
    dialogs.choices (dialog, [answer, askedDevice] (int result, std::map<juce::String, int> selected)
    {
        const auto position = [&selected] (const char* name)
        {
            const auto found = selected.find (name);
            return found != selected.end() ? found->second : -1;
        };
        answer (result, position ("qvngear"), position ("qvnother"), askedDevice);
    });
}

void QvnGuidedSetup::qvnJoinAnswered (Window& w, int result, bool inRoom, bool firstSetup, int gearIndex, int otherIndex,
                                      const juce::String& deviceName)
{
    w.joinQuestionOpen = false;
    ++joinQuestionSerial;
    const auto info = pendingJoinInfo;
    auto rows = pendingRows;
    auto playsKey = pendingPlaysKey;
    pendingJoinInfo = {};
    pendingRows.clear();
    pendingPlaysKey.clear();

    // Only Join joins: any other result is taken as "Not now".
    if (result != 1 || info.groupName.isEmpty())
        return;

    if (otherIndex >= 0)
    {
        const auto& choices = QvnDefaultSetup::playChoices();
        store (w, "qvnOtherIs", otherIndex < (int) choices.size() ? juce::String (choices[(size_t) otherIndex].row) : juce::String());
    }

    if (playsKey.isNotEmpty())
    {
        rows = QvnDefaultSetup::replaceOther (rows, setting (w, "qvnOtherIs"));
        playsKey = playsKeyOf (rows);
        if (! inRoom)
        {
            store (w, "qvnLastPlays", playsKey);
            store (w, "qvnPlaysChosen", "");
        }
    }

    const bool plays = playsKey.isNotEmpty() && ! inRoom && (firstSetup || qvnPlaysCanApply (w, playsKey));

    bool applied = false, gearDone = false;
    juce::String reason;
    if (firstSetup && defaultSetupDue (w))
    {
        applied = qvnApplyDefaultSetup (w, reason);
        if (applied)
            defaultSetupSettled = true;
    }

    const auto setUpForTheGear = [&]
    {
        const auto device = qvnGearDevice (w, false);
        if (device.isEmpty())
            return;
        auto gear = qvnGearFor (w, device);
        bool chosen = false;
        if (gearIndex >= 0 && device == deviceName && w.setAppSettingHook)
        {
            if (gearIndex > 3)
            {
                gear = Gear::none;
            }
            else
            {
                gear = (Gear) (gearIndex + 1);
                store (w, QvnDefaultSetup::gearKey (device), QvnDefaultSetup::gearToString (gear));
                chosen = true;
            }
        }
        const auto setupKey = QvnDefaultSetup::gearToString (gear) + "|" + (playsKey.isNotEmpty() ? playsKey : juce::String ("?"));
        gearDone = qvnGearRowsDue (w, device, (int) gear, setupKey, chosen, playsKey.isNotEmpty());
        if (gearDone)
            qvnApplyGear (w, device, (int) gear, rows, playsKey.isNotEmpty(), setupKey);
    };

    // Asked again: after a default setup the rows just made count as the guided setup's own.
    if (plays && qvnPlaysCanApply (w, playsKey))
    {
        if (auto* dm = deviceManager (w))
        {
            const auto typeName = dm->getCurrentAudioDeviceType();
            auto* device = dm->getCurrentAudioDevice();
            if (device != nullptr && ! typeName.startsWithIgnoreCase ("Windows Audio") && typeName != "DirectSound")
            {
                const int size = QvnDefaultSetup::bufferSizeFor (QvnDefaultSetup::tuning().macBuffer, device->getAvailableBufferSizes());
                if (size > 0 && size != device->getCurrentBufferSizeSamples())
                {
                    const AudioDeviceStartLock oneAtATime;   // as the holder's start does (libjack)
                    const auto previous = dm->getAudioDeviceSetup();
                    auto wanted = previous;
                    wanted.bufferSize = size;
                    const auto error = dm->setAudioDeviceSetup (wanted, true);
                    if (error.isNotEmpty() || dm->getCurrentAudioDevice() == nullptr)
                        dm->setAudioDeviceSetup (previous, true);
                }
            }
        }

        const auto plan = openDevicePlan (w);
        QvnDefaultSetup::applyGroups (w.processor, plan, rows, true);
        setupCardText = QvnDefaultSetup::cardText (plan, QvnDefaultSetup::joinRowsText (rows, plan.loopback != -1, true), true);
        rememberRows (w, qvnInputDeviceName (w), playsKey);
        refreshWindow (w);
        if (w.saveAppStateHook)
            w.saveAppStateHook();
    }
    else if (playsKey.isEmpty() && ! inRoom)
    {
        if (qvnScarlettRowsStale (w))
        {
            if (qvnApplyDefaultSetup (w, reason))
            {
                applied = true;
                qvnVocalsOn (w);
            }
        }
        else if (qvnVocalsOnDue (w))
        {
            qvnVocalsOn (w);
        }
        else if (! applied)
        {
            setUpForTheGear();
        }
    }
    else if (! inRoom && ! applied)
    {
        setUpForTheGear();
    }

    // The join keeps the player's own user name and password.
    auto joinInfo = w.currentConnectionInfo;
    joinInfo.serverHost = info.serverHost;
    joinInfo.serverPort = info.serverPort;
    joinInfo.groupName = info.groupName;
    joinInfo.groupPassword = info.groupPassword;
    joinInfo.groupIsPublic = false;
    w.currentConnectionInfo = joinInfo;
    if (w.connectView != nullptr)
    {
        w.connectView->connectWithInfo (w.currentConnectionInfo, false);
        w.connectView->updateServerFieldsFromConnectionInfo();
    }

    if (applied)
        dialogs.message (false, TRANS ("Your Scarlett is set up"), setupCardText, TRANS ("OK"), {});
    else if (gearDone)
        dialogs.message (false, TRANS ("Your sound is set up"), setupCardText, TRANS ("OK"), {});
}

bool QvnGuidedSetup::qvnPlaysCanApply (Window& w, const juce::String& playsKey)
{
    if (! w.getAppSettingHook || ! w.setAppSettingHook)
        return false;
    auto* device = openDevice (w);
    if (device == nullptr || w.processor.getNumberRemotePeers() > 0)
        return false;
    if (! QvnDefaultSetup::alreadyOnInterface (device))
        return false;
    // Rows the player changed since the guided setup made them are never rebuilt from a link.
    if (! rowsStillMade (w))
        return false;
    return setting (w, "qvnPlaysApplied") != playsKey
        || leadingNumber (setting (w, "qvnRowsRev")) != QvnDefaultSetup::tuning().rev;
}
