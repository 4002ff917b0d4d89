#pragma once
// A slider for drawing tests: one style and size, drawing through a look-and-feel of its own,
// in track, thumb and background colours that tell its parts apart in a recorded paint.

#include "recording_graphics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace slider_fixture
{
const juce::Colour trackColour (0xff00c000);
const juce::Colour thumbColour (0xff0000e0);
const juce::Colour backgroundColour (0xffe00000);

/** The slider and its look-and-feel (built from the arguments after the size). */
template <typename LookAndFeel>
struct SliderFixture
{
    template <typename... LookAndFeelArguments>
    SliderFixture (juce::Slider::SliderStyle style, int width, int height, LookAndFeelArguments... arguments)
        : lnf (arguments...)
    {
        slider.setLookAndFeel (&lnf);
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setSize (width, height);
        slider.setColour (juce::Slider::trackColourId, trackColour);
        slider.setColour (juce::Slider::thumbColourId, thumbColour);
        slider.setColour (juce::Slider::backgroundColourId, backgroundColour);
    }
    ~SliderFixture() { slider.setLookAndFeel (nullptr); }

    LookAndFeel lnf;
    juce::Slider slider;
};

/** The areas of the fills (of any kind) made with this colour, in order. */
inline std::vector<juce::Rectangle<float>> areasFilledWith (const RecordingGraphics& calls, juce::Colour c)
{
    std::vector<juce::Rectangle<float>> out;
    for (const auto& f : calls.fills)
        if (! f.gradient && f.colour == c)
            out.push_back (f.area);
    return out;
}
} // namespace slider_fixture
