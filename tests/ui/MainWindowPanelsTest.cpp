// The main window's side panels on the X server (a 1280 x 800 screen): the chat and soundboard
// buttons widening the window within the display and narrowing it back by what they added,
// one panel closing the other in a window of at most 799 pixels, narrow mode never widening,
// the panel widths remembered while they show (also through a drag of the chat's edge), and
// the connect and options panels' callbacks.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "image_checks.h"
#include "message_pump.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

/** The application's window on the desktop, with 250-pixel side panels. */
struct MainWindowPanels : ::testing::Test
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<P> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<Editor> window = std::make_unique<Editor> (*engine, neighbours);

    void SetUp() override
    {
        engine->setLastChatWidth (250);
        engine->setLastSoundboardWidth (250);
        ASSERT_TRUE (x11_input::showAndFocus (*window));
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_EQ (display->userArea.getWidth(), 1280) << "the test screen";
    }

    /** The window at a width, both panels closed and 250 wide. */
    /** The application's menu bar above the side panels. */
    int menuBarHeight() const { return window->menuBarComponent != nullptr ? window->menuBarComponent->getHeight() : 0; }

    void startAt (int width)
    {
        window->chatView->setVisible (false);
        window->soundboardView->setVisible (false);
        engine->setLastChatWidth (250);
        engine->setLastSoundboardWidth (250);
        window->setSize (width, 600);
        pumpMessages (20);
    }

    void TearDown() override
    {
        window.reset();
        pumpMessages (20);
    }
};

TEST_F (MainWindowPanels, TheChatButtonWidensTheWindowForTheChatAndNarrowsItBack)
{
    auto& w = *window;
    startAt (900);
    ASSERT_FALSE (w.narrowMode);
    ASSERT_EQ (w.chatView->getWidth(), 250);

    ASSERT_TRUE (x11_input::click (*w.chatButton, w.chatButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return w.chatView->isVisible(); }, 3000));
    EXPECT_EQ (w.getWidth(), 1150);
    EXPECT_EQ (w.getHeight(), 600);
    EXPECT_TRUE (w.chatWidenedWindow);
    EXPECT_FALSE (w.chatToggledByUser) << "cleared once the panel shows";
    EXPECT_TRUE (w.chatWasVisible);
    EXPECT_TRUE (engine->getLastChatShown());
    EXPECT_EQ (w.chatView->getBounds(), juce::Rectangle<int> (900, menuBarHeight(), 250, 600 - menuBarHeight())) << "docked on the right, below the menu bar";
    EXPECT_EQ (w.peerViewport.getRight(), 900 - 3);
    EXPECT_TRUE (w.chatView->getMessageEntry().hasKeyboardFocus (false));

    // A picture of the docked chat: the panel painted in a colour of its own.
    struct Fill : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xffd02090)); }
    } fill;
    fill.setInterceptsMouseClicks (false, false);
    w.chatView->addAndMakeVisible (fill);
    fill.setBounds (w.chatView->getLocalBounds());
    // Taken again until the panel's paint has reached the screen (slow under a sanitizer).
    const auto isChat = [] (juce::Colour c) { return image_checks::near (c, juce::Colour (0xffd02090), 10); };
    juce::File file;
    juce::Image shot;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        pumpMessages (300);
        file = test_artefacts::screenshot (w, "main-window-chat-docked");
        shot = juce::ImageFileFormat::loadFrom (file);
        if (shot.isValid() && image_checks::countPixels (shot, { 905, 0, 245, 600 }, isChat) > 245 * 600 * 9 / 10)
            break;
    }
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getWidth(), 1150);
    EXPECT_GT (image_checks::countPixels (shot, { 905, 0, 245, 600 }, isChat), 245 * 600 * 9 / 10);
    EXPECT_EQ (image_checks::countPixels (shot, { 0, 0, 899, 600 }, isChat), 0);
    w.chatView->removeChildComponent (&fill);

    ASSERT_TRUE (x11_input::click (*w.chatButton, w.chatButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return ! w.chatView->isVisible(); }, 3000));
    EXPECT_EQ (w.getWidth(), 900);
    EXPECT_FALSE (engine->getLastChatShown());
    EXPECT_FALSE (w.chatWasVisible);
    EXPECT_EQ (w.peerViewport.getRight(), 900 - 3) << "the main area has the whole window again";
}

/** A panel opened and closed from a width: the width after each, and whether it counts as
    having widened the window. */
struct WideningCase
{
    int width;
    int opened;
    bool widened;
    int closed;
};

const WideningCase wideningCases[] = {
    { 900, 1150, true, 900 },      // room for the whole panel
    { 1275, 1275, false, 1275 },   // 5 pixels to the display's edge: below 11, nothing changes
    { 1100, 1280, false, 1280 },   // limited by the display: not the panel's width, kept on closing
    { 1600, 1280, false, 1280 },   // wider than the display: brought within it, not narrowed again
};

TEST_F (MainWindowPanels, TheChatWidensWithinTheDisplayAndNarrowsOnlyByWhatItAdded)
{
    auto& w = *window;
    for (const auto& c : wideningCases)
    {
        SCOPED_TRACE ("from " + std::to_string (c.width));
        startAt (c.width);
        ASSERT_FALSE (w.narrowMode);
        w.toggleChatPanel();
        EXPECT_TRUE (w.chatView->isVisible());
        EXPECT_EQ (w.getWidth(), c.opened);
        EXPECT_EQ (w.chatWidenedWindow, c.widened);
        w.toggleChatPanel();
        EXPECT_FALSE (w.chatView->isVisible());
        EXPECT_EQ (w.getWidth(), c.closed);
    }
}

TEST_F (MainWindowPanels, TheSoundboardWidensAndNarrowsLikeTheChat)
{
    auto& w = *window;
    for (const auto& c : wideningCases)
    {
        SCOPED_TRACE ("from " + std::to_string (c.width));
        startAt (c.width);
        w.toggleSoundboardPanel();
        EXPECT_TRUE (w.soundboardView->isVisible());
        EXPECT_EQ (w.getWidth(), c.opened);
        EXPECT_EQ (w.soundboardWidenedWindow, c.widened);
        EXPECT_FALSE (w.soundboardToggledByUser);
        EXPECT_TRUE (engine->getLastSoundboardShown());
        w.toggleSoundboardPanel();
        EXPECT_FALSE (w.soundboardView->isVisible());
        EXPECT_EQ (w.getWidth(), c.closed);
        EXPECT_FALSE (engine->getLastSoundboardShown());
    }

    // Its real button does the same.
    startAt (900);
    ASSERT_TRUE (x11_input::click (*w.soundboardButton, w.soundboardButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return w.soundboardView->isVisible(); }, 3000));
    EXPECT_EQ (w.getWidth(), 1150);
    EXPECT_EQ (w.soundboardView->getBounds(), juce::Rectangle<int> (900, menuBarHeight(), 250, 600 - menuBarHeight()));
    ASSERT_TRUE (x11_input::click (*w.soundboardButton, w.soundboardButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return ! w.soundboardView->isVisible(); }, 3000));
    EXPECT_EQ (w.getWidth(), 900);
}

TEST_F (MainWindowPanels, APanelResizedByItsOwnerWidensTheWindowOnlyOnceOnClosing)
{
    // The chat is dragged wider while open: closing gives back what the opening added.
    auto& w = *window;
    startAt (900);
    w.toggleChatPanel();
    ASSERT_EQ (w.getWidth(), 1150);
    w.chatView->setBounds (850, 0, 300, 600);
    EXPECT_EQ (engine->getLastChatWidth(), 300);
    w.toggleChatPanel();
    EXPECT_EQ (w.getWidth(), 900);

    // Shown and hidden again without the button: nothing more to give back.
    w.chatView->setVisible (true);
    w.chatView->setVisible (false);
    EXPECT_EQ (w.getWidth(), 900);
}

TEST_F (MainWindowPanels, InAWindowOfAtMost799PixelsEachButtonClosesTheOtherPanelFirst)
{
    auto& w = *window;
    struct Case { int width; bool closesOther; };
    for (const auto& c : { Case { 700, true }, Case { 799, true }, Case { 800, false }, Case { 900, false } })
    {
        for (const bool chatFirst : { true, false })
        {
            SCOPED_TRACE (std::to_string (c.width) + (chatFirst ? ", chat open, soundboard button" : ", soundboard open, chat button"));
            startAt (c.width);
            auto& open = chatFirst ? *w.chatView : (juce::Component&) *w.soundboardView;
            auto& other = chatFirst ? (juce::Component&) *w.soundboardView : *w.chatView;
            open.setVisible (true);
            w.resized();
            if (chatFirst)
                w.toggleSoundboardPanel();
            else
                w.toggleChatPanel();
            EXPECT_TRUE (other.isVisible());
            EXPECT_EQ (open.isVisible(), ! c.closesOther);
        }
    }
}

TEST_F (MainWindowPanels, NarrowModeNeverWidensTheWindow)
{
    auto& w = *window;
    for (const bool chat : { true, false })
    {
        SCOPED_TRACE (chat ? "chat" : "soundboard");
        startAt (600);
        ASSERT_TRUE (w.narrowMode);
        const auto toggle = [&] { chat ? w.toggleChatPanel() : w.toggleSoundboardPanel(); };
        auto& panel = chat ? *w.chatView : (juce::Component&) *w.soundboardView;

        toggle();
        EXPECT_TRUE (panel.isVisible());
        EXPECT_EQ (w.getWidth(), 600);
        EXPECT_FALSE (chat ? w.chatWidenedWindow : w.soundboardWidenedWindow);
        toggle();
        EXPECT_FALSE (panel.isVisible());
        EXPECT_EQ (w.getWidth(), 600);
    }

    // Through showChatPanel too: narrow, no place is reserved.
    startAt (600);
    w.showChatPanel (true);
    EXPECT_FALSE (w.chatToggledByUser);
    EXPECT_EQ (w.getWidth(), 600);
    w.showChatPanel (false);
    EXPECT_EQ (w.getWidth(), 600);
}

TEST_F (MainWindowPanels, AVisiblePanelsWidthIsRememberedAndLaidOutAHiddenOnesIsNot)
{
    auto& w = *window;
    startAt (1200);

    // Hidden: the engine keeps its width and the window does not lay out again (which would
    // give the panel its remembered width back).
    w.chatView->setBounds (900, 0, 300, 600);
    w.soundboardView->setBounds (900, 0, 300, 600);
    EXPECT_EQ (engine->getLastChatWidth(), 250);
    EXPECT_EQ (engine->getLastSoundboardWidth(), 250);
    EXPECT_EQ (w.chatView->getWidth(), 300);
    EXPECT_EQ (w.soundboardView->getWidth(), 300);

    // Visible: remembered, and the window lays out around it at once.
    startAt (1200);
    w.chatView->setVisible (true);
    w.chatView->setBounds (920, 0, 280, 600);
    EXPECT_EQ (engine->getLastChatWidth(), 280);
    EXPECT_EQ (w.peerViewport.getRight(), 1200 - 280 - 3);
    w.soundboardView->setVisible (true);
    w.soundboardView->setBounds (700, 0, 220, 600);
    EXPECT_EQ (engine->getLastSoundboardWidth(), 220);
    EXPECT_EQ (w.soundboardView->getBounds(), juce::Rectangle<int> (1200 - 280 - 220, menuBarHeight(), 220, 600 - menuBarHeight()));
    EXPECT_EQ (w.peerViewport.getRight(), 1200 - 280 - 220 - 3);
}

TEST_F (MainWindowPanels, DraggingTheChatsEdgeStoresItsNewWidth)
{
    auto& w = *window;
    startAt (900);
    w.toggleChatPanel();
    ASSERT_EQ (w.getWidth(), 1150);
    pumpMessages (100);

    auto& edge = *w.chatEdgeResizer;
    ASSERT_EQ (edge.getWidth(), 5);
    ASSERT_TRUE (x11_input::drag (edge, { 2, 300 }, { 2 - 60, 300 }));
    ASSERT_TRUE (pumpUntil ([&] { return engine->getLastChatWidth() == 310; }, 3000)) << engine->getLastChatWidth();
    EXPECT_EQ (w.chatView->getBounds(), juce::Rectangle<int> (1150 - 310, menuBarHeight(), 310, 600 - menuBarHeight()));
    EXPECT_EQ (w.peerViewport.getRight(), 1150 - 310 - 3);
    EXPECT_EQ (w.getWidth(), 1150);
}

TEST_F (MainWindowPanels, TheConnectPanelDisablesTheMainAreaAndHandsTheFocusToConnect)
{
    auto& w = *window;
    w.connectView->setVisible (true);
    EXPECT_FALSE (w.mainArea.isEnabled());
    EXPECT_FALSE (w.connectButton->isEnabled());

    w.connectView->setVisible (false);
    EXPECT_TRUE (w.mainArea.isEnabled());
    EXPECT_TRUE (w.connectButton->hasKeyboardFocus (false));
}

TEST_F (MainWindowPanels, TheOptionsPanelLeavingItsCallOutIsTimed)
{
    auto& w = *window;
    w.optionsView = neighbours->createOptionsView (*engine, {});
    w.optionsView->addComponentListener (&w);
    juce::Component callout;

    callout.addAndMakeVisible (*w.optionsView);
    EXPECT_EQ (w.settingsClosedTime, 0u) << "put in: not a closing";

    // Another listened component leaving its parent is not the options panel.
    callout.addAndMakeVisible (w.metronomePanel);
    callout.removeChildComponent (&w.metronomePanel);
    EXPECT_EQ (w.settingsClosedTime, 0u);

    const auto before = juce::Time::getMillisecondCounter();
    callout.removeChildComponent (w.optionsView.get());
    const auto after = juce::Time::getMillisecondCounter();
    EXPECT_LE (w.settingsClosedTime - before, after - before);
    EXPECT_NE (w.settingsClosedTime, 0u);
}

} // namespace
