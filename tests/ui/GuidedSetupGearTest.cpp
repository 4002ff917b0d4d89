// The guided setup's gear setups and device memory on the real window with scripted devices:
// which device a gear question is about, when a gear setup is due again, the default interface
// setup (what it opens, the rows, what it remembers, putting the previous setup back when the
// interface does not open), the setups for a board, a mic and an interface, the buffer size,
// the timed default setup, the "Set up my sound" button and the gear question's answer.
#include "GuidedSetupTestSupport.h"

namespace
{
using Gear = QvnDefaultSetup::Gear;

// Tests attach, open and look devices up by these constants, so a scripted device and the check on
// it can't drift apart. The names also end up in settings, such as "qvnRowsDevice" and the
// per-device gear key.
const juce::String scarlett = "Scarlett 2i2 4th Gen";
const juce::String thunderbolt = "Focusrite Thunderbolt";
// The two spaces inside this name belong to it. The gear key trims blanks at the ends, so the
// inner ones have to stay as they are for a remembered kind to be found again.
const juce::String codec = "USB AUDIO  CODEC";
const juce::String speakers = "HDA Intel PCH Speakers";
const juce::String headphones = "Headphones";

/** The Scarlett as JUCE's ALSA type lists it: four inputs (two and the loopback pair), two outputs. */
ScriptedAudioDevice scarlettDevice()
{
    ScriptedAudioDevice d (scarlett);
    // Four channels matter twice: the default setup has to open them all (mask 0b1111), and its
    // "Track" row takes the last two, which start at index 2.
    d.inputChannels = { "channel 1", "channel 2", "channel 3", "channel 4" };
    return d;
}

// The speakers have one input of their own, so a window that starts on them has a working input
// device that is neither a Scarlett nor other gear a test asks about.
ScriptedAudioDevice speakersDevice()
{
    ScriptedAudioDevice d (speakers);
    d.inputChannels = { "Internal mic" };
    return d;
}

/** The window with its timer stopped, so the test alone drives the guided setup's ticks. */
struct GearWindow : GuidedSetupWindow
{
    /** Attaches the speakers (the default device), headphones, a board's USB audio and the
        Focusrite Thunderbolt, and opens the window on the speakers. */
    GearWindow (bool withScarlett, const juce::String& scarlettOpenError = {})
    {
        script->attach (speakersDevice());
        script->attach (ScriptedAudioDevice (headphones));
        script->attach (ScriptedAudioDevice (codec));
        script->attach (ScriptedAudioDevice (thunderbolt));
        // attach() gives back the device it stored, so the error set here takes effect when the
        // window later tries to open it. An empty error, the default, lets it open.
        if (withScarlett)
            script->attach (scarlettDevice()).openError = scarlettOpenError;
        // This has to be set before open(), which starts the window on the default device. Many
        // tests use the speakers being open as proof that nothing has been set up yet.
        script->defaultDeviceName = speakers;
        open();
        // There is no timer to stop until open() has made the window. Left running, it could add
        // ticks while a test pumps messages, and the tests that count ticks (3, 8, 13...) would be
        // off.
        window->stopTimer (VelorinAudioProcessorEditor::timerIdMain);
    }

    // Needs a window that still exists: a test that resets `window` can't call this afterwards.
    VelorinAudioProcessorEditor& w() { return *window; }

    // An empty name stands for "no device open", so tests can compare the result without checking
    // for null first.
    juce::String openName()
    {
        auto* d = deviceManager->getCurrentAudioDevice();
        return d != nullptr ? d->getName() : juce::String();
    }

    // Makes a first row if there is none, since index 0 must exist before it can be named. When
    // rows exist their count stays as it is and the first one is renamed, which is how a test
    // plays the user who names a row.
    void nameFirstRow (const juce::String& name)
    {
        if (engine->getInputGroupCount() == 0)
            engine->setInputGroupCount (1);
        engine->setInputGroupName (0, name);
    }

    /** Another engine on 127.0.0.1 connected as a remote peer. */
    void connectPeer()
    {
        engine->prepareToPlay (48000.0, 256);
        peer = makeEngine (Deliverable::application, home.dir.getChildFile ("peer"));
        // A failed ASSERT in a helper leaves the helper but not the test that called it, so the
        // test runs on without a peer and its own expectations fail as well.
        ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", peer->getUdpLocalPort(), "peer", ""));
        // The connection completes while messages are pumped, so the helper waits until the engine
        // counts the peer. A test that asked earlier could still see the state without a peer.
        ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 1; }, 10000));
    }

    // The engine leaves the connection while the peer it talks to still exists, and then the peer
    // is destroyed. Without a peer this does nothing, so the destructor can call it for each
    // window.
    void disconnectPeer()
    {
        if (peer != nullptr)
            engine->disconnectFromServer();
        peer.reset();
    }

    // Runs before the base fixture's members are destroyed, so `engine` is still there to
    // disconnect.
    ~GearWindow() { disconnectPeer(); }

    // Null until connectPeer() is called; disconnectPeer() reads that as "nothing to disconnect".
    std::unique_ptr<VelorinAudioProcessor> peer;
};

/** The process-wide tuning put back as it was when the test ends. */
struct KeepTuning
{
    // Copies the tuning when the object is made, so declare it before the first change. Declared
    // ahead of the window, it is also destroyed after it, and the old tuning comes back once the
    // window is gone.
    QvnDefaultSetup::Tuning saved = QvnDefaultSetup::tuning();
    ~KeepTuning() { QvnDefaultSetup::tuning() = saved; }
};

// The rows the default setup must make, in order, each as name/first input/number of inputs/state.
// Vocals is on input 0, the rows of rowOrderList() share input 1, and Track takes inputs 2 and 3
// as a pair. The middle rows come from that list, so this expectation follows it when it changes.
juce::StringArray defaultSetupRows()
{
    juce::StringArray rows { "Vocals/0/1/muted" };
    for (const auto& r : QvnDefaultSetup::rowOrderList())
        rows.add (r + "/1/1/muted");
    rows.add ("Track/2/2/muted");
    return rows;
}
} // namespace

//==============================================================================
TEST (GuidedSetupGear, GearDeviceIsTheOpenInputExceptAScarlettAndTheOwnFallback)
{
    struct Case
    {
        const char* name;
        juce::String device;
        bool ownOpened;          // the window opened this device itself as the fallback
        juce::String rowsDevice; // "qvnRowsDevice"; not empty: "qvnRowsMade" is set too
        juce::String expectNotForced, expectForced;
    };
    // Forcing changes the answer in one case here, the fourth: the window fell back to the codec
    // by itself and the rows belong to another device, so the unforced answer is empty and the
    // forced one is the codec. The Scarlett gives an empty answer both ways.
    const Case cases[] = {
        { "a Scarlett is the default setup's", scarlett, false, {}, "", "" },
        { "a Thunderbolt Focusrite is other gear", thunderbolt, false, {}, thunderbolt, thunderbolt },
        { "a board's USB audio", codec, false, {}, codec, codec },
        { "own fallback, rows made for another device", codec, true, "Other device", "", codec },
        { "own fallback, rows made for it", codec, true, codec, codec, codec },
        { "own fallback, no rows made", codec, true, "", codec, codec },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new window for each case, because the own-device fields and the row settings written
        // below would otherwise carry over into the next one.
        GearWindow f (true);
        ASSERT_EQ (f.useDevice (c.device), "");
        // The fallback is set by hand here: the fields say that the window opened this device
        // itself, although useDevice() did. `ownDeviceInputName` is filled in for the other cases
        // too, with `ownDeviceOpened` false.
        auto& s = f.setup();
        s.ownDeviceOpened = c.ownOpened;
        s.ownDeviceInputName = c.device;
        if (c.rowsDevice.isNotEmpty())
        {
            // The fingerprint has to be there along with the device name, since together they say
            // that rows were made and for what. Its text needs no match with real rows in this
            // test.
            f.settings["qvnRowsMade"] = "Vocals|0|1;";
            f.settings["qvnRowsDevice"] = c.rowsDevice;
        }
        EXPECT_EQ (s.qvnGearDevice (f.w(), false), c.expectNotForced);
        EXPECT_EQ (s.qvnGearDevice (f.w(), true), c.expectForced);
    }
}

// The same codec without a peer gives its name both ways in the table above, so the empty unforced
// answer here comes from the connection. During a session the question waits until it is asked
// for.
TEST (GuidedSetupGear, GearDeviceWithAPeerConnectedOnlyWhenForced)
{
    GearWindow f (false);
    ASSERT_EQ (f.useDevice (codec), "");
    f.connectPeer();
    EXPECT_EQ (f.setup().qvnGearDevice (f.w(), false), "");
    EXPECT_EQ (f.setup().qvnGearDevice (f.w(), true), codec);
    EXPECT_FALSE (f.setup().defaultSetupDue (f.w()));
}

TEST (GuidedSetupGear, InputDeviceNameAndGearForFollowTheDeviceAndSettings)
{
    GearWindow f (false);
    ASSERT_EQ (f.useDevice (codec), "");
    auto& s = f.setup();
    EXPECT_EQ (s.qvnInputDeviceName (f.w()), codec);
    // Nothing is stored for the codec yet, so its kind is `none`; the next lines store "mic" under
    // its gear key and ask again.
    EXPECT_EQ (s.qvnGearFor (f.w(), codec), Gear::none);
    f.settings[QvnDefaultSetup::gearKey (codec)] = "mic";
    EXPECT_EQ (s.qvnGearFor (f.w(), "  " + codec + " "), Gear::mic) << "the key is the trimmed name";
    EXPECT_EQ (s.qvnGearFor (f.w(), ""), Gear::none);

    // With the device closed there is no input to ask about, and forcing can't make one up: both
    // answers are empty.
    f.deviceManager->closeAudioDevice();
    EXPECT_EQ (s.qvnInputDeviceName (f.w()), "");
    EXPECT_EQ (s.qvnGearDevice (f.w(), true), "");
}

//==============================================================================
TEST (GuidedSetupGear, GearRowsDueWhileTheRowsAreStillTheSetupsOwn)
{
    GearWindow f (false);
    ASSERT_EQ (f.useDevice (codec), "");
    auto& s = f.setup();
    // The starting point for the whole table: rows made by the setup itself, for the codec, as a
    // board, with no list known. The key joins the kind and the list, with "?" in place of an
    // unknown list.
    s.qvnApplyGear (f.w(), codec, (int) Gear::board, {}, false, "board|?");
    ASSERT_EQ (f.settings["qvnPlaysApplied"], "board|?");

    struct Case
    {
        const char* name;
        juce::String device;
        Gear gear;
        juce::String key;
        bool chosen, listKnown, expected;
    };
    // The cases run against one window and differ just in what they pass. "board|+Bass" shows the
    // part `listKnown` plays: with false the new key is ignored because the kind is the same, with
    // true the changed key makes the rows due. A kind the player has just chosen is due even with
    // an unchanged key, except for `none` and `own`.
    const Case cases[] = {
        { "same device, same kind, no list", codec, Gear::board, "board|?", false, false, false },
        { "same kind already set up, no list, any key", codec, Gear::board, "board|+Bass", false, false, false },
        { "another device than the rows were made for", "Other device", Gear::board, "board|?", false, false, true },
        { "another kind, no list", codec, Gear::interface, "interface|?", false, false, true },
        { "a list now known for the same kind", codec, Gear::board, "board|+Bass", false, true, true },
        { "the player just chose the kind", codec, Gear::board, "board|?", true, false, true },
        { "no kind", codec, Gear::none, "|?", true, false, false },
        { "own devices", codec, Gear::own, "own|?", true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (s.qvnGearRowsDue (f.w(), c.device, (int) c.gear, c.key, c.chosen, c.listKnown), c.expected);
    }

    // A row the player renamed makes the rows the player's own.
    f.engine->setInputGroupName (0, "My board");
    // These arguments were due in the table above, so the rename alone turns the answer to false.
    // The next line shows that a kind the player has just chosen still wins over renamed rows.
    EXPECT_FALSE (s.qvnGearRowsDue (f.w(), "Other device", (int) Gear::board, "board|?", false, false));
    EXPECT_TRUE (s.qvnGearRowsDue (f.w(), "Other device", (int) Gear::board, "board|?", true, false));
}

TEST (GuidedSetupGear, GearRowsDueAgainForANewTuningWhenTheListIsKnown)
{
    // Comes first because `rev` is raised further down, and the tuning is shared by every test in
    // the process.
    KeepTuning keep;
    GearWindow f (false);
    ASSERT_EQ (f.useDevice (codec), "");
    auto& s = f.setup();
    // Applied with a known list, so the key "interface|+Bass" is what later calls are measured
    // against: the same key is not due, "+Keys" is.
    s.qvnApplyGear (f.w(), codec, (int) Gear::interface, { "Bass" }, true, "interface|+Bass");
    EXPECT_FALSE (s.qvnGearRowsDue (f.w(), codec, (int) Gear::interface, "interface|+Bass", false, true));
    EXPECT_TRUE (s.qvnGearRowsDue (f.w(), codec, (int) Gear::interface, "interface|+Keys", false, true));

    // Raising the revision makes the rows look as if an older tuning had made them. The call that
    // follows repeats the arguments that were not due a moment ago and now gets true.
    QvnDefaultSetup::tuning().rev += 1;
    EXPECT_TRUE (s.qvnGearRowsDue (f.w(), codec, (int) Gear::interface, "interface|+Bass", false, true));
    EXPECT_FALSE (s.qvnGearRowsDue (f.w(), codec, (int) Gear::interface, "interface|?", false, false))
        << "without a list the tuning does not count";
}

TEST (GuidedSetupGear, GearRowsNeverDueInThePlugin)
{
    GuidedSetupWindow f;
    f.script->attach (ScriptedAudioDevice (codec));
    // The argument makes this the plugin's window; the GearWindow tests open the application's.
    f.open (true);
    auto& s = f.setup();
    // A kind just chosen made rows due in the application even where nothing else did. In the
    // plugin that is not enough either, so the setup leaves the rows to the player.
    EXPECT_FALSE (s.qvnGearRowsDue (*f.window, codec, (int) Gear::board, "board|?", true, false));
    EXPECT_FALSE (s.qvnGearRowsDue (*f.window, codec, (int) Gear::board, "board|?", false, false));
}

TEST (GuidedSetupGear, ScarlettRowsStaleWhenMadeForAnotherDeviceAndUntouched)
{
    GearWindow f (true);
    ASSERT_EQ (f.useDevice (codec), "");
    auto& s = f.setup();
    // Makes untouched rows that belong to the codec. The checks below then change one thing at a
    // time: the open device, the device the rows are noted for, and a row's name.
    s.qvnApplyGear (f.w(), codec, (int) Gear::interface, {}, false, "interface|?");
    EXPECT_FALSE (s.qvnScarlettRowsStale (f.w())) << "not on a Scarlett";

    ASSERT_EQ (f.useDevice (scarlett), "");
    EXPECT_TRUE (s.qvnScarlettRowsStale (f.w()));

    // Just the note of the device changes, not the rows, which shows that the answer depends on
    // what is stored in "qvnRowsDevice".
    f.settings["qvnRowsDevice"] = scarlett;
    EXPECT_FALSE (s.qvnScarlettRowsStale (f.w())) << "made for this Scarlett";

    // Puts the codec back as the rows' device, which was stale above, so that the rename is the
    // one reason left for false. Row 1 exists because an interface without a list gets a row for
    // each name in rowOrderList() after Vocals.
    f.settings["qvnRowsDevice"] = codec;
    f.engine->setInputGroupName (1, "My guitar");
    EXPECT_FALSE (s.qvnScarlettRowsStale (f.w())) << "the player changed the rows";
}

//==============================================================================
TEST (GuidedSetupGear, DefaultSetupOpensTheScarlettAndMakesEveryRowMuted)
{
    GearWindow f (true);
    ASSERT_EQ (f.openName(), speakers);
    // Leftovers from an earlier device, put there so the test can see the default setup clear
    // them.
    f.settings["qvnOwnInput"] = speakers;
    f.settings["qvnPlaysApplied"] = "board|?";
    auto& s = f.setup();

    // Starts with a text that can't be a result, so an empty `reason` afterwards shows that the
    // call wrote it.
    juce::String reason = "unset";
    ASSERT_TRUE (s.qvnApplyDefaultSetup (f.w(), reason));
    EXPECT_EQ (reason, "");

    ASSERT_NE (f.script->lastOpened(), nullptr);
    const auto& opened = *f.script->lastOpened();
    EXPECT_EQ (opened.name, scarlett);
    EXPECT_EQ (opened.inputName, scarlett);
    EXPECT_EQ (opened.sampleRate, 48000.0);
    // The first check ties the buffer to the tuning, the second pins the number. Changing the
    // tuning's buffer therefore fails here until 128 is changed as well.
    EXPECT_EQ (opened.bufferSize, QvnDefaultSetup::tuning().macBuffer);
    EXPECT_EQ (opened.bufferSize, 128);
    // One bit for each input, so four inputs give 0b1111, which is 15.
    EXPECT_EQ (opened.inputs.toInteger(), 0b1111) << "every input on";

    EXPECT_EQ (f.rows(), defaultSetupRows());
    EXPECT_EQ (f.settings["qvnRowsMade"], QvnDefaultSetup::rowsFingerprint (*f.engine));
    EXPECT_EQ (f.settings["qvnRowsDevice"], scarlett);
    EXPECT_EQ (f.settings["qvnRowsRev"], juce::String (QvnDefaultSetup::tuning().rev));
    // Counted before it is read, because reading a missing key with [] would create it empty and
    // the next check would pass. The key has to stay, with an empty value.
    ASSERT_EQ (f.settings.count ("qvnPlaysApplied"), 1u);
    EXPECT_EQ (f.settings["qvnPlaysApplied"], "");
    EXPECT_EQ (f.settings["qvnOwnInput"], "") << "the own-device memory is forgotten";

    EXPECT_TRUE ((bool) f.overrideSampleRate.getValue());
    EXPECT_TRUE (f.setupDone);
    // One save for the whole setup, although it changes several settings.
    EXPECT_EQ (f.saves, 1);
    EXPECT_EQ (s.setupCardText, QvnDefaultSetup::cardText (QvnGuidedSetup::openDevicePlan (f.w()), "", true));
    EXPECT_TRUE (f.dialogs().messages.empty()) << "the caller shows the message";
}

TEST (GuidedSetupGear, DefaultSetupThatFailsPutsTheTypeAndSetupBack)
{
    // A JACK server holding the card: the Scarlett is listed under ALSA but will not open.
    GearWindow f (true, "Device or resource busy");
    auto jack = std::make_shared<AudioDeviceScript>();
    jack->attach (ScriptedAudioDevice ("system"));
    // The new manager lists JACK first, so it starts there, and shares `f.script` as its ALSA
    // devices. The setup then has to change the type to reach the Scarlett, which gives it a type
    // to put back when the open fails.
    f.deviceManager = std::make_unique<ScriptedDeviceManager> (
        std::vector<ScriptedDeviceManager::TypeScript> { { "JACK", jack }, { "ALSA", f.script } });
    f.deviceManager->initialise (64, 2, nullptr, true);
    ASSERT_EQ (f.deviceManager->getCurrentAudioDeviceType(), "JACK");
    ASSERT_EQ (f.openName(), "system");
    // Taken once JACK is running, since this is the state the failed setup has to return to, the
    // device type included.
    const auto before = f.deviceManager->getAudioDeviceSetup();
    const auto rowsBefore = f.rows();

    auto& s = f.setup();
    juce::String reason;
    EXPECT_FALSE (s.qvnApplyDefaultSetup (f.w(), reason));
    EXPECT_EQ (reason, "Device or resource busy");
    EXPECT_EQ (f.deviceManager->getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (f.openName(), "system");
    EXPECT_TRUE (f.deviceManager->getAudioDeviceSetup() == before);
    EXPECT_EQ (f.rows(), rowsBefore);
    // Checks that nothing at all was written. Reading a setting with [] earlier in this test would
    // add an empty entry and break the check.
    EXPECT_TRUE (f.settings.empty());
    EXPECT_FALSE (f.setupDone);
    EXPECT_FALSE ((bool) f.overrideSampleRate.getValue());

    // From the button, the reason is shown.
    s.qvnDefaultSetupPressed (f.w());
    ASSERT_EQ (f.dialogs().questions.size(), 1u);
    // Answers yes, which runs the setup a second time into the same refusal. The direct call above
    // gave back its reason and showed nothing; from the button the player gets a message.
    f.dialogs().questions[0].done (1);
    ASSERT_EQ (f.dialogs().messages.size(), 1u);
    const auto& m = f.dialogs().messages[0];
    EXPECT_EQ (m.title, "Set up my sound");
    EXPECT_EQ (m.text, QvnDefaultSetup::noInterfaceText ("Device or resource busy"));
    // The line above compares with the function that builds the text, so this one makes sure that
    // text really contains the device's own reason.
    EXPECT_TRUE (m.text.contains ("Device or resource busy"));
    EXPECT_EQ (m.button, "OK");
    // A failed press does not count as settled, so the timed setup is not ended by it.
    EXPECT_FALSE (s.defaultSetupSettled);
}

TEST (GuidedSetupGear, DefaultSetupWithoutTheSystemTypeOrAnInterfaceFailsWithNoReason)
{
    {
        SCOPED_TRACE ("no interface attached");
        GearWindow f (false);
        juce::String reason = "unset";
        EXPECT_FALSE (f.setup().qvnApplyDefaultSetup (f.w(), reason));
        // No device was tried, so there is no error to pass on: the call returns false and empties
        // `reason`. Compare the busy Scarlett, where the device's own words come back.
        EXPECT_EQ (reason, "");
        EXPECT_EQ (f.openName(), speakers);
    }
    {
        SCOPED_TRACE ("no system device type");
        GearWindow f (true);
        auto jack = std::make_shared<AudioDeviceScript>();
        // The Scarlett is attached, but under JACK alone. The setup looks for the system's type,
        // ALSA, and with that missing it does not take the Scarlett from another type.
        jack->attach (scarlettDevice());
        f.deviceManager = std::make_unique<ScriptedDeviceManager> (jack, "JACK");
        f.deviceManager->initialise (64, 2, nullptr, true);
        juce::String reason = "unset";
        EXPECT_FALSE (f.setup().qvnApplyDefaultSetup (f.w(), reason));
        EXPECT_EQ (reason, "");
        EXPECT_TRUE (f.settings.empty());
    }
}

//==============================================================================
TEST (GuidedSetupGear, GearSetupsMakeTheRowsOfTheirKind)
{
    struct Case
    {
        const char* name;
        Gear gear;
        juce::StringArray rows;
        bool listKnown;
        juce::String key;
        juce::StringArray expected;
    };
    // Differs from defaultSetupRows() in two ways: Vocals is on rather than muted, and there is no
    // Track row, as the codec has two inputs and none at index 2.
    juce::StringArray noListRows { "Vocals/0/1/on" };
    for (const auto& r : QvnDefaultSetup::rowOrderList())
        noListRows.add (r + "/1/1/muted");

    // With a known list an interface gets Vocals on input 0 and then each listed name on input 1,
    // the first on and the next muted: { "Lead guitar", "Bass" } gives "Lead guitar/1/1/on" and
    // "Bass/1/1/muted". A mic takes just the first name, "Keys", and puts it on input 0.
    const Case cases[] = {
        { "a board: one row of both inputs", Gear::board, {}, false, "board|?", { "Board/0/2/on" } },
        { "a mic, no list", Gear::mic, {}, false, "mic|?", { "Vocals/0/1/on" } },
        { "a mic for the first instrument", Gear::mic, { "Keys", "Bass" }, true, "mic|+Keys,Bass", { "Keys/0/1/on" } },
        { "an interface with a list", Gear::interface, { "Lead guitar", "Bass" }, true, "interface|+Lead guitar,Bass",
          { "Vocals/0/1/on", "Lead guitar/1/1/on", "Bass/1/1/muted" } },
        { "an interface without a list: Vocals on", Gear::interface, {}, false, "interface|?", noListRows },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GearWindow f (false);
        // The device starts at 44100 with a buffer of 256, so the 48000 and 128 checked below can
        // only come from the gear setup.
        f.script->find (codec)->defaultSampleRate = 44100.0;
        ASSERT_EQ (f.useDevice (codec, 44100.0, 256), "");
        // Old mutes by row number, which would point at the wrong rows once the rows are replaced;
        // the setup has to empty this.
        f.settings["qvnOwnMutedRows"] = "0,1";

        auto& s = f.setup();
        s.qvnApplyGear (f.w(), codec, (int) c.gear, c.rows, c.listKnown, c.key);

        EXPECT_EQ (f.rows(), c.expected);
        const auto& opened = *f.script->lastOpened();
        EXPECT_EQ (opened.sampleRate, 48000.0);
        EXPECT_EQ (opened.bufferSize, 128);
        EXPECT_EQ (opened.inputs.toInteger(), 0b11);
        EXPECT_TRUE ((bool) f.overrideSampleRate.getValue());
        // The last argument says whether the device runs at 48000. The test of a device without
        // that rate passes false there.
        EXPECT_EQ (s.setupCardText, QvnDefaultSetup::gearCardText (c.gear, c.rows, c.listKnown, false, true));
        EXPECT_EQ (f.settings["qvnRowsMade"], QvnDefaultSetup::rowsFingerprint (*f.engine));
        EXPECT_EQ (f.settings["qvnRowsDevice"], codec);
        EXPECT_EQ (f.settings["qvnPlaysApplied"], c.key);
        EXPECT_EQ (f.settings["qvnOwnMutedRows"], "");
        EXPECT_EQ (f.saves, 1);
        EXPECT_FALSE (f.setupDone) << "only the default setup marks the first run done";
    }
}

TEST (GuidedSetupGear, GearSetupTakesTheNextLargerBufferOrKeepsTheCurrentOne)
{
    struct Case
    {
        const char* name;
        juce::Array<int> offered;
        int current, expected;
    };
    // The tuning asks for 128. With 64, 256 and 512 on offer the next size up is 256; with 64
    // alone nothing is large enough, so the buffer stays at 64 rather than failing.
    const Case cases[] = {
        { "the tuning's size offered", { 64, 128, 256, 512 }, 512, 128 },
        { "the next larger one", { 64, 256, 512 }, 512, 256 },
        { "only smaller ones: unchanged", { 64 }, 64, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GearWindow f (false);
        // Set before the device is opened, so that both the opening and the setup see this list of
        // sizes.
        f.script->find (codec)->bufferSizes = c.offered;
        ASSERT_EQ (f.useDevice (codec, 48000.0, c.current), "");
        f.setup().qvnApplyGear (f.w(), codec, (int) Gear::board, {}, false, "board|?");
        EXPECT_EQ (f.deviceManager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), c.expected);
    }
}

TEST (GuidedSetupGear, GearSetupOnADeviceWithout48000KeepsItsRateAndSaysSo)
{
    GearWindow f (false);
    auto* d = f.script->find (codec);
    // Leaves 44100 as the one rate on offer, so the setup can't reach 48000 whatever it asks for.
    d->sampleRates = { 44100.0 };
    d->defaultSampleRate = 44100.0;
    ASSERT_EQ (f.useDevice (codec), "");
    f.setup().qvnApplyGear (f.w(), codec, (int) Gear::board, {}, false, "board|?");
    EXPECT_EQ (f.deviceManager->getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    // The override goes on when the device reaches 48000, as the tests above show. Here it stays
    // off, and the rows are made all the same.
    EXPECT_FALSE ((bool) f.overrideSampleRate.getValue());
    EXPECT_EQ (f.setup().setupCardText, QvnDefaultSetup::gearCardText (Gear::board, {}, false, false, false));
    EXPECT_EQ (f.rows(), juce::StringArray ({ "Board/0/2/on" }));
}

//==============================================================================
TEST (GuidedSetupGear, TimedSetupOpensAnAttachedScarlettOnTheThirdTick)
{
    GearWindow f (true);
    auto& s = f.setup();
    // Opening the window already opened the speakers, so the test compares with this count and not
    // with zero.
    const auto opens = f.script->opened.size();

    s.automaticSetupTick (f.w());
    s.automaticSetupTick (f.w());
    EXPECT_EQ (f.script->opened.size(), opens);
    EXPECT_EQ (f.openName(), speakers);

    s.automaticSetupTick (f.w());
    EXPECT_EQ (f.openName(), scarlett);
    EXPECT_TRUE (s.defaultSetupSettled);
    EXPECT_TRUE (f.setupDone);
    EXPECT_EQ (f.rows(), defaultSetupRows());
    ASSERT_EQ (f.dialogs().messages.size(), 1u);
    const auto& m = f.dialogs().messages[0];
    EXPECT_FALSE (m.warning);
    EXPECT_EQ (m.title, "Your Scarlett is set up");
    EXPECT_EQ (m.text, s.setupCardText);
    // Without this, an empty card and an empty message would count as equal in the check above.
    EXPECT_TRUE (m.text.isNotEmpty());
    EXPECT_EQ (m.button, "OK");

    const auto after = f.script->opened.size();
    // Ten more ticks reach past ticks 8 and 13, where an unsettled setup looks again, so an
    // unchanged count means that it has really stopped.
    for (int i = 0; i < 10; ++i)
        s.automaticSetupTick (f.w());
    EXPECT_EQ (f.script->opened.size(), after) << "settled for the run";
}

TEST (GuidedSetupGear, TimedSetupTriesAScarlettThatNeverOpensThreeTimes)
{
    GearWindow f (true, "Device or resource busy");
    auto& s = f.setup();
    std::vector<int> attempts;
    for (int tick = 1; tick <= 100; ++tick)
    {
        // Read before each tick, so a rise is pinned to the tick that caused it.
        const int refused = f.script->refusedOpens.size();
        s.automaticSetupTick (f.w());
        if (f.script->refusedOpens.size() != refused)
            attempts.push_back (tick);
        ASSERT_EQ (f.openName(), speakers) << "tick " << tick;
    }
    // The first try is on tick 3 and each later one comes 30 ticks after a failure: 3, 33, 63. The
    // run goes on to 100 so that a fourth try, on tick 93, would show up here.
    EXPECT_EQ (attempts, (std::vector<int> { 3, 33, 63 }));
    EXPECT_TRUE (s.defaultSetupSettled);
    EXPECT_EQ (s.defaultSetupFailures, 3);
    EXPECT_FALSE (f.setupDone);
    EXPECT_TRUE (f.dialogs().messages.empty()) << "the timer reports no failure";
}

TEST (GuidedSetupGear, TimedSetupWithoutAnInterfaceKeepsLookingEveryFifthTick)
{
    GearWindow f (false);
    auto& s = f.setup();
    std::vector<int> looks;
    for (int tick = 1; tick <= 20; ++tick)
    {
        // Counts scans of the device list rather than opens, because without an interface there is
        // nothing to open and a look leaves no other trace.
        const int scans = f.script->scans;
        s.automaticSetupTick (f.w());
        if (f.script->scans != scans)
            looks.push_back (tick);
    }
    // The first look is on tick 3 and the next ones follow every 5 ticks. Finding nothing is not a
    // failure: unlike a Scarlett that refuses to open, it uses up no tries and the setup stays
    // unsettled.
    EXPECT_EQ (looks, (std::vector<int> { 3, 8, 13, 18 }));
    EXPECT_FALSE (s.defaultSetupSettled);
    EXPECT_EQ (f.openName(), speakers);
    EXPECT_FALSE (f.setupDone);
}

TEST (GuidedSetupGear, TimedSetupOnlyMarksDoneWhenTheRowsHaveNames)
{
    for (const bool scarlettOpen : { true, false })
    {
        SCOPED_TRACE (scarlettOpen ? "interface open" : "interface only attached");
        GearWindow f (true);
        if (scarlettOpen)
            ASSERT_EQ (f.useDevice (scarlett), "");
        // A named row means the player has set things up already. The name goes in before the
        // first tick, and the rows, the opens and the device are noted after it, so that later
        // changes would be the setup's.
        f.nameFirstRow ("My guitar");
        const auto rowsBefore = f.rows();
        const auto opens = f.script->opened.size();
        const auto device = f.openName();

        EXPECT_FALSE (f.setup().defaultSetupDue (f.w()));
        // Three ticks, because the third is the first one on which the setup acts.
        for (int i = 0; i < 3; ++i)
            f.setup().automaticSetupTick (f.w());

        EXPECT_TRUE (f.setup().defaultSetupSettled);
        EXPECT_TRUE (f.setupDone);
        // Marking the first run as done is saved once, though nothing else changed.
        EXPECT_EQ (f.saves, 1);
        EXPECT_EQ (f.rows(), rowsBefore);
        EXPECT_EQ (f.script->opened.size(), opens);
        EXPECT_EQ (f.openName(), device);
        EXPECT_TRUE (f.dialogs().messages.empty());
    }
}

TEST (GuidedSetupGear, TimedSetupEndsAtOnceWhenTheFirstRunIsDone)
{
    GearWindow f (true);
    // Set before the first tick. The setup then settles with nothing to write, which is why no
    // save is expected below, while the test above, where the mark is new, expects one.
    f.setupDone = true;
    EXPECT_FALSE (f.setup().defaultSetupDue (f.w()));
    for (int i = 0; i < 3; ++i)
        f.setup().automaticSetupTick (f.w());
    EXPECT_TRUE (f.setup().defaultSetupSettled);
    EXPECT_EQ (f.openName(), speakers);
    EXPECT_EQ (f.saves, 0);
}

TEST (GuidedSetupGear, TimedSetupWaitsWhileTheJoinQuestionIsOpen)
{
    GearWindow f (true);
    f.w().joinQuestionOpen = true;
    for (int i = 0; i < 3; ++i)
        f.setup().automaticSetupTick (f.w());
    EXPECT_EQ (f.openName(), speakers);
    // Waiting is not settling: had the third tick settled the setup, the ticks after the question
    // closes would do nothing.
    EXPECT_FALSE (f.setup().defaultSetupSettled);

    f.w().joinQuestionOpen = false;
    // These are ticks 4 to 8. The setup was held back on tick 3 and looks again five ticks later,
    // so the last of them opens the Scarlett.
    for (int i = 0; i < 5; ++i)
        f.setup().automaticSetupTick (f.w());
    EXPECT_EQ (f.openName(), scarlett) << "tried again five ticks later";
}

TEST (GuidedSetupGear, DefaultSetupDueOnlyWhileNoRowHasAName)
{
    {
        GearWindow f (true);
        EXPECT_TRUE (f.setup().defaultSetupDue (f.w())) << "attached";
        // An open Scarlett without named rows is still due: having the device is not enough, the
        // rows have to be made too.
        ASSERT_EQ (f.useDevice (scarlett), "");
        EXPECT_TRUE (f.setup().defaultSetupDue (f.w())) << "open";
        f.nameFirstRow ("Bass");
        EXPECT_FALSE (f.setup().defaultSetupDue (f.w()));
    }
    {
        GearWindow f (false);
        EXPECT_FALSE (f.setup().defaultSetupDue (f.w())) << "no interface";
    }
}

//==============================================================================
TEST (GuidedSetupGear, SetUpMySoundAsksAboutTheScarlettAndSetsItUp)
{
    GearWindow f (true);
    auto& s = f.setup();
    s.qvnDefaultSetupPressed (f.w());
    // Pressing the button just asks. The device is opened in the answer's callback, so the test
    // has to give the answer itself.
    ASSERT_EQ (f.dialogs().questions.size(), 1u);
    const auto& q = f.dialogs().questions[0];
    EXPECT_EQ (q.title, "Set up your Scarlett?");
    EXPECT_EQ (q.text, QvnDefaultSetup::questionText());
    EXPECT_EQ (q.yes, "Set it up");
    EXPECT_EQ (q.no, "Cancel");

    // 0 is Cancel and 1 is the yes button. The recorded question can be answered twice, which lets
    // one window show both outcomes.
    q.done (0);
    EXPECT_EQ (f.openName(), speakers) << "Cancel changes nothing";
    EXPECT_TRUE (f.dialogs().messages.empty());

    q.done (1);
    EXPECT_EQ (f.openName(), scarlett);
    // A setup made from the button also ends the timed one, so the timer won't do it again later
    // in the run.
    EXPECT_TRUE (s.defaultSetupSettled);
    ASSERT_EQ (f.dialogs().messages.size(), 1u);
    EXPECT_EQ (f.dialogs().messages[0].title, "Your Scarlett is set up");
    EXPECT_EQ (f.dialogs().messages[0].text, s.setupCardText);
}

TEST (GuidedSetupGear, SetUpMySoundWithoutAnInterfaceAsksAboutTheGearOrSaysNoDevice)
{
    {
        SCOPED_TRACE ("a board's USB audio open");
        GearWindow f (false);
        // With no Scarlett attached the button turns to the device that is open. The codec is a
        // device a gear question can be about, so a choice dialog appears in place of the yes or
        // no question.
        ASSERT_EQ (f.useDevice (codec), "");
        f.setup().qvnDefaultSetupPressed (f.w());
        EXPECT_TRUE (f.dialogs().questions.empty());
        ASSERT_EQ (f.dialogs().choices.size(), 1u);
        EXPECT_TRUE (f.dialogs().messages.empty());
    }
    {
        SCOPED_TRACE ("no device open");
        GearWindow f (false);
        // Without an open device there is no gear to ask about either, which leaves the message,
        // built with an empty reason because no open was refused.
        f.deviceManager->closeAudioDevice();
        f.setup().qvnDefaultSetupPressed (f.w());
        ASSERT_EQ (f.dialogs().messages.size(), 1u);
        EXPECT_EQ (f.dialogs().messages[0].title, "Set up my sound");
        EXPECT_EQ (f.dialogs().messages[0].text, QvnDefaultSetup::noInterfaceText (""));
        EXPECT_EQ (f.dialogs().messages[0].button, "OK");
    }
}

//==============================================================================
TEST (GuidedSetupGear, GearQuestionGuessesTheKindAndTheBoardAnswerSetsItUp)
{
    GearWindow f (false);
    ASSERT_EQ (f.useDevice (codec), "");
    auto& s = f.setup();
    s.qvnGearSetupAsk (f.w(), codec);

    ASSERT_EQ (f.dialogs().choices.size(), 1u);
    const auto& c = f.dialogs().choices[0];
    EXPECT_EQ (c.dialog.title, "Set up your sound?");
    EXPECT_EQ (c.dialog.body, "The jam app sets your inputs for what's plugged in.\n\nThis replaces the inputs you have now.");
    EXPECT_EQ (c.dialog.okButton, "Set it up");
    EXPECT_EQ (c.dialog.cancelButton, "Cancel");
    // box() gives null for a box the dialog does not have, so this has to stop the test before the
    // lines below read through it.
    ASSERT_NE (c.box ("qvngear"), nullptr);
    EXPECT_EQ (c.box ("qvngear")->label, "What's plugged in?");
    EXPECT_EQ (c.box ("qvngear")->items, QvnDefaultSetup::gearChoices (false));
    EXPECT_EQ (c.box ("qvngear")->selected, 1) << "a USB audio codec is guessed to be a board";
    // The box for "Other" is absent, as no stored profile names it here; the next test stores one
    // that does.
    EXPECT_EQ (c.box ("qvnother"), nullptr);

    // The answer is the button's result and the chosen index of each box. Index 0 is an interface,
    // 1 a board and 2 a mic, as this test and the next one show.
    c.done (1, { { "qvngear", 1 } });
    // Spells the key out where other tests use gearKey(), so a change to the form of the key,
    // which would lose the kinds players have stored, fails here.
    EXPECT_EQ (f.settings["qvnGear:" + codec], "board");
    EXPECT_EQ (f.rows(), juce::StringArray ({ "Board/0/2/on" }));
    EXPECT_EQ (f.settings["qvnPlaysApplied"], "board|?");
    ASSERT_EQ (f.dialogs().messages.size(), 1u);
    EXPECT_EQ (f.dialogs().messages[0].title, "Your sound is set up");
    EXPECT_EQ (f.dialogs().messages[0].text, s.setupCardText);
    EXPECT_EQ (f.dialogs().messages[0].button, "OK");
}

TEST (GuidedSetupGear, GearQuestionAsksWhatOtherIsAndUsesTheAnswer)
{
    GearWindow f (false);
    ASSERT_EQ (f.useDevice (thunderbolt), "");
    // "Other" in the stored list is what brings up the second box. The remembered "mic" is there
    // to show that the box starts on it and that the answer replaces it.
    f.settings["qvnLastPlays"] = "+Other,Bass";
    f.settings[QvnDefaultSetup::gearKey (thunderbolt)] = "mic";
    auto& s = f.setup();
    s.qvnGearSetupAsk (f.w(), thunderbolt);

    ASSERT_EQ (f.dialogs().choices.size(), 1u);
    const auto& c = f.dialogs().choices[0];
    EXPECT_EQ (c.box ("qvngear")->selected, 2) << "the remembered kind";
    const auto* other = c.box ("qvnother");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->label, "Your profile says Other. What do you play?");
    // Nothing is picked in advance, so the placeholder shows and the player has to name the
    // instrument.
    EXPECT_EQ (other->selected, -1);
    EXPECT_EQ (other->placeholder, "Pick what you play");
    ASSERT_EQ (other->items.size(), (int) QvnDefaultSetup::playChoices().size());
    EXPECT_EQ (other->items[3], "Keys");

    // Index 3 is "Keys", as checked above, and it takes the place of "Other": "+Other,Bass"
    // becomes "+Keys,Bass". The rows follow from that list, with Keys on as the first and Bass
    // muted, and index 0 turns the remembered mic into an interface.
    c.done (1, { { "qvngear", 0 }, { "qvnother", 3 } });
    EXPECT_EQ (f.settings[QvnDefaultSetup::gearKey (thunderbolt)], "interface");
    EXPECT_EQ (f.settings["qvnOtherIs"], "Keys");
    EXPECT_EQ (f.settings["qvnPlaysApplied"], "interface|+Keys,Bass");
    EXPECT_EQ (f.rows(), juce::StringArray ({ "Vocals/0/1/on", "Keys/1/1/on", "Bass/1/1/muted" }));
}

TEST (GuidedSetupGear, GearAnswerDoesNothingWhenCancelledTheDeviceChangedOrTheWindowWent)
{
    struct Case
    {
        const char* name;
        int result;
        bool changeDevice, closeWindow;
    };
    // Each case takes away one thing the answer needs: the yes, the device the question was about,
    // or the window. The last two do answer yes, so it is the callback's own check that has to
    // stop them.
    const Case cases[] = {
        { "cancelled", 0, false, false },
        { "another device now", 1, true, false },
        { "the window is gone", 1, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GearWindow f (false);
        ASSERT_EQ (f.useDevice (codec), "");
        f.setup().qvnGearSetupAsk (f.w(), codec);
        ASSERT_EQ (f.dialogs().choices.size(), 1u);
        const auto rowsBefore = f.rows();
        if (c.changeDevice)
            ASSERT_EQ (f.useDevice (headphones), "");
        // The dialog's callback outlives the window here, as it can when a player closes the
        // window under an open question. It has to notice this before it touches the window.
        if (c.closeWindow)
            f.window.reset();

        // The same answer sets up a board in the test of the board answer. Here it must not even
        // store the kind, so the settings stay empty, and the rows, read from the engine, are
        // those from before.
        f.dialogs().choices[0].done (c.result, { { "qvngear", 1 } });
        EXPECT_TRUE (f.settings.empty());
        EXPECT_TRUE (f.dialogs().messages.empty());
        EXPECT_EQ (f.rows(), rowsBefore);
    }
}
