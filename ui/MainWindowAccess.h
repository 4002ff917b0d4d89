// MainWindowAccess: what the standalone application needs of the engine's main window, and the
// hooks through which the main window reaches the application. The main window (the engine's
// editor) implements it; the application finds it with a dynamic_cast on the editor, so an
// editor that does not implement it (the framework's generic editor, a test double of another
// kind) simply gets no hooks and no start-up work.
//
// The hooks are plain function objects, empty until filled: each time the standalone window
// builds a content, its content component fills the host hooks and the application object its
// five application hooks. In the plug-in nothing fills them and they stay empty. Every caller
// tests its hook first and leaves out the step that needs it when the hook is empty.
//
// Threads: message thread only.
#pragma once

#include "OvoServerConnectionInfo.h"
#include "UpdateFlowBase.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainWindowAccess
{
public:
    virtual ~MainWindowAccess() = default;

    //==== filled by the standalone window's content component ====
    std::function<juce::AudioDeviceManager*()> deviceManagerHook;
    std::function<bool()> interAppConnectedHook;
    std::function<juce::Image (int)> hostIconHook;
    std::function<void()> switchToHostHook;
    std::function<juce::Value*()> overrideSampleRateValueHook;   ///< "shouldOverrideSampleRate"
    std::function<juce::Value*()> checkForNewVersionValueHook;   ///< "shouldCheckForNewVersion"
    std::function<juce::Value*()> allowBluetoothInputValueHook;  ///< "allowBluetoothInput"
    std::function<juce::StringArray*()> recentSetupFilesHook;
    std::function<juce::String*()> lastSetupFolderHook;

    //==== filled by the application object ====
    std::function<void()> saveAppStateHook;                      ///< engine state, device state, settings file
    std::function<bool()> isSetupDoneHook;                       ///< "qvnDefaultSetupDone"
    std::function<void()> markSetupDoneHook;                     ///< sets "qvnDefaultSetupDone"
    std::function<juce::String (const juce::String&)> getAppSettingHook;   ///< "" when absent
    std::function<void (const juce::String&, const juce::String&)> setAppSettingHook;

    /** The device-manager hooks of the main window's input-group view and peer list view. */
    virtual void setViewDeviceManagerHooks (std::function<juce::AudioDeviceManager*()> hook) = 0;
    /** The application's update flow for this window (set with the application hooks). */
    virtual void setUpdateFlow (std::shared_ptr<UpdateFlowBase> flow) = 0;

    //==== what the application asks of the main window ====
    /** Takes the connection target into the connect panel; unless prefillOnly, connects and
        joins its group. */
    virtual void connectWithInfo (const OvoServerConnectionInfo& info, bool prefillOnly) = 0;
    /** Loads a setup file (engine state and audio setup); reports problems to the user. */
    virtual void loadSettingsFromFile (const juce::File& file) = 0;
    /** Opens a "quorv://" or "velorin://" link. */
    virtual void handleURL (const juce::String& link) = 0;
    /** As of the main window's last periodic refresh: in a group (a non-empty current group)
        and connected to the connection server, or getting back to it after losing it (the
        group's peers still play meanwhile). */
    virtual bool wasConnectedInGroup() const = 0;
};
