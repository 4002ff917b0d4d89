// QvnGuidedSetup: gear setup and device memory (the default interface setup, setups for a chosen
// kind of gear, the gear question, the timed default setup).
//
// The interface is looked for and opened by name under the system's device type
// (QvnDefaultSetup::systemType); when it cannot be opened (another program, or a JACK server,
// holds the card) the device type and setup the player had are put back.
#include "QvnGuidedSetup.h"

#include "AudioDeviceStartLock.h"

#include "VelorinPluginEditor.h"
#include "VelorinPluginProcessor.h"

namespace
{
using SafeWindow = juce::Component::SafePointer<VelorinAudioProcessorEditor>;

/** The guided setup of a window that may have gone; null when it has. */
QvnGuidedSetup* setupOf (const SafeWindow& window)
{
    // Empty ownership, a window already deleted and a guided setup of another class all end in
    // null here, so the dialog answers need just one check before they use the result.
    return window != nullptr ? dynamic_cast<QvnGuidedSetup*> (window->guidedSetup.get()) : nullptr;
}

bool hasRemotePeer (VelorinAudioProcessorEditor& w) { return w.processor.getNumberRemotePeers() > 0; }

void overrideSampleRate (VelorinAudioProcessorEditor& w)
{
    // Without the hook, or when the hook gives no value, nothing happens; the sample rate override
    // is then left as it was.
    if (auto* v = w.overrideSampleRateValueHook ? w.overrideSampleRateValueHook() : nullptr)
        v->setValue (true);
}

/** The gear box's position of a kind: interface first, board second, mic third. */
int gearPosition (QvnDefaultSetup::Gear gear)
{
    // Must stay in step with the answer code, which turns a box position back into a gear by
    // adding 1: board is position 1 here and becomes gear value 2 there. Kinds without a position
    // of their own fall to 0.
    switch (gear)
    {
        case QvnDefaultSetup::Gear::board: return 1;
        case QvnDefaultSetup::Gear::mic: return 2;
        default: return 0;
    }
}

/** All input channels 0 to n-1 of the device, the default channels off. */
void allInputsOn (juce::AudioDeviceManager::AudioDeviceSetup& setup, int numInputs)
{
    // Clearing first drops channels left on from a device with more inputs. With 2 inputs just
    // bits 0 and 1 end up set; with none the mask stays empty.
    setup.inputChannels.clear();
    if (numInputs > 0)
        setup.inputChannels.setRange (0, numInputs, true);
    // JUCE would otherwise choose the channels itself and ignore the mask set above.
    setup.useDefaultInputChannels = false;
}
} // namespace

//==============================================================================
juce::String QvnGuidedSetup::qvnInputDeviceName (Window& w)
{
    auto* dm = deviceManager (w);
    if (dm == nullptr || dm->getCurrentAudioDevice() == nullptr)
        return {};

    const auto setup = dm->getAudioDeviceSetup();
    const auto input = setup.inputDeviceName.trim();
    // The gear settings are keyed by this name, so a setup that names just an output still gets a
    // usable key.
    return input.isNotEmpty() ? input : setup.outputDeviceName.trim();
}

// Gives the name of the open device that a gear question or gear setup may be about, or an empty
// string when there is none. With force, used when the player asks for the setup, other players in
// the room and the fallback device rule no longer stop it; missing hooks, no inputs or a supported
// interface still do.
juce::String QvnGuidedSetup::qvnGearDevice (Window& w, bool force)
{
    if (! w.getAppSettingHook || ! w.setAppSettingHook)
        return {};

    auto* device = openDevice (w);
    if (device == nullptr || device->getInputChannelNames().isEmpty())
        return {};

    // A Scarlett is set up by the default setup, never by a gear question.
    if (QvnDefaultSetup::isSupportedInterfaceName (device->getName()))
        return {};

    if (! force && hasRemotePeer (w))
        return {};

    const auto name = qvnInputDeviceName (w);
    if (name.isEmpty())
        return {};

    // The computer's own devices that this window opened itself as a fallback are not asked
    // about while the rows were made for another device.
    if (! force && ownDeviceOpened && name == ownDeviceInputName && setting (w, "qvnRowsMade").isNotEmpty()
        && setting (w, "qvnRowsDevice") != name)
        return {};

    return name;
}

// The kind is remembered per device name, so the answer for one device never counts for another.
// Gear::none means the question is still to be asked.
QvnGuidedSetup::Gear QvnGuidedSetup::qvnGearFor (Window& w, const juce::String& deviceName)
{
    if (! w.getAppSettingHook || deviceName.isEmpty())
        return Gear::none;
    return QvnDefaultSetup::gearFromString (setting (w, QvnDefaultSetup::gearKey (deviceName)));
}

void QvnGuidedSetup::qvnForgetOwnRows (Window& w)
{
    if (! w.setAppSettingHook)
        return;
    store (w, "qvnOwnMutedRows", {});
    store (w, "qvnOwnUnmutedRows", {});
    store (w, "qvnOwnInput", {});
}

//==============================================================================
bool QvnGuidedSetup::qvnApplyDefaultSetup (Window& w, juce::String& reason)
{
    // Stays empty when no interface was found to open, and is filled just when opening one failed;
    // callers hand it to noInterfaceText, so the two cases can read differently.
    reason = {};

    auto* dm = deviceManager (w);
    if (dm == nullptr)
        return false;

    auto* type = QvnDefaultSetup::systemType (*dm);
    if (type == nullptr)
        return false;

    // Some device types list inputs and outputs apart, so both lists must hold the interface. With
    // a combined type the one name serves for both directions.
    const auto outputName = QvnDefaultSetup::macInterfaceChoice (type->getDeviceNames (false));
    const auto inputName = type->hasSeparateInputsAndOutputs()
                               ? QvnDefaultSetup::macInterfaceChoice (type->getDeviceNames (true))
                               : outputName;
    if (outputName.isEmpty() || inputName.isEmpty())
        return false;

    // Both are read before the type is switched, because switching also changes the manager's
    // current setup and the way back would be lost.
    const auto previousType = dm->getCurrentAudioDeviceType();
    const auto previousSetup = dm->getAudioDeviceSetup();
    // Opening devices takes the user's audio start lock, as the holder's start does (two
    // processes opening or closing JACK clients at one moment can deadlock inside libjack); it
    // is held only while the devices change, never across the rows, the save or a message.
    juce::AudioIODevice* device = nullptr;
    {
        const AudioDeviceStartLock oneAtATime;

        if (previousType != type->getTypeName())
            dm->setCurrentAudioDeviceType (type->getTypeName(), true);

        // Read again after the type switch, so the fields not set below belong to the new type and
        // not to the previous device.
        auto setup = dm->getAudioDeviceSetup();
        setup.outputDeviceName = outputName;
        setup.inputDeviceName = inputName;
        setup.sampleRate = 48000.0;
        setup.bufferSize = QvnDefaultSetup::tuning().macBuffer;
        // The number of inputs is known only once the device is open. It is therefore opened with
        // default channels first, and a second call then turns on all its inputs.
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;
        auto error = dm->setAudioDeviceSetup (setup, true);

        if (error.isEmpty())
        {
            if (auto* opened = dm->getCurrentAudioDevice())
            {
                const int inputs = opened->getInputChannelNames().size();
                auto withInputs = dm->getAudioDeviceSetup();
                allInputsOn (withInputs, inputs);
                error = dm->setAudioDeviceSetup (withInputs, true);
            }
        }

        // A setup call can replace the device object, so the pointer is fetched afresh. An empty
        // error is not enough: the device must exist and carry the wanted name, or the attempt
        // counts as failed.
        device = dm->getCurrentAudioDevice();
        if (error.isNotEmpty() || device == nullptr || device->getName() != outputName)
        {
            reason = error.isNotEmpty() ? error : juce::String ("it did not open");
            // The type goes back before the setup, since the device names in the old setup are
            // looked up under the current type.
            if (dm->getCurrentAudioDeviceType() != previousType)
                dm->setCurrentAudioDeviceType (previousType, true);
            dm->setAudioDeviceSetup (previousSetup, true);
            return false;
        }
    }

    overrideSampleRate (w);
    // The plan comes from the channel names of the device that really opened. No play list is
    // known here, so the full row order is passed with false, as qvnApplyGear does without a list.
    const auto plan = QvnDefaultSetup::makePlan (device->getInputChannelNames(), device->getName());
    QvnDefaultSetup::applyGroups (w.processor, plan, QvnDefaultSetup::rowOrderList(), false);
    setupCardText = QvnDefaultSetup::cardText (plan, "", true);

    // The empty key records that these rows came from no play list. It follows applyGroups because
    // the rows to remember must exist by then, and the save comes last so that it follows all the
    // changes.
    rememberRows (w, qvnInputDeviceName (w), "");
    refreshWindow (w);
    if (w.markSetupDoneHook)
        w.markSetupDoneHook();
    if (w.saveAppStateHook)
        w.saveAppStateHook();
    return true;
}

// Sets the device first, then builds the rows for the gear, then writes the card text, remembers
// the rows and saves. A device that refuses the new setup does not stop the rows. The caller
// builds setupKey as the kind, a bar, and then either a plus sign with the rows or a question mark
// when no list is known.
void QvnGuidedSetup::qvnApplyGear (Window& w, const juce::String& deviceName, int gear, const juce::StringArray& rows,
                                   bool listKnown, const juce::String& setupKey, bool listFromProfile)
{
    auto* dm = deviceManager (w);
    if (dm == nullptr || ! w.setAppSettingHook || dm->getCurrentAudioDevice() == nullptr)
        return;

    auto* device = dm->getCurrentAudioDevice();
    const auto previous = dm->getAudioDeviceSetup();
    auto setup = previous;
    allInputsOn (setup, device->getInputChannelNames().size());

    // Windows' shared-mode drivers pick rate and buffer themselves.
    const auto typeName = dm->getCurrentAudioDeviceType();
    if (! typeName.startsWithIgnoreCase ("Windows Audio") && typeName != "DirectSound")
    {
        if (device->getAvailableSampleRates().contains (48000.0))
            setup.sampleRate = 48000.0;
        // A result of 0 or less means no usable size was found, and the current buffer size is
        // kept.
        if (const int buffer = QvnDefaultSetup::bufferSizeFor (QvnDefaultSetup::tuning().macBuffer,
                                                               device->getAvailableBufferSizes());
            buffer > 0)
            setup.bufferSize = buffer;
    }

    bool rate48 = false;
    // Reopening a device interrupts the sound, so it is done only when something differs;
    // otherwise the running rate is just read.
    if (setup != previous)
    {
        const AudioDeviceStartLock oneAtATime;   // as the holder's start does (libjack)
        const auto error = dm->setAudioDeviceSetup (setup, true);
        // The old setup is put back and rate48 stays false, so neither the override nor the card
        // text claims 48000 after a failed change.
        if (error.isNotEmpty() || dm->getCurrentAudioDevice() == nullptr)
            dm->setAudioDeviceSetup (previous, true);
        else
            rate48 = (int) dm->getCurrentAudioDevice()->getCurrentSampleRate() == 48000;
    }
    else
    {
        rate48 = (int) device->getCurrentSampleRate() == 48000;
    }
    if (rate48)
        overrideSampleRate (w);

    // The pointer taken at the top may be gone after the setup calls, so it is read again. It can
    // be null now, and a board then gets 0 inputs.
    device = dm->getCurrentAudioDevice();
    const auto plan = openDevicePlan (w);
    const auto kind = (Gear) gear;

    // The channel plan matters only for the last two branches: a mic is set up from the rows alone
    // and a board from its number of inputs.
    if (kind == Gear::mic)
        QvnDefaultSetup::applyMic (w.processor, rows);
    else if (kind == Gear::board)
        QvnDefaultSetup::applyBoard (w.processor, device != nullptr ? device->getInputChannelNames().size() : 0);
    else if (listKnown)
        QvnDefaultSetup::applyGroups (w.processor, plan, rows, true);
    else
    {
        // Without a list the standard rows are made, and the first one is then unmuted if the plan
        // found a mic channel; -1 means it found none.
        QvnDefaultSetup::applyGroups (w.processor, plan, QvnDefaultSetup::rowOrderList(), false);
        if (plan.mic != -1 && w.processor.getInputGroupCount() > 0)
            w.processor.setInputGroupMuted (0, false);
    }

    setupCardText = QvnDefaultSetup::gearCardText (kind, rows, listKnown, plan.loopback != -1, rate48, listFromProfile);
    rememberRows (w, deviceName, setupKey);
    refreshWindow (w);
    if (w.saveAppStateHook)
        w.saveAppStateHook();
}

//==============================================================================
bool QvnGuidedSetup::qvnGearRowsDue (Window& w, const juce::String& deviceName, int gear, const juce::String& setupKey,
                                     bool chosen, bool listKnown)
{
    // Decides whether the rows must be rebuilt for this gear. The checks run from the strongest
    // reason to the weakest, and their order matters: the player's own rows are protected before
    // the device, revision and key are compared.
    const auto kind = (Gear) gear;
    if (kind == Gear::none || kind == Gear::own)
        return false;

    // An answer the player just gave applies even over named rows, so it skips every check below.
    // Those are for a kind remembered from earlier.
    if (chosen || ! w.getAppSettingHook)
        return (bool) w.getAppSettingHook;

    // Rows the player made or renamed stay.
    if (! rowsStillMade (w) && QvnDefaultSetup::hasOwnInputs (w.processor))
        return false;

    if (setting (w, "qvnRowsDevice") != deviceName)
        return true;

    if (listKnown && leadingNumber (setting (w, "qvnRowsRev")) != QvnDefaultSetup::tuning().rev)
        return true;

    const auto applied = setting (w, "qvnPlaysApplied");
    // Rows made from an earlier list for the same kind are kept when no list is known now: applied
    // "X|+A,B" begins with "X|", so nothing is due although the new key is "X|?". With a list,
    // "X|+A" against "X|+A,B" differs and the rows are due.
    if (! listKnown && applied.startsWith (QvnDefaultSetup::gearToString (kind) + "|"))
        return false;

    return applied != setupKey;
}

// True when the guided setup's rows are untouched but were made for another device than the
// supported interface now open. The join then runs the default setup again.
bool QvnGuidedSetup::qvnScarlettRowsStale (Window& w)
{
    if (! w.getAppSettingHook)
        return false;

    auto* device = openDevice (w);
    if (device == nullptr || hasRemotePeer (w) || ! QvnDefaultSetup::isSupportedInterfaceName (device->getName()))
        return false;

    if (! rowsStillMade (w))
        return false;

    const auto rowsDevice = setting (w, "qvnRowsDevice");
    // An empty name means no rows were recorded for a device, so there is nothing that could be
    // out of date.
    return rowsDevice.isNotEmpty() && rowsDevice != qvnInputDeviceName (w);
}

// Tells whether the first default setup may run as part of a join. The join asks once when the
// link arrives and again when Join is pressed, because the device, the rows or the room can change
// while the question is open.
bool QvnGuidedSetup::defaultSetupDue (Window& w)
{
    if (! w.isSetupDoneHook || ! w.markSetupDoneHook || w.isSetupDoneHook())
        return false;

    auto* dm = deviceManager (w);
    if (dm == nullptr || hasRemotePeer (w))
        return false;

    // Rows with a name are the player's: the default setup would replace them unasked.
    if (QvnDefaultSetup::hasOwnInputs (w.processor))
        return false;

    return QvnDefaultSetup::alreadyOnInterface (dm->getCurrentAudioDevice()) || QvnDefaultSetup::interfacePresent (*dm);
}

//==============================================================================
void QvnGuidedSetup::qvnDefaultSetupPressed (Window& w)
{
    // The button leads one of three ways: a supported interface gets the default setup after a
    // question, another device with inputs gets the gear question, and anything else gets a
    // message. Whether the first setup was already done is not checked, so it can be repeated.
    auto* dm = deviceManager (w);
    if (dm != nullptr
        && (QvnDefaultSetup::alreadyOnInterface (dm->getCurrentAudioDevice()) || QvnDefaultSetup::interfacePresent (*dm)))
    {
        // The answer arrives after this method has returned, when the window may be closed, so the
        // callback holds a pointer that turns null instead of a plain reference.
        SafeWindow safe (&w);
        dialogs.question (TRANS ("Set up your Scarlett?"), QvnDefaultSetup::questionText(), TRANS ("Set it up"),
                          TRANS ("Cancel"), [safe] (int result)
        {
            auto* self = setupOf (safe);
            if (result != 1 || self == nullptr)
                return;

            juce::String reason;
            if (self->qvnApplyDefaultSetup (*safe, reason))
            {
                // Stops automaticSetupTick from setting up again. After a failure it stays unset,
                // so the timed setup may still try.
                self->defaultSetupSettled = true;
                self->dialogs.message (false, TRANS ("Your Scarlett is set up"), self->setupCardText, TRANS ("OK"), {});
            }
            else
            {
                self->dialogs.message (false, TRANS ("Set up my sound"), QvnDefaultSetup::noInterfaceText (reason),
                                       TRANS ("OK"), {});
            }
        });
        return;
    }

    const auto device = qvnGearDevice (w, true);
    if (device.isEmpty())
    {
        dialogs.message (false, TRANS ("Set up my sound"), QvnDefaultSetup::noInterfaceText (""), TRANS ("OK"), {});
        return;
    }

    qvnGearSetupAsk (w, device);
}

void QvnGuidedSetup::qvnGearSetupAsk (Window& w, const juce::String& deviceName)
{
    // The last play list: a room link's, or the rows the player ticked in My instruments.
    const auto lastPlays = setting (w, "qvnLastPlays");
    // A list can be known and still be empty: "+" alone gives no rows but counts as a list, while
    // an empty setting means none was ever given.
    const bool listKnown = lastPlays.isNotEmpty();
    const bool fromProfile = setting (w, "qvnPlaysChosen").isEmpty();
    const int plus = lastPlays.indexOfChar ('+');
    // The rows follow the first plus sign, so "+A,B" gives A and B.
    auto rows = juce::StringArray::fromTokens (plus >= 0 ? lastPlays.substring (plus + 1) : juce::String(), ",", "");
    rows.removeEmptyStrings (true);
    const auto otherIs = setting (w, "qvnOtherIs");
    rows = QvnDefaultSetup::replaceOther (rows, otherIs);
    // Asked only while Other is still in the list and no earlier answer is stored to replace it.
    const bool askOther = rows.contains ("Other") && otherIs.isEmpty();

    auto gear = qvnGearFor (w, deviceName);
    // The dialog here does not offer keeping one's own rows, so a stored "own" is treated like no
    // answer and a guess is preselected.
    if (gear == Gear::none || gear == Gear::own)
        gear = QvnDefaultSetup::gearGuess (deviceName);

    ChoiceDialog dialog;
    dialog.title = TRANS ("Set up your sound?");
    dialog.body = TRANS ("The jam app sets your inputs for what's plugged in.\n\nThis replaces the inputs you have now.");
    dialog.boxes.push_back ({ "qvngear", TRANS ("What's plugged in?"), QvnDefaultSetup::gearChoices (false),
                              gearPosition (gear), {} });
    if (askOther)
    {
        juce::StringArray plays;
        for (const auto& choice : QvnDefaultSetup::playChoices())
            plays.add (choice.shown);
        dialog.boxes.push_back ({ "qvnother", TRANS ("Your profile says Other. What do you play?"), plays, -1,
                                  TRANS ("Pick what you play") });
    }
    dialog.okButton = TRANS ("Set it up");
    dialog.cancelButton = TRANS ("Cancel");

    SafeWindow safe (&w);
    dialogs.choices (dialog, [safe, deviceName, rows, listKnown, fromProfile] (int result, std::map<juce::String, int> selected)
    {
        auto* self = setupOf (safe);
        if (result == 0 || self == nullptr)
            return;

        const auto position = [&selected] (const char* name)
        {
            const auto found = selected.find (name);
            // -1 stands for a box that was not shown as well as one left without a pick, so a
            // missing "qvnother" box leaves the rows as they are.
            return found != selected.end() ? found->second : -1;
        };
        const int gearAt = position ("qvngear");
        const int otherAt = position ("qvnother");

        // The device changed since the question was asked: the answer is about another one.
        if (self->qvnGearDevice (*safe, true) != deviceName || gearAt < 0 || gearAt > 3)
            return;

        // Position 0 is gear value 1, since 0 is kept for Gear::none. The kind is stored before it
        // is applied, so a later room link need not ask about this device again.
        const auto kind = (Gear) (gearAt + 1);
        store (*safe, QvnDefaultSetup::gearKey (deviceName), QvnDefaultSetup::gearToString (kind));

        auto answerRows = rows;
        if (otherAt >= 0)
        {
            const auto& choices = QvnDefaultSetup::playChoices();
            // A position past the end of the choices stores an empty value, which leaves the
            // question open for the next time.
            const juce::String value = otherAt < (int) choices.size() ? juce::String (choices[(size_t) otherAt].row) : juce::String();
            store (*safe, "qvnOtherIs", value);
            answerRows = QvnDefaultSetup::replaceOther (answerRows, value);
        }

        // Must have the same form as the key built in the join, because qvnGearRowsDue compares
        // the two as text; another form would make the rows look due again.
        const auto setupKey = QvnDefaultSetup::gearToString (kind) + "|"
                            + (listKnown ? "+" + answerRows.joinIntoString (",") : juce::String ("?"));
        self->qvnApplyGear (*safe, deviceName, gearAt + 1, answerRows, listKnown, setupKey, fromProfile);
        self->dialogs.message (false, TRANS ("Your sound is set up"), self->setupCardText, TRANS ("OK"), {});
    });
}

//==============================================================================
void QvnGuidedSetup::automaticSetupTick (Window& w)
{
    if (defaultSetupSettled || ! w.isSetupDoneHook || ! w.markSetupDoneHook || ! w.deviceManagerHook)
        return;

    // The first attempt comes on the third tick, then every fifth.
    if (++defaultSetupTick < defaultSetupNextTick)
        return;
    // Set before the checks below, so a tick that finds no interface or an open join question just
    // waits five more. An attempt on tick 3 makes the next one tick 8.
    defaultSetupNextTick = defaultSetupTick + 5;

    if (w.isSetupDoneHook())
    {
        defaultSetupSettled = true;
        return;
    }

    auto* dm = deviceManager (w);
    // Nothing is settled here, so the setup is still tried later. An open join question may run
    // the default setup itself once it is answered, and both must not happen at once.
    if (dm == nullptr || hasRemotePeer (w) || w.joinQuestionOpen)
        return;

    const bool interface = QvnDefaultSetup::alreadyOnInterface (dm->getCurrentAudioDevice())
                        || QvnDefaultSetup::interfacePresent (*dm);
    if (! interface)
        return;

    // Named rows are the player's: they are kept, and the first run counts as done.
    if (QvnDefaultSetup::hasOwnInputs (w.processor))
    {
        w.markSetupDoneHook();
        if (w.saveAppStateHook)
            w.saveAppStateHook();
        defaultSetupSettled = true;
        return;
    }

    juce::String reason;
    // No question comes first, as the checks above made sure that there are no named rows to lose;
    // the player is told afterwards.
    if (qvnApplyDefaultSetup (w, reason))
    {
        defaultSetupSettled = true;
        dialogs.message (false, TRANS ("Your Scarlett is set up"), setupCardText, TRANS ("OK"), {});
        return;
    }

    // Tried again after half a minute, three times at most; the failure is not shown.
    if (++defaultSetupFailures >= 3)
        defaultSetupSettled = true;
    else
        defaultSetupNextTick = defaultSetupTick + 30;
}
