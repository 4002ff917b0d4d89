// foleys::LevelMeter: a component that shows a LevelMeterSource's levels, drawn by the
// look-and-feel's meter methods.
#pragma once

#include "LevelMeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace foleys
{

/** Shows the levels of a LevelMeterSource: per channel a bar for the RMS level with a line for
    the held peak, a clip light and, in some layouts, tick marks, a gain-reduction bar and a box
    with the highest level. Everything is drawn by the look-and-feel's LookAndFeelMethods; a
    look-and-feel without them draws nothing.

    The meter holds its source weakly: a source deleted while the meter lives leaves it without
    one. A timer (setRefreshRateHz) lets the source decay when no audio arrives and repaints; it
    never reads or clears the source's new-data flag, since several meters may share a source.
    A click on a clip light clears that channel's clip flag, a click on a max-number box its
    highest level.

    Threads: message thread only (the source is written by the audio thread through atomics). */
class LevelMeter : public juce::Component,
                   private juce::Timer
{
public:
    /** How a meter is laid out; a bit set. */
    enum MeterFlags
    {
        noFlags = 0x00,
        horizontal = 0x01,       ///< bars grow from the left instead of from the bottom
        barHidden = 0x02,        ///< no bar is drawn (outside the minimal layout the parts fill the channel area)
        singleChannel = 0x04,    ///< the channel area is the whole meter
        withBorder = 0x08,       ///< a rounded frame around the meter, the inner area inset
        reductionMeter = 0x10,   ///< a gain-reduction meter on a 30 dB scale
        minimal = 0x20,          ///< bars side by side, a clip light above each: the program's layout
        maxNumberBox = 0x40      ///< a box with the highest level as a number
    };

    /** The meter's colours, set on the look-and-feel by setupDefaultMeterColours. */
    enum ColourIds
    {
        numberTextColourId = 0x2200001,   ///< max-number text at or below 0 dB
        spareTextColourId,                ///< set, read by nothing
        numberTextOverColourId,           ///< max-number text above 0 dB
        ticksColourId,                    ///< tick marks and their labels
        borderColourId,                   ///< the frame of a meter with a border
        backgroundColourId,               ///< behind the whole meter
        clipLitColourId,                  ///< a lit clip light
        spareForegroundColourId,          ///< set, read by nothing
        outlineColourId,                  ///< 1-pixel outlines of bars, lights and boxes
        barBackgroundColourId,            ///< behind a bar, an unlit clip light and the number box
        peakNormalColourId,               ///< the peak line at or below -5 dB
        peakWarnColourId,                 ///< the peak line from -5 dB to -0.3 dB
        peakOverColourId,                 ///< the peak line above -0.3 dB
        gradientLowColourId,              ///< the bar's gradient at the bottom and at half height
        gradientMidColourId,              ///< the bar's gradient at three quarters
        gradientHighColourId,             ///< the bar's gradient at the top
        reductionColourId                 ///< the gain-reduction bar
    };

    /** What a look-and-feel implements to draw level meters. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** Sets every colour of ColourIds on the look-and-feel. */
        virtual void setupDefaultMeterColours() = 0;
        /** Forgets the gradients built for the bars, so the next paint builds them again. */
        virtual void updateMeterGradients() = 0;

        virtual juce::Rectangle<float> getMeterInnerBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const = 0;
        virtual juce::Rectangle<float> getMeterBounds (juce::Rectangle<float> bounds, MeterFlags meterType,
                                                       int numChannels, int channel) const = 0;
        virtual juce::Rectangle<float> getMeterBarBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const = 0;
        virtual juce::Rectangle<float> getMeterTickmarksBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const = 0;
        virtual juce::Rectangle<float> getMeterClipIndicatorBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const = 0;

        virtual void drawBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) = 0;
        virtual void drawMeterBars (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds,
                                    const LevelMeterSource* source, int fixedNumChannels = -1, int selectedChannel = -1) = 0;
        virtual void drawMeterBarsBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds,
                                              int numChannels, int fixedNumChannels = -1) = 0;
        virtual void drawMeterChannel (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds,
                                       const LevelMeterSource* source, int channel) = 0;
        virtual void drawMeterChannelBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) = 0;
        virtual void drawMeterBar (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds,
                                   float rms, float peak) = 0;
        virtual void drawMeterReduction (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds,
                                         float reduction) = 0;
        virtual void drawMeterBarBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) = 0;
        virtual void drawTickMarks (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) = 0;
        virtual void drawClipIndicator (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds,
                                        bool hasClipped) = 0;
        virtual void drawClipIndicatorBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) = 0;
        virtual juce::Rectangle<float> getMeterMaxNumberBounds (juce::Rectangle<float> bounds, MeterFlags meterType) const = 0;
        virtual void drawMaxNumber (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds, float maxGain) = 0;
        virtual void drawMaxNumberBackground (juce::Graphics&, MeterFlags meterType, juce::Rectangle<float> bounds) = 0;

        /** The channel whose clip light (or max-number box) is at the point, or -1. */
        virtual int hitTestClipIndicator (juce::Point<int> position, MeterFlags meterType,
                                          juce::Rectangle<float> bounds, const LevelMeterSource* source) const = 0;
        virtual int hitTestMaxNumber (juce::Point<int> position, MeterFlags meterType,
                                      juce::Rectangle<float> bounds, const LevelMeterSource* source) const = 0;
    };

    explicit LevelMeter (MeterFlags flags = minimal);
    ~LevelMeter() override;

    void setMeterFlags (MeterFlags flags);
    MeterFlags getMeterFlags() const noexcept { return meterType; }

    /** The source to show; held weakly (null once the source is deleted). */
    void setMeterSource (LevelMeterSource* source);
    LevelMeterSource* getMeterSource() const noexcept { return source.get(); }

    /** How often a new meter repaints until setRefreshRateHz says otherwise. */
    static constexpr int defaultRefreshRateHz = 30;

    /** Repaints (and lets the source decay) this many times a second; 0 stops the timer. */
    void setRefreshRateHz (int hz);

    /** Shows this many channels whatever the source has (-1: the source's count). */
    void setFixedNumChannels (int numChannels);
    /** Shows the channels from this one on (-1 or 0: from the first). */
    void setSelectedChannel (int channel);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    void timerCallback() override;
    /** The meter methods of getLookAndFeel(), or null when it has none. */
    LookAndFeelMethods* findLookAndFeelMethods() const;

    juce::WeakReference<LevelMeterSource> source;
    MeterFlags meterType;
    int fixedNumChannels = -1;
    int selectedChannel = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace foleys
