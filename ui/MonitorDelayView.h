// MonitorDelayView: the editor of one channel group's monitoring delay (the extra delay on the
// path by which the user hears that group locally): the time, a button that sets it from the
// latencies measured to the connected peers (one-way or round trip), and a toggle that links
// the delay times of all inputs in the engine.
//
// Threads: message thread only. Owner: the monitoring-effects panel of a channel group, or the
// main window's own call-out.
#pragma once

#include "EffectsBaseView.h"
#include "TeskChoiceButton.h"
#include "VelorinPluginProcessor.h"

#include "DelayParams.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MonitorDelayView : public EffectsBaseView,
                         public juce::Slider::Listener,
                         public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The time, the power toggle or "Set From Peers" changed the record (the view's own). */
        virtual void monitorDelayParamsChanged (MonitorDelayView*, TeskAudio::DelayParams&) {}
    };

    explicit MonitorDelayView (VelorinAudioProcessor& processor);
    ~MonitorDelayView() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    /** Shows the record and the engine's link flag without notification. Tells nobody. */
    void updateParams (const TeskAudio::DelayParams& params);

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

    const TeskAudio::DelayParams& getParams() const noexcept { return params; }

    /** The direction chooser's items. */
    enum Direction { oneWay = 0, roundTrip = 1 };

private:
    /** The average measured one-way latency to the peers, doubled for a round trip. */
    void setFromPeers();
    void notifyListeners();

    VelorinAudioProcessor& processor;

    juce::Label delayLabel;
    juce::Slider delaySlider;
    juce::TextButton setFromPeersButton;
    TeskChoiceButton directionChooser;
    juce::ToggleButton linkButton;

    juce::FlexBox mainBox, timeBox, peersBox, linkBox, titleBox;

    TeskAudio::DelayParams params;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorDelayView)
};
