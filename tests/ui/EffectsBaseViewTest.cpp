// The effect editors' base: the level texts both ways, the label style, the header strip's
// colours and its small-height edges, and header clicks from the real pointer in a focused
// window (click, drag, power toggle, grip, title; listeners that remove listeners in the call).
#include "CompressorView.h"
#include "EffectsBaseViewTestSupport.h"
#include "image_checks.h"

#include <gtest/gtest.h>

using namespace effects_test;

namespace
{
/** The base's styles are applied through an editor (they are its members). */
struct StyledEditor : public EffectsBaseView
{
};

// Both are ARGB. The off colour is opaque, while the on colour has alpha 0x80, about half, so
// matching it needs a snapshot with nothing painted behind the strip.
const juce::Colour offColour (0xff2a2a2a);
const juce::Colour onColour (0x803380b2);
} // namespace

// Levels are linear gains shown as 20 * log10 (gain) with one decimal: 0.5 gives -6.02, shown as
// "-6.0 dB", and 0.9 gives -0.92, shown as "-0.9 dB". A gain of 1.0e-6 would be -120 dB and is
// shown as "-INF dB", like zero.
TEST (EffectsBaseView, LevelTextsBothWays)
{
    StyledEditor editor;
    juce::Slider plain, prefixed;
    editor.configLevelSlider (plain, {});
    editor.configLevelSlider (prefixed, "Send Level: ");

    struct ToText { double value; const char* text; };
    // The value 2.0 lies outside the slider's 0 to 1 range but still formats as "+6.0 dB":
    // getTextFromValue does not clamp what it is given.
    for (const auto& c : { ToText { 1.0, "+0.0 dB" }, ToText { 0.5, "-6.0 dB" }, ToText { 0.0, "-INF dB" },
                           ToText { 1.0e-6, "-INF dB" }, ToText { 0.1, "-20.0 dB" }, ToText { 0.9, "-0.9 dB" },
                           ToText { 2.0, "+6.0 dB" } })
    {
        EXPECT_EQ (plain.getTextFromValue (c.value), juce::String (c.text)) << c.value;
        EXPECT_EQ (prefixed.getTextFromValue (c.value), "Send Level: " + juce::String (c.text)) << c.value;
    }

    struct ToValue { const char* text; double value; double tolerance; };
    // The way back is 10 ^ (dB / 20), so "-6" gives 0.5012 and not 0.5, hence the tolerance. Texts
    // at or below -100 dB, and "-INF dB", must give exactly zero, so their tolerance is 0.
    for (const auto& c : { ToValue { "-6", 0.501, 0.001 }, ToValue { "-6.0 dB", 0.501, 0.001 }, ToValue { "0", 1.0, 1e-6 },
                           ToValue { "+0.0 dB", 1.0, 1e-6 }, ToValue { "-100", 0.0, 0.0 }, ToValue { "-120", 0.0, 0.0 },
                           ToValue { "-INF dB", 0.0, 0.0 }, ToValue { "-20 dB", 0.1, 1e-4 } })
        EXPECT_NEAR (plain.getValueFromText (c.text), c.value, c.tolerance) << c.text;
    // The shown text typed back, prefix and all, gives the level again.
    EXPECT_NEAR (prefixed.getValueFromText ("Send Level: -6.0 dB"), 0.501, 0.001);

    // What the slider shows and how it returns to unity.
    plain.setValue (0.5);
    EXPECT_EQ (plain.getTextFromValue (plain.getValue()), "-6.0 dB");
    EXPECT_TRUE (plain.isDoubleClickReturnEnabled());
    // Unity gain, 0 dB, is also the top of the range, so a double click sends the slider to its
    // upper end.
    EXPECT_EQ (plain.getDoubleClickReturnValue(), 1.0);
    EXPECT_EQ (plain.getRange(), juce::Range<double> (0.0, 1.0));
    // An interval of 0 means the slider does not snap, so levels between steps are kept as set.
    EXPECT_EQ (plain.getInterval(), 0.0);
    EXPECT_TRUE (plain.isTextBoxEditable());
}

TEST (EffectsBaseView, LabelStyles)
{
    StyledEditor editor;
    juce::Label bright, dim;
    editor.configLabel (bright, true);
    editor.configLabel (dim, false);
    EXPECT_FLOAT_EQ (bright.getFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (dim.getFont().getHeight(), 12.0f);
    EXPECT_EQ (bright.findColour (juce::Label::textColourId), juce::Colour (0xffeeeeee));
    // The dim style is the bright colour with its alpha lowered to 0xc0, about 75%, so its look
    // depends on what lies behind the label.
    EXPECT_EQ (dim.findColour (juce::Label::textColourId), juce::Colour (0xc0eeeeee));
    for (auto* l : { &bright, &dim })
    {
        EXPECT_EQ (l->getJustificationType(), juce::Justification (juce::Justification::centred));
        // Text too long for the label may be squeezed to half its width before it is cut short.
        EXPECT_FLOAT_EQ (l->getMinimumHorizontalScale(), 0.5f);
    }
}

TEST (EffectsBaseView, HeaderColoursFollowThePowerToggle)
{
    CompressorView editor;
    auto& header = *editor.getHeaderComponent();
    header.setSize (300, 40);
    const juce::Point<int> empty (280, 20);   // right of the grip

    EXPECT_TRUE (image_checks::pixelIs (image_checks::snapshot (header), empty.x, empty.y, offColour));
    EXPECT_TRUE (image_checks::pixelIs (image_checks::snapshot (header), empty.x, 1, juce::Colours::transparentBlack))
        << "the strip starts 2 pixels down";

    // Set without notification, so no button listener hears of it: the new colour has to come from
    // the toggle's state when the header is painted.
    editor.enableButton.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (image_checks::pixelIs (image_checks::snapshot (header), empty.x, empty.y, onColour));
}

TEST (EffectsBaseView, HeaderOfTinyHeights)
{
    CompressorView editor;
    auto& header = *editor.getHeaderComponent();
    // The strip starts 2 pixels down, so a height of 2 leaves it no rows and not a single pixel
    // may be painted.
    header.setSize (300, 2);
    const auto image = image_checks::snapshot (header);
    EXPECT_EQ (image_checks::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
}

namespace
{
/** A compressor editor in a focused window, with two recording header listeners. */
struct HeaderClicks : public ::testing::Test
{
    struct ParamsLog : public CompressorView::Listener
    {
        void compressorParamsChanged (CompressorView*, TeskAudio::CompressorParams& params) override
        {
            // One entry is added per callback, so a repeated notification shows up as a longer
            // vector and not just as the same last value.
            enabled.push_back (params.enabled);
        }
        std::vector<bool> enabled;
    };

    void SetUp() override
    {
        // Listeners are called from the last added to the first, so this order of registration
        // makes the tests expect "second" before "first".
        editor.addHeaderListener (&first);
        editor.addHeaderListener (&second);
        editor.addHeaderListener (&first);   // not stored twice
        editor.addListener (&params);
        // The tests use the real pointer, so the window must be on screen and focused. A fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE (x11_input::showAndFocus (host));
    }

    // In the host's coordinates: (300, 20) for a host 320 wide. Code that reads the header's own
    // pixels has to convert it first.
    juce::Point<int> emptyHeaderArea() { return { host.getWidth() - 20, 20 }; }

    /** Clicks and waits for the pointer's events to arrive. */
    void clickAt (juce::Point<int> at)
    {
        // A failed ASSERT leaves this helper but not the calling test, so callers go on to check
        // the log or the parameters themselves.
        ASSERT_TRUE (x11_input::click (host, at));
        pumpMessages (150);
    }

    // Members are constructed in the order declared: host is built from editor and the listeners
    // from log, so editor and log have to come before them.
    CompressorView editor;
    EditorHost host { editor, 320, 82 };
    std::vector<juce::String> log;
    RecordingHeaderListener first { log, "first" }, second { log, "second" };
    ParamsLog params;
};
} // namespace

TEST_F (HeaderClicks, ClickDragToggleGripAndTitle)
{
    clickAt (emptyHeaderArea());
    // Waits for one entry from each of the two listeners; the exact comparison that follows also
    // catches a surplus one.
    ASSERT_TRUE (pumpUntil ([&] { return log.size() >= 2; }, 3000));
    EXPECT_EQ (log, (std::vector<juce::String> { "second", "first" })) << "last registered first";
    EXPECT_EQ (first.lastEditor, &editor);

    log.clear();
    ASSERT_TRUE (x11_input::drag (host, emptyHeaderArea(), emptyHeaderArea() - juce::Point<int> (60, 0)));
    // An event that must not happen cannot be waited for, so messages are pumped for a fixed time
    // before the log is checked.
    pumpMessages (300);
    EXPECT_TRUE (log.empty()) << "a drag is no click";

    clickAt (centreIn (host, editor.titleLabel));
    ASSERT_TRUE (pumpUntil ([&] { return log.size() >= 2; }, 3000)) << "the title lets the click through";
    EXPECT_EQ (log, (std::vector<juce::String> { "second", "first" }));

    log.clear();
    clickAt (centreIn (host, editor.dragButton));
    ASSERT_TRUE (pumpUntil ([&] { return log.size() >= 2; }, 3000)) << "the grip lets the click through";
    EXPECT_EQ (log, (std::vector<juce::String> { "second", "first" }));

    log.clear();
    ASSERT_FALSE (editor.enableButton.getToggleState());
    clickAt (centreIn (host, editor.enableButton));
    ASSERT_TRUE (pumpUntil ([&] { return ! params.enabled.empty(); }, 3000));
    // The extra time lets a second parameter callback or a stray header click arrive before the
    // checks below.
    pumpMessages (200);
    EXPECT_TRUE (editor.enableButton.getToggleState());
    EXPECT_EQ (params.enabled, std::vector<bool> { true });
    EXPECT_TRUE (log.empty()) << "the power toggle is no header click";
    EXPECT_NEAR (editor.enableButton.getAlpha(), 0.5f, 0.01f) << "the opacity waits for the host's refresh";

    clickAt (centreIn (host, editor.thresholdLabel));
    pumpMessages (200);
    EXPECT_TRUE (log.empty()) << "a click on the content is no header click";
}

TEST_F (HeaderClicks, ALongPressWithoutMovingIsAClick)
{
    // Press and release are sent separately so that the button can be held down in between without
    // the pointer moving.
    ASSERT_TRUE (x11_input::moveTo (host, emptyHeaderArea()));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    pumpMessages (500);   // longer than the framework's long-press time
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return log.size() >= 2; }, 3000));
    EXPECT_EQ (log, (std::vector<juce::String> { "second", "first" }));

    // A move of a few pixels before the release makes it a drag.
    log.clear();
    ASSERT_TRUE (x11_input::drag (host, emptyHeaderArea(), emptyHeaderArea() + juce::Point<int> (0, 6)));
    pumpMessages (300);
    EXPECT_TRUE (log.empty());
}

TEST_F (HeaderClicks, HoverBrightensTheStrip)
{
    auto& header = *editor.getHeaderComponent();
    // The snapshot is indexed in the header's coordinates while the pointer is placed in the
    // host's, so the point is converted.
    const auto inHeader = header.getLocalPoint (&host, emptyHeaderArea());
    ASSERT_TRUE (x11_input::moveTo (host, emptyHeaderArea()));
    ASSERT_TRUE (pumpUntil ([&] { return editor.headerComponent.hovering; }, 3000));
    // Hovering multiplies the brightness by 1.3 and keeps the alpha: the off grey goes from 42 to
    // about 55 per channel.
    EXPECT_TRUE (image_checks::pixelIs (image_checks::snapshot (header), inHeader.x, inHeader.y,
                                        offColour.withMultipliedBrightness (1.3f)));
    // The pointer stays on the strip while the toggle changes, so the brightening is checked on
    // both base colours.
    editor.enableButton.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (image_checks::pixelIs (image_checks::snapshot (header), inHeader.x, inHeader.y,
                                        onColour.withMultipliedBrightness (1.3f)));

    // Near the bottom edge, (160, 80) for a 320 by 82 host: still inside the window but off the
    // header, so the hover has to end.
    ASSERT_TRUE (x11_input::moveTo (host, { host.getWidth() / 2, host.getHeight() - 2 }));
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.headerComponent.hovering; }, 3000));
    // The toggle is still on, so the strip falls back to the plain on colour and not to the off
    // one.
    EXPECT_TRUE (image_checks::pixelIs (image_checks::snapshot (header), inHeader.x, inHeader.y, onColour));
}

TEST_F (HeaderClicks, ListenersRemovedDuringTheCall)
{
    RecordingHeaderListener third { log, "third" };
    editor.addHeaderListener (&third);

    // One that removes itself: every listener still hears the click once, in order.
    second.action = [&] { editor.removeHeaderListener (&second); };
    clickAt (emptyHeaderArea());
    // The list is first, second, third and is called from its end. When second removes itself in
    // the middle of the call, first still has its turn.
    ASSERT_TRUE (pumpUntil ([&] { return log.size() >= 3; }, 3000));
    pumpMessages (100);
    EXPECT_EQ (log, (std::vector<juce::String> { "third", "second", "first" }));

    // The next click reaches the two left.
    log.clear();
    clickAt (emptyHeaderArea());
    ASSERT_TRUE (pumpUntil ([&] { return log.size() >= 2; }, 3000));
    pumpMessages (100);
    // The removal lasts beyond the click in which it was made, so second stays silent from now on.
    EXPECT_EQ (log, (std::vector<juce::String> { "third", "first" }));

    // The first one called removes all the others: nobody is called twice, nor once removed.
    log.clear();
    // Adding it again puts it at the end of the list, which makes it the first to be called.
    editor.addHeaderListener (&second);   // order now first, third, second
    second.action = [&] { editor.removeHeaderListener (&first); editor.removeHeaderListener (&third); };
    clickAt (emptyHeaderArea());
    // Waits for a single entry, then pumps on, so that a call to one of the two removed listeners
    // would still reach the log.
    ASSERT_TRUE (pumpUntil ([&] { return ! log.empty(); }, 3000));
    pumpMessages (300);
    EXPECT_EQ (log, (std::vector<juce::String> { "second" }));

    // Without listeners a click does nothing.
    editor.removeHeaderListener (&second);
    // The last listener is gone, so the click below runs with an empty list.
    log.clear();
    clickAt (emptyHeaderArea());
    pumpMessages (200);
    EXPECT_TRUE (log.empty());
}
