// ChannelGroupMonitorEffectsView: the monitoring-effects panel: the monitoring delay and the
// main-reverb send of one input group (0..63), or the monitoring delay alone of the metronome
// (-1), file playback (-2) or soundboard (-3). In peer mode only the main-reverb send of the
// peer's group is stored; delay edits are ignored there. With the engine's link flag set, a new
// delay time is copied to every other strip, each keeping its own on or off state.
//
// Threads: message thread only; every group is read and written through the engine's getters
// and setters (the soundboard's through its channel processor). Owner: the ChannelGroupsView
// that opens it in a call-out, for as long as that view lives.
#pragma once

#include "EffectsBaseView.h"
#include "MonitorDelayView.h"
#include "ParametricEqView.h"
#include "ReverbSendView.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ChannelGroupMonitorEffectsView : public juce::Component,
                                       public ParametricEqView::Listener,
                                       public MonitorDelayView::Listener,
                                       public ReverbSendView::Listener,
                                       public EffectsBaseView::HeaderListener
{
public:
    static constexpr int metronomeGroup = -1, filePlaybackGroup = -2, soundboardGroup = -3;

    ChannelGroupMonitorEffectsView (VelorinAudioProcessor& engine, bool peerMode);
    ~ChannelGroupMonitorEffectsView() override;

    struct Listener
    {
        virtual ~Listener() = default;
        /** The target's monitoring effects went on or off (or its delay header was clicked). */
        virtual void monitorEffectsEnableChanged (ChannelGroupMonitorEffectsView*) = 0;
    };
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void monitorDelayParamsChanged (MonitorDelayView*, TeskAudio::DelayParams& params) override;
    /** The main-reverb send of the input group, or of the peer's group in peer mode. */
    void reverbSendLevelChanged (ReverbSendView*, float level) override;
    /** The delay's header: collapses it and, outside peer mode, switches the delay on or off. */
    void effectsHeaderClicked (EffectsBaseView* view) override;

    /** Shows the target's delay and, for an input group, its main-reverb send. */
    void updateStateForInput();
    /** Main box and concertina sizes from the editors' minimum sizes. */
    void updateLayout();

    void resized() override;

    int groupIndex = 0;
    bool peerMode = false;
    int peerIndex = 0;
    bool firstShow = true;

    VelorinAudioProcessor& processor;

    std::unique_ptr<juce::ConcertinaPanel> concertina;
    std::unique_ptr<MonitorDelayView> monitorDelayView;
    std::unique_ptr<ReverbSendView> reverbSendView;
    juce::FlexBox mainBox;

private:
    bool isSpecialStrip() const { return groupIndex >= soundboardGroup && groupIndex < 0; }
    bool isInputGroup() const { return groupIndex >= 0 && groupIndex < VelorinAudioProcessor::maxInputGroups; }
    /** A fixed strip's delay (false when the strip has none). */
    bool readSpecialDelay (int strip, TeskAudio::DelayParams& params) const;
    void storeSpecialDelay (int strip, const TeskAudio::DelayParams& params);
    /** An input group's monitoring-effects state: delay on, or main-reverb send above 0. */
    bool inputMonitorEffectsActive (int group) const;
    /** A peer group's input-effects state; false out of range. */
    bool peerEffectsActive() const;
    /** The time to every other strip whose time differs, each keeping its on or off state. */
    void copyLinkedDelayTime (float delayTimeMs);
    bool panelHolds (juce::Component* view) const;
    void callListeners();

    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupMonitorEffectsView)
};
