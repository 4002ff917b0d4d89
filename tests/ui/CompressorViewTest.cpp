// The compressor and noise-gate editors: the makeup gain read back from the listener while
// automatic makeup is on and the makeup knob's enabling, what a power-toggle click reports,
// the sets shown from outside, the double-click values from the real pointer, minimum sizes.
#include "CompressorView.h"
#include "EffectsBaseViewTestSupport.h"
#include "ExpanderView.h"

#include <gtest/gtest.h>

using namespace effects_test;

namespace
{
/** Stands in for the input-effects panel: with automatic makeup on it writes the gain it
    computes into the set it is given; it keeps every set it was given. */
struct MakeupWritingListener : public CompressorView::Listener
{
    void compressorParamsChanged (CompressorView* editor, TeskAudio::CompressorParams& params) override
    {
        editors.push_back (editor);
        if (params.automakeupGain)
            params.makeupGainDb = params.autoMakeupGainDb();
        sets.push_back (params);
    }
    std::vector<CompressorView*> editors;
    std::vector<TeskAudio::CompressorParams> sets;
};

struct ExpanderLog : public ExpanderView::Listener
{
    void expanderParamsChanged (ExpanderView*, TeskAudio::CompressorParams& params) override { sets.push_back (params); }
    std::vector<TeskAudio::CompressorParams> sets;
};

TeskAudio::CompressorParams makeSet (bool enabled, float thresholdDb, float ratio, float attackMs, float releaseMs,
                                     float makeupGainDb, bool automakeup)
{
    TeskAudio::CompressorParams set;
    set.enabled = enabled;
    set.thresholdDb = thresholdDb;
    set.ratio = ratio;
    set.attackMs = attackMs;
    set.releaseMs = releaseMs;
    set.makeupGainDb = makeupGainDb;
    set.automakeupGain = automakeup;
    return set;
}

void clickAndWait (juce::Button& button)
{
    button.triggerClick();   // the framework delivers it through the message loop
    pumpMessages (50);
}
} // namespace

TEST (CompressorView, AutoMakeupReadBackAndTheMakeupKnob)
{
    CompressorView editor;
    MakeupWritingListener panel;
    editor.addListener (&panel);

    // Fresh: Auto on, the makeup knob disabled.
    EXPECT_TRUE (editor.autoMakeupButton.getToggleState());
    EXPECT_FALSE (editor.makeupGainSlider.isEnabled());

    // Ratio 4 at -16 dB: the panel computes 0.5 x (16 - 4) = 6 dB, which the disabled knob shows.
    editor.ratioSlider.setValue (4.0, juce::sendNotificationSync);
    ASSERT_EQ (panel.sets.size(), 1u);
    EXPECT_EQ (panel.editors.back(), &editor);
    EXPECT_FLOAT_EQ (panel.sets.back().ratio, 4.0f);
    EXPECT_DOUBLE_EQ (editor.makeupGainSlider.getValue(), 6.0);
    EXPECT_FALSE (editor.makeupGainSlider.isEnabled());

    // Auto off: the knob is enabled and keeps its value; the panel's set says Auto off.
    clickAndWait (editor.autoMakeupButton);
    ASSERT_EQ (panel.sets.size(), 2u);
    EXPECT_FALSE (panel.sets.back().automakeupGain);
    EXPECT_TRUE (editor.makeupGainSlider.isEnabled());
    EXPECT_DOUBLE_EQ (editor.makeupGainSlider.getValue(), 6.0);

    // Now the makeup knob is the user's, and a threshold move leaves it alone.
    editor.makeupGainSlider.setValue (12.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (panel.sets.back().makeupGainDb, 12.0f);
    editor.thresholdSlider.setValue (-40.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (editor.makeupGainSlider.getValue(), 12.0);
    EXPECT_FLOAT_EQ (panel.sets.back().thresholdDb, -40.0f);

    // Auto on again: disabled, and showing what the panel computed (0.5 x (40 - 10) = 15 dB).
    clickAndWait (editor.autoMakeupButton);
    EXPECT_TRUE (panel.sets.back().automakeupGain);
    EXPECT_FALSE (editor.makeupGainSlider.isEnabled());
    EXPECT_DOUBLE_EQ (editor.makeupGainSlider.getValue(), 15.0);
    EXPECT_EQ (panel.sets.size(), 5u) << "one report per edit";
}

TEST (CompressorView, PowerToggleAndSetsFromOutside)
{
    CompressorView editor;
    MakeupWritingListener panel;
    editor.addListener (&panel);
    editor.addListener (&panel);   // stored once

    auto shown = makeSet (true, -30.0f, 8.0f, 5.0f, 300.0f, 9.0f, false);
    editor.updateParams (shown);
    EXPECT_TRUE (panel.sets.empty()) << "showing a set reports nothing";
    EXPECT_DOUBLE_EQ (editor.thresholdSlider.getValue(), -30.0);
    EXPECT_DOUBLE_EQ (editor.ratioSlider.getValue(), 8.0);
    EXPECT_DOUBLE_EQ (editor.attackSlider.getValue(), 5.0);
    EXPECT_DOUBLE_EQ (editor.releaseSlider.getValue(), 300.0);
    EXPECT_DOUBLE_EQ (editor.makeupGainSlider.getValue(), 9.0);
    EXPECT_FALSE (editor.autoMakeupButton.getToggleState());
    EXPECT_TRUE (editor.makeupGainSlider.isEnabled());
    EXPECT_TRUE (editor.enableButton.getToggleState());
    EXPECT_FLOAT_EQ (editor.enableButton.getAlpha(), 1.0f);

    // A click on the power toggle reports the whole set with the new flag; the opacity stays.
    clickAndWait (editor.enableButton);
    ASSERT_EQ (panel.sets.size(), 1u);
    const auto& reported = panel.sets.back();
    EXPECT_FALSE (reported.enabled);
    EXPECT_FLOAT_EQ (reported.thresholdDb, -30.0f);
    EXPECT_FLOAT_EQ (reported.ratio, 8.0f);
    EXPECT_FLOAT_EQ (reported.releaseMs, 300.0f);
    EXPECT_FLOAT_EQ (reported.makeupGainDb, 9.0f);
    EXPECT_FLOAT_EQ (editor.enableButton.getAlpha(), 1.0f);

    shown.enabled = false;
    editor.updateParams (shown);
    EXPECT_NEAR (editor.enableButton.getAlpha(), 0.5f, 0.01f);
}

TEST (ExpanderView, SetsFromOutsideAndReports)
{
    ExpanderView editor;
    ExpanderLog gate;
    editor.addListener (&gate);

    auto shown = makeSet (true, -50.0f, 3.0f, 2.0f, 150.0f, 7.0f, false);
    editor.updateParams (shown);
    EXPECT_TRUE (gate.sets.empty());
    EXPECT_DOUBLE_EQ (editor.thresholdSlider.getValue(), -50.0);
    EXPECT_DOUBLE_EQ (editor.ratioSlider.getValue(), 3.0);
    EXPECT_DOUBLE_EQ (editor.attackSlider.getValue(), 2.0);
    EXPECT_DOUBLE_EQ (editor.releaseSlider.getValue(), 150.0);
    EXPECT_TRUE (editor.enableButton.getToggleState());
    EXPECT_FLOAT_EQ (editor.enableButton.getAlpha(), 1.0f);

    // A knob move reports the whole set, the fields it does not show kept.
    editor.releaseSlider.setValue (400.0, juce::sendNotificationSync);
    ASSERT_EQ (gate.sets.size(), 1u);
    EXPECT_FLOAT_EQ (gate.sets.back().releaseMs, 400.0f);
    EXPECT_FLOAT_EQ (gate.sets.back().thresholdDb, -50.0f);
    EXPECT_FLOAT_EQ (gate.sets.back().makeupGainDb, 7.0f);
    EXPECT_FALSE (gate.sets.back().automakeupGain);

    clickAndWait (editor.enableButton);
    ASSERT_EQ (gate.sets.size(), 2u);
    EXPECT_FALSE (gate.sets.back().enabled);

    shown.enabled = false;
    editor.updateParams (shown);
    EXPECT_FALSE (editor.enableButton.getToggleState());
    EXPECT_NEAR (editor.enableButton.getAlpha(), 0.5f, 0.01f);
}

TEST (CompressorView, KnobSteps)
{
    CompressorView editor;
    // Whole milliseconds from 1 to 1000; the ratio in tenths from 1 to 20.
    editor.attackSlider.setValue (0.2);
    EXPECT_DOUBLE_EQ (editor.attackSlider.getValue(), 1.0);
    editor.attackSlider.setValue (12.4);
    EXPECT_DOUBLE_EQ (editor.attackSlider.getValue(), 12.0);
    editor.releaseSlider.setValue (5000.0);
    EXPECT_DOUBLE_EQ (editor.releaseSlider.getValue(), 1000.0);
    editor.ratioSlider.setValue (2.34);
    EXPECT_NEAR (editor.ratioSlider.getValue(), 2.3, 1e-9);
    editor.ratioSlider.setValue (50.0);
    EXPECT_DOUBLE_EQ (editor.ratioSlider.getValue(), 20.0);
    EXPECT_EQ (editor.ratioSlider.getTextFromValue (2.0), "2.0 : 1");
    EXPECT_EQ (editor.thresholdSlider.getTextFromValue (-16.0), "-16 dB");
}

TEST (EffectEditors, MinimumSizes)
{
    CompressorView compressor;
    ExpanderView gate;
    struct Case { EffectsBaseView* editor; juce::Point<int> content, header; const char* what; };
    for (const auto& c : { Case { &compressor, { 286, 82 }, { 286, 40 }, "compressor" },
                           Case { &gate, { 232, 82 }, { 286, 40 }, "noise gate" } })
    {
        EXPECT_EQ (c.editor->getMinimumContentBounds().getWidth(), c.content.x) << c.what;
        EXPECT_EQ (c.editor->getMinimumContentBounds().getHeight(), c.content.y) << c.what;
        EXPECT_EQ (c.editor->getMinimumHeaderBounds().getWidth(), c.header.x) << c.what;
        EXPECT_EQ (c.editor->getMinimumHeaderBounds().getHeight(), c.header.y) << c.what;
    }
}

namespace
{
/** Both dynamics editors in one focused window, the noise gate under the compressor. */
struct DynamicsWindow : public juce::Component
{
    DynamicsWindow()
    {
        addAndMakeVisible (compressorHost);
        addAndMakeVisible (gateHost);
        setSize (340, compressorHost.getHeight() + gateHost.getHeight());
    }
    ~DynamicsWindow() override { removeFromDesktop(); }
    void resized() override
    {
        compressorHost.setBounds (0, 0, getWidth(), compressorHost.getHeight());
        gateHost.setBounds (0, compressorHost.getBottom(), getWidth(), gateHost.getHeight());
    }
    CompressorView compressor;
    ExpanderView gate;
    EditorHost compressorHost { compressor, 340, 100 }, gateHost { gate, 340, 100 };
};
} // namespace

TEST (DynamicsEditorsWindow, DoubleClickValues)
{
    DynamicsWindow window;
    MakeupWritingListener panel;
    ExpanderLog gateLog;
    window.compressor.addListener (&panel);
    window.gate.addListener (&gateLog);

    // Start from values away from every double-click value; Auto off, so the makeup knob is live.
    const auto away = makeSet (false, -40.0f, 10.0f, 500.0f, 700.0f, 30.0f, false);
    window.compressor.updateParams (away);
    window.gate.updateParams (away);
    ASSERT_TRUE (x11_input::showAndFocus (window));

    struct Case { juce::Slider* knob; double value; std::function<size_t()> reports; const char* what; };
    const std::function<size_t()> compressorReports = [&] { return panel.sets.size(); };
    const std::function<size_t()> gateReports = [&] { return gateLog.sets.size(); };
    for (const auto& c : { Case { &window.compressor.thresholdSlider, -16.0, compressorReports, "threshold" },
                           Case { &window.compressor.ratioSlider, 2.0, compressorReports, "ratio" },
                           Case { &window.compressor.attackSlider, 10.0, compressorReports, "attack" },
                           Case { &window.compressor.releaseSlider, 80.0, compressorReports, "release" },
                           Case { &window.compressor.makeupGainSlider, 0.0, compressorReports, "makeup" },
                           Case { &window.gate.thresholdSlider, -60.0, gateReports, "noise floor" },
                           Case { &window.gate.ratioSlider, 2.0, gateReports, "gate ratio" },
                           Case { &window.gate.attackSlider, 1.0, gateReports, "gate attack" },
                           Case { &window.gate.releaseSlider, 200.0, gateReports, "gate release" } })
    {
        const auto before = c.reports();
        // The knob itself, below its value box.
        const auto at = window.getLocalPoint (c.knob, juce::Point<int> (c.knob->getWidth() / 2, c.knob->getHeight() - 12));
        ASSERT_TRUE (doubleClick (window, at)) << c.what;
        ASSERT_TRUE (pumpUntil ([&] { return c.knob->getValue() == c.value; }, 3000))
            << c.what << " shows " << c.knob->getValue();
        pumpMessages (100);
        EXPECT_EQ (c.reports(), before + 1) << c.what << ": reported once";
    }
    EXPECT_FLOAT_EQ (panel.sets.back().makeupGainDb, 0.0f);
    EXPECT_FLOAT_EQ (gateLog.sets.back().releaseMs, 200.0f);
    EXPECT_FLOAT_EQ (gateLog.sets.front().thresholdDb, -60.0f);
}
