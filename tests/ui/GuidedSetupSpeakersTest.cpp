// The window's speakers rule, its output watch, the fallback to the computer's own mic and
// speakers and the undo of its row changes, and switching the Vocals row on. The window's timer
// never fires here (the message loop is not pumped while a test runs); ticks are driven by
// calling deviceGuardTick directly.
#include "GuidedSetupTestSupport.h"

namespace
{
// The tests expect a mute on the first two names and none on the headphones or the Scarlett. The
// scripted devices are built from the name alone, so the name is what tells them apart.
const juce::String speakers ("MacBook Pro Speakers");
const juce::String builtInSpeakers ("Speakers (Built-in Audio)");
const juce::String headphones ("External Headphones");
const juce::String scarlett ("Scarlett 2i2 4th Gen");

const juce::String headphonesTitle ("Put headphones on, then unmute");
const juce::String ownTitle ("Using this computer's mic and speakers");

// One input row as a test wants it. Its place in the list is the row index that recorded settings
// such as "1,3" refer to.
struct Row
{
    juce::String name;
    bool muted = false;
};

// Replaces the engine's rows with the given ones, one channel each: the first row takes channel 0
// and the later ones share channel 1, so four rows start at 0, 1, 1, 1. An empty list leaves no
// rows.
void makeRows (VelorinAudioProcessor& engine, const std::vector<Row>& rows)
{
    // The count goes first, so that the indexes used below name existing rows.
    engine.setInputGroupCount ((int) rows.size());
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        engine.setInputGroupName (i, rows[(size_t) i].name);
        engine.setInputGroupChannelStartAndCount (i, i == 0 ? 0 : 1, 1);
        engine.setInputGroupMuted (i, rows[(size_t) i].muted);
    }
}

// One character per row, in row order: "M-M-" means rows 0 and 2 are muted and rows 1 and 3 are
// on.
juce::String mutes (VelorinAudioProcessor& engine)
{
    juce::String found;
    for (int i = 0; i < engine.getInputGroupCount(); ++i)
        found << (engine.getInputGroupMuted (i) ? "M" : "-");
    return found;
}

// The mute over the whole input, separate from the row mutes that mutes() shows: after a fallback
// to speakers the Vocals row is on while this is still true.
bool mainMuted (GuidedSetupWindow& f) { return QvnGuidedSetup::mainInputMuted (*f.window); }

// Runs the guard that many times back to back. The waits in these tests are therefore counted in
// ticks, and no real time has to pass.
void tick (GuidedSetupWindow& f, int times = 1)
{
    for (int i = 0; i < times; ++i)
        f.setup().deviceGuardTick (*f.window);
}

int messagesTitled (GuidedSetupWindow& f, const juce::String& title)
{
    int found = 0;
    for (const auto& m : f.dialogs().messages)
        found += m.title == title ? 1 : 0;
    return found;
}

/** A window on an open device of that name (attached with the others given). */
void openOn (GuidedSetupWindow& f, const juce::String& device, const juce::StringArray& alsoAttached = {})
{
    // The script gets its devices and default before open(), because that is where the device
    // manager is initialised on it. The device is then opened again by name, as the player's
    // choice.
    f.script->attach (ScriptedAudioDevice (device));
    f.script->attachNamed (alsoAttached);
    f.script->defaultDeviceName = device;
    f.open();
    ASSERT_EQ (f.useDevice (device), "");
}
} // namespace

//==============================================================================
TEST (GuidedSetupSpeakers, RequestedJoinsOnSpeakersMuteAndAskEachTimeAReconnectDoesNothing)
{
    GuidedSetupWindow f;
    openOn (f, speakers);

    // The flag tells a join the player asked for (true) from the application's own reconnect
    // (false, further down).
    f.setup().qvnSpeakersAtJoin (*f.window, true);
    EXPECT_TRUE (mainMuted (f));
    // The "1" records that the window set this mute itself, which is what later allows it to be
    // lifted without touching a mute set by hand.
    EXPECT_EQ (f.settings["qvnSpeakersMuted"], "1");
    ASSERT_EQ (f.dialogs().messages.size(), 1u);
    const auto& m = f.dialogs().messages[0];
    EXPECT_TRUE (m.warning);
    EXPECT_EQ (m.title, headphonesTitle);
    EXPECT_EQ (m.text, "You're in the room, and your mic is muted for now: this computer is playing the band through its own "
                       "speakers, and through speakers the band would hear themselves echo back.\n\nPut headphones on, then "
                       "press MUTE at the top, beside INPUT MIXER. The band hears you from then on.");
    EXPECT_EQ (m.button, "OK");
    ASSERT_TRUE (m.closed);
    // Running the callback stands for pressing the button. It clears speakersPromptShowing, which
    // would otherwise hold back the next headphones message.
    f.dialogs().messages[0].closed();
    EXPECT_FALSE (f.setup().speakersPromptShowing);

    // The player unmutes and joins again on the same speakers: muted and asked again.
    QvnGuidedSetup::setMainInputMuted (*f.window, false);
    f.setup().qvnSpeakersAtJoin (*f.window, true);
    EXPECT_TRUE (mainMuted (f));
    EXPECT_EQ (f.dialogs().messages.size(), 2u);
    // Closed so that the unchanged count after the reconnect below cannot be put down to a message
    // still being open.
    f.dialogs().messages[1].closed();

    // The application's own reconnect on the same speakers leaves a hand unmute alone.
    QvnGuidedSetup::setMainInputMuted (*f.window, false);
    // Emptied first, so that a "1" written by the reconnect would show.
    f.settings["qvnSpeakersMuted"] = "";
    f.setup().qvnSpeakersAtJoin (*f.window, false);
    EXPECT_FALSE (mainMuted (f));
    EXPECT_EQ (f.settings["qvnSpeakersMuted"], "");
    EXPECT_EQ (f.dialogs().messages.size(), 2u);
}

TEST (GuidedSetupSpeakers, OneHeadphonesMessageAtATimeAndNoneOnceTheWindowIsGone)
{
    GuidedSetupWindow f;
    openOn (f, builtInSpeakers);

    // The message is left open on purpose: the second join must mute again but add no message
    // while speakersPromptShowing is set.
    f.setup().qvnSpeakersAtJoin (*f.window, true);
    QvnGuidedSetup::setMainInputMuted (*f.window, false);
    f.setup().qvnSpeakersAtJoin (*f.window, true);

    // Muted again, but the open message is the only one.
    EXPECT_TRUE (mainMuted (f));
    ASSERT_EQ (f.dialogs().messages.size(), 1u);
    EXPECT_TRUE (f.setup().speakersPromptShowing);

    f.dialogs().messages[0].closed();
    f.setup().qvnSpeakersAtJoin (*f.window, true);
    ASSERT_EQ (f.dialogs().messages.size(), 2u);

    // Closing a message after its window went must not reach the gone setup.
    auto closed = f.dialogs().messages[1].closed;
    // The fixture holds the neighbours, and with them the recorded dialogs, so the copied callback
    // outlives the window. Nothing is asserted after the call; the test is that it can run at all.
    f.window.reset();
    closed();
}

// The setting decides, not the mute alone: with "1" the mute is lifted, with an empty value the
// same mute stays. In all three cases the setting ends up empty.
TEST (GuidedSetupSpeakers, OffSpeakersOnlyTheWindowsOwnMuteIsLifted)
{
    struct Case
    {
        const char* what;
        bool mutedBefore;
        const char* remembered;
        bool mutedAfter;
    };
    const Case cases[] = {
        { "a remembered mute is lifted", true, "1", false },
        { "a hand-set mute stays", true, "", true },
        { "remembered but already unmuted", false, "1", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GuidedSetupWindow f;
        openOn (f, headphones);
        // In place before the first tick, as if an earlier run had left it behind.
        f.settings["qvnSpeakersMuted"] = c.remembered;
        QvnGuidedSetup::setMainInputMuted (*f.window, c.mutedBefore);

        // The first output seen, outside a room.
        tick (f);
        EXPECT_EQ (mainMuted (f), c.mutedAfter);
        EXPECT_EQ (f.settings["qvnSpeakersMuted"], "");
        EXPECT_TRUE (f.dialogs().messages.empty());
    }
}

TEST (GuidedSetupSpeakers, AHandUnmuteClearsTheRememberedMuteAtTheNextTick)
{
    GuidedSetupWindow f;
    openOn (f, speakers);
    // Lets the watch see the speakers as its first output, so the later ticks meet no change of
    // output and show just what becomes of the remembered mute.
    tick (f);
    f.setup().qvnSpeakersAtJoin (*f.window, true);
    ASSERT_EQ (f.settings["qvnSpeakersMuted"], "1");

    tick (f);
    EXPECT_EQ (f.settings["qvnSpeakersMuted"], "1") << "still muted: still the window's own mute";

    // If the "1" outlived this unmute, a later mute by hand would pass for the window's own and be
    // lifted on moving off speakers.
    QvnGuidedSetup::setMainInputMuted (*f.window, false);
    tick (f);
    EXPECT_EQ (f.settings["qvnSpeakersMuted"], "");
}

TEST (GuidedSetupSpeakers, OutputWatchActsOnASwitchToSpeakersOnlyInARoom)
{
    struct Case
    {
        const char* what;
        juce::String first, then;
        bool inRoom;
        bool muted;
        size_t messages;
    };
    const Case cases[] = {
        { "to speakers in a room", headphones, speakers, true, true, 1 },
        { "to speakers outside a room", headphones, speakers, false, false, 0 },
        { "between headphones and an interface in a room", headphones, scarlett, true, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GuidedSetupWindow f;
        openOn (f, c.first, { c.then });
        // Makes the first device the output already seen. Without this tick the switch below would
        // be the first output seen rather than a change.
        tick (f);

        // Being in a room is set directly on the window, by the connection flag and a group name,
        // so no server is needed.
        f.window->connectedToServer = c.inRoom;
        f.window->currentGroupName = c.inRoom ? "Friday jam" : "";
        ASSERT_EQ (f.useDevice (c.then), "");
        tick (f);

        EXPECT_EQ (mainMuted (f), c.muted);
        EXPECT_EQ (f.settings["qvnSpeakersMuted"], c.muted ? "1" : "");
        ASSERT_EQ (f.dialogs().messages.size(), c.messages);
        // The guard keeps messages[0] from being read when the case expects none.
        if (c.messages > 0)
            EXPECT_EQ (f.dialogs().messages[0].title, headphonesTitle);
    }
}

TEST (GuidedSetupSpeakers, SpeakersAtStartOutsideARoomAreLeftToTheJoin)
{
    GuidedSetupWindow f;
    openOn (f, speakers);
    // Three ticks would be enough for the fallback if no device were open. Here one is open and
    // was the first output seen, so there is neither a fallback nor a switch to act on.
    tick (f, 3);
    EXPECT_FALSE (mainMuted (f));
    EXPECT_TRUE (f.dialogs().messages.empty());
}

//==============================================================================
TEST (GuidedSetupSpeakers, WithoutADeviceTheThirdTickOpensTheComputersOwnAndKeepsOnlyVocals)
{
    GuidedSetupWindow f;
    auto& own = f.script->attach (ScriptedAudioDevice (speakers));
    // Differs from the 128 used with the Scarlett below, so the buffer size of the fallback's open
    // shows where it came from.
    own.defaultBufferSize = 512;
    f.script->attach (ScriptedAudioDevice (scarlett));
    f.script->defaultDeviceName = speakers;
    f.open();
    makeRows (*f.engine, { { "Vocals", true }, { "Bass", false }, { "Keys", true }, { "Track", false } });

    // The player's own choice, gone.
    ASSERT_EQ (f.useDevice (scarlett, 48000, 128), "");
    // The Scarlett stays attached in the script; what the ticks react to is that no device is
    // open.
    f.deviceManager->closeAudioDevice();
    // A baseline is needed because open() and useDevice() have opened devices of their own.
    const auto opensBefore = f.script->opened.size();

    // The first two ticks just wait, so a device that is missing briefly costs the player neither
    // the choice of device nor the row mutes.
    tick (f, 2);
    EXPECT_EQ (f.script->opened.size(), opensBefore);
    EXPECT_EQ (mutes (*f.engine), "M-M-");

    tick (f);
    ASSERT_NE (f.deviceManager->getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (f.script->opened.size(), opensBefore + 1);
    EXPECT_EQ (f.script->lastOpened()->inputName, speakers);
    EXPECT_EQ (f.script->lastOpened()->outputName, speakers);
    EXPECT_EQ (f.script->lastOpened()->bufferSize, 512) << "the device's own buffer, not the last one used";

    // Not as the player's choice: the saved device stays the Scarlett.
    auto state = f.deviceManager->createStateXml();
    ASSERT_NE (state, nullptr);
    // createStateXml gives the last setup that was treated as chosen, so a fallback opened as a
    // choice would put the computer's speakers here.
    EXPECT_EQ (state->getStringAttribute ("audioOutputDeviceName"), scarlett);

    // From "M-M-" to "-MMM": row 0 was switched on and rows 1 and 3 off. Keys, row 2, was muted
    // already, so it is in neither list and an undo will leave it muted.
    EXPECT_EQ (mutes (*f.engine), "-MMM");
    EXPECT_EQ (f.settings["qvnOwnMutedRows"], "1,3");
    EXPECT_EQ (f.settings["qvnOwnUnmutedRows"], "0");
    // The input the fallback opened. A later run compares its own input with this to decide
    // whether the row changes are to be undone.
    EXPECT_EQ (f.settings["qvnOwnInput"], speakers);
    EXPECT_TRUE (f.setup().ownDeviceOpened);
    EXPECT_EQ (f.setup().ownDeviceInputName, speakers);

    // Through speakers the input is muted too, and the message says so.
    EXPECT_TRUE (mainMuted (f));
    EXPECT_EQ (f.settings["qvnSpeakersMuted"], "1");
    EXPECT_EQ (f.setup().speakersOutputName, speakers);
    ASSERT_EQ (f.dialogs().messages.size(), 1u);
    EXPECT_TRUE (f.dialogs().messages[0].warning);
    EXPECT_EQ (f.dialogs().messages[0].title, ownTitle);
    EXPECT_EQ (f.dialogs().messages[0].text, QvnDefaultSetup::computerOwnText (1));
    EXPECT_EQ (f.dialogs().messages[0].button, "OK");

    // The output just opened counts as seen: the next tick neither asks nor lifts the mute.
    tick (f);
    EXPECT_TRUE (mainMuted (f));
    EXPECT_EQ (f.dialogs().messages.size(), 1u);
}

TEST (GuidedSetupSpeakers, FallbackMessageByOutputAndRoom)
{
    struct Case
    {
        const char* what;
        juce::String device;
        bool inRoom;
        bool warning;
        // The argument of computerOwnText: 0 off speakers, 1 on speakers outside a room, 2 on
        // speakers in a room.
        int kind;
        bool mutedAfter;
        // Total messages once the device is lost a second time in the same run: 1 means the
        // message was not repeated, 2 that it was.
        size_t messagesAfterASecondFallback;
    };
    const Case cases[] = {
        { "headphones: information, once per run", headphones, false, false, 0, false, 1 },
        { "speakers: warning every time", builtInSpeakers, false, true, 1, true, 2 },
        { "speakers in a room", speakers, true, true, 2, true, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GuidedSetupWindow f;
        f.script->attach (ScriptedAudioDevice (c.device));
        f.script->defaultDeviceName = c.device;
        f.open();
        // A lone Vocals row that is on is already what the fallback leaves behind, so it has no
        // row to change.
        makeRows (*f.engine, { { "Vocals", false } });
        f.deviceManager->closeAudioDevice();
        f.window->connectedToServer = c.inRoom;
        f.window->currentGroupName = c.inRoom ? "Friday jam" : "";

        tick (f, 3);
        ASSERT_EQ (f.dialogs().messages.size(), 1u);
        EXPECT_EQ (f.dialogs().messages[0].warning, c.warning);
        EXPECT_EQ (f.dialogs().messages[0].text, QvnDefaultSetup::computerOwnText (c.kind));
        EXPECT_EQ (mainMuted (f), c.mutedAfter);

        // Nothing changed in the rows: nothing is recorded.
        EXPECT_EQ (f.settings["qvnOwnMutedRows"], "");
        EXPECT_EQ (f.settings["qvnOwnInput"], "");

        // The second loss needs three ticks again. The first message is never closed here, yet on
        // speakers the second one still comes: unlike the headphones message, this one is not held
        // back by one on screen.
        f.deviceManager->closeAudioDevice();
        tick (f, 3);
        // Makes sure the second fallback took place, so that a count of 1 means a message withheld
        // and not a fallback missed.
        ASSERT_NE (f.deviceManager->getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (f.dialogs().messages.size(), c.messagesAfterASecondFallback);
    }
}

TEST (GuidedSetupSpeakers, FallbackAppendsToRecordedRowsAndRetriesThirteenTicksAfterAFailure)
{
    GuidedSetupWindow f;
    f.script->attach (ScriptedAudioDevice (headphones));
    f.open();
    makeRows (*f.engine, { { "Vocals", false }, { "Guitar", false } });
    // Left by an earlier fallback. Index 2 is no row of this two-row engine, but it must survive:
    // the new index is appended, giving "2,1".
    f.settings["qvnOwnMutedRows"] = "2";
    f.deviceManager->closeAudioDevice();

    f.script->find (headphones)->openError = "busy";
    // The third tick tries to open the device and fails. Rows, settings and dialogs wait for a
    // successful open, so a failure leaves the rows as they were and shows no message.
    tick (f, 3);
    EXPECT_EQ (f.deviceManager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (mutes (*f.engine), "--");
    EXPECT_TRUE (f.dialogs().messages.empty());

    // The device could be opened from here on, so the twelve idle ticks come from the wait alone.
    // Counted from the loss, tick 3 fails, ticks 4 to 15 do nothing and tick 16 opens it.
    f.script->find (headphones)->openError = {};
    tick (f, 12);
    EXPECT_EQ (f.deviceManager->getCurrentAudioDevice(), nullptr);

    tick (f);
    ASSERT_NE (f.deviceManager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (mutes (*f.engine), "-M");
    EXPECT_EQ (f.settings["qvnOwnMutedRows"], "2,1");
    // Empty because Vocals was on before the fallback.
    EXPECT_EQ (f.settings["qvnOwnUnmutedRows"], "");
    EXPECT_EQ (f.settings["qvnOwnInput"], headphones);
}

TEST (GuidedSetupSpeakers, FallbackOpensTheFirstDeviceTypesDefaults)
{
    GuidedSetupWindow f;
    f.script->attach (ScriptedAudioDevice (scarlett));
    f.open();

    // The holder lists JACK first while a server runs; the player had chosen ALSA.
    auto jack = std::make_shared<AudioDeviceScript>();
    jack->attach (ScriptedAudioDevice ("system"));
    // The window's hook reads the fixture's pointer at each call, so it gets this new manager
    // without being opened again.
    f.deviceManager = std::make_unique<ScriptedDeviceManager> (
        std::vector<ScriptedDeviceManager::TypeScript> { { "JACK", jack }, { "ALSA", f.script } });
    // A saved device state in JUCE's own form. It makes ALSA the current type although JACK is
    // listed first.
    juce::XmlElement chosen ("DEVICESETUP");
    chosen.setAttribute ("deviceType", "ALSA");
    chosen.setAttribute ("audioOutputDeviceName", scarlett);
    chosen.setAttribute ("audioInputDeviceName", scarlett);
    // The last argument is false, so a failure to open the chosen device is not covered by a
    // default one.
    ASSERT_EQ (f.deviceManager->initialise (64, 2, &chosen, false), "");
    // Fixes the starting point: without it, ending on JACK would not prove that the fallback
    // changed the type.
    ASSERT_EQ (f.deviceManager->getCurrentAudioDeviceType(), "ALSA");
    ASSERT_NE (f.deviceManager->getCurrentAudioDevice(), nullptr);
    f.deviceManager->closeAudioDevice();

    // The fallback goes to the first type listed and not to the one in use, so it leaves ALSA even
    // though the Scarlett is still attached there.
    tick (f, 3);
    ASSERT_NE (f.deviceManager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (f.deviceManager->getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE (jack->lastOpened(), nullptr);
    EXPECT_EQ (jack->lastOpened()->name, "system");
}

TEST (GuidedSetupSpeakers, WithoutAnyOutputTheFallbackChangesNothing)
{
    GuidedSetupWindow f;
    ScriptedAudioDevice micOnly ("USB Mic");
    // A device with inputs but no output channels, which leaves the fallback no output to open.
    micOnly.outputChannels = {};
    f.script->attach (micOnly);
    f.open();
    makeRows (*f.engine, { { "Vocals", true }, { "Bass", false } });
    f.deviceManager->closeAudioDevice();

    tick (f, 3);
    EXPECT_EQ (f.deviceManager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (mutes (*f.engine), "M-");
    // Checks the whole map, so even an empty value written through the hook would show. Reading a
    // key with settings[...] first would add an entry and make this fail.
    EXPECT_TRUE (f.settings.empty());
    EXPECT_TRUE (f.dialogs().messages.empty());
}

//==============================================================================
TEST (GuidedSetupSpeakers, TheNextRunUndoesTheFallbacksRowsOnceAnotherInputIsUsed)
{
    // Carries the settings from one run to the next. Each run is a window of its own with a new
    // engine, so nothing else is handed on.
    std::map<juce::String, juce::String> afterFallback;
    {
        GuidedSetupWindow f;
        f.script->attach (ScriptedAudioDevice (speakers));
        f.open();
        makeRows (*f.engine, { { "Vocals", true }, { "Bass", false }, { "Keys", true }, { "Track", false } });
        f.deviceManager->closeAudioDevice();
        tick (f, 3);
        ASSERT_EQ (mutes (*f.engine), "-MMM");

        // Never in the run that fell back.
        tick (f, 2);
        EXPECT_EQ (mutes (*f.engine), "-MMM");
        afterFallback = f.settings;
    }

    struct Case
    {
        const char* what;
        juce::String device;
        bool undone;
    };
    const Case cases[] = {
        { "on a Scarlett", scarlett, true },
        { "still on the computer's mic", speakers, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GuidedSetupWindow g;
        // Set before the window opens, so they are there at its first tick.
        g.settings = afterFallback;
        // The other device is attached as well, so that the case on the computer's mic can move to
        // the Scarlett later in the same run.
        openOn (g, c.device, { c.device == scarlett ? speakers : scarlett });
        // The new engine knows nothing of the last run, so the rows are rebuilt by hand as the
        // fallback left them, "-MMM".
        makeRows (*g.engine, { { "Vocals", false }, { "Bass", true }, { "Keys", true }, { "Track", true } });

        tick (g);
        // The undo mutes row 0 and switches rows 1 and 3 on, turning "-MMM" into "M-M-". Keys
        // stays muted because it was never recorded.
        EXPECT_EQ (mutes (*g.engine), c.undone ? "M-M-" : "-MMM");
        if (c.undone)
        {
            EXPECT_EQ (g.settings["qvnOwnMutedRows"], "");
            EXPECT_EQ (g.settings["qvnOwnUnmutedRows"], "");
            EXPECT_EQ (g.settings["qvnOwnInput"], "");
        }
        else
        {
            EXPECT_EQ (g.settings["qvnOwnMutedRows"], "1,3");

            // Considered once per run: moving to the Scarlett later in this run changes nothing.
            ASSERT_EQ (g.useDevice (scarlett), "");
            tick (g);
            EXPECT_EQ (mutes (*g.engine), "-MMM");
        }
    }
}

TEST (GuidedSetupSpeakers, UndoSkipsEntriesThatAreNotRowsOfTheRun)
{
    GuidedSetupWindow f;
    // Row 0 is on already, and " 2" counts despite its space. "x" is no number, 7 and -1 lie
    // outside the four rows, and 99999999999 does not fit a 32-bit int. Row 3 is not listed, so it
    // stays muted.
    f.settings["qvnOwnMutedRows"] = "x,0,1, 2,7,-1,99999999999";
    f.settings["qvnOwnUnmutedRows"] = "";
    // Differs from the Scarlett opened next, which is the condition for an undo.
    f.settings["qvnOwnInput"] = speakers;
    openOn (f, scarlett);
    makeRows (*f.engine, { { "Vocals", false }, { "Bass", true }, { "Keys", true }, { "Track", true } });

    tick (f);
    EXPECT_EQ (mutes (*f.engine), "---M") << "rows 1 and 2 back on; the others are no rows of this run";
}

//==============================================================================
TEST (GuidedSetupSpeakers, VocalsOnIsDueOnlyOnAScarlettWithTheDefaultRowsAllMuted)
{
    struct Case
    {
        const char* what;
        juce::String device;
        std::vector<Row> rows;
        // A value here means the rows came from a list of instruments, and then Vocals is not
        // switched on for the player.
        juce::String playsApplied;
        bool rowsMade;
        bool due;
    };
    const std::vector<Row> defaults { { "Vocals", true }, { "Guitar", true }, { "Track", true } };
    // The first case meets all the conditions and each of the others breaks one. The lower-case
    // "vocals" shows that the name is compared with regard to case.
    const Case cases[] = {
        { "the default rows, all muted", scarlett, defaults, "", true, true },
        { "a row on", scarlett, { { "Vocals", true }, { "Guitar", false }, { "Track", true } }, "", true, false },
        { "the rows of a list", scarlett, defaults, "Guitar", true, false },
        { "the first row is not exactly Vocals", scarlett, { { "vocals", true }, { "Guitar", true } }, "", true, false },
        { "not a Scarlett", headphones, defaults, "", true, false },
        { "no rows made", scarlett, defaults, "", false, false },
        { "no rows at all", scarlett, {}, "", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GuidedSetupWindow f;
        openOn (f, c.device);
        makeRows (*f.engine, c.rows);
        // The fingerprint is taken from the rows just made, so it matches them. Without it the
        // same muted default rows are not due.
        if (c.rowsMade)
            f.settings["qvnRowsMade"] = QvnDefaultSetup::rowsFingerprint (*f.engine);
        f.settings["qvnPlaysApplied"] = c.playsApplied;

        EXPECT_EQ (f.setup().qvnVocalsOnDue (*f.window), c.due);
    }
}

TEST (GuidedSetupSpeakers, VocalsOnSwitchesTheFirstRowOnAndSetsTheCard)
{
    GuidedSetupWindow f;
    openOn (f, scarlett);
    makeRows (*f.engine, { { "Vocals", true }, { "Guitar", true } });
    // Taken as a baseline, so that the last check counts just the save made by switching Vocals
    // on.
    const int savesBefore = f.saves;

    f.setup().qvnVocalsOn (*f.window);
    EXPECT_EQ (mutes (*f.engine), "-M");
    auto* device = f.deviceManager->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // Built from the open device, so the expected card follows its channel names. The literal text
    // checked further down would still catch a mistake in the shared helpers.
    const auto plan = QvnDefaultSetup::makePlan (device->getInputChannelNames(), device->getName());
    EXPECT_EQ (f.setup().setupCardText, QvnDefaultSetup::cardText (plan, QvnDefaultSetup::noListRowsText (true), false));
    EXPECT_TRUE (f.setup().setupCardText.contains ("Your inputs: Vocals, on.\nEvery instrument has its own row in INPUT MIXER"));
    EXPECT_EQ (f.saves, savesBefore + 1);
}

TEST (GuidedSetupSpeakers, ThePluginWindowHasNoneOfIt)
{
    GuidedSetupWindow f;
    f.script->attach (ScriptedAudioDevice (speakers));
    // As a plugin the window gets none of the application's hooks, so it has no device manager or
    // settings to work with.
    f.open (true);
    makeRows (*f.engine, { { "Vocals", true } });

    // On these speakers the join would mute and ask in the application; here the join and three
    // ticks must leave the mute, the row and the dialogs alone.
    f.setup().qvnSpeakersAtJoin (*f.window, true);
    tick (f, 3);
    EXPECT_FALSE (mainMuted (f));
    EXPECT_FALSE (f.setup().qvnVocalsOnDue (*f.window));
    EXPECT_TRUE (f.dialogs().messages.empty());
    EXPECT_EQ (mutes (*f.engine), "M");
}
