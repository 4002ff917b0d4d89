// The room link on the X clipboard: another client (xclip) puts it there; the application's
// window looks for it when it is built and each time the X focus comes back to it after it was
// in the background (another client's window had the focus), and then fills and shows its
// connect panel, leaves the clipboard alone in a group, or only empties the clipboard while a
// room-link join is pending.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "as_plugin.h"
#include "other_x_client.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "x11_clipboard.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace
{
using Editor = VelorinAudioProcessorEditor;

const juce::String roomLink = "quorv://127.0.0.1:10998/?g=band&p=secret";
const juce::String note = "Filled in Group information from clipboard! Press 'Connect to Group' to join...";

struct MainWindowRoomLink : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<Editor> window;
    OtherClient other;

    void SetUp() override
    {
        x11_clipboard::clear();
        ASSERT_TRUE (other.start()) << "no xmessage window";
    }

    void TearDown() override
    {
        x11_clipboard::clear();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        engine->disconnectFromServer();
        window.reset();
        pumpMessages (20);
    }

    RecordingConnectView& panel() { return *neighbours->connect; }

    /** The window made, shown and given the X focus; its connect panel holds the two tabs of
        the real one, laid out. */
    void open()
    {
        window = std::make_unique<Editor> (*engine, neighbours);
        window->setSize (800, 600);
        auto& tabs = panel().getTabs();
        tabs.addTab ("RECENTS", juce::Colours::darkgrey, new juce::Component(), true);
        tabs.addTab ("PRIVATE GROUP", juce::Colours::darkgrey, new juce::Component(), true);
        panel().addAndMakeVisible (tabs);
        tabs.setBounds (0, 0, 400, 300);
        ASSERT_TRUE (x11_input::showAndFocus (*window));
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    }

    /** Lets the window's once-a-second timer run the number of ticks given. */
    bool waitTicks (int ticks)
    {
        auto& rows = neighbours->peers->updatedRows;
        const auto target = rows.size() + (size_t) ticks;
        return pumpUntil ([&] { return rows.size() >= target; }, ticks * 1000 + 4000);
    }

    /** The application goes to the background for at least one tick, then the X focus comes
        back to the window. */
    void leaveAndReturn()
    {
        ASSERT_TRUE (other.takeFocus (*window)) << other.log;
        if (Editor::runsAsApplication())
            ASSERT_TRUE (pumpUntil ([this] { return ! window->appWasActive; }, 4000)) << "no tick saw the application inactive";
        else
            ASSERT_TRUE (waitTicks (1));
        ASSERT_TRUE (x11_input::focus (*window));
        ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000));
    }

    /** Connected to the window's own server and in the group, the window's copies up to date. */
    void joinGroup (const juce::String& group)
    {
        ASSERT_GT (engine->getOvoServerPort(), 0);
        ASSERT_TRUE (engine->connectToServer ("127.0.0.1", engine->getOvoServerPort(), "alice", ""));
        ASSERT_TRUE (pumpUntil ([&] { return engine->isConnectedToServer(); }, 5000));
        engine->joinServerGroup (group, "", false);
        ASSERT_TRUE (pumpUntil ([&] { return window->currentGroupName == group && window->connectedToServer; }, 5000));
    }

    static juce::String clipboardSeenByOthers()
    {
        bool ok = false;
        auto text = x11_clipboard::readFromOtherClient (ok);
        EXPECT_TRUE (ok) << "xclip could not read the clipboard";
        return text;
    }
};
} // namespace

//==============================================================================
// Outside a group: nothing while the application stays in front (not at the first tick
// either); when the X focus comes back, the pasted link fills the panel, which shows on the
// private-group tab with the note.
TEST_F (MainWindowRoomLink, ReturningWithARoomLinkOutsideAGroupOpensTheConnectPanelOnThePrivateGroupTab)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    const int attemptsAtStart = panel().pasteAttempts;
    EXPECT_EQ (attemptsAtStart, 1) << "the application's window looks once when it is built";
    EXPECT_FALSE (panel().isVisible());

    ASSERT_TRUE (x11_clipboard::setFromOtherClient (roomLink));
    ASSERT_TRUE (waitTicks (2));
    EXPECT_EQ (panel().pasteAttempts, attemptsAtStart) << "looked while the application stayed in front";
    EXPECT_FALSE (panel().isVisible());

    const int fieldRefreshes = panel().fieldRefreshes, stateRefreshes = panel().stateRefreshes;
    const auto before = juce::Time::getMillisecondCounter();
    leaveAndReturn();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (pumpUntil ([this] { return panel().isVisible(); }, 4000)) << "the connect panel did not open";
    const auto after = juce::Time::getMillisecondCounter();

    EXPECT_EQ (panel().pasteAttempts, attemptsAtStart + 1);
    EXPECT_EQ (panel().roomLinkChecks, 0);
    EXPECT_EQ (panel().fieldRefreshes, fieldRefreshes + 1);
    EXPECT_EQ (panel().stateRefreshes, stateRefreshes + 1);
    EXPECT_GE (window->linkPastedAtMs, before);
    EXPECT_LE (window->linkPastedAtMs, after);
    EXPECT_EQ (window->getChildren().getLast(), &panel()) << "the panel lies in front";

    auto& tabs = panel().getTabs();
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1) << "the private group's tab";
    auto* firstTab = tabs.getTabbedButtonBar().getTabButton (0);
    EXPECT_TRUE (firstTab->getWantsKeyboardFocus());
    EXPECT_TRUE (firstTab->hasKeyboardFocus (false)) << "the tab that was current took the focus";

    EXPECT_EQ (panel().getServerStatusLabel().getText(), note);
    EXPECT_TRUE (panel().getServerStatusLabel().isVisible());
    EXPECT_EQ (panel().getPublicStatusLabel().getText(), note);
    EXPECT_FALSE (panel().getServerInfoLabel().isVisible());
    EXPECT_EQ (clipboardSeenByOthers(), roomLink) << "the window itself leaves the clipboard to the panel";

    // The paste time is never 0, even when the counter reads 0.
    window->millisecondCounter = [] { return (juce::uint32) 0; };
    panel().setVisible (false);
    window->lookForRoomLinkOnClipboard();
    EXPECT_EQ (window->linkPastedAtMs, 1u);
    EXPECT_TRUE (panel().isVisible());

    // A panel with one tab shows it.
    tabs.removeTab (1);
    window->lookForRoomLinkOnClipboard();
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
}

// In a group the clipboard is not even looked at, and the panel stays closed.
TEST_F (MainWindowRoomLink, InAGroupReturningLeavesTheClipboardAndThePanelAlone)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    joinGroup ("band");
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (x11_clipboard::setFromOtherClient (roomLink));
    const int attempts = panel().pasteAttempts;

    leaveAndReturn();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (pumpUntil ([this] { return window->appWasActive; }, 4000)) << "no tick saw the application active again";

    EXPECT_EQ (panel().pasteAttempts, attempts);
    EXPECT_EQ (panel().roomLinkChecks, 0);
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (window->linkPastedAtMs, 0u);
    EXPECT_EQ (clipboardSeenByOthers(), roomLink);
}

// While a room link the system handed over is being joined, coming back empties a clipboard
// that holds a room link (other text stays), and the panel stays closed.
TEST_F (MainWindowRoomLink, WhileAJoinIsPendingReturningEmptiesTheClipboardsRoomLinkOnly)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    window->joinQuestionOpen = true;
    const int attempts = panel().pasteAttempts;

    for (const auto& [text, emptied] : { std::pair { roomLink, true }, std::pair { juce::String ("a shopping list"), false } })
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (x11_clipboard::setFromOtherClient (text));
        const int checks = panel().roomLinkChecks;
        leaveAndReturn();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (pumpUntil ([&] { return panel().roomLinkChecks == checks + 1; }, 4000)) << "the clipboard was not looked at";

        EXPECT_EQ (clipboardSeenByOthers(), emptied ? juce::String() : text);
        EXPECT_EQ (panel().pasteAttempts, attempts) << "nothing pasted";
        EXPECT_FALSE (panel().isVisible());
        EXPECT_EQ (window->linkPastedAtMs, 0u);
    }
}

// The window looks when it is built in the application; the plug-in never looks, neither then
// nor when it comes back to the front.
TEST_F (MainWindowRoomLink, OnlyTheApplicationsWindowLooksWhenItIsBuilt)
{
    ASSERT_TRUE (x11_clipboard::setFromOtherClient (roomLink));
    {
        window = std::make_unique<Editor> (*engine, neighbours);
        EXPECT_TRUE (panel().isVisible()) << "the application's window did not fill its panel";
        EXPECT_NE (window->linkPastedAtMs, 0u);
        EXPECT_EQ (panel().getServerStatusLabel().getText(), note);
        window.reset();
    }

    const AsPlugin plugin;
    engine = makeEngine (Deliverable::plugin, home.dir.getChildFile ("plugin"));
    open();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_FALSE (panel().isVisible());
    leaveAndReturn();
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (waitTicks (2));
    EXPECT_EQ (panel().pasteAttempts, 0);
    EXPECT_EQ (panel().roomLinkChecks, 0);
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (clipboardSeenByOthers(), roomLink);
}
