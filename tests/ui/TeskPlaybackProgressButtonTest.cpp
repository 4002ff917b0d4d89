// The soundboard's sample button on screen under Xvfb: what it paints (background alpha, the
// filled part, the playing outline, the edit icon's area), which callback a click of the real
// pointer reaches (xdotool through the X server: primary, secondary; none from the keyboard), a
// scrub swallowing the click that ends it, inside the button and outside, repaints only for
// visible changes, and the position reports of real playback managers (a second one attached,
// one of no length).
//
// The pointer is the X server's, not events handed to the peer: the framework's button asks
// the server where the pointer is while it is dragged, so handed-in drags would never click.
#include "TeskPlaybackProgressButton.h"

#include "SamplePlaybackManager.h"
#include "SoundboardChannelProcessor.h"
#include "TeskLookAndFeel.h"
#include "image_checks.h"
#include "message_pump.h"
#include "recording_graphics.h"
#include "painting.h"
#include "test_artefacts.h"
#include "unique_temp_folder.h"
#include "x11_input.h"
#include "soundboard_audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int waitMs = 10000;

/** A stereo 440 Hz tone of that many seconds (0: a file without samples), as a WAV file. */
bool writeWav (const juce::File& file, double seconds) { return soundboard_audio::writeTone (file, rate, seconds); }

/** The audio files of the suite, in a temporary folder of their own. */
struct AudioFiles
{
    AudioFiles()
    {
        written = writeWav (oneSecond, 1.0) && writeWav (sixSeconds, 6.0) && writeWav (empty, 0.0);
    }
    ~AudioFiles() { folder.deleteRecursively(); }

    juce::File folder = makeUniqueTempFolder ("quorvane-progress-button");
    juce::File oneSecond = folder.getChildFile ("one.wav");
    juce::File sixSeconds = folder.getChildFile ("six.wav");
    juce::File empty = folder.getChildFile ("empty.wav");
    bool written = false;
};

std::shared_ptr<SoundSample> sampleOf (const juce::File& file)
{
    return std::make_shared<SoundSample> (file.getFileNameWithoutExtension(), juce::URL (file));
}

/** The program's look, counting the background paints of each button. */
struct CountingButtonLook : TeskLookAndFeel
{
    CountingButtonLook() : TeskLookAndFeel (false) {}
    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& colour, bool over, bool down) override
    {
        ++paints[&b];
        TeskLookAndFeel::drawButtonBackground (g, b, colour, over, down);
    }
    std::map<const juce::Button*, int> paints;
};

/** A component that counts its paints: repainted after a change, its paint shows that the
    window's pending repaints have been done. */
struct PaintSentinel : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }
    int paints = 0;
};

/** Counts the mouse events of a window and its children, in window coordinates. */
struct EventCounter : juce::MouseListener
{
    explicit EventCounter (juce::Component& w) : window (w) {}
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    void mouseMove (const juce::MouseEvent& e) override { last = e.getEventRelativeTo (&window).getPosition(); }
    void mouseDrag (const juce::MouseEvent& e) override { last = e.getEventRelativeTo (&window).getPosition(); }
    juce::Component& window;
    int downs = 0, ups = 0;
    juce::Point<int> last;
};

/** A window (400 x 200, dark) holding buttons, used with the real pointer on the X server. */
struct ButtonWindow : juce::Component
{
    ButtonWindow()
    {
        setOpaque (true);
        setLookAndFeel (&look);
        sentinel.setBounds (380, 180, 10, 10);
        addAndMakeVisible (sentinel);
        setBounds (100, 100, 400, 200);
        addMouseListener (&events, true);
    }
    ~ButtonWindow() override
    {
        removeMouseListener (&events);
        removeFromDesktop();
        setLookAndFeel (nullptr);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff101010)); }

    TeskPlaybackProgressButton& add (const juce::String& name, juce::Rectangle<int> bounds)
    {
        auto& b = *buttons.emplace_back (std::make_unique<TeskPlaybackProgressButton> (name, name));
        b.setBounds (bounds);
        addAndMakeVisible (b);
        return b;
    }

    /** Shown and painted once (the edit icon's bounds come from the paint). */
    bool show()
    {
        addToDesktop (0);
        setVisible (true);
        return pumpUntil ([&] {
            if (! isShowing() || getPeer() == nullptr)
                return false;
            for (auto& b : buttons)
                if (look.paints[b.get()] == 0)
                    return false;
            return sentinel.paints > 0;
        }, waitMs);
    }

    /** The real pointer to a point of the window, once the window has heard of it there. */
    bool moveTo (juce::Point<int> at)
    {
        return x11_input::moveTo (*this, at) && pumpUntil ([&] { return events.last == at; }, waitMs);
    }

    /** The X button (1 left, 3 right) pressed there, dragged through the points, released at the
        last one, with a modifier key held when one is named ("ctrl"); once the window had the
        release. */
    bool press (juce::Point<int> down, std::vector<juce::Point<int>> path, int xButton = 1, const char* modifier = nullptr)
    {
        const auto number = juce::String (xButton);
        const int downsBefore = events.downs, upsBefore = events.ups;
        bool ok = moveTo (down);
        if (ok && modifier != nullptr)
            ok = x11_input::keyDown (modifier);
        ok = ok && x11_input::xdotool ({ "mousedown", number }) && pumpUntil ([&] { return events.downs > downsBefore; }, waitMs);
        for (auto p : path)
            ok = ok && moveTo (p);
        ok = x11_input::xdotool ({ "mouseup", number }) && ok;
        if (modifier != nullptr)
            ok = x11_input::keyUp (modifier) && ok;
        return pumpUntil ([&] { return events.ups > upsBefore; }, waitMs) && ok;
    }

    /** Waits until the pending repaints are done; whether the button was painted meanwhile. */
    bool paintedByNextPass (const juce::Button& b)
    {
        const int before = look.paints[&b];
        const int sentinelBefore = sentinel.paints;
        sentinel.repaint();
        EXPECT_TRUE (pumpUntil ([&] { return sentinel.paints > sentinelBefore; }, waitMs));
        return look.paints[&b] > before;
    }

    CountingButtonLook look;
    PaintSentinel sentinel;
    EventCounter events { *this };
    std::vector<std::unique_ptr<TeskPlaybackProgressButton>> buttons;
};

/** Calls a real audio device would make: the channel's render, one block per 2.67 ms. */
class RenderPump
{
public:
    explicit RenderPump (SoundboardChannelProcessor& c) : channel (c)
    {
        thread = std::thread ([this] {
            using Clock = std::chrono::steady_clock;
            const auto period = std::chrono::nanoseconds ((juce::int64) (1.0e9 * blockSize / rate));
            auto next = Clock::now();
            while (running.load())
            {
                channel.renderBlock (blockSize);
                next += period;
                if (next < Clock::now() - std::chrono::milliseconds (50))
                    next = Clock::now();
                std::this_thread::sleep_until (next);
            }
        });
    }
    ~RenderPump()
    {
        running = false;
        thread.join();
    }

private:
    SoundboardChannelProcessor& channel;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** A soundboard channel prepared as the engine prepares it (48 kHz, 128-sample blocks). */
struct PreparedChannel
{
    PreparedChannel()
    {
        channel.prepareToPlay (blockSize, rate);
        channel.soundboardBuffer.setSize (2, blockSize);
    }
    ~PreparedChannel() { channel.releaseResources(); }
    SoundboardChannelProcessor channel;
};

/** The fills of one paint with exactly this colour. */
std::vector<RecordingGraphics::Fill> fillsWith (const RecordingGraphics& calls, juce::Colour c)
{
    std::vector<RecordingGraphics::Fill> out;
    for (const auto& f : calls.fills)
        if (! f.gradient && f.colour == c)
            out.push_back (f);
    return out;
}
} // namespace

//==============================================================================
TEST (TeskPlaybackProgressButton, BackgroundKeepsAtLeastAlpha0x77)
{
    // The alpha byte is ORed with 0x77: transparent shows at 0x77, 0x80 becomes 0xf7 (not
    // 0x80 as a maximum would give), opaque stays opaque.
    struct Case { juce::uint32 colour; juce::uint8 alpha; };
    for (const auto c : { Case { 0x00252525, 0x77 }, Case { 0x80336699, 0xf7 }, Case { 0xff336699, 0xff } })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.colour).toStdString());
        TeskLookAndFeel look (false);
        TeskPlaybackProgressButton button ({}, {});
        button.setLookAndFeel (&look);
        button.setSize (100, 30);
        button.buttonColour = c.colour;
        const auto painted = painting::paintOf (button);
        button.setLookAndFeel (nullptr);

        bool found = false;
        for (const auto& f : painted.calls->fills)
            if (f.kind == RecordingGraphics::Fill::Kind::path && painting::sameArea (f.area, { 0.5f, 0.5f, 99.0f, 29.0f })
                && ! f.gradient)
            {
                EXPECT_EQ (f.colour.getAlpha(), c.alpha);
                found = true;
                break;
            }
        EXPECT_TRUE (found) << "no background over the button";
        EXPECT_EQ (painted.image.getPixelAt (20, 15).getAlpha(), c.alpha);
    }

    // The default button's pixels are 0x77252525 (no text, no progress at that point).
    TeskLookAndFeel look (false);
    TeskPlaybackProgressButton button ({}, {});
    button.setLookAndFeel (&look);
    button.setSize (100, 30);
    const auto image = image_checks::snapshot (button);
    button.setLookAndFeel (nullptr);
    EXPECT_TRUE (image_checks::pixelIs (image, 20, 15, juce::Colour (0x77252525u)));
    EXPECT_TRUE (image_checks::pixelIs (image, 50, 10, juce::Colour (0x77252525u)));
}

TEST (TeskPlaybackProgressButton, FillsTheProgressOutlinesWhilePlayingAndPlacesTheEditIcon)
{
    TeskLookAndFeel look (false);
    TeskPlaybackProgressButton button ("Snare", "Snare");
    button.setLookAndFeel (&look);
    button.setSize (100, 30);
    button.playbackProgress = 0.5;

    auto painted = painting::paintOf (button);
    auto progress = fillsWith (*painted.calls, juce::Colour (0x33ffffffu));
    ASSERT_EQ (progress.size(), 1u) << "one fill for the progress, none for an icon not hovered";
    EXPECT_TRUE (painting::sameArea (progress[0].area, { 0.5f, 0.5f, 49.5f, 29.0f }));
    EXPECT_TRUE (fillsWith (*painted.calls, juce::Colour (0x99aaaaffu)).empty()) << "outlined while not playing";
    EXPECT_EQ (button.getEditIconBounds(), juce::Rectangle<int> (70, 2, 28, 26));

    // The icon draws inside its area and nowhere else: its pixels differ from the background's.
    int iconPixels = 0;
    for (int y = 2; y < 28; ++y)
        for (int x = 70; x < 98; ++x)
            iconPixels += image_checks::near (painted.image.getPixelAt (x, y), juce::Colour (0x77252525u), 6) ? 0 : 1;
    EXPECT_GT (iconPixels, 10) << "no edit icon drawn";

    // Playing: the filled part is outlined; the hovered icon gets its own highlight.
    button.showsPlaying = true;
    button.editIconHovered = true;
    painted = painting::paintOf (button);
    const auto outline = fillsWith (*painted.calls, juce::Colour (0x99aaaaffu));
    ASSERT_EQ (outline.size(), 1u);
    EXPECT_TRUE (painting::sameArea (outline[0].area, { -0.5f, -0.5f, 51.5f, 31.0f }, 0.6f)) << outline[0].area.toString();
    progress = fillsWith (*painted.calls, juce::Colour (0x33ffffffu));
    ASSERT_EQ (progress.size(), 2u);
    EXPECT_TRUE (painting::sameArea (progress[1].area, { 70.0f, 2.0f, 28.0f, 26.0f }));

    // Without the icon: no icon area, nothing drawn at the right end beyond the background.
    TeskPlaybackProgressButton plain ({}, {});
    plain.setLookAndFeel (&look);
    plain.setSize (100, 30);
    plain.showEditIcon = false;
    plain.editIconHovered = true;
    const auto plainPaint = painting::paintOf (plain);
    EXPECT_TRUE (plain.getEditIconBounds().isEmpty());
    EXPECT_TRUE (image_checks::pixelIs (plainPaint.image, 84, 15, juce::Colour (0x77252525u)));
    plain.setLookAndFeel (nullptr);

    // The area is the height less 2 square at the right end, whatever the size.
    struct Size { int w, h; juce::Rectangle<int> icon; };
    for (const auto s : { Size { 60, 20, { 40, 2, 18, 16 } }, Size { 200, 40, { 160, 2, 38, 36 } }, Size { 30, 30, { 0, 2, 28, 26 } } })
    {
        button.setSize (s.w, s.h);
        painting::paintOf (button);
        EXPECT_EQ (button.getEditIconBounds(), s.icon) << s.w << " x " << s.h;
    }
    button.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (TeskPlaybackProgressButton, ClicksOfTheRealPointerReachTheRightCallback)
{
    ButtonWindow window;
    auto& button = window.add ("Kick", { 10, 10, 100, 30 });   // icon (80, 12) to (108, 38) in the window
    int primaries = 0, secondaries = 0;
    juce::ModifierKeys lastMods;
    button.onPrimaryClick = [&] (const juce::ModifierKeys& m) { ++primaries; lastMods = m; };
    button.onSecondaryClick = [&] (const juce::ModifierKeys& m) { ++secondaries; lastMods = m; };
    ASSERT_TRUE (window.show());

    const juce::Point<int> text { 40, 25 }, icon { 95, 25 }, outside { 200, 100 };
    struct Case
    {
        const char* what;
        juce::Point<int> down, up;
        int xButton;
        const char* modifier;
        bool showIcon;
        int primary, secondary;
    };
    const Case cases[] = {
        { "left on the text", text, text, 1, nullptr, true, 1, 0 },
        { "left on the icon", icon, icon, 1, nullptr, true, 0, 1 },
        { "right on the text", text, text, 3, nullptr, true, 0, 1 },
        { "right on the icon", icon, icon, 3, nullptr, true, 0, 1 },
        { "pressed on the icon, released on the text", icon, text, 1, nullptr, true, 0, 1 },
        { "pressed on the text, released on the icon", text, icon, 1, nullptr, true, 1, 0 },
        { "left where the icon is, icon hidden", icon, icon, 1, nullptr, false, 1, 0 },
        { "pressed inside, released outside", text, outside, 1, nullptr, true, 0, 0 },
        { "Ctrl and left on the text", text, text, 1, "ctrl", true, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        button.showEditIcon = c.showIcon;
        primaries = secondaries = 0;
        lastMods = {};
        ASSERT_TRUE (window.press (c.down, { c.up }, c.xButton, c.modifier));
        EXPECT_EQ (primaries, c.primary);
        EXPECT_EQ (secondaries, c.secondary);
        if (c.primary + c.secondary > 0)
            EXPECT_EQ (lastMods.isCtrlDown(), c.modifier != nullptr) << "the click's keys were not passed on";
        ASSERT_TRUE (window.moveTo (outside));
    }

    // A click from the keyboard or from code calls neither.
    button.showEditIcon = true;
    primaries = secondaries = 0;
    bool clicked = false;
    button.onClick = [&] { clicked = true; };
    button.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return clicked; }, waitMs));
    EXPECT_EQ (primaries + secondaries, 0);

    // Hovering the icon lights it, moving off it or leaving the button puts it out.
    ASSERT_TRUE (window.moveTo (text));
    ASSERT_TRUE (pumpUntil ([&] { return ! window.paintedByNextPass (button); }, waitMs));   // entered and quiet
    const int paintsOnText = window.look.paints[&button];
    ASSERT_TRUE (window.moveTo (icon));
    EXPECT_TRUE (button.editIconHovered);
    EXPECT_TRUE (pumpUntil ([&] { return window.look.paints[&button] > paintsOnText; }, waitMs)) << "the icon's highlight not painted";
    ASSERT_TRUE (window.moveTo (text));
    EXPECT_FALSE (button.editIconHovered);
    ASSERT_TRUE (window.moveTo (icon));
    ASSERT_TRUE (window.moveTo (outside));
    EXPECT_FALSE (button.editIconHovered);
}

//==============================================================================
namespace
{
/** Does what the panel's hold listener does to the button when it scrubs: a sideways drag of
    more than 5 px sets ignoreNextClick and isScrubbing and moves the progress; the release ends
    the scrub. Counts its events (it must get each once). */
struct ScrubListener : juce::MouseListener
{
    explicit ScrubListener (TeskPlaybackProgressButton& b) : button (b) {}
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (std::abs (e.getDistanceFromDragStartX()) <= 5)
            return;
        button.isScrubbing = true;
        button.ignoreNextClick = true;
        button.playbackProgress = juce::jlimit (0.0, 1.0, (double) e.x / button.getWidth());
        scrubbed = true;
    }
    void mouseUp (const juce::MouseEvent&) override
    {
        ++ups;
        flagAtRelease = button.ignoreNextClick;
        button.isScrubbing = false;
    }
    TeskPlaybackProgressButton& button;
    int downs = 0, ups = 0;
    bool flagAtRelease = false, scrubbed = false;
};

/** A listener that notes its own deletion. */
struct NotingListener : juce::MouseListener
{
    explicit NotingListener (bool& g) : gone (g) {}
    ~NotingListener() override { gone = true; }
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    bool& gone;
    int downs = 0;
};
} // namespace

TEST (TeskPlaybackProgressButton, AScrubSwallowsItsOwnClickAlsoWhenReleasedOutside)
{
    AudioFiles files;
    ASSERT_TRUE (files.written);
    PreparedChannel prepared;
    auto manager = prepared.channel.loadSample (sampleOf (files.oneSecond));
    ASSERT_NE (manager, nullptr);

    ButtonWindow window;
    auto& button = window.add ("Pad", { 10, 10, 100, 30 });
    int primaries = 0, secondaries = 0;
    button.onPrimaryClick = [&] (const juce::ModifierKeys&) { ++primaries; };
    button.onSecondaryClick = [&] (const juce::ModifierKeys&) { ++secondaries; };
    button.attachToPlaybackManager (manager);

    // A listener replaced is removed and deleted; the new one hears each event once.
    bool firstGone = false;
    auto first = std::make_unique<NotingListener> (firstGone);
    button.setMouseListener (std::move (first));
    auto* scrubber = new ScrubListener (button);
    button.setMouseListener (std::unique_ptr<juce::MouseListener> (scrubber));
    EXPECT_TRUE (firstGone);
    EXPECT_EQ (button.getMouseListener(), scrubber);
    ASSERT_TRUE (window.show());

    const juce::Point<int> start { 30, 25 }, along { 70, 25 }, outside { 250, 120 };

    // A small sideways wobble is a click.
    ASSERT_TRUE (window.press (start, { { 34, 25 } }));
    EXPECT_EQ (primaries, 1);
    EXPECT_EQ (scrubber->downs, 1);
    EXPECT_EQ (scrubber->ups, 1);

    // A scrub that ends inside: its click calls neither and clears the flag after it.
    primaries = 0;
    ASSERT_TRUE (window.press (start, { along }));
    EXPECT_TRUE (scrubber->scrubbed);
    EXPECT_FALSE (scrubber->flagAtRelease) << "the click that ended the scrub did not clear the flag";
    EXPECT_EQ (primaries + secondaries, 0);
    EXPECT_FALSE (button.ignoreNextClick);
    ASSERT_TRUE (window.press (start, {}));
    EXPECT_EQ (primaries, 1) << "the click after a scrub was lost";

    // A scrub that ends outside: no click at all, yet the flag is cleared, so position reports
    // reach the button again and the next click works.
    primaries = 0;
    const int upsBefore = window.events.ups;
    ASSERT_TRUE (window.moveTo (start));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (window.moveTo (along));
    ASSERT_TRUE (button.ignoreNextClick);
    const double scrubbed = button.playbackProgress;
    EXPECT_NEAR (scrubbed, 0.6, 0.02);
    manager->seek (0.9);   // a report during the scrub is ignored
    EXPECT_EQ (button.playbackProgress, scrubbed);
    ASSERT_TRUE (window.moveTo (outside));
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return window.events.ups > upsBefore; }, waitMs));
    EXPECT_EQ (primaries + secondaries, 0);
    EXPECT_FALSE (button.ignoreNextClick) << "a scrub released outside kept ignoreNextClick";
    manager->seek (0.25);
    EXPECT_NEAR (button.playbackProgress, 0.25, 1e-6) << "position reports still ignored";
    ASSERT_TRUE (window.press (start, {}));
    EXPECT_EQ (primaries, 1) << "the click after a scrub released outside was lost";

    button.attachToPlaybackManager (nullptr);
}

//==============================================================================
TEST (TeskPlaybackProgressButton, RepaintsOnlyForAVisibleChange)
{
    AudioFiles files;
    ASSERT_TRUE (files.written);
    PreparedChannel prepared;
    auto manager = prepared.channel.loadSample (sampleOf (files.oneSecond));
    ASSERT_NE (manager, nullptr);
    manager->seek (0.3);

    ButtonWindow window;
    auto& button = window.add ("Hat", { 10, 10, 100, 30 });
    button.attachToPlaybackManager (manager);
    ASSERT_TRUE (window.show());
    ASSERT_TRUE (window.moveTo ({ 300, 150 }));   // the pointer away from the button
    // Quiet first: a pass that paints nothing of the button.
    ASSERT_TRUE (pumpUntil ([&] { return ! window.paintedByNextPass (button); }, waitMs));

    const double shown = manager->getPosition() / manager->getLength();
    ASSERT_NEAR (shown, 0.3, 1e-6);

    // 1e-11 off, same playing state: neither stored nor repainted.
    button.playbackProgress = shown + 1e-11;
    button.showsPlaying = manager->isPlaying();
    button.onPlaybackPositionChanged (manager.get());
    EXPECT_EQ (button.playbackProgress, shown + 1e-11);
    EXPECT_FALSE (window.paintedByNextPass (button)) << "a 1e-11 step repainted";

    // 1e-3 off: stored and repainted.
    button.playbackProgress = shown + 1e-3;
    button.onPlaybackPositionChanged (manager.get());
    EXPECT_EQ (button.playbackProgress, shown);
    EXPECT_TRUE (window.paintedByNextPass (button));

    // The playing state alone changes: stored and repainted.
    button.showsPlaying = ! manager->isPlaying();
    button.onPlaybackPositionChanged (manager.get());
    EXPECT_EQ (button.showsPlaying, manager->isPlaying());
    EXPECT_TRUE (window.paintedByNextPass (button));

    button.attachToPlaybackManager (nullptr);
}

//==============================================================================
TEST (TeskPlaybackProgressButton, FollowsOnlyTheManagerLastAttached)
{
    AudioFiles files;
    ASSERT_TRUE (files.written);
    PreparedChannel prepared;
    auto& channel = prepared.channel;
    auto first = channel.loadSample (sampleOf (files.sixSeconds));
    auto second = channel.loadSample (sampleOf (files.sixSeconds));   // another record: its own manager
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (first, second);
    RenderPump pump (channel);

    ButtonWindow window;
    auto& button = window.add ("Loop", { 10, 10, 100, 30 });
    ASSERT_TRUE (window.show());

    // Playing: the reports move the progress and show the playing state.
    button.attachToPlaybackManager (first);
    first->play();
    ASSERT_TRUE (pumpUntil ([&] { return button.showsPlaying && button.playbackProgress > 0.02; }, waitMs))
        << "the playing sample's reports never reached the button";
    EXPECT_EQ (button.getPlaybackManager(), first);

    // Attached to the second while the first plays on: the first's reports no longer arrive.
    button.attachToPlaybackManager (second);
    const double frozen = button.playbackProgress;
    const double firstAt = first->getPosition();
    ASSERT_TRUE (pumpUntil ([&] { return first->getPosition() > firstAt + 0.3; }, waitMs));
    pumpMessages (150);   // three of the first's report periods
    ASSERT_TRUE (first->isPlaying());
    EXPECT_EQ (button.playbackProgress, frozen) << "the first manager still reports to the button";
    EXPECT_TRUE (button.showsPlaying);

    // The second's reports do.
    second->seek (1.5);
    EXPECT_NEAR (button.playbackProgress, 0.25, 1e-6);
    EXPECT_FALSE (button.showsPlaying);

    // Attached to the same manager again: one report still moves it once (listening once), and a
    // button destroyed while its manager plays leaves the manager's list.
    button.attachToPlaybackManager (second);
    second->seek (3.0);
    EXPECT_NEAR (button.playbackProgress, 0.5, 1e-6);
    auto goner = std::make_unique<TeskPlaybackProgressButton> ("Gone", "Gone");
    goner->attachToPlaybackManager (first);
    ASSERT_TRUE (pumpUntil ([&] { return goner->showsPlaying; }, waitMs));
    goner.reset();
    const double before = first->getPosition();
    EXPECT_TRUE (pumpUntil ([&] { return first->getPosition() > before + 0.2; }, waitMs));   // reports go on

    first->unload();
    button.attachToPlaybackManager (nullptr);
    EXPECT_EQ (button.getPlaybackManager(), nullptr);
}

TEST (TeskPlaybackProgressButton, AManagerOfNoLengthShowsNoProgress)
{
    AudioFiles files;
    ASSERT_TRUE (files.written);

    // A file without samples on a prepared channel, and a file whose length is unknown yet (a
    // channel not prepared): both have length 0.
    PreparedChannel prepared;
    SoundboardChannelProcessor unprepared;
    const std::shared_ptr<SamplePlaybackManager> managers[] = { prepared.channel.loadSample (sampleOf (files.empty)),
                                                                unprepared.loadSample (sampleOf (files.oneSecond)) };
    for (const auto& manager : managers)
    {
        ASSERT_NE (manager, nullptr);
        ASSERT_EQ (manager->getLength(), 0.0);
        TeskPlaybackProgressButton button ("Empty", "Empty");
        button.attachToPlaybackManager (manager);
        button.playbackProgress = 0.6;
        button.onPlaybackPositionChanged (manager.get());
        EXPECT_EQ (button.playbackProgress, 0.0);
        button.attachToPlaybackManager (nullptr);
    }
}

//==============================================================================
TEST (TeskPlaybackProgressButton, ScreenshotOfButtonsAtDifferentProgress)
{
    ButtonWindow window;
    struct Look { const char* name; double progress; bool playing; juce::uint32 colour; bool icon, hovered; };
    const Look looks[] = {
        { "Kick", 0.0, false, 0x00252525, true, false },
        { "Snare", 0.35, true, 0xff2a6f3f, true, false },
        { "Pad", 0.7, false, 0xff6f2a5a, true, true },
        { "A rather long sample name", 1.0, true, 0x80225588, false, false },
    };
    int y = 10;
    for (const auto& l : looks)
    {
        auto& b = window.add (l.name, { 10, y, 180, 34 });
        b.playbackProgress = l.progress;
        b.showsPlaying = l.playing;
        b.buttonColour = l.colour;
        b.showEditIcon = l.icon;
        b.editIconHovered = l.hovered;
        y += 42;
    }
    ASSERT_TRUE (window.show());
    pumpMessages (200);
    const auto shot = test_artefacts::screenshot (window, "TeskPlaybackProgressButton");
    EXPECT_TRUE (shot.existsAsFile());

    // The half-filled button: lighter left of its fill's end than right of it.
    const auto image = image_checks::snapshot (*window.buttons[1]);
    EXPECT_GT (image.getPixelAt (20, 28).getBrightness(), image.getPixelAt (110, 28).getBrightness());
}
