// The main window's peer prompts and group call-outs on the real window under Xvfb: the prompt
// component's layout, the latency-match and suggested-group prompts (their texts, one open at a
// time, approve and ignore), the latency-match and suggest-new-group views opening and closing
// from one command, the viewport that fits a small window, where the boxes point and which
// clicks close them; and the start-up connection handed to the window.
#include "VelorinPluginEditor.h"

#include "focused_main_window.h"
#include "TeskCallOutBox.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

/** The focused window, with the helpers below. */
struct MainWindowPrompts : FocusedMainWindow
{

    // The point is in the component's own coordinates, which is what x11_input::click expects
    // alongside the component, so it holds wherever the box is placed in the window.
    static juce::Point<int> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre(); }

    /** The viewport that shows a content inside its box. */
    static juce::Viewport* viewportOf (juce::Component& content)
    {
        // The search walks up the parents and returns the nearest viewport, or null when the
        // content is not inside one. A view that has been closed and taken out of its box
        // therefore yields null.
        return content.findParentComponentOfClass<juce::Viewport>();
    }

    static juce::CallOutBox* boxOf (juce::Component& content)
    {
        return content.findParentComponentOfClass<juce::CallOutBox>();
    }

    /** The content shows at 260 x its height in the box named, one that leaves the window usable. */
    static void expectShownInATeskBox (juce::Component& content, const juce::Component::SafePointer<juce::CallOutBox>& box,
                                       int height)
    {
        // A failed ASSERT returns from this helper alone, and the calling test carries on with its
        // next line. The check must come first because the lines below dereference the box.
        ASSERT_NE (box, nullptr);
        // Both kinds of box are held in the same SafePointer type, so the cast is what tells them
        // apart. A plain juce::CallOutBox gives null here.
        EXPECT_NE (dynamic_cast<TeskCallOutBox*> (box.getComponent()), nullptr);
        EXPECT_EQ (boxOf (content), box.getComponent());
        // These bounds are relative to the content's parent inside the viewport, not to the
        // window. Position 0, 0 therefore also means the view opens scrolled to its top left
        // corner.
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 260, height));
        EXPECT_TRUE (content.isShowing());
    }

    /** A point of the component (its own coordinates) where the window finds it under the
        pointer, nearest its centre; none when others cover all of it. */
    static std::optional<juce::Point<int>> pointOnlyOn (juce::Component& target, juce::Component& window)
    {
        // The scan visits the pixels inside a one-pixel border and keeps the closest hit so far.
        // The strict comparison keeps the earlier pixel on a tie, in row order. The result stays
        // empty when no pixel qualifies, so callers must test it before dereferencing.
        std::optional<juce::Point<int>> best;
        const auto centre = target.getLocalBounds().getCentre();
        for (int y = 1; y < target.getHeight() - 1; ++y)
            for (int x = 1; x < target.getWidth() - 1; ++x)
            {
                const juce::Point<int> p (x, y);
                // getComponentAt returns the topmost, deepest component at the point. A sibling
                // lying over the target disqualifies the pixel, and so does a child of the target,
                // because the comparison asks for the target itself.
                if (window.getComponentAt (window.getLocalPoint (&target, p)) == &target
                    && (! best || p.getDistanceFrom (centre) < best->getDistanceFrom (centre)))
                    best = p;
            }
        return best;
    }

    /** The box hangs below the button with its arrow at the button's centre. */
    static void expectPointsAt (juce::Component& box, juce::Rectangle<int> button)
    {
        // The box's bounds are relative to its parent, so the button's rectangle must be given in
        // the window's coordinates, the window being the box's parent. For a button spanning x 100
        // to 140 the box's centre may lie from 118 to 122.
        const auto b = box.getBounds();
        EXPECT_NEAR (b.getCentreX(), button.getCentreX(), 2) << b.toString() << " at " << button.toString();
        // The box's top edge must fall in the lower half of the button: below its centre, but no
        // lower than its bottom edge. A box placed beside or above the button fails one of these
        // two checks.
        EXPECT_GT (b.getY(), button.getCentreY()) << b.toString() << " at " << button.toString();
        EXPECT_LE (b.getY(), button.getBottom()) << b.toString() << " at " << button.toString();
    }
};

//==============================================================================
TEST_F (MainWindowPrompts, ApproveComponentPutsTheMessageAboveAButtonRowWithoutIgnoreWhenItHasNoText)
{
    // The expected edges agree with fixed gaps of 5 and base widths of 100 and 70. With ignore,
    // one share is 75 / 9 = 8.33: approve starts at 5 + 8.33 = 13.3 and is 100 + 4 x 8.33 = 133.3
    // wide, ending at 146.7; ignore starts at 160 and ends at 246.7. Without it, one share is 150
    // / 6 = 25: approve starts at 30 and is 200 wide, ending at 230.
    struct Case { juce::String ignoreText; int approveX, approveRight; };
    // 260 wide: with ignore, 75 free pixels over grow 1 + 4 + 1 + 2 + 1; without, 150 over 1 + 4 + 1.
    for (const auto& c : { Case { "Ignore", 13, 147 }, Case { "", 30, 230 } })
    {
        SCOPED_TRACE ("ignore text \"" + c.ignoreText.toStdString() + "\"");
        Editor::ApproveComponent prompt ("Match Latency", c.ignoreText);
        // The prompt is never added to a window. Setting its size is enough to run its layout, and
        // the checks below read isVisible rather than isShowing, which needs a component on the
        // screen.
        prompt.setBounds (0, 0, 260, 115);

        EXPECT_EQ (prompt.approveButton.getButtonText(), "Match Latency");
        EXPECT_TRUE (prompt.messageLabel.isVisible() && prompt.messageLabel.getParentComponent() == &prompt);
        EXPECT_TRUE (prompt.approveButton.isVisible() && prompt.approveButton.getParentComponent() == &prompt);
        // With an empty text the ignore button must be neither a child nor visible. Each property
        // is compared with the same condition, so a button that is hidden but still added fails as
        // well.
        EXPECT_EQ (prompt.ignoreButton.getParentComponent() == &prompt, c.ignoreText.isNotEmpty());
        EXPECT_EQ (prompt.ignoreButton.isVisible(), c.ignoreText.isNotEmpty());

        // A 4-pixel gap above and below; the message takes what the 40-pixel button row leaves.
        EXPECT_EQ (prompt.messageLabel.getBounds(), juce::Rectangle<int> (0, 4, 260, 115 - 4 - 40 - 4));
        // The label starts at 4 and is 115 - 4 - 40 - 4 = 67 high, so the row begins at 71. It
        // ends at 111, which leaves the 4-pixel gap below.
        EXPECT_EQ (prompt.approveButton.getY(), 71);
        EXPECT_EQ (prompt.approveButton.getHeight(), 40);
        // One pixel of tolerance absorbs the rounding of fractional shares, such as 13.33 or
        // 146.67, to whole pixels.
        EXPECT_NEAR (prompt.approveButton.getX(), c.approveX, 1);
        EXPECT_NEAR (prompt.approveButton.getRight(), c.approveRight, 1);
        if (c.ignoreText.isNotEmpty())
        {
            EXPECT_EQ (prompt.ignoreButton.getY(), 71);
            EXPECT_NEAR (prompt.ignoreButton.getX(), 160, 1);
            EXPECT_NEAR (prompt.ignoreButton.getRight(), 247, 1);
        }
    }
}

//==============================================================================
TEST_F (MainWindowPrompts, LatencyPromptShowsTheRequestAndSwallowsOthersUntilIgnoreClosesIt)
{
    auto& w = *window;
    w.showLatencyMatchPrompt ("Drums", 42.6f);
    ASSERT_NE (w.latencyMatchCalloutBox, nullptr);
    ASSERT_NE (w.latencyMatchPrompt, nullptr);
    // The reference stays usable after the box closes, because the window owns the prompt and
    // keeps it for the next request. The address check near the end of the test depends on that.
    auto& prompt = *w.latencyMatchPrompt;
    EXPECT_EQ (prompt.messageLabel.getText(), "Drums requests to use a matched group latency of: 43 ms");
    EXPECT_EQ (prompt.approveButton.getButtonText(), "Match Latency");
    EXPECT_EQ (prompt.ignoreButton.getButtonText(), "Ignore");
    EXPECT_EQ (boxOf (prompt), w.latencyMatchCalloutBox.getComponent());
    EXPECT_EQ (dynamic_cast<TeskCallOutBox*> (w.latencyMatchCalloutBox.getComponent()), nullptr)
        << "the latency prompt is the framework's own box";
    EXPECT_EQ (w.latencyMatchCalloutBox->getParentComponent(), &w);

    // Further requests and the view's command leave the open prompt as it is.
    auto* open = w.latencyMatchCalloutBox.getComponent();
    w.showLatencyMatchPrompt ("Keys", 80.0f);
    // The prompt and the latency-match view share one box pointer. The command that closes an open
    // view must therefore not close the box while it holds the prompt.
    w.showLatencyMatchView();
    pumpMessages (50);
    EXPECT_EQ (w.latencyMatchCalloutBox.getComponent(), open);
    EXPECT_EQ (prompt.messageLabel.getText(), "Drums requests to use a matched group latency of: 43 ms");
    // The view is made on its first showing, so a null pointer here proves that the command
    // stopped before creating it, not just that the view stayed hidden.
    EXPECT_EQ (neighbours->latencyMatch, nullptr) << "the view was made while the prompt was open";

    // Ignore (a real click) closes it and commits nothing; the next request opens it again.
    letTheBoxSettle();
    ASSERT_TRUE (x11_input::click (prompt.ignoreButton, centreOf (prompt.ignoreButton)));
    EXPECT_TRUE (gone (w.latencyMatchCalloutBox));
    // The modal manager lets go of the box on its own next update.
    EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000));

    // 80.4 must read 80, where 42.6 above read 43. Together the two values show rounding to the
    // nearest millisecond: truncating would give 42 for the first, rounding up 81 for the second.
    w.showLatencyMatchPrompt ("Keys", 80.4f);
    ASSERT_NE (w.latencyMatchCalloutBox, nullptr);
    EXPECT_EQ (w.latencyMatchPrompt.get(), &prompt) << "the prompt is made once";
    EXPECT_EQ (prompt.messageLabel.getText(), "Keys requests to use a matched group latency of: 80 ms");
}

TEST_F (MainWindowPrompts, ApprovingTheLatencyPromptRaisesThePeersBufferAndClosesIt)
{
    engine->prepareToPlay (48000.0, 256);
    auto bob = makeEngine (Deliverable::application, home.dir.getChildFile ("bob"));
    ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", bob->getUdpLocalPort(), "bob", ""));
    ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 1; }, 5000));
    const float before = engine->getRemotePeerBufferTime (0);
    // This precondition leaves room for the two bounds checked at the end. With a start below 100,
    // start + 100 stays below 200 and so under the 250 asked for. A start of 20, for example, must
    // end above 120 and at most at 250.
    ASSERT_LT (before, 100.0f);

    auto& w = *window;
    w.showLatencyMatchPrompt ("bob", 250.0f);
    ASSERT_NE (w.latencyMatchCalloutBox, nullptr);
    letTheBoxSettle();
    ASSERT_TRUE (x11_input::click (w.latencyMatchPrompt->approveButton, centreOf (w.latencyMatchPrompt->approveButton)));

    EXPECT_TRUE (gone (w.latencyMatchCalloutBox));
    // The engine is read without further waiting, so the approval must have reached it by the time
    // the box is gone.
    EXPECT_GT (engine->getRemotePeerBufferTime (0), before + 100.0f) << "the match did not reach the engine";
    EXPECT_LE (engine->getRemotePeerBufferTime (0), 250.0f);
}

//==============================================================================
TEST_F (MainWindowPrompts, SuggestedGroupPromptShowsTheSuggestionAndJoinsOnlyWhenApproved)
{
    // Both cases run in one window, so the second also shows that the prompt made for the first
    // takes on new text. One is approved and the other ignored, with the public flag opposite in
    // each.
    struct Case { bool isPublic; bool approve; const char* firstLine; };
    for (const auto& c : { Case { false, true, "Requested to join a new private group:" },
                           Case { true, false, "Requested to join a new public group:" } })
    {
        SCOPED_TRACE (c.firstLine);
        auto& w = *window;
        auto& connects = neighbours->connect->connects;
        // An approved case leaves one recorded connection behind. Clearing the list lets each pass
        // count from zero.
        connects.clear();
        // The window starts in another group whose name, password and public flag all differ from
        // the suggestion, so a field that was not carried over shows up below. The user and server
        // fields are expected to survive unchanged.
        w.currentConnectionInfo.userName = "ann";
        w.currentConnectionInfo.userPassword = "secret";
        w.currentConnectionInfo.serverHost = "example.net";
        w.currentConnectionInfo.serverPort = 20001;
        w.currentConnectionInfo.groupName = "old";
        w.currentConnectionInfo.groupPassword = "oldpw";
        w.currentConnectionInfo.groupIsPublic = ! c.isPublic;

        w.showSuggestedGroupPrompt ("Drums", "newband", "gpw", c.isPublic, { "Keys", "Bass" });
        ASSERT_NE (w.suggestedGroupPromptBox, nullptr);
        auto& prompt = *w.suggestedGroupPrompt;
        // The whole text is compared, including the three-space indents and the comma and space
        // between the other members' names.
        const juce::String text = juce::String (c.firstLine) + "\n   From: Drums\n   New Group: newband\n   With: Keys, Bass";
        EXPECT_EQ (prompt.messageLabel.getText(), text);
        EXPECT_EQ (prompt.approveButton.getButtonText(), "Connect To Group");
        EXPECT_EQ (prompt.ignoreButton.getButtonText(), "Ignore");
        EXPECT_NE (dynamic_cast<TeskCallOutBox*> (w.suggestedGroupPromptBox.getComponent()), nullptr);

        // A second suggestion while it is open is dropped.
        auto* open = w.suggestedGroupPromptBox.getComponent();
        // This suggestion differs from the first in sender, group, password, public flag and
        // members, so if it reached the open prompt the text would change.
        w.showSuggestedGroupPrompt ("Keys", "other", "", ! c.isPublic, { "Drums" });
        EXPECT_EQ (w.suggestedGroupPromptBox.getComponent(), open);
        EXPECT_EQ (prompt.messageLabel.getText(), text);

        letTheBoxSettle();
        auto& button = c.approve ? prompt.approveButton : prompt.ignoreButton;
        ASSERT_TRUE (x11_input::click (button, centreOf (button)));
        EXPECT_TRUE (gone (w.suggestedGroupPromptBox));

        // Ignoring must leave both sides alone: nothing recorded as a connection, and the window's
        // own record still naming the old group. The checks after this block apply to the approved
        // case.
        if (! c.approve)
        {
            EXPECT_TRUE (connects.empty()) << "ignoring joined";
            EXPECT_EQ (w.currentConnectionInfo.groupName, "old");
            continue;
        }
        ASSERT_EQ (connects.size(), 1u);
        // Each recorded entry pairs the connection details with the flag that says whether an
        // empty group name is accepted.
        const auto& [info, allowEmptyGroup] = connects.front();
        EXPECT_FALSE (allowEmptyGroup) << "a group name is required";
        // The same values are expected in what was sent to connect and in the window's own record,
        // so that the two cannot drift apart after a join.
        for (const auto* i : std::initializer_list<const OvoServerConnectionInfo*> { &info, &w.currentConnectionInfo })
        {
            EXPECT_EQ (i->userName, "ann");
            EXPECT_EQ (i->userPassword, "secret");
            EXPECT_EQ (i->serverHost, "example.net");
            EXPECT_EQ (i->serverPort, 20001);
            EXPECT_EQ (i->groupName, "newband");
            EXPECT_EQ (i->groupPassword, "gpw");
            EXPECT_EQ (i->groupIsPublic, c.isPublic);
        }
    }
}

//==============================================================================
TEST_F (MainWindowPrompts, LatencyMatchViewOpensAndClosesFromOneCommandAndEachOpeningMeasuresAgain)
{
    auto& w = *window;
    w.showLatencyMatchView();
    // The pointer is read after the first command because the view does not exist before it. It is
    // kept so that the third command can be shown to reuse the same object.
    auto* view = neighbours->latencyMatch;
    ASSERT_NE (view, nullptr);
    expectShownInATeskBox (*view, w.latencyMatchCalloutBox, 300);
    EXPECT_EQ (view->rounds, 1);

    // A latency request while the view is open is dropped.
    w.showLatencyMatchPrompt ("Drums", 42.6f);
    // Either outcome passes: the prompt may never have been made in this window, or it may exist
    // without being on the screen.
    EXPECT_TRUE (w.latencyMatchPrompt == nullptr || ! w.latencyMatchPrompt->isShowing());
    EXPECT_EQ (boxOf (*view), w.latencyMatchCalloutBox.getComponent());

    // The command acts on whether the view's box is open. The count of rounds goes 1 on opening,
    // stays 1 on closing, and becomes 2 on opening again.
    w.showLatencyMatchView();
    EXPECT_TRUE (gone (w.latencyMatchCalloutBox));
    EXPECT_EQ (view->rounds, 1) << "closing measured";

    w.showLatencyMatchView();
    ASSERT_NE (w.latencyMatchCalloutBox, nullptr);
    EXPECT_EQ (neighbours->latencyMatch, view) << "the view is made once";
    EXPECT_EQ (view->rounds, 2);
    EXPECT_TRUE (view->isShowing());
}

TEST_F (MainWindowPrompts, SuggestGroupViewOpensAndClosesFromOneCommandAndItsCallbackJoins)
{
    auto& w = *window;
    // The group fields are left unset here, so the values checked at the end must come from the
    // callback, while the user and server must come from this record.
    w.currentConnectionInfo.userName = "ann";
    w.currentConnectionInfo.serverHost = "example.net";
    w.currentConnectionInfo.serverPort = 20001;

    w.showSuggestGroupView();
    auto* view = neighbours->suggestGroup;
    ASSERT_NE (view, nullptr);
    expectShownInATeskBox (*view, w.suggestGroupCalloutBox, 360);
    // The vector gains an entry for each update of the peer rows, so its length counts the updates
    // as well as recording their argument. Opening must add one entry and closing none.
    EXPECT_EQ (view->peerRowUpdates, std::vector<bool> { true });

    w.showSuggestGroupView();
    EXPECT_TRUE (gone (w.suggestGroupCalloutBox));
    EXPECT_EQ (view->peerRowUpdates.size(), 1u);

    w.showSuggestGroupView();
    ASSERT_NE (w.suggestGroupCalloutBox, nullptr);
    EXPECT_EQ (neighbours->suggestGroup, view) << "the view is made once";
    EXPECT_EQ (view->peerRowUpdates, (std::vector<bool> { true, true }));

    // What the view calls after sending its suggestion: the window joins that group.
    ASSERT_TRUE (view->connectToGroup);
    // The callback is called directly, without working the view's own controls, so this covers the
    // window's side of the join alone. The ASSERT before it matters because calling an empty
    // std::function throws.
    view->connectToGroup ("jam", "jpw", true);
    const auto& connects = neighbours->connect->connects;
    ASSERT_EQ (connects.size(), 1u);
    EXPECT_FALSE (connects[0].second) << "a group name is required";
    for (const auto* i : std::initializer_list<const OvoServerConnectionInfo*> { &connects[0].first, &w.currentConnectionInfo })
    {
        EXPECT_EQ (i->groupName, "jam");
        EXPECT_EQ (i->groupPassword, "jpw");
        EXPECT_TRUE (i->groupIsPublic);
        EXPECT_EQ (i->userName, "ann");
        EXPECT_EQ (i->serverHost, "example.net");
        EXPECT_EQ (i->serverPort, 20001);
    }
    EXPECT_NE (w.suggestGroupCalloutBox, nullptr) << "the callback closes nothing itself";
}

//==============================================================================
TEST_F (MainWindowPrompts, ConnectWithInfoFillsTheConnectionAndConnectsUnlessOnlyPrefilling)
{
    // The prefill pass comes first, while the window's record has not yet been filled with these
    // values. Its field checks therefore show that prefilling alone fills the record.
    for (const bool prefillOnly : { true, false })
    {
        SCOPED_TRACE (prefillOnly ? "prefill only" : "connect");
        auto& connects = neighbours->connect->connects;
        connects.clear();
        OvoServerConnectionInfo info;
        info.userName = "ann";
        info.userPassword = "up";
        info.groupName = "band";
        info.groupPassword = "gp";
        info.groupIsPublic = true;
        info.serverHost = "example.net";
        info.serverPort = 20002;
        info.timestamp = 1234567;

        window->connectWithInfo (info, prefillOnly);

        const auto& now = window->currentConnectionInfo;
        EXPECT_EQ (now.userName, "ann");
        EXPECT_EQ (now.userPassword, "up");
        EXPECT_EQ (now.groupName, "band");
        EXPECT_EQ (now.groupPassword, "gp");
        EXPECT_TRUE (now.groupIsPublic);
        EXPECT_EQ (now.serverHost, "example.net");
        EXPECT_EQ (now.serverPort, 20002);
        EXPECT_EQ (now.timestamp, 1234567);
        // This compares addresses, not contents. The connect panel must point at the window's own
        // record; with a copy, edits made in the panel would not reach the window.
        EXPECT_EQ (neighbours->connectionInfo, &now) << "the connect panel edits the same record";

        if (prefillOnly)
        {
            EXPECT_TRUE (connects.empty()) << "a prefill started a connection";
            continue;
        }
        ASSERT_EQ (connects.size(), 1u);
        EXPECT_FALSE (connects[0].second) << "a group name is required";
        EXPECT_EQ (connects[0].first.groupName, "band");
        EXPECT_EQ (connects[0].first.serverHost, "example.net");
        EXPECT_EQ (connects[0].first.serverPort, 20002);
    }
    // The connection attempt ended in the recorded list, so the engine itself must still be
    // offline after both passes.
    EXPECT_FALSE (engine->isConnectedToServer());
}

//==============================================================================
TEST_F (MainWindowPrompts, InASmallWindowTheContentKeepsItsSizeInsideASmallerViewport)
{
    auto& w = *window;
    // The table is built before a prompt or view has been opened. The content is therefore fetched
    // by a function called after opening, and the box is reached through a pointer to the window's
    // SafePointer, which follows each new box and turns null when it is deleted.
    struct Case
    {
        const char* name;
        std::function<void()> open;
        std::function<juce::Component*()> content;
        juce::Component::SafePointer<juce::CallOutBox>* box;
        int contentHeight;
    };
    const Case cases[] = {
        { "latency prompt", [&] { w.showLatencyMatchPrompt ("Drums", 40.0f); }, [&] { return w.latencyMatchPrompt.get(); },
          &w.latencyMatchCalloutBox, 115 },
        { "suggested-group prompt", [&] { w.showSuggestedGroupPrompt ("Drums", "g", "", false, { "Keys" }); },
          [&] { return w.suggestedGroupPrompt.get(); }, &w.suggestedGroupPromptBox, 170 },
        { "latency-match view", [&] { w.showLatencyMatchView(); }, [&] { return w.latencyMatchView.get(); },
          &w.latencyMatchCalloutBox, 300 },
        { "suggest-new-group view", [&] { w.showSuggestGroupView(); }, [&] { return w.suggestGroupView.get(); },
          &w.suggestGroupCalloutBox, 360 },
    };

    // At 240 x 340 the box has too little width for all four contents, and too little height for
    // the tallest. At 800 x 600 each of them fits, so its viewport must have the full size.
    for (const auto& [width, height] : { std::pair (240, 340), std::pair (800, 600) })
    {
        w.setSize (width, height);
        // The size is confirmed first because the expected viewport sizes are worked out from it.
        // A window held to another size would make the later failures misleading.
        ASSERT_EQ (w.getWidth(), width);
        ASSERT_EQ (w.getHeight(), height);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " in " + juce::String (width) + " x " + juce::String (height));
            c.open();
            ASSERT_NE (*c.box, nullptr);
            auto* content = c.content();
            ASSERT_NE (content, nullptr);
            auto* viewport = viewportOf (*content);
            ASSERT_NE (viewport, nullptr);
            EXPECT_EQ (viewport->getName(), "");
            EXPECT_EQ (viewport->getParentComponent(), c.box->getComponent());
            // 20 pixels of the width go to the box's surround: min (240, 280) - 20 = 220 in the
            // small window, and 280 - 20 = 260 in the large one, exactly the content's width.
            EXPECT_EQ (viewport->getWidth(), juce::jmin (width, 280) - 20);
            // In the 340-high window the 300-high view keeps its height, as min (340, 324) - 24 =
            // 300. The 360-high view is cut to min (340, 384) - 24 = 316. In the 600-high window
            // it gets its full 360.
            EXPECT_EQ (viewport->getHeight(), juce::jmin (height, c.contentHeight + 24) - 24);
            EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 260, c.contentHeight)) << "the content shrank";
            EXPECT_EQ (viewport->getViewedComponent(), content);
            if (width == 240)
                EXPECT_TRUE (viewport->canScrollHorizontally());

            // This closes either kind of box without needing a spot to click. The box must be gone
            // before the next case, because an open one makes a later request be dropped and that
            // case would then examine the wrong content.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            ASSERT_TRUE (gone (*c.box));
            EXPECT_NE (c.content(), nullptr) << "the window keeps the content for the next showing";
        }
    }
}

//==============================================================================
TEST_F (MainWindowPrompts, TheBoxesPointAtTheGroupMenuButtonWhichClosesTheOnesThatLeaveTheWindowUsable)
{
    auto& w = *window;
    // The boxes in the window's own geometry, as in the plug-in: without the application's
    // menu bar above it, which moves the button down and the tallest box beside it.
    w.removeMenuBar();
    // The layout runs again after the menu bar has gone, and before the button's area is measured
    // on the following lines. Measuring earlier would record a position the button no longer has.
    w.menuBarComponent.reset();
    w.resized();
    // The area is converted to the window's coordinates, the same ones the boxes' bounds use. It
    // is taken before the button is shown, so the comparisons rely on the button keeping its place
    // when the group is joined.
    const auto menu = w.getLocalArea (w.groupMenuButton.get(), w.groupMenuButton->getLocalBounds());
    auto& mute = *w.inMuteButton;
    // Clicks on Mute are judged by the engine's parameter rather than by how the button looks,
    // which shows whether a click had its real effect.
    auto* muteParameter = engine->getValueTreeState().getParameter (P::paramMainInMute);
    ASSERT_NE (muteParameter, nullptr);

    // The group menu button shows while the user is in a group: joined on the built-in server.
    ASSERT_TRUE (engine->connectToServer ("127.0.0.1", engine->getOvoServerPort(), "drums", ""));
    // The login has to be reported before the group is joined, so the test waits here instead of
    // sending both requests at once.
    ASSERT_TRUE (pumpUntil ([&] { return engine->isConnectedToServer(); }, 5000));
    engine->joinServerGroup ("band", "", false);
    ASSERT_TRUE (pumpUntil ([&] { return w.groupMenuButton->isShowing(); }, 5000)) << "the window shows the group";

    // Where a click reaches the button itself (the labels of the information area lie over parts of it).
    const auto menuPoint = pointOnlyOn (*w.groupMenuButton, w);
    // The loop below dereferences this optional for its closing clicks, so the test must stop here
    // when the button is wholly covered.
    ASSERT_TRUE (menuPoint.has_value()) << "no part of the group menu button takes clicks";

    struct Case
    {
        const char* name;
        std::function<void()> open;
        juce::Component::SafePointer<juce::CallOutBox>* box;
    };
    const Case nonModal[] = {
        { "suggested-group prompt", [&] { w.showSuggestedGroupPrompt ("Drums", "g", "", false, { "Keys" }); },
          &w.suggestedGroupPromptBox },
        { "latency-match view", [&] { w.showLatencyMatchView(); }, &w.latencyMatchCalloutBox },
        { "suggest-new-group view", [&] { w.showSuggestGroupView(); }, &w.suggestGroupCalloutBox },
    };

    for (const auto& c : nonModal)
    {
        SCOPED_TRACE (c.name);
        c.open();
        ASSERT_NE (*c.box, nullptr);
        // This reference is valid only while the box is open. After the closing click the test
        // goes through the SafePointer, which reads null once the box is deleted.
        auto& box = **c.box;
        EXPECT_EQ (box.getParentComponent(), &w);
        expectPointsAt (box, menu);
        letTheBoxSettle();

        if (c.box == &w.suggestedGroupPromptBox)
            test_artefacts::screenshot (w, "suggested-group-prompt");

        // The rest of the window still answers the user while the box is open.
        const float muteBefore = muteParameter->getValue();
        ASSERT_TRUE (x11_input::click (mute, centreOf (mute)));
        // The value is compared with the one read just before the click, not with a fixed state,
        // because each case leaves Mute flipped for the next one.
        EXPECT_TRUE (pumpUntil ([&] { return muteParameter->getValue() != muteBefore; }, 3000)) << "the click did not reach Mute";
        // A box that closes on an outside click may do so a little later, so messages are pumped
        // before checking that it is still there.
        pumpMessages (50);
        EXPECT_NE (*c.box, nullptr) << "a click elsewhere closed it";

        // A click on the group menu button closes it, and goes no further.
        ASSERT_TRUE (x11_input::click (*w.groupMenuButton, *menuPoint));
        EXPECT_TRUE (gone (*c.box));
        // The box's entry in the modal manager can outlast the box for a moment. Waiting for the
        // count to reach zero starts the next case with nothing modal left over.
        EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000));
    }

    // The latency prompt keeps every click outside itself: one on Mute closes it, Mute unchanged.
    w.showLatencyMatchPrompt ("Drums", 40.0f);
    ASSERT_NE (w.latencyMatchCalloutBox, nullptr);
    auto& box = *w.latencyMatchCalloutBox;
    expectPointsAt (box, menu);
    letTheBoxSettle();
    const float muteBefore = muteParameter->getValue();
    ASSERT_TRUE (x11_input::click (mute, centreOf (mute)));
    EXPECT_TRUE (gone (w.latencyMatchCalloutBox));
    // The parameter is read after a pause, so a click passed on late would still be caught.
    // Reading at once could pass before the change arrived.
    pumpMessages (100);
    EXPECT_EQ (muteParameter->getValue(), muteBefore) << "the closing click reached Mute";
}

//==============================================================================
TEST_F (MainWindowPrompts, BoxesStillOpenWhenTheWindowGoesEndWithIt)
{
    window->showSuggestGroupView();
    window->showLatencyMatchPrompt ("Drums", 40.0f);
    // The window's own SafePointer is destroyed along with the window, so the test keeps a
    // separate one to watch the box afterwards.
    juce::Component::SafePointer<juce::CallOutBox> suggest (window->suggestGroupCalloutBox.getComponent());
    ASSERT_NE (suggest, nullptr);
    // At least one modal component has to exist now, otherwise the zero expected after the window
    // is gone would prove nothing.
    ASSERT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    window.reset();
    // No messages are pumped between the reset and this check, so the modal state must already be
    // released when the window's destructor returns. The deletion of the box itself may come later
    // and is waited for below.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0)
        << "a box of the gone window still holds the application modal";
    EXPECT_TRUE (pumpUntil ([&] { return suggest == nullptr; }, 3000));
}

} // namespace
