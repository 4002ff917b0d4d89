// ReverbView: the editor of the engine's input reverb. Its four knobs (pre-delay, level, size,
// damping) are bound to the engine's parameters through slider attachments, so the view keeps
// no state: the parameter gives each knob its range, reset value and texts, a knob movement
// sets the parameter and a change made elsewhere moves the knob.
//
// Threads: message thread; a parameter changed on another thread reaches its knob
// asynchronously on the message thread (the attachment's doing). Owner: the reverb panel.
#pragma once

#include "EffectsBaseView.h"
#include "VelorinPluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ReverbView : public EffectsBaseView
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
    };

    /** inputReverb true: the input reverb's editor (its only use). */
    ReverbView (VelorinAudioProcessor& processor, bool inputReverb);
    ~ReverbView() override;

    void resized() override;

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

private:
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    std::unique_ptr<Attachment> attachKnob (juce::Slider& knob, juce::Label& label, const char* name,
                                            const juce::String& text, const juce::String& parameterID);

    VelorinAudioProcessor& processor;

    juce::Slider preDelayKnob, levelKnob, sizeKnob, dampingKnob;
    juce::Label preDelayLabel, levelLabel, sizeLabel, dampingLabel;
    // After the knobs, so that they are released first.
    std::unique_ptr<Attachment> sizeAttachment, levelAttachment, dampingAttachment, preDelayAttachment;

    juce::FlexBox titleBox, mainBox, knobBox, preDelayBox, levelBox, sizeBox, dampingBox;

    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbView)
};
