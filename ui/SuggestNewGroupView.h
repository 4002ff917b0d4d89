// SuggestNewGroupView: proposes a new group to some of the other members and then moves there.
// The user types a group name and an optional password, chooses whether it is public, ticks
// the members who should follow and presses "Suggest and Connect to Group": each ticked member
// gets the suggestion as a peer message, and half a second later the owner's connectToGroup
// callback gets the name, password and public flag and the view closes its call-out box.
//
// The ticked members are kept by user name (chosenNames), which outlives the call-out and a
// member's leaving; a toggle's tick is always read from that set.
//
// Threads: message thread only (timer peerRowsTimerId, timer delayedConnectTimerId). Owner: the
// main window, which shows it in a call-out box and calls updatePeerRows (true) at each showing.
#pragma once

#include "ConnectViewBase.h"
#include "TeskBigTextLookAndFeel.h"
#include "TeskDrawableButton.h"
#include "VelorinPluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>

class SuggestNewGroupView : public ConnectViewBase::SuggestNewGroupViewBase,
                            public juce::MultiTimer
{
public:
    /** Builds the controls, the rows of the engine's members, and starts the rows' timer. */
    explicit SuggestNewGroupView (VelorinAudioProcessor& processor);
    ~SuggestNewGroupView() override;

    /** One toggle per remote member, in the engine's order, ticked from chosenNames; lays the
        rows out when their number changed or when forced. Forced (the owner's call at each
        showing), it also starts the rows' timer again when hiding had stopped it. */
    void updatePeerRows (bool forceRebuild) override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    /** peerRowsTimerId: keeps the rows current while showing; delayedConnectTimerId: the
        connect after a suggestion went out. */
    void timerCallback (int timerId) override;

    /** "Suggest and Connect to Group". */
    void suggestPressed();
    void selectAllPressed();
    void selectNonePressed();
    void publicToggled();
    /** Dismisses the enclosing call-out box, or hides the view when there is none. */
    void close();
    /** A member's toggle, whose click adds its name to chosenNames or takes it out. */
    juce::ToggleButton* createPeerToggle();

    enum TimerIds { peerRowsTimerId = 1, delayedConnectTimerId = 2 };
    static constexpr int peerRowsPeriodMs = 500;
    static constexpr int connectDelayMs = 500;
    static constexpr int peerRowHeight = 26;

    //==== state ====
    TeskBigTextLookAndFeel selectButtonLookAndFeel { 14.0f };
    VelorinAudioProcessor& processor;

    std::unique_ptr<juce::Viewport> peerViewport;
    std::unique_ptr<juce::Component> peerContainer;
    juce::OwnedArray<juce::ToggleButton> peerToggles;
    std::unique_ptr<juce::Label> groupLabel;
    std::unique_ptr<juce::TextEditor> groupEditor;
    std::unique_ptr<juce::Label> passwordLabel;
    std::unique_ptr<juce::TextEditor> passwordEditor;
    std::unique_ptr<juce::ToggleButton> publicToggle;
    std::unique_ptr<juce::TextButton> suggestButton;
    std::unique_ptr<juce::TextButton> selectAllButton;
    std::unique_ptr<juce::TextButton> selectNoneButton;
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<TeskDrawableButton> closeButton;
    std::unique_ptr<juce::DrawableRectangle> peerListBackground;

    juce::FlexBox mainBox;
    juce::FlexBox titleBox;
    juce::FlexBox peersBox;
    juce::FlexBox suggestBox;
    juce::FlexBox groupBox;
    juce::FlexBox passwordBox;
    juce::FlexBox selectBox;

    /** When the pending connect was started (high-resolution millisecond counter). */
    double delayedConnectStartMs = 0.0;

    /** User names of the members that will get the suggestion, ascending. */
    std::set<juce::String> chosenNames;

    /** Whether the toggles differ from the engine's members in number or in a name (timer
        peerRowsTimerId brings them in line then). */
    bool rowsAreStale();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuggestNewGroupView)
};
