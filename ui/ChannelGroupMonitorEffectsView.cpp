// ChannelGroupMonitorEffectsView: see the header.
#include "ChannelGroupMonitorEffectsView.h"

#include "SoundboardChannelProcessor.h"

// The delay view reports both its parameter changes and its header clicks here, the send view only
// its level. The views have to exist before they become panels, and the panels before
// updateLayout(), which sets a header size and a maximum size only for a view the concertina
// already holds.
ChannelGroupMonitorEffectsView::ChannelGroupMonitorEffectsView (VelorinAudioProcessor& engine, bool isPeerMode)
    : peerMode (isPeerMode), processor (engine)
{
    concertina = std::make_unique<juce::ConcertinaPanel>();
    monitorDelayView = std::make_unique<MonitorDelayView> (processor);
    // The send view is made in peer mode too, since there it is the control whose edits are
    // stored.
    reverbSendView = std::make_unique<ReverbSendView> (processor, false);

    monitorDelayView->addListener (this);
    monitorDelayView->addHeaderListener (this);
    // the main-reverb send's header reaches no listener
    reverbSendView->addListener (this);

    // Both pointers are cast to the shared base so that the braced list has one element type.
    for (EffectsBaseView* view : { (EffectsBaseView*) monitorDelayView.get(), (EffectsBaseView*) reverbSendView.get() })
    {
        // The false flags leave ownership of the view and of its header outside the concertina;
        // the unique_ptr members own the views. Passing true would delete them twice.
        concertina->addPanel (-1, view, false);
        concertina->setCustomPanelHeader (view, view->getHeaderComponent(), false);
    }
    addAndMakeVisible (*concertina);
    setFocusContainerType (FocusContainerType::focusContainer);
    updateLayout();
}

// Takes the panel apart from the outside in: listeners first, then the box that refers to the
// concertina, then the concertina that points at the views, and the views last. Freeing a view
// earlier would leave the concertina with a dangling panel pointer.
ChannelGroupMonitorEffectsView::~ChannelGroupMonitorEffectsView()
{
    monitorDelayView->removeListener (this);
    monitorDelayView->removeHeaderListener (this);
    reverbSendView->removeListener (this);
    mainBox.items.clear();
    concertina.reset();
    monitorDelayView.reset();
    reverbSendView.reset();
}

void ChannelGroupMonitorEffectsView::addListener (Listener* listener)
{
    // Adding a listener twice keeps a single entry, so one removeListener() is enough to end its
    // callbacks.
    listeners.addIfNotAlreadyThere (listener);
}

void ChannelGroupMonitorEffectsView::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

// Walks backwards so that a listener may remove itself, or others, during its callback.
void ChannelGroupMonitorEffectsView::callListeners()
{
    for (int i = listeners.size(); --i >= 0;)
    {
        listeners.getUnchecked (i)->monitorEffectsEnableChanged (this);
        // Clamps the index to the shrunken list. If three listeners drop to one while index 2 is
        // called, i becomes 1 and the next step calls index 0 instead of reading past the end.
        i = juce::jmin (i, listeners.size());
    }
}

//==============================================================================
bool ChannelGroupMonitorEffectsView::readSpecialDelay (int strip, TeskAudio::DelayParams& params) const
{
    // A false return leaves the caller's record without usable values, so callers test the result
    // before they use params.
    switch (strip)
    {
        case metronomeGroup: processor.getMetronomeMonitorDelayParams (params); return true;
        case filePlaybackGroup: processor.getFilePlaybackMonitorDelayParams (params); return true;
        case soundboardGroup:
            // The engine may have no soundboard processor. That counts as a strip without a delay,
            // so the link copy and the header click pass over it.
            if (auto* soundboard = processor.getSoundboardChannelProcessor())
            {
                params = soundboard->getMonitorDelayParams();
                return true;
            }
            return false;
        default: return false;
    }
}

// Counterpart of readSpecialDelay(). A strip number outside the three fixed ones, or a soundboard
// without a processor, stores nothing.
void ChannelGroupMonitorEffectsView::storeSpecialDelay (int strip, const TeskAudio::DelayParams& params)
{
    // each setter applies the record to both channel groups of its strip
    switch (strip)
    {
        case metronomeGroup: processor.setMetronomeMonitorDelayParams (params); break;
        case filePlaybackGroup: processor.setFilePlaybackMonitorDelayParams (params); break;
        case soundboardGroup:
            if (auto* soundboard = processor.getSoundboardChannelProcessor())
                soundboard->setMonitorDelayParams (params);
            break;
        default: break;
    }
}

bool ChannelGroupMonitorEffectsView::inputMonitorEffectsActive (int group) const
{
    TeskAudio::DelayParams delay;
    // The getter runs first and fills delay; when it fails, the short circuit keeps the unfilled
    // record from being read.
    return processor.getInputGroupMonitorDelayParams (group, delay)
        && (delay.enabled || processor.getInputGroupMonReverbSend (group) > 0.0f);
}

bool ChannelGroupMonitorEffectsView::peerEffectsActive() const
{
    // The range is checked again on each call because the number of peers can change while the
    // panel stays open.
    if (! isInputGroup() || peerIndex < 0 || peerIndex >= processor.getNumberRemotePeers())
        return false;
    TeskAudio::CompressorParams compressor, expander;
    TeskAudio::ParametricEqParams eq;
    bool invert = false;
    float send = 0.0f;
    return processor.getRemotePeerChannelGroupEffectParams (peerIndex, groupIndex, compressor, expander, eq, invert, send)
        && (compressor.enabled || expander.enabled || eq.enabled || invert || send > 0.0f);
}

//==============================================================================
void ChannelGroupMonitorEffectsView::monitorDelayParamsChanged (MonitorDelayView*, TeskAudio::DelayParams& params)
{
    if (peerMode)
        return;

    // The state is sampled before the store and again after it, so listeners hear only about a
    // real on or off change and not about each movement of the delay time.
    bool before = false;
    if (isSpecialStrip())
    {
        TeskAudio::DelayParams current;
        if (! readSpecialDelay (groupIndex, current))
            return;
        before = current.enabled;
        storeSpecialDelay (groupIndex, params);
    }
    else if (isInputGroup())
    {
        before = inputMonitorEffectsActive (groupIndex);
        processor.setInputGroupMonitorDelayParams (groupIndex, params);
    }
    else
    {
        return;
    }

    // Runs after the target's own store and whichever parameter changed; strips that already have
    // this time are filtered out in the copy.
    if (processor.getLinkMonitoringDelayTimes())
        copyLinkedDelayTime (params.delayTimeMs);

    // For an input group the send counts as well: with a send of 0.3, switching the delay off
    // leaves the state on, so no listener is called.
    const bool after = isSpecialStrip() ? (bool) params.enabled : inputMonitorEffectsActive (groupIndex);
    if (after != before)
        callListeners();
}

// Reads each strip's whole record, replaces the time alone and writes it back, which preserves the
// strip's enabled flag. The edited strip is skipped because its record is already stored.
void ChannelGroupMonitorEffectsView::copyLinkedDelayTime (float delayTimeMs)
{
    const int inputs = juce::jlimit (0, VelorinAudioProcessor::maxInputGroups, processor.getInputGroupCount());
    for (int g = 0; g < inputs; ++g)
    {
        TeskAudio::DelayParams delay;
        // The exact comparison avoids a write to the engine for strips that already match. The
        // getter must succeed before delay is looked at.
        if (g != groupIndex && processor.getInputGroupMonitorDelayParams (g, delay) && delay.delayTimeMs != delayTimeMs)
        {
            delay.delayTimeMs = delayTimeMs;
            processor.setInputGroupMonitorDelayParams (g, delay);
        }
    }
    for (int strip : { metronomeGroup, filePlaybackGroup, soundboardGroup })
    {
        TeskAudio::DelayParams delay;
        if (strip != groupIndex && readSpecialDelay (strip, delay) && delay.delayTimeMs != delayTimeMs)
        {
            delay.delayTimeMs = delayTimeMs;
            storeSpecialDelay (strip, delay);
        }
    }
}

void ChannelGroupMonitorEffectsView::reverbSendLevelChanged (ReverbSendView*, float level)
{
    // The fixed strips have no send, so their negative group numbers must not reach the setters
    // below.
    if (! isInputGroup())
        return;

    if (peerMode)
    {
        if (peerIndex < 0 || peerIndex >= processor.getNumberRemotePeers())
            return;
        // Same comparison of state before and after as for the delay, but on the peer's effects,
        // so a level moved from 0.2 to 0.4 stays silent.
        const bool before = peerEffectsActive();
        processor.setRemotePeerChannelGroupMonReverbSend (peerIndex, groupIndex, level);
        if (peerEffectsActive() != before)
            callListeners();
        return;
    }

    const bool before = inputMonitorEffectsActive (groupIndex);
    processor.setInputGroupMonReverbSend (groupIndex, level);
    if (inputMonitorEffectsActive (groupIndex) != before)
        callListeners();
}

void ChannelGroupMonitorEffectsView::effectsHeaderClicked (EffectsBaseView* view)
{
    if (view != monitorDelayView.get())
        return;

    // Collapses the delay panel with an animation in either mode; the toggle further down belongs
    // to the local strips only.
    concertina->setPanelSize (monitorDelayView.get(), 0, true);

    if (! peerMode)
    {
        // on or off only: the link option carries times, not states
        TeskAudio::DelayParams delay;
        // If the read fails, nothing is toggled or stored, so a soundboard without a processor is
        // left alone.
        if (isSpecialStrip() && readSpecialDelay (groupIndex, delay))
        {
            delay.enabled = ! delay.enabled;
            storeSpecialDelay (groupIndex, delay);
        }
        else if (isInputGroup() && processor.getInputGroupMonitorDelayParams (groupIndex, delay))
        {
            delay.enabled = ! delay.enabled;
            processor.setInputGroupMonitorDelayParams (groupIndex, delay);
        }
        // The editor is refreshed from the engine, so its controls show the flipped state.
        updateStateForInput();
    }
    // Called without comparing states, unlike in the edit handlers, so a click on the delay header
    // always reaches the listeners.
    callListeners();
}

//==============================================================================
void ChannelGroupMonitorEffectsView::updateStateForInput()
{
    auto* sendHeader = reverbSendView->getHeaderComponent();
    TeskAudio::DelayParams delay;
    if (isSpecialStrip())
    {
        if (readSpecialDelay (groupIndex, delay))
            monitorDelayView->updateParams (delay);
        // The send's header is a separate component and has to be hidden along with its view.
        reverbSendView->setVisible (false);
        sendHeader->setVisible (false);
    }
    else if (isInputGroup())
    {
        processor.getInputGroupMonitorDelayParams (groupIndex, delay);
        monitorDelayView->updateParams (delay);
        reverbSendView->updateState (processor.getInputGroupMonReverbSend (groupIndex));
        reverbSendView->setVisible (true);
        sendHeader->setVisible (true);
    }
    else
    {
        reverbSendView->updateState (0.0f);
    }

    // Both panels start collapsed on the first refresh only; later refreshes keep the sizes the
    // user has chosen.
    if (firstShow)
    {
        concertina->setPanelSize (monitorDelayView.get(), 0, false);
        concertina->setPanelSize (reverbSendView.get(), 0, false);
        firstShow = false;
    }
}

bool ChannelGroupMonitorEffectsView::panelHolds (juce::Component* view) const
{
    for (int i = 0; i < concertina->getNumPanels(); ++i)
        if (concertina->getPanel (i) == view)
            return true;
    return false;
}

// Safe to repeat: the box is emptied and refilled. The minimum height is both contents plus 64, so
// contents of 120 and 60 ask for 244. The closing resized() applies the new items even when the
// panel's own size has not changed.
void ChannelGroupMonitorEffectsView::updateLayout()
{
    const auto delayContent = monitorDelayView->getMinimumContentBounds();
    const auto delayHeader = monitorDelayView->getMinimumHeaderBounds();
    const auto sendContent = reverbSendView->getMinimumContentBounds();
    const auto sendHeader = reverbSendView->getMinimumHeaderBounds();

    mainBox.items.clear();
    mainBox.flexDirection = juce::FlexBox::Direction::column;
    mainBox.items.add (juce::FlexItem().withMinWidth (4.0f).withMinHeight (2.0f));
    mainBox.items.add (juce::FlexItem (*concertina)
                           .withMinWidth ((float) delayContent.getWidth())
                           .withMinHeight ((float) (juce::jmax (0, delayContent.getHeight() + sendContent.getHeight()) + 64))
                           .withFlex (1.0f)
                           .withMargin (1.0f));

    if (panelHolds (monitorDelayView.get()))
        concertina->setPanelHeaderSize (monitorDelayView.get(), delayHeader.getHeight());
    if (panelHolds (reverbSendView.get()))
        concertina->setPanelHeaderSize (reverbSendView.get(), sendHeader.getHeight());
    if (panelHolds (monitorDelayView.get()))
        concertina->setMaximumPanelSize (monitorDelayView.get(), delayContent.getHeight());
    if (panelHolds (reverbSendView.get()))
        concertina->setMaximumPanelSize (reverbSendView.get(), sendContent.getHeight());
    resized();
}

void ChannelGroupMonitorEffectsView::resized()
{
    mainBox.performLayout (getLocalBounds().reduced (2));
}
