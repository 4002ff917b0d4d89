// CompressorView: the compressor editor of one channel group (threshold, ratio, attack, release,
// makeup gain and automatic makeup), hosted by the input-effects panel.
//
// Threads: message thread only. Owner: the input-effects panel.
#pragma once

#include "CompressorParams.h"
#include "EffectsBaseView.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CompressorView : public EffectsBaseView,
                       public juce::Slider::Listener,
                       public juce::Button::Listener
{
public:
    /** Told of every edit, with the editor's own copy of the whole set. The listener may change
        the set: while automatic makeup is on, the editor then shows the makeup gain it finds in
        it. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void compressorParamsChanged (CompressorView* editor, TeskAudio::CompressorParams& params) = 0;
    };

    CompressorView();
    ~CompressorView() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    /** Adds a listener unless already registered; removes one. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Shows a set from outside, notifying nobody: the knobs, the "Auto" button and the power
        toggle; the makeup knob is disabled while automatic makeup is on; the power toggle is
        opaque while the compressor is on, at half opacity while off. */
    void updateParams (const TeskAudio::CompressorParams& params);

    const TeskAudio::CompressorParams& getParams() const noexcept { return compParams; }

    // The controls, in the order the knob row shows them.
    juce::TextButton autoMakeupButton;
    juce::Slider thresholdSlider, ratioSlider, attackSlider, releaseSlider, makeupGainSlider;
    juce::Label thresholdLabel, ratioLabel, attackLabel, releaseLabel, makeupGainLabel;

private:
    bool notifyListeners();   // false when a listener deleted the editor
    void showAutoMakeup();

    juce::Array<Listener*> listeners;
    juce::FlexBox mainBox, titleBox, knobBox, thresholdBox, ratioBox, attackBox, releaseBox, makeupGainBox;
    TeskAudio::CompressorParams compParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorView)
};
