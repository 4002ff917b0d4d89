// The "My instruments" menu of the main window: what it lists and ticks, how a chosen item adds
// or removes a row in its place (channel, effects, mutes), the row limit, the rows-made memory,
// the explanation on setups with one row, and the real pop-up menu worked through the window.
#include "GuidedSetupTestSupport.h"

#include "test_artefacts.h"
#include "x11_input.h"

namespace
{
const juce::String scarlett = "Scarlett 2i2 4th Gen";

/** The process-wide tuning for one test, put back afterwards. */
struct ScopedTuning
{
    // Copied when the object is constructed, so it must be declared before the test alters the
    // tuning. The destructor then restores it even when a failed ASSERT leaves the test early.
    QvnDefaultSetup::Tuning saved = QvnDefaultSetup::tuning();
    ~ScopedTuning() { QvnDefaultSetup::tuning() = saved; }
};

/** The window on doubles with the menu's own helpers. */
struct MenuWindow
{
    GuidedSetupWindow f;

    /** Attaches a device with these inputs (and two outputs), opens the window and the device. */
    void openOn (const juce::String& name, const juce::StringArray& inputs, bool asPlugin = false)
    {
        ScriptedAudioDevice device (name);
        device.inputChannels = inputs;
        f.script->attach (device);
        f.open (asPlugin);
        // As a plug-in the device is attached but not opened here. A failed ASSERT in a helper
        // returns only from the helper, so the calling test carries on.
        if (! asPlugin)
            ASSERT_EQ (f.useDevice (name, 48000, 128), "");
    }

    // Channels count from 0: the first input is the mic's, the second the instruments', and the
    // last two are the loopback pair that Track uses, shown as "Track/2/2".
    void openScarlett() { openOn (scarlett, { "channel 1", "channel 2", "channel 3", "channel 4" }); }

    /** The guided setup's own rows for the open device: Vocals, these instruments, Track. */
    void applyRows (const juce::StringArray& instruments)
    {
        QvnDefaultSetup::applyGroups (*f.engine, QvnGuidedSetup::openDevicePlan (*f.window), instruments, true);
    }

    /** Rows set on the engine directly: name and first channel, one channel each. */
    void setRows (const std::vector<std::pair<juce::String, int>>& rows)
    {
        // Starting from no rows makes index i the end of the list at each insert, so the rows keep
        // the order given.
        auto& e = *f.engine;
        e.setInputGroupCount (0);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // The count is set after the insert so that row i exists before it is written to, and
            // the name comes after the reset so that the defaults cannot overwrite it.
            ASSERT_TRUE (e.insertInputChannelGroup ((int) i, rows[i].second, 1));
            e.setInputGroupCount ((int) i + 1);
            e.resetInputGroupToDefaults ((int) i);
            e.setInputGroupName ((int) i, rows[i].first);
        }
    }

    // Calls the menu's handler directly, without a click. The recorded dialogs keep the menu, and
    // the helpers below read and answer the latest one.
    void openMenu() { f.setup().qvnRowsMenu (*f.window); }

    RecordedDialogs& dialogs() { return f.dialogs(); }

    /** Answers the last menu shown with the item of that text (0 when it is not there). */
    void choose (const juce::String& text)
    {
        ASSERT_FALSE (dialogs().menus.empty());
        // 0 can stand for "not found" because item numbers start at 1. If two items had the same
        // text, the later one would be chosen.
        int id = 0;
        for (const auto& item : dialogs().menus.back().items())
            if (item.text == text)
                id = item.id;
        ASSERT_NE (id, 0) << "no item " << text;
        answer (id);
    }

    /** Answers the last menu shown with that item number. */
    void answer (int id)
    {
        // Held as a copy because the list of menus grows while the callback runs, which could move
        // or destroy the stored one in the middle of its own call.
        auto done = dialogs().menus.back().done;   // answering opens the next menu
        done (id);
    }

    // Reads the latest menu, so at least one must have been shown. The header line is not among
    // the items.
    juce::StringArray itemTexts()
    {
        juce::StringArray texts;
        for (const auto& item : dialogs().menus.back().items())
            texts.add (item.text);
        return texts;
    }

    juce::StringArray tickedTexts()
    {
        juce::StringArray texts;
        for (const auto& item : dialogs().menus.back().items())
            if (item.ticked)
                texts.add (item.text);
        return texts;
    }

    // False also when the engine has no parameters to give for the row, so a wrong index looks
    // like a compressor that is off.
    bool compressorOn (int row)
    {
        TeskAudio::CompressorParams c;
        return f.engine->getInputGroupCompressorParams (row, c) && c.enabled;
    }

    // The engine's result is not checked here, so for a row it cannot read this gives the default
    // threshold. Check compressorOn first.
    float compressorThreshold (int row)
    {
        TeskAudio::CompressorParams c;
        f.engine->getInputGroupCompressorParams (row, c);
        return c.thresholdDb;
    }

    // Gives "start/count", for example "0/2" for two channels from the first output. "-1/-1" means
    // that the engine filled in nothing.
    juce::String monitorDestination (int row)
    {
        int start = -1, count = -1;
        f.engine->getInputGroupMonitorDestStartAndCount (row, start, count);
        return juce::String (start) + "/" + juce::String (count);
    }
};

// With only "Vocals" before, the nine listed rows take indexes 1 to 9, so whatever follows starts
// at index 10, which is item 11.
juce::StringArray withNineRows (const juce::StringArray& before, const juce::StringArray& after)
{
    juce::StringArray all (before);
    all.addArray (QvnDefaultSetup::rowOrderList());
    all.addArray (after);
    return all;
}
// Lets a TEST_F use the helpers as its own members. The tests that loop over cases make a
// MenuWindow for each case instead, so that no rows, settings or recorded menus carry over.
struct RowsMenu : ::testing::Test, MenuWindow
{
};
} // namespace

//==============================================================================
// What the menu shows

TEST_F (RowsMenu, OnAScarlettListsVocalsTheNineRowsAndTrackTickingTheRowsThatExist)
{
    openScarlett();
    applyRows ({ "Bass" });
    // Each text is name/first channel/channel count/state. Bass is on the second input alone, and
    // Track takes the third and fourth together and starts muted.
    ASSERT_EQ (f.rows(), juce::StringArray ("Vocals/0/1/on", "Bass/1/1/on", "Track/2/2/muted"));

    openMenu();
    ASSERT_EQ (dialogs().menus.size(), 1u);
    EXPECT_TRUE (dialogs().messages.empty());
    const auto& menu = dialogs().menus.back();
    EXPECT_EQ (menu.attachedTo, f.window->myInstrumentsButton.get());
    EXPECT_EQ (menu.headers(), juce::StringArray ("Tick what you play. Untick to hide it."));
    // The nine rows are listed whether or not they exist, and only the ticks tell which do.
    EXPECT_EQ (itemTexts(), withNineRows ({ "Vocals" }, { "Track" }));
    EXPECT_EQ (tickedTexts(), juce::StringArray ("Vocals", "Bass", "Track"));

    const auto items = menu.items();
    // Numbers run from 1 in list order because a pop-up menu reports 0 when it is dismissed. Here
    // Vocals is 1 and Track is 11.
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ (items[i].id, (int) i + 1) << items[i].text;
}

TEST_F (RowsMenu, RowsThePlayerNamedAreListedOnceAfterOtherAndBeforeTrack)
{
    openScarlett();
    // Names are trimmed and compared ignoring case; empty names and "track" are not listed again.
    setRows ({ { "Vocals", 0 }, { " Theremin ", 1 }, { "bass", 1 }, { "", 1 }, { "Kazoo", 1 }, { "THEREMIN", 1 },
               { "track", 2 } });

    openMenu();
    EXPECT_EQ (itemTexts(), withNineRows ({ "Vocals" }, { "Theremin", "Kazoo", "Track" }));
    // Seven rows give five ticks: "bass" ticks the listed Bass, "THEREMIN" falls together with "
    // Theremin ", the row with no name is left out, and "track" ticks Track.
    EXPECT_EQ (tickedTexts(), juce::StringArray ("Vocals", "Bass", "Theremin", "Kazoo", "Track"));
}

//==============================================================================
// Ticking an item

TEST (RowsMenuTicking, AddsTheRowInItsPlaceWithTheChannelEffectsAndMutesOfTheSetup)
{
    // Declared before the tuning is changed, so the Keys entry below does not reach other tests in
    // the same process.
    ScopedTuning keep;
    QvnDefaultSetup::RowTuning keys;
    keys.compressor = true;
    keys.compNumbersGiven = true;
    keys.compThresholdDb = -24.0f;
    keys.compRatio = 3.0f;
    // The entry is stored in lower case, yet it has to reach the row that the menu calls "Keys".
    QvnDefaultSetup::tuning().rows["keys"] = keys;

    struct Case
    {
        const char* what;
        juce::StringArray instruments;   // the setup's rows: Vocals, these, Track
        bool withoutVocals;              // the Vocals row removed after the setup
        const char* item;
        juce::StringArray rowsAfter;
        int added;                       // the new row's place
    };
    // A new instrument comes in on and mutes the other instruments on its input, while Vocals on
    // input 0 is untouched. With Bass and Keys the setup leaves Bass on and Keys muted, which is
    // why the last case expects exactly that after Vocals returns.
    const Case cases[] = {
        { "Keys between Bass and Track; Bass on the same input goes quiet", { "Bass" }, false, "Keys",
          { "Vocals/0/1/on", "Bass/1/1/muted", "Keys/1/1/on", "Track/2/2/muted" }, 2 },
        { "Lead guitar before Bass", { "Bass" }, false, "Lead guitar",
          { "Vocals/0/1/on", "Lead guitar/1/1/on", "Bass/1/1/muted", "Track/2/2/muted" }, 1 },
        { "Other after the listed rows", { "Bass", "Keys" }, false, "Other",
          { "Vocals/0/1/on", "Bass/1/1/muted", "Keys/1/1/muted", "Other/1/1/on", "Track/2/2/muted" }, 3 },
        { "Vocals first on the mic, leaving the instruments as they were", { "Bass", "Keys" }, true, "Vocals",
          { "Vocals/0/1/on", "Bass/1/1/on", "Keys/1/1/muted", "Track/2/2/muted" }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MenuWindow m;
        m.openScarlett();
        m.applyRows (c.instruments);
        if (c.withoutVocals)
            m.f.engine->removeInputChannelGroup (0);
        else
            ASSERT_TRUE (m.compressorOn (0)) << "the setup's Vocals row has its compressor";

        m.openMenu();
        m.choose (c.item);
        EXPECT_EQ (m.f.rows(), c.rowsAfter);
        // The new row is heard on the first two outputs, "0/2", or on "0/1" when the engine has
        // fewer than two.
        EXPECT_EQ (m.monitorDestination (c.added),
                   "0/" + juce::String (m.f.engine->getTotalNumOutputChannels() < 2 ? 1 : 2));
        // Keys gets its compressor from the entry made above and Vocals from the setup's own
        // tuning. Lead guitar and Other have to come in with theirs off.
        const bool tuned = juce::String (c.item) == "Keys" || juce::String (c.item) == "Vocals";
        EXPECT_EQ (m.compressorOn (c.added), tuned) << "the effects of its own tuning";
        if (juce::String (c.item) == "Keys")
            EXPECT_FLOAT_EQ (m.compressorThreshold (c.added), -24.0f);
        // Row 0 is Vocals in each of these cases, since the added instrument goes in after it.
        if (! c.withoutVocals)
            EXPECT_TRUE (m.compressorOn (0)) << "Vocals stays as it was";
        EXPECT_EQ (m.f.saves, 1);

        ASSERT_EQ (m.dialogs().menus.size(), 2u) << "the menu opens again";
        EXPECT_TRUE (m.tickedTexts().contains (c.item));
    }
}

TEST_F (RowsMenu, TrackIsOfferedOnlyWithALoopbackPairAndComesInMutedOnTwoChannels)
{
    openScarlett();
    applyRows ({ "Bass" });
    // The setup made Vocals, Bass and Track in that order, so index 2 is Track.
    f.engine->removeInputChannelGroup (2);
    ASSERT_EQ (f.rows(), juce::StringArray ("Vocals/0/1/on", "Bass/1/1/on"));

    openMenu();
    choose ("Track");
    EXPECT_EQ (f.rows(), juce::StringArray ("Vocals/0/1/on", "Bass/1/1/on", "Track/2/2/muted"));
    EXPECT_FALSE (compressorOn (2));

    MenuWindow two;
    // The gear is remembered under the device's name. This name alone gets no menu, so the setting
    // has to be there before the menu is asked for.
    two.f.settings[QvnDefaultSetup::gearKey ("USB Audio CODEC")] = "interface";
    two.openOn ("USB Audio CODEC", { "Input 1", "Input 2" });
    two.openMenu();
    ASSERT_EQ (two.dialogs().menus.size(), 1u) << "a device remembered as an interface has the menu";
    // Two inputs are used up by the mic and the instrument, which leaves no loopback pair, so the
    // list ends after the nine rows.
    EXPECT_EQ (two.itemTexts(), withNineRows ({ "Vocals" }, {}));
}

TEST (RowsMenuTicking, InstrumentsTakeTheMicInputWhenTheDeviceHasNoOther)
{
    struct Case
    {
        const char* what;
        juce::StringArray inputs;
        const char* item;
        juce::StringArray rowsAfter;
    };
    // With a second input Keys gets channel 1 to itself. With one input it shares channel 0 with
    // Vocals, and Vocals must not be muted the way another instrument would be.
    const Case cases[] = {
        { "two inputs: the instrument input", { "Input 1", "Input 2" }, "Keys", { "Vocals/0/1/on", "Keys/1/1/on" } },
        { "one input: the mic's, leaving Vocals on", { "Input 1" }, "Keys", { "Vocals/0/1/on", "Keys/0/1/on" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MenuWindow m;
        m.f.settings[QvnDefaultSetup::gearKey ("USB Audio CODEC")] = "interface";
        m.openOn ("USB Audio CODEC", c.inputs);
        // With no instruments and no loopback pair this makes the Vocals row alone, as both
        // expected results show.
        m.applyRows ({});
        m.openMenu();
        ASSERT_EQ (m.dialogs().menus.size(), 1u);
        m.choose (c.item);
        EXPECT_EQ (m.f.rows(), c.rowsAfter);
    }
}

TEST_F (RowsMenu, NoRowIsAddedAtSixtyThreeRowsYetTheMenuOpensAgain)
{
    openScarlett();
    std::vector<std::pair<juce::String, int>> rows;
    // The names run from "Row 0" to "Row 62". The first becomes Vocals on the next line, so that
    // Keys has a known place to go, right after it.
    for (int i = 0; i < 63; ++i)
        rows.emplace_back ("Row " + juce::String (i), 1);
    rows.front().first = "Vocals";
    setRows (rows);
    ASSERT_EQ (f.engine->getInputGroupCount(), 63);
    const auto before = f.rows();

    openMenu();
    choose ("Keys");
    EXPECT_EQ (f.rows(), before) << "the last row is not pushed out";
    // Nothing was added, so nothing is saved either, although the menu still comes back.
    EXPECT_EQ (f.saves, 0);
    EXPECT_EQ (dialogs().menus.size(), 2u);

    // One place below the limit a row still comes in, in its place.
    f.engine->removeInputChannelGroup (62);
    openMenu();
    choose ("Keys");
    EXPECT_EQ (f.engine->getInputGroupCount(), 63);
    EXPECT_EQ (f.engine->getInputGroupName (1), "Keys");
    // With 62 rows left, Keys goes in at index 1 and each later row moves down one, so "Row 61"
    // goes from index 61 to 62 and is not lost.
    EXPECT_EQ (f.engine->getInputGroupName (62), "Row 61");
}

//==============================================================================
// Unticking an item

TEST_F (RowsMenu, UntickingRemovesTheRowButNeverTheLastOne)
{
    openScarlett();
    applyRows ({ "Bass", "Keys" });
    openMenu();
    choose ("Bass");
    // Removing Bass does not unmute Keys, although Keys is now the only instrument on that input.
    EXPECT_EQ (f.rows(), juce::StringArray ("Vocals/0/1/on", "Keys/1/1/muted", "Track/2/2/muted"));
    EXPECT_EQ (f.saves, 1);
    ASSERT_EQ (dialogs().menus.size(), 2u);
    EXPECT_EQ (tickedTexts(), juce::StringArray ("Vocals", "Keys", "Track"));

    // Each choice answers the menu that the choice before it opened, so Vocals is unticked in the
    // second menu and Track in the third.
    choose ("Vocals");
    choose ("Track");
    EXPECT_EQ (f.rows(), juce::StringArray ("Keys/1/1/muted"));
    EXPECT_EQ (f.saves, 3);

    choose ("Keys");
    EXPECT_EQ (f.rows(), juce::StringArray ("Keys/1/1/muted")) << "the only row stays";
    EXPECT_EQ (f.saves, 3);
    // One menu from the opening and one after each of the four choices, including the refused one.
    // The saves stay at 3 because the refusal changed no row.
    EXPECT_EQ (dialogs().menus.size(), 5u) << "the menu opens again all the same";
}

TEST_F (RowsMenu, APlayerNamedRowIsRemovedByItsNameIgnoringCase)
{
    openScarlett();
    setRows ({ { "Vocals", 0 }, { " theremin", 1 }, { "Bass", 1 } });
    openMenu();
    // Index 10 is the first place after Vocals and the nine rows. The leading space of the row's
    // name is gone in the menu.
    EXPECT_EQ (itemTexts()[10], "theremin");
    choose ("theremin");
    // The chosen text has no space but the row's name does, so the row is found by the trimmed
    // name and not by an exact match.
    EXPECT_EQ (f.rows(), juce::StringArray ("Vocals/0/1/on", "Bass/1/1/on"));
    EXPECT_FALSE (itemTexts().contains ("theremin")) << "the next menu no longer lists it";
}

//==============================================================================
// The rows-made memory

TEST (RowsMenuMemory, TheRowsMadeFingerprintFollowsOnlyWhenTheRowsWereTheSetupsOwn)
{
    struct Case
    {
        const char* what;
        bool madeByTheSetup;
        bool rowsChangedSince;
    };
    const Case cases[] = {
        { "the setup's own rows", true, false },
        { "rows the player changed since", true, true },
        { "rows the setup never made", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MenuWindow m;
        m.openScarlett();
        m.applyRows ({ "Bass" });
        // Taken after the rows are applied, so the memory matches the engine at this point. This
        // is how the menu can tell the setup's own rows from others.
        if (c.madeByTheSetup)
            m.f.settings["qvnRowsMade"] = QvnDefaultSetup::rowsFingerprint (*m.f.engine);
        // Row 1 is Bass. Renaming it makes the engine's rows differ from the stored fingerprint,
        // which from then on must stay as it is.
        if (c.rowsChangedSince)
            m.f.engine->setInputGroupName (1, "Bass VI");
        // For rows the setup never made this is an empty string, and the menu must leave it empty.
        const auto stored = m.f.settings["qvnRowsMade"];

        m.openMenu();
        // Two changes in a row matter. If the fingerprint were not renewed after Keys, the rows
        // would no longer match it when Vocals is chosen, and the memory would fall behind.
        m.choose ("Keys");
        m.choose ("Vocals");
        ASSERT_EQ (m.f.engine->getInputGroupCount(), 3) << "Keys in, Vocals out";
        if (c.madeByTheSetup && ! c.rowsChangedSince)
            EXPECT_EQ (m.f.settings["qvnRowsMade"], QvnDefaultSetup::rowsFingerprint (*m.f.engine));
        else
            EXPECT_EQ (m.f.settings["qvnRowsMade"], stored);
    }
}

//==============================================================================
// The explanation

TEST (RowsMenuExplanation, SetupsWithOneRowGetTheExplanationInstead)
{
    struct Case
    {
        const char* what;
        const char* device;      // "": none opened
        const char* remembered;  // the gear remembered for it, "" for none
        bool asPlugin;
    };
    // The devices opened here have four inputs, as many as the Scarlett in the other tests, so it
    // is the kind of gear or the plug-in that withholds the menu and not a lack of inputs.
    const Case cases[] = {
        { "a board", "USB Audio CODEC", "board", false },
        { "a mic", "USB Audio CODEC", "mic", false },
        { "the computer's own", "USB Audio CODEC", "own", false },
        { "an unknown device", "USB Audio CODEC", "", false },
        { "a Focusrite Thunderbolt one", "Focusrite Thunderbolt 3", "", false },
        { "no device open", "", "", false },
        { "the plug-in", "Scarlett 2i2 4th Gen", "", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MenuWindow m;
        const juce::String device (c.device);
        // Stored under the device's name before the window opens, so the gear is already known
        // when the device is.
        if (juce::String (c.remembered).isNotEmpty())
            m.f.settings[QvnDefaultSetup::gearKey (device)] = c.remembered;
        if (device.isEmpty())
            m.f.open();
        else
            m.openOn (device, { "channel 1", "channel 2", "channel 3", "channel 4" }, c.asPlugin);
        // Several rows are put in on purpose: having them does not bring the menu, and the
        // explanation must not remove them.
        m.applyRows ({ "Bass" });
        const auto before = m.f.rows();

        m.openMenu();
        EXPECT_TRUE (m.dialogs().menus.empty());
        ASSERT_EQ (m.dialogs().messages.size(), 1u);
        const auto& shown = m.dialogs().messages.back();
        EXPECT_FALSE (shown.warning);
        EXPECT_EQ (shown.title, "My instruments");
        EXPECT_EQ (shown.text, "My instruments gives each instrument its own row, on a Scarlett or another interface.\n\n"
                               "On a board or a mic only, the jam app keeps one row.\n\n"
                               "To change what's plugged in: Set up my sound, beside Setup Audio.");
        EXPECT_EQ (shown.button, "OK");
        EXPECT_EQ (m.f.rows(), before);
    }
}

TEST (RowsMenuExplanation, OtherFocusriteAndScarlettNamesGetTheMenuInAnyCase)
{
    // No gear is remembered for these, so the name alone has to earn the menu. A Focusrite name is
    // not enough by itself, as the Thunderbolt case above gets the explanation.
    for (const char* name : { "SCARLETT Solo", "Focusrite Clarett USB" })
    {
        SCOPED_TRACE (name);
        MenuWindow m;
        m.openOn (name, { "Input 1", "Input 2" });
        m.openMenu();
        EXPECT_EQ (m.dialogs().menus.size(), 1u);
        EXPECT_TRUE (m.dialogs().messages.empty());
    }
}

//==============================================================================
// Answers that do nothing

TEST_F (RowsMenu, ADismissedMenuAnItemBeyondTheListOrAGoneWindowChangeNothing)
{
    openScarlett();
    applyRows ({ "Bass" });
    const auto before = f.rows();
    openMenu();
    const int listed = (int) dialogs().menus.back().items().size();

    // 0 is a dismissed menu. The list has 11 items here, so the other number is 12, the first one
    // past its end.
    for (int id : { 0, listed + 1 })
    {
        answer (id);
        EXPECT_EQ (f.rows(), before) << id;
        EXPECT_EQ (dialogs().menus.size(), 1u) << "no new menu for " << id;
    }
    EXPECT_EQ (f.saves, 0);

    // The callback is copied out and then called with the window destroyed. The engine and the
    // recorded dialogs belong to the test's own object, so they can still be checked afterwards.
    auto done = dialogs().menus.back().done;
    f.window.reset();
    done (2);   // "Lead guitar"
    EXPECT_EQ (f.rows(), before);
    EXPECT_EQ (dialogs().menus.size(), 1u);
}

TEST_F (RowsMenu, TheAnswerUsesTheListAsItWasShown)
{
    openScarlett();
    setRows ({ { "Vocals", 0 }, { "Theremin", 1 } });
    openMenu();
    // Kept from this menu so that it can be answered after the rows have changed under it.
    auto stale = dialogs().menus.back().done;
    ASSERT_EQ (itemTexts()[10], "Theremin");

    // The row goes before the answer comes: item 11 still means Theremin, added back on the
    // instrument input after the listed rows.
    f.engine->removeInputChannelGroup (1);
    stale (11);
    // The row no longer exists when the answer arrives, so the choice adds it where it would
    // otherwise have removed it. It comes in on channel 1, switched on.
    EXPECT_EQ (f.rows(), juce::StringArray ("Vocals/0/1/on", "Theremin/1/1/on"));
}

//==============================================================================
// The real pop-up menu

TEST_F (RowsMenu, TheRealPopUpFromTheButtonAddsTheClickedRowAndComesBack)
{
    // From here menus go to the real pop-up and are not recorded, so this test looks for
    // components on screen and does not use the choose and answer helpers.
    f.neighbours->realDialogs = true;
    openScarlett();
    applyRows ({ "Bass" });
    auto& w = *f.window;
    ASSERT_TRUE (x11_input::showAndFocus (w));
    x11_input::takeTheForeground (w);
    // Brings the button up to date with the device and rows just set, before the wait for it to
    // show.
    QvnGuidedSetup::refreshWindow (w);
    auto& button = *w.myInstrumentsButton;
    ASSERT_TRUE (pumpUntil ([&] { return button.isShowing(); }, 3000)) << "the window shows My instruments";

    ASSERT_TRUE (x11_input::click (button, button.getLocalBounds().getCentre()));
    juce::Component* popUp = nullptr;
    // The search also stores the pop-up it finds. Waiting for the Keys entry as well makes sure
    // that the menu has been filled and not just created.
    ASSERT_TRUE (pumpUntil ([&] { return (popUp = openPopUp()) != nullptr && popUpEntry (*popUp, "Keys") != nullptr; }, 5000));
    EXPECT_NE (popUpEntry (*popUp, "Tick what you play. Untick to hide it."), nullptr);
    pumpMessages (400);   // the framework ignores a release right after the menu opened
    test_artefacts::screenshot (*popUp, "GuidedSetupRowsMenu-menu");

    // Looked up again after the messages were pumped, so that the click does not rely on a
    // component found earlier.
    auto* keys = popUpEntry (*popUp, "Keys");
    ASSERT_NE (keys, nullptr);
    // This pointer becomes null when the first pop-up is deleted. That is how the later check
    // tells a newly opened menu from the old one still standing.
    const juce::Component::SafePointer<juce::Component> first (popUp);
    ASSERT_TRUE (x11_input::click (*keys, keys->getLocalBounds().getCentre()));
    // The click is handled through the message loop, so the fourth row appears some time after it
    // and has to be waited for.
    ASSERT_TRUE (pumpUntil ([&] { return f.engine->getInputGroupCount() == 4; }, 5000)) << f.rows().joinIntoString (", ");
    EXPECT_EQ (f.rows(), juce::StringArray ("Vocals/0/1/on", "Bass/1/1/muted", "Keys/1/1/on", "Track/2/2/muted"));
    EXPECT_TRUE (pumpUntil ([&] { return first == nullptr && openPopUp() != nullptr; }, 5000)) << "the menu opens again";
    pumpMessages (200);
    test_artefacts::screenshot (w, "GuidedSetupRowsMenu-window-with-keys");

    // The reopened menu would otherwise still be up when the window is destroyed. Messages are
    // pumped until it has really gone.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return openPopUp() == nullptr; }, 3000);
}
