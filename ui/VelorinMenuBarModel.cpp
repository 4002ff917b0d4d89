/*
 * Builds the menus from a table of command numbers, one row for each menu. getMenuForIndex walks
 * the row it is asked for and turns each number into a separator, a submenu or a command item.
 * Rows and the names from getMenuBarNames are matched by position alone, so a menu added, moved or
 * removed in one must change in the other too.
 */
#include "VelorinMenuBarModel.h"

#include "VelorinPluginEditor.h"

#include <iterator>
#include <vector>

namespace
{
/** A menu's command items; 0 is a separator, -1 the recent setups, -2 the application's Quit
    after a separator (where the application has registered it). */
constexpr int separator = 0, recentSetups = -1, quitItem = -2;

const std::vector<int>& menuCommands (int index)
{
    static const std::vector<int> menus[] = {
        { 12, 6, 10, separator, 5, separator, 15, recentSetups, separator, 16, separator, 11, quitItem },   // File
        { 7, 8, separator, 1, 2, separator, 27, 32 },                                                // Connect
        { 28, 29, 31 },                                                                              // Group
        { 3, 19, 4, separator, 13, separator, 26 },                                                  // Transport
        { 17, 18, 25 },                                                                              // View
    };
    static const std::vector<int> none;
    // Indices 0 to 4 pick a row; -1 or 5 gets the empty list, so the caller builds an empty menu
    // and the table is not read past its end.
    return juce::isPositiveAndBelow (index, (int) std::size (menus)) ? menus[index] : none;
}
} // namespace

juce::StringArray VelorinMenuBarModel::getMenuBarNames()
{
    return { TRANS ("File"), TRANS ("Connect"), TRANS ("Group"), TRANS ("Transport"), TRANS ("View") };
}

juce::PopupMenu VelorinMenuBarModel::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    for (const int command : menuCommands (topLevelMenuIndex))
    {
        if (command == separator)
            menu.addSeparator();
        else if (command == quitItem)
        {
            // The application's own command, as Ctrl+Q runs it: it asks first while in a group.
            if (window->commandManager.getCommandForID (juce::StandardApplicationCommandIDs::quit) != nullptr)
            {
                menu.addSeparator();
                menu.addCommandItem (&window->commandManager, juce::StandardApplicationCommandIDs::quit);
            }
        }
        else if (command == recentSetups)
        {
            juce::PopupMenu recents;
            populateRecentSetupsMenu (recents);
            // Counted before the move, which may leave recents without its items. With no files
            // the submenu still shows, but disabled.
            const bool any = recents.getNumItems() > 0;
            menu.addSubMenu (TRANS ("Load Recent Setup"), std::move (recents), any);
        }
        else
            menu.addCommandItem (&window->commandManager, command);
    }

    return menu;
}

void VelorinMenuBarModel::populateRecentSetupsMenu (juce::PopupMenu& menu)
{
    auto* list = window->recentSetupFilesHook ? window->recentSetupFilesHook() : nullptr;

    if (list == nullptr)
        return;

    // The item's action runs later, when the user picks it; this pointer reads as null if the
    // window has gone by then.
    juce::Component::SafePointer<VelorinAudioProcessorEditor> owner (window);

    // Backwards, so that the last entry comes first in the menu and removing one shifts only
    // entries already visited: with three entries and the middle one gone, 2 is added, 1 is
    // removed and 0 still has its index.
    for (int i = list->size(); --i >= 0;)
    {
        const auto path = (*list)[i];
        // A path that is not absolute becomes an empty File, which fails the existence test below
        // and drops out of the list like a deleted file.
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

        if (! file.existsAsFile())
        {
            list->remove (i);
            continue;
        }

        menu.addItem (file.getFileNameWithoutExtension(), [owner, file]
        {
            if (auto* w = owner.getComponent())
                w->loadSettingsFromFile (file);
        });
    }
}
