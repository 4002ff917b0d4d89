// SoundboardEditView: the small dialog that asks for a soundboard's name.
#pragma once

#include "Soundboard.h"
#include "TeskTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Asks for a soundboard's name in a call-out box: create mode (no soundboard: a new one or a
    duplicate) or rename mode (the soundboard's name to start from). An empty or all-space name
    is refused (the field turns 0xCC911707); an accepted one, trimmed, goes to the callback,
    then the enclosing call-out box is told to close. Cancel and Escape close it without a
    callback.

    Threads: message thread only. Owner: the call-out box that shows it. */
class SoundboardEditView : public juce::Component
{
public:
    /** The callback receives the accepted name (never empty); the board is null for create mode. */
    SoundboardEditView (std::function<void (const juce::String&)> nameCallback, const Soundboard* soundboard);
    ~SoundboardEditView() override;

    /** Checks the name, hands it to the callback and closes the enclosing call-out box. */
    void submitDialog();

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isRenameMode() const noexcept { return renameMode; }
    const juce::String& getName() const noexcept { return name; }
    juce::TextEditor& getNameInput() noexcept { return nameInput; }

private:
    bool renameMode = false;
    juce::String name;
    std::function<void (const juce::String&)> callback;
    juce::FlexBox mainBox, nameColumn, buttonRow;
    juce::Label messageLabel;
    juce::TextEditor nameInput;
    TeskTextButton mainButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundboardEditView)
};
