// The main window's commands (menus and keys), its key shortcuts and its own key handling:
// push to talk, Escape on the connect panel, the soundboard hotkeys.
#include "VelorinPluginEditor.h"

namespace
{
/** When a command can be run. */
enum class Enabled
{
    always,
    fileLoaded,
    notInGroup,
    inGroup
};

/** A default key: key code and modifier flags. */
struct DefaultKey
{
    int code = 0;
    int modifiers = 0;
};

constexpr int command = juce::ModifierKeys::commandModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

struct CommandEntry
{
    juce::CommandID id;
    const char* name;
    const char* description;   ///< nullptr: the same as the name
    Enabled enabled;
    DefaultKey keys[2];        ///< code 0: none; the first is the one menus show
};

/** The window's commands in the order they are registered. */
const CommandEntry commandTable[] = {
    { 1, "Mute All Input", "Toggle Mute all input", Enabled::always, { { 'M', 0 }, { 'M', command } } },
    { 2, "Mute All Users", "Toggle Mute all users", Enabled::always, { { 'U', command } } },
    { 3, "Play/Pause", "Toggle file playback", Enabled::fileLoaded, { { juce::KeyPress::spaceKey, 0 }, { 'P', command } } },
    { 4, "Loop", "Toggle file looping", Enabled::fileLoaded, { { 'L', alt } } },
    { 5, "Trim to New", "Trim file from selection to new file", Enabled::fileLoaded, { { 'T', command } } },
    { 6, "Close Audio File", "Close audio file", Enabled::fileLoaded, { { 'W', command } } },
    { 10, "Reveal Audio File", "Reveal audio file", Enabled::fileLoaded, { { 'E', command } } },
    { 7, "Connect", nullptr, Enabled::notInGroup, { { 'N', command } } },
    { 8, "Disconnect", nullptr, Enabled::inGroup, { { 'D', command } } },
    { 11, "Show Options", nullptr, Enabled::always, { { ',', command } } },
    { 12, "Open Audio File...", "Open Audio file", Enabled::always, { { 'O', command } } },
    { 13, "Record", "Toggle Record", Enabled::always, { { 'R', command } } },
    { 15, "Load Setup...", "Load Setup file", Enabled::always, { { 'L', command } } },
    { 16, "Save Setup...", "Save Setup file", Enabled::always, { { 'S', command } } },
    { 17, "Show/Hide Chat", "Show or hide chat area", Enabled::always, { { 'Y', command } } },
    { 18, "Show/Hide Soundboard", "Show or hide soundboard panel", Enabled::always, { { 'G', command } } },
    { 19, "Return To Start", "Return to start of file", Enabled::fileLoaded, { { '0', 0 }, { '0', command } } },
    { 20, "Show File Menu", nullptr, Enabled::always, { { 'F', alt } } },
    { 21, "Show Transport Menu", nullptr, Enabled::always, { { 'T', alt } } },
    { 22, "Show View Menu", nullptr, Enabled::always, { { 'V', alt } } },
    { 24, "Show Group Menu", nullptr, Enabled::always, { { 'G', alt } } },
    { 23, "Show Connect Menu", nullptr, Enabled::always, { { 'C', alt } } },
    { 25, "Toggle Full Info View", nullptr, Enabled::always, { { 'I', command } } },
    { 26, "Stop All Soundboard Playback", nullptr, Enabled::always, { { 'K', command } } },
    { 27, "Enable/Disable Monitor Delay", nullptr, Enabled::always, { { 'B', command } } },
    { 28, "Copy Group Link", nullptr, Enabled::inGroup, { { 'C', command | alt } } },
    { 29, "Group Latency Match...", nullptr, Enabled::inGroup, { { 'L', command | alt } } },
    { 31, "Suggest New Group...", nullptr, Enabled::inGroup, { { 'S', command | alt } } },
    { 32, "Reset All Jitter Buffers", nullptr, Enabled::inGroup, { { 'J', command } } },
};

const CommandEntry* findCommand (juce::CommandID id)
{
    for (const auto& entry : commandTable)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

/** The sample index that a number key names (1 to 9 on the main keyboard or the number pad:
    0 to 8), or -1. */
int numberKeyIndex (int keyCode)
{
    if (keyCode >= '1' && keyCode <= '9')
        return keyCode - '1';

    const int numberPad[] = { juce::KeyPress::numberPad1, juce::KeyPress::numberPad2, juce::KeyPress::numberPad3,
                              juce::KeyPress::numberPad4, juce::KeyPress::numberPad5, juce::KeyPress::numberPad6,
                              juce::KeyPress::numberPad7, juce::KeyPress::numberPad8, juce::KeyPress::numberPad9 };
    for (int i = 0; i < 9; ++i)
        if (keyCode == numberPad[i])
            return i;

    return -1;
}

bool pushToTalkKeyHeld()
{
    return juce::KeyPress::isKeyCurrentlyDown ('T') || juce::KeyPress::isKeyCurrentlyDown ('t');
}

/** Inverts a toggle as a click would: its click listeners and its attachment follow. */
void flip (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::sendNotification);
}
} // namespace

//==============================================================================
void VelorinAudioProcessorEditor::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& entry : commandTable)
        commands.add (entry.id);
}

void VelorinAudioProcessorEditor::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto* entry = findCommand (commandID);

    if (entry == nullptr)
        return;

    // The window's own copies of the state, never the engine's.
    bool enabled = true;
    switch (entry->enabled)
    {
        case Enabled::always: break;
        case Enabled::fileLoaded: enabled = currentFileUrl.getFileName().isNotEmpty(); break;
        case Enabled::notInGroup: enabled = ! wasConnectedInGroup(); break;
        case Enabled::inGroup: enabled = wasConnectedInGroup(); break;
    }

    const auto name = TRANS (entry->name);
    result.setInfo (name, entry->description != nullptr ? TRANS (entry->description) : name, TRANS ("Popup"), 0);
    result.setActive (enabled);

    if (processor.getDisableKeyShortcuts())
        return;

    for (const auto& key : entry->keys)
        if (key.code != 0)
            result.addDefaultKeypress (key.code, juce::ModifierKeys (key.modifiers));
}

bool VelorinAudioProcessorEditor::perform (const InvocationInfo& info)
{
    const bool inGroup = wasConnectedInGroup();

    switch (info.commandID)
    {
        case 1: flip (*sendMuteButton); break;
        case 2: flip (*recvMuteButton); break;

        case 13: flip (*recordButton); break;   // a click: the button's action follows

        case 3: if (playButton->isVisible()) flip (*playButton); break;
        case 4: if (loopButton->isVisible()) flip (*loopButton); break;
        case 5:
            trimCurrentAudioFile (false, waveformView->selectionStart, waveformView->selectionEnd - waveformView->selectionStart);
            break;
        case 6: if (dismissFileButton->isVisible()) buttonClicked (dismissFileButton.get()); break;
        case 10: revealCurrentFileOrRecordingFolder(); break;
        case 12: openFileBrowser(); break;
        case 19: buttonClicked (skipBackButton.get()); break;

        case 7: if (! inGroup) buttonClicked (connectButton.get()); break;
        case 8: if (inGroup) buttonClicked (connectButton.get()); break;
        case 11: buttonClicked (settingsButton.get()); break;

        // Setup files belong to the application; the plug-in only consumes their keys.
        case 15: if (runsAsApplication()) showLoadSettingsPreset(); break;
        case 16: if (runsAsApplication()) showSaveSettingsPreset(); break;

        // The in-window menu bar's menus: File, Transport, View, Connect, Group.
        case 20: showMenuBarMenu (0); break;
        case 21: showMenuBarMenu (3); break;
        case 22: showMenuBarMenu (4); break;
        case 23: showMenuBarMenu (1); break;
        case 24: showMenuBarMenu (2); break;

        case 17:
            // Unlike the chat button, the command leaves the soundboard panel as it is.
            showChatPanel (! chatView->isVisible());
            resized();
            break;

        case 18:
            // Unlike the soundboard button, the command leaves the chat panel as it is.
            if (soundboardView->isVisible())
                soundboardView->setVisible (false);
            else
            {
                widenForSidePanel (soundboardView->getWidth(), soundboardToggledByUser, soundboardWidenedWindow,
                                   soundboardWidenedBy);
                soundboardView->setVisible (true);
            }
            soundboardView->resized();
            resized();
            break;

        case 25:
            buttonClicked (processor.getPeerDisplayMode() == 1 ? detailedViewButton.get() : minimalViewButton.get());
            break;

        case 26: soundboardView->stopAllSamples(); break;
        case 27: inputMixerView->toggleAllMonitorDelay(); break;

        case 28:
            if (connectView->copyInfoToClipboard (true, nullptr))
                showPopTip (TRANS ("Copied group connection info to clipboard for you to share with others"), 3000,
                            groupMenuButton.get());
            break;

        case 29: showLatencyMatchView(); break;
        case 31: showSuggestGroupView(); break;
        case 32: resetJitterBufferForAll(); break;

        default: return false;
    }

    return true;
}

//==============================================================================
void VelorinAudioProcessorEditor::updateUseKeybindings()
{
    auto* mappings = commandManager.getKeyMappings();

    // Every command goes, and with them every key; a status update is scheduled.
    commandManager.clearCommands();

    commandManager.registerAllCommandsForTarget (this);
    if (runsAsApplication())
        commandManager.registerAllCommandsForTarget (juce::JUCEApplication::getInstance());

    // The keys the commands give now: none while shortcuts are off (the application's Quit
    // gives its key whatever the option says: it goes too, so that no menu shows one).
    mappings->resetToDefaultMappings();
    if (processor.getDisableKeyShortcuts())
        mappings->clearAllKeyPresses();

    removeKeyListener (mappings);
    if (! processor.getDisableKeyShortcuts())
        addKeyListener (mappings);
}

//==============================================================================
bool VelorinAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Push to talk: while T is held, every press belongs to the talk. A chord with the command
    // or Alt key is a shortcut's (Trim to New, the transport menu), even a disabled one: it
    // never starts a talk.
    const auto modifiers = key.getModifiers();
    if (! processor.getDisableKeyShortcuts() && pushToTalkKeyHeld())
    {
        if (pushToTalkKeyActive)
            return true;

        if (! modifiers.isCommandDown() && ! modifiers.isAltDown())
        {
            beginPushToTalk (true);

            // Only a window with the keyboard focus hears when focus goes, and with it the key.
            if (! hasKeyboardFocus (true))
                grabKeyboardFocus();
            return true;
        }
    }

    // Escape closes the connect panel, except while one of its fields is being typed in.
    if (key == juce::KeyPress::escapeKey && connectView->isVisible())
    {
        auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        if (focused == nullptr || ! connectView->getTextFields().contains (focused))
            connectView->setVisible (false);
        return true;
    }

    // The soundboard's hotkeys, plain keys only.
    if (! soundboardView->isVisible() || soundboardView->hotkeysMuted())
        return false;

    const int selected = soundboardView->getSelectedSoundboardIndex();
    if (selected < 0 || selected >= soundboardView->getNumberOfSoundboards())
        return false;

    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return false;

    // Every sample with the key as its own hotkey plays, in order.
    const int code = SoundboardViewBase::foldHotkey (key.getKeyCode());
    const auto hotkeys = soundboardView->getSelectedSoundboardHotkeys();
    bool matched = false;

    for (size_t i = 0; i < hotkeys.size(); ++i)
    {
        if (hotkeys[i] >= 0 && SoundboardViewBase::foldHotkey (hotkeys[i]) == code)
        {
            soundboardView->triggerSampleAtIndex ((int) i);
            matched = true;
        }
    }

    if (matched)
        return true;

    // Else the number keys name the first nine samples, where the soundboard allows it.
    if (soundboardView->hotkeysAllowNumeric())
        if (const int index = numberKeyIndex (key.getKeyCode()); index >= 0)
            return soundboardView->triggerSampleAtIndex (index);

    return false;
}

bool VelorinAudioProcessorEditor::keyStateChanged (bool)
{
    if (pushToTalkKeyHeld())
        return true;

    // T let go: the talk ends, whatever the shortcut option says now.
    if (pushToTalkKeyActive)
    {
        endPushToTalk (true);
        return true;
    }

    return false;
}

void VelorinAudioProcessorEditor::focusLost (FocusChangeType)
{
    if (pushToTalkKeyActive && ! hasKeyboardFocus (true))
        endPushToTalk (true);
}

void VelorinAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType)
{
    if (pushToTalkKeyActive && ! hasKeyboardFocus (true))
        endPushToTalk (true);
}

//==============================================================================
namespace
{
bool parameterOn (VelorinAudioProcessor& engine, const juce::String& id)
{
    auto* parameter = engine.getValueTreeState().getParameter (id);
    return parameter != nullptr && parameter->getValue() > 0.0f;
}

/** A parameter set as a user's change: its listeners and the host are told. */
void setParameter (VelorinAudioProcessor& engine, const juce::String& id, bool on)
{
    if (auto* parameter = engine.getValueTreeState().getParameter (id))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}
} // namespace

// The button and the key make one talk: the first part to start remembers the send mute, the
// last to end puts it back, however the two interleave.
void VelorinAudioProcessorEditor::beginPushToTalk (bool fromKey)
{
    bool& part = fromKey ? pushToTalkKeyActive : pushToTalkButtonActive;

    if (part)
        return;

    if (! pushToTalkKeyActive && ! pushToTalkButtonActive)
        pushToTalkSavedSendMute = parameterOn (processor, "mastsendmute");

    part = true;
    setParameter (processor, "mastrecvmute", true);
    setParameter (processor, "mastsendmute", false);
}

void VelorinAudioProcessorEditor::endPushToTalk (bool fromKey)
{
    bool& part = fromKey ? pushToTalkKeyActive : pushToTalkButtonActive;

    if (! part)
        return;

    part = false;

    if (pushToTalkKeyActive || pushToTalkButtonActive)
        return;

    setParameter (processor, "mastsendmute", pushToTalkSavedSendMute);
    setParameter (processor, "mastrecvmute", false);
}
