// LatencyMatchView: brings the whole group to a common latency. While shown it collects the
// latencies every member measured to every other member (asked of the peers by the engine),
// shows each measured path as a bar, offers a target that follows the largest value, and on
// "Request Group Match" asks every peer to match the target and applies it here as well.
//
// Threads: message thread only. The engine's receive thread fills its latency list; the view
// reads a copy taken under the engine's latInfoLock. Owner: the main window, which keeps the
// view for its own lifetime and shows it in call-out boxes.
#pragma once

#include "PeersContainerViewBase.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskDrawableButton.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LatencyMatchView : public PeersContainerViewBase::LatencyMatchViewBase,
                         public juce::MultiTimer
{
public:
    explicit LatencyMatchView (VelorinAudioProcessor& processor);
    ~LatencyMatchView() override;

    /** Each show: clears and re-requests the engine's list, restarts the collection. */
    void startMeasurementRound() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    /** Timer 1 (500 ms): collects until the list is complete; timer 2 (3 s): asks again. */
    void timerCallback (int timerId) override;

    /** Makes the bars again from the engine's list (sorted by source name, case ignored). */
    void updatePeerSliders();

    enum TimerIds { collectTimerId = 1, refreshTimerId = 2 };
    static constexpr int collectPeriodMs = 500;
    static constexpr int refreshPeriodMs = 3000;

    /** Every expected latency has arrived in this show. */
    bool matchComplete = false;

    TeskBigTextLookAndFeel barLookAndFeel { 12.0f };
    VelorinAudioProcessor& processor;

    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<juce::Component> rowsContainer;
    juce::OwnedArray<juce::Slider> latencyBars;
    juce::OwnedArray<juce::Label> latencyLabels;
    std::unique_ptr<juce::Slider> targetSlider;
    std::unique_ptr<juce::Label> targetLabel;
    std::unique_ptr<juce::TextButton> requestButton;
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<TeskDrawableButton> closeButton;

    juce::FlexBox mainBox, titleBox, rowsBox, targetBox, requestBox;

private:
    void requestGroupMatch();
    void close();
    /** A label's bounds: the left three quarters of its slider's. */
    static juce::Rectangle<int> leftThreeQuarters (juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatencyMatchView)
};
