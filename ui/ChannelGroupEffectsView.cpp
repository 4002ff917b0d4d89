// ChannelGroupEffectsView: see the header.
#include "ChannelGroupEffectsView.h"

namespace
{
constexpr int maxGroups = VelorinAudioProcessor::maxInputGroups;

/** What the engine's dynamics expect: a ratio of 1..120 and, for the compressor with automatic
    makeup, the makeup gain 0.5 x (-threshold - |threshold / ratio|) dB (4 dB for -16 dB at 2:1). */
void limitDynamics (TeskAudio::CompressorParams& params, bool compressor)
{
    params.ratio = juce::jlimit (TeskAudio::CompressorParams::minRatio, TeskAudio::CompressorParams::maxRatio,
                                 params.ratio.load());
    // The ratio has to be limited first, because the gain is derived from it: at -16 dB a raw
    // ratio of 0.5 would give -8 dB, the limited ratio of 1 gives 0 dB.
    if (compressor && params.automakeupGain)
        params.makeupGainDb = params.autoMakeupGainDb();
}
} // namespace

ChannelGroupEffectsView::ChannelGroupEffectsView (VelorinAudioProcessor& engine, bool isPeerMode)
    : peerMode (isPeerMode), processor (engine)
{
    concertina = std::make_unique<juce::ConcertinaPanel>();
    compressorView = std::make_unique<CompressorView>();
    expanderView = std::make_unique<ExpanderView>();
    eqView = std::make_unique<ParametricEqView>();
    reverbSendView = std::make_unique<ReverbSendView> (processor, true);
    polarityInvertView = std::make_unique<PolarityInvertView> (processor);

    compressorView->addListener (this);
    expanderView->addListener (this);
    eqView->addListener (this);
    reverbSendView->addListener (this);
    polarityInvertView->addListener (this);

    // top to bottom: noise gate, compressor, EQ, reverb send, polarity
    EffectsBaseView* const order[] = { expanderView.get(), compressorView.get(), eqView.get(), reverbSendView.get(),
                                       polarityInvertView.get() };
    for (auto* view : order)
    {
        // The editor's own header replaces the concertina's, so its clicks arrive in
        // effectsHeaderClicked, which decides between opening and toggling.
        view->addHeaderListener (this);
        // Index -1 appends, which makes the array order the order on screen. The false here and in
        // the next call keeps ownership with the unique_ptr members; passing true would delete the
        // views twice.
        concertina->addPanel (-1, view, false);
        concertina->setCustomPanelHeader (view, view->getHeaderComponent(), false);
    }

    addAndMakeVisible (*concertina);
    setFocusContainerType (FocusContainerType::focusContainer);

    for (auto* view : order)
    {
        const bool dynamics = view == compressorView.get() || view == expanderView.get();
        // The header size goes first, since JUCE adds it to the maximum set next; that maximum
        // therefore covers the content alone. Both calls look the panel up, so it must have been
        // added before.
        concertina->setPanelHeaderSize (view, view->getMinimumHeaderBounds().getHeight());
        concertina->setMaximumPanelSize (view, view->getMinimumContentBounds().getHeight() + (dynamics ? 5 : 0));
    }

    const int tallest = juce::jmax (expanderView->getMinimumContentBounds().getHeight(),
                                    compressorView->getMinimumContentBounds().getHeight(),
                                    eqView->getMinimumContentBounds().getHeight());
    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (juce::FlexItem().withMinWidth (4.0f).withMinHeight (2.0f));
    mainBox.items.add (juce::FlexItem (*concertina)
                           .withMinWidth ((float) expanderView->getMinimumContentBounds().getWidth())
                           .withMinHeight ((float) (tallest + 160))
                           .withFlex (1.0f)
                           .withMargin (1.0f));
}

ChannelGroupEffectsView::~ChannelGroupEffectsView()
{
    // Deregisters while all editors still exist, so none of them can call back into a
    // half-destroyed panel.
    compressorView->removeListener (this);
    expanderView->removeListener (this);
    eqView->removeListener (this);
    reverbSendView->removeListener (this);
    polarityInvertView->removeListener (this);
    for (EffectsBaseView* view : { (EffectsBaseView*) expanderView.get(), (EffectsBaseView*) compressorView.get(),
                                   (EffectsBaseView*) eqView.get(), (EffectsBaseView*) reverbSendView.get(),
                                   (EffectsBaseView*) polarityInvertView.get() })
        view->removeHeaderListener (this);

    // The flex item refers to the concertina by reference, so it goes before the concertina does.
    mainBox.items.clear();
    // the concertina shows the editors and their headers without owning them
    concertina.reset();
    compressorView.reset();
    expanderView.reset();
    eqView.reset();
    reverbSendView.reset();
    polarityInvertView.reset();
}

void ChannelGroupEffectsView::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void ChannelGroupEffectsView::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void ChannelGroupEffectsView::callListeners()
{
    for (int i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->effectsEnableChanged (this);
        // A listener may remove itself or others during the call. Clamping keeps the next index
        // inside the array: with three listeners, if the call at index 2 removes two, i becomes 1
        // and the loop goes on at 0.
        i = juce::jmin (i, listeners.size());
    }
}

void ChannelGroupEffectsView::callListenersIfChanged (bool before)
{
    // The caller must have taken the earlier state before its store; this reads the group again
    // from the engine, so it compares what was really stored.
    if (effectsActive() != before)
        callListeners();
}

//==============================================================================
bool ChannelGroupEffectsView::readGroup (GroupEffects& e) const
{
    // Checked ahead of the mode, because both local and peer groups are indexed by it.
    if (groupIndex < 0 || groupIndex >= maxGroups)
        return false;
    // The short-circuit order matters: the engine is asked only once the peer index is in range,
    // and its own result then decides whether the group could be read.
    if (peerMode)
        return peerIndex >= 0 && peerIndex < processor.getNumberRemotePeers()
            && processor.getRemotePeerChannelGroupEffectParams (peerIndex, groupIndex, e.compressor, e.expander, e.eq,
                                                                e.invertPolarity, e.reverbSend);

    processor.getInputGroupCompressorParams (groupIndex, e.compressor);
    processor.getInputGroupExpanderParams (groupIndex, e.expander);
    processor.getInputGroupEqParams (groupIndex, e.eq);
    e.invertPolarity = processor.getInputGroupPolarityInvert (groupIndex);
    e.reverbSend = processor.getInputGroupReverbSend (groupIndex);
    return true;
}

bool ChannelGroupEffectsView::anyActive (const GroupEffects& e)
{
    // A reverb send counts as an effect at any level above 0, so moving it from 0.2 to 0.5 changes
    // nothing here, while moving it from 0 to 0.2 may.
    return e.compressor.enabled || e.expander.enabled || e.eq.enabled || e.invertPolarity || e.reverbSend > 0.0f;
}

bool ChannelGroupEffectsView::effectsActive() const
{
    GroupEffects e;
    return readGroup (e) && anyActive (e);
}

//==============================================================================
void ChannelGroupEffectsView::storeCompressor (TeskAudio::CompressorParams& params)
{
    // The three store methods do no range check themselves; each caller has first had a successful
    // readGroup, which covers both indexes.
    if (peerMode)
        processor.setRemotePeerChannelGroupCompressorParams (peerIndex, groupIndex, params);
    else
        processor.setInputGroupCompressorParams (groupIndex, params);
}

void ChannelGroupEffectsView::storeExpander (TeskAudio::CompressorParams& params)
{
    if (peerMode)
        processor.setRemotePeerChannelGroupExpanderParams (peerIndex, groupIndex, params);
    else
        processor.setInputGroupExpanderParams (groupIndex, params);
}

void ChannelGroupEffectsView::storeEq (const TeskAudio::ParametricEqParams& params)
{
    if (peerMode)
        processor.setRemotePeerChannelGroupEqParams (peerIndex, groupIndex, params);
    else
        processor.setInputGroupEqParams (groupIndex, params);
}

void ChannelGroupEffectsView::compressorParamsChanged (CompressorView*, TeskAudio::CompressorParams& params)
{
    // Done before the target is checked, so the editor's record is corrected even when the edit is
    // then dropped.
    limitDynamics (params, true);
    GroupEffects e;
    if (! readGroup (e))
        return;
    // Must be read before the store, or old and new state would be the same. If the EQ is already
    // on, enabling the compressor leaves the group active and the listeners are not called.
    const bool before = anyActive (e);
    storeCompressor (params);
    callListenersIfChanged (before);
}

void ChannelGroupEffectsView::expanderParamsChanged (ExpanderView*, TeskAudio::CompressorParams& params)
{
    // The makeup gain is left alone here: false limits the ratio only.
    limitDynamics (params, false);
    GroupEffects e;
    if (! readGroup (e))
        return;
    const bool before = anyActive (e);
    storeExpander (params);
    callListenersIfChanged (before);
}

void ChannelGroupEffectsView::parametricEqParamsChanged (ParametricEqView*, TeskAudio::ParametricEqParams& params)
{
    GroupEffects e;
    if (! readGroup (e))
        return;
    const bool before = anyActive (e);
    storeEq (params);
    callListenersIfChanged (before);
}

void ChannelGroupEffectsView::reverbSendLevelChanged (ReverbSendView*, float level)
{
    GroupEffects e;
    // A target that is out of range or gone drops the edit without a store or a notification.
    if (! readGroup (e))
        return;
    const bool before = anyActive (e);
    if (peerMode)
        processor.setRemotePeerChannelGroupMonReverbSend (peerIndex, groupIndex, level);
    else
        processor.setInputGroupReverbSend (groupIndex, level);
    callListenersIfChanged (before);
}

void ChannelGroupEffectsView::polarityInvertChanged (PolarityInvertView*, bool invert)
{
    GroupEffects e;
    // Read only to check the target; no earlier state is kept, as the notification below is
    // unconditional.
    if (! readGroup (e))
        return;
    if (peerMode)
        processor.setRemotePeerChannelGroupPolarityInvert (peerIndex, groupIndex, invert);
    else
        processor.setInputGroupPolarityInvert (groupIndex, invert);
    callListeners();
}

//==============================================================================
void ChannelGroupEffectsView::effectsHeaderClicked (EffectsBaseView* view)
{
    auto& c = *concertina;
    // Asks for the whole height as "as open as possible"; the maximum set in the constructor cuts
    // the request to the panel's content.
    const int full = c.getHeight();
    // Tells an opening click from a toggling one: setPanelSize returns true when the panel's size
    // changed, so it stays false only if the layout was already as requested.
    bool sizeChanged = false;

    if (view == compressorView.get() || view == expanderView.get())
    {
        // both dynamics open, the clicked one last
        auto* other = view == compressorView.get() ? (juce::Component*) expanderView.get() : (juce::Component*) compressorView.get();
        // The EQ is collapsed first to free its height for the two dynamics panels.
        sizeChanged = c.setPanelSize (eqView.get(), 0, true);
        // The call stands left of the || on purpose: the other way round, an earlier true would
        // skip the resize. With the EQ open, a click on the compressor header thus rearranges all
        // three and toggles nothing.
        sizeChanged = c.setPanelSize (other, full, true) || sizeChanged;
        sizeChanged = c.setPanelSize (view, full, true) || sizeChanged;
    }
    else if (view == eqView.get())
    {
        sizeChanged = c.setPanelSize (eqView.get(), full, true);
    }
    else if (view == reverbSendView.get())
    {
        c.setPanelSize (reverbSendView.get(), full, true);
        // Has to leave here: the reverb send has no enabled flag, and toggleEffect would take any
        // view other than the two dynamics for the EQ.
        return;
    }
    else
    {
        return;   // the polarity header: its toggle is the whole editor
    }

    if (! sizeChanged)
        toggleEffect (view);
}

void ChannelGroupEffectsView::toggleEffect (EffectsBaseView* view)
{
    GroupEffects e;
    // Starts from the engine's record rather than the editor's, so the flip applies to the stored
    // flag and the other settings go back with it.
    if (! readGroup (e))
        return;

    if (view == compressorView.get())
    {
        e.compressor.enabled = ! e.compressor.enabled;
        limitDynamics (e.compressor, true);
        storeCompressor (e.compressor);
    }
    else if (view == expanderView.get())
    {
        e.expander.enabled = ! e.expander.enabled;
        limitDynamics (e.expander, false);
        storeExpander (e.expander);
    }
    else
    {
        // Only the EQ can arrive here, since effectsHeaderClicked returns early for the reverb
        // send and polarity headers.
        e.eq.enabled = ! e.eq.enabled;
        storeEq (e.eq);
    }

    // The click changed only the engine's record, so the editors are reloaded from it before the
    // listeners hear of the change.
    refresh();
    callListeners();
}

//==============================================================================
void ChannelGroupEffectsView::refresh()
{
    if (peerMode)
        updateStateForRemotePeer();
    else
        updateStateForInput();
}

void ChannelGroupEffectsView::updateStateForInput()
{
    GroupEffects e;
    // The second argument is a reference, so refreshCommon sees the filled record whatever order
    // the arguments are evaluated in.
    refreshCommon (readGroup (e), e);
}

void ChannelGroupEffectsView::updateStateForRemotePeer()
{
    GroupEffects e;
    const bool valid = readGroup (e);
    for (EffectsBaseView* view : { (EffectsBaseView*) reverbSendView.get(), (EffectsBaseView*) polarityInvertView.get() })
    {
        view->setVisible (true);
        view->getHeaderComponent()->setVisible (true);
    }
    refreshCommon (valid, e);
}

void ChannelGroupEffectsView::refreshCommon (bool valid, const GroupEffects& e)
{
    // A target out of range leaves the editors of the dynamics and the EQ as they were.
    if (valid)
    {
        compressorView->updateParams (e.compressor);
        expanderView->updateParams (e.expander);
        eqView->updateParams (e.eq);
    }
    // Unlike the editors above, these two fall back to 0 and off when the target is invalid.
    reverbSendView->updateState (valid ? e.reverbSend : 0.0f);
    polarityInvertView->updateState (valid && e.invertPolarity);

    if (! firstShow)
        return;
    // Cleared on the first refresh even for an invalid target; later refreshes keep the user's
    // arrangement until someone sets the flag again.
    firstShow = false;

    auto& c = *concertina;
    // The panel must have been laid out by now: before resized() this height is 0, and the
    // requests below would open nothing.
    const int full = c.getHeight();
    // The EQ is opened only when it is on and both dynamics are off. With EQ and compressor on, or
    // nothing on, the dynamics are shown instead.
    if (e.eq.enabled && ! e.compressor.enabled && ! e.expander.enabled)
    {
        c.setPanelSize (eqView.get(), full, false);
        return;
    }
    if (peerMode)
    {
        c.setPanelSize (polarityInvertView.get(), 0, false);
        c.setPanelSize (reverbSendView.get(), 0, false);
    }
    // Same order as for a header click: collapse the EQ, then open the dynamics, the compressor
    // last because each request can make JUCE shrink the other panels. No animation, as this is
    // the initial arrangement.
    c.setPanelSize (eqView.get(), 0, false);
    c.setPanelSize (expanderView.get(), full, false);
    c.setPanelSize (compressorView.get(), full, false);
}

void ChannelGroupEffectsView::resized()
{
    // Gives the concertina its bounds through the flex item, and with them the height that the
    // header clicks and the first arrangement work from.
    mainBox.performLayout (getLocalBounds().reduced (2));
}
