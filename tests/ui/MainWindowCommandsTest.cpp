// The main window's commands and keys: the command table (names, descriptions, keys, enabled
// states from the window's copies of the group and the file), shortcuts switched off by the
// engine's option, and, on the X server with real key events, the shortcuts, push to talk by
// holding T (also interleaved with the push-to-talk button, and ended when the window loses the
// focus or goes), Escape on the connect panel and the soundboard hotkeys.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace {

using P = VelorinAudioProcessor;

/** One key press in xdotool's names, leaving the modifier and lock state as it is (Num Lock
    for the number pad, a T held for push to talk). */
bool xdotoolKey (const juce::String& name)
{
    // The name goes to xdotool as one argument, so a chord such as shift+2 is passed just like a
    // single key.
    return x11_input::xdotool ({ "key", name });
}

/** The main window, recording what reaches its own key handler and its click handler. */
struct WatchedWindow : VelorinAudioProcessorEditor
{
    using VelorinAudioProcessorEditor::VelorinAudioProcessorEditor;

    // The base handler runs first because its answer is half of the record. A press therefore
    // appears in keys after the window has acted on it, and a test that has waited for reached()
    // can check the effects straight away.
    bool keyPressed (const juce::KeyPress& key) override
    {
        const bool used = VelorinAudioProcessorEditor::keyPressed (key);
        keys.push_back ({ key, used });
        return used;
    }
    void buttonClicked (juce::Button* button) override
    {
        // Noted before the real handler runs, so the entry is there whatever the handler then
        // does.
        clicks.push_back (button);
        VelorinAudioProcessorEditor::buttonClicked (button);
    }

    /** Whether a press of the key reached keyPressed, and whether it was consumed there. */
    bool reached (const juce::KeyPress& key, bool* used = nullptr) const
    {
        // The search starts at the oldest entry, so the first matching press decides the answer. A
        // test that presses the same key twice has to clear keys in between to see the second
        // result. The comparison ignores a letter's case: a recorded M is found by asking for 'm'.
        for (const auto& [k, u] : keys)
            if (k == key)
            {
                // Without a match the caller's flag keeps its value, which is why the tests start
                // it at the opposite of what they expect.
                if (used != nullptr)
                    *used = u;
                return true;
            }
        return false;
    }

    // The presses in order of arrival, each with the window's answer to it. A press that a
    // shortcut consumed does not get this far and is missing here.
    std::vector<std::pair<juce::KeyPress, bool>> keys;
    // Borrowed pointers into the window, for comparing with its buttons. They mean nothing once
    // the window is gone.
    std::vector<juce::Button*> clicks;
};

// The order of the members matters: the engine is built from the home directory and with the port
// variable set, and the window from the engine and the neighbours. Destruction runs the other way,
// so a window that is still there goes before the engine it refers to.
struct MainWindowCommands : ::testing::Test
{
    TempHome home;
    // Has to stand before the engine, so that the variable is set while the engine is being built.
    // A test that needs the port asks the engine for it afterwards.
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    // Shared, so the fixture still reaches the recording panels after a window has gone, and a
    // test can build another window with the same factory.
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<P> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<WatchedWindow> window = std::make_unique<WatchedWindow> (*engine, neighbours);

    void TearDown() override
    {
        // The window goes while the engine is still alive, and the pump after it lets messages
        // that are already queued run before the engine goes too.
        window.reset();
        pumpMessages (20);
    }

    // Asks the window afresh on each call, so the answer reflects its state at that moment and not
    // what the command manager took in at registration.
    juce::ApplicationCommandInfo info (juce::CommandID id)
    {
        juce::ApplicationCommandInfo result (id);
        window->getCommandInfo (id, result);
        return result;
    }

    // The flags word holds several bits; the command counts as enabled when the isDisabled bit is
    // clear, whatever the others say.
    bool enabled (juce::CommandID id) { return (info (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }

    float param (const char* id) { return paramValue (*engine, id); }
};

// On Linux the framework's command modifier is Ctrl, so the keys in the table built with cmd are
// the ones the tests press as "ctrl+...".
constexpr int cmd = juce::ModifierKeys::commandModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// What one command is expected to report. The keys are compared position by position, so their
// order counts as well.
struct CommandRow
{
    int id;
    const char* name;
    const char* description;
    std::vector<juce::KeyPress> keys;
};

// The rows stand in the order the window registers them, which is not the order of the numbers: 10
// follows 6, and 23 comes after 24. A new command needs its row at the matching place, because one
// test compares the whole sequence.
const std::vector<CommandRow>& commandRows()
{
    using K = juce::KeyPress;
    // The third argument of a key with modifiers is its text character. Zero there matches
    // whatever character a real press carries, so the comparison rests on the key code and the
    // modifiers.
    static const std::vector<CommandRow> rows = {
        { 1, "Mute All Input", "Toggle Mute all input", { K ('M'), K ('M', cmd, 0) } },
        { 2, "Mute All Users", "Toggle Mute all users", { K ('U', cmd, 0) } },
        { 3, "Play/Pause", "Toggle file playback", { K (K::spaceKey), K ('P', cmd, 0) } },
        { 4, "Loop", "Toggle file looping", { K ('L', alt, 0) } },
        { 5, "Trim to New", "Trim file from selection to new file", { K ('T', cmd, 0) } },
        { 6, "Close Audio File", "Close audio file", { K ('W', cmd, 0) } },
        { 10, "Reveal Audio File", "Reveal audio file", { K ('E', cmd, 0) } },
        { 7, "Connect", "Connect", { K ('N', cmd, 0) } },
        { 8, "Disconnect", "Disconnect", { K ('D', cmd, 0) } },
        { 11, "Show Options", "Show Options", { K (',', cmd, 0) } },
        { 12, "Open Audio File...", "Open Audio file", { K ('O', cmd, 0) } },
        { 13, "Record", "Toggle Record", { K ('R', cmd, 0) } },
        { 15, "Load Setup...", "Load Setup file", { K ('L', cmd, 0) } },
        { 16, "Save Setup...", "Save Setup file", { K ('S', cmd, 0) } },
        { 17, "Show/Hide Chat", "Show or hide chat area", { K ('Y', cmd, 0) } },
        { 18, "Show/Hide Soundboard", "Show or hide soundboard panel", { K ('G', cmd, 0) } },
        { 19, "Return To Start", "Return to start of file", { K ('0'), K ('0', cmd, 0) } },
        { 20, "Show File Menu", "Show File Menu", { K ('F', alt, 0) } },
        { 21, "Show Transport Menu", "Show Transport Menu", { K ('T', alt, 0) } },
        { 22, "Show View Menu", "Show View Menu", { K ('V', alt, 0) } },
        { 24, "Show Group Menu", "Show Group Menu", { K ('G', alt, 0) } },
        { 23, "Show Connect Menu", "Show Connect Menu", { K ('C', alt, 0) } },
        { 25, "Toggle Full Info View", "Toggle Full Info View", { K ('I', cmd, 0) } },
        { 26, "Stop All Soundboard Playback", "Stop All Soundboard Playback", { K ('K', cmd, 0) } },
        { 27, "Enable/Disable Monitor Delay", "Enable/Disable Monitor Delay", { K ('B', cmd, 0) } },
        { 28, "Copy Group Link", "Copy Group Link", { K ('C', cmd | alt, 0) } },
        { 29, "Group Latency Match...", "Group Latency Match...", { K ('L', cmd | alt, 0) } },
        { 31, "Suggest New Group...", "Suggest New Group...", { K ('S', cmd | alt, 0) } },
        { 32, "Reset All Jitter Buffers", "Reset All Jitter Buffers", { K ('J', cmd, 0) } },
    };
    return rows;
}

/** A key press's code and modifiers, for comparing exactly (KeyPress ignores a letter's case). */
std::pair<int, int> exact (const juce::KeyPress& k)
{
    // For example 'm' and 'M' are equal as KeyPress objects, but here they give the codes 109 and
    // 77 and so differ.
    return { k.getKeyCode(), k.getModifiers().getRawFlags() };
}

// Checks the table from three sides: the list of identifiers, the record the window fills in for
// each, and the key mappings the manager made from them. Identifiers that the table leaves out are
// then tried as well.
TEST_F (MainWindowCommands, ListsTheTwentyNineCommandsWithTheirNamesDescriptionsAndKeys)
{
    juce::Array<juce::CommandID> ids;
    window->getAllCommands (ids);
    std::vector<int> expectedOrder;
    for (const auto& row : commandRows())
        expectedOrder.push_back (row.id);
    EXPECT_EQ (std::vector<int> (ids.begin(), ids.end()), expectedOrder) << "the registration order";

    // Gathers the keys of the whole table, so that a key given to two commands can be found after
    // the loop.
    std::vector<std::pair<int, int>> allKeys;
    for (const auto& row : commandRows())
    {
        SCOPED_TRACE (row.name);
        const auto i = info (row.id);
        EXPECT_EQ (i.shortName, row.name);
        EXPECT_EQ (i.description, row.description);
        EXPECT_EQ (i.categoryName, "Popup");
        // The disabled bit is masked out because a fresh window has no file and no group, so some
        // commands are rightly disabled here. Another bit that was set would still show.
        EXPECT_EQ (i.flags & ~juce::ApplicationCommandInfo::isDisabled, 0) << "no tick, no key-up or key-down calls";
        ASSERT_EQ (i.defaultKeypresses.size(), (int) row.keys.size());
        for (size_t k = 0; k < row.keys.size(); ++k)
        {
            EXPECT_EQ (exact (i.defaultKeypresses[(int) k]), exact (row.keys[k])) << "key " << k;
            // Raised to upper case because key comparison ignores case: 't' for one command and
            // 'T' for another would clash at run time although their codes differ.
            allKeys.push_back ({ juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) row.keys[k].getKeyCode()),
                                 row.keys[k].getModifiers().getRawFlags() });
        }

        // The manager maps exactly those keys to the command.
        const auto mapped = window->commandManager.getKeyMappings()->getKeyPressesAssignedToCommand (row.id);
        // The size is checked together with contains: the latter alone would let an extra key slip
        // through.
        ASSERT_EQ (mapped.size(), (int) row.keys.size());
        for (size_t k = 0; k < row.keys.size(); ++k)
            EXPECT_TRUE (mapped.contains (row.keys[k]));
    }
    // Sorting puts equal pairs side by side, where adjacent_find sees them. Ctrl+T of Trim to New
    // and Alt+T of the transport menu share a code but differ in the modifiers, so they do not
    // count as a pair.
    std::sort (allKeys.begin(), allKeys.end());
    EXPECT_EQ (std::adjacent_find (allKeys.begin(), allKeys.end()), allKeys.end()) << "two commands share a key";

    // Identifiers outside the table: the record stays as it was, and nothing is performed.
    for (const int id : { 0, 9, 14, 30, 33, -1 })
    {
        SCOPED_TRACE (id);
        juce::ApplicationCommandInfo untouched (id);
        // A marker that an unknown identifier must leave in place; if the window filled in the
        // record all the same, the text would change.
        untouched.shortName = "as it was";
        window->getCommandInfo (id, untouched);
        EXPECT_EQ (untouched.shortName, "as it was");
        EXPECT_TRUE (untouched.defaultKeypresses.isEmpty());
        EXPECT_FALSE (window->perform (juce::ApplicationCommandTarget::InvocationInfo (id)));
    }

    // Every command reaches this window first, whichever component has the focus.
    EXPECT_EQ (window->commandManager.getFirstCommandTarget (1), window.get());
    // 33 is not in the table and still leads to the window, so the target does not depend on which
    // command is asked for.
    EXPECT_EQ (window->commandManager.getFirstCommandTarget (33), window.get());
}

// The window's own fields are written directly, with no server and no audio file involved. That is
// enough because the enabled states are worked out from those fields whenever a record is asked
// for.
TEST_F (MainWindowCommands, EnabledStatesFollowTheWindowsCopiesOfTheGroupAndTheFile)
{
    // These six and the five group commands, with Connect and the seventeen in the loop further
    // down, make up the twenty-nine of the table. A new command belongs in one of these sets.
    const std::vector<int> fileCommands { 3, 4, 5, 6, 10, 19 };
    const std::vector<int> groupCommands { 8, 28, 29, 31, 32 };

    // The first three values go into the window; the last two are the conditions expected to
    // follow from them.
    struct Case
    {
        const char* what;
        bool connected;
        const char* group;
        const char* fileUrl;
        bool inGroup;
        bool fileLoaded;
    };
    const Case cases[] = {
        { "nothing", false, "", "", false, false },
        { "connected, no group", true, "", "", false, false },
        { "a group name left from before, not connected", false, "band", "", false, false },
        { "in a group", true, "band", "", true, false },
        { "a file", false, "", "file:///tmp/take%201.wav", false, true },
        { "a folder's address, no file name", false, "", "file:///tmp/takes/", false, false },
        { "a file while in a group", true, "band", "file:///tmp/a.flac", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        window->connectedToServer = c.connected;
        window->currentGroupName = c.group;
        window->currentFileUrl = juce::URL (juce::String (c.fileUrl));

        for (const int id : fileCommands)
            EXPECT_EQ (enabled (id), c.fileLoaded) << "command " << id;
        for (const int id : groupCommands)
            EXPECT_EQ (enabled (id), c.inGroup) << "command " << id;
        // Connect is the mirror image of the group commands: it stays enabled on a server without
        // a group, since there is still a group to join.
        EXPECT_EQ (enabled (7), ! c.inGroup) << "Connect";
        for (const int id : { 1, 2, 11, 12, 13, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27 })
            EXPECT_TRUE (enabled (id)) << "command " << id;
    }
}

// Runs commands through perform, without keys, and looks at what they set off: clicks that reach
// the window, parameters of the engine, counters of the neighbours, and the panels' visibility.
TEST_F (MainWindowCommands, CommandsActThroughTheWindowsButtonsAndPanels)
{
    auto& w = *window;
    // Clearing the clicks first means that each check sees just what its own command caused. The
    // value returned says that the command was recognised, not that it did something: Disconnect
    // outside a group returns true and clicks nothing.
    const auto run = [&] (int id)
    {
        w.clicks.clear();
        return w.perform (juce::ApplicationCommandTarget::InvocationInfo (id));
    };

    // Connect and Disconnect click the connect button only in their state.
    w.connectedToServer = false;
    w.currentGroupName = {};
    EXPECT_TRUE (run (8));
    EXPECT_TRUE (w.clicks.empty()) << "Disconnect outside a group";
    EXPECT_TRUE (run (7));
    EXPECT_EQ (w.clicks, std::vector<juce::Button*> { w.connectButton.get() });
    w.connectedToServer = true;
    // Together with the connection flag this makes the window count as in a group, so the two
    // commands swap roles: 7 now does nothing and 8 clicks.
    w.currentGroupName = "band";
    EXPECT_TRUE (run (7));
    EXPECT_TRUE (w.clicks.empty()) << "Connect in a group";
    EXPECT_TRUE (run (8));
    EXPECT_EQ (w.clicks, std::vector<juce::Button*> { w.connectButton.get() });

    EXPECT_TRUE (run (11));
    EXPECT_EQ (w.clicks, std::vector<juce::Button*> { w.settingsButton.get() });

    // Toggle Full Info View: the detailed view from the minimal one, else the minimal one.
    engine->setPeerDisplayMode (1);
    EXPECT_TRUE (run (25));
    EXPECT_EQ (w.clicks, std::vector<juce::Button*> { w.detailedViewButton.get() });
    // Set by hand, so the second half does not depend on what the click before it did to the mode.
    engine->setPeerDisplayMode (0);
    EXPECT_TRUE (run (25));
    EXPECT_EQ (w.clicks, std::vector<juce::Button*> { w.minimalViewButton.get() });

    // The two mutes flip their buttons as a click would: the parameters follow.
    ASSERT_EQ (param ("mastsendmute"), 0.0f);
    EXPECT_TRUE (run (1));
    EXPECT_EQ (param ("mastsendmute"), 1.0f);
    // The same command a second time brings the parameter from 1 back to 0, which shows a toggle
    // and not a one-way mute.
    EXPECT_TRUE (run (1));
    EXPECT_EQ (param ("mastsendmute"), 0.0f);
    EXPECT_TRUE (run (2));
    EXPECT_EQ (param ("mastrecvmute"), 1.0f);

    EXPECT_TRUE (run (26));
    EXPECT_EQ (neighbours->recordingSoundboard->stops, 1);
    EXPECT_TRUE (run (27));
    EXPECT_EQ (neighbours->inputMixer->monitorDelayToggles, 1);

    // The chat and soundboard commands leave the other panel open.
    w.setSize (1000, 600);
    // The chat is open before the soundboard command runs, so both panels are up together and
    // either one closing by mistake would be seen. The four commands then open the soundboard,
    // close the chat, reopen it and close the soundboard.
    w.chatView->setVisible (true);
    EXPECT_TRUE (run (18));
    EXPECT_TRUE (w.soundboardView->isVisible());
    EXPECT_TRUE (w.chatView->isVisible());
    EXPECT_TRUE (run (17));
    EXPECT_FALSE (w.chatView->isVisible());
    EXPECT_TRUE (w.soundboardView->isVisible());
    EXPECT_TRUE (run (17));
    EXPECT_TRUE (w.chatView->isVisible());
    EXPECT_TRUE (run (18));
    EXPECT_FALSE (w.soundboardView->isVisible());
    EXPECT_TRUE (w.chatView->isVisible());
}

// The expected widths are worked out from the display the test runs on, so they hold for whatever
// screen size the X server was started with.
TEST_F (MainWindowCommands, TheSoundboardCommandWidensTheWindowForThePanelWithinTheDisplay)
{
    auto& w = *window;
    ASSERT_TRUE (x11_input::showAndFocus (w));
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const int screen = display->userArea.getWidth();

    struct Case { int width; int opened; bool widened; };
    // On a display 1280 pixels wide the cases are: 730 grows by 300 to 1030; 1240 has 40 left and
    // becomes 1280; 1275 has 5 left and stays; 1380 is brought down to 1280. Just the first, which
    // gains the panel's full width, is marked as widened.
    const Case cases[] = {
        { screen - 550, screen - 250, true },   // room for the whole 300-pixel panel
        { screen - 40, screen, false },         // grows by what the display leaves
        { screen - 5, screen - 5, false },      // too little to change
        { screen + 100, screen, false },        // wider than the display: brought within it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // Both panels start hidden, so a case does not inherit the panel that the one before it
        // opened.
        w.soundboardView->setVisible (false);
        w.chatView->setVisible (false);
        engine->setLastSoundboardWidth (300);
        w.setSize (c.width, 600);
        // The panel gets the same 300 pixels as the width remembered by the engine, so the two
        // agree when the command runs.
        w.soundboardView->setSize (300, 600);
        pumpMessages (20);
        // The widths in the table are meant for the wide layout. A display too small to give it
        // ends the test here, before it can report misleading numbers.
        ASSERT_FALSE (w.narrowMode);

        EXPECT_TRUE (w.perform (juce::ApplicationCommandTarget::InvocationInfo (18)));
        EXPECT_TRUE (w.soundboardView->isVisible());
        EXPECT_EQ (w.getWidth(), c.opened);
        // The flag tells a full widening from a partial one: the window that grew by 40 pixels did
        // change its width but is not marked.
        EXPECT_EQ (w.soundboardWidenedWindow, c.widened);
        EXPECT_EQ (w.getHeight(), 600);
    }
}

// Follows the option off and on again, looking at the command records, the manager's mappings and
// real key presses in both states.
TEST_F (MainWindowCommands, ShortcutsSwitchedOffLeaveNoKeysAndBackOnGiveThemAgain)
{
    auto& w = *window;
    ASSERT_TRUE (x11_input::showAndFocus (w));
    auto* mappings = w.commandManager.getKeyMappings();

    // The option lives in the engine, and updateUseKeybindings makes the window take it up, so the
    // tests make the two calls as a pair.
    engine->setDisableKeyShortcuts (true);
    w.updateUseKeybindings();
    for (const auto& row : commandRows())
    {
        EXPECT_TRUE (info (row.id).defaultKeypresses.isEmpty()) << row.name;
        EXPECT_TRUE (mappings->getKeyPressesAssignedToCommand (row.id).isEmpty()) << row.name;
        // The commands have to stay registered with their keys gone, since they can still be run
        // by other means, as the perform call below does.
        EXPECT_NE (w.commandManager.getCommandForID (row.id), nullptr) << "still registered: " << row.name;
    }

    // M reaches the window's own handler and mutes nothing; holding T does not talk. Every
    // command still works when run.
    ASSERT_TRUE (x11_input::keys ({ "m" }));
    ASSERT_TRUE (pumpUntil ([&] { return w.reached (juce::KeyPress ('m')); }, 3000));
    EXPECT_EQ (param ("mastsendmute"), 0.0f);
    // Sending is muted first because a talk lifts the mute: if T did start one, the parameter
    // would drop to 0 and be noticed.
    setParam (*engine, "mastsendmute", 1.0f);
    ASSERT_TRUE (x11_input::keyDown ("t"));
    ASSERT_TRUE (pumpUntil ([&] { return w.reached (juce::KeyPress ('t')); }, 3000));
    // The press has arrived by now; this leaves time for a talk to start wrongly before the test
    // looks for one.
    pumpMessages (50);
    EXPECT_FALSE (w.pushToTalkKeyActive);
    EXPECT_EQ (param ("mastsendmute"), 1.0f);
    ASSERT_TRUE (x11_input::keyUp ("t"));
    pumpMessages (50);
    EXPECT_TRUE (w.perform (juce::ApplicationCommandTarget::InvocationInfo (1)));
    EXPECT_EQ (param ("mastsendmute"), 0.0f);

    // On again: the keys are back, and attached once.
    engine->setDisableKeyShortcuts (false);
    w.updateUseKeybindings();
    // The repeat is deliberate. A key attached twice would show in the sizes below, or flip the
    // mute twice in one press and leave it as it was.
    w.updateUseKeybindings();
    for (const auto& row : commandRows())
        EXPECT_EQ (mappings->getKeyPressesAssignedToCommand (row.id).size(), (int) row.keys.size()) << row.name;
    ASSERT_TRUE (x11_input::keys ({ "m" }));
    ASSERT_TRUE (pumpUntil ([&] { return param ("mastsendmute") == 1.0f; }, 3000)) << "M mutes sending again";
    ASSERT_TRUE (x11_input::keys ({ "m" }));
    ASSERT_TRUE (pumpUntil ([&] { return param ("mastsendmute") == 0.0f; }, 3000)) << "once per press: attached once";
}

//==============================================================================
TEST_F (MainWindowCommands, ShortcutKeysRunTheirCommandsAndDisabledOnesReachTheKeyHandler)
{
    auto& w = *window;
    // Real key events go to whichever window has the focus, so this one has to be on the screen
    // and focused before the first press.
    ASSERT_TRUE (x11_input::showAndFocus (w));

    // M and Ctrl+M mute and unmute sending; Ctrl+U receiving; none reaches the key handler.
    ASSERT_TRUE (x11_input::keys ({ "m" }));
    ASSERT_TRUE (pumpUntil ([&] { return param ("mastsendmute") == 1.0f; }, 3000));
    ASSERT_TRUE (x11_input::keys ({ "ctrl+m" }));
    ASSERT_TRUE (pumpUntil ([&] { return param ("mastsendmute") == 0.0f; }, 3000));
    ASSERT_TRUE (x11_input::keys ({ "ctrl+u" }));
    ASSERT_TRUE (pumpUntil ([&] { return param ("mastrecvmute") == 1.0f; }, 3000));
    // Waits a little longer, so that a press reaching the handler late would still be in the list
    // when it is checked.
    pumpMessages (50);
    EXPECT_TRUE (w.keys.empty()) << "a shortcut of an enabled command is consumed by it";

    // Really connected to a server, in no group: Ctrl+D (Disconnect) is disabled, so the press
    // goes on to the window's key handler, and nothing clicks the connect button.
    const int port = engine->getOvoServerPort();
    // The engine's own server is the one it joins, so the port it really got has to be known
    // before connecting to 127.0.0.1.
    ASSERT_GT (port, 0);
    ASSERT_TRUE (engine->connectToServer ("127.0.0.1", port, "ann", ""));
    ASSERT_TRUE (pumpUntil ([&] { return engine->isConnectedToServer(); }, 5000));
    // Brings the window's copies of the connection and the group up to date. The enabled states
    // come from those copies, so the key presses below would otherwise be judged by the earlier
    // state.
    w.updateState (false);
    ASSERT_TRUE (w.connectedToServer);
    ASSERT_FALSE (w.wasConnectedInGroup());

    w.clicks.clear();
    ASSERT_TRUE (x11_input::keys ({ "ctrl+d" }));
    ASSERT_TRUE (pumpUntil ([&] { return w.reached (juce::KeyPress ('d', cmd, 0)); }, 3000));
    // Starts as true, so the false expected below can come just from the recorded press.
    bool used = true;
    w.reached (juce::KeyPress ('d', cmd, 0), &used);
    EXPECT_FALSE (used);
    EXPECT_TRUE (w.clicks.empty());
    EXPECT_TRUE (engine->isConnectedToServer());

    // In the group: Ctrl+N (Connect) is the one that goes on, Ctrl+D clicks the connect button.
    engine->joinServerGroup ("band", "", false);
    ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentJoinedGroup() == "band"; }, 5000));
    w.updateState (false);
    ASSERT_TRUE (w.wasConnectedInGroup());
    // The Ctrl+D from before the group is still in the list and would make the last check of this
    // part fail.
    w.keys.clear();
    ASSERT_TRUE (x11_input::keys ({ "ctrl+n" }));
    ASSERT_TRUE (pumpUntil ([&] { return w.reached (juce::KeyPress ('n', cmd, 0)); }, 3000));
    EXPECT_TRUE (w.clicks.empty());
    ASSERT_TRUE (x11_input::keys ({ "ctrl+d" }));
    ASSERT_TRUE (pumpUntil ([&] { return ! w.clicks.empty(); }, 3000));
    EXPECT_EQ (w.clicks, std::vector<juce::Button*> { w.connectButton.get() });
    // The same chord that went on to the handler outside the group is now consumed by its command,
    // so it is absent from the list.
    EXPECT_FALSE (w.reached (juce::KeyPress ('d', cmd, 0)));

    engine->disconnectFromServer();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine->isConnectedToServer(); }, 5000));
}

//==============================================================================
/** The send and receive mutes before a talk. */
struct MuteCase
{
    bool send;
    bool recv;
};
// The four combinations of the two mutes, so neither result can depend on a lucky starting state.
const MuteCase muteCases[] = { { true, true }, { false, false }, { true, false }, { false, true } };

// Goes through a whole talk for each starting state with real press and release events. With send
// and receive both muted, for instance, the parameters go from 1 and 1 to 0 and 1 during the talk,
// and end at 1 and 0.
TEST_F (MainWindowCommands, HoldingTTalksAndLettingGoPutsTheSendMuteBack)
{
    auto& w = *window;
    ASSERT_TRUE (x11_input::showAndFocus (w));
    auto& board = *neighbours->recordingSoundboard;
    // With this hotkey, a selected soundboard and a visible panel, A would play the first sample
    // outside a talk. That it plays nothing below is therefore due to T being held.
    board.hotkeys = { 'A' };
    board.selected = 0;
    board.soundboards = 1;
    board.setVisible (true);

    for (const auto& c : muteCases)
    {
        SCOPED_TRACE (testing::Message() << "send " << c.send << " recv " << c.recv);
        setParam (*engine, "mastsendmute", c.send ? 1.0f : 0.0f);
        setParam (*engine, "mastrecvmute", c.recv ? 1.0f : 0.0f);

        ASSERT_TRUE (x11_input::keyDown ("t"));
        ASSERT_TRUE (pumpUntil ([&] { return w.pushToTalkKeyActive; }, 3000));
        EXPECT_EQ (param ("mastsendmute"), 0.0f) << "sending while T is held";
        EXPECT_EQ (param ("mastrecvmute"), 1.0f) << "the others muted while T is held";

        // Other plain keys while T is held are the talk's: a soundboard hotkey plays nothing.
        w.keys.clear();
        // Sent through xdotoolKey because the held T must stay down while A is pressed.
        ASSERT_TRUE (xdotoolKey ("a"));
        ASSERT_TRUE (pumpUntil ([&] { return w.reached (juce::KeyPress ('a')); }, 3000));
        EXPECT_TRUE (board.triggered.empty());
        EXPECT_TRUE (w.pushToTalkKeyActive);
        EXPECT_EQ (param ("mastsendmute"), 0.0f);

        ASSERT_TRUE (x11_input::keyUp ("t"));
        ASSERT_TRUE (pumpUntil ([&] { return ! w.pushToTalkKeyActive; }, 3000));
        EXPECT_EQ (param ("mastsendmute"), c.send ? 1.0f : 0.0f) << "the send mute as it was";
        // The two mutes are treated differently at the end: the send mute is restored, while the
        // receive mute is cleared even in the cases that started with it on.
        EXPECT_EQ (param ("mastrecvmute"), 0.0f) << "receiving again, whatever it was";
    }
}

// Losing the focus has to end the talk by itself, because the window does not get the key release
// that would normally do it.
TEST_F (MainWindowCommands, TheTalkEndsWhenTheWindowLosesTheFocusWhileTIsHeld)
{
    auto& w = *window;
    ASSERT_TRUE (x11_input::showAndFocus (w));
    // Starting muted makes the end of the talk visible: the parameter must come back to 1 without
    // T having been released.
    setParam (*engine, "mastsendmute", 1.0f);

    ASSERT_TRUE (x11_input::keyDown ("t"));
    ASSERT_TRUE (pumpUntil ([&] { return w.pushToTalkKeyActive; }, 3000));
    ASSERT_EQ (param ("mastsendmute"), 0.0f);

    // Another client's window takes the focus: the release of T goes there, never to us.
    juce::Component other;
    other.setWantsKeyboardFocus (true);
    other.setSize (200, 200);
    ASSERT_TRUE (x11_input::showAndFocus (other));
    EXPECT_TRUE (pumpUntil ([&] { return ! w.pushToTalkKeyActive; }, 3000)) << "still talking without the focus";
    EXPECT_EQ (param ("mastsendmute"), 1.0f);
    EXPECT_EQ (param ("mastrecvmute"), 0.0f);
    // Released while the other window still has the focus, so the key is really up before the
    // first window gets it back.
    ASSERT_TRUE (x11_input::keyUp ("t"));
    pumpMessages (50);

    // Back in the window, T is not held any more: M mutes as usual and nothing talks.
    other.removeFromDesktop();
    ASSERT_TRUE (x11_input::focus (w));
    ASSERT_TRUE (pumpUntil ([&] { return w.getPeer()->isFocused(); }, 3000));
    pumpMessages (100);
    // Sending is muted at this point, so M as a shortcut brings the parameter from 1 to 0. A
    // window that still took T as held would treat M as part of the talk.
    ASSERT_TRUE (x11_input::keys ({ "m" }));
    ASSERT_TRUE (pumpUntil ([&] { return param ("mastsendmute") == 0.0f; }, 3000)) << "M was taken for a talk";
    EXPECT_FALSE (w.pushToTalkKeyActive);
    EXPECT_EQ (param ("mastrecvmute"), 0.0f);
}

TEST_F (MainWindowCommands, CtrlTOrAltTNeverTalks)
{
    auto& w = *window;
    ASSERT_TRUE (x11_input::showAndFocus (w));
    setParam (*engine, "mastsendmute", 1.0f);
    ASSERT_FALSE (enabled (5)) << "Trim to New without a file: Ctrl+T goes on to the key handler";

    // Alt+T is the transport menu's key: seen as that command's invocation.
    struct Invoked : juce::ApplicationCommandManagerListener
    {
        // Keeps the order and the number of invocations, so the comparison below also fails if the
        // command runs twice.
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& i) override { ids.push_back (i.commandID); }
        void applicationCommandListChanged() override {}
        std::vector<int> ids;
    } invoked;
    w.commandManager.addListener (&invoked);

    // The two chords take different routes, so each brings its own sign of arrival: Ctrl+T ends up
    // in the key handler, Alt+T is consumed by a command.
    struct Chord { const char* keys; std::function<bool()> arrived; };
    const Chord chords[] = {
        { "ctrl+t", [&] { return w.reached (juce::KeyPress ('t', cmd, 0)); } },
        { "alt+t", [&] { return invoked.ids == std::vector<int> { 21 }; } },
    };
    for (const auto& chord : chords)
    {
        SCOPED_TRACE (chord.keys);
        ASSERT_TRUE (x11_input::keyDown (chord.keys));
        // Waiting for the arrival first gives the checks below their meaning; otherwise "no talk"
        // would also hold for a press that had not come yet.
        ASSERT_TRUE (pumpUntil (chord.arrived, 3000)) << "the press never arrived";
        pumpMessages (50);
        EXPECT_FALSE (w.pushToTalkKeyActive);
        EXPECT_EQ (param ("mastsendmute"), 1.0f);
        EXPECT_EQ (param ("mastrecvmute"), 0.0f);
        ASSERT_TRUE (x11_input::keyUp (chord.keys));
        pumpMessages (100);
        // Looked at again after the release, since ending a talk that had not begun could change
        // the mute too.
        EXPECT_EQ (param ("mastsendmute"), 1.0f);
    }
    w.commandManager.removeListener (&invoked);
}

// Either source may start the talk and either may end it. The talk lasts as long as one of them is
// held, and the mute to restore is the one found by the first.
TEST_F (MainWindowCommands, TheKeyAndTheButtonMakeOneTalkThatEndsWithTheSendMuteItFound)
{
    auto& w = *window;
    ASSERT_TRUE (x11_input::showAndFocus (w));

    // The button's part is what its mouse press and release start and end.
    enum Step { keyDown, keyUp, buttonDown, buttonUp };
    // The four orders in which the second source starts while the first is still held: two for
    // which starts first, times two for which is let go first.
    const std::vector<std::vector<Step>> orders = {
        { keyDown, buttonDown, buttonUp, keyUp },
        { keyDown, buttonDown, keyUp, buttonUp },
        { buttonDown, keyDown, buttonUp, keyUp },
        { buttonDown, keyDown, keyUp, buttonUp },
    };

    // Each order is run with sending muted and unmuted, which makes eight talks.
    for (const bool sendMuted : { true, false })
        for (size_t o = 0; o < orders.size(); ++o)
        {
            SCOPED_TRACE (testing::Message() << "send muted " << sendMuted << ", order " << o);
            setParam (*engine, "mastsendmute", sendMuted ? 1.0f : 0.0f);
            setParam (*engine, "mastrecvmute", 0.0f);
            // Counts the sources that are down. In the first order it goes 1, 2, 1, 0, and while
            // it is above zero the talk must still be on.
            int held = 0;

            for (const auto step : orders[o])
            {
                switch (step)
                {
                    case keyDown:
                        ASSERT_TRUE (x11_input::keyDown ("t"));
                        // The flag follows the key alone, so it works as the sign that the press
                        // has been handled even when the button already had the talk going.
                        ASSERT_TRUE (pumpUntil ([&] { return w.pushToTalkKeyActive; }, 3000));
                        ++held;
                        break;
                    case keyUp:
                        ASSERT_TRUE (x11_input::keyUp ("t"));
                        ASSERT_TRUE (pumpUntil ([&] { return ! w.pushToTalkKeyActive; }, 3000));
                        --held;
                        break;
                    // The button's half is called directly and takes effect at once, so it needs
                    // no waiting as the key does.
                    case buttonDown: w.beginPushToTalk (false); ++held; break;
                    case buttonUp: w.endPushToTalk (false); --held; break;
                }

                if (held > 0)
                {
                    EXPECT_EQ (param ("mastsendmute"), 0.0f) << "sending while either is held";
                    EXPECT_EQ (param ("mastrecvmute"), 1.0f);
                }
            }

            // The second source finds the send mute already lifted. If that value were the one put
            // back, a sender who was muted before would end at 0 here.
            EXPECT_EQ (param ("mastsendmute"), sendMuted ? 1.0f : 0.0f) << "the send mute from before the talk";
            EXPECT_EQ (param ("mastrecvmute"), 0.0f);
        }

    // A release without a press (the button pressed while it was disabled) changes nothing.
    setParam (*engine, "mastsendmute", 1.0f);
    w.endPushToTalk (false);
    EXPECT_EQ (param ("mastsendmute"), 1.0f);
}

// The mutes belong to the engine, which outlives the window, so a window destroyed in mid-talk has
// to put them back on its way out.
TEST_F (MainWindowCommands, AWindowThatGoesDuringATalkPutsTheMutesBack)
{
    for (const bool byKey : { true, false })
    {
        SCOPED_TRACE (byKey ? "the key" : "the button");
        // A new window for each round, since the round ends by destroying it. In the first round
        // the new one is built before the fixture's own window is released by the assignment.
        window = std::make_unique<WatchedWindow> (*engine, neighbours);
        ASSERT_TRUE (x11_input::showAndFocus (*window));
        setParam (*engine, "mastsendmute", 1.0f);
        setParam (*engine, "mastrecvmute", 0.0f);

        if (byKey)
        {
            ASSERT_TRUE (x11_input::keyDown ("t"));
            ASSERT_TRUE (pumpUntil ([&] { return window->pushToTalkKeyActive; }, 3000));
        }
        else
        {
            window->beginPushToTalk (false);
        }
        ASSERT_EQ (param ("mastsendmute"), 0.0f);

        // Destroyed with T or the button still held: the clean-up cannot wait for a release.
        window.reset();
        EXPECT_EQ (param ("mastsendmute"), 1.0f) << "the microphone stayed open after the window went";
        EXPECT_EQ (param ("mastrecvmute"), 0.0f);
        // The window is gone, but the X server still has T down; left so, it would disturb the key
        // presses that follow.
        if (byKey)
            ASSERT_TRUE (x11_input::keyUp ("t"));
        pumpMessages (50);
    }
}

// Plays through four situations in turn: a field of the panel focused, T held, the focus on the
// window, and the panel already closed. Consuming the press and closing the panel are checked
// apart, because the first situation does one without the other.
TEST_F (MainWindowCommands, EscapeClosesTheConnectPanelUnlessOneOfItsFieldsIsTypedIn)
{
    auto& w = *window;
    ASSERT_TRUE (x11_input::showAndFocus (w));
    auto& panel = *neighbours->connect;
    auto& field = panel.getGroupPasswordEditor();
    // The test makes the field a child of the panel itself and gives both their bounds, so that
    // there is something to click and to focus inside the panel.
    panel.addAndMakeVisible (field);
    // The field hands Escape on, so that the window's own handler sees it.
    field.setEscapeAndReturnKeysConsumed (false);
    panel.setBounds (20, 20, 400, 300);
    field.setBounds (10, 10, 200, 24);

    const auto showPanel = [&]
    {
        panel.setVisible (true);
        pumpMessages (20);
    };

    // A field of the panel has the focus (a click in it): Escape stays with it.
    showPanel();
    ASSERT_TRUE (x11_input::click (field, field.getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return field.hasKeyboardFocus (false); }, 3000));
    ASSERT_TRUE (x11_input::keys ({ "Escape" }));
    ASSERT_TRUE (pumpUntil ([&] { return w.reached (juce::KeyPress (juce::KeyPress::escapeKey)); }, 3000));
    // Starts as false, so the true expected below has to come from the recorded press.
    bool used = false;
    w.reached (juce::KeyPress (juce::KeyPress::escapeKey), &used);
    EXPECT_TRUE (used);
    EXPECT_TRUE (panel.isVisible());

    // While T is held, Escape is the talk's.
    w.grabKeyboardFocus();
    // The focus has to have left the field before T is pressed, or the letter would be typed into
    // it.
    ASSERT_TRUE (pumpUntil ([&] { return w.hasKeyboardFocus (false); }, 3000));
    ASSERT_TRUE (x11_input::keyDown ("t"));
    ASSERT_TRUE (pumpUntil ([&] { return w.pushToTalkKeyActive; }, 3000));
    ASSERT_TRUE (xdotoolKey ("Escape"));
    // A fixed wait, because the earlier Escape is still in the list and reached() would answer at
    // once without waiting for this one.
    pumpMessages (200);
    EXPECT_TRUE (panel.isVisible());
    ASSERT_TRUE (x11_input::keyUp ("t"));
    ASSERT_TRUE (pumpUntil ([&] { return ! w.pushToTalkKeyActive; }, 3000));

    // Focus elsewhere: Escape closes the panel and is consumed.
    w.keys.clear();
    w.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return w.hasKeyboardFocus (false); }, 3000));
    ASSERT_TRUE (x11_input::keys ({ "Escape" }));
    ASSERT_TRUE (pumpUntil ([&] { return w.reached (juce::KeyPress (juce::KeyPress::escapeKey)); }, 3000));
    w.reached (juce::KeyPress (juce::KeyPress::escapeKey), &used);
    EXPECT_TRUE (used);
    EXPECT_FALSE (panel.isVisible());

    // With the panel closed, Escape is not the window's.
    w.keys.clear();
    w.grabKeyboardFocus();
    ASSERT_TRUE (x11_input::keys ({ "Escape" }));
    ASSERT_TRUE (pumpUntil ([&] { return w.reached (juce::KeyPress (juce::KeyPress::escapeKey)); }, 3000));
    // The flag still holds true from the step before, so the false expected below is this press's
    // own answer.
    w.reached (juce::KeyPress (juce::KeyPress::escapeKey), &used);
    EXPECT_FALSE (used);
}

//==============================================================================
struct HotkeyCase
{
    const char* what;
    // One key code per sample, in the samples' order; -1 stands for a sample without a hotkey. The
    // length also sets how many samples the number keys can reach.
    std::vector<int> hotkeys;
    bool allowNumeric;
    bool shortcutsOff;
    const char* key;              ///< xdotool's name
    std::vector<int> triggered;   ///< sample indices played
    bool reachesHandler;          ///< false: a shortcut took the press
    bool consumed;
};

// A number key plays the sample one below it, counted from zero: 2 gives index 1 and number-pad 3
// gives index 2, while 5 finds nothing among three samples. Where the third sample has '1' as its
// own hotkey, 1 plays index 2 and not index 0.
const HotkeyCase hotkeyCases[] = {
    { "two samples with one hotkey both play", { 'A', 'B', 'A' }, false, false, "a", { 0, 2 }, true, true },
    { "M is Mute All Input while shortcuts are on", { 'M' }, false, false, "m", {}, false, true },
    { "M plays with shortcuts off", { 'M' }, false, true, "m", { 0 }, true, true },
    { "2 plays the second sample", { -1, -1, -1 }, true, false, "2", { 1 }, true, true },
    { "5 names no sample", { -1, -1, -1 }, true, false, "5", {}, true, false },
    { "shift+2 is not a number key", { -1, -1, -1 }, true, false, "shift+2", {}, true, false },
    { "number-pad 3 plays the third sample", { -1, -1, -1 }, true, false, "KP_3", { 2 }, true, true },
    { "numbers not allowed", { -1, -1, -1 }, false, false, "2", {}, true, false },
    { "an own hotkey 1 comes before the numbers", { -1, -1, '1' }, true, false, "1", { 2 }, true, true },
    { "a modifier never plays", { 'A' }, false, false, "shift+a", {}, true, false },
};

// Runs the table with the panel ready to play, then takes away one condition at a time. Each press
// is checked for the samples played and for the answer the window gave.
TEST_F (MainWindowCommands, SoundboardHotkeysPlayTheSelectedSoundboardsSamples)
{
    auto& w = *window;
    ASSERT_TRUE (x11_input::showAndFocus (w));
    auto& board = *neighbours->recordingSoundboard;

    // The number pad gives digits only while Num Lock is on.
    ASSERT_TRUE (xdotoolKey ("Num_Lock"));

    for (const auto& c : hotkeyCases)
    {
        SCOPED_TRACE (c.what);
        // The whole state of the soundboard is set anew for each case, so the cases can be
        // reordered or extended without affecting each other.
        board.hotkeys = c.hotkeys;
        board.allowNumeric = c.allowNumeric;
        board.selected = 0;
        board.soundboards = 1;
        board.muted = false;
        board.triggered.clear();
        board.setVisible (true);
        engine->setDisableKeyShortcuts (c.shortcutsOff);
        w.updateUseKeybindings();
        // Read just before the press, because the shortcut case is recognised by this value
        // changing, whichever way it was set.
        const float sendMute = param ("mastsendmute");
        w.keys.clear();
        w.grabKeyboardFocus();

        ASSERT_TRUE (xdotoolKey (c.key));
        // The two kinds of case leave different traces: a press that gets to the handler is in the
        // list, while one taken by a shortcut shows just in the mute it flipped.
        if (c.reachesHandler)
        {
            ASSERT_TRUE (pumpUntil ([&] { return ! w.keys.empty(); }, 3000)) << "the press never reached the window";
            EXPECT_EQ (w.keys.back().second, c.consumed) << "consumed";
        }
        else
        {
            ASSERT_TRUE (pumpUntil ([&] { return param ("mastsendmute") != sendMute; }, 3000)) << "the shortcut ran";
            pumpMessages (50);
            EXPECT_TRUE (w.keys.empty());
        }
        // Compares the complete list, so a sample played twice or out of order fails as well as a
        // missing one.
        EXPECT_EQ (board.triggered, c.triggered);
    }
    // Num Lock is a toggle, so a second press returns it to the state it had before the table.
    ASSERT_TRUE (xdotoolKey ("Num_Lock"));

    // Hidden, muted, or no soundboard selected: nothing plays and the press goes on.
    struct Off { const char* what; bool visible; bool muted; int selected; int soundboards; };
    // Each case spoils one condition and keeps the others right. With a single soundboard the one
    // valid selection is 0, so 1 is just past the end and -1 is below the range.
    const Off offs[] = {
        { "panel hidden", false, false, 0, 1 },
        { "hotkeys muted", true, true, 0, 1 },
        { "selection past the soundboards", true, false, 1, 1 },
        { "no selection", true, false, -1, 1 },
    };
    // The last case of the table need not have left the shortcuts as this part wants them, so they
    // are switched on explicitly.
    engine->setDisableKeyShortcuts (false);
    w.updateUseKeybindings();
    for (const auto& off : offs)
    {
        SCOPED_TRACE (off.what);
        // The same hotkey and key as in the table's first case, where they do play, so the silence
        // here comes from the condition that was taken away.
        board.hotkeys = { 'A' };
        board.allowNumeric = true;
        board.setVisible (off.visible);
        board.muted = off.muted;
        board.selected = off.selected;
        board.soundboards = off.soundboards;
        board.triggered.clear();
        w.keys.clear();
        w.grabKeyboardFocus();
        ASSERT_TRUE (xdotoolKey ("a"));
        ASSERT_TRUE (pumpUntil ([&] { return ! w.keys.empty(); }, 3000));
        // Not consumed means the press stays free for other handlers, which matters as much here
        // as the sample not playing.
        EXPECT_FALSE (w.keys.back().second);
        EXPECT_TRUE (board.triggered.empty());
    }
}

} // namespace
