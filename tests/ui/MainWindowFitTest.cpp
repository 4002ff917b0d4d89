// The main window at every size from its smallest, as a user meets it on the X server: every
// control inside the window and the first thing under the pointer at its centre, in the
// application and in the plug-in (whose window a host may make smaller still); the toolbar's
// and the output box's controls clicked for real, each with its effect on the engine; opening
// the chat keeping the window on the screen; the settings gear drawn as the other buttons are;
// the recording clock at the toolbar's text size.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "as_plugin.h"
#include "drawn_text.h"
#include "image_checks.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "unique_temp_folder.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

juce::File writeTone (const juce::File& file, double seconds)
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> buffer (2, (int) (seconds * rate));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

struct Size
{
    int width, height;
    std::string name() const { return std::to_string (width) + "x" + std::to_string (height); }
};

/** The window of one deliverable on the X server, its engine prepared to record into a
    temporary folder and the file chooser answering with a tone of two seconds. */
struct MainWindowOnScreen
{
    explicit MainWindowOnScreen (Deliverable d)
        : deliverable (d),
          // The X connection is opened as the application before the process may count as the
          // plug-in: the framework sets up its thread support and error handling only then.
          xOpened ([] { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }()),
          asPlugin (d == Deliverable::plugin ? std::make_unique<AsPlugin>() : nullptr),
          engine (makeEngine (d, home.supportDir())),
          window (std::make_unique<Editor> (*engine, std::make_shared<RecordingNeighbourFactory>()))
    {
        engine->setRateAndBufferSizeDetails (48000.0, 128);
        engine->prepareToPlay (48000.0, 128);
        engine->setDefaultRecordingOptions (1);
        engine->setDefaultRecordingDirectory (juce::URL (folder.getChildFile ("takes")));
        engine->setRecordFinishOpen (false);
        const auto tone = writeTone (folder.getChildFile ("tone.wav"), 2.0);
        window->audioFileChooser = [tone] (std::function<void (juce::URL)> chosen) { chosen (juce::URL (tone)); };
        window->recordDirChooser = [] (std::function<void (juce::URL)>) {};
    }

    ~MainWindowOnScreen()
    {
        if (engine->isRecordingToFile())
            engine->stopRecordingToFile();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
        window.reset();
        pumpMessages (20);
    }

    bool show()
    {
        window->setSize (800, 600);
        return x11_input::showAndFocus (*window) && pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 3000);
    }

    /** The window at a size, the X server caught up with it. */
    void resize (Size s)
    {
        window->setSize (s.width, s.height);
        pumpUntil ([this, s] { return window->getPeer() != nullptr && window->getPeer()->getBounds().getWidth() == s.width; }, 3000);
        pumpMessages (100);
    }

    bool parameterOn (const juce::String& id) { return paramValue (*engine, id) > 0.5f; }

    Deliverable deliverable;
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    juce::File folder = makeUniqueTempFolder ("main-window-fit");
    bool xOpened;
    std::unique_ptr<AsPlugin> asPlugin;
    std::unique_ptr<P> engine;
    std::unique_ptr<Editor> window;
};

/** Fully inside the window, cut by no parent, and what the pointer finds at its centre. */
void expectReachable (Editor& w, juce::Component& c, const char* what)
{
    SCOPED_TRACE (what);
    ASSERT_TRUE (c.isShowing());
    const auto bounds = w.getLocalArea (&c, c.getLocalBounds());
    EXPECT_FALSE (bounds.isEmpty());
    EXPECT_EQ (drawn_text::shownArea (w, c), bounds) << "cut by the window or a parent: " << bounds.toString().toStdString();
    auto* found = w.getComponentAt (bounds.getCentre());
    EXPECT_TRUE (found == &c || c.isParentOf (found)) << "under the pointer: " << (found != nullptr ? found->getName() : juce::String ("nothing")).toStdString();
}

/** The controls the window always shows (the file's only once one is loaded). */
std::vector<std::pair<juce::Component*, const char*>> shownControls (Editor& w, bool withFile)
{
    std::vector<std::pair<juce::Component*, const char*>> controls {
        { w.settingsButton.get(), "settings" }, { w.connectButton.get(), "connect" },
        { w.minimalViewButton.get(), "minimal view" }, { w.detailedViewButton.get(), "detailed view" },
        { w.sendChannelsChoice.get(), "send channels" }, { w.inputMixerButton.get(), "input mixer" },
        { w.inMuteButton.get(), "input mute" }, { w.inSoloButton.get(), "solo" },
        { w.monitorLevelSlider.get(), "monitor level" }, { w.soundboardButton.get(), "soundboard" },
        { w.chatButton.get(), "chat" }, { w.sendMuteButton.get(), "send mute" },
        { w.recvMuteButton.get(), "mute others" }, { w.metronomeEnableButton.get(), "metronome" },
        { w.metronomeConfigButton.get(), "metronome options" }, { w.recordButton.get(), "record" },
        { w.loadFileButton.get(), "load file" }, { w.resetJitterButton.get(), "reset jitter buffers" },
        { w.mainEffectsButton.get(), "effects" }, { w.outLevelSlider.get(), "out level" },
    };
    if (w.menuBarComponent != nullptr)
        controls.push_back ({ w.menuBarComponent.get(), "menu bar" });
    if (withFile)
        for (const auto& c : std::initializer_list<std::pair<juce::Component*, const char*>> {
                 { w.playButton.get(), "play" }, { w.skipBackButton.get(), "back to start" }, { w.loopButton.get(), "loop" },
                 { w.fileMenuButton.get(), "file menu" }, { w.waveformView.get(), "waveform" },
                 { w.playbackLevelSlider.get(), "playback level" }, { w.fileSendButton.get(), "send file" },
                 { w.dismissFileButton.get(), "dismiss file" } })
            controls.push_back (c);
    return controls;
}

void expectEveryControlReachable (Editor& w, bool withFile)
{
    for (const auto& [control, what] : shownControls (w, withFile))
        expectReachable (w, *control, what);

    // The menu bar's menus each inside the window.
    if (w.menuBarComponent != nullptr)
        for (auto* menu : w.menuBarComponent->getChildren())
        {
            SCOPED_TRACE (("menu " + menu->getName()).toStdString());
            EXPECT_EQ (drawn_text::shownArea (w, *menu), w.getLocalArea (menu, menu->getLocalBounds()));
        }
}

bool clickCentre (juce::Component& c)
{
    return x11_input::click (c, c.getLocalBounds().getCentre());
}

/** One deliverable at one size. */
struct Case
{
    Deliverable deliverable;
    Size size;
};

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::string (info.param.deliverable == Deliverable::plugin ? "plugin_" : "application_") + info.param.size.name();
}

struct MainWindowFit : ::testing::TestWithParam<Case>
{
};

// From the smallest size up, narrow and wide: every control reachable, and the toolbar and
// output box doing what they do when clicked, before and after a file is loaded through the
// load button.
TEST_P (MainWindowFit, EveryControlIsInsideTheWindowAndTheToolbarTakesRealClicks)
{
    const auto [deliverable, size] = GetParam();
    MainWindowOnScreen screen (deliverable);
    auto& w = *screen.window;
    ASSERT_TRUE (screen.show());
    screen.resize (size);
    ASSERT_EQ (w.getWidth(), size.width);
    ASSERT_EQ (w.getHeight(), size.height);
    ASSERT_EQ (w.narrowMode, size.width < 690);

    expectEveryControlReachable (w, false);

    // Send mute and mute others: each click flips the engine's parameter. Muted sending shows
    // push to talk, which must be reachable too.
    for (const auto& toggle : { std::pair (w.sendMuteButton.get(), P::paramMainSendMute),
                                std::pair (w.recvMuteButton.get(), P::paramMainRecvMute) })
    {
        auto* const button = toggle.first;
        const auto id = toggle.second;   // a copy the lambdas below can capture
        SCOPED_TRACE (id.toStdString());
        const bool before = screen.parameterOn (id);
        ASSERT_TRUE (clickCentre (*button));
        EXPECT_TRUE (pumpUntil ([&] { return screen.parameterOn (id) != before; }, 3000));
        if (button == w.sendMuteButton.get())
        {
            ASSERT_TRUE (pumpUntil ([&] { return w.pushToTalkButton->isShowing(); }, 3000));
            expectReachable (w, *w.pushToTalkButton, "push to talk");
        }
        ASSERT_TRUE (clickCentre (*button));
        EXPECT_TRUE (pumpUntil ([&] { return screen.parameterOn (id) == before; }, 3000));
    }

    // The metronome switches on and off.
    ASSERT_TRUE (clickCentre (*w.metronomeEnableButton));
    EXPECT_TRUE (pumpUntil ([&] { return screen.parameterOn (P::paramMetEnabled); }, 3000));
    ASSERT_TRUE (clickCentre (*w.metronomeEnableButton));
    EXPECT_TRUE (pumpUntil ([&] { return ! screen.parameterOn (P::paramMetEnabled); }, 3000));

    // Its options and the effects open their panels.
    ASSERT_TRUE (clickCentre (*w.metronomeConfigButton));
    EXPECT_TRUE (pumpUntil ([&] { return w.metronomeCalloutBox != nullptr; }, 3000)) << "the metronome panel";
    w.closeCalloutPanels();
    ASSERT_TRUE (pumpUntil ([&] { return w.metronomeCalloutBox == nullptr; }, 3000));
    ASSERT_TRUE (clickCentre (*w.mainEffectsButton));
    EXPECT_TRUE (pumpUntil ([&] { return w.effectsCalloutBox != nullptr; }, 3000)) << "the effects panel";
    w.closeCalloutPanels();
    ASSERT_TRUE (pumpUntil ([&] { return w.effectsCalloutBox == nullptr; }, 3000));

    // The output level follows a drag along its fader.
    const float level = paramValue (*screen.engine, P::paramWet);
    auto& fader = *w.outLevelSlider;
    const auto middle = fader.getLocalBounds().getCentre().withY (fader.getHeight() - 8);
    ASSERT_TRUE (x11_input::drag (fader, middle, middle - juce::Point<int> (juce::jmin (60, fader.getWidth() / 3), 0)));
    EXPECT_TRUE (pumpUntil ([&] { return paramValue (*screen.engine, P::paramWet) < level; }, 3000)) << "the out level";

    // Record starts and stops the engine's recording.
    ASSERT_TRUE (clickCentre (*w.recordButton));
    EXPECT_TRUE (pumpUntil ([&] { return screen.engine->isRecordingToFile(); }, 3000)) << screen.engine->getLastErrorMessage();
    ASSERT_TRUE (clickCentre (*w.recordButton));
    EXPECT_TRUE (pumpUntil ([&] { return ! screen.engine->isRecordingToFile(); }, 3000));

    // Load File puts the chosen file into the engine's transport; the file's controls then
    // take their place in the window, and none of the others leaves it.
    ASSERT_TRUE (clickCentre (*w.loadFileButton));
    EXPECT_TRUE (pumpUntil ([&] { return screen.engine->getTransportSource().getTotalLength() > 0; }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return w.playButton->isShowing(); }, 3000));
    pumpMessages (200);
    expectEveryControlReachable (w, true);
    ASSERT_TRUE (clickCentre (*w.playButton));
    EXPECT_TRUE (pumpUntil ([&] { return screen.engine->getTransportSource().isPlaying(); }, 3000)) << "play";
    ASSERT_TRUE (clickCentre (*w.playButton));
    EXPECT_TRUE (pumpUntil ([&] { return ! screen.engine->getTransportSource().isPlaying(); }, 3000));

    // No text of the window cut by its box, a parent or the window's edge (the scrolled peer
    // area aside: its rows are doubles here).
    std::vector<drawn_text::ShownText> texts;
    drawn_text::collectTexts (w, w, [&w] (juce::Component& c) { return &c == &w.peerViewport; }, texts);
    for (const auto& text : texts)
        for (const auto& g : text.glyphs)
            EXPECT_FALSE (drawn_text::cut (g)) << text.what.toStdString() << ": a glyph cut at " << g.ink.toString().toStdString();

    const auto shot = test_artefacts::screenshot (w, juce::String ("main-window-fit-") + caseName (::testing::TestParamInfo<Case> (GetParam(), 0)) + "-with-file");
    EXPECT_TRUE (shot.existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (
    SmallestToWide, MainWindowFit,
    ::testing::Values (Case { Deliverable::application, { 320, 340 } }, Case { Deliverable::application, { 480, 400 } },
                       Case { Deliverable::application, { 690, 600 } }, Case { Deliverable::application, { 689, 360 } },
                       Case { Deliverable::application, { 1000, 340 } }, Case { Deliverable::plugin, { 320, 340 } },
                       Case { Deliverable::plugin, { 450, 360 } }, Case { Deliverable::plugin, { 599, 499 } },
                       Case { Deliverable::plugin, { 690, 400 } }),
    caseName);

//==============================================================================
struct MainWindowOnTheScreen : ::testing::Test
{
    MainWindowOnScreen screen { Deliverable::application };
    Editor& w = *screen.window;

    void SetUp() override
    {
        ASSERT_TRUE (screen.show());
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_EQ (display->userArea, juce::Rectangle<int> (0, 0, 1280, 800)) << "the test screen";
    }
};

// The chat opened by its button widens the window by the panel, or as far as the screen
// allows, and the window moves left as far as it would otherwise pass the screen's edge.
TEST_F (MainWindowOnTheScreen, OpeningTheChatKeepsTheWindowInsideTheScreen)
{
    struct Opening { int x, width, widthAfter, xAfter; };
    const Opening openings[] = {
        { 400, 900, 1150, 130 },   // widened by the 250-pixel panel, moved left by what passes the edge
        { 180, 1100, 1280, 0 },    // as wide as the screen, at its left edge
        { 100, 800, 1050, 100 },   // room enough: stays where it is
    };
    for (const auto& o : openings)
    {
        SCOPED_TRACE ("at " + std::to_string (o.x) + ", " + std::to_string (o.width) + " wide");
        w.chatView->setVisible (false);
        screen.engine->setLastChatWidth (250);
        w.setSize (o.width, 600);
        w.setTopLeftPosition (o.x, 0);
        pumpMessages (100);
        ASSERT_FALSE (w.narrowMode);

        ASSERT_TRUE (clickCentre (*w.chatButton));
        ASSERT_TRUE (pumpUntil ([&] { return w.chatView->isVisible(); }, 3000));
        pumpMessages (100);
        EXPECT_EQ (w.getWidth(), o.widthAfter);
        EXPECT_EQ (w.getScreenX(), o.xAfter);
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1280, 800).contains (w.getScreenBounds())) << w.getScreenBounds().toString().toStdString();
        EXPECT_TRUE (w.chatView->isShowing());
        EXPECT_EQ (w.chatView->getScreenBounds().getRight(), w.getScreenBounds().getRight()) << "the chat at the window's right";
    }
}

// The settings gear is drawn as brightly as the toolbar's image buttons (it is no less
// usable than they are).
TEST_F (MainWindowOnTheScreen, TheSettingsGearIsDrawnAsTheOtherButtons)
{
    juce::Image shot;
    const auto brightest = [&] (juce::Component& c)
    {
        const auto area = w.getLocalArea (&c, c.getLocalBounds()).getIntersection (shot.getBounds());
        float most = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = juce::jmax (most, shot.getPixelAt (x, y).getBrightness());
        return most;
    };
    // Taken again until the window's paint has reached the screen (slow under a sanitizer): the
    // metronome options' dots, the same light grey as the gear's image, drawn.
    const auto drawn = [&]
    {
        shot = juce::ImageFileFormat::loadFrom (test_artefacts::screenshot (w, "main-window-settings-gear"));
        return shot.isValid() && brightest (*w.metronomeConfigButton) > 0.8f;
    };
    ASSERT_TRUE (pumpUntil (drawn, 10000));
    EXPECT_NEAR (brightest (*w.settingsButton), brightest (*w.metronomeConfigButton), 0.08f)
        << "the gear as bright as the metronome options";
}

// While recording, the clock over the Record button is drawn at least as large as the
// toolbar's other texts (the effects button's and the out level's), whole.
TEST_F (MainWindowOnTheScreen, TheRecordingClockIsAsLargeAsTheToolbarsOtherTexts)
{
    ASSERT_TRUE (clickCentre (*w.recordButton));
    ASSERT_TRUE (pumpUntil ([&] { return screen.engine->isRecordingToFile(); }, 3000)) << screen.engine->getLastErrorMessage();
    ASSERT_TRUE (pumpUntil ([&] { return w.recordingTimeLabel->getText().isNotEmpty(); }, 5000));
    pumpMessages (200);
    test_artefacts::screenshot (w, "main-window-recording-clock");

    const auto clock = drawn_text::glyphsOf (w, *w.recordingTimeLabel);
    ASSERT_FALSE (clock.empty());
    float largestOther = 0.0f;
    for (auto* other : { (juce::Component*) w.mainEffectsButton.get(), (juce::Component*) w.outLevelLabel.get() })
        for (const auto& g : drawn_text::glyphsOf (w, *other))
            largestOther = juce::jmax (largestOther, g.fontHeight);
    ASSERT_GT (largestOther, 0.0f);
    for (const auto& g : clock)
    {
        EXPECT_GE (g.fontHeight, largestOther);
        EXPECT_FALSE (drawn_text::cut (g)) << "a digit cut at " << g.ink.toString().toStdString();
    }
    const auto ink = drawn_text::inkOf (clock);
    EXPECT_TRUE (w.getLocalArea (w.recordButton.get(), w.recordButton->getLocalBounds()).toFloat().expanded (0.5f).contains (ink))
        << "the clock on its button";
}
} // namespace
