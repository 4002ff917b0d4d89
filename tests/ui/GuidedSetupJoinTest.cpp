// The room-link join in the real main window: what a link's "play" list becomes, the question
// and its boxes, what each answer changes (settings, the engine's rows, the connect call), when
// a link's list may rebuild the rows, and that only Join to a question naming the room joins.
#include "GuidedSetupTestSupport.h"

#include "DefaultConnectionTarget.h"
#include "test_artefacts.h"
#include "x11_input.h"

namespace
{
const juce::String codec = "USB AUDIO  CODEC";
const juce::String scarlett = "Scarlett 2i2 4th Gen";

juce::String roomLink (const juce::String& group, const juce::String& password, const juce::String& query = {})
{
    return "quorv://" + DefaultConnectionTarget::defaultServerHost() + ":10999/?g=" + group + "&p=" + password + query;
}

const juce::String bandLink = roomLink ("band", "secret", "&play=lead%20vocals,bass,other");

juce::String bodyStart (const juce::String& group)
{
    return "A room link opened Quorvane for the room \"" + group + "\". Everyone in that room will hear you.\n\n"
           "Join only if you just pressed Join the jam on " + QvnDefaultSetup::websiteName()
           + ", or a player you know sent you the link.";
}

const juce::String gearSentence = "\n\nPick what's plugged in: the jam app sets your inputs for it when you press Join.";
const juce::String gearAndOtherSentence =
    "\n\nPick what's plugged in and what you play: the jam app sets your inputs for them when you press Join.";
const juce::String otherSentence = "\n\nYour profile says Other: pick what you play, and the jam app sets your inputs for it.";

/** The process-wide tuning's revision, put back when the test ends. */
struct TuningRevision
{
    juce::int32 saved = QvnDefaultSetup::tuning().rev;
    ~TuningRevision() { QvnDefaultSetup::tuning().rev = saved; }
};

struct JoinWindow : GuidedSetupWindow
{
    /** The window with the player's own connection fields, and optionally a device open. */
    void openWith (const juce::String& device = {})
    {
        if (device.isNotEmpty())
            script->attach (ScriptedAudioDevice (device));
        open();
        window->currentConnectionInfo.userName = "mira";
        window->currentConnectionInfo.userPassword = "own-pw";
        window->currentConnectionInfo.groupName = "before";
        if (device.isNotEmpty())
            ASSERT_EQ (useDevice (device, 48000, 256), "");
    }

    void link (const juce::String& text) { window->handleURL (text); }

    std::size_t asked() const { return neighbours->dialogs.questions.size() + neighbours->dialogs.choices.size(); }

    /** Puts the player in a room, as the window's state would show it. */
    void inRoom (const juce::String& group)
    {
        window->connectedToServer = true;
        window->currentGroupName = group;
    }
};
} // namespace

//==============================================================================
// The "play" list of a link: its rows (with "Other" replaced by the remembered pick) and the
// plays key, which tells an empty list from no list.
TEST (GuidedSetupJoin, PlayParameterGivesRowsAndPlaysKey)
{
    const auto x394 = juce::String::repeatedString ("x", 394);
    const struct { const char* name; juce::String query, otherIs; juce::StringArray rows; juce::String key; } cases[] = {
        { "other is keys", "&play=lead%20vocals,bass,other", "Keys", { "Bass", "Keys" }, "+Bass,Keys" },
        { "other is just vocals", "&play=lead%20vocals,bass,other", "-", { "Bass" }, "+Bass" },
        { "other not picked yet", "&play=lead%20vocals,bass,other", "", { "Bass", "Other" }, "+Bass,Other" },
        { "empty list", "&play=", "", {}, "+" },
        { "no list", "", "", {}, "" },
        { "character outside the set", "&play=bass%3C", "", {}, "" },
        { "400 characters", "&play=drums," + x394, "", { "Drums" }, "+Drums" },
        { "401 characters", "&play=drums,x" + x394, "", {}, "" },
        { "only the first play counts", "&PLAY=keys&play=bass", "", { "Keys" }, "+Keys" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        JoinWindow f;
        f.openWith();
        if (c.otherIs.isNotEmpty())
            f.settings["qvnOtherIs"] = c.otherIs;
        f.link (roomLink ("band", "secret", c.query));

        EXPECT_TRUE (f.window->joinQuestionOpen);
        EXPECT_EQ (f.asked(), 1u);
        EXPECT_EQ (f.setup().pendingRows, c.rows);
        EXPECT_EQ (f.setup().pendingPlaysKey, c.key);
        EXPECT_EQ (f.setup().pendingJoinInfo.groupName, "band");
        EXPECT_EQ (f.setup().pendingJoinInfo.groupPassword, "secret");
        // Nothing changes before the answer.
        EXPECT_EQ (f.window->currentConnectionInfo.groupName, "before");
        EXPECT_TRUE (f.connect().connects.empty());
        EXPECT_TRUE (f.settings.find ("qvnLastPlays") == f.settings.end());
    }
}

// Anything but a valid room link for the default server is ignored without a word.
TEST (GuidedSetupJoin, InvalidLinksAskNothing)
{
    const juce::String host = DefaultConnectionTarget::defaultServerHost();
    for (const auto& link : { juce::String(), juce::String ("quorv://" + host + ":10998/?g=band&p=x&play=bass"),
                              juce::String ("quorv://other.example.org/?g=band&play=bass"),
                              juce::String ("quorv://" + host + "/?g=a.b&play=bass"),
                              juce::String ("http://" + host + "/?g=band&play=bass") })
    {
        SCOPED_TRACE (link);
        JoinWindow f;
        f.openWith();
        f.link (link);
        EXPECT_EQ (f.asked(), 0u);
        EXPECT_TRUE (f.dialogs().messages.empty());
        EXPECT_FALSE (f.window->joinQuestionOpen);
        EXPECT_EQ (f.window->currentConnectionInfo.groupName, "before");
    }
}

//==============================================================================
// Without a box to show: a plain question that names the room; Not now changes nothing, Join
// joins the link's room with the player's own user name and password.
TEST (GuidedSetupJoin, PlainQuestionNamesTheRoomAndOnlyJoinConnects)
{
    for (const int answer : { 0, 1 })
    {
        SCOPED_TRACE (answer);
        JoinWindow f;
        f.openWith();
        const auto rowsBefore = f.rows();
        f.link (roomLink ("band", "secret"));

        ASSERT_EQ (f.dialogs().questions.size(), 1u);
        EXPECT_TRUE (f.dialogs().choices.empty());
        const auto& q = f.dialogs().questions[0];
        EXPECT_EQ (q.title, "Join this quorvane?");
        EXPECT_TRUE (q.text.startsWith (bodyStart ("band"))) << q.text;
        EXPECT_EQ (q.yes, "Join");
        EXPECT_EQ (q.no, "Not now");

        const auto settingsBefore = f.settings;
        q.done (answer);
        EXPECT_FALSE (f.window->joinQuestionOpen);
        EXPECT_TRUE (f.setup().pendingJoinInfo.groupName.isEmpty());
        EXPECT_EQ (f.rows(), rowsBefore);

        if (answer == 0)
        {
            EXPECT_TRUE (f.connect().connects.empty());
            EXPECT_EQ (f.settings, settingsBefore);
            EXPECT_EQ (f.window->currentConnectionInfo.groupName, "before");
            continue;
        }

        ASSERT_EQ (f.connect().connects.size(), 1u);
        const auto& [info, allowEmptyGroup] = f.connect().connects[0];
        EXPECT_FALSE (allowEmptyGroup);
        EXPECT_EQ (info.groupName, "band");
        EXPECT_EQ (info.groupPassword, "secret");
        EXPECT_EQ (info.serverHost, DefaultConnectionTarget::defaultServerHost());
        EXPECT_EQ (info.serverPort, 10999);
        EXPECT_FALSE (info.groupIsPublic);
        EXPECT_EQ (info.userName, "mira");
        EXPECT_EQ (info.userPassword, "own-pw");
        EXPECT_EQ (f.window->currentConnectionInfo.groupName, "band");
        // A second answer to the same question does nothing more.
        q.done (1);
        EXPECT_EQ (f.connect().connects.size(), 1u);
    }
}

// "Not now" with both boxes filled in stores nothing, builds no row and joins nothing.
TEST (GuidedSetupJoin, NotNowWithBoxesChangesNothing)
{
    JoinWindow f;
    f.openWith (codec);
    const auto rowsBefore = f.rows();
    const auto settingsBefore = f.settings;
    f.link (bandLink);
    ASSERT_EQ (f.dialogs().choices.size(), 1u);
    f.dialogs().choices[0].done (0, { { "qvngear", 1 }, { "qvnother", 3 } });

    EXPECT_FALSE (f.window->joinQuestionOpen);
    EXPECT_EQ (f.settings, settingsBefore);
    EXPECT_EQ (f.rows(), rowsBefore);
    EXPECT_TRUE (f.connect().connects.empty());
    EXPECT_TRUE (f.dialogs().messages.empty());
}

//==============================================================================
// The boxes: "qvngear" for a device whose gear is not known, "qvnother" while the profile's
// Other has no pick; the body ends with the sentence for the boxes shown.
TEST (GuidedSetupJoin, BoxesFollowTheGearAndTheOtherPick)
{
    const struct { const char* name; juce::String device, otherIs; bool gearBox, otherBox; juce::String ending; } cases[] = {
        { "gear only", codec, "Keys", true, false, gearSentence },
        { "gear and other", codec, "", true, true, gearAndOtherSentence },
        { "other only", "", "", false, true, otherSentence },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        JoinWindow f;
        f.openWith (c.device);
        if (c.otherIs.isNotEmpty())
            f.settings["qvnOtherIs"] = c.otherIs;
        f.link (bandLink);

        EXPECT_TRUE (f.dialogs().questions.empty());
        ASSERT_EQ (f.dialogs().choices.size(), 1u);
        const auto& d = f.dialogs().choices[0];
        EXPECT_EQ (d.dialog.title, "Join this quorvane?");
        EXPECT_EQ (d.dialog.body, bodyStart ("band") + c.ending);
        EXPECT_EQ (d.dialog.okButton, "Join");
        EXPECT_EQ (d.dialog.cancelButton, "Not now");
        EXPECT_EQ (d.dialog.boxes.size(), (size_t) ((c.gearBox ? 1 : 0) + (c.otherBox ? 1 : 0)));

        const auto* gear = d.box ("qvngear");
        EXPECT_EQ (gear != nullptr, c.gearBox);
        if (gear != nullptr)
        {
            EXPECT_EQ (gear->label, "What's plugged in?");
            EXPECT_EQ (gear->items, QvnDefaultSetup::gearChoices (false));
            EXPECT_EQ (gear->selected, 1) << "a USB Audio CODEC is guessed to be a board";
            EXPECT_EQ (d.dialog.boxes[0].name, "qvngear") << "the gear box comes first";
        }
        const auto* other = d.box ("qvnother");
        EXPECT_EQ (other != nullptr, c.otherBox);
        if (other != nullptr)
        {
            EXPECT_EQ (other->label, "Your profile says Other. What do you play?");
            juce::StringArray shown;
            for (const auto& choice : QvnDefaultSetup::playChoices())
                shown.add (choice.shown);
            EXPECT_EQ (other->items, shown);
            EXPECT_EQ (other->selected, -1);
            EXPECT_EQ (other->placeholder, "Pick what you play");
        }
    }
}

// Rows the player named themselves: the gear box offers to keep them, and keeping stores "own"
// and leaves every row as it was. The board stores "board" and builds the Board row.
TEST (GuidedSetupJoin, GearAnswerIsRememberedForTheDevice)
{
    {
        JoinWindow f;
        f.openWith (codec);
        f.settings["qvnOtherIs"] = "Keys";
        f.link (bandLink);
        ASSERT_EQ (f.dialogs().choices.size(), 1u);
        f.dialogs().choices[0].done (1, { { "qvngear", 1 } });

        EXPECT_EQ (f.settings[QvnDefaultSetup::gearKey (codec)], "board");
        EXPECT_EQ (f.settings["qvnLastPlays"], "+Bass,Keys");
        ASSERT_GT (f.engine->getInputGroupCount(), 0);
        EXPECT_EQ (f.engine->getInputGroupName (0), "Board");
        EXPECT_EQ (f.dialogs().messages.size(), 1u);
        if (! f.dialogs().messages.empty())
            EXPECT_EQ (f.dialogs().messages[0].title, "Your sound is set up");
        ASSERT_EQ (f.connect().connects.size(), 1u);
        EXPECT_EQ (f.connect().connects[0].first.groupName, "band");
    }
    {
        JoinWindow f;
        f.openWith (codec);
        f.settings["qvnOtherIs"] = "Keys";
        QvnDefaultSetup::addOneRow (*f.engine, 1, "My mic");
        const auto rowsBefore = f.rows();
        f.link (bandLink);
        ASSERT_EQ (f.dialogs().choices.size(), 1u);
        const auto* gear = f.dialogs().choices[0].box ("qvngear");
        ASSERT_NE (gear, nullptr);
        EXPECT_EQ (gear->items, QvnDefaultSetup::gearChoices (true));
        EXPECT_EQ (gear->selected, 3) << "the player's own rows: keep them is offered first";
        f.dialogs().choices[0].done (1, { { "qvngear", 3 } });

        EXPECT_EQ (f.settings[QvnDefaultSetup::gearKey (codec)], "own");
        EXPECT_EQ (f.rows(), rowsBefore);
        EXPECT_EQ (f.connect().connects.size(), 1u);
    }
}

// The Other pick answered in the dialog is remembered and becomes the row.
TEST (GuidedSetupJoin, OtherAnswerIsRememberedAndReplacesOther)
{
    JoinWindow f;
    f.openWith();
    f.link (bandLink);
    ASSERT_EQ (f.dialogs().choices.size(), 1u);
    f.dialogs().choices[0].done (1, { { "qvnother", 4 } });
    EXPECT_EQ (f.settings["qvnOtherIs"], "Drums");
    EXPECT_EQ (f.settings["qvnLastPlays"], "+Bass,Drums");
    EXPECT_EQ (f.connect().connects.size(), 1u);
}

// A link within 30 s of a pasted one takes over: the connect panel the paste filled goes with
// its note; later, the panel stays. Either way the paste is forgotten, and a room link left on
// the pasteboard is taken away so it is not offered again.
TEST (GuidedSetupJoin, LinkTakesOverFromAPastedOneAndEmptiesThePasteboard)
{
    const struct { juce::uint32 elapsed; bool panelGoes; } cases[] = { { 29999, true }, { 30000, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.elapsed);
        JoinWindow f;
        f.openWith();
        juce::uint32 now = 100000;
        f.window->millisecondCounter = [&now] { return now; };
        f.window->linkPastedAtMs = now - c.elapsed;
        auto& panel = *f.window->connectView;
        panel.setVisible (true);
        panel.getServerStatusLabel().setText ("pasted note", juce::dontSendNotification);
        panel.getServerInfoLabel().setVisible (true);
        juce::SystemClipboard::copyTextToClipboard (roomLink ("band", "secret"));

        f.link (roomLink ("band", "secret"));

        EXPECT_EQ (f.window->linkPastedAtMs, 0u);
        EXPECT_EQ (panel.isVisible(), ! c.panelGoes);
        EXPECT_EQ (panel.getServerStatusLabel().getText(), c.panelGoes ? "" : "pasted note");
        EXPECT_EQ (panel.getServerInfoLabel().isVisible(), ! c.panelGoes);
        EXPECT_FALSE (f.connect().clipboardHoldsRoomLink());
        EXPECT_EQ (f.asked(), 1u);
    }
}

//==============================================================================
// The room the player is in: a message instead of a question; with a question open, such a
// link leaves the question with nothing to join.
TEST (GuidedSetupJoin, TheRoomThePlayerIsInIsNotJoinedAgain)
{
    {
        JoinWindow f;
        f.openWith();
        f.inRoom ("band");
        f.link (bandLink);
        EXPECT_EQ (f.asked(), 0u);
        EXPECT_FALSE (f.window->joinQuestionOpen);
        ASSERT_EQ (f.dialogs().messages.size(), 1u);
        EXPECT_EQ (f.dialogs().messages[0].title, "You're already in this room");
        EXPECT_EQ (f.dialogs().messages[0].text, "This jam app is already in the room that link opened. Play away.");
        EXPECT_EQ (f.dialogs().messages[0].button, "OK");
    }
    {
        JoinWindow f;
        f.openWith();
        f.inRoom ("jam");
        f.link (bandLink);
        ASSERT_EQ (f.dialogs().questions.size(), 1u) << "in a room: no boxes";
        const auto& q = f.dialogs().questions[0];
        EXPECT_EQ (q.title, "Leave this room and join the new one?");
        EXPECT_TRUE (q.text.startsWith ("You're in a quorvane now. Join takes you out of it and into the room \"band\" "
                                        "that the link opened. Everyone in that room will hear you.\n\n")) << q.text;

        f.link (roomLink ("jam", "x"));
        EXPECT_EQ (f.asked(), 1u);
        EXPECT_TRUE (f.dialogs().messages.empty());
        EXPECT_TRUE (f.setup().pendingJoinInfo.groupName.isEmpty());
        q.done (1);
        EXPECT_TRUE (f.connect().connects.empty());
        EXPECT_FALSE (f.window->joinQuestionOpen);
        EXPECT_TRUE (f.settings.find ("qvnLastPlays") == f.settings.end()) << "a question left with nothing to join stores nothing";
    }
}

// A second link for the same room while the question is open only brings its target and list;
// a link for another room drops the open question (its answer does nothing) and asks about the
// new room, so Join only ever joins a room its question named.
TEST (GuidedSetupJoin, LinksWhileAskingNeverJoinAnUnnamedRoom)
{
    {
        JoinWindow f;
        f.openWith();
        f.link (roomLink ("band", "old"));
        f.link (roomLink ("band", "new", "&play=keys"));
        ASSERT_EQ (f.dialogs().questions.size(), 1u);
        EXPECT_EQ (f.dialogs().dismissals, 0) << "the question about the same room stays";
        EXPECT_EQ (f.setup().pendingPlaysKey, "+Keys");
        f.dialogs().questions[0].done (1);
        ASSERT_EQ (f.connect().connects.size(), 1u);
        EXPECT_EQ (f.connect().connects[0].first.groupName, "band");
        EXPECT_EQ (f.connect().connects[0].first.groupPassword, "new");
    }
    {
        JoinWindow f;
        f.openWith();
        f.link (roomLink ("band", "secret"));
        f.link (roomLink ("other", "pw"));
        EXPECT_EQ (f.dialogs().dismissals, 1) << "the question about the first room is closed";
        ASSERT_EQ (f.dialogs().questions.size(), 2u);
        EXPECT_TRUE (f.dialogs().questions[1].text.startsWith (bodyStart ("other")));
        EXPECT_TRUE (f.window->joinQuestionOpen);

        f.dialogs().questions[0].done (1);
        EXPECT_TRUE (f.connect().connects.empty()) << "the replaced question joins nothing";
        EXPECT_TRUE (f.window->joinQuestionOpen);
        EXPECT_EQ (f.setup().pendingJoinInfo.groupName, "other");

        // Back to the first room: asked again, and only the newest question counts.
        f.link (roomLink ("band", "secret"));
        ASSERT_EQ (f.dialogs().questions.size(), 3u);
        f.dialogs().questions[1].done (1);
        EXPECT_TRUE (f.connect().connects.empty());
        f.dialogs().questions[2].done (1);
        ASSERT_EQ (f.connect().connects.size(), 1u);
        EXPECT_EQ (f.connect().connects[0].first.groupName, "band");
    }
}

// The answer holds the window weakly: once the window is gone it does nothing.
TEST (GuidedSetupJoin, AnswerAfterTheWindowWentDoesNothing)
{
    JoinWindow f;
    f.openWith();
    f.link (roomLink ("band", "secret"));
    ASSERT_EQ (f.dialogs().questions.size(), 1u);
    auto done = f.dialogs().questions[0].done;
    f.window.reset();
    done (1);   // must not touch the window or the connect panel that went with it
    SUCCEED();
}

//==============================================================================
// A link's list rebuilds the rows only while they are still the ones the guided setup made on
// the interface, and only for a new list or a new tuning revision from the website.
TEST (GuidedSetupJoin, ListRebuildsOnlyTheGuidedSetupsOwnRows)
{
    TuningRevision revision;

    const auto madeRows = [] (JoinWindow& f)
    {
        const auto plan = QvnGuidedSetup::openDevicePlan (*f.window);
        QvnDefaultSetup::applyGroups (*f.engine, plan, { "Bass" }, true);
        f.settings["qvnRowsMade"] = QvnDefaultSetup::rowsFingerprint (*f.engine);
        f.settings["qvnPlaysApplied"] = "+Bass";
        f.settings["qvnRowsRev"] = juce::String (QvnDefaultSetup::tuning().rev);
    };
    const auto namesOf = [] (JoinWindow& f)
    {
        juce::StringArray names;
        for (int i = 0; i < f.engine->getInputGroupCount(); ++i)
            names.add (f.engine->getInputGroupName (i));
        return names;
    };

    const struct { const char* name; juce::String play; bool playerRenamed, newRevision, rebuilt; } cases[] = {
        { "a new list", "keys", false, false, true },
        { "the same list, same tuning", "bass", false, false, false },
        { "the same list, new tuning", "bass", false, true, true },
        { "rows the player changed", "keys", true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QvnDefaultSetup::tuning().rev = revision.saved;
        JoinWindow f;
        f.openWith (scarlett);
        madeRows (f);
        if (c.playerRenamed)
            f.engine->setInputGroupName (0, "My voice");
        if (c.newRevision)
            QvnDefaultSetup::tuning().rev = revision.saved + 1;

        const auto expectKey = "+" + QvnDefaultSetup::rowsForPlays (c.play).joinIntoString (",");
        EXPECT_EQ (f.setup().qvnPlaysCanApply (*f.window, expectKey), c.rebuilt);

        const auto namesBefore = namesOf (f);
        f.link (roomLink ("band", "secret", "&play=" + c.play));
        ASSERT_EQ (f.dialogs().questions.size(), 1u);
        f.dialogs().questions[0].done (1);
        EXPECT_EQ (f.connect().connects.size(), 1u);

        if (! c.rebuilt)
        {
            EXPECT_EQ (namesOf (f), namesBefore);
            EXPECT_EQ (f.settings["qvnPlaysApplied"], "+Bass");
            continue;
        }
        const auto rebuiltTo = c.play == "keys" ? juce::StringArray { "Vocals", "Keys" } : juce::StringArray { "Vocals", "Bass" };
        for (const auto& row : rebuiltTo)
            EXPECT_TRUE (namesOf (f).contains (row)) << namesOf (f).joinIntoString (",");
        EXPECT_EQ (f.settings["qvnPlaysApplied"], expectKey);
        EXPECT_EQ (f.settings["qvnRowsRev"], juce::String (QvnDefaultSetup::tuning().rev));
        EXPECT_EQ (f.settings["qvnRowsMade"], QvnDefaultSetup::rowsFingerprint (*f.engine));
        EXPECT_GE (f.saves, 1);
        // The device runs at this system's buffer size of the tuning.
        ASSERT_NE (QvnGuidedSetup::openDevice (*f.window), nullptr);
        EXPECT_EQ (QvnGuidedSetup::openDevice (*f.window)->getCurrentBufferSizeSamples(), QvnDefaultSetup::tuning().macBuffer);
        // And never again for the same list at the same revision.
        EXPECT_FALSE (f.setup().qvnPlaysCanApply (*f.window, expectKey));
    }
}

// Without the application's hooks (the plug-in) a list never rebuilds anything.
TEST (GuidedSetupJoin, WithoutTheHooksNoListApplies)
{
    GuidedSetupWindow f;
    f.script->attach (ScriptedAudioDevice (scarlett));
    f.open (true);
    EXPECT_FALSE (f.setup().qvnPlaysCanApply (*f.window, "+Bass"));
}

//==============================================================================
// The real dialog, answered as a player would: the board picked in "What's plugged in?" with
// the mouse, then Join. The Board row is built and the link's room joined.
TEST (GuidedSetupJoin, TheRealDialogAnsweredWithTheMouse)
{
    JoinWindow f;
    f.neighbours->realDialogs = true;
    f.openWith (codec);
    f.settings["qvnOtherIs"] = "Keys";
    auto& w = *f.window;
    ASSERT_TRUE (x11_input::showAndFocus (w));
    x11_input::takeTheForeground (w);

    f.link (bandLink);
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (alert = openAlert()) != nullptr && alert->isShowing(); }, 5000));
    EXPECT_EQ (alert->getName(), "Join this quorvane?");
    auto* combo = alert->getComboBoxComponent ("qvngear");
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (alert->getComboBoxComponent ("qvnother"), nullptr);
    pumpMessages (200);

    // Pick the interface first, so that the board is a real change of the selection.
    combo->setSelectedItemIndex (0, juce::dontSendNotification);
    ASSERT_TRUE (x11_input::click (*combo, combo->getLocalBounds().getCentre()));
    const auto board = QvnDefaultSetup::gearChoices (false)[1];
    juce::Component* popUp = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (popUp = openPopUp()) != nullptr && popUpEntry (*popUp, board) != nullptr; }, 5000));
    pumpMessages (400);   // the framework ignores a release right after the menu opened
    auto* entry = popUpEntry (*popUp, board);
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (x11_input::click (*entry, entry->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return combo->getSelectedItemIndex() == 1 && openPopUp() == nullptr; }, 5000));
    pumpMessages (100);
    test_artefacts::screenshot (*alert, "GuidedSetupJoin-dialog");

    auto* join = alertButton (*alert, "Join");
    ASSERT_NE (join, nullptr);
    ASSERT_TRUE (x11_input::click (*join, join->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return ! f.connect().connects.empty(); }, 5000));

    // The join dialog went; the set-up message took its place.
    ASSERT_TRUE (pumpUntil ([&] { return openAlert() != nullptr && openAlert()->getName() == "Your sound is set up"; }, 5000));
    EXPECT_EQ (f.connect().connects[0].first.groupName, "band");
    EXPECT_EQ (f.connect().connects[0].first.userName, "mira");
    EXPECT_EQ (f.settings[QvnDefaultSetup::gearKey (codec)], "board");
    ASSERT_GT (f.engine->getInputGroupCount(), 0);
    EXPECT_EQ (f.engine->getInputGroupName (0), "Board");
}

// A real question on screen is closed when a link for another room arrives, and a new one asks
// about that room; Not now on it joins nothing.
TEST (GuidedSetupJoin, TheRealQuestionForAnotherRoomReplacesTheOpenOne)
{
    JoinWindow f;
    f.neighbours->realDialogs = true;
    f.openWith();
    ASSERT_TRUE (x11_input::showAndFocus (*f.window));

    f.link (roomLink ("band", "secret"));
    juce::Component::SafePointer<juce::AlertWindow> first;
    ASSERT_TRUE (pumpUntil ([&] { return (first = openAlert()) != nullptr && first->isShowing(); }, 5000));
    EXPECT_EQ (f.setup().pendingJoinInfo.groupName, "band");

    f.link (roomLink ("other", "pw"));
    ASSERT_TRUE (pumpUntil ([&] { return first == nullptr; }, 5000)) << "the question about band is still open";
    juce::AlertWindow* second = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (second = openAlert()) != nullptr && second->isShowing(); }, 5000));
    EXPECT_NE (second, first.getComponent());
    EXPECT_EQ (f.setup().pendingJoinInfo.groupName, "other");
    EXPECT_TRUE (f.window->joinQuestionOpen);
    EXPECT_TRUE (f.connect().connects.empty()) << "closing the first question joined nothing";

    auto* notNow = alertButton (*second, "Not now");
    ASSERT_NE (notNow, nullptr);
    notNow->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! f.window->joinQuestionOpen; }, 5000));
    EXPECT_TRUE (f.connect().connects.empty());
}
