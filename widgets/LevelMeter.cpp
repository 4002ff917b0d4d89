#include "LevelMeter.h"

namespace foleys
{

LevelMeter::LevelMeter (MeterFlags flags)
    : meterType (flags)
{
    setOpaque (false);
    startTimerHz (defaultRefreshRateHz);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

void LevelMeter::setMeterFlags (MeterFlags flags)
{
    if (flags == meterType)
        return;

    meterType = flags;
    // The bars' rectangles depend on the layout, and the gradients are built from a bar.
    if (auto* methods = findLookAndFeelMethods())
        methods->updateMeterGradients();
    repaint();
}

void LevelMeter::setMeterSource (LevelMeterSource* newSource)
{
    source = newSource;
    repaint();
}

void LevelMeter::setRefreshRateHz (int hz)
{
    if (hz > 0)
        startTimerHz (hz);
    else
        stopTimer();
}

void LevelMeter::setFixedNumChannels (int numChannels)
{
    if (numChannels != fixedNumChannels)
    {
        fixedNumChannels = numChannels;
        repaint();
    }
}

void LevelMeter::setSelectedChannel (int channel)
{
    if (channel != selectedChannel)
    {
        selectedChannel = channel;
        repaint();
    }
}

void LevelMeter::paint (juce::Graphics& g)
{
    auto* methods = findLookAndFeelMethods();
    if (methods == nullptr)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto* src = source.get();

    methods->drawBackground (g, meterType, bounds);
    methods->drawMeterBarsBackground (g, meterType, bounds, src != nullptr ? src->getNumChannels() : 1,
                                      fixedNumChannels);
    methods->drawMeterBars (g, meterType, bounds, src, fixedNumChannels, selectedChannel);
}

void LevelMeter::resized()
{
    if (auto* methods = findLookAndFeelMethods())
        methods->updateMeterGradients();
}

void LevelMeter::mouseDown (const juce::MouseEvent& e)
{
    auto* methods = findLookAndFeelMethods();
    auto* src = source.get();
    if (methods == nullptr || src == nullptr)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto position = e.getPosition();

    const int clipChannel = methods->hitTestClipIndicator (position, meterType, bounds, src);
    if (clipChannel >= 0)
        src->clearClipFlag (clipChannel);

    const int numberChannel = methods->hitTestMaxNumber (position, meterType, bounds, src);
    if (numberChannel >= 0)
        src->clearMaxNum (numberChannel);

    if (clipChannel >= 0 || numberChannel >= 0)
        repaint();
}

void LevelMeter::lookAndFeelChanged()
{
    repaint();
}

void LevelMeter::parentHierarchyChanged()
{
    // The look-and-feel is inherited from the parent, so a new parent may draw us differently.
    repaint();
}

void LevelMeter::timerCallback()
{
    // Several meters may show one source, so none of them may take its new-data flag: each
    // repaints on its own timer and lets a silent source fall.
    if (auto* src = source.get())
        src->decayIfNeeded();
    repaint();
}

LevelMeter::LookAndFeelMethods* LevelMeter::findLookAndFeelMethods() const
{
    // Asked afresh every time rather than kept: the component holds its look-and-feel weakly,
    // and a pointer kept here would outlive a look-and-feel deleted before the meter.
    return dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());
}

} // namespace foleys
