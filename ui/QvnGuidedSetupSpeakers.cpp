// QvnGuidedSetup: the speakers rule, the output watch, the computer's-own fallback and its undo,
// and switching the Vocals row on.
//
// The speakers mute is the window's own exactly while "qvnSpeakersMuted" is "1": set when it
// mutes for speakers, cleared when it lifts that mute or when the player unmutes by hand. A mute
// the player set is never lifted here.
//
// The fallback opens the default devices of the device manager's first device type: the holder
// lists JACK first while a JACK server runs, else ALSA, so that is the computer's own sound. It
// opens them at the devices' own rate and buffer size and not as the player's choice, so the
// player's saved device is tried again at the next start.
//
// Threads: message thread only (the window's timer, its engine events, the join answer).
#include "QvnGuidedSetup.h"

#include "AudioDeviceStartLock.h"

#include "VelorinPluginEditor.h"
#include "VelorinPluginProcessor.h"

namespace
{
bool hasMainInputMute (VelorinAudioProcessorEditor& w)
{
    return w.processor.getValueTreeState().getParameter (VelorinAudioProcessor::paramMainInMute) != nullptr;
}

// Rows the engine can hold: the fallback and its undo never reach beyond them.
int reachableRows (VelorinAudioProcessorEditor& w)
{
    return juce::jmin (w.processor.getInputGroupCount(), (int) VelorinAudioProcessor::maxInputGroups);
}
} // namespace

//==============================================================================
void QvnGuidedSetup::qvnSpeakersAtJoin (Window& w, bool force)
{
    auto* dm = deviceManager (w);
    if (dm == nullptr || dm->getCurrentAudioDevice() == nullptr || ! hasMainInputMute (w))
        return;

    const auto output = dm->getAudioDeviceSetup().outputDeviceName;
    const bool muted = mainInputMuted (w);
    const bool remembered = setting (w, QvnDefaultSetup::speakersMutedKey) == "1";
    const auto act = QvnDefaultSetup::speakersAct (output, force, speakersOutputName, muted, remembered);

    if (QvnDefaultSetup::isComputerSpeakers (output))
    {
        if (! act.mute && ! act.notify)
            return;

        if (act.mute)
        {
            setMainInputMuted (w, true);
            store (w, QvnDefaultSetup::speakersMutedKey, "1");
        }

        speakersOutputName = output;

        if (act.notify && ! speakersPromptShowing && dialogs.message)
        {
            speakersPromptShowing = true;

            // Reached through the window, so a message closed after either is gone does nothing.
            juce::Component::SafePointer<Window> window (&w);
            dialogs.message (true, TRANS ("Put headphones on, then unmute"),
                             TRANS ("You're in the room, and your mic is muted for now: this computer is playing the band "
                                    "through its own speakers, and through speakers the band would hear themselves echo "
                                    "back.\n\nPut headphones on, then press MUTE at the top, beside INPUT MIXER. The band "
                                    "hears you from then on."),
                             TRANS ("OK"),
                             [window]
                             {
                                 if (window == nullptr)
                                     return;
                                 if (auto* setup = dynamic_cast<QvnGuidedSetup*> (window->guidedSetup.get()))
                                     setup->speakersPromptShowing = false;
                             });
        }
        return;
    }

    if (act.forget)
        store (w, QvnDefaultSetup::speakersMutedKey, "");
    if (act.unmute)
        setMainInputMuted (w, false);
}

//==============================================================================
void QvnGuidedSetup::deviceGuardTick (Window& w)
{
    auto* dm = deviceManager (w);
    if (dm == nullptr)
        return;

    if (dm->getCurrentAudioDevice() == nullptr)
    {
        // The third tick in a row without a device, then every 13th while the attempts fail.
        if (noDeviceTicks++ >= 2)
        {
            noDeviceTicks = -10;
            openComputersOwnDevices (w);
        }
        return;
    }

    noDeviceTicks = 0;

    const auto output = dm->getAudioDeviceSetup().outputDeviceName;

    if (output != lastOutputName)
    {
        const bool seen = outputNameSeen;
        lastOutputName = output;
        outputNameSeen = true;

        // A switch to speakers during a room mutes and asks; the first output seen outside a
        // room lifts a remembered mute when it is not speakers.
        if (QvnDefaultSetup::isComputerSpeakers (output))
        {
            if (seen && w.wasConnectedInGroup())
                qvnSpeakersAtJoin (w, true);
        }
        else if (! seen && ! w.wasConnectedInGroup())
        {
            qvnSpeakersAtJoin (w, false);
        }
    }
    else if (w.getAppSettingHook && w.setAppSettingHook)
    {
        // The player pressed MUTE off by hand: the mute is no longer the window's to lift.
        if (setting (w, QvnDefaultSetup::speakersMutedKey) == "1" && hasMainInputMute (w) && ! mainInputMuted (w))
            store (w, QvnDefaultSetup::speakersMutedKey, "");
    }

    undoOwnRowChanges (w);
}

//==============================================================================
void QvnGuidedSetup::openComputersOwnDevices (Window& w)
{
    auto* dm = deviceManager (w);
    if (dm == nullptr)
        return;

    // Creates and scans the types when they never were.
    const auto& types = dm->getAvailableDeviceTypes();
    auto* type = types.isEmpty() ? nullptr : types.getFirst();
    if (type == nullptr)
        return;

    const auto outputs = type->getDeviceNames (false);
    if (outputs.isEmpty())
        return;
    const auto inputs = type->getDeviceNames (true);

    const auto outputName = outputs[juce::jmax (0, type->getDefaultDeviceIndex (false))];
    const auto inputName = inputs.isEmpty() ? juce::String() : inputs[juce::jmax (0, type->getDefaultDeviceIndex (true))];

    // Opening devices takes the user's audio start lock, as the holder's start does: two
    // processes opening or closing JACK clients at one moment can deadlock inside libjack.
    // Held only while the devices change, never across the row changes or the message.
    {
        const AudioDeviceStartLock oneAtATime;
        if (dm->getCurrentAudioDeviceType() != type->getTypeName())
            dm->setCurrentAudioDeviceType (type->getTypeName(), false);

        auto setup = dm->getAudioDeviceSetup();
        setup.outputDeviceName = outputName;
        setup.inputDeviceName = inputName;
        setup.sampleRate = 0;
        setup.bufferSize = 0;
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;

        if (dm->setAudioDeviceSetup (setup, false).isNotEmpty() || dm->getCurrentAudioDevice() == nullptr)
            return;
    }

    const auto opened = dm->getAudioDeviceSetup();

    noDeviceTicks = 0;
    ownDeviceOpened = true;
    ownDeviceInputName = qvnInputDeviceName (w);
    lastOutputName = opened.outputDeviceName;
    outputNameSeen = true;

    int kind = 0;
    if (hasMainInputMute (w) && QvnDefaultSetup::isComputerSpeakers (opened.outputDeviceName))
    {
        if (! mainInputMuted (w))
        {
            setMainInputMuted (w, true);
            store (w, QvnDefaultSetup::speakersMutedKey, "1");
        }
        speakersOutputName = opened.outputDeviceName;
        kind = w.wasConnectedInGroup() ? 2 : 1;
    }

    // Only the first row (Vocals) plays on the computer's own mic.
    juce::StringArray mutedRows;
    const int rows = reachableRows (w);
    for (int i = 1; i < rows; ++i)
    {
        if (! w.processor.getInputGroupMuted (i))
        {
            w.processor.setInputGroupMuted (i, true);
            mutedRows.add (juce::String (i));
        }
    }

    bool firstRowUnmuted = false;
    if (rows > 0 && w.processor.getInputGroupMuted (0))
    {
        w.processor.setInputGroupMuted (0, false);
        firstRowUnmuted = true;
    }

    if (w.setAppSettingHook && (! mutedRows.isEmpty() || firstRowUnmuted))
    {
        if (! mutedRows.isEmpty())
        {
            const auto before = setting (w, "qvnOwnMutedRows");
            store (w, "qvnOwnMutedRows", (before.isNotEmpty() ? before + "," : juce::String()) + mutedRows.joinIntoString (","));
        }
        if (firstRowUnmuted)
            store (w, "qvnOwnUnmutedRows", "0");
        store (w, "qvnOwnInput", opened.inputDeviceName);
    }

    refreshWindow (w);
    w.resized();

    if ((kind != 0 || ! ownDeviceMessageShown) && dialogs.message)
        dialogs.message (kind != 0, TRANS ("Using this computer's mic and speakers"),
                         juce::translate (QvnDefaultSetup::computerOwnText (kind)), TRANS ("OK"), nullptr);
    ownDeviceMessageShown = true;
}

void QvnGuidedSetup::undoOwnRowChanges (Window& w)
{
    if (ownRowsChecked || ownDeviceOpened || ! w.getAppSettingHook || ! w.setAppSettingHook)
        return;
    ownRowsChecked = true;

    auto* dm = deviceManager (w);
    if (dm == nullptr)
        return;

    const auto mutedRows = setting (w, "qvnOwnMutedRows");
    const auto unmutedRows = setting (w, "qvnOwnUnmutedRows");
    if (mutedRows.isEmpty() && unmutedRows.isEmpty())
        return;

    // Still on the computer's own mic: its row changes still hold.
    if (dm->getAudioDeviceSetup().inputDeviceName == setting (w, "qvnOwnInput"))
        return;

    const int rows = reachableRows (w);
    for (const auto& entry : juce::StringArray::fromTokens (mutedRows, ",", ""))
    {
        const int row = leadingNumber (entry.trimStart());
        if (row >= 1 && row < rows)
            w.processor.setInputGroupMuted (row, false);
    }

    if (unmutedRows == "0" && w.processor.getInputGroupCount() > 0)
        w.processor.setInputGroupMuted (0, true);

    qvnForgetOwnRows (w);
    if (w.inputMixerView != nullptr)
        w.inputMixerView->rebuildChannelViews (true);
    w.updateState (true);
}

//==============================================================================
bool QvnGuidedSetup::qvnVocalsOnDue (Window& w)
{
    auto* device = openDevice (w);
    if (! w.getAppSettingHook || device == nullptr || w.processor.getNumberRemotePeers() > 0)
        return false;

    if (! QvnDefaultSetup::isSupportedInterfaceName (device->getName()))
        return false;

    if (! rowsStillMade (w) || setting (w, "qvnPlaysApplied").isNotEmpty())
        return false;

    const int rows = w.processor.getInputGroupCount();
    if (rows < 1 || w.processor.getInputGroupName (0) != "Vocals")
        return false;

    for (int i = 0; i < rows; ++i)
        if (! w.processor.getInputGroupMuted (i))
            return false;

    return true;
}

void QvnGuidedSetup::qvnVocalsOn (Window& w)
{
    if (w.processor.getInputGroupCount() > 0)
        w.processor.setInputGroupMuted (0, false);

    if (openDevice (w) != nullptr)
        setupCardText = QvnDefaultSetup::cardText (openDevicePlan (w), QvnDefaultSetup::noListRowsText (true), false);

    if (w.inputMixerView != nullptr)
        w.inputMixerView->rebuildChannelViews (true);
    w.updateState (true);
    if (w.saveAppStateHook)
        w.saveAppStateHook();
}
