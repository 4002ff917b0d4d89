// ChatViewBase: what the main window uses of the chat panel and of the options panel: the
// chat's refresh, its message entry and its two times (newest message, last seen), and the
// options panel with the application's option values and the callbacks the window gives it.
// The options and chat views implement it; until they exist, the window gets an inert
// placeholder from its neighbour factory.
//
// Threads: message thread only.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ChatViewBase : public juce::Component
{
public:
    ChatViewBase() = default;
    ~ChatViewBase() override = default;

    /** The settings panel, made by the main window on first use. */
    class OptionsViewBase : public juce::Component
    {
    public:
        /** The application's option values (empty in the plug-in): override sample rate,
            check for new version, allow Bluetooth input. */
        std::function<juce::Value*()> getSampleRateOverrideValue, getCheckForNewVersionValue,
            getAllowBluetoothInputValue;
        /** Called by the panel: slider snap changed; language chosen (its result is whether
            the language was taken); save; key-shortcut option changed. */
        std::function<void()> sliderSnapChanged;
        std::function<bool (const juce::String&)> languageChosen;
        std::function<void()> saveSettings;
        std::function<void()> keyShortcutsChanged;

        /** Loads the controls from the engine. */
        virtual void updateState (bool ignoreBounds) = 0;
        /** The height the panel's layout wants. */
        virtual int getPreferredHeight() const = 0;
    };

    /** When the newest message was taken in, and when the panel was last seen with everything
        rendered (seconds); the window lights the chat button while the first is later. */
    double lastMessageTime = 0.0;
    double lastSeenTime = 0.0;

    /** Renders the chat events added to the engine's list since the last call. */
    virtual void refreshMessages() = 0;
    /** The single-line message entry; focused whenever the window shows the panel. */
    virtual juce::TextEditor& getMessageEntry() = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChatViewBase)
};
