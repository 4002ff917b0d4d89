// The chat panel's display on a real engine without devices or peers, with fake clocks: event
// sequences to the transcript's text (headers per sender and the 60 s rule, status lines, time
// stamps), routing per tab, type and targets with added tabs and unread marks, link scanning
// and clicking (the 3 px rule, nothing after a tab change), the hover cursor, following the
// end, the fonts, the layout, the two times the main window reads, and a flood past the
// engine's bound that shows every new message once.
#include "ChatView.h"
#include "ChatViewTestSupport.h"

#include "EngineTestSupport.h"
#include "TeskLookAndFeel.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// 3:07pm local time, the stamp of every event rendered in these tests.
const juce::Time wallClock (2026, 11, 28, 15, 7, 12, 0, true);
const juce::String stamp = "3:07pm";

juce::String header (const juce::String& name) { return "\n" + name + "      " + stamp + "\n"; }
juce::String body (const juce::String& text) { return text + "\n"; }
juce::String statusLine (const juce::String& text) { return "\n==  " + text + "      " + stamp + "\n"; }

/** A pointer event on the transcript with float positions (a move of 3.5 px is possible). */
juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> pos, juce::Point<float> down)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down,
                             now, 1, pos != down);
}

int occurrences (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
        ++n;
    return n;
}

struct ChatViewTest : ::testing::Test
{
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    OvoServerConnectionInfo info;
    double seconds = 1000.0;
    juce::uint32 milliseconds = 50000;
    std::vector<juce::String> opened;
    std::unique_ptr<ChatView> view;

    void SetUp() override
    {
        info.userName = "me";
        info.groupName = "g";
    }

    /** A panel with the fake clocks, rendered again under them. */
    ChatView& make (int width = 400, int height = 500)
    {
        view = std::make_unique<ChatView> (*engine, info);
        view->secondsNow = [this] { return seconds; };
        view->wallClockNow = [] { return wallClock; };
        view->millisecondCounter = [this] { return milliseconds; };
        view->openLink = [this] (const juce::String& url) { opened.push_back (url); return true; };
        view->setSize (width, height);
        view->fullRerender();
        return *view;
    }

    void add (int type, const juce::String& from, const juce::String& message, const juce::String& targets = {})
    {
        engine->addChatEvent (chat_test::event (type, from, targets, message));
    }
    void remote (const juce::String& from, const juce::String& message, const juce::String& targets = {})
    {
        add (VLChatEvent::remoteMessage, from, message, targets);
    }

    juce::String transcript() const { return view->chatTextEditor.getText(); }
    bool unread (int tab) const
    {
        auto* button = view->chatTabs->getTabButton (tab);
        return button != nullptr && button->getExtraComponent() != nullptr;
    }
    void select (int tab) { view->chatTabs->setCurrentTabIndex (tab); }

    /** A point of the transcript whose character lies inside the range, away from its ends. */
    std::optional<juce::Point<float>> pointInside (juce::Range<int> range)
    {
        auto& t = view->chatTextEditor;
        for (int y = 2; y < t.getHeight(); y += 2)
            for (int x = 2; x < t.getWidth() - 8; x += 2)
            {
                const int i = t.getTextIndexAt (x, y);
                if (i > range.getStart() + 2 && i < range.getEnd() - 4)
                    return juce::Point<float> ((float) x, (float) y);
            }
        return std::nullopt;
    }
    void click (juce::Point<float> down, juce::Point<float> up)
    {
        auto& t = view->chatTextEditor;
        view->mouseDown (eventOn (t, down, down));
        view->mouseUp (eventOn (t, up, down));
    }
};

//==============================================================================
// Transcript text

TEST_F (ChatViewTest, OneHeaderPerSenderUntilSixtySecondsPassSinceTheLastTimeStamp)
{
    make();
    remote ("bob", "first");
    view->refreshMessages();
    seconds += 30;   // same sender, 30 s later: no header
    remote ("bob", "second");
    view->refreshMessages();
    seconds += 30;   // exactly 60 s after the stamp: still none
    remote ("bob", "third");
    view->refreshMessages();
    seconds += 1;    // 61 s after the stamp, though 31 s after the last render: a header
    remote ("bob", "fourth");
    view->refreshMessages();
    remote ("ann", "fifth");   // another sender: a header at once
    view->refreshMessages();
    remote ("bob", "sixth");
    view->refreshMessages();

    EXPECT_EQ (transcript(), header ("bob") + body ("first") + "\n" + body ("second") + "\n" + body ("third")
                                 + header ("bob") + body ("fourth") + header ("ann") + body ("fifth")
                                 + header ("bob") + body ("sixth"));
    EXPECT_EQ (view->lastSender, "bob");
}

TEST_F (ChatViewTest, StatusLinesShowTheirTextAndStampAndLeaveTheSenderAlone)
{
    make();
    remote ("bob", "hello");
    add (VLChatEvent::localStatus, "carol", "carol - joined group");
    remote ("bob", "still me");   // bob again: no header, the status line did not change lastSender
    add (VLChatEvent::ownMessage, "me", "mine");
    view->refreshMessages();

    EXPECT_EQ (transcript(), header ("bob") + body ("hello") + statusLine ("carol - joined group") + "\n"
                                 + body ("still me") + header ("me") + body ("mine"));
    EXPECT_EQ (view->numProcessedEvents, 4);
}

TEST_F (ChatViewTest, TimeStampsUseTheTwelveHourClock)
{
    struct Case { int hour, minute; const char* text; };
    const Case cases[] = { { 0, 5, "12:05am" }, { 15, 7, "3:07pm" }, { 12, 0, "12:00pm" },
                           { 9, 59, "9:59am" }, { 23, 1, "11:01pm" }, { 1, 10, "1:10am" } };
    for (const auto& c : cases)
        EXPECT_EQ (ChatView::formatTimestamp (juce::Time (2026, 0, 3, c.hour, c.minute, 30, 0, true)), c.text)
            << c.hour << ":" << c.minute;
}

TEST_F (ChatViewTest, ANewPanelRendersEverythingTheEngineHoldsAndRefreshDoesNotRepeat)
{
    remote ("bob", "before one");
    remote ("bob", "before two");
    make();
    EXPECT_EQ (transcript(), header ("bob") + body ("before one") + "\n" + body ("before two"));
    view->refreshMessages();
    view->refreshMessages();
    EXPECT_EQ (occurrences (transcript(), "before one"), 1);
    remote ("bob", "after");
    view->refreshMessages();
    view->refreshMessages();
    EXPECT_EQ (occurrences (transcript(), "after"), 1);
}

TEST_F (ChatViewTest, MessagesKeepTheirLineBreaks)
{
    make();
    remote ("bob", "line one\nline two");
    view->refreshMessages();
    EXPECT_EQ (transcript(), header ("bob") + body ("line one\nline two"));
}

//==============================================================================
// Routing

TEST_F (ChatViewTest, RoutingPerTabTypeAndTargets)
{
    make();
    remote ("bob", "pub1");                                           // 0 public remote
    remote ("carol", "c1", "me");                                     // 1 private to me
    add (VLChatEvent::ownMessage, "me", "m1", "carol");               // 2 my private to carol
    add (VLChatEvent::localStatus, "", "st");                         // 3 public status
    add (VLChatEvent::localStatus, "carol", "pst", "carol");          // 4 private status
    add (VLChatEvent::ownMessage, "me", "m2");                        // 5 my public message
    remote ("dave", "d1", "other");                                   // 6 private, not to me
    remote ("erin", "e1", "other|me");                                // 7 private to me among others
    view->refreshMessages();

    // ALL: public events only; private senders to me get tabs, unselected and marked.
    EXPECT_EQ (transcript(), header ("bob") + body ("pub1") + statusLine ("st") + header ("me") + body ("m2"));
    EXPECT_EQ (view->chatTabs->getTabNames(), juce::StringArray ({ "ALL", "carol", "erin" }));
    EXPECT_EQ (view->chatTabs->getCurrentTabIndex(), 0);
    EXPECT_FALSE (unread (0));
    EXPECT_TRUE (unread (1));
    EXPECT_TRUE (unread (2));
    EXPECT_EQ (view->lastAllTabIndex, 5);

    // carol's tab: her message, mine to her, status lines; no public messages.
    select (1);
    EXPECT_FALSE (unread (1));
    EXPECT_EQ (transcript(), header ("carol") + body ("c1") + header ("me") + body ("m1") + statusLine ("st")
                                 + statusLine ("pst"));
    EXPECT_EQ (view->privateLastShown["carol"], 4) << "the private status line was the last shown";
    EXPECT_TRUE (unread (2)) << "erin's message is still unseen";

    // A public message while a private tab is selected marks ALL and is not shown.
    seconds += 5;
    remote ("bob", "pub2");
    view->refreshMessages();
    EXPECT_TRUE (unread (0));
    EXPECT_EQ (view->lastMessageTime, seconds);
    EXPECT_EQ (occurrences (transcript(), "pub2"), 0);

    // Back on ALL: everything public, the mark gone, carol's tab not marked again (its
    // messages were shown there).
    select (0);
    EXPECT_FALSE (unread (0));
    EXPECT_FALSE (unread (1));
    EXPECT_EQ (occurrences (transcript(), "pub2"), 1);
    EXPECT_EQ (occurrences (transcript(), "c1"), 0);
}

TEST_F (ChatViewTest, APrivateMessageOnAnotherPrivateTabMarksItsOwnTab)
{
    make();
    remote ("carol", "c1", "me");
    remote ("erin", "e1", "me");
    view->refreshMessages();
    select (1);   // carol
    seconds += 3;
    remote ("erin", "e2", "me");
    remote ("carol", "c2", "me");
    view->refreshMessages();
    EXPECT_TRUE (unread (2));
    EXPECT_FALSE (unread (1));
    EXPECT_EQ (transcript(), header ("carol") + body ("c1") + "\n" + body ("c2"));
}

//==============================================================================
// Links

TEST_F (ChatViewTest, LinkScanning)
{
    struct Case { const char* text; std::vector<std::pair<int, int>> links; };
    const Case cases[] = {
        { "no link here", {} },
        { "http://only.example/path", { { 0, 24 } } },
        // "https://" is searched first and the scan never comes back for the earlier "http://".
        { "see http://a.example and https://b.example/x end", { { 25, 44 } } },
        { "HTTPS://CAPS.EXAMPLE now", { { 0, 20 } } },
        { "go hTTp://Mixed.Example", { { 3, 23 } } },
        // A line break before the first space: the link runs across it up to the space.
        { "go https://x.org/a\nnext line", { { 3, 23 } } },
        // No space after it: it ends at the line break.
        { "go https://x.org/a\nnext", { { 3, 18 } } },
        { "at the end https://end.example", { { 11, 30 } } },
        { "https://a.example https://c.example", { { 0, 17 }, { 18, 35 } } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        const auto found = ChatView::findLinks (c.text);
        ASSERT_EQ ((size_t) found.size(), c.links.size()) << c.text;
        for (int i = 0; i < found.size(); ++i)
        {
            EXPECT_EQ (found[i].getStart(), c.links[(size_t) i].first) << c.text;
            EXPECT_EQ (found[i].getEnd(), c.links[(size_t) i].second) << c.text;
        }
    }
}

TEST_F (ChatViewTest, RenderedLinksAreEnteredAtTheirTranscriptPositions)
{
    make();
    remote ("bob", "try http://one.example/a and https://two.example");
    view->refreshMessages();
    const auto text = transcript();
    ASSERT_EQ (view->linkRanges.size(), 1u);
    const auto& [range, link] = *view->linkRanges.begin();
    EXPECT_EQ (link, "https://two.example");
    EXPECT_EQ (range.getEnd(), text.length() - 1) << "up to the message's end";
    EXPECT_EQ (text.substring (range.getStart(), range.getEnd()), link);
    EXPECT_EQ (view->linkAt (range.getStart()), link);
    EXPECT_EQ (view->linkAt (range.getEnd() - 1), link);
    EXPECT_EQ (view->linkAt (range.getEnd()), "");
    EXPECT_EQ (view->linkAt (range.getStart() - 1), "");
}

TEST_F (ChatViewTest, AClickOpensTheLinkWhenThePointerMovedAtMostThreePixels)
{
    make();
    remote ("bob", "https://click.example/a/long/path/for/a/wide/target here");
    view->refreshMessages();
    ASSERT_EQ (view->linkRanges.size(), 1u);
    const auto at = pointInside (view->linkRanges.begin()->first);
    ASSERT_TRUE (at.has_value());

    click (*at, *at + juce::Point<float> (3.5f, 0.0f));   // 4 px to the nearest whole pixel
    EXPECT_TRUE (opened.empty());
    click (*at, *at + juce::Point<float> (3.0f, 0.0f));
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], "https://click.example/a/long/path/for/a/wide/target");
    click (*at, *at);
    EXPECT_EQ (opened.size(), 2u);

    // Events of the panel itself (not of the transcript) open nothing.
    view->mouseUp (eventOn (*view, *at, *at));
    EXPECT_EQ (opened.size(), 2u);
}

TEST_F (ChatViewTest, NoLinkAfterATabChange)
{
    make();
    remote ("bob", "https://old.example/a/long/path/for/a/wide/target here");
    remote ("carol", "plain words of a private message that cover the same place on the other tab", "me");
    view->refreshMessages();
    const auto at = pointInside (view->linkRanges.begin()->first);
    ASSERT_TRUE (at.has_value());

    select (1);
    EXPECT_TRUE (view->linkRanges.empty());
    click (*at, *at);
    EXPECT_TRUE (opened.empty());
}

TEST_F (ChatViewTest, TheHandCursorFollowsLinksAtMostEveryTwoHundredMilliseconds)
{
    make();
    remote ("bob", "https://hover.example/a/long/path/for/a/wide/target here");
    remote ("bob", "and a line of words without any link at all in it");
    view->refreshMessages();
    const auto overLink = pointInside (view->linkRanges.begin()->first);
    ASSERT_TRUE (overLink.has_value());
    const auto plainStart = transcript().indexOf ("without");
    const auto offLink = pointInside ({ plainStart, plainStart + 20 });
    ASSERT_TRUE (offLink.has_value());
    auto& t = view->chatTextEditor;

    view->mouseMove (eventOn (t, *overLink, *overLink));
    EXPECT_TRUE (view->handCursorShown);
    EXPECT_EQ (t.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    milliseconds += 150;   // too soon: no new test
    view->mouseMove (eventOn (t, *offLink, *offLink));
    EXPECT_TRUE (view->handCursorShown);

    milliseconds += 60;
    view->mouseMove (eventOn (t, *offLink, *offLink));
    EXPECT_FALSE (view->handCursorShown);
    EXPECT_EQ (t.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::IBeamCursor));
    EXPECT_EQ (view->lastHoverCheck, milliseconds);
}

TEST_F (ChatViewTest, ARealClickOnALinkOpensItAndADragDoesNot)
{
    make (400, 500);
    remote ("bob", "first a line of plain words");
    remote ("bob", "then https://real.example/a/long/path/for/a/wide/target here");
    add (VLChatEvent::localStatus, "", "carol - joined group");
    view->refreshMessages();
    ASSERT_TRUE (x11_input::showAndFocus (*view));
    const auto at = pointInside (view->linkRanges.begin()->first);
    ASSERT_TRUE (at.has_value());
    const auto inPanel = view->getLocalPoint (&view->chatTextEditor, at->roundToInt());

    // The pointer's events reach the panel from inside the transcript.
    milliseconds += 1000;
    ASSERT_TRUE (x11_input::moveTo (*view, inPanel));
    EXPECT_TRUE (pumpUntil ([this] { return view->handCursorShown; }, 3000));

    ASSERT_TRUE (x11_input::drag (*view, inPanel, inPanel + juce::Point<int> (8, 0)));
    pumpMessages (200);
    EXPECT_TRUE (opened.empty());

    ASSERT_TRUE (x11_input::click (*view, inPanel));
    EXPECT_TRUE (pumpUntil ([this] { return ! opened.empty(); }, 3000));
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], "https://real.example/a/long/path/for/a/wide/target");
    test_artefacts::screenshot (*view, "chat-view-transcript");
}

//==============================================================================
// Following the end

TEST_F (ChatViewTest, FollowingNeedsFewerThanTenCharactersFromTheEnd)
{
    EXPECT_TRUE (ChatView::isNearEnd (100, 100));
    EXPECT_TRUE (ChatView::isNearEnd (91, 100));    // 9 from the end
    EXPECT_FALSE (ChatView::isNearEnd (90, 100));   // 10 from the end
    EXPECT_FALSE (ChatView::isNearEnd (0, 100));
    EXPECT_TRUE (ChatView::isNearEnd (0, 0));
}

TEST_F (ChatViewTest, AReceivedMessageScrollsOnlyAUserAtTheEndAndAnOwnMessageAlways)
{
    make (300, 300);
    for (int i = 0; i < 60; ++i)
        remote ("bob", "line number " + juce::String (i));
    view->refreshMessages();
    auto& t = view->chatTextEditor;
    const auto topIndex = [&t] { return t.getTextIndexAt (4, 4); };
    ASSERT_GT (topIndex(), 0) << "followed to the end while rendering";
    EXPECT_TRUE (view->isShowingEnd());

    // The user scrolls to the top.
    t.setScrollToShowCursor (true);
    t.moveCaretToTop (false);
    t.setScrollToShowCursor (false);
    ASSERT_EQ (topIndex(), 0);
    EXPECT_FALSE (view->isShowingEnd());

    remote ("bob", "received while scrolled up");
    view->refreshMessages();
    EXPECT_EQ (topIndex(), 0);

    add (VLChatEvent::ownMessage, "me", "my own");
    view->refreshMessages();
    EXPECT_GT (topIndex(), 0);
    EXPECT_TRUE (view->isShowingEnd());

    // At the end again, a received message keeps the end in view.
    remote ("bob", "received at the end");
    view->refreshMessages();
    EXPECT_TRUE (view->isShowingEnd());
}

//==============================================================================
// Fonts and layout

TEST_F (ChatViewTest, FontsFollowTheOffsetAndTheScaleExceptTheFixedWidthOnes)
{
    make();
    const float savedScale = TeskLookAndFeel::fontScale;
    TeskLookAndFeel::fontScale = 1.25f;
    view->buildFonts (2);
    EXPECT_FLOAT_EQ (view->headerFont.getHeight(), 15.0f * 1.25f);
    EXPECT_FLOAT_EQ (view->messageFont.getHeight(), 18.0f * 1.25f);
    EXPECT_FLOAT_EQ (view->entryFont.getHeight(), 16.0f * 1.25f);
    EXPECT_FLOAT_EQ (view->fixedMessageFont.getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (view->fixedEntryFont.getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (view->spacerFont.getHeight(), 8.0f);
    EXPECT_EQ (view->fixedMessageFont.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    TeskLookAndFeel::fontScale = savedScale;

    view->buildFonts (-5);
    EXPECT_FLOAT_EQ (view->spacerFont.getHeight(), 1.0f);
    view->buildFonts (-6);
    EXPECT_FLOAT_EQ (view->spacerFont.getHeight(), 0.1f);

    engine->setChatFontSizeOffset (4);
    engine->setChatUseFixedWidthFont (true);
    view->updateFontSizes();
    EXPECT_FLOAT_EQ (view->messageFont.getHeight(), 20.0f * savedScale);
    EXPECT_EQ (view->messageEntry.getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
}

TEST_F (ChatViewTest, LayoutOfTheColumn)
{
    make (300, 500);
    EXPECT_EQ (view->closeButton->getBounds(), juce::Rectangle<int> (6, 2, 36, 32));
    EXPECT_EQ (view->menuButton->getBounds(), juce::Rectangle<int> (258, 2, 36, 32));
    EXPECT_EQ (view->titleLabel.getBounds(), juce::Rectangle<int> (42, 2, 216, 32));
    EXPECT_EQ (view->chatTextEditor.getBounds(), juce::Rectangle<int> (6, 38, 288, 370));
    EXPECT_EQ (view->chatTabs->getBounds(), juce::Rectangle<int> (6, 408, 246, 30));
    EXPECT_EQ (view->tabMenuButton->getBounds(), juce::Rectangle<int> (258, 410, 36, 26));
    EXPECT_EQ (view->messageEntry.getBounds(), juce::Rectangle<int> (6, 442, 288, 52));
    EXPECT_EQ (view->sendButton->getBounds(), juce::Rectangle<int> (268, 468, 24, 24));
    EXPECT_EQ (view->chatTabs->getOrientation(), juce::TabbedButtonBar::TabsAtBottom);
    EXPECT_EQ (view->chatTabs->getTabNames(), juce::StringArray ({ "ALL" }));
}

TEST_F (ChatViewTest, TheLookOfTheChildren)
{
    make();
    EXPECT_TRUE (view->chatTextEditor.isReadOnly());
    EXPECT_TRUE (view->chatTextEditor.isMultiLine());
    EXPECT_EQ (view->chatTextEditor.getTitle(), "Chat Text");
    EXPECT_TRUE (view->messageEntry.isMultiLine());
    EXPECT_EQ (view->messageEntry.getTitle(), "Message Text");
    EXPECT_EQ (&view->getMessageEntry(), &view->messageEntry);
    EXPECT_EQ (view->closeButton->getTitle(), "Close Chat");
    EXPECT_EQ (view->menuButton->getTitle(), "Chat Menu");
    EXPECT_EQ (view->tabMenuButton->getTitle(), "Chat Menu");
    EXPECT_EQ (view->sendButton->getTitle(), "Send Message");
    EXPECT_FALSE (view->sendButton->getWantsKeyboardFocus());
    EXPECT_FLOAT_EQ (view->sendButton->getAlpha(), 0.6f);
    EXPECT_TRUE (view->isOpaque());

    juce::Image image (juce::Image::ARGB, 400, 500, true);
    {
        juce::Graphics g (image);
        view->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (1, 250), juce::Colour (0xff272727));

    view->setVisible (true);
    view->closeButton->triggerClick();
    EXPECT_TRUE (pumpUntil ([this] { return ! view->isVisible(); }, 2000));
}

TEST_F (ChatViewTest, UserColoursAreMadeOnceAndLight)
{
    make();
    const auto c = view->getOrGenerateUserColor ("bob");
    EXPECT_EQ (view->getOrGenerateUserColor ("bob"), c);
    EXPECT_NEAR (c.getSaturationHSL(), 0.5f, 0.02f);
    EXPECT_NEAR (c.getLightness(), 0.8f, 0.02f);
    EXPECT_EQ (c.getAlpha(), 0xff);
}

//==============================================================================
// The two times the main window reads

TEST_F (ChatViewTest, LastMessageAndLastSeenTimes)
{
    make();
    remote ("bob", "while hidden");
    view->refreshMessages();
    EXPECT_EQ (view->lastMessageTime, 1000.0);
    EXPECT_LT (view->lastSeenTime, view->lastMessageTime) << "the chat button lights";

    seconds = 1005;
    view->setVisible (true);
    EXPECT_EQ (view->lastSeenTime, 1005.0);

    seconds = 1010;
    remote ("bob", "while shown");
    view->refreshMessages();
    EXPECT_EQ (view->lastMessageTime, 1010.0);
    EXPECT_EQ (view->lastSeenTime, 1010.0);

    // A status line is not a message.
    seconds = 1020;
    add (VLChatEvent::localStatus, "", "a status");
    view->refreshMessages();
    EXPECT_EQ (view->lastMessageTime, 1010.0);
}

//==============================================================================
// The engine's bound

TEST_F (ChatViewTest, AFloodPastTheBoundShowsEachNewMessageOnce)
{
    // The bound is kept full by private messages between others (never shown, cheap), with
    // public messages among them: each of those shows exactly once on ALL.
    make();
    const int bound = VelorinAudioProcessor::maxChatEvents;
    auto name = [] (int k) { return "\nmsg-" + juce::String (k).paddedLeft ('0', 5) + "\n"; };
    auto filler = [this] (int n) {
        for (int k = 0; k < n; ++k)
            remote ("dave", "filler", "other");
    };
    int sent = 0;
    filler (bound);
    view->refreshMessages();

    for (int batch = 0; batch < 60; ++batch)
    {
        filler (6);
        remote ("bob", name (sent++).trim());
        view->refreshMessages();
    }
    ASSERT_EQ (engine->getNumberChatEvents(), bound);
    ASSERT_GT (engine->getChatEventCounts().dropped, 0);
    auto text = transcript();
    for (int k = 0; k < sent; ++k)
        ASSERT_EQ (occurrences (text, name (k)), 1) << k;

    // More than the bound at once: a message dropped before it was taken in is gone, the
    // later ones show once.
    const int lost = sent;
    remote ("bob", name (sent++).trim());
    filler (bound);
    for (int k = 0; k < 5; ++k)
        remote ("bob", name (sent++).trim());
    view->refreshMessages();
    text = transcript();
    EXPECT_EQ (occurrences (text, name (lost)), 0);
    for (int k = lost + 1; k < sent; ++k)
        ASSERT_EQ (occurrences (text, name (k)), 1) << k;
    EXPECT_EQ (view->numProcessedEvents, engine->getChatEventCounts().firstNumber + bound);

    // A full render shows exactly what the engine still holds.
    view->fullRerender();
    EXPECT_EQ (occurrences (transcript(), "\nmsg-"), 5);
}

TEST_F (ChatViewTest, RenderingANumberRangeStopsAtTheEndOfTheList)
{
    make();
    remote ("bob", "one");
    remote ("bob", "two");
    view->processNewChatMessages (0, 100);   // more than the list holds
    EXPECT_EQ (view->numProcessedEvents, 2);
    remote ("bob", "three");
    view->refreshMessages();
    EXPECT_EQ (occurrences (transcript(), "three"), 1) << "the end of the list was not passed over";
    view->processNewChatMessages (-1, 5);
    EXPECT_EQ (view->numProcessedEvents, 3);
}
} // namespace
