// ReverbSendView: one level slider for a reverb send of one channel group, shown in decibels,
// with a hint text. In input mode (the input-effects panel) it is titled as the input reverb
// send, in main mode (the monitoring-effects panel) as the main reverb send; which send the
// level feeds is the panel's choice. The header has no power toggle: it is lit while the level
// is above zero.
//
// Threads: message thread only. Owner: the panel that shows it.
#pragma once

#include "EffectsBaseView.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskChoiceButton.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ReverbSendView : public EffectsBaseView,
                       public juce::Slider::Listener,
                       public juce::Button::Listener,
                       public TeskChoiceButton::Listener,
                       public EffectsBaseView::HeaderListener
{
public:
    /** Told of every move of the level slider, with the level as linear gain 0..1. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void reverbSendLevelChanged (ReverbSendView* editor, float level) = 0;
    };

    ReverbSendView (VelorinAudioProcessor& engine, bool inputMode);
    ~ReverbSendView() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void effectsHeaderClicked (EffectsBaseView*) override;
    void sliderValueChanged (juce::Slider*) override;
    void choiceButtonSelected (TeskChoiceButton*, int index, int ident) override;

    /** Adds a listener unless already registered; removes one. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Shows a level from outside, notifying nobody: the slider, the header's light (level > 0)
        and the engine's snap-to-mouse option on the slider. */
    void updateState (float level);

    float getLevel() const noexcept { return sendLevel; }
    bool isInputMode() const noexcept { return inputMode; }

private:
    TeskBigTextLookAndFeel sendLookAndFeel { 14.0f };
    juce::Array<Listener*> listeners;
    VelorinAudioProcessor& processor;

public:
    juce::Slider sendSlider;

private:
    const bool inputMode;

public:
    juce::Label hintLabel;

private:
    juce::FlexBox mainBox, sliderBox, hintBox, titleBox;
    float sendLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbSendView)
};
