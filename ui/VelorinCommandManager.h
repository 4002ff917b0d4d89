// VelorinCommandManager: the main window's command manager. Every command it is asked about
// goes first to its owning window, whichever component has the keyboard focus; the window
// passes on what it does not list (the application's own commands, such as quitting). It owns
// the key-mapping set that turns key presses into commands.
//
// Threads: message thread only.
// Owner: the main window, which holds it by value and is its owner for its whole life.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelorinAudioProcessorEditor;

class VelorinCommandManager : public juce::ApplicationCommandManager
{
public:
    explicit VelorinCommandManager (VelorinAudioProcessorEditor* ownerWindow) : owner (ownerWindow) {}

    /** The owning window for every command; nothing without one. */
    juce::ApplicationCommandTarget* getFirstCommandTarget (juce::CommandID) override;

    VelorinAudioProcessorEditor* owner = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelorinCommandManager)
};
