// ChatView: construction, rendering and routing of chat events, links, fonts, user colours, the
// tab change, mouse handling over the transcript and visibility.
#include "ChatView.h"

#include "TeskLookAndFeel.h"

#include <BinaryData.h>

namespace
{
// The drawable may be destroyed at the end of the if, because JUCE's DrawableButton copies the
// images it is given. If the SVG data cannot be parsed, the button is left without a picture but
// keeps its title.
std::unique_ptr<TeskDrawableButton> makeIconButton (const juce::String& name, const char* svg, int svgSize,
                                                    const juce::String& title)
{
    auto button = std::make_unique<TeskDrawableButton> (name, juce::DrawableButton::ImageFitted);
    if (auto image = juce::Drawable::createFromImageData (svg, (size_t) svgSize))
        button->setImages (image.get());
    button->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    button->setTitle (title);
    return button;
}

// Keeps a large negative size offset from producing a zero or negative height: 13 - 20 = -7
// becomes 0.1.
float limitedHeight (float height) noexcept { return juce::jlimit (0.1f, 10000.0f, height); }
} // namespace

ChatView::ChatView (VelorinAudioProcessor& p, OvoServerConnectionInfo& info)
    : processor (p), currentConnectionInfo (info)
{
    // Has to come before the first tab is added below, since that tab change already renders the
    // transcript with these fonts.
    updateFontSizes();

    titleLabel.setText (TRANS ("Chat"), juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xeeffffff));

    closeButton = makeIconButton ("close", BinaryData::x_icon_svg, BinaryData::x_icon_svgSize, TRANS ("Close Chat"));
    closeButton->onClick = [this] { setVisible (false); };
    menuButton = makeIconButton ("menu", BinaryData::dots_svg, BinaryData::dots_svgSize, TRANS ("Chat Menu"));
    menuButton->onClick = [this] { showMenu(); };
    tabMenuButton = makeIconButton ("tabmenu", BinaryData::dots_svg, BinaryData::dots_svgSize, TRANS ("Chat Menu"));
    tabMenuButton->onClick = [this] { showTabMenu(); };
    sendButton = makeIconButton ("send", BinaryData::send_svg, BinaryData::send_svgSize, TRANS ("Send Message"));
    sendButton->setAlpha (0.6f);
    sendButton->setWantsKeyboardFocus (false);
    sendButton->onClick = [this] { commitChatMessage(); };

    chatTextEditor.setReadOnly (true);
    chatTextEditor.setMultiLine (true, true);
    chatTextEditor.setScrollbarsShown (true);
    // Insertions must not move the view while the user reads further up; processNewChatMessages
    // turns this on just long enough to scroll to the end.
    chatTextEditor.setScrollToShowCursor (false);
    chatTextEditor.setCaretVisible (false);
    chatTextEditor.setTitle (TRANS ("Chat Text"));
    chatTextEditor.addMouseListener (this, true);

    messageEntry.setMultiLine (true, true);
    messageEntry.setReturnKeyStartsNewLine (false);
    messageEntry.setScrollbarsShown (true);
    messageEntry.setTitle (TRANS ("Message Text"));
    messageEntry.setTextToShowWhenEmpty (TRANS ("Enter message here..."), juce::Colour (hintColour));
    messageEntry.onReturnKey = [this] { commitChatMessage(); };
    messageEntry.onFocusGained = [] (juce::Component::FocusChangeType) {};
    messageEntry.onFocusLost = [] {};

    chatTabs = std::make_unique<VelorinChatTabbedButtonBar> (juce::TabbedButtonBar::TabsAtBottom, this);
    chatTabs->setMinimumTabScaleFactor (0.2);
    chatTabs->setColour (juce::TabbedButtonBar::frontOutlineColourId, juce::Colour (0xb280e6ff));

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (*closeButton);
    addAndMakeVisible (*menuButton);
    addAndMakeVisible (chatTextEditor);
    addAndMakeVisible (*chatTabs);
    addAndMakeVisible (*tabMenuButton);
    addAndMakeVisible (messageEntry);
    addAndMakeVisible (*sendButton);
    setOpaque (true);

    // The first tab is selected as it is added: already a tab change.
    chatTabs->addTab (TRANS ("ALL"), juce::Colour (tabColour), -1);

    fullRerender();
    updateTitles();
}

ChatView::~ChatView()
{
    chatTextEditor.removeMouseListener (this);
}

//==============================================================================
// Rendering

void ChatView::refreshMessages()
{
    // Events form a half-open range of engine numbers. With firstNumber 40, count 10 and
    // numProcessedEvents 45, the pass takes 45 to 49; with numProcessedEvents 30 it starts at 40.
    const auto counts = processor.getChatEventCounts();
    const auto end = counts.firstNumber + counts.count;
    // Events dropped by the engine's bound before they were taken in are gone; start at the
    // first one still held.
    const auto start = juce::jmax (numProcessedEvents, counts.firstNumber);
    if (end > start)
        processNewChatMessages (start, end - start);
}

void ChatView::processNewChatMessages (juce::int64 start, juce::int64 count)
{
    if (start < 0)
        return;

    // insertTextAtCaret replaces a selection and writes at the caret, so a selection left by the
    // user would be overwritten, and a caret left by a click would put new messages in the middle
    // of old ones.
    chatTextEditor.setHighlightedRegion ({});
    chatTextEditor.moveCaretToEnd();

    const double now = secondsNow();
    // Whether the transcript follows is decided now (an own message sets it too); it is
    // brought to the end once after the pass rather than at every insertion, which would lay
    // the whole text out again each time.
    followingNewText = isShowingEnd();
    chatTextEditor.setScrollToShowCursor (false);

    // partner stays empty on ALL and when no tab is selected; routeEvent takes an empty partner to
    // mean ALL.
    const int tabIndex = chatTabs->getCurrentTabIndex();
    const juce::String partner = (tabIndex >= 1 && tabIndex < chatTabs->getNumTabs())
                                     ? chatTabs->getTabNames()[tabIndex] : juce::String();

    // One hold of the engine's chat lock copies the events; none is held while rendering.
    juce::int64 next = start;
    const auto events = processor.getChatEventsFrom (start, next);
    const auto limit = start + juce::jmax ((juce::int64) 0, count);
    // Counted back from next instead of taken from start, since the engine may have dropped events
    // in between: asked from 40 but holding 43 to 50, it gives next 51 and 8 events, so the first
    // is 43.
    juce::int64 number = next - events.size();
    for (const auto& event : events)
    {
        // Events that arrived after the caller worked out its range are left to the next refresh,
        // so that they are not rendered twice.
        if (number >= limit)
            break;
        if (routeEvent ({ number, event }, tabIndex, partner, now))
            renderEvent (event, now);
        ++number;
    }

    if (followingNewText)
    {
        chatTextEditor.setScrollToShowCursor (true);
        chatTextEditor.setFont (chatTextEditor.getFont());   // scrolls the caret (at the end) into view
        chatTextEditor.setScrollToShowCursor (false);
    }
    followingNewText = false;
    if (isVisible())
        lastSeenTime = lastMessageTime;
    numProcessedEvents = juce::jmax (numProcessedEvents, juce::jmin (limit, next));
}

// lastAllTabIndex and privateLastShown are kept: they tell routeEvent which events were shown
// before, so that replaying the list does not mark old ones unread again. Setting lastRenderTime
// to 0 lets an opening message get a header although lastSender may still name its sender.
void ChatView::fullRerender()
{
    numProcessedEvents = 0;
    lastRenderTime = 0.0;
    lastSeenTime = 0.0;
    chatTextEditor.clear();
    linkRanges.clear();
    refreshMessages();
}

// Works in two stages: public events first, then private ones, which are not rendered on ALL. The
// result concerns only the selected tab; unread marks and the numbers of the last shown events are
// updated on the way, so events must come in ascending engine order, hidden ones included.
bool ChatView::routeEvent (const NumberedEvent& numbered, int /*tabIndex*/, const juce::String& partner, double now)
{
    const auto& event = numbered.event;
    const auto i = numbered.number;
    const auto& me = currentConnectionInfo.userName;
    const bool isPrivate = event.targets.isNotEmpty();
    const bool own = event.type == VLChatEvent::ownMessage;
    const bool status = event.type == VLChatEvent::localStatus;
    const bool remote = ! own && ! status;
    const bool allSelected = partner.isEmpty();

    juce::StringArray targets;
    if (isPrivate)
        targets.addTokens (event.targets, "|", "");

    // The first private message from a user opens a tab without selecting it. This has to precede
    // markPrivateUnread, which finds the tab through privateChatMap.
    if (isPrivate && targets.contains (me) && event.from != me
        && privateChatMap.find (event.from) == privateChatMap.end())
        appendPrivateChatTab (event.from, false);

    // A private message from F seen on a tab other than F's: F's tab is marked, unless a
    // later or equal event of F's was already shown there.
    auto markPrivateUnread = [&] {
        const auto shown = privateLastShown.find (event.from);
        if (shown == privateLastShown.end() || shown->second < i)
        {
            const auto tab = privateChatMap.find (event.from);
            if (tab != privateChatMap.end())
                setMesgUnreadForTab (tab->second, true);
        }
        lastMessageTime = now;
    };

    bool render = false;
    // A public status line shows on every tab. A public message shows on ALL; on a private tab a
    // remote one marks ALL unread instead, and the user's own is passed over.
    if (! isPrivate)
    {
        if (allSelected)
        {
            render = true;
            lastAllTabIndex = i;
        }
        else if (status)
            render = true;
        else if (remote)
        {
            // Events already shown on ALL must not mark it again during a replay: with
            // lastAllTabIndex 12, event 12 does nothing and event 13 sets the mark.
            if (i > lastAllTabIndex)
                setMesgUnreadForTab (0, true);
            lastMessageTime = now;
        }
        return render;
    }

    // A remote private message belongs to its sender's tab, the user's own to the tab of each
    // recipient, and a private status line to whichever private tab is selected.
    if (remote)
    {
        if (! allSelected && event.from == partner)
            render = true;
        else
            markPrivateUnread();
    }
    else if (own)
        render = ! allSelected && targets.contains (partner);
    else
        render = ! allSelected;

    if (render)
        privateLastShown[event.from] = i;
    return render;
}

void ChatView::renderEvent (const VLChatEvent& event, double now)
{
    const bool own = event.type == VLChatEvent::ownMessage;
    const bool status = event.type == VLChatEvent::localStatus;
    const juce::Colour colour = own ? juce::Colour (ownColour)
                              : status ? juce::Colour (statusColour)
                                       : getOrGenerateUserColor (event.from);
    if (own)
        followingNewText = true;   // the user's own message is always brought into view

    // A TextEditor applies font and colour to text inserted from then on, so each piece sets its
    // own first. This line break in the small spacer font makes the gap above the event.
    chatTextEditor.setFont (spacerFont);
    chatTextEditor.insertTextAtCaret ("\n");

    const auto stamp = formatTimestamp (wallClockNow());
    if (status)
    {
        chatTextEditor.setColour (juce::TextEditor::textColourId, colour);
        chatTextEditor.setFont (headerFont);
        chatTextEditor.insertTextAtCaret ("==  " + event.message + "      " + stamp + "\n");
        lastTimestampTime = now;
        lastRenderTime = now;
        return;
    }

    // The time stamp test covers a steady stream, in which the gap since the last event stays
    // short: one sender writing every 30 s from 0 gets headers at 0 and 90, because 60 is not more
    // than 60 s after the first.
    if (event.from != lastSender || now > lastRenderTime + headerGapSeconds || now > lastTimestampTime + headerGapSeconds)
    {
        chatTextEditor.setColour (juce::TextEditor::textColourId, colour.withAlpha ((juce::uint8) 0xb2));
        chatTextEditor.setFont (headerFont);
        chatTextEditor.insertTextAtCaret (event.from + "      " + stamp + "\n");
        lastTimestampTime = now;
    }

    chatTextEditor.setColour (juce::TextEditor::textColourId, colour);
    chatTextEditor.setFont (processor.getChatUseFixedWidthFont() ? fixedMessageFont : messageFont);
    insertTextWithLinks (event.message + "\n", colour);

    lastSender = event.from;
    lastMessageTime = now;
    lastRenderTime = now;
}

// Inserts plain and link pieces in turn. For 30 characters with a link at 4 to 20, these are 0 to
// 4, 4 to 20 and 20 to 30. The caret must be at the end of the transcript, where
// processNewChatMessages puts it.
void ChatView::insertTextWithLinks (const juce::String& text, juce::Colour colour)
{
    int pos = 0;
    for (const auto link : findLinks (text))
    {
        if (link.getStart() > pos)
            chatTextEditor.insertTextAtCaret (text.substring (pos, link.getStart()));
        const auto linkText = text.substring (link.getStart(), link.getEnd());
        chatTextEditor.setColour (juce::TextEditor::textColourId, juce::Colour (linkColour));
        // findLinks gives positions within this text; linkRanges needs positions in the
        // transcript, which the caret supplies before and after the insertion.
        const int before = chatTextEditor.getCaretPosition();
        chatTextEditor.insertTextAtCaret (linkText);
        const juce::Range<int> range (before, chatTextEditor.getCaretPosition());
        linkRanges.erase (range);   // an entry with the same start is replaced
        linkRanges.emplace (range, linkText);
        chatTextEditor.setColour (juce::TextEditor::textColourId, colour);
        pos = link.getEnd();
    }
    if (pos < text.length())
        chatTextEditor.insertTextAtCaret (text.substring (pos));
}

// Asks which character lies under the editor's bottom-right corner. Without a width index 0 stands
// in, so only a nearly empty transcript counts as showing its end.
bool ChatView::isShowingEnd()
{
    const int index = getWidth() > 0 ? chatTextEditor.getTextIndexAt (chatTextEditor.getWidth(), chatTextEditor.getHeight())
                                     : 0;
    return isNearEnd (index, chatTextEditor.getTotalNumChars());
}

// With 100 characters, index 91 leaves 9 and follows; index 90 leaves 10 and does not.
bool ChatView::isNearEnd (int indexAtVisibleEnd, int textLength) noexcept
{
    return textLength - indexAtVisibleEnd < followDistance;
}

juce::Array<juce::Range<int>> ChatView::findLinks (const juce::String& text)
{
    juce::Array<juce::Range<int>> links;
    const int length = text.length();
    int pos = 0;
    while (pos < length)
    {
        int start = text.indexOfIgnoreCase (pos, "https://");
        if (start < 0)
            start = text.indexOfIgnoreCase (pos, "http://");
        if (start < 0)
            break;
        int end = text.indexOf (start, " ");
        if (end < 0)
            end = text.indexOf (start, "\n");
        if (end < 0)
            end = length;
        links.add ({ start, end });
        // A link is at least as long as its prefix, so pos moves forward each time and the loop
        // ends.
        pos = end;
    }
    return links;
}

juce::String ChatView::formatTimestamp (const juce::Time& time)
{
    const int hours = time.getHours();
    // The remainder by 12 maps both midnight and noon to 0, shown as 12: 0:05 gives 12:05am and
    // 12:30 gives 12:30pm.
    const int hour12 = hours % 12 == 0 ? 12 : hours % 12;
    return juce::String (hour12) + ":" + juce::String (time.getMinutes()).paddedLeft ('0', 2)
         + (hours < 12 ? "am" : "pm");
}

juce::String ChatView::linkAt (int characterIndex) const
{
    // The map orders by start alone, so this finds the first link starting after the index, and
    // the one before it is the candidate. With links at 4 to 20 and 30 to 45, index 19 gives the
    // first link and index 20 none, as the end is exclusive.
    auto it = linkRanges.upper_bound (juce::Range<int> (characterIndex, characterIndex));
    if (it == linkRanges.begin())
        return {};
    --it;
    return characterIndex < it->first.getEnd() ? it->second : juce::String();
}

// Expects a point relative to chatTextEditor; both mouse handlers convert theirs with
// getEventRelativeTo first.
int ChatView::transcriptIndexAt (juce::Point<float> positionInTranscript)
{
    return chatTextEditor.getTextIndexAt (positionInTranscript.roundToInt());
}

//==============================================================================
// Fonts and colours

void ChatView::updateFontSizes()
{
    buildFonts (processor.getChatFontSizeOffset());
}

// Text already in the transcript keeps the font it was inserted with, so a change shows there only
// after fullRerender. The proportional fonts are scaled by fontScale; the monospaced ones and the
// spacer are not.
void ChatView::buildFonts (int o)
{
    const float s = TeskLookAndFeel::fontScale;
    const auto mono = juce::Font::getDefaultMonospacedFontName();
    headerFont = juce::Font (limitedHeight ((13.0f + (float) o) * s), juce::Font::plain);
    messageFont = juce::Font (limitedHeight ((16.0f + (float) o) * s), juce::Font::plain);
    fixedMessageFont = juce::Font (mono, limitedHeight (15.0f + (float) o), juce::Font::plain);
    entryFont = juce::Font (limitedHeight ((14.0f + (float) o) * s), juce::Font::plain);
    fixedEntryFont = juce::Font (mono, limitedHeight (15.0f + (float) o), juce::Font::plain);
    spacerFont = juce::Font (o < -5 ? 0.1f : limitedHeight (6.0f + (float) o), juce::Font::plain);
    messageEntry.setFont (processor.getChatUseFixedWidthFont() ? fixedEntryFont : entryFont);
}

// The colour is remembered per name, or each rerender would give the same user a new random hue.
juce::Colour ChatView::getOrGenerateUserColor (const juce::String& userName)
{
    const auto found = userColours.find (userName);
    if (found != userColours.end())
        return found->second;
    const auto colour = juce::Colour::fromHSL (juce::Random::getSystemRandom().nextFloat(), 0.5f, 0.8f, 1.0f);
    userColours.emplace (userName, colour);
    return colour;
}

//==============================================================================
// Tabs, mouse, visibility

void ChatView::chatTabChanged (int newIndex)
{
    if (newIndex >= 0 && newIndex < chatTabs->getNumTabs())
        setMesgUnreadForTab (newIndex, false);
    updateTitles();
    fullRerender();
}

juce::Component* ChatView::chooserParent()
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return this;
}

namespace
{
// The panel's own mouse events arrive at the same handlers, and the editor's may come from
// components nested in it, so the editor and its descendants are accepted and the rest ignored.
bool fromTranscript (const juce::MouseEvent& e, const juce::TextEditor& transcript)
{
    return e.eventComponent == &transcript || transcript.isParentOf (e.eventComponent);
}
} // namespace

void ChatView::mouseMove (const juce::MouseEvent& e)
{
    if (! fromTranscript (e, chatTextEditor))
        return;
    const auto nowMs = millisecondCounter();
    // Unsigned subtraction keeps the spacing right when the counter wraps: from 4294967200 to 100
    // it gives 196, still inside the interval.
    if (nowMs - lastHoverCheck < (juce::uint32) hoverCheckIntervalMs)
        return;
    lastHoverCheck = nowMs;

    const bool overLink = linkAt (transcriptIndexAt (e.getEventRelativeTo (&chatTextEditor).position)).isNotEmpty();
    if (overLink && ! handCursorShown)
    {
        chatTextEditor.setMouseCursor (handCursor);
        handCursorShown = true;
    }
    else if (! overLink && handCursorShown)
    {
        chatTextEditor.setMouseCursor (textCursor);
        handCursorShown = false;
    }
}

void ChatView::mouseDown (const juce::MouseEvent&) {}

void ChatView::mouseDrag (const juce::MouseEvent&) {}

void ChatView::mouseUp (const juce::MouseEvent& e)
{
    // A release further than the tolerance from the press is a drag, such as selecting text, and
    // opens nothing.
    if (! fromTranscript (e, chatTextEditor) || e.getDistanceFromDragStart() > clickMoveTolerance)
        return;
    const auto url = linkAt (transcriptIndexAt (e.getEventRelativeTo (&chatTextEditor).position));
    if (url.isNotEmpty() && openLink)
        openLink (url);
}

void ChatView::visibilityChanged()
{
    // Becoming visible counts as having seen the chat; hiding leaves the time as it was.
    if (isVisible())
        lastSeenTime = secondsNow();
}
