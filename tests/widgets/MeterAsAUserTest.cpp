// A level meter as a user meets it: in a window on the X server, on the input meter source of a
// real engine whose audio callback gets a sine. The bar rises to the measured level, a signal
// over full scale lights the clip light, and a click of the real pointer on the light (xdotool,
// through the X server) clears the engine's clip flag and darkens the light again. The window is
// kept as a screenshot in the test artefacts.
#include "LevelMeter.h"
#include "TeskLookAndFeel.h"

#include "EngineTestSupport.h"
#include "image_checks.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** Runs blocks of a 1 kHz sine at the amplitude on every input channel through the engine. */
void feed (VelorinAudioProcessor& engine, float amplitude, int blocks, juce::int64& clock)
{
    const int channels = juce::jmax (engine.getTotalNumInputChannels(), engine.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        buffer.clear();
        for (int c = 0; c < engine.getTotalNumInputChannels(); ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                      * (double) (clock + i) / rate));
        engine.processBlock (buffer, midi);
        clock += block;
    }
}

/** A window with one meter at (10, 10), 24 x 160 (as in a channel strip). */
struct MeterWindow : juce::Component
{
    MeterWindow()
    {
        setOpaque (true);
        meter.setLookAndFeel (&lookAndFeel);
        meter.setBounds (10, 10, 24, 160);
        addAndMakeVisible (meter);
        setSize (44, 180);
    }
    ~MeterWindow() override { meter.setLookAndFeel (nullptr); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff111111)); }

    TeskLookAndFeel lookAndFeel { false };
    foleys::LevelMeter meter;
};
} // namespace

TEST (MeterAsAUser, ShowsTheEnginesInputLevelLightsOnClippingAndAClickClearsIt)
{
    TempHome home;
    auto engine = makePrepared (rate, block);
    auto& source = engine->getInputMeterSource();
    ASSERT_GE (source.getNumChannels(), 1);

    MeterWindow window;
    window.meter.setMeterSource (&source);
    window.meter.setRefreshRateHz (8);
    window.setTopLeftPosition (40, 40);
    window.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 5000));
    pumpMessages (200);

    // The bar's drawn area, from the look-and-feel's geometry of this meter.
    auto& lnf = window.lookAndFeel;
    const auto bounds = window.meter.getLocalBounds().toFloat();
    const auto flags = window.meter.getMeterFlags();
    // The first of the source's channels (the engine's input has two: two bars side by side).
    const auto area = lnf.getMeterBounds (lnf.getMeterInnerBounds (bounds, flags), flags, source.getNumChannels(), 0);
    const auto bar = lnf.getMeterBarBounds (area, flags);
    const int barLeft = (int) std::ceil (bar.getX()) + 1;
    const int barTop = (int) std::ceil (bar.getY()) + 1;
    const int barWidth = (int) std::floor (bar.getRight()) - (int) std::ceil (bar.getX() + 2.0f);
    const int barHeight = (int) std::floor (bar.getBottom()) - (int) std::ceil (bar.getY()) - 2;
    const int column = barLeft + barWidth / 2;
    const auto light = lnf.getMeterClipIndicatorBounds (area, flags).getCentre().toInt();

    // A -6 dBFS sine: the bar rises to the RMS level the source measured (-9 dB in theory).
    juce::int64 clock = 0;
    feed (*engine, 0.5f, 200, clock);
    const float rmsDb = juce::Decibels::gainToDecibels (source.getRMSLevel (0), -80.0f);
    EXPECT_NEAR (rmsDb, -9.03f, 0.5f);
    window.meter.repaint();
    pumpMessages (150);
    auto image = image_checks::snapshot (window.meter);
    const int expectedTop = juce::roundToInt (barTop + barHeight * rmsDb / -80.0f);
    const int filledTop = image_checks::firstRowFromTop (image, column, [] (juce::Colour c) {
        // The gradient (green to yellow to red, no blue), not the black bar, a faint tick or the
        // grey line of the held peak above it.
        return c.getRed() + c.getGreen() > 120 && c.getBlue() < 60;
    });
    EXPECT_NEAR (filledTop, expectedTop, 1) << "the bar's top, at " << rmsDb << " dB";
    EXPECT_TRUE (image_checks::pixelIs (image, light.x, light.y, juce::Colour (0xff000000))) << "not clipped yet";

    // Over full scale: the clip light is lit.
    feed (*engine, 2.0f, 20, clock);
    ASSERT_TRUE (source.getClipFlag (0));
    window.meter.repaint();
    pumpMessages (150);
    image = image_checks::snapshot (window.meter);
    EXPECT_TRUE (image_checks::pixelIs (image, light.x, light.y, juce::Colour (0xffff0000)));
    test_artefacts::screenshot (window, "meter-as-a-user-clipped");

    // The audio stops; a click on the light clears the engine's flag, and the light goes dark.
    ASSERT_TRUE (x11_input::click (window.meter, light)) << "xdotool failed";
    EXPECT_TRUE (pumpUntil ([&] { return ! source.getClipFlag (0); }, 3000)) << "the click did not clear the clip flag";
    pumpMessages (300);   // the next ticks repaint
    image = image_checks::snapshot (window.meter);
    EXPECT_TRUE (image_checks::pixelIs (image, light.x, light.y, juce::Colour (0xff000000)));

    // What the X server shows: the same dark light.
    const auto shot = test_artefacts::screenshot (window, "meter-as-a-user");
    ASSERT_TRUE (shot.existsAsFile()) << "no screenshot";
    const auto screen = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (screen.isValid());
    const auto inWindow = window.getLocalPoint (&window.meter, light);
    EXPECT_TRUE (image_checks::pixelIs (screen, inWindow.x, inWindow.y, juce::Colour (0xff000000)));
    window.meter.setMeterSource (nullptr);
}
