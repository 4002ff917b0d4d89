// What the guided setup's window tests share: the main window on an application engine with the
// application's hooks filled by doubles (settings in memory, a scripted device manager with no
// sound card, the first-run flag, the save and sample-rate override), the real guided setup
// with its dialogs recorded so a test can read and answer them, and the real connect panel
// whose connectWithInfo only records what it was given.
#pragma once

#include "ConnectView.h"
#include "QvnGuidedSetup.h"
#include "VelorinNeighbourFactory.h"
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "ScriptedAudioDeviceType.h"
#include "message_pump.h"
#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

/** The open pop-up menu window, or null. */
inline juce::Component* openPopUp()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
            return c;
    return nullptr;
}

/** The open pop-up's entry of that text (items and headers), or null. */
inline juce::Component* popUpEntry (juce::Component& popUp, const juce::String& text)
{
    for (auto* entry : popUp.getChildren())
        if (auto* handler = entry->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return entry;
    return nullptr;
}

/** The open modal alert window, or null. */
inline juce::AlertWindow* openAlert()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i)))
            return alert;
    return nullptr;
}

/** The alert's button of that text, or null. */
inline juce::Button* alertButton (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

/** The guided setup's dialogs, recorded in order; each entry keeps its answer callback. */
struct RecordedDialogs
{
    struct Message
    {
        bool warning = false;
        juce::String title, text, button;
        std::function<void()> closed;
    };
    struct Question
    {
        juce::String title, text, yes, no;
        std::function<void (int)> done;
    };
    struct Choices
    {
        QvnGuidedSetup::ChoiceDialog dialog;
        std::function<void (int, std::map<juce::String, int>)> done;

        /** The box of that name, or null. */
        const QvnGuidedSetup::ChoiceBox* box (const juce::String& name) const
        {
            for (const auto& b : dialog.boxes)
                if (b.name == name)
                    return &b;
            return nullptr;
        }
    };
    struct Menu
    {
        juce::PopupMenu menu;
        juce::Component* attachedTo = nullptr;
        std::function<void (int)> done;

        /** The items (not headers or separators) in order: text, ticked, id. */
        struct Item
        {
            juce::String text;
            bool ticked = false;
            int id = 0;
        };
        std::vector<Item> items() const
        {
            std::vector<Item> found;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& i = it.getItem();
                if (! i.isSeparator && ! i.isSectionHeader)
                    found.push_back ({ i.text, i.isTicked, i.itemID });
            }
            return found;
        }
        /** The section headers' texts. */
        juce::StringArray headers() const
        {
            juce::StringArray found;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                if (it.getItem().isSectionHeader)
                    found.add (it.getItem().text);
            return found;
        }
    };

    std::vector<Message> messages;
    std::vector<Question> questions;
    std::vector<Choices> choices;
    std::vector<Menu> menus;
    int dismissals = 0;   ///< closes of the question or dialog on screen

    QvnGuidedSetup::Dialogs seam()
    {
        QvnGuidedSetup::Dialogs d;
        d.message = [this] (bool warning, const juce::String& title, const juce::String& text, const juce::String& button,
                            std::function<void()> closed) { messages.push_back ({ warning, title, text, button, std::move (closed) }); };
        d.question = [this] (const juce::String& title, const juce::String& text, const juce::String& yes, const juce::String& no,
                             std::function<void (int)> done) { questions.push_back ({ title, text, yes, no, std::move (done) }); };
        d.choices = [this] (const QvnGuidedSetup::ChoiceDialog& dialog, std::function<void (int, std::map<juce::String, int>)> done)
        { choices.push_back ({ dialog, std::move (done) }); };
        d.dismiss = [this] { ++dismissals; };
        d.menu = [this] (const juce::PopupMenu& menu, juce::Component* attachedTo, std::function<void (int)> done)
        { menus.push_back ({ menu, attachedTo, std::move (done) }); };
        return d;
    }
};

/** The real connect panel, except that connectWithInfo records the call and connects nowhere. */
struct RecordingRealConnectView : ConnectView
{
    using ConnectView::ConnectView;

    void connectWithInfo (const OvoServerConnectionInfo& info, bool allowEmptyGroup) override
    {
        connects.emplace_back (info, allowEmptyGroup);
        connectionStarted = true;
    }

    std::vector<std::pair<OvoServerConnectionInfo, bool>> connects;
};

/** The real neighbours, with the guided setup on recorded dialogs (or JUCE's own, when the test
    drives the real ones) and the recording connect panel. */
struct GuidedSetupNeighbours : VelorinNeighbourFactory
{
    std::unique_ptr<ConnectViewBase> createConnectView (VelorinAudioProcessor& engine, OvoServerConnectionInfo& info) override
    {
        auto view = std::make_unique<RecordingRealConnectView> (engine, info);
        connect = view.get();
        return view;
    }

    std::unique_ptr<GuidedSetupBase> createGuidedSetup (VelorinAudioProcessor&) override
    {
        auto made = std::make_unique<QvnGuidedSetup> (realDialogs ? QvnGuidedSetup::defaultDialogs() : dialogs.seam());
        setup = made.get();
        return made;
    }

    bool realDialogs = false;
    RecordedDialogs dialogs;
    RecordingRealConnectView* connect = nullptr;
    QvnGuidedSetup* setup = nullptr;
};

/** The main window of the application with the hooks it is given there, on doubles. */
struct GuidedSetupWindow
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };

    std::shared_ptr<AudioDeviceScript> script = std::make_shared<AudioDeviceScript>();
    std::unique_ptr<ScriptedDeviceManager> deviceManager;

    std::map<juce::String, juce::String> settings;   ///< the application settings the hooks reach
    bool setupDone = false;                          ///< "qvnDefaultSetupDone"
    int saves = 0;                                   ///< saveAppStateHook calls
    juce::Value overrideSampleRate { juce::var (false) };

    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    std::shared_ptr<GuidedSetupNeighbours> neighbours = std::make_shared<GuidedSetupNeighbours>();
    std::unique_ptr<VelorinAudioProcessorEditor> window;

    ~GuidedSetupWindow()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        engine->disconnectFromServer();
        window.reset();
        deviceManager.reset();
        pumpMessages (20);
    }

    /** The window, with the application's hooks unless `asPlugin`; the device manager is
        initialised on the script as the holder would (two outputs, inputs by default). */
    void open (bool asPlugin = false)
    {
        deviceManager = std::make_unique<ScriptedDeviceManager> (script);
        deviceManager->initialise (64, 2, nullptr, true);

        window = std::make_unique<VelorinAudioProcessorEditor> (*engine, neighbours);
        window->setSize (900, 650);
        if (asPlugin)
            return;

        auto& w = *window;
        w.deviceManagerHook = [this]() -> juce::AudioDeviceManager* { return deviceManager.get(); };
        w.getAppSettingHook = [this] (const juce::String& key) {
            const auto found = settings.find (key);
            return found != settings.end() ? found->second : juce::String();
        };
        w.setAppSettingHook = [this] (const juce::String& key, const juce::String& value) { settings[key] = value; };
        w.isSetupDoneHook = [this] { return setupDone; };
        w.markSetupDoneHook = [this] { setupDone = true; };
        w.saveAppStateHook = [this] { ++saves; };
        w.overrideSampleRateValueHook = [this] { return &overrideSampleRate; };
    }

    QvnGuidedSetup& setup() { return *neighbours->setup; }
    RecordedDialogs& dialogs() { return neighbours->dialogs; }
    RecordingRealConnectView& connect() { return *neighbours->connect; }

    /** Opens a named device of the script through the device manager, as the player would. */
    juce::String useDevice (const juce::String& name, double rate = 0, int buffer = 0)
    {
        auto setup = deviceManager->getAudioDeviceSetup();
        setup.inputDeviceName = name;
        setup.outputDeviceName = name;
        setup.sampleRate = rate;
        setup.bufferSize = buffer;
        setup.useDefaultInputChannels = true;
        setup.useDefaultOutputChannels = true;
        return deviceManager->setAudioDeviceSetup (setup, true);
    }

    /** The engine's rows as "name/first/count/muted" strings, in order. */
    juce::StringArray rows() const
    {
        juce::StringArray found;
        for (int i = 0; i < engine->getInputGroupCount(); ++i)
        {
            int start = 0, count = 0;
            engine->getInputGroupChannelStartAndCount (i, start, count);
            found.add (engine->getInputGroupName (i) + "/" + juce::String (start) + "/" + juce::String (count) + "/"
                       + (engine->getInputGroupMuted (i) ? "muted" : "on"));
        }
        return found;
    }
};
