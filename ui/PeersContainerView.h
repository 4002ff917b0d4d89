// PeersContainerView: the list of the other members of the group. One PeerViewInfo row per
// remote peer of the engine (its strips, mute and solo, latency, status lines, send quality,
// jitter buffer and two option panels), then one PendingPeerViewInfo row per user still being
// connected, failed or blocked. Rows are matched to the engine's peers by rebuildPeerViews,
// refreshed by updatePeerViews, laid out by updateLayout, and ordered by dragging them by
// their strips' header, remembered per user name (also in the engine's peer cache).
//
// Files: PeersContainerView.cpp (construction, building a row, matching rows to the engine,
// display mode, label style), PeersContainerViewLayout.cpp (updateLayout),
// PeersContainerViewRefresh.cpp (updatePeerViews), PeersContainerViewControls.cpp (the
// controls' handlers, option call-outs, meter timer, strip callbacks, pop tip),
// PeersContainerViewLatency.cpp (legacy latency test and the latency message),
// PeersContainerViewDrag.cpp (drag ordering, row order, the list's own paint and resized).
//
// Threads: message thread only. Every engine value is read or written through the engine's
// peer operations, each under its own short hold of the core lock; no lock is held while a
// component is touched. Owner: the main window.
#pragma once

#include "ChannelGroupsView.h"
#include "GenericItemChooser.h"
#include "PeerViewInfo.h"
#include "PeersContainerViewBase.h"
#include "PendingPeerViewInfo.h"
#include "TeskChoiceButton.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class PeersContainerView : public PeersContainerViewBase,
                           public juce::Button::Listener,
                           public juce::Slider::Listener,
                           public TeskChoiceButton::Listener,
                           public GenericItemChooser::Listener,
                           public ChannelGroupsViewBase::Listener,
                           public juce::MultiTimer
{
public:
    explicit PeersContainerView (VelorinAudioProcessor& processor);
    ~PeersContainerView() override;

    //==== PeersContainerViewBase ====
    /** Rows for every engine peer and every pending user (rows are added or deleted only at
        the end; existing rows keep their controls), then order, refresh and layout. */
    void rebuildPeerViews() override;
    /** Refreshes the row bound to the engine peer index (negative: every row) and every
        pending row. */
    void updatePeerViews (int peerIndex) override;
    /** Fills every row's flex boxes for the width class and detail; stores contentHeight and
        minimumWidth. Moves no component. */
    void updateLayout() override;
    /** 0 shows every row's details (and new rows start so), 1 hides them; rebuilds and tells
        the listeners. */
    void setPeerDisplayMode (int mode) override;
    int getNumPeerRows() const override { return peerViews.size(); }
    /** Rows have no level meter of their own (their strips carry the meters). */
    foleys::LevelMeter* getPeerRowMeter (int) override { return nullptr; }
    ChannelGroupsViewBase* getPeerRowChannelGroups (int rowIndex) override;

    //==== building (PeersContainerView.cpp) ====
    /** A new row with every control built and configured; not added anywhere yet. */
    PeerViewInfo* createPeerViewInfo();
    /** Kind 1: caption style; otherwise value style. */
    void configLabel (juce::Label* label, int kind);

    //==== handlers (PeersContainerViewControls.cpp) ====
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void choiceButtonSelected (TeskChoiceButton*, int index, int ident) override;
    void genericItemChooserSelected (GenericItemChooser*, int) override {}
    /** Timer 0 (100 ms): the rows' jitter-buffer meters. */
    void timerCallback (int timerId) override;
    void channelLayoutChanged (ChannelGroupsViewBase*) override;
    void nameLabelClicked (ChannelGroupsViewBase*) override;
    /** One bubble at a time, above the target (a 300 x 2 area at the list's top without one). */
    void showPopTip (const juce::String& message, int timeoutMs, juce::Component* target);
    /** The option call-outs of a row: open, or close the open one of that kind. */
    void showRecvOptions (int row, juce::Component* button);
    void showSendOptions (int row, juce::Component* button);

    //==== latency test (PeersContainerViewLatency.cpp) ====
    void startLatencyTest (int row);
    void stopLatencyTest (int row);
    static juce::String generateLatencyMessage (const VelorinAudioProcessor::LatencyInfo& info);

    //==== ordering (PeersContainerViewDrag.cpp) ====
    void updatePeerOrdering();
    /** The insertion position (0 ... rows) a point in list coordinates points at. */
    int dropPositionFor (juce::Point<int> point) const;
    /** The row whose strips' handle (view, header strip, its name label or expand button) the
        component is, or -1. */
    int dragHandleRow (const juce::Component* component) const;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==== seams ====
    /** The 32-bit millisecond counter the refresh and the latency test read. */
    std::function<juce::uint32()> millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };
    /** The modifier keys a click is read with (Alt: exclusive solo, reset for all). */
    std::function<juce::ModifierKeys()> currentModifiers = [] { return juce::ModifierKeys::getCurrentModifiers(); };

    //==== timer and meter ====
    enum TimerIds { meterTimerId = 0 };
    static constexpr int meterTimerPeriodMs = 100;
    /** A meter is repainted only when its fill or spread moved by more than these. */
    static constexpr float meterFillThreshold = 0.005f;
    static constexpr float meterSpreadThreshold = 0.001f;

    //==== state ====
    VelorinAudioProcessor& processor;

    juce::OwnedArray<PeerViewInfo> peerViews;
    /** Remembered row position per user name (from the peers' order priorities and drops). */
    std::map<juce::String, int> userOrdering;
    /** Row index to engine peer index. */
    std::vector<int> peerOrder;
    std::unique_ptr<juce::BubbleMessageComponent> popTip;
    juce::OwnedArray<PendingPeerViewInfo> pendingPeerViews;
    std::unique_ptr<juce::DrawableImage> dragImage;
    std::unique_ptr<juce::DrawableRectangle> dropIndicator;
    juce::Component::SafePointer<juce::CallOutBox> recvOptionsCallout;
    juce::Component::SafePointer<juce::CallOutBox> sendOptionsCallout;
    juce::FlexBox peersBox;

    int lastLayoutWidth = 0;
    bool defaultShowExtraInfo = true;
    /** Millisecond counter of the last updatePeerViews (0: never). */
    juce::uint32 lastUpdateMs = 0;

    juce::Colour statusAlertColour { 0xffcc8033 };
    juce::Colour mutedColour { 0xff994c1a };
    juce::Colour soloColour { 0xffffff99 };
    juce::Colour statusTextColour { 0xa0eeeeee };
    juce::Colour dropColour { 0xc0ee8888 };
    juce::Colour labelTextColour { 0xa0aaaaaa };
    juce::Colour outlineColour { 0xff404040 };
    juce::Colour backgroundColour { 0xff000000 };

    bool isDragging = false;
    int dragRowIndex = -1;
    int dropRowIndex = -1;
    bool dragStarted = false;
    std::vector<juce::Rectangle<int>> rowBounds;
    juce::Image dragSnapshot;
    bool autoScrolling = false;

    /** True while updatePeerViews runs: a latency test it stops is not refreshed again inside it
        (the row is being refreshed already). */
    bool refreshInProgress = false;

private:
    /** The listeners' internalSizesChanged, last added first. */
    void tellSizesChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PeersContainerView)
};
