// ParametricEqView: the editor of one channel group's four-band equaliser (low shelf, two
// peaking sections, high shelf). Hands every change to its listeners as the whole record; it
// never touches the engine itself.
//
// Threads: message thread only. Owner: the input-effects panel of a channel group.
#pragma once

#include "EffectsBaseView.h"

#include "ParametricEqParams.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ParametricEqView : public EffectsBaseView,
                         public juce::Slider::Listener,
                         public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A knob or the power toggle changed the record; the reference is the view's own. */
        virtual void parametricEqParamsChanged (ParametricEqView*, TeskAudio::ParametricEqParams&) {}
    };

    ParametricEqView();
    ~ParametricEqView() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    /** Shows the record: knobs and power toggle set without notification. Tells nobody. */
    void updateParams (const TeskAudio::ParametricEqParams& params);
    /** Lights each band whose gain is not 0 while the equaliser is on; touches a background
        only when its state changes. */
    void updateActiveBgs();

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

    const TeskAudio::ParametricEqParams& getParams() const noexcept { return params; }

    /** The band backgrounds, in the order low shelf, high shelf, peak 1, peak 2. */
    enum Band { lowShelfBand = 0, highShelfBand, peak1Band, peak2Band, numBands };
    const juce::DrawableRectangle& getBandBackground (int band) const { return bandBgs[band]; }

private:
    void setupLayout();
    void configEqKnob (juce::Slider& knob, juce::Label& label, const char* name, const juce::String& title,
                       const juce::String& labelText, bool brightLabel, double minimum, double maximum,
                       double step, double skew, const juce::String& suffix, double resetValue,
                       bool fromCentre);
    void placeBackground (int band, juce::Component& topLeft, juce::Component& bottom,
                          juce::Component& right);
    /** False when a listener deleted the view. */
    bool notifyEqListeners();
    bool notifyHeaderListeners();

    juce::Slider lowShelfFreqSlider, lowShelfGainSlider, para1FreqSlider, para1GainSlider,
        para1QSlider, para2FreqSlider, para2GainSlider, para2QSlider, highShelfFreqSlider,
        highShelfGainSlider;
    juce::Label lowShelfFreqLabel, lowShelfGainLabel, para1FreqLabel, para1GainLabel, para1QLabel,
        para2FreqLabel, para2GainLabel, para2QLabel, highShelfFreqLabel, highShelfGainLabel;

    juce::DrawableRectangle bandBgs[numBands];
    bool bandActive[numBands] = { false, false, false, false };
    const juce::Colour bgInactiveFill { juce::Colour::fromRGBA (20, 20, 20, 0) };
    const juce::Colour bgActiveFill { juce::Colour::fromRGBA (20, 23, 26, 255) };
    const juce::Colour bgInactiveOutline { juce::Colour::fromRGBA (128, 128, 128, 64) };
    const juce::Colour bgActiveOutline { juce::Colour::fromRGBA (153, 153, 153, 140) };

    juce::FlexBox titleBox, mainBox, bandBox, lowShelfBox, highShelfBox, peaksBox, peak1Box,
        peak2Box, lowShelfFreqBox, lowShelfGainBox, para1FreqBox, para1GainBox, para1QBox,
        para2FreqBox, para2GainBox, para2QBox, highShelfFreqBox, highShelfGainBox;

    TeskAudio::ParametricEqParams params;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricEqView)
};
