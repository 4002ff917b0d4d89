// ChannelGroupEffectsView: the input-effects panel of one channel group: noise gate, compressor,
// parametric EQ, reverb send and polarity inversion, one editor each in a concertina. The group
// is a local input group (0..63) or, in peer mode, channel group 0..63 of a remote peer. Every
// edit goes to the engine at once through its setters, which mark the records changed for the
// audio thread; whenever an edit switches the group's effects on or off as a whole, the panel
// tells its listeners so that the strips can show it on their FX buttons.
//
// Threads: message thread only. Groups are read and written only through the engine's getters
// and setters (a peer's group under the engine's own short hold of the core lock, and never
// after its peer went). Owner: the ChannelGroupsView that opens it in a call-out; the panel
// outlives each call-out and keeps its arrangement and its editors between showings.
#pragma once

#include "CompressorView.h"
#include "EffectsBaseView.h"
#include "ExpanderView.h"
#include "ParametricEqView.h"
#include "PolarityInvertView.h"
#include "ReverbSendView.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ChannelGroupEffectsView : public juce::Component,
                                public CompressorView::Listener,
                                public ExpanderView::Listener,
                                public ParametricEqView::Listener,
                                public ReverbSendView::Listener,
                                public PolarityInvertView::Listener,
                                public EffectsBaseView::HeaderListener
{
public:
    ChannelGroupEffectsView (VelorinAudioProcessor& engine, bool peerMode);
    ~ChannelGroupEffectsView() override;

    struct Listener
    {
        virtual ~Listener() = default;
        /** The group's effects went on or off as a whole (or a header toggled one of them). */
        virtual void effectsEnableChanged (ChannelGroupEffectsView*) = 0;
    };
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==== edits from the editors ====
    /** Limits the ratio to 1..120 and, with automatic makeup, derives the makeup gain, both in
        the record given (the editor shows what the engine stores), then stores it. */
    void compressorParamsChanged (CompressorView*, TeskAudio::CompressorParams& params) override;
    /** Limits the ratio to 1..120 in the record given, then stores it. */
    void expanderParamsChanged (ExpanderView*, TeskAudio::CompressorParams& params) override;
    void parametricEqParamsChanged (ParametricEqView*, TeskAudio::ParametricEqParams& params) override;
    /** An input group's input-reverb send; a peer group's main-reverb send. */
    void reverbSendLevelChanged (ReverbSendView*, float level) override;
    /** Stores the flag and tells the listeners every time. */
    void polarityInvertChanged (PolarityInvertView*, bool invert) override;

    /** The first click on a header opens its editor; a click on an open one switches the effect
        (compressor, noise gate, EQ) on or off and always tells the listeners. */
    void effectsHeaderClicked (EffectsBaseView* view) override;

    /** Show the current settings of input group groupIndex, or of the peer's group. */
    void updateStateForInput();
    void updateStateForRemotePeer();

    void resized() override;

    int groupIndex = 0;
    bool peerMode = false;
    int peerIndex = 0;
    /** The next refresh arranges the concertina from the group's settings. */
    bool firstShow = true;

    VelorinAudioProcessor& processor;

    std::unique_ptr<juce::ConcertinaPanel> concertina;
    std::unique_ptr<CompressorView> compressorView;
    std::unique_ptr<ExpanderView> expanderView;
    std::unique_ptr<ParametricEqView> eqView;
    std::unique_ptr<ReverbSendView> reverbSendView;
    std::unique_ptr<PolarityInvertView> polarityInvertView;
    juce::FlexBox mainBox;

private:
    /** The records of the group being edited, as the engine holds them. */
    struct GroupEffects
    {
        TeskAudio::CompressorParams compressor, expander;
        TeskAudio::ParametricEqParams eq;
        bool invertPolarity = false;
        float reverbSend = 0.0f;   ///< an input group's input-reverb send, a peer group's main-reverb send
    };
    /** False (the records left at their defaults) when the target is out of range or gone. */
    bool readGroup (GroupEffects& effects) const;
    static bool anyActive (const GroupEffects& effects);
    /** The group's input-effects state; false for a target out of range. */
    bool effectsActive() const;

    void storeCompressor (TeskAudio::CompressorParams& params);
    void storeExpander (TeskAudio::CompressorParams& params);
    void storeEq (const TeskAudio::ParametricEqParams& params);
    /** Calls every listener, last registered first. */
    void callListeners();
    void callListenersIfChanged (bool before);
    /** Flips one effect's enabled flag in the engine, refreshes and tells the listeners. */
    void toggleEffect (EffectsBaseView* view);
    void refresh();
    void refreshCommon (bool valid, const GroupEffects& effects);

    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupEffectsView)
};
