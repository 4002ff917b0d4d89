// ExpanderView: the expander editor of one channel group, shown to the user as the noise gate
// (noise floor, ratio, attack, release), hosted by the input-effects panel.
//
// Threads: message thread only. Owner: the input-effects panel.
#pragma once

#include "CompressorParams.h"
#include "EffectsBaseView.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ExpanderView : public EffectsBaseView,
                     public juce::Slider::Listener,
                     public juce::Button::Listener
{
public:
    /** Told of every edit, with the editor's own copy of the whole set. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void expanderParamsChanged (ExpanderView* editor, TeskAudio::CompressorParams& params) = 0;
    };

    ExpanderView();
    ~ExpanderView() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    /** Adds a listener unless already registered; removes one. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Shows a set from outside, notifying nobody: the four knobs and the power toggle, which is
        opaque while the set is enabled and at half opacity while not. Makeup gain and automatic
        makeup are kept but not shown. */
    void updateParams (const TeskAudio::CompressorParams& params);

    const TeskAudio::CompressorParams& getParams() const noexcept { return expanderParams; }

    juce::Slider thresholdSlider, ratioSlider, attackSlider, releaseSlider;
    juce::Label thresholdLabel, ratioLabel, attackLabel, releaseLabel;

private:
    void notifyListeners();

    juce::Array<Listener*> listeners;
    juce::FlexBox mainBox, titleBox, knobBox, thresholdBox, ratioBox, attackBox, releaseBox;
    TeskAudio::CompressorParams expanderParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpanderView)
};
