// The chat panel's menu on a device-less engine with fixed clocks: the transcript file (its
// text, its bytes, its proposed names, a write that fails), the save dialog's overwrite
// question, clearing the chat, the font width and the font size chooser.
#include "ChatView.h"
#include "ChatViewTestSupport.h"

#include "EngineTestSupport.h"
#include "TeskLookAndFeel.h"
#include "message_pump.h"
#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <utility>

namespace
{
/** A chooser the panel opened: its rows, the preselected row and the callback of a choice. */
struct OpenedChooser
{
    juce::Array<GenericItemChooserItem> items;
    std::function<void (GenericItemChooser*, int)> choose;
    // A start value that is neither a row index nor the -1 the chat menu passes for no
    // preselection, so a selection that was never filled in cannot satisfy a check.
    int selected = -2;
};

juce::StringArray namesOf (const OpenedChooser& c)
{
    juce::StringArray names;
    for (const auto& item : c.items)
        names.add (item.name);
    return names;
}

using chat_test::event;

/** The panel on an engine without devices, its clocks fixed at 15:07:09 on 28 Dec 2026 (time
    stamps "3:07pm"), its choosers, save dialog and alerts kept for the test, and its documents
    folder a fresh temporary one. */
struct ChatMenu : ::testing::Test
{
    // Declared before the engine, which takes its support folder from it: members are built in
    // this order and destroyed in the reverse one.
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    OvoServerConnectionInfo info;
    std::unique_ptr<ChatView> view;
    std::vector<OpenedChooser> choosers;
    juce::File documents = makeUniqueTempFolder ("quorvane-chat-docs");
    // Months count from zero here, so 11 is December; the last argument makes it local time.
    const juce::Time clock { 2026, 11, 28, 15, 7, 9, 0, true };
    // Apart from the wall clock, and moved on by hand. The panel's hook reads it at each call, so
    // a change counts at once.
    double seconds = 1000.0;
    std::vector<juce::File> proposals;
    // The result callback of the last dialog asked for. Tests take it out with std::exchange, so a
    // leftover one cannot pass for a new request.
    std::function<void (const juce::Array<juce::URL>&)> saveDone;
    juce::StringArray alerts;

    void SetUp() override
    {
        info.userName = "me";
        info.groupName = "g";
        makeView();
    }

    void TearDown() override
    {
        // The panel goes first, while the engine it was built on and the fixture members its hooks
        // refer to still exist.
        view.reset();
        documents.deleteRecursively();
    }

    void makeView()
    {
        // Assigning the new panel alone would build it before the old one is destroyed; this keeps
        // two panels from sharing the engine.
        view.reset();
        view = std::make_unique<ChatView> (*engine, info);
        view->secondsNow = [this] { return seconds; };
        view->wallClockNow = [this] { return clock; };
        view->documentsFolder = [this] { return documents; };
        // Records the request and returns at once. Nothing is chosen until a test calls the stored
        // callback with a row number.
        view->launchChooser = [this] (const juce::Array<GenericItemChooserItem>& items, juce::Rectangle<int>,
                                      juce::Component*, std::function<void (GenericItemChooser*, int)> callback,
                                      int selected, int) {
            choosers.push_back ({ items, std::move (callback), selected });
        };
        view->launchSaveDialog = [this] (const juce::File& proposed, std::function<void (const juce::Array<juce::URL>&)> done) {
            proposals.push_back (proposed);
            saveDone = std::move (done);
        };
        view->showAlert = [this] (const juce::String& title, const juce::String& message) {
            alerts.add (title + ": " + message);
        };
        // Comes after the hooks are set, so this rendering can only see the fixed clocks.
        view->fullRerender();
        view->setSize (400, 600);
    }

    // Puts the event straight into the engine, so a message from a peer needs no connection, then
    // has the panel pick it up.
    void add (int type, const juce::String& from, const juce::String& targets, const juce::String& text)
    {
        engine->addChatEvent (event (type, from, targets, text));
        view->refreshMessages();
    }

    /** Opens the chat menu and chooses the row; the chooser it opened. */
    OpenedChooser menuRow (int row)
    {
        view->showMenu();
        // A copy, because the choice below may open another chooser: that grows the vector and
        // would leave a reference to its element dangling.
        auto menu = choosers.back();
        menu.choose (nullptr, row);
        return menu;
    }

    /** Saves through the menu to the file (the dialog's only result). */
    void saveTo (const juce::File& target)
    {
        menuRow (0);
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_TRUE (saveDone != nullptr);
        // Emptied before the call, so the check above proves for the next save that a new dialog
        // was really asked for.
        auto done = std::exchange (saveDone, nullptr);
        done ({ juce::URL (target) });
    }

    // The text shown for the selected tab, with bare line feeds; only the saved file has CR LF.
    juce::String transcript() { return view->chatTextEditor.getText(); }
};

/** The file's bytes, exactly. */
std::string bytesOf (const juce::File& f)
{
    // Raw bytes rather than loadFileAsString, which would decode the text and hide a byte-order
    // mark. The string is built with its size, so a zero byte would not cut it short.
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return { (const char*) block.getData(), block.getSize() };
}

std::string utf8 (const juce::String& s) { return s.toStdString(); }
} // namespace

//==============================================================================
// The transcript file

TEST (ChatTranscriptText, EveryLineBreakBecomesCrLfAndNothingElseChanges)
{
    const struct { const char* in; const char* out; } cases[] = {
        { "", "" },
        { "\nme      3:07pm\nhi\n", "\r\nme      3:07pm\r\nhi\r\n" },
        { "one\n\ntwo", "one\r\n\r\ntwo" },
        { "already\r\nsplit\n", "already\r\nsplit\r\n" },   // not doubled
        { "no break", "no break" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ChatView::transcriptFileText (juce::String::fromUTF8 (c.in)), juce::String::fromUTF8 (c.out)) << c.in;
}

TEST (ChatTranscriptWrite, WritesUtf8WithoutByteOrderMarkAndReplacesTheOldFileLeavingNothingBeside)
{
    const auto folder = makeUniqueTempFolder ("quorvane-chat-write");
    const auto target = folder.getChildFile ("chat.txt");
    // Longer than the new text, so writing over the start without cutting the file would leave a
    // visible tail.
    ASSERT_TRUE (target.replaceWithText ("old content that is longer than the new one, by far"));

    // Holds multi-byte characters, so the byte comparison checks the encoding along with the line
    // breaks.
    const auto text = juce::String::fromUTF8 ("\n\xd1\x80\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9      3:07pm\n\xed\x95\x9c\n");
    ASSERT_TRUE (ChatView::writeTranscript (target, text));
    // The text has no carriage return of its own, so this plain replacement gives the same result
    // as the conversion that avoids doubling.
    EXPECT_EQ (bytesOf (target), utf8 (text.replace ("\n", "\r\n")));
    EXPECT_EQ (bytesOf (target).substr (0, 2), "\r\n") << "no byte-order mark";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Searches without ignoreHiddenFiles, so a temporary file with a hidden name, which the count
    // above passes over, would show here.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1) << "no temporary file left";
    folder.deleteRecursively();
}

TEST_F (ChatMenu, SavedFileHoldsTheTranscriptOfTheSelectedTab)
{
    add (VLChatEvent::localStatus, "", "", "joined");
    add (VLChatEvent::remoteMessage, "bob", "", "hi all");
    add (VLChatEvent::ownMessage, "me", "", "hello\nsecond line");
    // Addressed to "me", so it belongs to bob's tab and must be absent from the file saved on ALL.
    add (VLChatEvent::remoteMessage, "bob", "me", "psst");

    const auto onAll = documents.getChildFile ("all.txt");
    saveTo (onAll);
    // Each entry is an empty line, a header with the time after six spaces, and the text. The
    // break inside the own message is converted like the others.
    EXPECT_EQ (bytesOf (onAll), utf8 ("\r\n==  joined      3:07pm\r\n"
                                      "\r\nbob      3:07pm\r\nhi all\r\n"
                                      "\r\nme      3:07pm\r\nhello\r\nsecond line\r\n"));
    EXPECT_EQ (view->fileChooser, nullptr);

    view->chatTabs->setCurrentTabIndex (view->chatTabs->getTabNames().indexOf ("bob"));
    const auto onBob = documents.getChildFile ("bob.txt");
    saveTo (onBob);
    // The status line appears in the private tab too, while bob's public "hi all" does not.
    EXPECT_EQ (bytesOf (onBob), utf8 ("\r\n==  joined      3:07pm\r\n\r\nbob      3:07pm\r\npsst\r\n"));
    EXPECT_TRUE (alerts.isEmpty());
}

TEST_F (ChatMenu, ProposedNamesFollowTheClockAndCountUpWhileTaken)
{
    // The pure rule, for a folder with nothing and with the first names taken.
    const auto folder = makeUniqueTempFolder ("quorvane-chat-names");
    EXPECT_EQ (ChatView::proposedTranscriptFile (folder, clock).getFileName(), "QuorvaneChat_2026-12-28_15.07.09.txt");
    // Month 0 is January. The single digits show the padding and the midnight hour the 24-hour
    // form: 0, 4, 3 become 00.04.03.
    const juce::Time morning { 2026, 0, 5, 0, 4, 3, 0, true };
    EXPECT_EQ (ChatView::proposedTranscriptFile (folder, morning).getFileName(), "QuorvaneChat_2026-01-05_00.04.03.txt");
    folder.deleteRecursively();

    // Through the menu: each save in the same second makes the next proposal count up.
    add (VLChatEvent::ownMessage, "me", "", "hi");
    // The first name has no number and counting starts at 2, placed before the extension.
    const juce::StringArray expected { "QuorvaneChat_2026-12-28_15.07.09.txt", "QuorvaneChat_2026-12-28_15.07.09(2).txt",
                                       "QuorvaneChat_2026-12-28_15.07.09(3).txt" };
    for (const auto& name : expected)
    {
        menuRow (0);
        ASSERT_FALSE (proposals.empty());
        EXPECT_EQ (proposals.back().getParentDirectory(), documents);
        EXPECT_EQ (proposals.back().getFileName(), name);
        auto done = std::exchange (saveDone, nullptr);
        // Writing the proposed file is what takes the name; without it the next round would
        // propose the same one again.
        done ({ juce::URL (proposals.back()) });
        EXPECT_TRUE (proposals.back().existsAsFile());
    }
}

TEST_F (ChatMenu, FailedWriteKeepsTheTargetAndShowsTheAlert)
{
    add (VLChatEvent::ownMessage, "me", "", "new words");

    // A target below a plain file: no temporary file can be made beside it.
    const auto plain = documents.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("plain"));
    saveTo (plain.getChildFile ("chat.txt"));
    EXPECT_EQ (alerts, juce::StringArray ("Error while saving: Couldn't write to the specified file!"));
    EXPECT_EQ (plain.loadFileAsString(), "plain");

    // A target that is a folder with something in it: the replacement fails, the folder stays.
    alerts.clear();
    const auto folderTarget = documents.getChildFile ("chat.txt");
    ASSERT_TRUE (folderTarget.createDirectory());
    // The file inside lets the test see that the folder's content survived, not just a folder of
    // that name.
    ASSERT_TRUE (folderTarget.getChildFile ("inside.txt").replaceWithText ("kept"));
    saveTo (folderTarget);
    EXPECT_EQ (alerts.size(), 1);
    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_EQ (folderTarget.getChildFile ("inside.txt").loadFileAsString(), "kept");
    // The two are "plain" and the folder "chat.txt". The search does not go into folders, so
    // inside.txt is not counted.
    EXPECT_EQ (documents.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2)
        << "no temporary file left beside the target";

    // A folder the user cannot write (root writes anyway, so only as another user).
    if (geteuid() != 0)
    {
        alerts.clear();
        const auto locked = documents.getChildFile ("locked");
        const auto target = locked.getChildFile ("chat.txt");
        ASSERT_TRUE (locked.createDirectory());
        ASSERT_TRUE (target.replaceWithText ("old"));
        // Not recursive: only the folder loses its write permission, the old file in it does not.
        // The order matters, since the old file has to be written first.
        ASSERT_TRUE (locked.setReadOnly (true, false));
        saveTo (target);
        // Write permission is given back before the checks, so that TearDown can delete the
        // folder's contents.
        locked.setReadOnly (false, false);
        EXPECT_EQ (alerts.size(), 1);
        EXPECT_EQ (target.loadFileAsString(), "old");
    }

    // No result, or a result that is no local file: nothing written, nothing reported.
    alerts.clear();
    // The empty array stands for a cancelled dialog. Both go directly to the callback, because
    // saveTo passes a local file.
    for (const auto& results : { juce::Array<juce::URL>(), juce::Array<juce::URL> { juce::URL ("https://example.com/c.txt") } })
    {
        menuRow (0);
        auto done = std::exchange (saveDone, nullptr);
        done (results);
    }
    EXPECT_TRUE (alerts.isEmpty());
}

TEST_F (ChatMenu, DefaultSaveDialogAsksBeforeOverwritingAnExistingFile)
{
    // Without the hook the panel opens the real file dialog, which is what this test is about.
    view->launchSaveDialog = nullptr;
    const auto existing = documents.getChildFile ("there.txt");
    ASSERT_TRUE (existing.replaceWithText ("old"));
    bool finished = false;
    view->openSaveDialog (existing, [&finished] (const juce::Array<juce::URL>&) { finished = true; });

    juce::FileChooserDialogBox* dialog = nullptr;
    // The dialog has to be found among the top-level windows, as the test gets no pointer to it;
    // messages are pumped for up to five seconds until it is there.
    ASSERT_TRUE (pumpUntil ([&] {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* d = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                dialog = d;
        return dialog != nullptr;
    }, 5000));
    juce::TextButton* save = nullptr;
    // A std::function, because the lambda calls itself by name to go down through nested
    // components.
    std::function<void (juce::Component&)> findSave = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            // The label is compared through TRANS, so the button is also found when the interface
            // is translated.
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == TRANS ("Save"))
                save = b;
            findSave (*child);
        }
    };
    findSave (*dialog);
    ASSERT_NE (save, nullptr);
    // The click is posted, not carried out here, so its effect shows only while messages are
    // pumped below.
    save->triggerClick();

    bool asked = false;
    pumpUntil ([&] {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) != nullptr)
                asked = true;
        return asked;
    }, 5000);
    EXPECT_TRUE (asked) << "the framework asks before replacing the file";
    // The result callback must wait for the answer to the question, which is still open here.
    EXPECT_FALSE (finished);
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    view->fileChooser.reset();
    // Lets messages left by the cancelling arrive while "finished", which the callback refers to,
    // still exists.
    pumpMessages (100);
    EXPECT_EQ (existing.loadFileAsString(), "old");
}

//==============================================================================
// Clearing, fonts

TEST_F (ChatMenu, ClearChatEndsOnAllAloneWithEverythingEmptyAndBothTimesZero)
{
    add (VLChatEvent::localStatus, "", "", "joined");
    add (VLChatEvent::remoteMessage, "bob", "", "public");
    add (VLChatEvent::remoteMessage, "bob", "me", "private");
    add (VLChatEvent::remoteMessage, "cleo", "me", "another");
    // Clearing starts from a private tab, so ending on ALL is a real change and not just the
    // initial state.
    view->chatTabs->setCurrentTabIndex (view->chatTabs->getTabNames().indexOf ("bob"));
    ASSERT_EQ (view->chatTabs->getNumTabs(), 3);
    // Shows that the time was set before, which gives the zero expected after clearing its
    // meaning.
    ASSERT_GT (view->lastMessageTime, 0.0);
    view->setVisible (true);

    const auto menu = menuRow (1);
    EXPECT_EQ (namesOf (menu), juce::StringArray ({ "Save Chat...", "Clear Chat", "Use Fixed Width Font", "Font Size..." }));
    EXPECT_TRUE (menu.items[2].separator);
    EXPECT_EQ (menu.selected, -1);
    // The menu itself and the confirmation that its row 1 opened.
    ASSERT_EQ (choosers.size(), 2u);
    EXPECT_EQ (namesOf (choosers[1]), juce::StringArray ("Confirm Clear Chat"));
    EXPECT_EQ (engine->getNumberChatEvents(), 4) << "nothing before the confirmation";
    choosers[1].choose (nullptr, 0);

    EXPECT_EQ (view->chatTabs->getTabNames(), juce::StringArray ("ALL"));
    EXPECT_EQ (view->chatTabs->getCurrentTabIndex(), 0);
    EXPECT_TRUE (view->privateChatMap.empty());
    EXPECT_TRUE (view->privateLastShown.empty());
    EXPECT_TRUE (view->linkRanges.empty());
    EXPECT_TRUE (transcript().isEmpty());
    EXPECT_EQ (engine->getNumberChatEvents(), 0);
    EXPECT_EQ (view->lastMessageTime, 0.0);
    EXPECT_EQ (view->lastSeenTime, 0.0);
    EXPECT_EQ (view->lastRenderTime, 0.0);
    EXPECT_TRUE (view->lastSender.isEmpty());

    // A later private message from an earlier partner opens a new tab; a public one shows.
    seconds += 5.0;
    add (VLChatEvent::remoteMessage, "bob", "me", "again");
    EXPECT_EQ (view->chatTabs->getTabNames(), juce::StringArray ({ "ALL", "bob" }));
    add (VLChatEvent::remoteMessage, "cleo", "", "back");
    // The whole text is compared: neither the cleared messages nor bob's new private one may
    // appear on ALL, and cleo's message has its full header.
    EXPECT_EQ (transcript(), "\ncleo      3:07pm\nback\n");
}

TEST_F (ChatMenu, FontSizeChooserPreselectsTheCurrentOffsetAndSetsTheChosenOne)
{
    // The rows stand for the offsets -3, -1, 0, 2 and 4. The steps are uneven, so the row cannot
    // be computed from the offset: -1 is row 1, but 2 is row 3.
    const struct { int offset; int row; } cases[] = { { 2, 3 }, { -3, 0 }, { 4, 4 }, { 0, 2 }, { -1, 1 } };
    for (const auto& c : cases)
    {
        engine->setChatFontSizeOffset (c.offset);
        menuRow (3);
        // The size chooser, opened last; menuRow returns the menu before it. The reference holds
        // because nothing in the rest of the loop body opens a chooser.
        const auto& sizes = choosers.back();
        EXPECT_EQ (namesOf (sizes), juce::StringArray ({ "Tiny", "Small", "Normal", "Large", "Huge" }));
        EXPECT_EQ (sizes.selected, c.row) << "offset " << c.offset;
    }

    add (VLChatEvent::remoteMessage, "bob", "", "sized");
    choosers.back().choose (nullptr, 3);   // "Large"
    EXPECT_EQ (engine->getChatFontSizeOffset(), 2);
    // The offset is added to the base height of 16 before scaling, so "Large" gives 18 times the
    // scale.
    EXPECT_FLOAT_EQ (view->messageFont.getHeight(), (16.0f + 2.0f) * TeskLookAndFeel::fontScale);
    EXPECT_TRUE (transcript().contains ("sized")) << "rendered again";

    // The list has five rows, 0 to 4. The offset was 2 until now, so the 0 below comes from this
    // call.
    choosers.back().choose (nullptr, 7);   // a row without size data
    EXPECT_EQ (engine->getChatFontSizeOffset(), 0);
}

TEST_F (ChatMenu, FontWidthRowFlipsTheEngineOptionAndTheNextMenuSaysTheOther)
{
    add (VLChatEvent::remoteMessage, "bob", "", "old words");
    menuRow (2);
    EXPECT_TRUE (engine->getChatUseFixedWidthFont());
    EXPECT_EQ (view->messageEntry.getFont().getTypefaceName(), view->fixedEntryFont.getTypefaceName());
    EXPECT_TRUE (transcript().contains ("old words"));

    // The returned menu is the one shown before the choice: its row offers the variable width
    // because the fixed font was still on, and choosing it then turns that off.
    const auto next = menuRow (2);
    EXPECT_EQ (next.items[2].name, "Use Variable Width Font");
    EXPECT_FALSE (engine->getChatUseFixedWidthFont());
}

TEST_F (ChatMenu, ChoiceArrivingAfterThePanelWentDoesNothing)
{
    // Three callbacks are collected without being answered: a menu choice, the clear confirmation
    // and a save result. Each would leave a trace if it still acted.
    view->showMenu();
    auto late = choosers.back().choose;
    menuRow (1);
    auto lateConfirm = choosers.back().choose;
    menuRow (0);
    auto lateSave = std::exchange (saveDone, nullptr);
    // One stored event, so that a late clearing would be noticed as a count of 0.
    add (VLChatEvent::remoteMessage, "bob", "", "stays");
    view.reset();
    // Row 2 would flip the font option, the confirmation would clear the engine's chat and the
    // save would create the file; the three checks below match these calls in order.
    late (nullptr, 2);
    lateConfirm (nullptr, 0);
    const auto target = documents.getChildFile ("late.txt");
    lateSave ({ juce::URL (target) });
    EXPECT_FALSE (engine->getChatUseFixedWidthFont());
    EXPECT_EQ (engine->getNumberChatEvents(), 1);
    EXPECT_FALSE (target.exists());
}
