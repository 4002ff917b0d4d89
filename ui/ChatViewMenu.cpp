// The chat panel's menu: saving the transcript, clearing the whole chat, the font width and
// the font size; and the transcript file itself (its proposed name, its text, the write that
// replaces a file only when the whole text is written). See ChatView.h for threads.
#include "ChatView.h"

namespace
{
/** The sizes of the size chooser, in row order. */
struct FontSizeRow
{
    const char* text;
    int offset;
};
constexpr FontSizeRow fontSizeRows[] = { { NEEDS_TRANS ("Tiny"), -3 }, { NEEDS_TRANS ("Small"), -1 },
                                         { NEEDS_TRANS ("Normal"), 0 }, { NEEDS_TRANS ("Large"), 2 },
                                         { NEEDS_TRANS ("Huge"), 4 } };
} // namespace

//==============================================================================
void ChatView::showMenu()
{
    auto* parent = chooserParent();
    const auto area = parent->getLocalArea (this, menuButton->getBounds());
    const int maxHeight = parent->getHeight() - 30;

    juce::Array<GenericItemChooserItem> items;
    items.add (GenericItemChooserItem (TRANS ("Save Chat...")));
    items.add (GenericItemChooserItem (TRANS ("Clear Chat")));
    items.add (GenericItemChooserItem (processor.getChatUseFixedWidthFont() ? TRANS ("Use Variable Width Font")
                                                                            : TRANS ("Use Fixed Width Font"),
                                       {}, nullptr, true));
    items.add (GenericItemChooserItem (TRANS ("Font Size...")));

    juce::Component::SafePointer<ChatView> self (this);
    launchChooser (items, area, parent, [self, area, maxHeight] (GenericItemChooser*, int row)
    {
        auto* view = self.getComponent();
        if (view == nullptr)
            return;

        switch (row)
        {
            case 0:
                view->showSaveChat();
                break;
            case 1:
            {
                juce::Array<GenericItemChooserItem> confirm;
                confirm.add (GenericItemChooserItem (TRANS ("Confirm Clear Chat")));
                view->launchChooser (confirm, area, view->chooserParent(), [self] (GenericItemChooser*, int)
                {
                    if (auto* v = self.getComponent())
                        v->clearChat();
                }, -1, maxHeight);
                break;
            }
            case 2:
            {
                const bool fixed = ! view->processor.getChatUseFixedWidthFont();
                view->processor.setChatUseFixedWidthFont (fixed);
                view->messageEntry.setFont (fixed ? view->fixedEntryFont : view->entryFont);
                view->fullRerender();
                break;
            }
            case 3:
                view->showFontSizeChooser (area, maxHeight);
                break;
            default:
                break;
        }
    }, -1, maxHeight);
}

void ChatView::showFontSizeChooser (juce::Rectangle<int> area, int maxHeight)
{
    juce::Array<GenericItemChooserItem> items;
    int selected = -1;
    const int current = processor.getChatFontSizeOffset();
    for (const auto& row : fontSizeRows)
    {
        if (row.offset == current)
            selected = items.size();
        items.add (GenericItemChooserItem (TRANS (row.text), {}, std::make_shared<FontSizeItemData> (row.offset)));
    }

    juce::Component::SafePointer<ChatView> self (this);
    launchChooser (items, area, chooserParent(), [self, items] (GenericItemChooser*, int row)
    {
        auto* view = self.getComponent();
        if (view == nullptr)
            return;
        const auto* data = juce::isPositiveAndBelow (row, items.size())
                               ? dynamic_cast<const FontSizeItemData*> (items[row].userData.get())
                               : nullptr;
        view->processor.setChatFontSizeOffset (data != nullptr ? data->offset : 0);
        view->updateFontSizes();
        view->fullRerender();
    }, selected, maxHeight);
}

void ChatView::clearChat()
{
    processor.clearAllChatEvents();   // public, private and status lines alike

    // ALL first, then the private tabs from the last one: none of the removals moves the
    // selection, so nothing is rendered from stale tab positions.
    chatTabs->setCurrentTabIndex (0);
    for (int i = chatTabs->getNumTabs(); --i >= 1;)
        chatTabs->removeTab (i);
    updatePrivateChatMap();

    // Selecting ALL may have rendered what arrived just after the clear; the transcript and
    // its bookkeeping start again here, and the next refresh takes in whatever the engine
    // numbered since the clear.
    chatTextEditor.clear();   // with its undo history
    linkRanges.clear();
    lastRenderTime = 0.0;
    lastMessageTime = 0.0;
    lastSeenTime = 0.0;
    lastSender.clear();
    privateLastShown.clear();
    numProcessedEvents = processor.getChatEventCounts().firstNumber;
    lastAllTabIndex = 0;
}

//==============================================================================
juce::File ChatView::proposedTranscriptFile (const juce::File& folder, const juce::Time& localTime)
{
    const auto stem = "QuorvaneChat_" + localTime.formatted ("%Y-%m-%d_%H.%M.%S");
    auto file = folder.getChildFile (stem + ".txt");
    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (stem + "(" + juce::String (n) + ").txt");
    return file;
}

juce::String ChatView::transcriptFileText (const juce::String& transcript)
{
    // Line breaks that arrived as CRLF are not doubled.
    return transcript.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

bool ChatView::writeTranscript (const juce::File& target, const juce::String& transcript)
{
    const juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return false;   // the temporary file goes with temp
        const auto text = transcriptFileText (transcript);
        written = out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());   // UTF-8, no byte-order mark
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    return written && temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
void ChatView::showSaveChat()
{
    const auto proposed = proposedTranscriptFile (documentsFolder(), wallClockNow());

    juce::Component::SafePointer<ChatView> self (this);
    auto done = [self] (const juce::Array<juce::URL>& results)
    {
        auto* view = self.getComponent();
        if (view == nullptr)
            return;
        if (! results.isEmpty() && results[0].isLocalFile())
        {
            const auto target = results[0].getLocalFile();
            if (! writeTranscript (target, view->chatTextEditor.getText()))
                view->showAlert (TRANS ("Error while saving"), TRANS ("Couldn't write to the specified file!"));
        }
        view->fileChooser.reset();
    };

    if (launchSaveDialog)
        launchSaveDialog (proposed, std::move (done));
    else
        openSaveDialog (proposed, std::move (done));
}

void ChatView::openSaveDialog (const juce::File& proposed, std::function<void (const juce::Array<juce::URL>&)> done)
{
    // The framework's chooser on Linux asks before overwriting only with warnAboutOverwriting.
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::doNotClearFileNameOnRootChange
                      | juce::FileBrowserComponent::warnAboutOverwriting;

    fileChooser = std::make_unique<juce::FileChooser> (TRANS ("Choose a location and name to store the setup"), proposed,
                                                       "*.txt", true, false, getTopLevelComponent());
    juce::Component::SafePointer<ChatView> self (this);
    fileChooser->launchAsync (flags, [self, done] (const juce::FileChooser& chooser)
    {
        if (self.getComponent() == nullptr)
            return;
        const auto results = chooser.getURLResults();   // a copy: done releases the chooser
        done (results);
    });
}
