// InertNeighbourFactory: the neighbour factory the main window uses when it is given none. Its
// placeholders stand in for the views and services later parts of the program build: empty,
// invisible components that answer nothing (false, 0, empty) and change nothing. They are
// public so that tests can derive recording doubles from them.
//
// Threads: message thread only.
#pragma once

#include "NeighbourFactory.h"

// The factory adds no data of its own, so the placeholders it hands out share nothing with it or
// with one another and may outlive it.
class InertNeighbourFactory : public NeighbourFactory
{
public:
    std::unique_ptr<ChannelGroupsViewBase> createInputMixerView (VelorinAudioProcessor&) override;
    std::unique_ptr<PeersContainerViewBase> createPeersView (VelorinAudioProcessor&) override;
    std::unique_ptr<PeersContainerViewBase::LatencyMatchViewBase> createLatencyMatchView (VelorinAudioProcessor&) override;
    std::unique_ptr<ConnectViewBase> createConnectView (VelorinAudioProcessor&, OvoServerConnectionInfo&) override;
    std::unique_ptr<ConnectViewBase::SuggestNewGroupViewBase> createSuggestNewGroupView (VelorinAudioProcessor&) override;
    std::unique_ptr<ChatViewBase> createChatView (VelorinAudioProcessor&, OvoServerConnectionInfo&) override;
    std::unique_ptr<ChatViewBase::OptionsViewBase> createOptionsView (VelorinAudioProcessor&, DeviceManagerFunction) override;
    std::unique_ptr<SoundboardViewBase> createSoundboardView (VelorinAudioProcessor&, SoundboardChannelProcessor&,
                                                              const juce::File&) override;
    std::unique_ptr<GuidedSetupBase> createGuidedSetup (VelorinAudioProcessor&) override;

    //==== the placeholders ====
    class InertChannelGroupsView : public ChannelGroupsViewBase
    {
    public:
        // The setters in this class drop their arguments, so a mode set here cannot be read back
        // later.
        void setPeerMode (bool, int) override {}
        void rebuildChannelViews (bool) override {}
        void updateChannelViews() override {}
        void updateLayoutForInput (bool) override {}
        void updateLayoutForRemotePeer (bool) override {}
        void setMetersActive (bool) override {}
        void clearClipIndicators() override {}
        void toggleAllMonitorDelay() override {}
        // The function passed in is not called, because there are no sliders. A caller must not
        // count on it having run.
        void applyToAllSliders (const std::function<void (juce::Slider*)>&) override {}
    };

    // The getters agree with one another: with a row count of 0, a loop over the rows does not run
    // and never reaches the two pointer getters below.
    class InertPeersContainerView : public PeersContainerViewBase
    {
    public:
        void rebuildPeerViews() override {}
        void updatePeerViews (int) override {}
        void updateLayout() override {}
        void setPeerDisplayMode (int) override {}
        int getNumPeerRows() const override { return 0; }
        // Null for whatever index is asked, so a caller that does not go by the row count has to
        // test the result before using it.
        foleys::LevelMeter* getPeerRowMeter (int) override { return nullptr; }
        ChannelGroupsViewBase* getPeerRowChannelGroups (int) override { return nullptr; }
    };

    class InertLatencyMatchView : public PeersContainerViewBase::LatencyMatchViewBase
    {
    public:
        // Makes no call to the engine, so showing this placeholder neither clears nor requests
        // latencies.
        void startMeasurementRound() override {}
    };

    class InertConnectView : public ConnectViewBase
    {
    public:
        // Defined in the .cpp file, where it gives the public status label its parent.
        InertConnectView();
        void connectWithInfo (const OvoServerConnectionInfo&, bool) override {}
        void updateServerFieldsFromConnectionInfo() override {}
        void updateState() override {}
        void updatePublicGroups() override {}
        // Returns false without touching the string pointer, so null is accepted and a string the
        // caller passed keeps its content.
        bool copyInfoToClipboard (bool, juce::String*) override { return false; }
        bool clipboardHoldsRoomLink() override { return false; }
        bool attemptToPasteConnectionFromClipboard() override { return false; }
        bool handleVelorinURL (const juce::URL&) override { return false; }
        // This getter and those below return references, which cannot be null. That is why even a
        // placeholder owns real widgets. The references are valid only as long as this view lives.
        juce::TabbedComponent& getTabs() override { return tabs; }
        juce::Label& getServerStatusLabel() override { return serverStatusLabel; }
        juce::Label& getPublicStatusLabel() override { return publicStatusLabel; }
        juce::Label& getServerInfoLabel() override { return serverInfoLabel; }
        juce::TextEditor& getGroupPasswordEditor() override { return groupPasswordEditor; }
        // Holds a plain pointer to the member editor, the one text field there is. The array does
        // not own it, so the caller must not delete it or keep it after the view is gone.
        juce::Array<juce::TextEditor*> getTextFields() override { return { &groupPasswordEditor }; }

    private:
        // The component needs an orientation to be constructed. No tab is added, so callers find a
        // tab count of 0 and no current tab.
        juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
        // The strings are component names, not display text: the labels start out empty.
        juce::Label serverStatusLabel { "servstat" }, publicStatusLabel { "pubsrvinfo" }, serverInfoLabel { "servinfo" };
        juce::TextEditor groupPasswordEditor { "grouppass" };
    };

    class InertSuggestNewGroupView : public ConnectViewBase::SuggestNewGroupViewBase
    {
    public:
        void updatePeerRows (bool) override {}
    };

    class InertChatView : public ChatViewBase
    {
    public:
        void refreshMessages() override {}
        juce::TextEditor& getMessageEntry() override { return messageEntry; }

    private:
        // Not added as a child of the view, so it is not drawn there, but text set on it can be
        // read back through getMessageEntry().
        juce::TextEditor messageEntry;
    };

    class InertOptionsView : public ChatViewBase::OptionsViewBase
    {
    public:
        void updateState (bool) override {}
        int getPreferredHeight() const override { return 0; }
    };

    class InertSoundboardView : public SoundboardViewBase
    {
    public:
        bool hotkeysMuted() const override { return false; }
        bool hotkeysAllowNumeric() const override { return false; }
        // -1 stands for no selection. 0 would be the index of a first soundboard, which
        // contradicts the count of 0 below.
        int getSelectedSoundboardIndex() const override { return -1; }
        int getNumberOfSoundboards() const override { return 0; }
        std::vector<int> getSelectedSoundboardHotkeys() const override { return {}; }
        void stopAllSamples() override {}
        bool triggerSampleAtIndex (int) override { return false; }
    };

    // The queries give the neutral answer and the operations do nothing, so the window can call
    // this object without first asking whether a guided setup exists.
    class InertGuidedSetup : public GuidedSetupBase
    {
    public:
        // The same empty text for whatever rows the engine has, so comparing two fingerprints
        // never shows a change.
        juce::String rowsFingerprint (VelorinAudioProcessor&) const override { return {}; }
        bool alreadyOnInterface (juce::AudioIODevice*) const override { return false; }
        bool interfacePresent (juce::AudioDeviceManager&) const override { return false; }
        // 0 lies outside the base class's range of 1 to 3, so it names none of the three kinds of
        // gear.
        int gearGuess (const juce::String&) const override { return 0; }
        bool hasOwnInputs (VelorinAudioProcessor&) const override { return false; }
        bool isComputerSpeakers (const juce::String&) const override { return false; }
        juce::String noInterfaceText (const juce::String&) const override { return {}; }
        void useTuning (const juce::var&) override {}
        void handleURL (VelorinAudioProcessorEditor&, const juce::String&) override {}
        void qvnSpeakersAtJoin (VelorinAudioProcessorEditor&, bool) override {}
        // Reports that no set-up was applied and leaves the reason as the caller passed it in.
        bool qvnApplyDefaultSetup (VelorinAudioProcessorEditor&, juce::String&) override { return false; }
        void qvnRowsMenu (VelorinAudioProcessorEditor&) override {}
        void qvnDefaultSetupPressed (VelorinAudioProcessorEditor&) override {}
        // Called once a second by the window's timer. Being empty, this and the tick below leave
        // the audio device alone.
        void deviceGuardTick (VelorinAudioProcessorEditor&) override {}
        void automaticSetupTick (VelorinAudioProcessorEditor&) override {}
    };
};
