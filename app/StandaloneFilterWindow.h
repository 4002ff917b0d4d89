// StandaloneFilterWindow: the application's top-level window. It owns the standalone holder
// (engine, audio device, player) and a content component that shows the engine's editor (the
// main window), hands that editor the host hooks only the application can fill, and keeps the
// window sized to it. Each main window it builds (the first, and the one after a reset) also
// gets the application object's five hooks, and the window takes its size limits. The window uses the system's title bar, remembers its bounds in the
// settings ("windowX", "windowY", "windowW", "windowH") and turns its close button into a quit
// request. Its options menu (audio settings dialog, reset to the default state) hangs on a
// button that the native title bar leaves without height.
//
// Threads: message thread only. The audio thread keeps running throughout: the engine is
// detached from the player before the content, the editor or the engine go.
#pragma once

#include "StandalonePluginHolder.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce
{

class StandaloneFilterWindow : public DocumentWindow,
                               public Button::Listener,
                               public Timer
{
public:
    using PluginInOuts = StandalonePluginHolder::PluginInOuts;

    /** Builds the holder for the window. The default makes the application's holder on the
        given settings; tests hand in a holder of their own making. */
    using HolderFactory = std::function<std::unique_ptr<StandalonePluginHolder> (PropertySet* settings)>;

    StandaloneFilterWindow (const String& title,
                            Colour backgroundColour,
                            PropertySet* settingsToUse,
                            bool takeOwnershipOfSettings,
                            const String& preferredDefaultDeviceName = String(),
                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const Array<PluginInOuts>& constrainToConfiguration = {},
                            bool autoOpenMidiDevices = false,
                            HolderFactory holderFactory = nullptr);
    ~StandaloneFilterWindow() override;

    /** Puts the window's position and size into the settings (not yet to disk). */
    void saveWindowBounds();

    StandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }
    AudioProcessor* getAudioProcessor() const noexcept;
    AudioDeviceManager& getDeviceManager() const noexcept;

    /** Options menu item 4: a new engine with its constructor defaults and a new editor. */
    void resetToDefaultState();

    void closeButtonPressed() override;
    void resized() override;
    void buttonClicked (Button*) override;
    void timerCallback() override {}

    /** Receives the options menu's result; `window` is null once the window has gone. */
    static void menuCallback (int result, StandaloneFilterWindow* window);

    /** Places the window from the settings' window keys (-100 or absent: unknown). */
    void placeFromSettings (PropertySet* settings);

    /** What the close button asks for after saving the engine state; by default the
        application's quit request (which may ask for confirmation and keep running). */
    std::function<void()> onQuitRequested;

    class MainContentComponent;

private:
    void setContent();

    TextButton optionsButton;
    std::unique_ptr<StandalonePluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

/** The window's content: the main window, and a strip above it while the input is muted to
    avoid a feedback loop (never in this system, where nothing sets the holder's
    potentialFeedbackLoop). */
class StandaloneFilterWindow::MainContentComponent : public Component,
                                                     private Value::Listener,
                                                     private Button::Listener,
                                                     private ComponentListener
{
public:
    explicit MainContentComponent (StandaloneFilterWindow& filterWindow);
    ~MainContentComponent() override;

    void resized() override;

    AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    bool isNotificationShown() const noexcept { return shouldShowNotification; }

    class NotificationArea;

private:
    void valueChanged (Value&) override;
    void buttonClicked (Button*) override;
    void componentMovedOrResized (Component&, bool wasMoved, bool wasResized) override;
    void handleMovedOrResized();
    void installHostHooks();

    static constexpr int notificationHeight = 60;

    StandaloneFilterWindow& owner;
    std::unique_ptr<NotificationArea> notification;
    std::unique_ptr<AudioProcessorEditor> editor;
    bool shouldShowNotification = false;
    bool listensToMuteOption = false;
    int marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

class StandaloneFilterWindow::MainContentComponent::NotificationArea : public Component
{
public:
    explicit NotificationArea (Button::Listener* settingsButtonListener);
    ~NotificationArea() override = default;

    void paint (Graphics& g) override;
    void resized() override;

private:
    Label notification;
    TextButton unmuteButton;
};

} // namespace juce
