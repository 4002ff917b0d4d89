// ChatView: the chat panel beside the main window's views. It shows the group chat, the private
// chats and the local status lines from the engine's chat-event list (the only store of chat),
// sends the user's messages, keeps one tab per private chat, makes web links clickable, and
// offers a menu to save the transcript, clear the chat and choose its fonts.
//
// Events are rendered incrementally: refreshMessages takes in the events the engine numbered
// after the last one taken in (numbers from the engine's own numbering, which survives the
// list's bound dropping its oldest events), and everything is rendered again from the first
// event the engine still holds when what is shown changes (tab, fonts, a pruned list).
//
// Files: ChatView.cpp (construction, rendering and routing, links, fonts, colours, the tab
// change, mouse and visibility), ChatViewLayout.cpp (paint, resized), ChatViewSending.cpp
// (sending, line breaks, private tabs, unread marks, titles, the tab menu, deleting a chat),
// ChatViewMenu.cpp (the chat menu, font choosers, clearing, saving the transcript).
//
// Threads: message thread only. The engine's receive thread appends to the chat list at any
// time; the panel copies events under the engine's chat-event lock and renders from the copies,
// never holding the lock while it inserts text. Owner: the main window.
#pragma once

#include "ChatViewBase.h"
#include "ExternalOpener.h"
#include "FocusTextEditor.h"
#include "GenericItemChooser.h"
#include "OvoServerConnectionInfo.h"
#include "TeskDialogs.h"
#include "TeskDrawableButton.h"
#include "VelorinChatTabbedButtonBar.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

/** Row data of the font-size chooser: the font-size offset the row stands for. */
struct FontSizeItemData : public GenericItemChooserItem::UserData
{
    explicit FontSizeItemData (int sizeOffset) : offset (sizeOffset) {}
    int offset = 0;
};

/** The chat panel. Members are public so that the main window, the tests and the panel's own
    files reach them; only the message thread touches any of them. */
class ChatView : public ChatViewBase
{
public:
    /** Both references must outlive the panel; the connection details give "me" (the user
        name) and the group of outgoing messages. Renders every event the engine holds. */
    ChatView (VelorinAudioProcessor& processor, OvoServerConnectionInfo& connectionInfo);
    ~ChatView() override;

    //==== ChatViewBase ====
    /** Renders the events the engine numbered since the last one taken in. */
    void refreshMessages() override;
    /** The multi-line message entry. */
    juce::TextEditor& getMessageEntry() override { return messageEntry; }

    //==== rendering (ChatView.cpp) ====
    /** Renders, for the selected tab, the events numbered start .. start + count - 1 (engine
        numbers) that the engine still holds; afterwards numProcessedEvents is the number
        after the last event taken in. A negative start does nothing. */
    void processNewChatMessages (juce::int64 start, juce::int64 count);
    /** Everything again: bookkeeping of the transcript back to 0, text, undo history and link
        positions removed, then every event the engine holds rendered. */
    void fullRerender();
    /** Rebuilds the six fonts from the engine's chat font options and sets the entry's font. */
    void updateFontSizes();
    /** The same for a given size offset (updateFontSizes passes the engine's). */
    void buildFonts (int sizeOffset);
    /** The user's colour, made on first use (random hue, saturation 0.5, lightness 0.8). */
    juce::Colour getOrGenerateUserColor (const juce::String& userName);
    /** The selection changed (from the tab bar, also to no tab, index -1): the new tab's unread
        mark goes, the titles follow, and everything is rendered again. */
    void chatTabChanged (int newIndex);

    /** One event copied out of the engine's list, with its number there. */
    struct NumberedEvent
    {
        juce::int64 number = 0;
        VLChatEvent event;
    };
    /** Routes one event for the selected tab (tab index, and the partner's name on a private
        tab): may add a private tab and set unread marks; true when it is to be rendered. */
    bool routeEvent (const NumberedEvent& numbered, int tabIndex, const juce::String& partner, double now);
    /** Appends one event to the transcript (spacer, header or status line, body with links). */
    void renderEvent (const VLChatEvent& event, double now);
    /** Appends the text in colour c, its links in linkColour, entering each link's range. */
    void insertTextWithLinks (const juce::String& text, juce::Colour colour);
    /** Whether the transcript is to follow new text: the character at the bottom-right of its
        visible area is fewer than followDistance characters from the end (0 when the panel has
        no width). */
    bool isShowingEnd();

    /** The links of a text, in order: each starts at "https://" (else "http://"), searched
        ignoring case from the end of the previous one, and ends at the first space after its
        start, else the first line break, else the end of the text. */
    static juce::Array<juce::Range<int>> findLinks (const juce::String& text);
    /** "3:07pm": 12-hour clock without a leading zero (hour 0 as 12), two-digit minutes,
        "am"/"pm" without a space. */
    static juce::String formatTimestamp (const juce::Time& time);
    /** The follow rule: the index at the visible end is fewer than followDistance characters
        from the text's end. */
    static bool isNearEnd (int indexAtVisibleEnd, int textLength) noexcept;
    /** The link range holding the character index (the entry with the greatest start not after
        it, when the index lies before its end); empty text when none. */
    juce::String linkAt (int characterIndex) const;
    /** The character index of the transcript under a point in the panel's coordinates. */
    int transcriptIndexAt (juce::Point<float> positionInTranscript);

    //==== sending and private chats (ChatViewSending.cpp) ====
    /** Sends the entry's text to the group or to the selected tab's partner (through the
        engine's broadcastChatEvent, which also stores it once), renders it, clears the entry.
        A text too long to send is neither sent nor shown as sent: a status line says so and
        the text stays in the entry. */
    void commitChatMessage();
    /** Shift+Return or Control+Return in the entry inserts a line break. */
    bool keyPressed (const juce::KeyPress& key) override;
    void appendPrivateChatTab (const juce::String& userName, bool select);
    void setMesgUnreadForTab (int tabIndex, bool unread);
    void updatePrivateChatMap();
    void deletePrivateChatTab (int tabIndex);
    void updateTitles();
    void showTabMenu();
    void chatTabRightClicked (int tabIndex);

    //==== chat menu, fonts, transcripts (ChatViewMenu.cpp) ====
    void showMenu();
    void showSaveChat();
    /** The proposed transcript file in the folder: "QuorvaneChat_" + the local time as
        "%Y-%m-%d_%H.%M.%S" + ".txt", with "(2)", "(3)" ... before ".txt" while the name is
        taken. */
    static juce::File proposedTranscriptFile (const juce::File& folder, const juce::Time& localTime);
    /** The file's text for a transcript: every "\n" as "\r\n". */
    static juce::String transcriptFileText (const juce::String& transcript);
    /** Writes the transcript to the target through a hidden temporary file beside it (UTF-8,
        no byte-order mark, CRLF); the target is replaced only when the whole text was written.
        False (target untouched) otherwise. */
    static bool writeTranscript (const juce::File& target, const juce::String& transcript);
    /** The default save dialog: owned by the panel (a new one replaces an earlier one),
        completion with the dialog's results. */
    void openSaveDialog (const juce::File& proposed, std::function<void (const juce::Array<juce::URL>&)> done);

    //==== component ====
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==== seams (tests replace them) ====
    /** The time in seconds the bookkeeping uses (high-resolution millisecond counter / 1000). */
    std::function<double()> secondsNow = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };
    /** The local wall-clock time of time stamps and transcript names. */
    std::function<juce::Time()> wallClockNow = [] { return juce::Time::getCurrentTime(); };
    /** The millisecond counter of the hover test's 200 ms spacing. */
    std::function<juce::uint32()> millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };
    /** Opens a clicked link (the desktop's handler through xdg-open with an argument list). */
    std::function<bool (const juce::String&)> openLink = [] (const juce::String& url) {
        return ExternalOpener::getInstance()->open (url);
    };
    /** Shows a chooser; tests keep the callback and call it with a row. */
    std::function<void (const juce::Array<GenericItemChooserItem>& items, juce::Rectangle<int> targetArea,
                        juce::Component* parent, std::function<void (GenericItemChooser*, int)> callback,
                        int selectedIndex, int maxHeight)>
        launchChooser = [] (const juce::Array<GenericItemChooserItem>& items, juce::Rectangle<int> area,
                            juce::Component* parent, std::function<void (GenericItemChooser*, int)> callback,
                            int selected, int maxHeight) {
            GenericItemChooser::launchPopupChooser (items, area, parent, std::move (callback), selected, maxHeight);
        };
    /** Shows the save dialog for the proposed file; empty: openSaveDialog. Tests call the
        completion with the results they want. */
    std::function<void (const juce::File& proposed, std::function<void (const juce::Array<juce::URL>&)> done)>
        launchSaveDialog;
    /** The user's documents folder, where a transcript is proposed. */
    std::function<juce::File()> documentsFolder = [] {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    };
    /** Shows an alert (a failed transcript write), in front of the panel's window. */
    std::function<void (const juce::String& title, const juce::String& message)> showAlert =
        [this] (const juce::String& title, const juce::String& message) {
            TeskDialogs::showMessage (juce::MessageBoxIconType::WarningIcon, title, message, this);
        };

    //==== constants ====
    static constexpr int followDistance = 10;            ///< characters from the end
    static constexpr double headerGapSeconds = 60.0;     ///< a new header after this long
    static constexpr int hoverCheckIntervalMs = 200;
    static constexpr int clickMoveTolerance = 3;         ///< pixels, rounded
    static constexpr juce::uint32 panelColour = 0xff272727;
    static constexpr juce::uint32 ownColour = 0xffeeeeee;
    static constexpr juce::uint32 statusColour = 0xffffaaaa;
    static constexpr juce::uint32 linkColour = 0xff44aaff;
    static constexpr juce::uint32 tabColour = 0xff1a1a1a;
    static constexpr juce::uint32 hintColour = 0x88bbbbbb;

    //==== references ====
    VelorinAudioProcessor& processor;
    OvoServerConnectionInfo& currentConnectionInfo;

    //==== bookkeeping (engine numbers where an event is meant) ====
    juce::int64 numProcessedEvents = 0;   ///< the number of the next event to take in
    double lastRenderTime = 0.0;
    double lastTimestampTime = 0.0;
    juce::String lastSender;
    juce::int64 lastAllTabIndex = 0;      ///< number of the last public event shown on ALL
    std::map<juce::String, juce::int64> privateLastShown;   ///< sender -> number of the last shown
    std::map<juce::String, int> privateChatMap;             ///< user -> tab index (1 and up)
    std::map<juce::String, juce::Colour> userColours;

    struct RangeStartOrder
    {
        bool operator() (juce::Range<int> a, juce::Range<int> b) const noexcept { return a.getStart() < b.getStart(); }
    };
    /** Transcript range -> link text, ordered by start (one entry per start). */
    std::map<juce::Range<int>, juce::String, RangeStartOrder> linkRanges;

    juce::uint32 lastHoverCheck = 0;
    bool handCursorShown = false;
    /** While a render pass runs: the transcript follows inserted text. */
    bool followingNewText = false;

    //==== fonts ====
    juce::Font headerFont, messageFont, fixedMessageFont, entryFont, fixedEntryFont, spacerFont;
    juce::MouseCursor handCursor { juce::MouseCursor::PointingHandCursor };
    juce::MouseCursor textCursor { juce::MouseCursor::IBeamCursor };

    //==== children ====
    juce::Label titleLabel;
    std::unique_ptr<TeskDrawableButton> closeButton;
    std::unique_ptr<TeskDrawableButton> menuButton;
    std::unique_ptr<VelorinChatTabbedButtonBar> chatTabs;
    std::unique_ptr<TeskDrawableButton> tabMenuButton;
    juce::TextEditor chatTextEditor;      ///< the read-only transcript
    FocusTextEditor messageEntry;
    std::unique_ptr<TeskDrawableButton> sendButton;
    std::unique_ptr<juce::FileChooser> fileChooser;

    /** (ChatView.cpp) The component the choosers open in: the nearest enclosing plug-in
        editor, else this panel. Choosers' callbacks hold a Component::SafePointer<ChatView>. */
    juce::Component* chooserParent();

    //==== additions (ChatViewMenu.cpp) ====
    /** The size chooser at the area (parent's coordinates), with the row of the engine's
        current offset preselected (none when no row has it). */
    void showFontSizeChooser (juce::Rectangle<int> area, int maxHeight);
    /** Empties the engine's chat list and the transcript, resets the bookkeeping and leaves
        "ALL" as the only tab, selected. */
    void clearChat();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChatView)
};
