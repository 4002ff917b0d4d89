// The connect panel's share and room links on a real engine: what the copy puts on the
// pasteboard (the joined group while connected, the private group's fields otherwise, nothing
// from the recents page), which links the panel accepts into its record, the link inside pasted
// share text, copy and paste round trip, the look that changes nothing, the real X clipboard
// emptied by a paste, and the pop tip's parent and width.
#include "ConnectView.h"

#include "DefaultConnectionTarget.h"
#include "EngineNetworkTestSupport.h"
#include "EngineTestSupport.h"
#include "ShareLink.h"
#include "VelorinPluginEditor.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "x11_clipboard.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
const juce::String host = DefaultConnectionTarget::defaultServerHost();

auto fieldsOf (const OvoServerConnectionInfo& r)
{
    return std::make_tuple (r.userName, r.userPassword, r.groupName, r.groupPassword, r.groupIsPublic,
                            r.serverHost, r.serverPort, r.timestamp, r.credentialKey);
}

OvoServerConnectionInfo filledRecord()
{
    OvoServerConnectionInfo r;
    r.userName = "ann";
    r.userPassword = "upw";
    r.groupName = "oldgroup";
    r.groupPassword = "oldpw";
    r.groupIsPublic = true;
    r.serverHost = "elsewhere.example.org";
    r.serverPort = 5;
    r.timestamp = 1234567;
    r.credentialKey = "key-1";
    return r;
}

struct ConnectViewLinks : ::testing::Test
{
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    OvoServerConnectionInfo record = filledRecord();
    std::unique_ptr<ConnectView> view;

    // The pasteboard the panel sees, and how often the panel wrote it.
    juce::String pasteboard;
    int pasteboardWrites = 0;

    void SetUp() override
    {
        view = std::make_unique<ConnectView> (*engine, record);
        view->setSize (400, 600);
        view->getPasteboardText = [this] { return pasteboard; };
        view->setPasteboardText = [this] (const juce::String& text) { pasteboard = text; ++pasteboardWrites; };
    }

    void TearDown() override
    {
        engine->disconnectFromServer();
        view.reset();
        pumpMessages (20);
    }

    /** Shows the tab whose page is the component given. */
    void showPage (juce::Component* page)
    {
        auto& tabs = *view->tabs;
        for (int i = 0; i < tabs.getNumTabs(); ++i)
            if (tabs.getTabContentComponent (i) == page)
                tabs.setCurrentTabIndex (i);
        ASSERT_EQ (tabs.getCurrentContentComponent(), page);
    }

    void fillFields (const juce::String& server, const juce::String& group, const juce::String& password)
    {
        view->serverHostEditor->setText (server, false);
        view->groupNameEditor->setText (group, false);
        view->groupPasswordEditor->setText (password, false);
    }
};
} // namespace

//==============================================================================
// Not connected: the private group's page shares its fields (group trimmed, password as
// typed), the server as typed or the default host; never "public"; nothing from the recents
// page or without a group name, the pasteboard and the caller's text then untouched.
TEST_F (ConnectViewLinks, WhileNotConnectedTheLinkCarriesThePrivateGroupsFields)
{
    const struct { bool privatePage; const char* server; const char* group; const char* password; const char* link; } cases[] = {
        { true, "", "band", "pw", "quorv://HOST/?g=band&p=pw" },
        { true, "", " band\t", "", "quorv://HOST/?g=band" },
        { true, "my.server.org:5", "band", " p w", "quorv://my.server.org:5/?g=band&p=%20p%20w" },
        { true, "", "my caf\xc3\xa9", "x", "quorv://HOST/?g=my%20caf%C3%A9&p=x" },
        { true, "", "   ", "pw", nullptr },
        { false, "", "band", "pw", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link != nullptr ? c.link : c.group);
        record.groupIsPublic = true;   // ignored while not connected
        fillFields (c.server, juce::String::fromUTF8 (c.group), c.password);
        showPage (c.privatePage ? view->privateGroupViewport.get() : view->recentsContainer.get());
        pasteboard = "before";
        pasteboardWrites = 0;
        juce::String out = "untouched";

        const bool copied = view->copyInfoToClipboard (true, &out);
        if (c.link == nullptr)
        {
            EXPECT_FALSE (copied);
            EXPECT_EQ (pasteboardWrites, 0);
            EXPECT_EQ (pasteboard, "before");
            EXPECT_EQ (out, "untouched");
            continue;
        }
        const auto expected = juce::String (c.link).replace ("HOST", host);
        EXPECT_TRUE (copied);
        EXPECT_EQ (pasteboard, expected);
        EXPECT_EQ (out, expected);
        EXPECT_EQ (pasteboardWrites, 1);
    }
}

// Connected: the record's group, even when the fields say otherwise and the recents page is
// shown; "public=1" for a public record only. The share text is the sentence and the link.
TEST_F (ConnectViewLinks, WhileConnectedTheLinkCarriesTheJoinedGroupAndItsPublicMark)
{
    engine_net::TestServer server;
    ASSERT_TRUE (server.start());
    ASSERT_TRUE (engine->connectToServer ("127.0.0.1", server.port, "ann", ""));
    ASSERT_TRUE (pumpUntil ([this] { return engine->isConnectedToServer(); }, 8000));

    fillFields ("", "edited", "editedpw");
    showPage (view->recentsContainer.get());

    record.groupName = "joined";
    record.groupPassword = "";
    record.groupIsPublic = true;
    ASSERT_TRUE (view->copyInfoToClipboard (true));
    EXPECT_EQ (pasteboard, "quorv://" + host + "/?g=joined&public=1");

    record.groupPassword = "secret";
    record.groupIsPublic = false;
    juce::String out;
    ASSERT_TRUE (view->copyInfoToClipboard (false, &out));
    const auto link = "quorv://" + host + "/?g=joined&p=secret";
    EXPECT_EQ (out, "Share this link with others to connect in Quorvane: \n" + link + "\n");
    EXPECT_EQ (pasteboard, out);

    record.groupName = "";
    pasteboardWrites = 0;
    EXPECT_FALSE (view->copyInfoToClipboard (true)) << "connected without a group: nothing to share";
    EXPECT_EQ (pasteboardWrites, 0);
}

//==============================================================================
// The readers, through the panel: an accepted link sets the group, the password, not public,
// the default host and port 10999 and keeps the user's fields; a refused one changes nothing.
// The same links on the pasteboard: a paste takes an accepted one and empties the pasteboard,
// and leaves a refused one where it is.
TEST_F (ConnectViewLinks, AcceptsOnlyLinksForTheDefaultServerWithValidValues)
{
    const auto g65 = juce::String::repeatedString ("a", 65);
    const struct { juce::String link; const char* group; const char* password; } cases[] = {
        { "quorv://" + host + "/?g=a&p=b", "a", "b" },
        { "QUORV://" + host.toUpperCase() + ":10999/?G=a&P=b", "a", "b" },
        { "velorin://" + host + "/?g=a-b_C9&p=pw", "a-b_C9", "pw" },
        { "quorv://" + host + "/?g=a", "a", "" },
        { "quorv://" + host + ":10998/?g=a&p=b", nullptr, nullptr },
        { "quorv://other.example.org/?g=a&p=b", nullptr, nullptr },
        { "quorv://" + host + "/?g=" + g65 + "&p=b", nullptr, nullptr },
        { "quorv://" + host + "/?g=a%20b&p=b", nullptr, nullptr },
        { "quorv://" + host + "/?g=a.b&p=b", nullptr, nullptr },
        { "quorv://" + host + "/?g=a%25b&p=b", nullptr, nullptr },
        { "http://" + host + "/?g=a&p=b", nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        const bool accepted = c.group != nullptr;
        auto expected = filledRecord();
        if (accepted)
        {
            expected.groupName = c.group;
            expected.groupPassword = c.password;
            expected.groupIsPublic = false;
            expected.serverHost = host;
            expected.serverPort = 10999;
        }

        record = filledRecord();
        EXPECT_EQ (view->handleVelorinURL (juce::URL (c.link)), accepted);
        EXPECT_EQ (fieldsOf (record), fieldsOf (expected));

        record = filledRecord();
        pasteboard = c.link;
        pasteboardWrites = 0;
        EXPECT_EQ (view->attemptToPasteConnectionFromClipboard(), accepted);
        EXPECT_EQ (fieldsOf (record), fieldsOf (expected));
        EXPECT_EQ (pasteboard, accepted ? juce::String() : c.link);
        EXPECT_EQ (pasteboardWrites, accepted ? 1 : 0);
    }
}

// The link inside pasted share text (text after it on its line ignored) is found and taken;
// text without a link is no paste.
TEST_F (ConnectViewLinks, FindsTheLinkInsidePastedShareText)
{
    pasteboard = "Share this link with others to connect in Quorvane: \nQuorv://" + host + "/?g=band&p=pw see you\nbye";
    EXPECT_EQ (view->findLinkOnPasteboard(), "Quorv://" + host + "/?g=band&p=pw");
    ASSERT_TRUE (view->attemptToPasteConnectionFromClipboard());
    EXPECT_EQ (record.groupName, "band");
    EXPECT_EQ (record.groupPassword, "pw");
    EXPECT_EQ (pasteboard, "");

    for (const juce::String text : { "", "no link here", "quorv://" })
    {
        pasteboard = text;
        pasteboardWrites = 0;
        record = filledRecord();
        EXPECT_FALSE (view->attemptToPasteConnectionFromClipboard()) << text;
        EXPECT_FALSE (view->clipboardHoldsRoomLink()) << text;
        EXPECT_EQ (fieldsOf (record), fieldsOf (filledRecord()));
        EXPECT_EQ (pasteboardWrites, 0);
    }
}

// What one member copies from the private group's page, another member's panel pastes.
TEST_F (ConnectViewLinks, ACopiedShareTextPastesIntoAnotherPanel)
{
    fillFields ("", "Round_Trip-1", "s3cret");
    showPage (view->privateGroupViewport.get());
    ASSERT_TRUE (view->copyInfoToClipboard (false));

    OvoServerConnectionInfo otherRecord = filledRecord();
    ConnectView other (*engine, otherRecord);
    other.getPasteboardText = [this] { return pasteboard; };
    other.setPasteboardText = [this] (const juce::String& text) { pasteboard = text; };

    ASSERT_TRUE (other.attemptToPasteConnectionFromClipboard());
    EXPECT_EQ (otherRecord.groupName, "Round_Trip-1");
    EXPECT_EQ (otherRecord.groupPassword, "s3cret");
    EXPECT_EQ (otherRecord.serverHost, host);
    EXPECT_EQ (otherRecord.serverPort, 10999);
    EXPECT_EQ (otherRecord.userName, "ann");
    EXPECT_EQ (pasteboard, "");
}

// The look at the pasteboard answers without taking the link: record and pasteboard stay.
TEST_F (ConnectViewLinks, ClipboardHoldsRoomLinkChangesNeitherRecordNorPasteboard)
{
    const struct { juce::String text; bool holds; } cases[] = {
        { "quorv://" + host + "/?g=band&p=pw", true },
        { "quorv://" + host + ":10998/?g=band&p=pw", false },
    };
    for (const auto& c : cases)
    {
        pasteboard = c.text;
        pasteboardWrites = 0;
        record = filledRecord();
        EXPECT_EQ (view->clipboardHoldsRoomLink(), c.holds) << c.text;
        EXPECT_EQ (fieldsOf (record), fieldsOf (filledRecord())) << c.text;
        EXPECT_EQ (pasteboard, c.text);
        EXPECT_EQ (pasteboardWrites, 0);
    }
}

//==============================================================================
// The real X clipboard: a link another client put there is pasted, and that client (or any
// other) then reads an empty clipboard.
TEST_F (ConnectViewLinks, APasteEmptiesTheX11ClipboardForOtherClients)
{
    ConnectView real (*engine, record);   // the panel's own pasteboard functions
    const auto link = "quorv://" + host + "/?g=xband&p=xpw";
    ASSERT_TRUE (x11_clipboard::setFromOtherClient (link));

    EXPECT_TRUE (real.clipboardHoldsRoomLink());
    bool ok = false;
    EXPECT_EQ (x11_clipboard::readFromOtherClient (ok), link) << "the look took the link";

    ASSERT_TRUE (real.attemptToPasteConnectionFromClipboard());
    EXPECT_EQ (record.groupName, "xband");
    EXPECT_EQ (x11_clipboard::readFromOtherClient (ok), "");
    EXPECT_TRUE (ok);
    x11_clipboard::clear();
}

//==============================================================================
// The pop tip: one at a time, above its target, on the main window when the target is inside
// it, else on the panel (at its top centre without a target); lines balanced within the width.
TEST_F (ConnectViewLinks, PopTipSitsOnTheMainWindowOrThePanelWithinItsWidth)
{
    const juce::String message ("Copied connection information to the clipboard for you to share with others");

    view->showPopTip (message, 3000, nullptr, 256);
    ASSERT_NE (view->popTip, nullptr);
    EXPECT_EQ (view->popTip->getParentComponent(), view.get());
    EXPECT_TRUE (view->popTip->isVisible());
    EXPECT_NEAR (view->popTip->getBounds().getCentreX(), view->getWidth() / 2, 2);
    const int wide = view->popTip->getWidth();

    juce::Component::SafePointer<juce::Component> first (view->popTip.get());
    view->showPopTip (message, 3000, view->copyLinkButton.get(), 120);
    EXPECT_EQ (first, nullptr) << "the earlier bubble was not deleted";
    EXPECT_EQ (view->popTip->getParentComponent(), view.get());
    EXPECT_LT (view->popTip->getWidth(), wide) << "a narrower width gives a narrower bubble";
    EXPECT_LE (view->popTip->getWidth(), 120 + 60);

    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    auto window = std::make_unique<VelorinAudioProcessorEditor> (*engine, std::make_shared<RecordingNeighbourFactory>());
    window->addAndMakeVisible (*view);
    showPage (view->privateGroupViewport.get());
    ASSERT_TRUE (x11_input::showAndFocus (*window));
    view->groupNameEditor->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([this] { return view->groupNameEditor->hasKeyboardFocus (false); }, 3000));

    // (The main window may move the focus itself later; the bubble must not take it.)
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    view->showPopTip (message, 3000, view->copyLinkButton.get(), 256);
    EXPECT_EQ (view->popTip->getParentComponent(), window.get());
    EXPECT_TRUE (view->popTip->isShowing());
    EXPECT_EQ (window->getIndexOfChildComponent (view->popTip.get()), window->getNumChildComponents() - 1) << "not in front";
    EXPECT_LT (view->popTip->getBounds().getBottom(),
               window->getLocalArea (view->copyLinkButton.get(), view->copyLinkButton->getLocalBounds()).getCentreY())
        << "not above its target";
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), focused) << "the bubble took the keyboard focus";
    view->popTip.reset();
    window->removeChildComponent (view.get());
}
