// The main window's queue of engine events: callbacks from engine threads handled in arrival
// order on the message thread, callbacks made while the queue drains, the chat flag, windows
// that come and go while the engine's threads call them; and what each kind of event does to
// the connect panel, the chat, the peer list, the engine and the application's hooks, with a
// real connection server where the engine's answer matters.
#include "VelorinPluginEditor.h"

#include "EngineNetworkTestSupport.h"
#include "EngineTestSupport.h"
#include "as_plugin.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

using Editor = VelorinAudioProcessorEditor;
using TA = VelorinAudioProcessorTestAccess;
using Clock = std::chrono::steady_clock;
using ClientListener = VelorinAudioProcessor::ClientListener;

/** Aborts the program with a message when it is not gone within the time: a deadlock ends the
    run with a reason instead of the test runner's time-out. */
struct Watchdog
{
    Watchdog (int seconds, const char* what)
        : thread ([this, seconds, what]
          {
              std::unique_lock<std::mutex> lock (mutex);
              if (! ended.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "%s: still running after %d s, deadlocked?\n", what, seconds);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        ended.notify_all();
        thread.join();
    }

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};

/** Every event so far handled: the queue empty and no run pending. */
bool settled (Editor& w)
{
    const juce::ScopedLock hold (w.clientEventLock);
    return w.clientEvents.isEmpty() && ! w.isUpdatePending();
}

int queued (Editor& w)
{
    const juce::ScopedLock hold (w.clientEventLock);
    return w.clientEvents.size();
}

/** The engine's local status lines, oldest first. */
std::vector<VLChatEvent> statusLines (VelorinAudioProcessor& engine)
{
    std::vector<VLChatEvent> lines;
    for (int i = 0; i < engine.getNumberChatEvents(); ++i)
        if (auto e = engine.getChatEvent (i); e.type == VLChatEvent::localStatus)
            lines.push_back (e);
    return lines;
}

juce::StringArray statusTexts (VelorinAudioProcessor& engine)
{
    juce::StringArray texts;
    for (const auto& e : statusLines (engine))
        texts.add (e.message);
    return texts;
}

/** An engine and its window as one deliverable runs them, with recording neighbours. */
template <Deliverable deliverable>
struct WindowWithEngine : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::unique_ptr<AsPlugin> asPlugin { deliverable == Deliverable::plugin ? new AsPlugin() : nullptr };
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (deliverable, home.supportDir());
    std::unique_ptr<Editor> window = std::make_unique<Editor> (*engine, neighbours);
    Editor& w = *window;

    RecordingConnectView& connect() { return *neighbours->connect; }
    juce::String serverStatus() { return connect().getServerStatusLabel().getText(); }
    juce::String publicStatus() { return connect().getPublicStatusLabel().getText(); }
    VelorinAudioProcessor* e() { return engine.get(); }

    /** The input mixer's rebuilds that told its listeners (the state display's do not). */
    int notifyingRebuilds() const
    {
        const auto& r = neighbours->inputMixer->rebuilds;
        return (int) std::count (r.begin(), r.end(), true);
    }

    /** Lets the window handle what is queued. */
    void drain() { ASSERT_TRUE (pumpUntil ([this] { return settled (w); }, 3000)); }

    void TearDown() override
    {
        engine->disconnectFromServer();
        window.reset();
        pumpMessages (20);
    }
};

using MainWindowEvents = WindowWithEngine<Deliverable::application>;
using MainWindowEventsInPlugin = WindowWithEngine<Deliverable::plugin>;

//==============================================================================
// The queue

TEST_F (MainWindowEvents, CallbacksFromTwoThreadsAreHandledInArrivalOrderInOneRun)
{
    // Two engine threads take turns, so the order of arrival is known; the message thread
    // does not run meanwhile, so every event waits in the queue.
    constexpr int perThread = 150;
    std::atomic<int> turn { 0 };
    const auto fire = [&] (int parity)
    {
        for (int i = 0; i < perThread; ++i)
        {
            const int mine = 2 * i + parity;
            while (turn.load() != mine)
                std::this_thread::yield();
            const auto user = "u" + juce::String (mine);
            if (parity == 0)
                w.ovoClientPeerJoined (e(), "g", user);
            else
                w.ovoClientPeerLeft (e(), "g", user);
            turn.store (mine + 1);
        }
    };
    std::thread joins (fire, 0), leaves (fire, 1);
    joins.join();
    leaves.join();
    ASSERT_EQ (queued (w), 2 * perThread) << "every callback waits in the queue";

    // One run handles the whole burst, in arrival order.
    w.handleAsyncUpdate();
    EXPECT_EQ (queued (w), 0);
    const auto lines = statusLines (*engine);
    ASSERT_EQ ((int) lines.size(), 2 * perThread);
    for (int i = 0; i < 2 * perThread; ++i)
    {
        const auto user = "u" + juce::String (i);
        EXPECT_EQ (lines[(size_t) i].message, user + (i % 2 == 0 ? " - joined group" : " - left group")) << i;
        EXPECT_EQ (lines[(size_t) i].from, user);
        EXPECT_EQ (lines[(size_t) i].group, "g");
    }
}

TEST_F (MainWindowEvents, ACallbackMadeWhileTheQueueDrainsReturnsAtOnceAndWaitsForTheNextRun)
{
    std::atomic<bool> otherThreadReturned { false };
    bool once = false;
    // The chat panel refreshes while the window handles a status line: from there an engine
    // thread calls the window through the engine's listener list, and the message thread too.
    neighbours->chat->onRefresh = [&]
    {
        if (std::exchange (once, true))
            return;
        std::thread engineThread ([&]
        {
            TA::callClientListeners (*engine, [&] (ClientListener& l) { l.ovoClientPeerPendingJoin (e(), "g", "late"); });
            otherThreadReturned = true;
        });
        const auto end = Clock::now() + std::chrono::seconds (20);
        while (! otherThreadReturned && Clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (! otherThreadReturned)
        {
            std::fprintf (stderr, "a callback made during the drain did not return: deadlock\n");
            std::abort();
        }
        engineThread.join();
        w.ovoClientPeerPendingJoin (e(), "g", "later");
    };

    w.ovoClientPeerJoined (e(), "g", "first");
    w.handleAsyncUpdate();
    EXPECT_TRUE (otherThreadReturned.load());
    EXPECT_EQ (queued (w), 2) << "both wait for the next run";
    EXPECT_TRUE (w.peersView->pendingUsers.empty());
    EXPECT_TRUE (w.isUpdatePending());

    // The next run, before the joined peer's delayed row refresh (out of a group it clears
    // the pending users) can come between.
    w.handleAsyncUpdate();
    EXPECT_EQ (w.peersView->pendingUsers.count ("late"), 1u);
    EXPECT_EQ (w.peersView->pendingUsers.count ("later"), 1u);
}

TEST_F (MainWindowEvents, AChatEventArrivingAfterTheFlagWasTestedIsRenderedByTheNextRun)
{
    auto& chat = *neighbours->chat;
    chat.onRefresh = [&]
    {
        // The receive thread takes a chat message in while the panel renders the last ones.
        if (chat.refreshes == 1)
        {
            std::thread receiveThread ([&] { w.vlChatEventReceived (e(), VLChatEvent {}); });
            receiveThread.join();
        }
    };

    w.vlChatEventReceived (e(), VLChatEvent {});
    EXPECT_EQ (queued (w), 0) << "chat queues nothing";
    w.handleAsyncUpdate();
    EXPECT_EQ (chat.refreshes, 1);
    EXPECT_TRUE (w.chatEventPending.load());

    EXPECT_TRUE (pumpUntil ([&] { return chat.refreshes == 2; }, 3000));
    pumpMessages (50);
    EXPECT_EQ (chat.refreshes, 2);
    EXPECT_FALSE (w.chatEventPending.load());
}

TEST (MainWindowEventsLifetime, TwoHundredWindowsComeAndGoWhileEngineThreadsCallThem)
{
    Watchdog watchdog (100, "windows coming and going while the engine calls them");
    TempHome home;
    AsPlugin asPlugin;   // no built-in server restarted by each window
    auto neighbours = std::make_shared<RecordingNeighbourFactory>();
    auto engine = makeEngine (Deliverable::plugin, home.supportDir());

    // Two engine threads call whatever window is registered, through the engine's listener
    // list as its event and receive threads do; each user name leaves once. Most events are
    // cheap to handle, so that the windows keep up with them even under a sanitizer.
    constexpr int namedLeaves = 600;
    std::atomic<bool> stop { false };
    std::atomic<int> sequence { 0 };
    const auto fire = [&]
    {
        while (! stop)
        {
            const int n = sequence++;
            TA::callClientListeners (*engine, [&] (ClientListener& l)
            {
                if (n < namedLeaves)
                    l.ovoClientPeerLeft (engine.get(), "g", "u" + juce::String (n));
                l.ovoClientPeerJoinFailed (engine.get(), "g", "nobody");
                l.ovoClientError (engine.get(), "error");
                l.vlChatEventReceived (engine.get(), VLChatEvent {});
            });
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };
    std::thread eventThread (fire), receiveThread (fire);

    for (int i = 0; i < 200; ++i)
    {
        auto window = std::make_unique<Editor> (*engine, neighbours);
        pumpMessages (i % 10 == 0 ? 15 : 1);
        window.reset();
    }

    stop = true;
    eventThread.join();
    receiveThread.join();
    EXPECT_EQ (TA::clientListenerCount (*engine), 0);

    // A last window takes a burst in: each event handled once, none twice.
    auto window = std::make_unique<Editor> (*engine, neighbours);
    std::thread last ([&]
    {
        for (int n = 0; n < 50; ++n)
            TA::callClientListeners (*engine, [&] (ClientListener& l)
                                     { l.ovoClientPeerLeft (engine.get(), "g", "last" + juce::String (n)); });
    });
    last.join();
    EXPECT_TRUE (pumpUntil ([&] { return statusTexts (*engine).contains ("last49 - left group"); }, 5000));

    std::multiset<juce::String> seen;
    bool handledByWindowsThatWent = false;
    for (const auto& text : statusTexts (*engine))
    {
        seen.insert (text);
        handledByWindowsThatWent = handledByWindowsThatWent || text.startsWith ("u");
    }
    EXPECT_TRUE (handledByWindowsThatWent) << "the windows that came and went handled events too";
    for (const auto& text : seen)
        EXPECT_EQ (seen.count (text), 1u) << text << " handled more than once";
    for (int n = 0; n < 50; ++n)
        EXPECT_EQ (seen.count ("last" + juce::String (n) + " - left group"), 1u) << n;

    window.reset();
    pumpMessages (300);   // the delayed peer refreshes of the windows that went find nothing
}

//==============================================================================
// Connecting

TEST_F (MainWindowEvents, AConnectWithAGroupRecordsTheRecentConnectionJoinsItAndShowsTheJoin)
{
    engine_net::TestServer server;
    ASSERT_TRUE (server.start());
    int saves = 0;
    w.saveAppStateHook = [&] { ++saves; };
    auto& info = w.currentConnectionInfo;
    info.userName = "alice";
    info.groupName = "g";
    info.groupPassword = "gp";
    info.serverHost = "127.0.0.1";
    info.serverPort = server.port;
    const int fieldRefreshes = connect().fieldRefreshes;
    connect().setVisible (true);

    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (engine->connectToServer ("127.0.0.1", server.port, "alice", "pw"));
    ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentJoinedGroup() == "g" && serverStatus() == "Joined Group: g"; }, 8000))
        << serverStatus();
    const auto after = juce::Time::currentTimeMillis();

    juce::Array<OvoServerConnectionInfo> recents;
    engine->getRecentServerConnectionInfos (recents);
    ASSERT_EQ (recents.size(), 1);
    EXPECT_EQ (recents[0].userName, "alice");
    EXPECT_EQ (recents[0].groupName, "g");
    EXPECT_GE (recents[0].timestamp, before);
    EXPECT_LE (recents[0].timestamp, after);
    EXPECT_FALSE (engine->getWatchPublicGroups());
    EXPECT_GT (connect().fieldRefreshes, fieldRefreshes);
    EXPECT_EQ (connect().publicGroupRefreshes, 0);

    // The join: the panel hidden, a status line, the state saved, both labels.
    EXPECT_FALSE (connect().isVisible());
    EXPECT_EQ (publicStatus(), "Joined Group: g");
    EXPECT_FALSE (connect().getServerInfoLabel().isVisible());
    EXPECT_TRUE (connect().getServerStatusLabel().isVisible());
    EXPECT_FALSE (connect().getPublicStatusLabel().isVisible()) << "the panel keeps it hidden";
    const auto lines = statusLines (*engine);
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.back().message, "Joined Group: g");
    EXPECT_EQ (lines.back().group, "g");
    EXPECT_EQ (lines.back().from, "");
    EXPECT_EQ (saves, 1);

    // A join refusal while the engine is in a group shows an empty status and nothing else.
    const auto colour = connect().getGroupPasswordEditor().findColour (juce::TextEditor::backgroundColourId);
    w.ovoClientGroupJoined (e(), false, "other", "no such group");
    drain();
    EXPECT_EQ (serverStatus(), "");
    EXPECT_EQ (publicStatus(), "");
    EXPECT_EQ ((int) statusLines (*engine).size(), (int) lines.size());
    EXPECT_EQ (connect().getGroupPasswordEditor().findColour (juce::TextEditor::backgroundColourId), colour);
    EXPECT_TRUE (engine->isConnectedToServer());

    // A connect report while in a group takes the engine's group and name into the window.
    info.groupName = "elsewhere";
    info.userName = "someone";
    w.ovoClientConnected (e(), true, {});
    drain();
    EXPECT_EQ (info.groupName, "g");
    EXPECT_EQ (info.userName, engine->getCurrentUsername());
    EXPECT_EQ (serverStatus(), "Connected to server");
}

TEST_F (MainWindowEvents, AConnectWithoutAGroupWatchesPublicGroupsAndAJoinRefusalThenDisconnects)
{
    engine_net::TestServer server;
    ASSERT_TRUE (server.start());
    auto& info = w.currentConnectionInfo;
    info.userName = "bob";
    info.groupName = "";
    info.serverHost = "127.0.0.1";
    info.serverPort = server.port;

    ASSERT_TRUE (engine->connectToServer ("127.0.0.1", server.port, "bob", "pw"));
    ASSERT_TRUE (pumpUntil ([&] { return serverStatus() == "Connected to server"; }, 8000)) << serverStatus();
    EXPECT_TRUE (engine->getWatchPublicGroups());
    EXPECT_EQ (connect().publicGroupRefreshes, 1);
    EXPECT_EQ (engine->getCurrentJoinedGroup(), "");
    juce::Array<OvoServerConnectionInfo> recents;
    engine->getRecentServerConnectionInfos (recents);
    EXPECT_TRUE (recents.isEmpty());

    // Outside a group a join refusal is shown, the password field turns red, and the
    // connection ends.
    w.ovoClientGroupJoined (e(), false, "g", "wrong password");
    drain();
    EXPECT_EQ (serverStatus(), "Failed to join group: wrong password");
    EXPECT_EQ (publicStatus(), "Failed to join group: wrong password");
    EXPECT_EQ (connect().getGroupPasswordEditor().findColour (juce::TextEditor::backgroundColourId),
               juce::Colour (0xff880000));
    const auto lines = statusLines (*engine);
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.back().message, "Failed to join group: wrong password");
    EXPECT_EQ (lines.back().group, "g");
    EXPECT_FALSE (engine->isConnectedToServer());
}

TEST_F (MainWindowEvents, AConnectFailureShowsTheMessageAndTurnsToThePrivateGroupTab)
{
    struct Case { int tabs; int current; int expected; };
    const Case cases[] = { { 2, 0, 1 }, { 3, 0, 1 }, { 3, 1, 1 }, { 3, 2, 2 }, { 1, 0, 0 } };
    auto& tabs = connect().getTabs();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tabs) + " tabs, showing " + juce::String (c.current));
        tabs.clearTabs();
        for (int i = 0; i < c.tabs; ++i)
            tabs.addTab ("tab " + juce::String (i), juce::Colours::black, new juce::Component(), true);
        tabs.setCurrentTabIndex (c.current);
        connect().getServerInfoLabel().setVisible (true);
        connect().getServerStatusLabel().setVisible (false);

        w.ovoClientConnected (e(), false, "no route to host");
        drain();
        EXPECT_EQ (tabs.getCurrentTabIndex(), c.expected);
        EXPECT_EQ (serverStatus(), "Connect failed: no route to host");
        EXPECT_EQ (publicStatus(), "Connect failed: no route to host");
        EXPECT_FALSE (connect().getServerInfoLabel().isVisible());
        EXPECT_TRUE (connect().getServerStatusLabel().isVisible());
    }
    EXPECT_TRUE (connect().connects.empty()) << "no retry";
}

TEST_F (MainWindowEvents, AccessDeniedRetriesUnderTheNextNameTenTimesInARow)
{
    auto& info = w.currentConnectionInfo;
    info.userName = "Drums";
    info.groupName = "";
    const juce::String refusal ("login failed: access denied");
    auto& connects = connect().connects;

    for (int i = 1; i <= Editor::maxAccessDeniedRetries; ++i)
    {
        w.ovoClientConnected (e(), false, refusal);
        drain();
        ASSERT_EQ ((int) connects.size(), i);
        EXPECT_EQ (connects.back().first.userName, "Drums " + juce::String (i + 1));
        EXPECT_TRUE (connects.back().second) << "the group may stay empty";
        EXPECT_EQ (info.userName, "Drums " + juce::String (i + 1));
        EXPECT_EQ (serverStatus(), "");
    }

    // The eleventh refusal in a row is a failure like any other.
    w.ovoClientConnected (e(), false, refusal);
    drain();
    EXPECT_EQ ((int) connects.size(), Editor::maxAccessDeniedRetries);
    EXPECT_EQ (serverStatus(), "Connect failed: " + refusal);
    EXPECT_EQ (info.userName, "Drums 11");

    // A successful connect starts the count again.
    w.ovoClientConnected (e(), true, {});
    drain();
    w.ovoClientConnected (e(), false, refusal);
    drain();
    ASSERT_EQ ((int) connects.size(), Editor::maxAccessDeniedRetries + 1);
    EXPECT_EQ (connects.back().first.userName, "Drums 12");
}

TEST_F (MainWindowEvents, TheRestOfABatchIsHandledAfterAnAccessDeniedReconnect)
{
    w.currentConnectionInfo.userName = "Keys";
    w.ovoClientConnected (e(), false, "access denied");
    w.ovoClientPeerPendingJoin (e(), "g", "bob");
    w.vlChatEventReceived (e(), VLChatEvent {});
    const int refreshes = neighbours->chat->refreshes;

    w.handleAsyncUpdate();
    ASSERT_EQ (connect().connects.size(), 1u);
    EXPECT_EQ (connect().connects[0].first.userName, "Keys 2");
    EXPECT_EQ (w.peersView->pendingUsers.count ("bob"), 1u);
    EXPECT_EQ (neighbours->chat->refreshes, refreshes + 1);
    EXPECT_EQ (queued (w), 0);
}

TEST (MainWindowUserNames, TheNextNameAfterARefusal)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Drums", "Drums 2" }, { "Drums 2", "Drums 3" }, { "Drums 9", "Drums 10" },
        { "Lead Vox", "Lead Vox 2" }, { "Drums 0", "Drums 0 2" }, { "Keys 12abc", "Keys 13" }, { " 5", "6" },
        { "Drums -3", "Drums -3 2" }, { "Bass +4", "Bass 5" }, { "Bass 2147483647", "Bass 2147483648" },
        // A number beyond 32 bits counts as none.
        { "Drums 99999999999", "Drums 99999999999 2" }, { "Drums 2147483648", "Drums 2147483648 2" },
        { "Drums 184467440737095516170", "Drums 184467440737095516170 2" },
        { "", "2" }, { "Drums ", "Drums  2" },
    };
    for (const auto& [name, expected] : cases)
    {
        OvoServerConnectionInfo info;
        info.userName = name;
        EXPECT_EQ (Editor::generateNewUsername (info), juce::String (expected)) << "'" << name << "'";
    }
}

//==============================================================================
// Joining and leaving

/** Three input rows, two named "Track" (the second of them muted already). */
void makeRows (VelorinAudioProcessor& engine)
{
    engine.setInputGroupCount (3);
    const char* names[] = { "Track", "Vox", "Track" };
    for (int i = 0; i < 3; ++i)
    {
        engine.setInputGroupName (i, names[i]);
        engine.setInputGroupMuted (i, i == 2);
    }
}

TEST_F (MainWindowEvents, AJoinTheUserAskedForMutesTheTrackRowsOfTheGuidedSetup)
{
    struct Case { const char* what; bool requested; bool settingHook; const char* setting; const char* fingerprint; bool mutes; };
    const Case cases[] = {
        { "requested, rows still the setup's", true, true, "fp", "fp", true },
        { "not requested", false, true, "fp", "fp", false },
        { "rows changed since", true, true, "fp", "other", false },
        { "setup never made rows", true, true, "", "", false },
        { "no settings", true, false, "fp", "fp", false },
    };
    int saves = 0;
    w.saveAppStateHook = [&] { ++saves; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeRows (*engine);
        neighbours->guidedSetup->fingerprint = c.fingerprint;
        w.getAppSettingHook = nullptr;
        juce::StringArray asked;
        if (c.settingHook)
            w.getAppSettingHook = [&asked, setting = juce::String (c.setting)] (const juce::String& key)
            {
                asked.add (key);
                return key == "qvnRowsMade" ? setting : juce::String();
            };
        connect().connectionStarted = c.requested;
        // The state display rebuilds the strips quietly; only the mute's rebuild tells listeners.
        const auto mixerRebuilds = notifyingRebuilds();
        const int savesBefore = saves;

        w.ovoClientGroupJoined (e(), true, "g", {});
        drain();
        EXPECT_FALSE (connect().connectionStarted);
        ASSERT_FALSE (neighbours->guidedSetup->speakersAtJoin.empty());
        EXPECT_EQ (neighbours->guidedSetup->speakersAtJoin.back(), c.requested);
        EXPECT_EQ (saves, savesBefore + 1);
        EXPECT_EQ (engine->getInputGroupMuted (0), c.mutes);
        EXPECT_FALSE (engine->getInputGroupMuted (1));
        EXPECT_TRUE (engine->getInputGroupMuted (2));
        EXPECT_EQ (notifyingRebuilds(), mixerRebuilds + (c.mutes ? 1 : 0));
        EXPECT_EQ (serverStatus(), "Joined Group: g");
    }
}

TEST_F (MainWindowEventsInPlugin, AJoinInThePluginReadsNoSettingMutesNothingAndSavesNothing)
{
    makeRows (*engine);
    int saves = 0, reads = 0;
    w.saveAppStateHook = [&] { ++saves; };
    w.getAppSettingHook = [&] (const juce::String&) { ++reads; return juce::String ("fp"); };
    neighbours->guidedSetup->fingerprint = "fp";
    connect().connectionStarted = true;
    connect().setVisible (true);

    w.ovoClientGroupJoined (e(), true, "g", {});
    drain();
    EXPECT_EQ (reads, 0);
    EXPECT_EQ (saves, 0);
    EXPECT_TRUE (neighbours->guidedSetup->speakersAtJoin.empty());
    EXPECT_TRUE (connect().connectionStarted);
    EXPECT_FALSE (engine->getInputGroupMuted (0));
    EXPECT_EQ (notifyingRebuilds(), 0) << "no row was muted, no strips rebuilt for it";
    // What both deliverables do.
    EXPECT_FALSE (connect().isVisible());
    EXPECT_EQ (serverStatus(), "Joined Group: g");
    EXPECT_TRUE (statusTexts (*engine).contains ("Joined Group: g"));
}

TEST_F (MainWindowEvents, LeavingAGroupWritesItsLineAndForgetsThePendingUsers)
{
    struct Case { bool success; const char* line; };
    const Case cases[] = { { true, "Left Group: g" }, { false, "Failed to leave group: not in it" } };
    connect().getServerStatusLabel().setText ("before", juce::dontSendNotification);

    for (const auto& c : cases)
    {
        w.peersView->pendingUsers["bob"] = {};
        const int rebuilds = neighbours->peers->rebuilds;
        w.ovoClientGroupLeft (e(), c.success, "g", "not in it");
        drain();
        const auto lines = statusLines (*engine);
        ASSERT_FALSE (lines.empty());
        EXPECT_EQ (lines.back().message, c.line);
        EXPECT_EQ (lines.back().group, "g");
        EXPECT_TRUE (w.peersView->pendingUsers.empty());
        EXPECT_GT (neighbours->peers->rebuilds, rebuilds);
        EXPECT_EQ (serverStatus(), "before") << "the panel's labels stay";
    }
}

//==============================================================================
// Peers

TEST_F (MainWindowEvents, APeerJoiningWritesALineInAPrivateGroupAndTheRowsFollow200msLater)
{
    // Only the delayed refresh rebuilds the rows here: the once-a-second tick, which can
    // rebuild them too, stays off.
    w.stopTimer (Editor::timerIdMain);
    // What the window's construction set off (a parameter refresh, which rebuilds the rows
    // too) is over before the first case counts.
    w.handleAsyncUpdate();
    pumpMessages (100);
    auto& peers = *neighbours->peers;
    struct Case { bool publicGroup; const char* user; };
    for (const auto& c : { Case { true, "ann" }, Case { false, "bob" } })
    {
        SCOPED_TRACE (c.user);
        w.currentConnectionInfo.groupIsPublic = c.publicGroup;
        const auto lines = statusLines (*engine).size();
        const int rebuilds = peers.rebuilds;
        const auto start = Clock::now();

        w.ovoClientPeerJoined (e(), "g", c.user);
        drain();
        if (c.publicGroup)
        {
            EXPECT_EQ (statusLines (*engine).size(), lines);
        }
        else
        {
            const auto now = statusLines (*engine);
            ASSERT_EQ (now.size(), lines + 1);
            EXPECT_EQ (now.back().message, "bob - joined group");
            EXPECT_EQ (now.back().from, "bob");
            EXPECT_EQ (now.back().group, "g");
        }
        ASSERT_TRUE (pumpUntil ([&] { return peers.rebuilds > rebuilds; }, 3000));
        const double waited = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        // The framework's one-shot timer can fire a few tens of milliseconds before its delay
        // (its countdown starts from the timer thread's last pass); an immediate refresh
        // comes within a few milliseconds.
        EXPECT_GE (waited, 150.0);
    }

    // Once the window is gone, its delayed refresh does nothing.
    w.ovoClientPeerJoined (e(), "g", "carl");
    drain();
    window.reset();
    pumpMessages (400);
    window = std::make_unique<Editor> (*engine, neighbours);
}

TEST_F (MainWindowEvents, PendingUsersFollowTheirEventsUpToTheBound)
{
    w.stopTimer (0);   // the once-a-second refresh stays out of the counts
    auto& pending = w.peersView->pendingUsers;
    auto& peers = *neighbours->peers;

    int rebuilds = peers.rebuilds;
    w.ovoClientPeerPendingJoin (e(), "g", "bob");
    drain();
    ASSERT_EQ (pending.count ("bob"), 1u);
    EXPECT_EQ (pending["bob"].group, "g");
    EXPECT_EQ (pending["bob"].user, "bob");
    EXPECT_FALSE (pending["bob"].failed);
    EXPECT_EQ (peers.rebuilds, rebuilds + 1);

    w.ovoClientPeerJoinFailed (e(), "g", "bob");
    drain();
    EXPECT_TRUE (pending["bob"].failed);
    EXPECT_FALSE (pending["bob"].blocked);
    ASSERT_FALSE (peers.updatedRows.empty());
    EXPECT_EQ (peers.updatedRows.back(), -1);

    w.ovoClientPeerJoinBlocked (e(), "g", "bob", "10.0.0.7", 50123);
    drain();
    EXPECT_TRUE (pending["bob"].failed);
    EXPECT_TRUE (pending["bob"].blocked);
    EXPECT_EQ (pending["bob"].address, "10.0.0.7");
    EXPECT_EQ (pending["bob"].port, 50123);

    // A new pending join starts the entry afresh.
    w.ovoClientPeerPendingJoin (e(), "g2", "bob");
    drain();
    EXPECT_FALSE (pending["bob"].failed);
    EXPECT_FALSE (pending["bob"].blocked);
    EXPECT_EQ (pending["bob"].address, "");
    EXPECT_EQ (pending["bob"].port, 0);
    EXPECT_EQ (pending["bob"].group, "g2");

    // Users without an entry change nothing.
    const auto updates = peers.updatedRows.size();
    rebuilds = peers.rebuilds;
    w.ovoClientPeerJoinFailed (e(), "g", "nobody");
    w.ovoClientPeerJoinBlocked (e(), "g", "nobody", "10.0.0.8", 1);
    drain();
    EXPECT_EQ (pending.size(), 1u);
    EXPECT_EQ (pending.count ("nobody"), 0u);
    EXPECT_EQ (peers.updatedRows.size(), updates);
    EXPECT_EQ (peers.rebuilds, rebuilds);

    // The list the network feeds holds at most 64 users; one already there is still renewed.
    for (int i = (int) pending.size(); i < Editor::maxPendingUsers; ++i)
        w.ovoClientPeerPendingJoin (e(), "g", "u" + juce::String (i));
    drain();
    ASSERT_EQ ((int) pending.size(), Editor::maxPendingUsers);
    w.ovoClientPeerJoinFailed (e(), "g", "u5");
    w.ovoClientPeerPendingJoin (e(), "g", "one too many");
    w.ovoClientPeerPendingJoin (e(), "g", "u5");
    drain();
    EXPECT_EQ ((int) pending.size(), Editor::maxPendingUsers);
    EXPECT_EQ (pending.count ("one too many"), 0u);
    EXPECT_FALSE (pending["u5"].failed);

    // A user who leaves goes; a disconnect empties the list.
    w.ovoClientPeerLeft (e(), "g", "u5");
    drain();
    EXPECT_EQ (pending.count ("u5"), 0u);
    w.ovoClientDisconnected (e(), true, {});
    drain();
    EXPECT_TRUE (pending.empty());
}

TEST_F (MainWindowEvents, PeerStatePublicGroupsAndLoginOrErrorReports)
{
    w.stopTimer (0);
    auto& peers = *neighbours->peers;
    connect().getServerStatusLabel().setText ("before", juce::dontSendNotification);

    // Peer state and blocked info rebuild the rows; public groups refresh the panel's list.
    int rebuilds = peers.rebuilds;
    w.ovoClientPeerChangedState (e(), "state");
    drain();
    EXPECT_GT (peers.rebuilds, rebuilds);
    rebuilds = peers.rebuilds;
    w.peerBlockedInfoChanged (e(), "bob", true);
    drain();
    EXPECT_GT (peers.rebuilds, rebuilds);
    w.ovoClientPublicGroupModified (e(), "jam", 3, {});
    w.ovoClientPublicGroupDeleted (e(), "jam", {});
    drain();
    EXPECT_EQ (connect().publicGroupRefreshes, 2);

    // Login results and errors leave everything as it was. (A user being connected, set after the
    // refreshes above: out of a group the state display forgets such users.)
    w.peersView->pendingUsers["bob"] = {};
    rebuilds = peers.rebuilds;
    const auto updates = peers.updatedRows.size();
    const auto lines = engine->getNumberChatEvents();
    const int chatRefreshes = neighbours->chat->refreshes;
    const auto user = w.currentConnectionInfo.userName;
    w.ovoClientLoginResult (e(), true, "welcome");
    w.ovoClientLoginResult (e(), false, "access denied");
    w.ovoClientError (e(), "access denied");
    drain();
    EXPECT_EQ (serverStatus(), "before");
    EXPECT_EQ (engine->getNumberChatEvents(), lines);
    EXPECT_EQ (neighbours->chat->refreshes, chatRefreshes);
    EXPECT_EQ (peers.rebuilds, rebuilds);
    EXPECT_EQ (peers.updatedRows.size(), updates);
    EXPECT_EQ (w.peersView->pendingUsers.size(), 1u);
    EXPECT_TRUE (connect().connects.empty());
    EXPECT_EQ (connect().publicGroupRefreshes, 2);
    EXPECT_EQ (w.currentConnectionInfo.userName, user);
}

TEST_F (MainWindowEvents, AFinishedTrimLoadsItsFileIntoTheTransport)
{
    const auto file = home.dir.getChildFile ("trimmed.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> silence (1, 4800);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    w.currentFileUrl = juce::URL (file);
    w.trimResultReady = true;
    w.triggerAsyncUpdate();
    EXPECT_TRUE (pumpUntil ([&] { return ! w.trimResultReady; }, 3000));
    EXPECT_EQ (engine->getCurrentTransportURL(), juce::URL (file));
    EXPECT_EQ (engine->getTransportSource().getTotalLength(), 4800);
}

//==============================================================================
// The child views' callbacks

/** Notes the channel count the meter is drawn with. */
struct ChannelsDrawn : TeskLookAndFeel
{
    ChannelsDrawn() : TeskLookAndFeel (false) {}
    void drawMeterBars (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> bounds,
                        const foleys::LevelMeterSource* source, int fixedNumChannels, int selectedChannel) override
    {
        channels = fixedNumChannels;
        TeskLookAndFeel::drawMeterBars (g, flags, bounds, source, fixedNumChannels, selectedChannel);
    }
    int channels = -2;
};

TEST_F (MainWindowEvents, AChannelLayoutChangeSizesTheSendMeterForTheSendChannels)
{
    // Metronome and soundboard sent besides the inputs: more than two channels in mode 0.
    setParam (*engine, "sendmetaudio", 1.0f);
    setParam (*engine, "sendsoundboardaudio", 1.0f);
    engine->setRateAndBufferSizeDetails (48000.0, 128);
    engine->prepareToPlay (48000.0, 128);
    const int automatic = engine->getAutoSendChannelCount();
    ASSERT_GE (automatic, 3);

    ChannelsDrawn look;
    w.inputMeter->setLookAndFeel (&look);
    w.setSize (800, 600);

    struct Case { int mode; int index; int channels; };
    const Case cases[] = { { 2, 1, 2 }, { 0, 2, automatic }, { 1, 0, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode));
        setParam (*engine, "sendchannels", (float) c.mode);
        ASSERT_EQ (engine->getSendChannelsMode(), c.mode);

        w.channelLayoutChanged (w.inputMixerView.get());
        EXPECT_EQ (w.sendChannelsChoice->getSelectedItemIndex(), c.index);
        EXPECT_EQ (w.sendMeterWidth, c.mode == 0 ? Editor::meterWidthForChannels (automatic) : 22);
        EXPECT_EQ (w.inputMeter->getWidth(), w.sendMeterWidth);

        look.channels = -2;
        juce::Image image (juce::Image::ARGB, juce::jmax (1, w.inputMeter->getWidth()),
                           juce::jmax (1, w.inputMeter->getHeight()), true);
        juce::Graphics g (image);
        w.inputMeter->paintEntireComponent (g, true);
        EXPECT_EQ (look.channels, c.channels);
    }
    w.inputMeter->setLookAndFeel (w.inputMeterLookAndFeel.get());
}

} // namespace
