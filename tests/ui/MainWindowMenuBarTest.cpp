// The application's menu bar in the main window, on the X server: a click on "File" opens it,
// the five menus and their command items, greying in and out of a group and with and without a
// file, the recent setups newest first (missing files and folders leave the application's list),
// no keys while shortcuts are off, the menu commands opening their menus, and no menu bar in
// the plug-in.
#include "VelorinPluginEditor.h"

#include "as_plugin.h"
#include "focused_main_window.h"

#include <gtest/gtest.h>

namespace {

/** The open menu window's item texts, separators left out; empty when no menu is open. */
juce::StringArray openMenuItems()
{
    // The first showing desktop component named "menu" is the one reported, so with two menu
    // windows open the other would not be seen. Tests therefore close a menu before they open the
    // next.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        if (c == nullptr || c->getName() != "menu" || ! c->isShowing())
            continue;
        juce::StringArray texts;
        // The texts come from the accessibility titles of the menu window's children; a child
        // without a handler or with an empty title adds nothing.
        for (auto* item : c->getChildren())
            if (auto* handler = item->getAccessibilityHandler())
                if (handler->getTitle().isNotEmpty())
                    texts.add (handler->getTitle());
        return texts;
    }
    return {};
}

// Pumps messages for up to three seconds until the open menu starts with this text. StringArray
// gives an empty string for an index out of range, so a menu that is not open yet compares unequal
// and the wait goes on.
bool menuOpenWithFirst (const juce::String& first)
{
    return pumpUntil ([&first] { return openMenuItems()[0] == first; }, 3000);
}

// Dismissing does not take the windows down at once, so messages are pumped until no menu shows;
// otherwise the next look at the desktop could find the old one.
void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return openMenuItems().isEmpty(); }, 3000);
}

/** A menu's entries: a command's identifier, 0 for a separator, -1 for a submenu. */
std::vector<int> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<int> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The separator test comes first, then the submenu test, so only a plain item gives its
        // identifier. In File, the recent setups show up as the single -1.
        entries.push_back (item.isSeparator ? 0 : item.subMenu != nullptr ? -1 : item.itemID);
    }
    return entries;
}

struct MainWindowMenuBar : FocusedMainWindow
{
    // The window gets a pointer to this list, not a copy, so a test sees what building the menu or
    // loading a setup does to it. The newest entry is last.
    juce::StringArray recents;

    void SetUp() override
    {
        FocusedMainWindow::SetUp();
        window->recentSetupFilesHook = [this] { return &recents; };
    }

    void TearDown() override
    {
        // An open menu belongs to the window, so it is closed before the base fixture takes its
        // turn.
        closeMenus();
        FocusedMainWindow::TearDown();
    }

    // Asks the model again at each call, so a menu shows the state at that moment; one fetched
    // before a change must be fetched again.
    juce::PopupMenu menu (int index) { return window->menuBarModel->getMenuForIndex (index, {}); }

    /** Whether the command's item of the menu is enabled; fails when the menu lacks it. */
    bool enabled (int index, int command)
    {
        // Kept in a local because the iterator refers to the menu's items; iterating over the
        // temporary would leave it dangling.
        const auto built = menu (index);
        for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
            if (it.getItem().itemID == command)
                return it.getItem().isEnabled;
        ADD_FAILURE() << "menu " << index << " has no command " << command;
        return false;
    }

    // Finds the first item with a submenu. The pointer leads into the menu passed in, so the
    // caller must keep that menu alive while using the result.
    const juce::PopupMenu::Item* recentSetupsItem (const juce::PopupMenu& file)
    {
        for (juce::PopupMenu::MenuItemIterator it (file); it.next();)
            if (it.getItem().subMenu != nullptr)
                return &it.getItem();
        return nullptr;
    }

    // Copies the texts out, so unlike the item pointer the result may outlive a temporary menu. A
    // menu without a submenu gives an empty array.
    juce::StringArray recentTexts (const juce::PopupMenu& file)
    {
        juce::StringArray texts;
        if (auto* item = recentSetupsItem (file))
            for (juce::PopupMenu::MenuItemIterator it (*item->subMenu); it.next();)
                texts.add (it.getItem().text);
        return texts;
    }
};

TEST_F (MainWindowMenuBar, AClickOnFileOpensItAndTheBarHoldsFiveMenusOfCommands)
{
    auto& w = *window;
    ASSERT_NE (w.menuBarModel, nullptr);
    ASSERT_NE (w.menuBarComponent, nullptr);
    EXPECT_EQ (w.menuBarComponent->getBounds(),
               juce::Rectangle<int> (0, 0, w.getWidth(), w.getLookAndFeel().getDefaultMenuBarHeight()));
    EXPECT_GE (w.getLocalArea (w.titleLabel.get(), w.titleLabel->getLocalBounds()).getY(), w.menuBarComponent->getBottom())
        << "the layout leaves the bar its height";
    EXPECT_EQ (w.menuBarModel->getMenuBarNames(), juce::StringArray ("File", "Connect", "Group", "Transport", "View"));

    const std::vector<int> expected[] = {
        { 12, 6, 10, 0, 5, 0, 15, -1, 0, 16, 0, 11 },
        { 7, 8, 0, 1, 2, 0, 27, 32 },
        { 28, 29, 31 },
        { 3, 19, 4, 0, 13, 0, 26 },
        { 17, 18, 25 },
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (entriesOf (menu (i)), expected[i]) << "menu " << i;
    // One index past the last menu gives an empty menu.
    EXPECT_TRUE (entriesOf (menu (5)).empty());

    // The real pointer on "File".
    ASSERT_TRUE (x11_input::click (*w.menuBarComponent, { 12, w.menuBarComponent->getHeight() / 2 }));
    ASSERT_TRUE (menuOpenWithFirst ("Open Audio File...")) << openMenuItems().joinIntoString (", ");
    const auto items = openMenuItems();
    EXPECT_EQ (items[items.size() - 1], "Show Options") << "without the application object (which owns Quit) Show Options ends File";
    EXPECT_TRUE (items.contains ("Load Recent Setup"));
    closeMenus();
}

TEST_F (MainWindowMenuBar, ItemsGreyOutOfAGroupAndWithoutAFile)
{
    auto& w = *window;
    struct Item { int menu, command; bool inGroup, withFile; };
    // Enabled when: in a group / with a file (true), or out of one (false for inGroup means
    // enabled only out of a group); commands of neither kind are always on.
    const Item groupItems[] = { { 1, 8, true, false }, { 2, 28, true, false }, { 2, 29, true, false },
                                { 2, 31, true, false }, { 1, 32, true, false } };
    const Item fileItems[] = { { 0, 6, false, true }, { 0, 10, false, true }, { 0, 5, false, true },
                               { 3, 3, false, true }, { 3, 19, false, true }, { 3, 4, false, true } };

    for (const bool inGroup : { false, true })
        for (const bool withFile : { false, true })
        {
            SCOPED_TRACE (juce::String (inGroup ? "in a group" : "out of a group") + (withFile ? ", a file" : ", no file"));
            // The window's fields are set directly, so no server or audio file is needed; the
            // menus fetched below read them.
            w.connectedToServer = inGroup;
            w.currentGroupName = inGroup ? "band" : "";
            w.currentFileUrl = withFile ? juce::URL (home.dir.getChildFile ("take.wav")) : juce::URL();

            for (const auto& i : groupItems)
                EXPECT_EQ (enabled (i.menu, i.command), inGroup) << i.command;
            for (const auto& i : fileItems)
                EXPECT_EQ (enabled (i.menu, i.command), withFile) << i.command;
            EXPECT_EQ (enabled (1, 7), ! inGroup) << "Connect";
            for (const int always : { 12, 15, 16, 11 })
                EXPECT_TRUE (enabled (0, always)) << always;
        }
    w.currentFileUrl = juce::URL();
}

TEST_F (MainWindowMenuBar, RecentSetupsNewestFirstAndMissingOnesLeaveTheList)
{
    const auto folder = home.dir.getChildFile ("setups");
    ASSERT_TRUE (folder.createDirectory());
    const auto a = folder.getChildFile ("a.velorin"), b = folder.getChildFile ("b.velorin"), c = folder.getChildFile ("c.velorin");
    for (const auto& f : { a, b, c })
        ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES/>"));

    const auto empty = menu (0);
    ASSERT_NE (recentSetupsItem (empty), nullptr);
    EXPECT_FALSE (recentSetupsItem (empty)->isEnabled) << "no recent setups: the submenu is greyed";

    // Stored oldest first and shown reversed: a, b, c in the list becomes c, b, a in the menu.
    recents = { a.getFullPathName(), b.getFullPathName(), c.getFullPathName() };
    EXPECT_EQ (recentTexts (menu (0)), juce::StringArray ("c", "b", "a"));
    const auto listed = menu (0);
    EXPECT_TRUE (recentSetupsItem (listed)->isEnabled);
    EXPECT_EQ (recents.size(), 3);

    ASSERT_TRUE (b.deleteFile());
    // With both inserts the list is folder, a, empty, b, c, where b no longer exists. Building the
    // menu prunes it to a, c and shows c, a.
    recents.insert (0, folder.getFullPathName());
    recents.insert (2, "");
    EXPECT_EQ (recentTexts (menu (0)), juce::StringArray ("c", "a"));
    EXPECT_EQ (recents, juce::StringArray (a.getFullPathName(), c.getFullPathName())) << "the folder, the empty entry and b left";

    // An item loads its setup: it becomes the newest.
    juce::AudioDeviceManager devices;
    // The hook refers to a local device manager, so it must be cleared before this test ends.
    window->deviceManagerHook = [&devices] { return &devices; };
    const auto file = menu (0);
    auto* sub = recentSetupsItem (file)->subMenu.get();
    juce::PopupMenu::MenuItemIterator it (*sub);
    // The first step reaches "c", the newest, and the second reaches "a", the older one.
    ASSERT_TRUE (it.next() && it.next());
    ASSERT_EQ (it.getItem().text, "a");
    // Called directly, as choosing the item would do. The list goes from a, c to c, a even though
    // the bare setup file ends in an error message.
    it.getItem().action();
    EXPECT_EQ (recents, juce::StringArray (c.getFullPathName(), a.getFullPathName()));
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();   // its "Invalid setup!"
    pumpMessages (50);
    window->deviceManagerHook = nullptr;
}

TEST_F (MainWindowMenuBar, NoKeysWhileShortcutsAreOff)
{
    auto& w = *window;
    const auto keysOfMenus = [this]
    {
        int keys = 0;
        for (int i = 0; i < 5; ++i)
        {
            const auto built = menu (i);
            // Counts the key presses mapped to each item's command; entries without a positive
            // identifier are passed over.
            for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
                if (it.getItem().itemID > 0)
                    keys += window->commandManager.getKeyMappings()->getKeyPressesAssignedToCommand (it.getItem().itemID).size();
        }
        return keys;
    };
    // The five menus hold 24 command items, so more than 25 keys means some commands have several.
    EXPECT_GT (keysOfMenus(), 25) << "every item shows its key";

    engine->setDisableKeyShortcuts (true);
    // The option is stored in the engine; this call makes the window apply it to its key mappings,
    // here and when it is switched back below.
    w.updateUseKeybindings();
    EXPECT_EQ (keysOfMenus(), 0);
    EXPECT_TRUE (enabled (4, 17)) << "the items still work";

    // Opened for real, no item shows a key.
    ASSERT_TRUE (w.invokeDirectly (20, false));
    ASSERT_TRUE (menuOpenWithFirst ("Open Audio File..."));
    closeMenus();
    engine->setDisableKeyShortcuts (false);
    w.updateUseKeybindings();
}

TEST_F (MainWindowMenuBar, TheMenuCommandsOpenTheirMenus)
{
    struct Case { int command; const char* first; };
    // The identifiers do not follow the bar's order: 23 opens the bar's second menu, while 21
    // opens the one starting with "Play/Pause".
    const Case cases[] = { { 20, "Open Audio File..." }, { 21, "Play/Pause" }, { 22, "Show/Hide Chat" },
                           { 23, "Connect" }, { 24, "Copy Group Link" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        ASSERT_TRUE (window->invokeDirectly (c.command, false));
        EXPECT_TRUE (menuOpenWithFirst (c.first)) << openMenuItems().joinIntoString (", ");
        closeMenus();
    }
}

TEST (MainWindowMenuBarInThePlugIn, HasNone)
{
    closeMenus();   // none left over from elsewhere
    TempHome home;
    AsPlugin plugin;
    auto engine = makeEngine (Deliverable::plugin, home.supportDir());
    auto window = std::make_unique<VelorinAudioProcessorEditor> (*engine, std::make_shared<RecordingNeighbourFactory>());
    EXPECT_EQ (window->menuBarModel, nullptr);
    EXPECT_EQ (window->menuBarComponent, nullptr);
    // The commands are still handled and report success without a menu bar; they just open
    // nothing.
    for (const int command : { 20, 21, 22, 23, 24 })
        EXPECT_TRUE (window->invokeDirectly (command, false));
    // Gives a menu that opens late time to appear, so that finding none means something.
    pumpMessages (100);
    EXPECT_TRUE (openMenuItems().isEmpty()) << openMenuItems().joinIntoString (", ");
    // The window refers to the engine, so it goes first, and the messages it leaves are pumped
    // while the engine still exists.
    window.reset();
    pumpMessages (20);
}

} // namespace
