// The reverb-send editor in both modes: the header lit exactly while the level is above 0,
// every move reported, updateState silent, the read-only decibel text, the double-click and
// the engine's snap option from the real pointer, the minimum sizes.
#include "EffectsBaseViewTestSupport.h"
#include "EngineTestSupport.h"
#include "ReverbSendView.h"
#include "image_checks.h"

#include <gtest/gtest.h>

using namespace effects_test;

namespace
{
struct LevelLog : public ReverbSendView::Listener
{
    void reverbSendLevelChanged (ReverbSendView* editor, float level) override
    {
        editors.push_back (editor);
        levels.push_back (level);
    }
    std::vector<ReverbSendView*> editors;
    std::vector<float> levels;
};

/** The text the slider's value box shows. */
juce::String valueBoxText (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    return {};
}

/** Whether the header strip is painted in its on colour (away from its title). */
bool headerLit (ReverbSendView& editor)
{
    auto& header = *editor.getHeaderComponent();
    header.setSize (300, 40);
    const auto image = image_checks::snapshot (header);
    if (image_checks::near (image.getPixelAt (290, 20), juce::Colour (0x803380b2)))
        return true;
    EXPECT_TRUE (image_checks::pixelIs (image, 290, 20, juce::Colour (0xff2a2a2a)));
    return false;
}

/** A send editor of the given mode on a fresh engine, with a recording listener. */
struct SendEditor
{
    explicit SendEditor (bool inputMode) : editor (*engine, inputMode) { editor.addListener (&panel); }
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::plugin);
    ReverbSendView editor;
    LevelLog panel;
};
} // namespace

TEST (ReverbSendView, HeaderLitExactlyWhileAboveZero)
{
    SendEditor f (true);
    auto& editor = f.editor;
    auto& panel = f.panel;
    editor.addListener (&panel);   // stored once

    EXPECT_FALSE (headerLit (editor));
    const std::vector<double> moves { 0.001, 0.3, 0.7, 0.0, 0.5 };
    const std::vector<bool> lit { true, true, true, false, true };
    for (size_t i = 0; i < moves.size(); ++i)
    {
        editor.sendSlider.setValue (moves[i], juce::sendNotificationSync);
        EXPECT_EQ (headerLit (editor), lit[i]) << moves[i];
        EXPECT_EQ (editor.enableButton.getToggleState(), lit[i]) << moves[i];
    }
    ASSERT_EQ (panel.levels.size(), moves.size()) << "every move reported once";
    for (size_t i = 0; i < moves.size(); ++i)
        EXPECT_FLOAT_EQ (panel.levels[i], (float) moves[i]) << "linear gain, unconverted";
    EXPECT_EQ (panel.editors.front(), &editor);
}

TEST (ReverbSendView, UpdateStateIsSilent)
{
    SendEditor f (true);
    auto& editor = f.editor;
    auto& panel = f.panel;
    auto& engine = f.engine;

    editor.updateState (1.0f);
    EXPECT_TRUE (headerLit (editor));
    EXPECT_EQ (valueBoxText (editor.sendSlider), "Send Level: +0.0 dB");
    editor.updateState (0.5f);
    EXPECT_EQ (valueBoxText (editor.sendSlider), "Send Level: -6.0 dB");
    EXPECT_FLOAT_EQ (editor.getLevel(), 0.5f);
    editor.updateState (0.0f);
    EXPECT_FALSE (headerLit (editor));
    EXPECT_EQ (valueBoxText (editor.sendSlider), "Send Level: -INF dB");
    EXPECT_TRUE (panel.levels.empty());

    // The value cannot be typed; the snap option follows the engine's at each update.
    EXPECT_FALSE (editor.sendSlider.isTextBoxEditable());
    for (const bool snap : { false, true, false })
    {
        engine->setSliderSnapToMouse (snap);
        editor.updateState (0.2f);
        EXPECT_EQ (editor.sendSlider.getSliderSnapsToMousePosition(), snap);
    }
    EXPECT_TRUE (panel.levels.empty());
}

TEST (ReverbSendView, ModesAndSizes)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::plugin);
    ReverbSendView input (*engine, true), main (*engine, false);
    EXPECT_EQ (input.titleLabel.getText(), "Input Reverb Send");
    EXPECT_EQ (input.hintLabel.getText(), "The input reverb settings can be edited at the top of the input mixer");
    EXPECT_EQ (main.titleLabel.getText(), "Main Reverb Send");
    EXPECT_EQ (main.hintLabel.getText(), "Enable the main reverb at the bottom of the window to hear the effect");
    for (auto* editor : { &input, &main })
    {
        EXPECT_FALSE (editor->enableButton.isVisible());
        EXPECT_FALSE (editor->dragButton.isVisible());
        EXPECT_EQ (editor->getMinimumContentBounds().getWidth(), 180);
        EXPECT_EQ (editor->getMinimumContentBounds().getHeight(), 93);
        EXPECT_EQ (editor->getMinimumHeaderBounds().getWidth(), 180);
        EXPECT_EQ (editor->getMinimumHeaderBounds().getHeight(), 40);
    }
}

TEST (ReverbSendViewWindow, DoubleClickAndSnapFromThePointer)
{
    SendEditor f (false);
    auto& editor = f.editor;
    auto& panel = f.panel;
    auto& engine = f.engine;
    EditorHost host (editor, 360, 93);
    engine->setSliderSnapToMouse (false);   // (on by default)
    editor.updateState (0.25f);
    ASSERT_TRUE (x11_input::showAndFocus (host));

    auto& slider = editor.sendSlider;
    const auto nearRightEnd = host.getLocalPoint (&slider, juce::Point<int> (slider.getWidth() - 12, slider.getHeight() - 8));

    // Without the snap option a press does not move the slider.
    ASSERT_TRUE (x11_input::click (host, nearRightEnd));
    pumpMessages (300);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);
    EXPECT_TRUE (panel.levels.empty());

    // A double-click returns it to unity, reported, the header lit.
    editor.updateState (0.0f);
    ASSERT_FALSE (headerLit (editor));
    ASSERT_TRUE (doubleClick (host, nearRightEnd));
    ASSERT_TRUE (pumpUntil ([&] { return slider.getValue() == 1.0; }, 3000)) << slider.getValue();
    ASSERT_FALSE (panel.levels.empty());
    EXPECT_FLOAT_EQ (panel.levels.back(), 1.0f);
    EXPECT_TRUE (headerLit (editor));

    // With the option (given by the next update) a press jumps to the pointer.
    pumpMessages (600);   // past the double-click time
    engine->setSliderSnapToMouse (true);
    editor.updateState (0.25f);
    ASSERT_TRUE (x11_input::click (host, nearRightEnd));
    ASSERT_TRUE (pumpUntil ([&] { return slider.getValue() > 0.5; }, 3000)) << slider.getValue();
}
