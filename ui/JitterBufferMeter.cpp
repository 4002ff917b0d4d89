#include "JitterBufferMeter.h"

#include <cmath>

JitterBufferMeter::JitterBufferMeter()
{
    setInterceptsMouseClicks (false, false);
}

void JitterBufferMeter::resized() {}

void JitterBufferMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    // A value that is not a number would reach the rasteriser as a coordinate: it shows as 0.
    const auto finiteOrZero = [] (float v) { return std::isfinite (v) ? v : 0.0f; };
    const float fill = finiteOrZero (fillRatio) * w;
    const float spread = finiteOrZero (fillRatioSpread);
    constexpr float corner = 2.0f;
    const float innerHeight = juce::jmax (h - 2.0f, 0.0f);

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    g.setColour (fillColour);
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (fill - 2.0f, 0.0f), innerHeight, corner);

    // The marker's right edge sits at the fill level; it stays inside the meter at either end.
    const float markerWidth = juce::jmax (2.0f * w * spread, 2.0f);
    float x = fill - markerWidth;
    if (fill >= w)
        x = w - markerWidth;
    else if (x <= 0.0f)
        x = 0.0f;
    g.setColour (spreadColour);
    g.fillRoundedRectangle (x, 1.0f, markerWidth, innerHeight, corner);
}
