// VelorinMenuBarModel: the application's menu bar of the main window: File, Connect, Group,
// Transport and View, every item a command of the window's command manager (its name, enabled
// state and first key as the manager reports them when the menu is built), plus the recent
// setup files in File's "Load Recent Setup". There is no application menu on this platform:
// File ends with Show Options and, after a separator, the application's Quit (Ctrl+Q, the same
// command as the key; only where the application object has registered it). It watches the
// command manager, so changed commands rebuild the menus.
//
// Threads: message thread. Owner: the main window (application only).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelorinAudioProcessorEditor;

class VelorinMenuBarModel : public juce::MenuBarModel
{
public:
    explicit VelorinMenuBarModel (VelorinAudioProcessorEditor* owner) : window (owner) {}

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    /** Every item acts by itself (a command, or a recent setup's own action). */
    void menuItemSelected (int, int) override {}

    /** The recent setups, newest first, each loading its file; entries that no longer name a
        regular file leave the application's list. */
    void populateRecentSetupsMenu (juce::PopupMenu& menu);

    /** The owning window; never null while the model lives. */
    VelorinAudioProcessorEditor* const window;
};
