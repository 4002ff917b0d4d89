// The equaliser editor: its defaults and value texts, the band backgrounds lit by gain and
// power, the whole record sent on every knob movement and on the power toggle (which also
// reaches the header listeners), and a real double-click and toggle click in a focused window.
#include "EffectsBaseViewTestSupport.h"
#include "ParametricEqView.h"
#include "message_pump.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace effects_test;

namespace
{
using Params = TeskAudio::ParametricEqParams;

/** The records the view sends, copied as they arrive. */
struct EqLog : public ParametricEqView::Listener
{
    // The callback hands over a mutable reference, so a copy is kept: later changes by the view
    // cannot alter what a test compares.
    void parametricEqParamsChanged (ParametricEqView*, Params& params) override { records.push_back (params); }
    std::vector<Params> records;
};

juce::Slider& knob (ParametricEqView& view, const juce::String& name)
{
    for (auto* c : view.getChildren())
        if (auto* s = dynamic_cast<juce::Slider*> (c); s != nullptr && s->getName() == name)
            return *s;
    ADD_FAILURE() << "no knob " << name;
    static juce::Slider none;
    return none;
}

/** The record's fields in record order, for comparing whole records. */
std::vector<float> fieldsOf (const Params& p)
{
    // The position in this list is the "field i" printed on a mismatch: field 0 is the power flag
    // as 1 or 0, field 5 is para1Q.
    return { p.enabled ? 1.0f : 0.0f, p.lowShelfGain, p.lowShelfFreq, p.para1Gain, p.para1Freq, p.para1Q,
             p.para2Gain, p.para2Freq, p.para2Q, p.highShelfGain, p.highShelfFreq };
}

// Reads a band's state from its two colours. Both must agree, and a band that is not lit must
// match the dark pair exactly, so a third colour fails instead of passing as dark.
bool lit (const ParametricEqView& view, int band)
{
    const auto& bg = view.getBandBackground (band);
    const bool fill = bg.getFill().colour == juce::Colour::fromRGBA (20, 23, 26, 255);
    const bool outline = bg.getStrokeFill().colour == juce::Colour::fromRGBA (153, 153, 153, 140);
    EXPECT_EQ (fill, outline) << "band " << band << ": fill and outline from different pairs";
    if (! fill)
    {
        EXPECT_EQ (bg.getFill().colour, juce::Colour::fromRGBA (20, 20, 20, 0)) << "band " << band;
        EXPECT_EQ (bg.getStrokeFill().colour, juce::Colour::fromRGBA (128, 128, 128, 64)) << "band " << band;
    }
    return fill;
}

std::vector<bool> litBands (const ParametricEqView& view)
{
    std::vector<bool> result;
    // Results follow band index, which is not record order: low shelf, high shelf, peak 1, peak 2.
    // Moving para1gain alone therefore gives { false, false, true, false }.
    for (int b = 0; b < ParametricEqView::numBands; ++b)
        result.push_back (lit (view, b));
    return result;
}
} // namespace

TEST (ParametricEqView, FreshViewShowsTheDefaults)
{
    ParametricEqView view;
    view.setSize (288, 174);

    // The value serves twice: it is what the fresh knob shows and what a double-click must bring
    // back.
    struct Row { const char* name; double value; const char* text; int focus; };
    const Row rows[] = {
        { "lsfreq", 60, "60 Hz", 1 },      { "lsgain", 0, "0.0 dB", 2 },
        { "para1freq", 90, "90 Hz", 3 },   { "para1gain", 0, "0.0 dB", 4 },  { "para1q", 1.5, "1.5", 5 },
        { "para2freq", 360, "360 Hz", 6 }, { "para2gain", 0, "0.0 dB", 7 },  { "para2q", 4, "4.0", 8 },
        { "hsfreq", 10000, "10000 Hz", 9 }, { "hsgain", 0, "0.0 dB", 10 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        auto& k = knob (view, r.name);
        EXPECT_DOUBLE_EQ (k.getValue(), r.value);
        EXPECT_EQ (k.getTextFromValue (k.getValue()), r.text);
        EXPECT_EQ (k.getExplicitFocusOrder(), r.focus);
        EXPECT_DOUBLE_EQ (k.getDoubleClickReturnValue(), r.value);
    }
    // The text is asked for directly, without moving the knob, to cover the sign and the single
    // decimal of a cut.
    EXPECT_EQ (knob (view, "para1gain").getTextFromValue (-3.2), "-3.2 dB");
    EXPECT_EQ (knob (view, "hsfreq").getMouseDragSensitivity(), 160);
    EXPECT_EQ (knob (view, "hsgain").getMouseDragSensitivity(), 128);
    // A property that was never set reads as a void var, which converts to false, so this fails if
    // the view stops setting it.
    EXPECT_TRUE ((bool) knob (view, "lsgain").getProperties()["fromCentre"]);

    EXPECT_FALSE (view.getParams().enabled);
    EXPECT_FALSE (view.enableButton.getToggleState());
    // Off dims the button to about 0.502. The tolerance absorbs rounding, since a component stores
    // its alpha in 8 bits.
    EXPECT_NEAR (view.enableButton.getAlpha(), 128.0f / 255.0f, 0.01f);
    EXPECT_EQ (litBands (view), std::vector<bool> (4, false));
    EXPECT_EQ (view.getMinimumContentBounds().getWidth(), 288);
    EXPECT_EQ (view.getMinimumContentBounds().getHeight(), 174);
    EXPECT_EQ (view.getMinimumHeaderBounds().getHeight(), 40);
    EXPECT_EQ (view.titleLabel.getText(), "Parametric EQ");
    EXPECT_TRUE (view.dragButton.isVisible());
}

// The steps build on each other: gains set early stay on the knobs through the later power
// toggles. Synchronous notifications finish the recolouring before each check, so no message
// pumping is needed.
TEST (ParametricEqView, BandsLightWithPowerAndGain)
{
    ParametricEqView view;
    EqLog log;
    view.addListener (&log);

    // On with every gain at 0 lights nothing; peak 1 at 0.1 dB lights peak 1 alone.
    view.enableButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (litBands (view), std::vector<bool> (4, false));
    knob (view, "para1gain").setValue (0.1, juce::sendNotificationSync);
    EXPECT_EQ (litBands (view), (std::vector<bool> { false, false, true, false }));

    // Every gain lit, then dark again when the equaliser goes off, and back on with it.
    knob (view, "lsgain").setValue (-3, juce::sendNotificationSync);
    knob (view, "hsgain").setValue (6, juce::sendNotificationSync);
    // Cuts count as well as boosts: -0.1 and -3 light their bands just as 0.1 and 6 do.
    knob (view, "para2gain").setValue (-0.1, juce::sendNotificationSync);
    EXPECT_EQ (litBands (view), std::vector<bool> (4, true));
    view.enableButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (litBands (view), std::vector<bool> (4, false));
    view.enableButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (litBands (view), std::vector<bool> (4, true));
    // Only index 1 goes dark; the other three gains are still non-zero.
    knob (view, "hsgain").setValue (0, juce::sendNotificationSync);
    EXPECT_EQ (litBands (view), (std::vector<bool> { true, false, true, true }));

    // updateParams lights from the record it shows, and tells nobody.
    const auto heard = log.records.size();
    // A fresh record has zero gains apart from the one set here, so it must also clear the -3, 0.1
    // and -0.1 left on the knobs.
    Params shown;
    shown.enabled = true;
    shown.highShelfGain = 2.0f;
    view.updateParams (shown);
    EXPECT_EQ (litBands (view), (std::vector<bool> { false, true, false, false }));
    EXPECT_EQ (log.records.size(), heard);
    EXPECT_TRUE (view.enableButton.getToggleState());
    EXPECT_FLOAT_EQ (view.enableButton.getAlpha(), 1.0f);
    // The log is declared after the view and so destroyed before it; detaching first leaves the
    // view no dangling pointer.
    view.removeListener (&log);
}

TEST (ParametricEqView, EveryMoveSendsTheWholeRecord)
{
    ParametricEqView view;
    EqLog log;
    view.addListener (&log);
    // The low shelf gain and the second Q start away from their defaults, so a record rebuilt from
    // defaults would show up. The 7.0 must survive in each record until the para2q row replaces it
    // with 0.4.
    Params start;
    start.enabled = true;
    start.lowShelfGain = 1.5f;
    start.para2Q = 7.0f;
    view.updateParams (start);
    ASSERT_TRUE (log.records.empty());

    // Each row moves one knob; the record sent carries that change and all earlier ones.
    struct Row { const char* name; double value; std::function<void (Params&)> expect; };
    // Each value must differ from the one the knob already shows: a slider set to its current
    // value sends no notification, and the count of one below would fail.
    const std::vector<Row> rows = {
        { "lsfreq", 120, [] (Params& p) { p.lowShelfFreq = 120.0f; } },
        { "lsgain", -4.5, [] (Params& p) { p.lowShelfGain = -4.5f; } },
        { "para1freq", 250, [] (Params& p) { p.para1Freq = 250.0f; } },
        { "para1gain", 3.2, [] (Params& p) { p.para1Gain = 3.2f; } },
        { "para1q", 2.5, [] (Params& p) { p.para1Q = 2.5f; } },
        { "para2freq", 1800, [] (Params& p) { p.para2Freq = 1800.0f; } },
        { "para2gain", -12, [] (Params& p) { p.para2Gain = -12.0f; } },
        { "para2q", 0.4, [] (Params& p) { p.para2Q = 0.4f; } },
        { "hsfreq", 5000, [] (Params& p) { p.highShelfFreq = 5000.0f; } },
        { "hsgain", 24, [] (Params& p) { p.highShelfGain = 24.0f; } },
    };
    Params expected = start;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        // Clearing per row makes the count apply to one movement, so a knob that sends twice is
        // caught.
        log.records.clear();
        knob (view, r.name).setValue (r.value, juce::sendNotificationSync);
        r.expect (expected);
        ASSERT_EQ (log.records.size(), 1u);
        const auto got = fieldsOf (log.records[0]), want = fieldsOf (expected);
        // Values such as 3.2 and 0.4 have no exact binary form and pass from a double in the knob
        // to a float in the record, hence the tolerance.
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR (got[i], want[i], 1e-4f) << "field " << i;
    }

    // The power toggle sends the same record with the new flag.
    log.records.clear();
    view.enableButton.setToggleState (false, juce::sendNotificationSync);
    ASSERT_EQ (log.records.size(), 1u);
    expected.enabled = false;
    EXPECT_EQ (fieldsOf (log.records[0]), fieldsOf (expected));
    view.removeListener (&log);
}

TEST (ParametricEqView, BandBackgroundsFrameTheirControls)
{
    ParametricEqView view;
    view.setSize (330, 200);

    // A null right edge marks a shelf, which has no Q knob; its frame ends at the frequency knob's
    // right side.
    struct Row { int band; const char* top; const char* bottom; const char* right; };
    const Row rows[] = {
        { ParametricEqView::lowShelfBand, "lsfreq", "lsgain", nullptr },
        { ParametricEqView::highShelfBand, "hsfreq", "hsgain", nullptr },
        { ParametricEqView::peak1Band, "para1freq", "para1gain", "para1q" },
        { ParametricEqView::peak2Band, "para2freq", "para2gain", "para2q" },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.band);
        // The frequency label sits straight above its knob, at the knob's left edge.
        auto& freq = knob (view, r.top);
        const int labelTop = freq.getY() - 18, left = freq.getX();
        const int right = r.right != nullptr ? knob (view, r.right).getRight() : freq.getRight();
        // A frequency knob at x 10, y 30 with right edge 50 and a gain knob ending at 120 give 10,
        // 12, 50, 120, then 8, 10, 52, 122 once expanded by 2 on each side.
        const auto expected = juce::Rectangle<int>::leftTopRightBottom (left, labelTop, right, knob (view, r.bottom).getBottom())
                                  .expanded (2).toFloat();
        EXPECT_EQ (view.getBandBackground (r.band).getRectangle(), juce::Parallelogram<float> (expected));
    }
    // Behind everything: the backgrounds are the first four children.
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (view.getChildComponent (b), &view.getBandBackground (b));
}

/** The editor in a focused window, as its panel shows it. */
struct EqWindow : public ::testing::Test
{
    // A failed assertion here skips the test body, but TearDown still runs and detaches both
    // listeners.
    void SetUp() override
    {
        view.addListener (&log);
        view.addHeaderListener (&header);
        ASSERT_TRUE (x11_input::showAndFocus (host));
    }
    void TearDown() override
    {
        view.removeHeaderListener (&header);
        view.removeListener (&log);
    }

    // Declaration order matters: the host is built from the view, and the header listener from its
    // log.
    ParametricEqView view;
    EditorHost host { view, 300, 180 };
    EqLog log;
    std::vector<juce::String> headerLog;
    RecordingHeaderListener header { headerLog, "panel" };
};

TEST_F (EqWindow, DoubleClickReturnsTheHighShelfTo10000Hz)
{
    // The knob must start away from 10000, or the double-click would change nothing and send no
    // record.
    Params moved;
    moved.highShelfFreq = 2500.0f;
    view.updateParams (moved);
    auto& hs = knob (view, "hsfreq");
    ASSERT_TRUE (doubleClick (host, centreIn (host, hs)));
    // Real input arrives through the message loop, so the test waits up to 3000 ms. Judging the
    // last record leaves room for others sent during the two clicks.
    ASSERT_TRUE (pumpUntil ([&] { return ! log.records.empty() && log.records.back().highShelfFreq == 10000.0f; }, 3000));
    EXPECT_DOUBLE_EQ (hs.getValue(), 10000.0);
    EXPECT_FLOAT_EQ (log.records.back().lowShelfFreq, 60.0f);
    EXPECT_FALSE (log.records.back().enabled);
    EXPECT_TRUE (headerLog.empty());
}

TEST_F (EqWindow, PowerToggleClickAlsoReachesTheHeaderListeners)
{
    ASSERT_TRUE (x11_input::click (host, centreIn (host, view.enableButton)));
    ASSERT_TRUE (pumpUntil ([&] { return ! log.records.empty(); }, 3000));
    // The extra 150 ms gives a duplicate notification time to arrive before the counts of one are
    // checked.
    pumpMessages (150);
    EXPECT_EQ (headerLog, std::vector<juce::String> { "panel" });
    EXPECT_EQ (header.lastEditor, &view);
    ASSERT_EQ (log.records.size(), 1u);
    EXPECT_TRUE (log.records[0].enabled);
    EXPECT_TRUE (view.getParams().enabled);

    // A header listener that deletes the editor during the call: nothing is touched after it.
    auto doomed = std::make_unique<ParametricEqView>();
    EqLog doomedLog;
    doomed->addListener (&doomedLog);
    std::vector<juce::String> doomedHeaders;
    RecordingHeaderListener killer { doomedHeaders, "killer" };
    // Destroys the view while its own toggle notification is still on the call stack.
    killer.action = [&] { doomed.reset(); };
    doomed->addHeaderListener (&killer);
    doomed->enableButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (doomedHeaders.size(), 1u);
    // An empty log also fixes the order: header listeners are told before the record goes out, and
    // a view deleted by one of them sends none.
    EXPECT_TRUE (doomedLog.records.empty());
}
