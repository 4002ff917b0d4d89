// The input-reverb editor on a real engine: its knobs show the engine's parameters with the
// parameters' own texts, typed values and double-clicks set the parameters, and a parameter
// changed elsewhere (on another thread too) moves its knob through the message loop.
#include "EffectsBaseViewTestSupport.h"
#include "EngineTestSupport.h"
#include "ReverbView.h"
#include "message_pump.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <thread>

using namespace effects_test;

namespace
{
using P = VelorinAudioProcessor;

juce::Slider& knob (ReverbView& view, const juce::String& name)
{
    for (auto* c : view.getChildren())
        if (auto* s = dynamic_cast<juce::Slider*> (c); s != nullptr && s->getName() == name)
            return *s;
    ADD_FAILURE() << "no knob " << name;
    throw std::runtime_error ("missing knob");
}

/** The text the knob's value box shows. */
juce::Label& valueBox (juce::Slider& slider)
{
    for (auto* c : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            return *l;
    ADD_FAILURE() << "no value box on " << slider.getName();
    throw std::runtime_error ("missing value box");
}

/** Types the text into the knob's value box and confirms it, as a user does. */
void typeInto (juce::Slider& slider, const juce::String& text)
{
    auto& box = valueBox (slider);
    box.showEditor();
    ASSERT_NE (box.getCurrentTextEditor(), nullptr);
    box.getCurrentTextEditor()->setText (text, false);
    box.hideEditor (false);
}

struct Reverb : public ::testing::Test
{
    TempHome home;
    std::unique_ptr<P> engine = makePrepared();
    ReverbView view { *engine, true };
};
} // namespace

TEST_F (Reverb, FreshEngineShowsTheParameterDefaults)
{
    struct Row { const char* knob; const char* text; double value; };
    const Row rows[] = {
        { "revpredel", "20 ms", 20.0 }, { "revlevel", "+0.0 dB", 1.0 },
        { "revsize", "15 %", 0.15 },    { "revdamp", "50 %", 0.5 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.knob);
        auto& k = knob (view, r.knob);
        EXPECT_NEAR (k.getValue(), r.value, 1e-6);
        EXPECT_EQ (valueBox (k).getText(), r.text);
        EXPECT_NEAR (k.getDoubleClickReturnValue(), r.value, 1e-6);
        EXPECT_EQ (k.getTextBoxWidth(), 80);
        EXPECT_EQ (k.getTextBoxHeight(), 18);
        EXPECT_EQ (k.getTextBoxPosition(), juce::Slider::TextBoxAbove);
    }
    EXPECT_EQ (view.getMinimumContentBounds().getWidth(), 232);
    EXPECT_EQ (view.getMinimumContentBounds().getHeight(), 82);
    EXPECT_EQ (view.getMinimumHeaderBounds().getWidth(), 286);
    EXPECT_EQ (view.getMinimumHeaderBounds().getHeight(), 40);

    // No switch: the power toggle and grip are hidden but keep their places, so the title
    // starts after the toggle's 44 pixels and the 2-pixel gap.
    EXPECT_FALSE (view.enableButton.isVisible());
    EXPECT_FALSE (view.dragButton.isVisible());
    EXPECT_EQ (view.titleLabel.getText(), "Input Reverb");
    view.getHeaderComponent()->setSize (300, 40);
    EXPECT_EQ (view.titleLabel.getX(), 46);
}

TEST_F (Reverb, TypedValuesSetTheParameters)
{
    auto& level = knob (view, "revlevel");
    typeInto (level, "-6");
    EXPECT_NEAR (paramValue (*engine, P::paramInputReverbLevel), std::pow (10.0, -0.3), 1e-3);
    EXPECT_EQ (valueBox (level).getText(), "-6.0 dB");

    typeInto (level, "-120");
    EXPECT_FLOAT_EQ (paramValue (*engine, P::paramInputReverbLevel), 0.0f);
    EXPECT_EQ (valueBox (level).getText(), "-INF dB");

    typeInto (knob (view, "revsize"), "40");
    EXPECT_NEAR (paramValue (*engine, P::paramInputReverbSize), 0.4, 1e-4);
    typeInto (knob (view, "revpredel"), "35");
    EXPECT_NEAR (paramValue (*engine, P::paramInputReverbPreDelay), 35.0, 1e-4);
}

TEST_F (Reverb, ParameterChangesMoveTheKnobs)
{
    // 0.157 is shown truncated.
    setParam (*engine, P::paramInputReverbSize, 0.157f);
    ASSERT_TRUE (pumpUntil ([&] { return valueBox (knob (view, "revsize")).getText() == "15 %"; }, 2000));
    EXPECT_NEAR (knob (view, "revsize").getValue(), 0.157, 1e-4);

    // From another thread the knob moves only once the message loop runs.
    auto& damping = knob (view, "revdamp");
    std::thread other ([&] { setParam (*engine, P::paramInputReverbDamping, 0.8f); });
    other.join();
    EXPECT_NEAR (paramValue (*engine, P::paramInputReverbDamping), 0.8, 1e-6);
    EXPECT_NEAR (damping.getValue(), 0.5, 1e-6);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (damping.getValue() - 0.8) < 1e-4; }, 2000));
    EXPECT_EQ (valueBox (damping).getText(), "80 %");
}

TEST_F (Reverb, DoubleClickReturnsAKnobToItsDefault)
{
    setParam (*engine, P::paramInputReverbLevel, 0.25f);
    auto& level = knob (view, "revlevel");
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (level.getValue() - 0.25) < 1e-4; }, 2000));

    EditorHost host { view, 300, 90 };
    ASSERT_TRUE (x11_input::showAndFocus (host));
    ASSERT_TRUE (doubleClick (host, centreIn (host, level)));
    ASSERT_TRUE (pumpUntil ([&] { return paramValue (*engine, P::paramInputReverbLevel) == 1.0f; }, 3000));
    EXPECT_DOUBLE_EQ (level.getValue(), 1.0);
    EXPECT_EQ (valueBox (level).getText(), "+0.0 dB");
}
