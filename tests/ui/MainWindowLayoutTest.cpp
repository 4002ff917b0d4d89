// The main window's layout: the width mode and what it moves, the meter and title widths, the
// side panels docked or floating, the scrolled peer area sized from its neighbours' content, the
// guided-setup buttons, the title row and toolbar items that the connection state adds, and the
// real window on the X server in both modes.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "as_plugin.h"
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

/** An engine and its main window (the application unless a test says otherwise). */
struct MainWindowLayout : ::testing::Test
{
    // Members are built in this order and destroyed in reverse. The engine needs the support
    // directory and the window holds a reference to the engine, so the home comes first and the
    // window last.
    TempHome home;
    // Set before the engine is built, so the engine sees it from the start. Port 0 leaves the
    // choice of a free port to the system; a test that needs the real number asks
    // getOvoServerPort().
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    // Shared with the window, so a test can still reach the recorded peer list and input mixer
    // through `neighbours` after the window has been built with them.
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<P> engine = makeEngine (Deliverable::application, home.supportDir());
    std::unique_ptr<Editor> window = std::make_unique<Editor> (*engine, neighbours);

    /** Rebuilds the boxes and places them, as the window's callers do after a change. */
    void relayout()
    {
        // JUCE calls resized() by itself only when the size changes. After a change of state at
        // the same size, the boxes must be rebuilt first and then placed by hand.
        window->updateLayout();
        window->resized();
    }

    void TearDown() override
    {
        // The window goes first, while the engine it refers to still lives. Pumping afterwards
        // delivers the messages its destruction left behind, before the engine and the home are
        // destroyed.
        window.reset();
        pumpMessages (20);
    }
};

bool sameRow (const juce::Component& a, const juce::Component& b)
{
    // True when the vertical spans overlap. Bottoms are exclusive, so boxes that merely touch are
    // on different rows: 0..36 and 36..72 fail the second test because 36 < 36 is false.
    return a.getY() < b.getBottom() && b.getY() < a.getBottom();
}

TEST_F (MainWindowLayout, IsNarrowBelow690PlusTheVisibleSidePanelsAndTellsTheNeighbours)
{
    // Checked before the first setSize, so this is the size the constructor chose.
    EXPECT_EQ (window->getWidth(), 800);
    EXPECT_FALSE (window->narrowMode) << "the first window, 800 x 600, is wide";

    struct Case { int width; int chat; int soundboard; bool narrow; };   // panel width 0: hidden
    // The cases come in pairs on either side of a threshold: 690 alone, 940 with a chat of 250,
    // 890 with a soundboard of 200, 1140 with both. The first width of the wide side is the
    // threshold itself, one pixel less is narrow. 320 lies far below.
    for (const auto& c : { Case { 690, 0, 0, false }, Case { 689, 0, 0, true }, Case { 940, 250, 0, false },
                           Case { 939, 250, 0, true }, Case { 889, 0, 200, true }, Case { 890, 0, 200, false },
                           Case { 1140, 250, 200, false }, Case { 1139, 250, 200, true }, Case { 320, 0, 0, true } })
    {
        SCOPED_TRACE ("width " + std::to_string (c.width) + ", chat " + std::to_string (c.chat) + ", soundboard "
                      + std::to_string (c.soundboard));
        // The layout takes the panel widths from the engine, not from the components, so they are
        // stored before the panels are shown and the window is sized.
        engine->setLastChatWidth (c.chat);
        engine->setLastSoundboardWidth (c.soundboard);
        window->chatView->setVisible (c.chat > 0);
        window->soundboardView->setVisible (c.soundboard > 0);

        // From a wide window whose panels have their widths, then to the width under test.
        window->setSize (2000, 600);
        // 2000 is above the highest threshold, 1140, so each case starts wide. A narrow result
        // below therefore comes from the next setSize and is not left over from the case before.
        ASSERT_FALSE (window->narrowMode);
        window->setSize (c.width, c.width == 320 ? 340 : 600);

        EXPECT_EQ (window->narrowMode, c.narrow);
        // The mode must also reach the neighbours, which keep their own flag. Checking it in wide
        // cases too shows that the flag is cleared again, not only set.
        EXPECT_EQ (neighbours->peers->isNarrow, c.narrow);
        EXPECT_EQ (neighbours->inputMixer->narrowMode, c.narrow);
        int w = 0, h = 0;
        engine->getLastWindowSize (w, h);
        EXPECT_EQ (w, c.width) << "the engine remembers the size";
    }
}

TEST_F (MainWindowLayout, NarrowModeMovesTheOutputBoxAndTheWaveformOntoLinesOfTheirOwn)
{
    auto& w = *window;
    w.setSize (1000, 600);
    ASSERT_FALSE (w.narrowMode);
    EXPECT_TRUE (sameRow (*w.outLevelSlider, *w.recordButton)) << "wide: the output box ends the toolbar";
    EXPECT_GT (w.outLevelSlider->getX(), w.loadFileButton->getRight());
    EXPECT_TRUE (sameRow (*w.waveformView, *w.playButton)) << "wide: the waveform lies in the transport row";
    EXPECT_GT (w.waveformView->getX(), w.fileMenuButton->getRight());
    EXPECT_LT (w.waveformView->getRight(), w.playbackLevelSlider->getX());
    EXPECT_EQ (w.playButton->getHeight(), 36);

    // No side panel is visible, so the threshold is the plain 690.
    w.setSize (500, 600);
    ASSERT_TRUE (w.narrowMode);
    // Together with the two position checks below, this fixes the narrow order from top to bottom:
    // waveform, transport, output box, toolbar.
    EXPECT_LE (w.outLevelSlider->getBottom(), w.recordButton->getY()) << "narrow: the output box above the toolbar";
    EXPECT_LE (w.waveformView->getBottom(), w.playButton->getY()) << "narrow: the waveform above the transport";
    EXPECT_EQ (w.playButton->getBottom() - w.waveformView->getY(), 75) << "36 + 3 + 36";
    EXPECT_LE (w.playButton->getBottom(), w.outLevelSlider->getY());

    // Every control stays inside the window's width.
    for (juce::Component* c : std::initializer_list<juce::Component*> { w.connectButton.get(), w.inputMeter.get(),
                                                                        w.chatButton.get(), w.dismissFileButton.get(),
                                                                        w.outputMeter.get(), w.loadFileButton.get() })
    {
        SCOPED_TRACE (c->getName().toStdString());
        EXPECT_GE (c->getX(), 0);
        EXPECT_LE (c->getRight(), 500);
        // A control squeezed to nothing would pass both edge checks, so its width is tested as
        // well.
        EXPECT_GT (c->getWidth(), 0);
    }
}

TEST_F (MainWindowLayout, TheSendMeterIsFivePixelsAChannelFromThreeChannelsInMultichannelSending)
{
    window->setSize (1000, 600);
    struct Case { float sendMode; int channels; int width; };   // send mode 0: multichannel, 1 mono, 2 stereo
    // From three channels on, the width is 5 a channel: 3 gives 15, 4 gives 20. One or two
    // channels keep the fixed 22, so three channels are narrower than two. The last two cases have
    // enough channels but send mono or stereo, and stay at 22.
    for (const auto& c : { Case { 0, 2, 22 }, Case { 0, 3, 15 }, Case { 0, 4, 20 }, Case { 0, 1, 22 },
                           Case { 1, 3, 22 }, Case { 2, 4, 22 } })
    {
        SCOPED_TRACE ("mode " + std::to_string ((int) c.sendMode) + ", " + std::to_string (c.channels) + " channels");
        engine->setInputGroupCount (1);
        engine->setInputGroupChannelStartAndCount (0, 0, c.channels);
        setParam (*engine, P::paramSendChannels, c.sendMode);
        engine->prepareToPlay (48000.0, 256);
        // This count follows the input group whatever the send mode: the mono case with 3 channels
        // still expects 3 here. Its width of 22 below is thus due to the mode and not to a smaller
        // count.
        ASSERT_EQ (engine->getAutoSendChannelCount(), c.channels);

        // The window keeps its size of 1000 x 600 through the loop, so the new channel count
        // reaches the meters only through a relayout.
        relayout();
        EXPECT_EQ (window->inputMeter->getWidth(), c.width);
        EXPECT_EQ (window->outputMeter->getWidth(), 22) << "a stereo output";
    }

    // The output meter by the main output's channels: 5 a channel from 3 on.
    for (const auto& [outputs, width] : { std::pair (1, 22), std::pair (2, 22), std::pair (3, 15), std::pair (4, 20) })
    {
        SCOPED_TRACE (std::to_string (outputs) + " outputs");
        // Works on a copy of the current layout and replaces only the main output's channel set;
        // the other buses stay as they are. The engine may refuse a layout, hence the assertion on
        // the result.
        auto layout = engine->getBusesLayout();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::discreteChannels (outputs);
        ASSERT_TRUE (engine->setBusesLayout (layout));
        relayout();
        EXPECT_EQ (window->outputMeter->getWidth(), width);
    }
}

TEST_F (MainWindowLayout, TheTitleItemIsItsTextWidthPlus14AndAtLeast86)
{
    struct Case { float text; int item; };
    // The sum is rounded up: 72.2 + 14 = 86.2 gives 87, and 100.2 + 14 = 114.2 gives 115. 72 + 14
    // is exactly the minimum of 86, and 60 + 14 = 74 is raised to it, as is an empty text.
    for (const auto& c : { Case { 60.0f, 86 }, Case { 72.0f, 86 }, Case { 72.2f, 87 }, Case { 100.2f, 115 }, Case { 0.0f, 86 } })
        EXPECT_EQ (Editor::titleItemWidth (c.text), c.item) << c.text;

    window->setSize (1000, 600);
    const auto font = window->titleLabel->getFont();
    // The text is measured with the label's own font, so the expectation holds whichever font the
    // machine supplies.
    EXPECT_EQ (window->titleLabel->getWidth(), Editor::titleItemWidth (font.getStringWidthFloat (window->titleLabel->getText())));

    window->titleLabel->setText ("Q", juce::dontSendNotification);
    relayout();
    // A precondition, as fonts differ: up to 72 pixels of text plus 14 stays within 86, so the
    // minimum must decide the width.
    ASSERT_LE (font.getStringWidthFloat ("Q"), 72.0f);
    EXPECT_EQ (window->titleLabel->getWidth(), 86);

    window->titleLabel->setText ("Quorvane Holtmere Edition", juce::dontSendNotification);
    relayout();
    const int expected = Editor::titleItemWidth (font.getStringWidthFloat (window->titleLabel->getText()));
    // The opposite precondition: this text must be wide enough to pass the minimum, or the next
    // check would only repeat the previous case.
    ASSERT_GT (expected, 86);
    EXPECT_EQ (window->titleLabel->getWidth(), expected);
    EXPECT_GT (window->connectButton->getX(), window->titleLabel->getRight());
}

TEST_F (MainWindowLayout, TheChatFloatsWhenLessThan340PixelsWouldStayBesideItInNarrowMode)
{
    auto& w = *window;
    engine->setLastChatWidth (300);
    w.chatView->setVisible (true);

    // Docked, the panels lie below the application's menu bar; floating, over the whole height.
    ASSERT_NE (w.menuBarComponent, nullptr);
    const int top = w.menuBarComponent->getHeight(), height = 600 - top;
    struct Case { int width; bool overlaid; juce::Rectangle<int> chat; int mainRight; };
    // Beside a chat of 300, a window of 600 leaves 300, less than 340, so the chat floats and
    // takes nothing from the main area. 700 leaves 400 and docks, though it is still narrow (690 +
    // 300 = 990). 1200 is past 990 and wide.
    for (const auto& c : { Case { 600, true, { 300, 0, 300, 600 }, 600 - 3 },     // floats, the main area keeps its width
                           Case { 700, false, { 400, top, 300, height }, 400 - 3 },     // docks, the main area 400 wide
                           Case { 1200, false, { 900, top, 300, height }, 900 - 3 } })  // wide: docked
    {
        SCOPED_TRACE ("width " + std::to_string (c.width));
        w.setSize (c.width, 600);
        EXPECT_EQ (w.chatOverlaid, c.overlaid);
        EXPECT_EQ (w.chatView->getBounds(), c.chat);
        EXPECT_EQ (w.peerViewport.getRight(), c.mainRight) << "the peer area ends 3 pixels before the free width";
        // Bounds are relative to the parent, so this is a strip 5 pixels wide at the parent's left
        // edge, as tall as the chat in its docked or floating form.
        EXPECT_EQ (w.chatEdgeResizer->getBounds(), juce::Rectangle<int> (0, 0, 5, c.chat.getHeight()));
        // The flag marks a layout under way and must be down again once setSize has returned.
        EXPECT_FALSE (w.sidePanelLayoutInProgress);
    }
}

TEST_F (MainWindowLayout, TheSoundboardNeverDocksInNarrowModeAndDocksLeftOfTheChatWhenWide)
{
    auto& w = *window;
    engine->setLastChatWidth (300);
    engine->setLastSoundboardWidth (250);
    w.soundboardView->setVisible (true);

    ASSERT_NE (w.menuBarComponent, nullptr);
    const int top = w.menuBarComponent->getHeight(), height = 600 - top;   // docked: below the menu bar
    w.setSize (2000, 600);
    w.setSize (800, 600);   // 800 < 690 + 250
    ASSERT_TRUE (w.narrowMode);
    // 800 - 250 leaves 550 pixels, which would be enough to dock a chat in narrow mode. The
    // soundboard floats all the same, from x = 550 over the whole height, and the peer area keeps
    // the full width less 3.
    EXPECT_EQ (w.soundboardView->getBounds(), juce::Rectangle<int> (550, 0, 250, 600)) << "floats over the right";
    EXPECT_EQ (w.peerViewport.getRight(), 797);

    w.chatView->setVisible (true);
    w.setSize (1400, 600);   // 1400 >= 690 + 300 + 250
    ASSERT_FALSE (w.narrowMode);
    // Placed from the right: the chat starts at 1400 - 300 = 1100, the soundboard at 1100 - 250 =
    // 850, and the peer area ends 3 pixels before that, at 847.
    EXPECT_EQ (w.chatView->getBounds(), juce::Rectangle<int> (1100, top, 300, height)) << "the chat outermost";
    EXPECT_EQ (w.soundboardView->getBounds(), juce::Rectangle<int> (850, top, 250, height));
    EXPECT_EQ (w.peerViewport.getRight(), 847);

    // A panel being opened gets its place before it shows.
    w.chatView->setVisible (false);
    w.soundboardView->setVisible (false);
    // The chat is still hidden here, yet its 300 pixels are kept free because of this flag. The
    // new width differs from 1400 by one so that setSize really triggers a layout.
    w.chatToggledByUser = true;
    w.setSize (1399, 600);
    EXPECT_EQ (w.peerViewport.getRight(), 1399 - 300 - 3);
}

TEST_F (MainWindowLayout, TheScrolledPeerAreaIsSizedFromTheMixersAndPeerListsContent)
{
    auto& w = *window;
    auto& peers = *neighbours->peers;
    auto& mixer = *neighbours->inputMixer;
    w.setSize (800, 600);
    // The content is laid out at least this wide, 10 pixels less than the viewport.
    const int a = w.peerViewport.getWidth() - 10;
    const int vh = w.peerViewport.getHeight();

    // The peer list alone: at least the viewport, at least its own minimum.
    EXPECT_EQ (peers.getBounds(), juce::Rectangle<int> (0, 0, juce::jmax (a, 400), juce::jmax (vh, 2 + 5)));
    peers.minimumWidth = 1000;
    peers.contentHeight = 900;
    // Changing the recorded minimum or content size does not resize the window, so the layout is
    // run by hand. Both values exceed the viewport here and win: 1000 wide, and 900 + 5 = 905
    // high.
    w.resized();
    EXPECT_EQ (peers.getBounds(), juce::Rectangle<int> (0, 0, 1000, 905));
    EXPECT_EQ (w.peerListContainer.getBounds(), peers.getBounds());

    // The mixer above it, 6 pixels apart; the container holds both.
    mixer.contentWidth = 50;
    mixer.contentHeight = 100;
    mixer.setVisible (true);
    peers.minimumWidth = 100;
    peers.contentHeight = 20;
    w.resized();
    // The mixer asks for only 50, less than the available width, so it is given the available
    // width.
    EXPECT_EQ (w.inputMixerLayoutWidth, a);
    // The mixer is 100 + 5 = 105 high. The gap of 6 puts the peer list at 111, where it fills the
    // rest of the viewport, or takes its own 20 + 5 = 25 if less than that remains.
    EXPECT_EQ (mixer.getBounds(), juce::Rectangle<int> (0, 0, a, 105));
    EXPECT_EQ (peers.getBounds(), juce::Rectangle<int> (0, 111, a, juce::jmax (vh - 111, 25)));
    EXPECT_EQ (w.peerListContainer.getBounds(), mixer.getBounds().getUnion (peers.getBounds()));

    // A mixer wider than the viewport, scrolled: the scroll position stays.
    mixer.contentWidth = 2000;
    peers.contentHeight = 1500;
    w.resized();
    EXPECT_EQ (mixer.getWidth(), 2000);
    w.peerViewport.setViewPosition (300, 400);
    // Read back instead of assuming (300, 400), since a viewport limits the position to what its
    // content allows. The assertion makes sure that something was really scrolled, or the last
    // check would prove nothing.
    const auto scrolled = w.peerViewport.getViewPosition();
    ASSERT_GT (scrolled.y, 0);
    w.resized();
    EXPECT_EQ (w.peerViewport.getViewPosition(), scrolled);
}

TEST_F (MainWindowLayout, TheGuidedSetupButtonsAreCentredInThePeerAreaWhileTheyFit)
{
    auto& w = *window;
    w.setupButtonsWanted = true;

    // Window width = viewport width + 6 (narrow: no panels, margins of 3). Narrower than the
    // three at their least (90, 150, 90 and the gaps), they share the width: none reaches past
    // the window's edges.
    struct Case { int viewport; int side; int setUpMySound; int setupAudio; };
    // The row leaves 10 pixels on either side and 12 between buttons. At 400, 400 - 20 - 24 - 150
    // = 206 gives two sides of 103. At 300, 256 is split in three: 85 each. At 543 the sides get
    // 349 / 2, cut to 174. At 544 the full widths 190, 150 and 160 fit exactly.
    for (const auto& c : { Case { 400, 103, 103, 150 }, Case { 300, 85, 85, 85 }, Case { 314, 90, 90, 90 },
                           Case { 543, 174, 174, 150 }, Case { 544, 160, 190, 150 } })
    {
        SCOPED_TRACE ("viewport " + std::to_string (c.viewport));
        w.setSize (c.viewport + 6, 600);
        const auto vp = w.peerViewport.getBounds();
        ASSERT_EQ (vp.getWidth(), c.viewport);
        EXPECT_EQ (w.myInstrumentsButton->getWidth(), c.side);
        EXPECT_EQ (w.setUpMySoundButton->getWidth(), c.setUpMySound);
        EXPECT_EQ (w.setupAudioButton->getBounds().getWidth(), c.setupAudio);
        EXPECT_EQ (w.myInstrumentsButton->getHeight(), 50);
        EXPECT_GE (w.setUpMySoundButton->getX(), vp.getX());
        EXPECT_LE (w.myInstrumentsButton->getRight(), vp.getRight());

        // The application's row: Set up my sound, 12, Setup Audio, 12, My instruments, centred.
        const int left = vp.getX() + c.viewport / 2 - (c.setupAudio + c.side + c.setUpMySound + 24) / 2;
        // For a viewport of 400 the row is 103 + 150 + 103 + 24 = 380 wide, so it starts at 200 -
        // 190 = 10 from the viewport's left edge.
        EXPECT_EQ (w.setUpMySoundButton->getX(), left);
        EXPECT_EQ (w.setupAudioButton->getX(), left + c.setUpMySound + 12);
        EXPECT_EQ (w.myInstrumentsButton->getX(), w.setupAudioButton->getRight() + 12);
        // The row's centre lies 45 below the top of the peer area; half the height of 50 is taken
        // off to get its top.
        EXPECT_EQ (w.setupAudioButton->getY(), vp.getY() + 45 - 25);
        EXPECT_EQ (w.myInstrumentsButton->getY(), w.setupAudioButton->getY());
        EXPECT_TRUE (w.setupButtonsFit);
        EXPECT_TRUE (w.setupAudioButton->isVisible() && w.myInstrumentsButton->isVisible()
                     && w.setUpMySoundButton->isVisible());
        // The message goes 10 below the buttons, inset by 10 on both sides. It is at most 120 high
        // and shorter when the peer area ends sooner.
        EXPECT_EQ (w.mainMessageLabel->getBounds(),
                   juce::Rectangle<int> (vp.getX() + 10, w.setupAudioButton->getBottom() + 10, c.viewport - 20,
                                         juce::jmin (120, vp.getBottom() - w.setupAudioButton->getBottom() - 10)));
    }

    // Not wanted: hidden where they fit.
    w.setupButtonsWanted = false;
    w.resized();
    EXPECT_FALSE (w.setupAudioButton->isVisible());

    // A tall input mixer would push the row below the peer area: the peer area gives up a strip
    // of 60 at its bottom, and the row stays there, in view, 5 below the shortened area.
    w.setSize (800, 600);
    // Measured while the buttons are not wanted, so no strip is taken off. It is the reference for
    // the strip checks and again at the end of the test.
    const auto whole = w.peerViewport.getBounds();
    w.setupButtonsWanted = true;
    neighbours->inputMixer->contentHeight = 1000;
    neighbours->inputMixer->setVisible (true);
    w.resized();
    EXPECT_EQ (w.setupButtonsStrip, 60);
    EXPECT_EQ (w.peerViewport.getBounds(), whole.withTrimmedBottom (60));
    EXPECT_TRUE (w.setupButtonsFit);
    for (auto* button : { w.setupAudioButton.get(), w.myInstrumentsButton.get(), w.setUpMySoundButton.get() })
    {
        EXPECT_TRUE (button->isVisible());
        // The height of 50 leaves 5 pixels above and below in the strip of 60.
        EXPECT_EQ (button->getY(), whole.getBottom() - 60 + 5);
        EXPECT_EQ (button->getHeight(), 50);
    }
    // The buttons end 5 pixels above the old bottom of the peer area, less than the message's gap
    // of 10. Its height must stop at 0 and not turn negative.
    EXPECT_GE (w.mainMessageLabel->getHeight(), 0);

    // In a peer area of 100 the strip is half of it, the buttons 10 lower; in one of 36, a strip
    // of 30 with buttons of 26.
    struct Short { int area, strip, button; };
    // Half of 100 gives a strip of 50 and buttons of 40. Half of 36 would be 18 and 10 less than a
    // strip of 30 would be 20; both are too small, so the minimums of 30 and 26 apply.
    for (const auto& c : { Short { 100, 50, 40 }, Short { 36, 30, 26 } })
    {
        SCOPED_TRACE ("peer area " + std::to_string (c.area));
        w.setupButtonsWanted = false;   // the whole peer area, without a strip
        neighbours->inputMixer->setVisible (false);
        // The rows around the peer area take a share of the height that the test does not know, so
        // the window shrinks a pixel at a time from 600 until the area is small enough. The mixer
        // and buttons are off meanwhile, as a strip would falsify the measurement.
        for (int h = 600; h > 0 && w.peerViewport.getHeight() > c.area; --h)
            w.setSize (800, h);
        const auto area = w.peerViewport.getBounds();
        // The loop stops at or below the wanted height, so an exact hit has to be confirmed.
        ASSERT_EQ (area.getHeight(), c.area) << "no window height gives that peer area";
        w.setupButtonsWanted = true;
        neighbours->inputMixer->setVisible (true);
        w.resized();
        EXPECT_EQ (w.setupButtonsStrip, c.strip);
        EXPECT_TRUE (w.setupAudioButton->isVisible());
        EXPECT_EQ (w.peerViewport.getBottom(), area.getBottom() - c.strip);
        EXPECT_EQ (w.setupAudioButton->getHeight(), c.button);
        EXPECT_EQ (w.setupAudioButton->getBounds().getCentreY(), area.getBottom() - c.strip + c.strip / 2);
    }

    // Not wanted (in a room): no strip, and the peer area keeps its height.
    neighbours->inputMixer->setVisible (false);
    w.setSize (800, 600);
    // The mixer is still 1000 high and visible, the very condition that led to a strip before.
    // That none is taken now is due to setupButtonsWanted alone.
    neighbours->inputMixer->setVisible (true);
    w.setupButtonsWanted = false;
    w.resized();
    EXPECT_EQ (w.setupButtonsStrip, 0);
    EXPECT_EQ (w.peerViewport.getBounds(), whole);
    EXPECT_FALSE (w.setupAudioButton->isVisible());
}

TEST (MainWindowLayoutInThePlugin, CentresOnlySetupAudioAndHoldsSyncToHostInTheMetronomePanel)
{
    TempHome home;
    // Declared before the engine and the window, so it is in effect while both are built and
    // outlives them.
    AsPlugin asPlugin;
    auto engine = makeEngine (Deliverable::plugin, home.supportDir());
    auto window = std::make_unique<Editor> (*engine, std::make_shared<RecordingNeighbourFactory>());
    window->setSize (406, 600);
    const auto vp = window->peerViewport.getBounds();
    // 406 - 6 gives a viewport of 400. Setup Audio alone is centred in it, at 200, where in the
    // application it shares the row with the side buttons.
    EXPECT_EQ (window->setupAudioButton->getBounds().getCentreX(), vp.getX() + 200);
    // The side button is still given the width computed for the application's row of 400. Its
    // position stays at the origin because nothing places it.
    EXPECT_EQ (window->myInstrumentsButton->getWidth(), 103);
    EXPECT_EQ (window->myInstrumentsButton->getPosition(), juce::Point<int>()) << "the side buttons are not placed";

    // Sync to Host, 2 pixels, Sync with File.
    window->metronomePanel.setSize (300, 120);
    auto& host = *window->metronomeSyncHostButton;
    auto& file = *window->metronomeSyncFileButton;
    EXPECT_TRUE (sameRow (host, file));
    EXPECT_EQ (file.getX(), host.getRight() + 2);
    EXPECT_GT (window->metronomeSendButton->getY(), file.getBottom());
    // This test has no fixture to tear down, so it takes the same steps itself: the window goes
    // while its engine lives, then the remaining messages run.
    window.reset();
    pumpMessages (20);
}

TEST_F (MainWindowLayout, TheCallOutPanelsLayOutTheirContentsWhenSized)
{
    auto& w = *window;
    w.metronomePanel.setSize (300, 120);
    // In the application the button exists but is never added to the panel: it has no parent and
    // gets no bounds. The plugin test above sees it placed.
    EXPECT_FALSE (w.metronomeSyncHostButton->getParentComponent() != nullptr) << "no host tempo in the application";
    EXPECT_TRUE (w.metronomeSyncHostButton->getBounds().isEmpty());
    EXPECT_GT (w.metronomeSyncFileButton->getWidth(), 40);
    EXPECT_LE (w.metronomeSyncFileButton->getRight(), 300);
    EXPECT_TRUE (sameRow (*w.metronomeTempoSlider, *w.metronomeLevelSlider));
    EXPECT_LT (w.metronomeTempoLabel->getBottom(), w.metronomeTempoSlider->getBottom());

    w.mainEffectsPanel.setSize (320, 150);
    EXPECT_TRUE (sameRow (*w.reverbEnableButton, *w.reverbStyleChoice));
    EXPECT_LE (w.reverbStyleChoice->getBottom(), w.reverbPreDelayLabel->getY());
    const std::vector<juce::Slider*> knobs { w.reverbPreDelaySlider.get(), w.reverbLevelSlider.get(),
                                             w.reverbSizeSlider.get(), w.reverbDampingSlider.get() };
    // Each knob must start exactly where the one before it ends, so the order in the vector is the
    // order from left to right, without gaps. The last one ends 5 pixels before the panel's edge,
    // at 315.
    for (size_t i = 1; i < knobs.size(); ++i)
        EXPECT_EQ (knobs[i]->getX(), knobs[i - 1]->getRight()) << "pre-delay, level, size, damping in a row";
    EXPECT_EQ (knobs.back()->getRight(), 320 - 5);
}

TEST_F (MainWindowLayout, DecorationsFollowTheirControls)
{
    auto& w = *window;
    w.setSize (900, 600);

    const auto metronome = w.metronomeEnableButton->getBounds().getUnion (w.metronomeConfigButton->getBounds());
    EXPECT_EQ (w.metronomeButtonsBackground->getRectangle().getBoundingBox(), metronome.expanded (2).toFloat());
    EXPECT_EQ (w.fileDropHighlight->getRectangle().getBoundingBox(), juce::Rectangle<float> (0, 0, 900, 600));
    EXPECT_EQ (w.connectView->getBounds(), juce::Rectangle<int> (0, 0, 900, 600));

    const auto menu = w.groupMenuButton->getBounds();
    // The menu button spans two labels, from the left of the user count to the right of the user
    // name, and takes its height from the detailed view button.
    EXPECT_EQ (menu.getX(), w.userCountLabel->getX());
    EXPECT_EQ (menu.getRight(), w.userNameLabel->getRight());
    EXPECT_EQ (menu.getY(), w.detailedViewButton->getY());
    EXPECT_EQ (menu.getHeight(), w.detailedViewButton->getHeight());
    // The arrow's box is 12 x 8, set 4 pixels in from the button's right and bottom edges. The
    // drawable's own bounds are carried through its transform to compare them in the same
    // coordinates, with half a pixel allowed for rounding.
    EXPECT_TRUE (juce::Rectangle<float> (menu.getRight() - 16, menu.getBottom() - 12, 12, 8)
                     .expanded (0.5f)
                     .contains (w.groupMenuArrowImage->getDrawableBounds().transformedBy (w.groupMenuArrowImage->getTransform())));

    const auto connect = w.connectButton->getBounds();
    EXPECT_EQ (w.connectionTimeLabel->getBounds(), juce::Rectangle<int> (connect.getX(), connect.getBottom() - 16, connect.getWidth(), 16));
    const auto record = w.recordButton->getBounds();
    // The label starts 13 above the button's bottom and is 14 high, so it reaches one pixel past
    // it.
    EXPECT_EQ (w.recordingTimeLabel->getBounds(), juce::Rectangle<int> (record.getX(), record.getBottom() - 13, record.getWidth(), 14));

    for (const auto& [slider, caption] : { std::pair (w.monitorLevelSlider.get(), w.monitorLevelLabel.get()),
                                           std::pair (w.outLevelSlider.get(), w.outLevelLabel.get()) })
    {
        EXPECT_EQ (caption->getPosition(), slider->getPosition() + juce::Point<int> (4, -2));
        EXPECT_EQ (caption->getHeight(), juce::jmin (17, slider->getHeight()));
        EXPECT_LE (caption->getWidth(), slider->getWidth());
        // The drag distance for the whole range equals the slider's width but never falls below
        // 128, so a narrow slider does not become too coarse to set by mouse.
        EXPECT_EQ (slider->getMouseDragSensitivity(), juce::jmax (128, slider->getWidth()));
    }

    // The file area's background spans the transport, 4 and 6 pixels beyond it.
    const auto files = w.playButton->getBounds().getUnion (w.dismissFileButton->getBounds()).getUnion (w.waveformView->getBounds());
    EXPECT_EQ (w.fileAreaBackground->getRectangle().getBoundingBox(),
               juce::Rectangle<int> (w.playButton->getX(), w.waveformView->getY(), w.dismissFileButton->getRight() - w.playButton->getX(),
                                     w.dismissFileButton->getBottom() - w.waveformView->getY())
                   .expanded (4, 6)
                   .toFloat());
    EXPECT_FALSE (files.isEmpty());
}

TEST_F (MainWindowLayout, ConnectToOtherFollowsConnectOnlyInAJoinedServerGroup)
{
    auto& w = *window;
    w.setSize (1000, 600);
    EXPECT_FALSE (w.altConnectButton->isVisible());

    const int port = engine->getOvoServerPort();
    ASSERT_GT (port, 0);
    ASSERT_TRUE (engine->connectToServer ("127.0.0.1", port, "alice", ""));
    // The connection completes through messages, so the test has to pump them until the engine
    // reports it. Laying out earlier would show the old state.
    ASSERT_TRUE (pumpUntil ([&] { return engine->isConnectedToServer(); }, 5000));
    relayout();
    EXPECT_FALSE (w.altConnectButton->isVisible()) << "connected, no group";
    // The reference for a Connect button without its neighbour, taken while connected. After
    // disconnecting, the button must return to exactly this edge.
    const int connectRightAlone = w.connectButton->getRight();

    engine->joinServerGroup ("band", "", false);
    ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentJoinedGroup() == "band"; }, 5000));
    relayout();
    EXPECT_TRUE (w.altConnectButton->isVisible());
    EXPECT_EQ (w.altConnectButton->getX(), w.connectButton->getRight() + 5) << "a 3-pixel gap with its margins";
    EXPECT_EQ (w.altConnectButton->getWidth(), 44);
    // The second button takes its space from Connect, which becomes narrower.
    EXPECT_LT (w.connectButton->getRight(), connectRightAlone);
    EXPECT_TRUE (sameRow (*w.altConnectButton, *w.connectButton));

    engine->disconnectFromServer();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine->isConnectedToServer(); }, 5000));
    relayout();
    EXPECT_FALSE (w.altConnectButton->isVisible());
    EXPECT_EQ (w.connectButton->getRight(), connectRightAlone);
}

TEST_F (MainWindowLayout, DirectConnectionsToTwoPeersPutThePatchbayBeforeRecord)
{
    auto& w = *window;
    w.setSize (1000, 600);
    const int recordAlone = w.recordButton->getX();
    // Empty bounds mean that the item has no place in the toolbar, so Record stands where it would
    // without a patchbay.
    EXPECT_TRUE (w.patchbayButton->getBounds().isEmpty());

    // Two more engines serve as the remote peers, each with a support directory of its own so that
    // their files do not mix with the first engine's.
    auto b = makeEngine (Deliverable::application, home.dir.getChildFile ("b"));
    auto c = makeEngine (Deliverable::application, home.dir.getChildFile ("c"));
    ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", b->getUdpLocalPort(), "bob", ""));
    relayout();
    EXPECT_TRUE (w.patchbayButton->getBounds().isEmpty()) << "one peer: no patchbay";

    ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", c->getUdpLocalPort(), "carol", ""));
    // Both peers must be counted before the layout runs, as the patchbay depends on their number.
    ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 2; }, 5000));
    relayout();
    EXPECT_GE (w.patchbayButton->getWidth(), 60);
    EXPECT_LE (w.patchbayButton->getWidth(), 120);
    EXPECT_TRUE (sameRow (*w.patchbayButton, *w.recordButton));
    EXPECT_EQ (w.recordButton->getX(), w.patchbayButton->getRight() + 2) << "its 2-pixel margin, then Record";
    EXPECT_GT (w.recordButton->getX(), recordAlone);

    // Closed here because the two peer engines are locals and end with this body, before TearDown
    // runs. The later reset then finds an empty pointer, which does no harm.
    window.reset();
}

//==============================================================================
// The real window on the X server.

int titlePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    // Counts the pixels within a tolerance of 40 of the title's blue, since smoothed text edges
    // are not drawn in the exact colour.
    return image_checks::countPixels (image, area, [] (juce::Colour c) { return image_checks::near (c, juce::Colour (0xff47b0f8), 40); });
}

TEST_F (MainWindowLayout, TheRealWindowShowsItsControlsWideAndNarrow)
{
    auto& w = *window;
    ASSERT_TRUE (x11_input::showAndFocus (w));

    for (const auto& [width, name] : { std::pair (900, "main-window-wide"), std::pair (480, "main-window-narrow") })
    {
        SCOPED_TRACE (name);
        w.setSize (width, 600);
        // With no side panel visible the threshold is 690, so 900 is wide and 480 narrow.
        ASSERT_EQ (w.narrowMode, width < 690);
        // Gives the window time to be painted at its new size before the picture is taken.
        pumpMessages (300);

        const auto file = test_artefacts::screenshot (w, name);
        ASSERT_TRUE (file.existsAsFile());
        const auto shot = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (shot.isValid());
        EXPECT_EQ (shot.getWidth(), width);

        // The title's blue where the title lies, none far below it in the peer area.
        const auto title = w.titleLabel->getBounds();
        EXPECT_GT (titlePixels (shot, title), 20);
        // A strip 40 high across the whole width, starting 60 below the top of the peer area. A
        // count of zero also shows that the colour test does not simply accept the background.
        EXPECT_EQ (titlePixels (shot, { 0, w.peerViewport.getY() + 60, width, 40 }), 0);
    }
}

} // namespace
