// ChannelGroupsView: the mixing strips. In input mode it is the local input mixer: one strip per
// input channel of every input channel group, then the metronome, file-playback and soundboard
// strips, under a header of four buttons ("+", "CLEAR", "In Reverb", "Monitor Delay"). In peer
// mode it mixes one remote peer inside that peer's row: a main strip for the whole peer, then
// (while the peer is expanded) one strip per channel of the peer's incoming stream.
//
// The view keeps no audio state: every value it shows is read from the engine when strips are
// rebuilt or refreshed, and every user change goes straight to the engine through its
// operations; the strips are then refreshed from the engine, never patched. The file playback's
// and the soundboard's levels have controls elsewhere in the window too (their knobs): the
// strips of those levels follow the engine's notices of them (getFilePlaybackGainChanges, the
// soundboard channel's gainChanges), whoever changed them, a loaded state included.
//
// Files: ChannelGroupsView.cpp (construction, strips, rebuild, input refresh, painting, bounds,
// meters, name editing, fixed and main strip handlers, slider text forms),
// ChannelGroupsViewPeerRefresh.cpp, ChannelGroupsViewLayout.cpp, ChannelGroupsViewControls.cpp
// (strip buttons and sliders, the effect panels' call-outs), ChannelGroupsViewMenus.cpp (choosers and their choices, the
// monitor-delay toggle), ChannelGroupsViewDrag.cpp (drag regrouping and strip mouse handling).
//
// Threads: message thread only. Peer values are read and written through the engine's peer
// operations, each under its own short hold of the read side of the core lock; the view never
// holds a lock while it touches a component. Owner: the main window (input mode) or a peer row.
#pragma once

#include "ChannelGroupEffectsView.h"
#include "ChannelGroupMonitorEffectsView.h"
#include "ChannelGroupReverbEffectsView.h"
#include "ChannelGroupView.h"
#include "ChannelGroupsViewBase.h"
#include "GenericItemChooser.h"
#include "GenericItemChooserItem.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskChoiceButton.h"
#include "VelorinPluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** A range of output (or input) channels, counted from 0, carried by a chooser row. */
struct DestChannelListItemData : public GenericItemChooserItem::UserData
{
    DestChannelListItemData (int s, int c) : start (s), count (c) {}
    int start = 0;
    int count = 0;
};

/** A command carried by a chooser row: 1 puts back the layout the peer last sent. */
struct CmdListItemData : public GenericItemChooserItem::UserData
{
    explicit CmdListItemData (int c) : cmd (c) {}
    int cmd = 0;
};

class ChannelGroupsView : public ChannelGroupsViewBase,
                          public juce::Button::Listener,
                          public juce::Slider::Listener,
                          public TeskChoiceButton::Listener,
                          public GenericItemChooser::Listener,
                          public ChannelGroupEffectsView::Listener,
                          public ChannelGroupMonitorEffectsView::Listener,
                          public juce::MultiTimer,
                          private juce::ChangeListener
{
public:
    ChannelGroupsView (VelorinAudioProcessor& engine, bool peerMode);
    ~ChannelGroupsView() override;

    //==== ChannelGroupsViewBase ====
    void setPeerMode (bool peerMode, int peerIndex) override;
    void rebuildChannelViews (bool notify) override;
    void updateChannelViews() override;
    void updateLayoutForInput (bool notify) override;
    void updateLayoutForRemotePeer (bool notify) override;
    void setMetersActive (bool active) override;
    void clearClipIndicators() override;
    void toggleAllMonitorDelay() override;
    void applyToAllSliders (const std::function<void (juce::Slider*)>& apply) override;

    //==== juce::Component ====
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    //==== listeners ====
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void choiceButtonSelected (TeskChoiceButton*, int, int) override {}
    void genericItemChooserSelected (GenericItemChooser*, int) override {}
    void timerCallback (int) override {}
    /** An effects panel switched a group's effects on or off: the strips show it. */
    void effectsEnableChanged (ChannelGroupEffectsView*) override;
    void monitorEffectsEnableChanged (ChannelGroupMonitorEffectsView*) override;

    //==== refresh (ChannelGroupsView.cpp, ChannelGroupsViewPeerRefresh.cpp) ====
    void updateInputModeChannelViews (int unused = 0);
    void updatePeerModeChannelViews (int unused = 0);

    //==== strips (ChannelGroupsView.cpp) ====
    /** A new strip; first is true for the main peer strip, the fixed strips and the input
        mixer's first strip. Owned by the caller. */
    std::unique_ptr<ChannelGroupView> createChannelGroupView (bool first);
    /** Adds the strip's controls to it and the strip to the view. */
    void setupChildren (ChannelGroupView& strip);
    /** Text box, range (0..1 monitor, 0..2 level), skew, double-click value and the decibel
        text forms of a strip's level or monitor slider. */
    void configLevelSlider (juce::Slider& slider, bool isMonitor);
    /** Name editing's end: peer mode stores the group's name; input mode stores a changed name
        and sends the new layout to every peer. */
    void nameLabelChanged (int group, const juce::String& name);

    /** Slider text forms: prefix + decibels with one decimal ("+" from 0 dB, "-INF" at or below
        -100 dB) + " dB"; the leading number of a text as decibels (at or below -100: 0). */
    static juce::String levelToText (const juce::String& prefix, double gain);
    static double levelFromText (const juce::String& text);
    /** "Pan: Center" below 0.01 either way, else "Pan: " + rounded percent + "% L" / "% R";
        the leading number of a text times 0.01. */
    static juce::String panToText (double pan);
    static double panFromText (const juce::String& text);
    /** A 1-based range text: "s+1" for one channel, else "s+1-s+n". */
    static juce::String rangeText (int start, int count);

    //==== controls (ChannelGroupsViewControls.cpp) ====
    /** Opens the input-effects panel of the group (the peer's group in peer mode) in a call-out
        at the button; closes it instead while one is open. The panel is made on first use and
        kept; each showing gets a new viewport. */
    void showEffects (int group, juce::Component* button);
    /** The same for the monitoring-effects panel of the group (-1 metronome, -2 file playback,
        -3 soundboard); in peer mode it opens without a refresh. */
    void showMonitorEffects (int group, juce::Component* button);
    /** The "In Reverb" button: opens the input-reverb panel at the button, or closes it. */
    void showInputReverb (juce::Component* button);
    /** After a peer channel mute: stop receiving when every group is muted, restart it when
        one is not. */
    void applyReceiveRule();

    //==== menus (ChannelGroupsViewMenus.cpp) ====
    void addGroupPressed();
    void clearGroupsPressed();
    /** Strip index into channelViews; -1 metronome, -2 file playback, -3 soundboard; the main
        peer strip passes 0. */
    void showDestSelectionMenu (juce::Component* button, int stripIndex);
    void inputButtonPressed (juce::Component* button, int stripIndex);
    void showChangeGroupChannels (int group, juce::Component* button);
    void showChangePeerChannelsLayout (int stripIndex, juce::Component* button);

    //==== drag (ChannelGroupsViewDrag.cpp) ====
    /** The gap a point in view coordinates would drop a group into. */
    int dropIndexFor (juce::Point<int> point) const;

    //==== state ====
    VelorinAudioProcessor& processor;

    /** Seam for tests: the modifier keys a click is read with (Alt for exclusive solo). */
    std::function<juce::ModifierKeys()> currentModifiers = [] { return juce::ModifierKeys::getCurrentModifiers(); };

    std::unique_ptr<TeskBigTextLookAndFeel> headerLookAndFeel;

    juce::OwnedArray<ChannelGroupView> channelViews;
    std::unique_ptr<ChannelGroupView> mainChannelView;
    std::unique_ptr<ChannelGroupView> filePlaybackChannelView, metChannelView, soundboardChannelView;

    std::unique_ptr<juce::TextButton> addButton, clearButton, inReverbButton, monDelayButton;

    std::unique_ptr<juce::DrawableRectangle> dropIndicator;
    std::unique_ptr<juce::DrawableImage> dragImage;
    std::unique_ptr<juce::DrawableRectangle> specialStripsBackdrop;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> sendMetronomeAttachment,
        sendFilePlaybackAttachment, sendSoundboardAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> metronomeLevelAttachment;

    juce::Component::SafePointer<juce::CallOutBox> effectsCallout, monitorEffectsCallout, reverbCallout;
    /** The effect panels, each made on its first opening and kept while the view lives. */
    std::unique_ptr<ChannelGroupEffectsView> effectsView;
    std::unique_ptr<ChannelGroupMonitorEffectsView> monitorEffectsView;
    std::unique_ptr<ChannelGroupReverbEffectsView> reverbEffectsView;

    juce::FlexBox channelsBox, headerBox;

    bool metersActive = false;
    bool peerMode = false;
    int peerIndex = 0;

    bool dragging = false;
    int dragSourceGroup = -1;
    int dropTargetIndex = -1;
    std::vector<juce::Rectangle<int>> groupBounds;
    juce::Image dragSnapshot;
    bool autoScrollRepeating = false;

    const juce::Colour soloMuteTintColour { 0xff402000 };
    const juce::Colour muteOnColour { 0xff994c1a };
    const juce::Colour soloOnColour { 0xffffff99 };
    const juce::Colour panLabelColour { 0xa0eeeeee };
    const juce::Colour backgroundOutlineColour { 0xff404040 };
    const juce::Colour backgroundFillColour { 0xff140b14 };

private:
    //==== ChannelGroupsView.cpp ====
    void callChannelLayoutChanged();
    /** The file playback's or the soundboard's level changed: their strips show the engine's. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==== strip-building helpers (ChannelGroupsView.cpp) ====
    /** The peer's main strip, made once, with its button handlers. */
    void makeMainPeerStrip();
    /** The metronome, file-playback and soundboard strips, each made once, with their
        attachments and handlers. */
    void makeFixedStrips();
    /** The four header buttons shown exactly outside peer mode. */
    void showHeaderButtons();
    /** Replaces (and repaints) the text only when it differs. */
    static void setButtonTextIfChanged (juce::Button& button, const juce::String& text);
    void refreshFixedStrip (ChannelGroupView& strip, const juce::String& dest, float monitorLevel, float level,
                            foleys::LevelMeterSource* source, bool delayOn);

    //==== peer-refresh helpers (ChannelGroupsViewPeerRefresh.cpp) ====
    void setMuteTint (juce::Button& mute, bool tinted);

    //==== layout helpers (ChannelGroupsViewLayout.cpp) ====
    struct StripSizes
    {
        int topWidth = 0, bottomWidth = 0, height = 0;
    };
    enum class StripKind
    {
        channel,
        fixed,
        mainPeer
    };
    /** Fills the strip's boxes and returns its minimum sizes. */
    StripSizes layOutStrip (ChannelGroupView& strip, StripKind kind, bool firstOfGroup, int meterWidth, bool monoStream);
    /** Adds the strip to channelsBox and grows the running height. */
    void addStripToBox (ChannelGroupView& strip, const StripSizes& sizes, int& runningHeight);
    void finishLayout (const StripSizes& last, int runningHeight, bool notify);

    //==== ChannelGroupsViewControls.cpp: the effect panels' call-outs ====
    /** Shows the panel (W x H) in a new viewport inside a call-out pointing at the button, with
        the nearest plug-in editor (else the parent, else this view) as the call-out's parent;
        refresh runs after the panel is sized and before it is shown. */
    void launchEffectsCallout (juce::Component& panel, int width, int height, juce::Component* button,
                               juce::Component::SafePointer<juce::CallOutBox>& callout,
                               const std::function<void()>& refresh);

    //==== ChannelGroupsViewMenus.cpp ====
    /** The nearest enclosing plug-in editor, else the component's parent. */
    static juce::Component* chooserParentFor (juce::Component* button);
    /** 100 ms later the button takes the keyboard focus, if it still exists. */
    static void returnFocusLater (juce::Component* button);

    //==== ChannelGroupsViewMenus.cpp: helpers of the choosers ====
    /** Shows the rows in a chooser pointing at the button (at the view without one). */
    void launchChooser (juce::Component* button, const juce::Array<GenericItemChooserItem>& items, int selected,
                        std::function<void (GenericItemChooser*, int)> callback);
    /** Names of the engine's output (or input) channels for the choosers' rows. */
    juce::StringArray chooserChannelNames (bool outputs);
    /** The chosen row's width applied to the peer's groups at the channel. */
    void applyPeerChannelWidth (int channel, int width, int channelTotal);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupsView)
};
