// ChannelGroupReverbEffectsView: the input-reverb panel of the input mixer's "In Reverb" button:
// one ReverbView in a concertina. The reverb view is bound to the engine's parameters itself, so
// the panel only holds and lays it out; clicks on its header do nothing.
//
// Threads: message thread only. Owner: the ChannelGroupsView (input mode) that opens it in a
// call-out; made on the first press and kept for the view's life.
#pragma once

#include "EffectsBaseView.h"
#include "ReverbView.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ChannelGroupReverbEffectsView : public juce::Component,
                                      public ReverbView::Listener,
                                      public EffectsBaseView::HeaderListener
{
public:
    explicit ChannelGroupReverbEffectsView (VelorinAudioProcessor& engine);
    ~ChannelGroupReverbEffectsView() override;

    void effectsHeaderClicked (EffectsBaseView*) override {}

    /** Main box and concertina sizes from the reverb view's minimum sizes. */
    void updateLayout();
    void resized() override;

    /** The first showing collapses the reverb to its header. */
    bool firstShow = true;

    VelorinAudioProcessor& processor;

    std::unique_ptr<juce::ConcertinaPanel> concertina;
    std::unique_ptr<ReverbView> reverbView;
    juce::FlexBox mainBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupReverbEffectsView)
};
