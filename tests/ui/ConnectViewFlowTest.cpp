// The connect panel's flow on a real engine and a real connection server on 127.0.0.1: the
// checks before a connection, the delayed connect, "Connect to Group" and its server field,
// Direct Connect to other engines, the menu's call-out, hiding the panel, and the refresh.
#include "ConnectView.h"

#include "DefaultConnectionTarget.h"
#include "EngineNetworkTestSupport.h"
#include "GenericItemChooser.h"
#include "message_pump.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using P = VelorinAudioProcessor;

// The backgrounds expected on a failed and on a passed field. They are written out here instead of
// being read from the panel, so a colour changed in the panel shows up as a failing test.
const juce::Colour red { 0xff880000 };
const juce::Colour normal { 0xff050505 };
/** A colour no check sets: a field still showing it was left alone. */
const juce::Colour untouched { 0xff123456 };

/** The panel's notifications, with the time of each. */
struct ConnectionsListener : ConnectViewBase::Listener
{
    // Stores the moment of each call and not just a count, because the delay test measures the gap
    // between the notification of the press and the one that follows the delay.
    void connectionsChanged (ConnectViewBase*) override { times.push_back (Clock::now()); }
    int calls() const { return (int) times.size(); }
    std::vector<Clock::time_point> times;
};

/** The engine's login reports, with the time of the first. */
struct LoginTimes : engine_net::Recorder
{
    // Notes the time before handing the report on, so a test that has already seen "connected:1"
    // in the recorder is sure to find a first time here. The result is not looked at: a failed
    // login sets the time too, which lets an empty firstLogin() mean that no login was reported at
    // all, good or bad.
    void ovoClientConnected (P* p, bool ok, const juce::String& m) override
    {
        {
            const std::lock_guard<std::mutex> l (timeMutex);
            if (! first.has_value())
                first = Clock::now();
        }
        engine_net::Recorder::ovoClientConnected (p, ok, m);
    }
    // Returns a copy made under the lock, so the caller never holds a reference to a value the
    // callback may be writing.
    std::optional<Clock::time_point> firstLogin() const
    {
        const std::lock_guard<std::mutex> l (timeMutex);
        return first;
    }
    mutable std::mutex timeMutex;
    std::optional<Clock::time_point> first;
};

long long msBetween (Clock::time_point a, Clock::time_point b)
{
    return (long long) std::chrono::duration_cast<std::chrono::milliseconds> (b - a).count();
}

juce::Colour background (juce::TextEditor& e)
{
    return e.findColour (juce::TextEditor::backgroundColourId);
}

// The passwords and the timestamp get fixed values that differ from the defaults, so a copy that
// loses one of them fails expectSameRecord. groupIsPublic keeps its default; a test that needs a
// public group sets it afterwards.
OvoServerConnectionInfo makeRecord (const juce::String& user, const juce::String& group, const juce::String& host,
                                    int port)
{
    OvoServerConnectionInfo r;
    r.userName = user;
    r.userPassword = "upw";
    r.groupName = group;
    r.groupPassword = "gpw";
    r.serverHost = host;
    r.serverPort = port;
    r.timestamp = 1234;
    return r;
}

// Compares field by field so that a failure names the field, and with EXPECT so that one
// difference does not hide the others. A field added to the record is not compared until it gets a
// line here.
void expectSameRecord (const OvoServerConnectionInfo& a, const OvoServerConnectionInfo& b)
{
    EXPECT_EQ (a.userName, b.userName);
    EXPECT_EQ (a.userPassword, b.userPassword);
    EXPECT_EQ (a.groupName, b.groupName);
    EXPECT_EQ (a.groupPassword, b.groupPassword);
    EXPECT_EQ (a.groupIsPublic, b.groupIsPublic);
    EXPECT_EQ (a.serverHost, b.serverHost);
    EXPECT_EQ (a.serverPort, b.serverPort);
    EXPECT_EQ (a.timestamp, b.timestamp);
}

// Looks at direct children only, which is enough because the panel hosts its call-outs itself. The
// pointers own nothing and are good only until the box is deleted, so callers fetch a new list
// after pumping messages.
std::vector<juce::CallOutBox*> callOutsIn (juce::Component& parent)
{
    std::vector<juce::CallOutBox*> boxes;
    for (auto* c : parent.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
            boxes.push_back (box);
    return boxes;
}

// Takes the first direct child that casts to T, in child order, and does not search deeper.
// Callers must check for null before using the result.
template <typename T>
T* childOfType (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            return t;
    return nullptr;
}

/** The engine peer on the port, or -1. */
int peerOnPort (P& engine, int port)
{
    for (int i = 0; i < engine.getNumberRemotePeers(); ++i)
    {
        juce::String address;
        int p = 0;
        // Only the port is compared: the engines of these tests share one machine, where each has
        // its own UDP port, so the port alone tells them apart.
        if (engine.getRemotePeerAddressInfo (i, address, p) && p == port)
            return i;
    }
    return -1;
}

/** A UDP socket bound to 127.0.0.1 on the given port; bound() false when the port is taken. */
struct UdpOnPort
{
    // A failure does not throw; it is left in ok for the test to ask about. The bind is tried only
    // on a valid descriptor, and a socket that was opened but could not be bound is still closed
    // by the destructor.
    explicit UdpOnPort (int port)
    {
        fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        a.sin_port = htons ((uint16_t) port);
        ok = fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)) == 0;
    }
    ~UdpOnPort()
    {
        if (fd >= 0)
            ::close (fd);
    }
    bool bound() const { return ok; }
    /** Whether a datagram has arrived (read without waiting). */
    bool received() const
    {
        char buffer[2048];
        // With nothing waiting, recv returns -1 at once, which reads as false, as does an empty
        // datagram with its length of 0. A successful read takes the datagram off the socket, so
        // the same one is not reported twice.
        return ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT) > 0;
    }
    int fd = -1;
    bool ok = false;
};

/** An engine, a connection server on an ephemeral port, the main window's record and the
    panel on them, with a listener. */
struct ConnectViewFlow : ::testing::Test
{
    TempHome home;
    engine_net::TestServer server;
    std::unique_ptr<P> engine;
    LoginTimes events;
    // The panel works on this very object, not on a copy: what it commits can be read here, and
    // what a test writes here is what the panel uses next. It is declared before the view so that
    // it outlives it.
    OvoServerConnectionInfo record;
    std::unique_ptr<ConnectView> view;
    ConnectionsListener listener;

    void SetUp() override
    {
        ASSERT_TRUE (server.start());
        // Each engine gets a directory of its own below the temporary home, so the further engines
        // that some tests create do not share files with this one.
        engine = engine_net::preparedEngine (home.dir.getChildFile ("me"));
        engine->addClientListener (&events);
        view = std::make_unique<ConnectView> (*engine, record);
        view->addListener (&listener);
        // fillForm and the tests use the editors without a null check, so setting up stops here if
        // the panel was built without its fields.
        ASSERT_NE (view->serverHostEditor, nullptr);
    }

    void TearDown() override
    {
        // Cancelling only asks the modal components to go; their dismissal runs from the message
        // loop. The short pump lets that happen while the panel, whose components an open call-out
        // may be showing, still exists.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (30);
        // The panel goes first because it uses the engine, and because the listener, declared
        // after it, would otherwise be destroyed while still registered. The engine goes only
        // after its own listener is removed, and the server last. A test may already have reset
        // the view; a second reset does nothing.
        view.reset();
        engine->removeClientListener (&events);
        engine.reset();
        server.stop();
    }

    juce::String serverAddress() const { return "127.0.0.1:" + juce::String (server.port); }

    // The parameter called server is the text for the field and hides the fixture's server inside
    // this function. The false arguments keep the editors from sending change messages, so filling
    // the form does not rename the engine. Leaving out the password clears the one typed before.
    void fillForm (const juce::String& server, const juce::String& user, const juce::String& group,
                   const juce::String& password = {})
    {
        view->serverHostEditor->setText (server, false);
        view->userNameEditor->setText (user, false);
        view->groupNameEditor->setText (group, false);
        view->groupPasswordEditor->setText (password, false);
    }

    // The waiting connect is nothing more than this running timer, so stopping the timer is how a
    // test calls the connect off.
    bool delayedConnectPending() { return view->isTimerRunning (ConnectView::delayedConnectTimerId); }
};

//==============================================================================
// The checks

TEST_F (ConnectViewFlow, ChecksRunInOrderMarkTheFirstFailureAndKeepTheRecord)
{
    // The values follow the order of the checks, and the comparisons below depend on it. With host
    // failing (3), group (1) and user (2) are smaller and must be normal; with group failing, user
    // and host are larger and must be untouched. A new check has to be inserted at its place in
    // the order.
    enum Field { none, group, user, host };
    struct Case
    {
        const char* name;
        OvoServerConnectionInfo info;
        bool allowEmptyGroup;
        Field failing;
        const char* message;
    };
    auto publicRecord = makeRecord ("me", "", "", 0);
    publicRecord.groupIsPublic = true;

    // The port rows sit on both sides of each limit: 0 and 65536 fail, 1 and 65535 pass. A group
    // of spaces passes while a user of spaces fails, so connectWithInfo does not trim the group
    // before testing it.
    const Case cases[] = {
        { "everything empty: the group first", makeRecord ("", "", "", 0), false, group, "You need to specify a group name!" },
        { "a public record with no group", publicRecord, false, group, "You need to specify a group name!" },
        { "an empty group allowed, no user", makeRecord ("", "", "h", 5), true, user, "You need to specify a user name!" },
        { "a group of spaces passes, no user", makeRecord ("", "   ", "", 0), false, user, "You need to specify a user name!" },
        { "a user of spaces", makeRecord (" \t ", "g", "h", 5), false, user, "You need to specify a user name!" },
        { "no server host", makeRecord ("me", "g", "", 10999), false, host, "Server address is invalid!" },
        { "port 0", makeRecord ("me", "g", "h", 0), false, host, "Server address is invalid!" },
        { "port 65536", makeRecord ("me", "g", "h", 65536), false, host, "Server address is invalid!" },
        { "a negative port", makeRecord ("me", "g", "h", -5), false, host, "Server address is invalid!" },
        { "a group of spaces and a user pass", makeRecord ("me", "   ", "127.0.0.1", 65535), false, none, "" },
        { "an empty group allowed", makeRecord (" me ", "", "127.0.0.1", 1), true, none, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every field starts in a colour the checks never use, so a colour left by the previous
        // row cannot satisfy this one.
        for (auto* e : { view->groupNameEditor.get(), view->userNameEditor.get(), view->serverHostEditor.get(),
                         view->groupPasswordEditor.get() })
            e->setColour (juce::TextEditor::backgroundColourId, untouched);
        // The labels start blank and with the opposite visibility to what a failed check leaves,
        // and the started flag is cleared because a passing row sets it. Each row therefore has to
        // produce its own result.
        view->serverStatusLabel->setText ({}, juce::dontSendNotification);
        view->publicStatusLabel->setText ({}, juce::dontSendNotification);
        view->serverStatusLabel->setVisible (false);
        view->serverInfoLabel->setVisible (true);
        view->connectionStarted = false;

        view->connectWithInfo (c.info, c.allowEmptyGroup);

        // The record is taken before any check, whatever the outcome.
        expectSameRecord (record, c.info);

        // Fields before the failing one passed (normal), the failing one is red, later ones
        // were not looked at.
        auto expectedColour = [&c] (Field f) { return f == c.failing ? red : (c.failing == none || f < c.failing ? normal : untouched); };
        EXPECT_EQ (background (*view->groupNameEditor), expectedColour (group));
        EXPECT_EQ (background (*view->userNameEditor), expectedColour (user));
        EXPECT_EQ (background (*view->serverHostEditor), expectedColour (host));
        // The password has no check of its own and turns normal together with the user field. That
        // covers a failing host, as 3 is greater than 2, and the case where all pass, which needs
        // its own test because none is 0.
        EXPECT_EQ (background (*view->groupPasswordEditor), c.failing == none || c.failing > user ? normal : untouched);

        if (c.failing == none)
        {
            EXPECT_TRUE (view->connectionStarted);
            EXPECT_TRUE (delayedConnectPending());
            // Timer callbacks arrive through the message loop and nothing is pumped inside this
            // loop, so the connect cannot have started yet. Stopping it here keeps the made-up
            // ports of the passing rows from being contacted.
            view->stopTimer (ConnectView::delayedConnectTimerId);
            EXPECT_TRUE (view->serverInfoLabel->isVisible());
        }
        else
        {
            EXPECT_FALSE (view->connectionStarted);
            EXPECT_FALSE (delayedConnectPending());
            EXPECT_EQ (view->serverStatusLabel->getText(), c.message);
            EXPECT_TRUE (view->serverStatusLabel->isVisible());
            EXPECT_FALSE (view->serverInfoLabel->isVisible());
            // The public-group status, which no page shows, says the same and stays hidden.
            EXPECT_EQ (view->publicStatusLabel->getText(), c.message);
            EXPECT_FALSE (view->publicStatusLabel->isVisible());
        }
    }

    // Nothing logged in, and the listener was not told.
    pumpMessages (250);
    EXPECT_FALSE (events.firstLogin().has_value());
    EXPECT_EQ (listener.calls(), 0);
}

TEST_F (ConnectViewFlow, AFailedCheckDropsAConnectStillWaiting)
{
    // The second call replaces the record even though it fails. A timer left over from the first
    // call would therefore fire with the rejected record, which is why the failure has to stop it.
    view->connectWithInfo (makeRecord ("me", "g", "127.0.0.1", server.port), false);
    ASSERT_TRUE (delayedConnectPending());

    view->connectWithInfo (makeRecord ("me", "g", "", 0), false);
    EXPECT_FALSE (delayedConnectPending());

    pumpMessages (400);
    EXPECT_EQ (listener.calls(), 0);
    EXPECT_FALSE (events.firstLogin().has_value());
    EXPECT_EQ (view->serverStatusLabel->getText(), "Server address is invalid!");
}

//==============================================================================
// The delayed connect

TEST_F (ConnectViewFlow, ConnectToGroupConnectsAfterTheDelayAndNotifiesTwice)
{
    // The spaces show what the form trims: the user and the group lose theirs, while the password
    // keeps every character.
    fillForm (serverAddress(), "  me ", " g ", " pass word ");
    // triggerClick only posts the click, so the handler runs once messages are pumped. The first
    // notification is the sign that it has run.
    view->connectToGroupButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return listener.calls() >= 1; }, 3000));
    // The notification sent by the press itself serves as the start of the delay; the one at index
    // 1 comes when the delay is over.
    const auto pressed = listener.times.front();
    EXPECT_TRUE (delayedConnectPending());
    EXPECT_TRUE (view->connectionStarted);

    // The new record, as the form gave it.
    EXPECT_EQ (record.userName, "me");
    EXPECT_EQ (record.userPassword, "");
    EXPECT_EQ (record.groupName, "g");
    EXPECT_EQ (record.groupPassword, " pass word ");
    EXPECT_FALSE (record.groupIsPublic);
    EXPECT_EQ (record.serverHost, "127.0.0.1");
    EXPECT_EQ (record.serverPort, server.port);
    EXPECT_EQ (record.timestamp, 0);

    ASSERT_TRUE (pumpUntil ([this] { return events.has ("connected:1"); }, 8000)) << events.copy().joinIntoString (",");
    // This has to be an ASSERT, because the second entry of the times is read right after it and
    // may not exist otherwise.
    ASSERT_EQ (listener.calls(), 2);
    // Both the second notification and the login come no sooner than the delay (counted here
    // in whole milliseconds from just after the start, hence the one spare).
    EXPECT_GE (msBetween (pressed, listener.times[1]), ConnectView::connectDelayMs - 1);
    ASSERT_TRUE (events.firstLogin().has_value());
    EXPECT_GE (msBetween (pressed, *events.firstLogin()), ConnectView::connectDelayMs - 1);
    EXPECT_FALSE (delayedConnectPending());
    EXPECT_EQ (engine->getCurrentUsername(), "me");

    // Nothing asks for the group here, and nobody is told again.
    pumpMessages (400);
    EXPECT_EQ (listener.calls(), 2);
    EXPECT_EQ (events.lastWith ("joined"), "");
}

TEST_F (ConnectViewFlow, TwoQuickPressesConnectOnce)
{
    fillForm (serverAddress(), "me", "g");
    // The handler is called directly so that both presses happen with no message handled in
    // between and the timer cannot fire between them. Each press notifies at once, which makes
    // two; the restarted timer fires a single time and brings the total to three.
    view->buttonClicked (view->connectToGroupButton.get());
    view->buttonClicked (view->connectToGroupButton.get());
    EXPECT_EQ (listener.calls(), 2);

    ASSERT_TRUE (pumpUntil ([this] { return events.has ("connected:1"); }, 8000));
    pumpMessages (600);
    EXPECT_EQ (events.count ("connected:1"), 1) << events.copy().joinIntoString (",");
    EXPECT_EQ (listener.calls(), 3);
    EXPECT_TRUE (engine->isConnectedToServer());
}

TEST_F (ConnectViewFlow, AnAllowedEmptyGroupConnectsWithoutAGroup)
{
    view->connectWithInfo (makeRecord ("me", "", "127.0.0.1", server.port), true);
    ASSERT_TRUE (pumpUntil ([this] { return events.has ("connected:1"); }, 8000));
    // One call, not two: the immediate notification belongs to connectToGroupPressed, which is
    // bypassed here, so only the one at the end of the delay is left.
    EXPECT_EQ (listener.calls(), 1);
    EXPECT_TRUE (engine->getCurrentJoinedGroup().isEmpty());
    pumpMessages (300);
    EXPECT_EQ (events.lastWith ("joined"), "");
}

TEST_F (ConnectViewFlow, TheDelayedConnectUsesTheRecordAsItIsThen)
{
    view->connectWithInfo (makeRecord ("first", "g", "127.0.0.1", server.port), false);
    ASSERT_TRUE (delayedConnectPending());
    // The checks saw "first". That the engine logs in as "later" shows that the timer's callback
    // reads the shared record when it fires and keeps no copy from the time of the check.
    record.userName = "later";
    ASSERT_TRUE (pumpUntil ([this] { return events.has ("connected:1"); }, 8000));
    EXPECT_EQ (engine->getCurrentUsername(), "later");
}

TEST_F (ConnectViewFlow, APanelThatGoesAwayConnectsNothing)
{
    view->connectWithInfo (makeRecord ("me", "g", "127.0.0.1", server.port), false);
    ASSERT_TRUE (delayedConnectPending());
    // Destroying the panel has to stop its timer as well, since a callback after this point would
    // run on an object that no longer exists.
    view.reset();
    pumpMessages (400);
    EXPECT_FALSE (events.firstLogin().has_value());
    EXPECT_EQ (listener.calls(), 0);
}

TEST_F (ConnectViewFlow, ConnectToGroupReadsTheServerField)
{
    struct Case
    {
        const char* field;
        juce::String host;
        int port;
        bool passes;
    };
    // A marker and not an expected value: such a row only demands a port out of range. The number
    // in that row is 4294967296 + 10999, so a parser that wrapped at 32 bits would read it as
    // 10999, a valid port, and the connect would go ahead.
    constexpr int tooLong = -1;   // any port outside 1..65535
    // An empty field means the default host and port, but a field of spaces gives an empty host
    // and fails. Spaces around the host and port are dropped, "+12x" reads as 12 because reading
    // stops at the first character that is no digit, and a third part after another colon is
    // ignored. A number out of range such as 70000 is stored as typed and left for the check to
    // refuse.
    const Case cases[] = {
        { "", DefaultConnectionTarget::defaultServerHost(), 10999, true },
        { ":5", "", 5, false },
        { "h:abc", "h", 0, false },
        { "h:70000", "h", 70000, false },
        { "h::5", "h", 0, false },                        // colons in a row give an empty port
        { "h:4294978295", "h", tooLong, false },          // a long number never wraps into range
        { "h:-12", "h", -12, false },
        { " some.host : +12x ", "some.host", 12, true },
        { "some.host", "some.host", 10999, true },
        { "some.host:65535:9", "some.host", 65535, true },
        { "   ", "", 10999, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("server field \"") + c.field + "\"");
        fillForm (c.field, " me ", " g ", " pw ");
        // The listener keeps counting over all rows, so each row looks at the difference. It is
        // one for failing rows too: the press notifies whether or not the checks pass.
        const int before = listener.calls();

        view->connectToGroupPressed();

        EXPECT_EQ (record.serverHost, c.host);
        if (c.port == tooLong)
            EXPECT_FALSE (record.serverPort >= 1 && record.serverPort <= 65535) << record.serverPort;
        else
            EXPECT_EQ (record.serverPort, c.port);
        EXPECT_EQ (record.userName, "me");
        EXPECT_EQ (record.groupName, "g");
        EXPECT_EQ (record.groupPassword, " pw ");
        EXPECT_EQ (listener.calls(), before + 1);
        EXPECT_EQ (delayedConnectPending(), c.passes);
        if (c.passes)
            view->stopTimer (ConnectView::delayedConnectTimerId);   // never out to another host
        else
            EXPECT_EQ (view->serverStatusLabel->getText(), "Server address is invalid!");
        EXPECT_EQ (background (*view->serverHostEditor), c.passes ? normal : red);
    }

    // A form group of spaces is trimmed away and fails.
    fillForm (serverAddress(), "me", "   ");
    // The same group of spaces passes when it is handed straight to connectWithInfo. It fails here
    // because the form is trimmed first and the press does not allow an empty group.
    view->connectToGroupPressed();
    EXPECT_EQ (view->serverStatusLabel->getText(), "You need to specify a group name!");
    EXPECT_FALSE (delayedConnectPending());
}

TEST_F (ConnectViewFlow, ConnectToGroupDisconnectsFirst)
{
    view->connectWithInfo (makeRecord ("me", "", "127.0.0.1", server.port), true);
    ASSERT_TRUE (pumpUntil ([this] { return engine->isConnectedToServer(); }, 8000));

    fillForm (serverAddress(), "me", "");   // fails its check: only the disconnect happens
    view->connectToGroupPressed();
    // Read straight after the press with no messages pumped, so the disconnect has to be complete
    // when connectToGroupPressed returns. It comes before the checks, which means a form that
    // fails still ends the current connection.
    EXPECT_FALSE (engine->isConnectedToServer());
    EXPECT_FALSE (delayedConnectPending());
}

//==============================================================================
// Direct Connect

TEST_F (ConnectViewFlow, DirectConnectAddsThePeerAtTheAddress)
{
    auto bob = engine_net::preparedEngine (home.dir.getChildFile ("bob"));
    auto carol = engine_net::preparedEngine (home.dir.getChildFile ("carol"));
    const int bobPort = bob->getUdpLocalPort(), carolPort = carol->getUdpLocalPort();
    ASSERT_GT (bobPort, 0);
    ASSERT_GT (carolPort, 0);
    // Declared after bob and carol so that it is destroyed before them; it is given plain pointers
    // to the engines.
    engine_net::StreamPump pump ({ engine.get(), bob.get(), carol.get() });

    // A space and a slash both separate the address from the port. The colon form is used by the
    // menu test further down.
    const struct
    {
        juce::String address;
        P* other;
        int port;
    } cases[] = { { "127.0.0.1 " + juce::String (bobPort), bob.get(), bobPort },
                  { "127.0.0.1/" + juce::String (carolPort), carol.get(), carolPort } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // A successful Direct Connect hides the panel, so it is shown again for each row;
        // otherwise the second row would find it hidden already.
        view->setVisible (true);
        view->remoteAddressEditor->setText (c.address, false);
        view->buttonClicked (view->directConnectButton.get());

        // No messages are pumped before this line: our side has the peer as soon as the handler
        // returns. Only the other engine's side depends on traffic and needs the wait below.
        EXPECT_GE (peerOnPort (*engine, c.port), 0);
        EXPECT_FALSE (view->isVisible());
        // The other engine takes the invitation and has us as its peer.
        EXPECT_TRUE (pumpUntil ([&c] { return c.other->getNumberRemotePeers() == 1; }, 8000));
    }
    // The second address added a peer next to the first and did not replace it.
    EXPECT_EQ (engine->getNumberRemotePeers(), 2);
}

TEST_F (ConnectViewFlow, DirectConnectRefusesBadAddresses)
{
    const char* addresses[] = { "", "   ", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:-5", ":5000",
                                "127.0.0.1:abc", "127.0.0.1::5000", "/5000" };
    for (auto* address : addresses)
    {
        SCOPED_TRACE (address);
        view->setVisible (true);
        view->remoteAddressEditor->setText (address, false);
        view->directConnectPressed();
        EXPECT_EQ (engine->getNumberRemotePeers(), 0);
        EXPECT_TRUE (view->isVisible());
    }
}

TEST_F (ConnectViewFlow, DirectConnectWithoutAPortUsesPort11000)
{
    // The invitation goes to whatever has port 11000: only to a socket of ours.
    UdpOnPort listenerOn11000 (ConnectView::defaultDirectConnectPort);
    if (! listenerOn11000.bound())
        GTEST_SKIP() << "port 11000 is in use on 127.0.0.1";

    engine_net::StreamPump pump ({ engine.get() });
    view->setVisible (true);
    view->remoteAddressEditor->setText ("127.0.0.1", false);
    view->directConnectPressed();

    // The number is written out on purpose, so changing the constant in the panel makes this fail.
    EXPECT_GE (peerOnPort (*engine, 11000), 0);
    EXPECT_FALSE (view->isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return listenerOn11000.received(); }, 5000));
}

//==============================================================================
// The menu and the direct-connect call-out

struct ConnectViewFlowWindow : ConnectViewFlow
{
    // Belongs to the derived fixture, so it is destroyed before the members of the base. The panel
    // is its child and must be gone by then, which the base TearDown takes care of.
    juce::Component window;

    void SetUp() override
    {
        // The base has to run first, since it creates the panel that is put into the window here.
        ConnectViewFlow::SetUp();
        window.setSize (800, 600);
        window.addAndMakeVisible (*view);
        view->setBounds (window.getLocalBounds());
        // The focus tests need a window that is really on screen and active: a component that is
        // not showing cannot take the keyboard focus.
        ASSERT_TRUE (x11_input::showAndFocus (window));
    }

    void TearDown() override
    {
        // Destroys the panel while its parent window still exists; only then is the window taken
        // off the desktop.
        ConnectViewFlow::TearDown();
        window.removeFromDesktop();
    }
};

TEST_F (ConnectViewFlowWindow, TheMenuOpensTheDirectConnectPanelAndAConnectionClosesIt)
{
    view->showAdvancedMenu();
    auto boxes = callOutsIn (*view);
    ASSERT_EQ (boxes.size(), 1u);
    // The content of a call-out is its first child, which for the menu is the list with the single
    // entry.
    auto* chooser = dynamic_cast<GenericItemChooser*> (boxes[0]->getChildComponent (0));
    ASSERT_NE (chooser, nullptr);
    ASSERT_EQ (chooser->getNumRows(), 1);
    EXPECT_EQ (chooser->getNameForRow (0), "Connect to Raw Address...");

    chooser->returnKeyPressed (0);
    // Choosing the row does not open the panel at once, so the test waits until the reference to
    // the new box is filled.
    ASSERT_TRUE (pumpUntil ([this] { return view->directConnectCallout != nullptr; }, 3000));
    auto* box = view->directConnectCallout.getComponent();
    auto* viewport = childOfType<juce::Viewport> (*box);
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewedComponent(), view->directConnectContainer.get());
    EXPECT_EQ (viewport->getWidth(), 320);
    EXPECT_EQ (viewport->getHeight(), 250);
    EXPECT_EQ (view->directConnectContainer->getBounds(), juce::Rectangle<int> (0, 0, 320, 250));
    EXPECT_TRUE (view->directConnectContainer->isVisible());

    auto bob = engine_net::preparedEngine (home.dir.getChildFile ("bob"));
    view->remoteAddressEditor->setText ("127.0.0.1:" + juce::String (bob->getUdpLocalPort()), false);
    view->buttonClicked (view->directConnectButton.get());
    // The reference is cleared before the handler returns, but the box itself is removed through
    // the message loop. That is why the list of call-outs is given time to become empty.
    EXPECT_EQ (view->directConnectCallout, nullptr);
    EXPECT_FALSE (view->isVisible());
    EXPECT_TRUE (pumpUntil ([this] { return callOutsIn (*view).empty(); }, 3000));
    // The panel outlives its box.
    ASSERT_NE (view->directConnectContainer, nullptr);
    EXPECT_EQ (engine->getNumberRemotePeers(), 1);
}

TEST_F (ConnectViewFlowWindow, ALowParentGetsAScrollingDirectConnectPanel)
{
    view->setBounds (0, 0, 300, 200);
    view->showDirectConnectCallout();
    ASSERT_NE (view->directConnectCallout, nullptr);
    auto* viewport = childOfType<juce::Viewport> (*view->directConnectCallout.getComponent());
    ASSERT_NE (viewport, nullptr);
    // The viewport takes the full 320 by 250 or what the parent leaves, whichever is smaller. A
    // parent of 300 by 200 leaves 300 - 10 = 290 and 200 - 24 = 176.
    EXPECT_EQ (viewport->getWidth(), 290);
    EXPECT_EQ (viewport->getHeight(), 176);

    // A second opening replaces the reference.
    auto* first = view->directConnectCallout.getComponent();
    view->setBounds (0, 0, 330, 273);
    view->showDirectConnectCallout();
    ASSERT_NE (view->directConnectCallout, nullptr);
    EXPECT_NE (view->directConnectCallout.getComponent(), first);
    viewport = childOfType<juce::Viewport> (*view->directConnectCallout.getComponent());
    ASSERT_NE (viewport, nullptr);
    // At 330 by 273 the width just fits, as 330 - 10 = 320, while the height is one short of the
    // full 250, as 273 - 24 = 249. The two limits work independently.
    EXPECT_EQ (viewport->getWidth(), 320);
    EXPECT_EQ (viewport->getHeight(), 249);
}

TEST_F (ConnectViewFlowWindow, EscapeInTheFormLeadsToConnectToGroupAndReturnPressesIt)
{
    // Wide, the private group is the only tab.
    view->tabs->setCurrentTabIndex (view->tabs->getTabNames().indexOf ("PRIVATE GROUP"));
    ASSERT_TRUE (view->connectToGroupButton->isShowing());
    fillForm (serverAddress(), "me", "g");

    view->userNameEditor->grabKeyboardFocus();
    view->textEditorEscapeKeyPressed (*view->userNameEditor);
    EXPECT_TRUE (view->connectToGroupButton->hasKeyboardFocus (false));
    // Gives a click that was posted by mistake the time to arrive, so the checks below can tell
    // focusing from pressing.
    pumpMessages (100);
    EXPECT_FALSE (delayedConnectPending());   // focused, not pressed
    EXPECT_EQ (listener.calls(), 0);

    view->groupNameEditor->grabKeyboardFocus();
    view->textEditorReturnKeyPressed (*view->groupNameEditor);
    // Return clicks the button through the message loop, so the timer starts only after some
    // pumping.
    EXPECT_TRUE (pumpUntil ([this] { return delayedConnectPending(); }, 3000)) << "Return did not press Connect to Group";
}

//==============================================================================
// Buttons, fields and refresh

TEST_F (ConnectViewFlow, HidingThePanelCommitsTheFormAndMasksThePassword)
{
    record = makeRecord ("old", "oldgroup", "127.0.0.1", server.port);
    // The panel must be visible before it can be hidden: setVisible reacts only to a change, and
    // the commit hangs on that change.
    view->setVisible (true);
    fillForm ("ignored:1", "  new name ", " new group ", " new pass ");
    // Set without a notification, so the button's handler does not run and the reset seen below
    // can only come from hiding.
    view->showPasswordButton->setToggleState (true, juce::dontSendNotification);

    view->setVisible (false);

    EXPECT_EQ (record.userName, "new name");
    EXPECT_EQ (record.groupName, "new group");
    EXPECT_EQ (record.groupPassword, " new pass ");
    // The server field is not taken: it shows the record again after the refresh.
    EXPECT_EQ (record.serverHost, "127.0.0.1");
    EXPECT_EQ (view->serverHostEditor->getText(), serverAddress());
    EXPECT_FALSE (view->showPasswordButton->getToggleState());
    EXPECT_EQ (view->groupPasswordEditor->getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_TRUE (view->serverInfoLabel->isVisible());
    EXPECT_FALSE (view->serverStatusLabel->isVisible());

    // Becoming visible again changes nothing.
    view->userNameEditor->setText ("typed", false);
    view->setVisible (true);
    EXPECT_EQ (record.userName, "new name");
}

TEST_F (ConnectViewFlow, TheShowPasswordToggleFlipsItselfAndCommitsTheForm)
{
    record = makeRecord ("me", "g", "h", 5);
    view->updateServerFieldsFromConnectionInfo();
    EXPECT_EQ (view->groupPasswordEditor->getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    fillForm ("h:5", " you ", " other ", "secret ");

    // Calling the handler is not a real click, so the changed state shows that the handler flips
    // the toggle itself. A button that also toggled on click would flip twice and end up where it
    // began.
    view->buttonClicked (view->showPasswordButton.get());
    EXPECT_TRUE (view->showPasswordButton->getToggleState());
    // A password character of 0 means the text is shown as typed; 0x2022 is the bullet used as the
    // mask.
    EXPECT_EQ (view->groupPasswordEditor->getPasswordCharacter(), 0);
    EXPECT_EQ (record.userName, "you");
    EXPECT_EQ (record.groupName, "other");
    EXPECT_EQ (record.groupPassword, "secret ");
    EXPECT_EQ (view->groupPasswordEditor->getText(), "secret ");

    view->buttonClicked (view->showPasswordButton.get());
    EXPECT_FALSE (view->showPasswordButton->getToggleState());
    EXPECT_EQ (view->groupPasswordEditor->getPasswordCharacter(), (juce::juce_wchar) 0x2022);
}

TEST_F (ConnectViewFlow, TheFirstRefreshPicksTheTabAndLaterOnesKeepTheUsers)
{
    ASSERT_EQ (view->tabs->getNumTabs(), 2);
    // Starts on the tab that should not be chosen, so index 1 afterwards has to come from the
    // refresh. That first refresh also uses up firstUpdatePending, which is why the second one
    // leaves the tab alone.
    view->tabs->setCurrentTabIndex (0);
    view->updateState();
    EXPECT_EQ (view->tabs->getCurrentTabIndex(), 1);   // no recents: the private group
    EXPECT_FALSE (view->firstUpdatePending);

    view->tabs->setCurrentTabIndex (0);
    view->updateState();
    EXPECT_EQ (view->tabs->getCurrentTabIndex(), 0);

    // The expected text is put together from the engine's own values, because the address and the
    // port differ between machines and runs.
    EXPECT_EQ (view->localAddressEditor->getText(),
               engine->getLocalIPAddress().toString() + ":" + juce::String (engine->getUdpLocalPort()));
    EXPECT_EQ (view->serverInfoLabel->getText(), "All who join the same Group will be able to connect with each other.");
}

TEST_F (ConnectViewFlow, TheFirstRefreshWithRecentsOpensThem)
{
    auto recent = makeRecord ("me", "g", "127.0.0.1", server.port);
    engine->addRecentServerConnectionInfo (recent);
    // The list's own reload (updateRecents) fills the same copy from the engine.
    engine->getRecentServerConnectionInfos (view->recentsModel.recents);

    // The mirror of the test before: it starts on the private group so that index 0 must come from
    // the refresh, which decides by the list filled above.
    view->tabs->setCurrentTabIndex (1);
    view->updateState();
    EXPECT_EQ (view->tabs->getCurrentTabIndex(), 0);

    view->tabs->setCurrentTabIndex (1);
    view->updateState();
    EXPECT_EQ (view->tabs->getCurrentTabIndex(), 1);
}

TEST_F (ConnectViewFlow, TheFormShowsTheRecord)
{
    struct Case
    {
        const char* name;
        juce::String host;
        int port;
        bool isPublic;
        juce::String group;
        juce::String serverField, groupField;
    };
    const Case cases[] = {
        { "the default port shows only the host", "example.org", 10999, false, "g1", "example.org", "g1" },
        { "another port is shown", "example.org", 5000, false, "g2", "example.org:5000", "g2" },
        { "a public group keeps the field", "h", 10999, true, "pub", "h", "kept" },
        { "an empty group keeps the field", "h", 7, false, "", "h:7", "kept" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A marker in the field: rows with a public or an empty group must leave it, the others
        // must overwrite it.
        view->groupNameEditor->setText ("kept", false);
        record = makeRecord (" user ", c.group, c.host, c.port);
        record.groupIsPublic = c.isPublic;
        view->updateServerFieldsFromConnectionInfo();
        EXPECT_EQ (view->serverHostEditor->getText(), c.serverField);
        // The refresh shows the name exactly as stored, spaces included. Trimming happens in the
        // other direction, when the form is committed.
        EXPECT_EQ (view->userNameEditor->getText(), " user ");
        EXPECT_EQ (view->groupNameEditor->getText(), c.groupField);
        EXPECT_EQ (view->groupPasswordEditor->getText(), "gpw");
    }
}

TEST_F (ConnectViewFlow, TheNameFieldNamesTheEngineWhileNotConnected)
{
    // The true argument sends the change message that fillForm avoids. It arrives through the
    // message loop, hence the wait, and the engine gets the trimmed name.
    view->userNameEditor->setText (" zed ", true);
    ASSERT_TRUE (pumpUntil ([this] { return engine->getCurrentUsername() == "zed"; }, 3000));

    view->connectWithInfo (makeRecord ("me", "g", "127.0.0.1", server.port), false);
    ASSERT_TRUE (pumpUntil ([this] { return engine->isConnectedToServer(); }, 8000));
    view->userNameEditor->setText ("other", true);
    // The change message is given time to arrive, so the unchanged name shows that it was ignored
    // while connected and not that it was still on its way.
    pumpMessages (100);
    EXPECT_EQ (engine->getCurrentUsername(), "me");
}

TEST_F (ConnectViewFlow, TheSmallButtonsDoTheirJobs)
{
    // Randomize: a new name in the group field, the record untouched.
    record.groupName = "mine";
    view->groupNameEditor->setText ("mine", false);
    // Only the editor changes here; the record takes the new name when the form is next committed,
    // for example by hiding the panel.
    view->buttonClicked (view->randomGroupButton.get());
    EXPECT_NE (view->groupNameEditor->getText(), "mine");
    EXPECT_TRUE (view->groupNameEditor->getText().isNotEmpty());
    EXPECT_EQ (record.groupName, "mine");

    // Close: hidden, public groups no longer watched.
    engine->setWatchPublicGroups (true);
    view->setVisible (true);
    view->buttonClicked (view->closeButton.get());
    EXPECT_FALSE (view->isVisible());
    EXPECT_FALSE (engine->getWatchPublicGroups());

    // Clear All: the engine forgets its recents.
    engine->addRecentServerConnectionInfo (makeRecord ("me", "g", "h", 5));
    // The list is read back from the engine with no pumping, so the button has to clear it before
    // its handler returns.
    view->buttonClicked (view->clearRecentsButton.get());
    juce::Array<OvoServerConnectionInfo> recents;
    engine->getRecentServerConnectionInfos (recents);
    EXPECT_TRUE (recents.isEmpty());

    // The status line and the public-group list.
    view->updateServerStatusLabel ("hello");
    EXPECT_EQ (view->serverStatusLabel->getText(), "hello");
    EXPECT_TRUE (view->serverStatusLabel->isVisible());
    EXPECT_FALSE (view->serverInfoLabel->isVisible());
    // The engine has not connected to a server in this test, so the rebuilt list has nothing to
    // show.
    view->updatePublicGroups();
    EXPECT_TRUE (view->publicGroups.isEmpty());

    // Notifications belong to connecting; none of the actions above may send one.
    EXPECT_EQ (listener.calls(), 0);
}
} // namespace
