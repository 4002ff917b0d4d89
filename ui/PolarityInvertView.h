// PolarityInvertView: a header strip only, whose power toggle switches the polarity inversion of
// one channel group; hosted by the input-effects panel below the other input effects.
//
// Threads: message thread only. Owner: the input-effects panel.
#pragma once

#include "EffectsBaseView.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskChoiceButton.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PolarityInvertView : public EffectsBaseView,
                           public juce::Slider::Listener,
                           public juce::Button::Listener,
                           public TeskChoiceButton::Listener,
                           public EffectsBaseView::HeaderListener
{
public:
    /** Told of each click on the inversion switch, with the new flag. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void polarityInvertChanged (PolarityInvertView* editor, bool invert) = 0;
    };

    explicit PolarityInvertView (VelorinAudioProcessor& engine);
    ~PolarityInvertView() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void effectsHeaderClicked (EffectsBaseView*) override;
    void sliderValueChanged (juce::Slider*) override;
    void choiceButtonSelected (TeskChoiceButton*, int index, int ident) override;

    /** Adds a listener unless already registered; removes one. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Shows the flag from outside: the power toggle is set without notification. */
    void updateState (bool invert);

    bool getInvert() const noexcept { return polarityInvert; }

private:
    TeskBigTextLookAndFeel textLookAndFeel { 32.0f };
    juce::Array<Listener*> listeners;
    VelorinAudioProcessor& processor;
    juce::FlexBox mainBox;
    juce::FlexBox titleBox;
    bool polarityInvert = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolarityInvertView)
};
