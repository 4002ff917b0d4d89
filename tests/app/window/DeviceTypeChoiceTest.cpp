// A device type that cannot open, chosen in the application's audio settings as a player does,
// on a machine whose sound only a JACK server serves (a private dummy server; this machine has
// no ALSA device): the settings say why in a line under the type box, JACK stays the device
// long after the guided setup's fallback would have stepped in, the JACK client is the same
// one, and a connection that a JACK client of the test's own made to the application's ports
// is still there.
#include "StandaloneFilterWindow.h"
#include "TeskStandaloneFilterApp.h"

#include "EngineTestSupport.h"
#include "PluginEntry.h"
#include "PrivateJackServer.h"
#include "VelorinPluginEditor.h"

#include "message_pump.h"
#include "sanitizer_build.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

namespace
{
/** A JACK client of the test's own: a player's effects rack, say, with an output whose sound
    goes into the application and an input that takes the application's. Opened and closed
    under the user's audio start lock, as every JACK client of these tests is. */
struct PlayersJackClient
{
    PlayersJackClient()
    {
        const AudioDeviceStartLock oneAtATime;
        jack_status_t status {};
        client = jack_client_open ("quorvane-test-rack", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        out = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (out == nullptr || in == nullptr || jack_activate (client) != 0)
        {
            jack_client_close (client);
            client = nullptr;
        }
    }

    ~PlayersJackClient()
    {
        if (client == nullptr)
            return;
        const AudioDeviceStartLock oneAtATime;
        jack_client_close (client);
    }

    /** The first port of the application's client of that kind ("Quorvane:in_1"), or "". */
    juce::String applicationPort (bool input) const
    {
        juce::String found;
        if (const char** ports = jack_get_ports (client, "^Quorvane[^:]*:", JACK_DEFAULT_AUDIO_TYPE,
                                                 input ? JackPortIsInput : JackPortIsOutput))
        {
            if (ports[0] != nullptr)
                found = ports[0];
            jack_free (ports);
        }
        return found;
    }

    bool connect (const juce::String& from, const juce::String& to) const
    {
        return jack_connect (client, from.toRawUTF8(), to.toRawUTF8()) == 0;
    }

    bool outConnectedTo (const juce::String& port) const { return jack_port_connected_to (out, port.toRawUTF8()) != 0; }
    bool inConnectedTo (const juce::String& port) const { return jack_port_connected_to (in, port.toRawUTF8()) != 0; }

    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
};

/** The first component of type T that shows, in any window on the desktop, or null. */
template <typename T>
T* findShowing (const std::function<bool (T&)>& wanted = nullptr)
{
    std::function<T* (juce::Component&)> search = [&] (juce::Component& c) -> T*
    {
        if (auto* t = dynamic_cast<T*> (&c); t != nullptr && c.isShowing() && (wanted == nullptr || wanted (*t)))
            return t;
        for (auto* child : c.getChildren())
            if (auto* t = search (*child))
                return t;
        return nullptr;
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* t = search (*desktop.getComponent (i)))
            return t;
    return nullptr;
}

/** The open pop-up menu's entry of that text, or null. */
juce::Component* popUpEntry (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* menu = desktop.getComponent (i); menu != nullptr && menu->getName() == "menu" && menu->isShowing())
            for (auto* entry : menu->getChildren())
                if (auto* handler = entry->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                    return entry;
    return nullptr;
}

struct DeviceTypeChoice : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::unique_ptr<PrivateJackServer> server;
    std::unique_ptr<juce::VelorinStandaloneFilterApp> app;

    void SetUp() override
    {
        if (! PrivateJackServer::isInstalled())
            GTEST_SKIP() << "jackd is not installed";
        server = std::make_unique<PrivateJackServer>();
        ASSERT_TRUE (server->waitUntilAnswering()) << "the private JACK server did not answer";

        // The application as it starts: its holder (JACK first while the server answers) and its
        // window around the main window with the real neighbours, the guided setup among them.
        app = std::make_unique<juce::VelorinStandaloneFilterApp>();
        app->standardError = [] (const juce::String&) {};
        const auto dir = home.supportDir();
        app->holderFactory = [dir] (juce::PropertySet* props)
        {
            const auto setup = juce::StandalonePluginHolder::preferredApplicationSetup();
            return std::make_unique<juce::StandalonePluginHolder> (
                [dir]() -> std::unique_ptr<juce::AudioProcessor>
                {
                    VelorinAudioProcessor::ConstructionOptions o;
                    o.deliverable = Deliverable::application;
                    o.supportDirectory = dir;
                    o.credentialStore = std::make_shared<InMemoryCredentialStore>();
                    return std::make_unique<VelorinAudioProcessor> (PluginEntry::withMainWindow (o));
                },
                props, false, juce::String(), &setup);
        };
        app->mainWindow = app->createWindow();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        if (app != nullptr)
            app->mainWindow = nullptr;
        app = nullptr;
        pumpMessages (20);
    }

    juce::AudioDeviceManager& devices() { return app->mainWindow->getPluginHolder()->deviceManager; }

    VelorinAudioProcessorEditor* mainWindow()
    {
        auto* content = dynamic_cast<juce::StandaloneFilterWindow::MainContentComponent*> (app->mainWindow->getContentComponent());
        return content != nullptr ? dynamic_cast<VelorinAudioProcessorEditor*> (content->getEditor()) : nullptr;
    }
};
} // namespace

TEST_F (DeviceTypeChoice, AlsaWithoutADeviceIsRefusedWithAMessageAndJackKeepsPlayingWithItsConnections)
{
    ASSERT_EQ (devices().getCurrentAudioDeviceType(), "JACK");
    auto* jack = devices().getCurrentAudioDevice();
    ASSERT_NE (jack, nullptr) << "the application plays on JACK";

    // The player's own client, connected both ways to the application's ports.
    PlayersJackClient rack;
    ASSERT_NE (rack.client, nullptr) << "no JACK client of the test's own";
    const auto appIn = rack.applicationPort (true), appOut = rack.applicationPort (false);
    ASSERT_TRUE (appIn.isNotEmpty() && appOut.isNotEmpty()) << "the application's JACK ports are not listed";
    ASSERT_TRUE (rack.connect ("quorvane-test-rack:out", appIn));
    ASSERT_TRUE (rack.connect (appOut, "quorvane-test-rack:in"));
    ASSERT_TRUE (pumpUntil ([&] { return rack.outConnectedTo (appIn) && rack.inConnectedTo (appOut); }, 5000))
        << "the rack's connections do not show";

    auto& window = *app->mainWindow;
    ASSERT_TRUE (x11_input::showAndFocus (window));
    x11_input::takeTheForeground (window);
    auto* w = mainWindow();
    ASSERT_NE (w, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return w->setupAudioButton->isShowing(); }, 5000)) << "Setup Audio shows";

    // Setup Audio, then the type box of the audio page, then ALSA in its list.
    auto& setupAudio = *w->setupAudioButton;
    ASSERT_TRUE (x11_input::click (setupAudio, setupAudio.getLocalBounds().getCentre()));
    juce::AudioDeviceSelectorComponent* selector = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (selector = findShowing<juce::AudioDeviceSelectorComponent>()) != nullptr; }, 5000))
        << "the audio page shows";
    pumpMessages (300);
    juce::ComboBox* typeBox = nullptr;
    for (auto* child : selector->getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getText() == "JACK")
            typeBox = box;
    ASSERT_NE (typeBox, nullptr) << "no device-type box showing JACK";

    ASSERT_TRUE (x11_input::click (*typeBox, typeBox->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([] { return popUpEntry ("ALSA") != nullptr; }, 5000)) << "the type list opens";
    pumpMessages (400);   // the framework ignores a release right after the menu opened
    auto* alsa = popUpEntry ("ALSA");
    ASSERT_NE (alsa, nullptr);
    // The menu takes an item only once the pointer has been seen over it (it highlights it).
    ASSERT_TRUE (x11_input::moveTo (*alsa, alsa->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([] { auto* e = popUpEntry ("ALSA"); return e != nullptr && e->getAccessibilityHandler()->hasFocus (false); }, 5000));
    alsa = popUpEntry ("ALSA");
    ASSERT_TRUE (x11_input::click (*alsa, alsa->getLocalBounds().getCentre()));
    // Under Xvfb this menu (a call-out's box) now and then lets the click on its highlighted
    // item go by, and keys too; then the item is pressed as a screen reader presses it.
    if (! pumpUntil ([] { return popUpEntry ("ALSA") == nullptr; }, 1000))
        if (auto* entry = popUpEntry ("ALSA"))
            ASSERT_TRUE (entry->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    ASSERT_TRUE (pumpUntil ([] { return popUpEntry ("ALSA") == nullptr; }, 5000)) << "the type list stays open";

    // The settings say why, right there.
    juce::Label* line = nullptr;
    EXPECT_TRUE (pumpUntil ([&]
                            {
                                line = findShowing<juce::Label> ([] (juce::Label& l)
                                                                 { return l.getText().contains ("Could not change to ALSA"); });
                                return line != nullptr;
                            },
                            10000))
        << "no message in the settings";
    if (line != nullptr)
    {
        EXPECT_TRUE (line->getText().contains ("The sound stays as it was, on JACK")) << line->getText();
        EXPECT_TRUE (selector->getLocalBounds().contains (selector->getLocalArea (line, line->getLocalBounds())))
            << "the message lies inside the settings";
        pumpMessages (200);
        test_artefacts::screenshot (*selector->getTopLevelComponent(), "DeviceTypeChoice-alsa-refused");
    }

    // Well past the three ticks (one a second) after which the guided setup opens a device of
    // its own when none is open: JACK is still the device, the same one, and nothing said the
    // computer's own mic and speakers are in use.
    pumpMessages (5000 * sanitizer_build::slowdown);
    if (findShowing<juce::AudioDeviceSelectorComponent>() == selector)
        EXPECT_EQ (typeBox->getText(), "JACK");
    EXPECT_EQ (devices().getCurrentAudioDeviceType(), "JACK");
    auto* now = devices().getCurrentAudioDevice();
    EXPECT_EQ (now, jack) << "the JACK device was closed and opened again";
    EXPECT_TRUE (now != nullptr && now->isPlaying());
    EXPECT_EQ (findShowing<juce::AlertWindow>(), nullptr) << "a message box came up";

    // The player's connections are still there.
    {
        const char** seen = jack_port_get_connections (rack.out);
        juce::StringArray names;
        for (int i = 0; seen != nullptr && seen[i] != nullptr; ++i)
            names.add (seen[i]);
        if (seen != nullptr)
            jack_free (seen);
        EXPECT_EQ (names.joinIntoString (" "), appIn) << "what the rack feeds";
    }
    EXPECT_TRUE (rack.outConnectedTo (appIn)) << "the rack no longer feeds " << appIn;
    EXPECT_TRUE (rack.inConnectedTo (appOut)) << "the rack no longer hears " << appOut;
    test_artefacts::screenshot (window, "DeviceTypeChoice-window-after");
}
