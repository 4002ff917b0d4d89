// The main window showing the engine's state in both deliverables: out of a group (not
// connected, connected without a group, direct peers), in a public group with and without
// peers or users being connected, and the controls that mirror engine settings (push to talk,
// reverb model and switches, recording, send channels and the send meter, the view buttons).
// Connections are real ones to a connection server on 127.0.0.1.
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"
#include "as_plugin.h"
#include "recording_neighbours.h"
#include "scoped_environment.h"
#include "unique_temp_folder.h"
#include "x11_input.h"

#include <gtest/gtest.h>

namespace {

using Editor = VelorinAudioProcessorEditor;
using P = VelorinAudioProcessor;

// Compared character by character in expectOutOfGroup, so a change to the window's wording, line
// breaks included, has to be made here too.
const juce::String startMessage = "Press Connect button to start.\n\nPlease use headphones if you are using a microphone!";

// The order of the members matters. They are made top to bottom, so the folder, the environment
// and the plug-in marker are in place before the engine, and the engine before the window that
// refers to it. They go in reverse order, except the window, which TearDown ends early.
struct MainWindowState : ::testing::TestWithParam<Deliverable>
{
    TempHome home;
    ScopedEnvironment anyServerPort { "QUORVANE_TEST_SERVER_PORT", "0" };
    // Null for the application. For the plug-in it is held for the whole test, since it is
    // declared before the engine and so outlives it.
    std::unique_ptr<AsPlugin> asPlugin { GetParam() == Deliverable::plugin ? new AsPlugin() : nullptr };
    // Shared with the window, so that a test can read what the doubles recorded while the window
    // uses them.
    std::shared_ptr<RecordingNeighbourFactory> neighbours = std::make_shared<RecordingNeighbourFactory>();
    std::unique_ptr<P> engine = makeEngine (GetParam(), home.supportDir());
    std::unique_ptr<Editor> window = std::make_unique<Editor> (*engine, neighbours);
    /** The plug-in's window starts no server: another engine hosts one for it. */
    std::unique_ptr<P> serverHost;
    // Held by pointer so that the references makeOther() hands out stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<P>> others;

    bool application() const { return GetParam() == Deliverable::application; }

    // The application connects to the server of its own engine. In the plug-in run the first call
    // makes a second engine as the host and later calls return that host's port, so users who ask
    // at different times meet on one server. A server that does not start gives 0, which connect()
    // turns into a failure.
    int serverPort()
    {
        if (application())
            return engine->getOvoServerPort();
        if (serverHost == nullptr)
        {
            serverHost = makeEngine (Deliverable::application, home.dir.getChildFile ("server"));
            if (! serverHost->startOvoServer (0))
                return 0;
        }
        return serverHost->getOvoServerPort();
    }

    // The name is also the name of the engine's folder, so two engines in one test need different
    // names.
    P& makeOther (const juce::String& name)
    {
        others.push_back (makeEngine (Deliverable::application, home.dir.getChildFile (name)));
        return *others.back();
    }

    // These helpers return void because the ASSERT macros need it. A failed one leaves only the
    // helper, and the calling test goes on to its next line.
    static void connect (P& e, int port, const juce::String& user)
    {
        ASSERT_GT (port, 0);
        ASSERT_TRUE (e.connectToServer ("127.0.0.1", port, user, ""));
        // Messages are pumped while waiting, because the test itself runs on the message thread
        // and a plain sleep would hold up whatever is delivered there.
        ASSERT_TRUE (pumpUntil ([&] { return e.isConnectedToServer(); }, 5000)) << user;
    }

    // Waits for the engine's group and not for the window's copy of it, so the tests call
    // updateState() afterwards before they look at the window.
    static void join (P& e, const juce::String& group, bool isPublic)
    {
        e.joinServerGroup (group, "", isPublic);
        ASSERT_TRUE (pumpUntil ([&] { return e.getCurrentJoinedGroup() == group; }, 5000));
    }

    void TearDown() override
    {
        // The window refers to the engine and has to go first. The pump then delivers what its end
        // left in the queue while the engine is still there.
        window.reset();
        pumpMessages (20);
    }
};

// Becomes the end of the test's name, as in BothDeliverables/MainWindowState.X/Plugin. GoogleTest
// takes only letters, digits and underscores here.
std::string deliverableName (const ::testing::TestParamInfo<Deliverable>& info)
{
    return info.param == Deliverable::plugin ? "Plugin" : "Application";
}

INSTANTIATE_TEST_SUITE_P (BothDeliverables, MainWindowState,
                          ::testing::Values (Deliverable::application, Deliverable::plugin), deliverableName);

/** What the window shows only in a group. */
std::vector<juce::Component*> groupOnlyComponents (Editor& w)
{
    // Everything listed here must also be visible as soon as a group is joined, because the group
    // test checks the same list the other way round. A component that needs more than a group does
    // not belong here.
    return { w.peopleImage.get(), w.personImage.get(), w.userCountLabel.get(), w.groupMenuButton.get(),
             w.camerasButton.get(), w.groupMenuArrowImage.get() };
}

/** What the window shows outside a group, with the start message or none (direct peers). */
void expectOutOfGroup (Editor& w, bool application, bool messageEmpty, bool patchbay)
{
    EXPECT_EQ (w.connectButton->getButtonText(), "Connect...");
    EXPECT_FALSE (w.connectButton->getToggleState());
    EXPECT_EQ (w.groupNameLabel->getText(), "");
    EXPECT_EQ (w.userNameLabel->getText(), "");
    for (auto* label : { w.groupNameLabel.get(), w.userNameLabel.get(), w.userCountLabel.get() })
        EXPECT_FALSE (label->isEnabled()) << label->getName();
    auto hidden = groupOnlyComponents (w);
    // Added here and not in groupOnlyComponents(), since being in a group is not enough to show
    // it: a recording must run as well.
    hidden.push_back (w.recordingIndicatorImage.get());
    for (auto* c : hidden)
        EXPECT_FALSE (c->isVisible()) << c->getName();

    EXPECT_TRUE (w.mainMessageLabel->isVisible());
    EXPECT_EQ (w.mainMessageLabel->getText(), messageEmpty ? juce::String() : startMessage);

    // The guided setup is the application's, and only while nobody is connected.
    const bool setup = application && ! messageEmpty;
    // Two flags decide together: setupButtonsWanted comes from the state and setupButtonsFit from
    // the room in the window. With wanted true and fit false the buttons stay hidden, which the
    // loop below accepts.
    EXPECT_EQ (w.setupButtonsWanted, setup);
    for (auto* button : { w.setupAudioButton.get(), w.setUpMySoundButton.get(), w.myInstrumentsButton.get() })
        EXPECT_EQ (button->isVisible(), setup && w.setupButtonsFit) << button->getName();

    EXPECT_EQ (w.patchbayButton->isVisible(), patchbay);
    EXPECT_FALSE (w.wasConnectedInGroup());
}

TEST_P (MainWindowState, OutOfAGroupShowsTheStartMessageAndClearsTheUsersBeingConnected)
{
    auto& w = *window;
    // Without room the buttons would be hidden in either state, and the checks in expectOutOfGroup
    // would no longer show that the application offers them.
    ASSERT_TRUE (w.setupButtonsFit) << "800 x 600 leaves room for the setup buttons";
    {
        SCOPED_TRACE ("not connected");
        EXPECT_FALSE (w.connectedToServer);
        expectOutOfGroup (w, application(), false, false);
    }

    // Shown things that only a group shows go again.
    w.recordingIndicatorImage->setVisible (true);
    w.camerasButton->setVisible (true);
    // Entered by hand, keyed by the user's name with the group and the name as its value. Outside
    // a group updateState() must drop the entry; the group test below shows that it is kept inside
    // one.
    w.peersView->pendingUsers["bob"] = { "abc", "bob" };

    connect (*engine, serverPort(), "alice");
    w.updateState (false);
    {
        SCOPED_TRACE ("connected, no group");
        EXPECT_TRUE (w.connectedToServer);
        EXPECT_EQ (w.currentGroupName, "");
        expectOutOfGroup (w, application(), false, false);
        EXPECT_TRUE (w.peersView->pendingUsers.empty());
    }
}

// Goes through four states: one peer, two peers, two peers dropped by a server connection, and two
// peers again beside that connection. The second and the last have the same peer count and differ
// in the patchbay, so it is the server connection that hides it.
TEST_P (MainWindowState, DirectPeersEmptyTheMessageAndTwoOfThemWithoutAServerShowThePatchbay)
{
    auto& w = *window;
    auto& bob = makeOther ("bob");
    auto& carol = makeOther ("carol");

    ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", bob.getUdpLocalPort(), "bob", ""));
    ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 1; }, 5000));
    w.updateState (false);
    {
        SCOPED_TRACE ("one direct peer");
        expectOutOfGroup (w, application(), true, false);
    }

    ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", carol.getUdpLocalPort(), "carol", ""));
    ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 2; }, 5000));
    w.updateState (false);
    {
        SCOPED_TRACE ("two direct peers, no server");
        expectOutOfGroup (w, application(), true, true);
    }

    // Connecting to a server ends the direct connections; peers that come while connected
    // (still without a group) get no patchbay.
    connect (*engine, serverPort(), "alice");
    ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 0; }, 5000));
    ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", bob.getUdpLocalPort(), "bob", ""));
    ASSERT_TRUE (engine->connectRemotePeer ("127.0.0.1", carol.getUdpLocalPort(), "carol", ""));
    ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 2; }, 5000));
    // Checked again because the last state needs both conditions. Had the new peers ended the
    // server connection, the patchbay would rightly be shown and the check below would fail for a
    // misleading reason.
    ASSERT_TRUE (engine->isConnectedToServer());
    w.updateState (false);
    {
        SCOPED_TRACE ("two direct peers, connected to a server");
        expectOutOfGroup (w, application(), true, false);
    }
}

TEST_P (MainWindowState, InAPublicGroupShowsItsNameTheUserCountAndWaitsForOthers)
{
    auto& w = *window;
    // The tests connect through the engine and not through the window's own connect controls, so
    // the window's record of the connection is filled in by hand. The "[P]" mark follows
    // groupIsPublic in this record: switching it further down changes the label while the engine's
    // group stays as it is.
    w.currentConnectionInfo.userName = "alice";
    w.currentConnectionInfo.groupIsPublic = true;
    // Kept for bob, who has to join on the same server to become a peer.
    const int port = serverPort();
    connect (*engine, port, "alice");
    join (*engine, "abc", true);
    w.updateState (false);

    EXPECT_TRUE (w.wasConnectedInGroup());
    EXPECT_EQ (w.currentGroupName, "abc");
    EXPECT_EQ (w.connectButton->getButtonText(), "Disconnect");
    EXPECT_TRUE (w.connectButton->getToggleState());
    EXPECT_EQ (w.connectButton->getTextJustification(), juce::Justification (juce::Justification::centredTop));
    EXPECT_EQ (w.groupNameLabel->getText(), "[P] abc");
    // The count includes the user: 1 when alone, 2 once bob is there.
    EXPECT_EQ (w.userCountLabel->getText(), "1");
    EXPECT_EQ (w.userNameLabel->getText(), "alice");
    for (auto* label : { w.groupNameLabel.get(), w.userNameLabel.get(), w.userCountLabel.get() })
        EXPECT_TRUE (label->isEnabled()) << label->getName();
    for (auto* c : groupOnlyComponents (w))
        EXPECT_TRUE (c->isVisible()) << c->getName();
    EXPECT_TRUE (w.mainMessageLabel->isVisible());
    EXPECT_EQ (w.mainMessageLabel->getText(), "Waiting for other users to join group \"abc\"...");
    EXPECT_FALSE (w.setupButtonsWanted);
    for (auto* c : { w.setupAudioButton.get(), w.setUpMySoundButton.get(), w.myInstrumentsButton.get() })
        EXPECT_FALSE (c->isVisible());
    EXPECT_FALSE (w.patchbayButton->isVisible());

    // A user being connected is as good as a peer for the message, and stays listed.
    w.peersView->pendingUsers["bob"] = { "abc", "bob" };
    w.updateState (false);
    EXPECT_FALSE (w.mainMessageLabel->isVisible());
    EXPECT_EQ (w.mainMessageLabel->getText(), "");
    EXPECT_EQ (w.peersView->pendingUsers.size(), 1u);
    // With the entry gone the group is empty again, and the next update must bring the waiting
    // message back.
    w.peersView->pendingUsers.clear();
    w.updateState (false);
    EXPECT_TRUE (w.mainMessageLabel->isVisible());

    // A private group has no mark.
    w.currentConnectionInfo.groupIsPublic = false;
    w.updateState (false);
    EXPECT_EQ (w.groupNameLabel->getText(), "abc");
    // Put back because the label is expected with its mark again after bob has joined.
    w.currentConnectionInfo.groupIsPublic = true;

    auto& bob = makeOther ("bob");
    connect (bob, port, "bob");
    join (bob, "abc", true);
    // Bob is not connected directly here. The two engines find each other through the group on the
    // server, which gets a longer limit than a direct connection.
    ASSERT_TRUE (pumpUntil ([&] { return engine->getNumberRemotePeers() == 1; }, 10000));
    w.updateState (false);
    EXPECT_EQ (w.userCountLabel->getText(), "2");
    EXPECT_FALSE (w.mainMessageLabel->isVisible());
    EXPECT_EQ (w.mainMessageLabel->getText(), "");
    EXPECT_EQ (w.groupNameLabel->getText(), "[P] abc");

    // Gone from the server: the disconnected form again.
    w.recordingIndicatorImage->setVisible (true);
    engine->disconnectFromServer();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine->isConnectedToServer(); }, 5000));
    w.updateState (false);
    EXPECT_FALSE (w.connectedToServer);
    EXPECT_EQ (w.connectButton->getButtonText(), "Connect...");
    EXPECT_FALSE (w.connectButton->getToggleState());
    EXPECT_FALSE (w.recordingIndicatorImage->isVisible());
    EXPECT_EQ (w.groupNameLabel->getText(), "");
    EXPECT_FALSE (w.userCountLabel->isVisible());
}

TEST_P (MainWindowState, PushToTalkFollowsTheSendMuteExceptWhileItIsHeld)
{
    auto& w = *window;
    auto& ptt = *w.pushToTalkButton;

    // With the key up the mute decides: 1 shows the button, 0 hides it. With the key held the
    // button stays as it was, so { 1.0f, true, false, false } stays hidden although sending is
    // muted.
    struct Case { float sendMute; bool keyHeld; bool visibleBefore; bool visibleAfter; };
    for (const auto& c : { Case { 1.0f, false, false, true }, Case { 0.0f, false, true, false },
                           Case { 1.0f, true, false, false }, Case { 0.0f, true, true, true } })
    {
        SCOPED_TRACE ("send mute " + std::to_string (c.sendMute) + (c.keyHeld ? ", key held" : ""));
        // Set against what the mute asks for in each case. Without a held key the update has to
        // change it, and with one it has to leave it alone, so neither result can come about by
        // chance.
        ptt.setVisible (c.visibleBefore);
        w.pushToTalkKeyActive = c.keyHeld;
        setParam (*engine, P::paramMainSendMute, c.sendMute);
        w.updateState (false);
        EXPECT_EQ (ptt.isVisible(), c.visibleAfter);
    }
    // Cleared so that in the next part the mouse button alone can keep the control visible.
    w.pushToTalkKeyActive = false;

    // Held down with the real pointer, the button stays while sending is unmuted.
    setParam (*engine, P::paramMainSendMute, 1.0f);
    w.updateState (false);
    ASSERT_TRUE (ptt.isVisible());
    ASSERT_TRUE (x11_input::showAndFocus (w));
    ASSERT_FALSE (ptt.getBounds().isEmpty());
    // The press goes through the X server, because isMouseButtonDown() reports JUCE's own mouse
    // state and that changes only with real input events.
    ASSERT_TRUE (x11_input::moveTo (ptt, ptt.getLocalBounds().getCentre()));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return ptt.isMouseButtonDown(); }, 3000));
    setParam (*engine, P::paramMainSendMute, 0.0f);
    w.updateState (false);
    EXPECT_TRUE (ptt.isVisible()) << "held";
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return ! ptt.isMouseButtonDown(); }, 3000));
    // Set again after the release, so that the last check does not depend on what letting go of
    // the button does to the mute.
    setParam (*engine, P::paramMainSendMute, 0.0f);
    w.updateState (false);
    EXPECT_FALSE (ptt.isVisible()) << "released";
}

TEST_P (MainWindowState, TheReverbModelChoosesItsItemAndFreeverbHidesThePreDelay)
{
    auto& w = *window;
    // Freeverb follows each of the other two, so the pre-delay has to hide after both and come
    // back in between.
    for (const int model : { 1, 0, 2, 0 })
    {
        SCOPED_TRACE ("model " + std::to_string (model));
        engine->setMainReverbModel ((P::ReverbModel) model);
        w.updateState (false);
        EXPECT_EQ (w.reverbStyleChoice->getSelectedItemIndex(), model) << "items 0 Freeverb, 1 MVerb, 2 Zita";
        EXPECT_EQ (w.reverbPreDelaySlider->isVisible(), model != 0);
        EXPECT_EQ (w.reverbPreDelayLabel->isVisible(), model != 0);
    }
}

TEST_P (MainWindowState, MirrorsTheReverbSwitchesTheRecordingAndThePeerDisplayMode)
{
    auto& w = *window;
    for (const bool on : { true, false, true })
    {
        SCOPED_TRACE (on ? "reverb on" : "reverb off");
        engine->setMainReverbEnabled (on);
        // This button follows the parameter through its attachment and not through updateState(),
        // so it is checked before the update is called.
        pumpMessages (20);
        ASSERT_EQ (w.reverbEnableButton->getToggleState(), on) << "through its attachment";
        w.updateState (false);
        EXPECT_EQ (w.mainEffectsButton->getToggleState(), on);
        // JUCE keeps a component's transparency in one byte, in steps of 1/255 or about 0.004. One
        // half therefore does not come back exactly, and the tolerance of 0.01 covers the
        // difference.
        EXPECT_NEAR (w.reverbEnableButton->getAlpha(), on ? 1.0f : 0.5f, 0.01f) << "kept in eight bits";
        EXPECT_EQ (w.mainEffectsBackground->getFill().colour, juce::Colour (on ? 0x803380b2 : 0xff2a2a2a));
    }

    // A real recording into a folder of its own.
    const auto folder = makeUniqueTempFolder ("quorvane-state-recording");
    engine->setRateAndBufferSizeDetails (48000.0, 128);
    // No audio device runs in the test, so it gives the engine its rate and block size itself. The
    // call is paired with releaseResources() after the recording has stopped.
    engine->prepareToPlay (48000.0, 128);
    juce::URL mainFile;
    ASSERT_TRUE (engine->startRecordingToFile (juce::URL (folder), "take", mainFile)) << engine->getLastErrorMessage();
    w.updateState (false);
    EXPECT_TRUE (w.recordButton->getToggleState());
    engine->stopRecordingToFile();
    w.updateState (false);
    EXPECT_FALSE (w.recordButton->getToggleState());
    engine->releaseResources();
    folder.deleteRecursively();

    // Mode 1 is the minimal view and 0 the detailed one. Going there and back switches each button
    // both on and off.
    for (const int mode : { 1, 0, 1 })
    {
        engine->setPeerDisplayMode (mode);
        w.updateState (false);
        EXPECT_EQ (w.minimalViewButton->getToggleState(), mode == 1) << mode;
        EXPECT_EQ (w.detailedViewButton->getToggleState(), mode == 0) << mode;
    }
}

/** The program's look-and-feel, noting how many channels the meter was told to draw. */
struct MeterChannelsLookAndFeel : TeskLookAndFeel
{
    MeterChannelsLookAndFeel() : TeskLookAndFeel (false) {}
    void drawMeterBars (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> bounds,
                        const foleys::LevelMeterSource* source, int fixedChannels, int selected) override
    {
        // Noted before the base class draws, so the meter is still painted as in the program.
        drawnChannels = fixedChannels;
        TeskLookAndFeel::drawMeterBars (g, flags, bounds, source, fixedChannels, selected);
    }
    // Stands for "not drawn". It can't be mistaken for a result, as the expected counts are all
    // above zero.
    int drawnChannels = -100;
};

TEST_P (MainWindowState, TheSendChannelsChooserAndTheSendMeterFollowTheSendMode)
{
    auto& w = *window;
    engine->setRateAndBufferSizeDetails (48000.0, 128);
    engine->prepareToPlay (48000.0, 128);
    const int automatic = engine->getAutoSendChannelCount();
    ASSERT_GT (automatic, 0);

    MeterChannelsLookAndFeel meterLook;
    // The look-and-feel is a local object, so the meter must be given back its default before the
    // test ends, as the last lines do.
    w.inputMeter->setLookAndFeel (&meterLook);
    ASSERT_FALSE (w.inputMeter->getBounds().isEmpty());

    struct Case { int mode; int item; int channels; };
    // The mode is not the item's index: mode 1 is item 0 (Mono), mode 2 is item 1 (Stereo) and
    // mode 0 is item 2 (Multichannel). Mode 0 has no fixed width, so its meter is expected to show
    // the engine's automatic count.
    for (const auto& c : { Case { 2, 1, 2 }, Case { 0, 2, automatic }, Case { 1, 0, 1 }, Case { 2, 1, 2 } })
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode));
        setParam (*engine, P::paramSendChannels, (float) c.mode);
        ASSERT_EQ (engine->getSendChannelsMode(), c.mode);
        w.updateState (false);
        EXPECT_EQ (w.sendChannelsChoice->getSelectedItemIndex(), c.item) << "items Mono 1, Stereo 2, Multichannel 0";
        meterLook.drawnChannels = -100;
        // Painting into an image calls drawMeterBars() at once, without waiting for a repaint. The
        // image itself is not needed.
        w.inputMeter->createComponentSnapshot (w.inputMeter->getLocalBounds());
        EXPECT_EQ (meterLook.drawnChannels, c.channels);
    }

    w.inputMeter->setLookAndFeel (nullptr);
    engine->releaseResources();
}

/** Counts the command manager's messages that its commands changed. */
struct CommandChangeCounter : juce::ApplicationCommandManagerListener
{
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    // JUCE sends this later from the message loop, so a test has to pump messages before it reads
    // the count.
    void applicationCommandListChanged() override { ++changes; }
    int changes = 0;
};

TEST_P (MainWindowState, RebuildsTheInputMixerQuietlyOnlyWhenAskedAndTellsTheCommandManager)
{
    auto& w = *window;
    auto& rebuilds = neighbours->inputMixer->rebuilds;
    // Making the window may already have rebuilt the mixer, so the record starts empty here.
    rebuilds.clear();
    w.updateState (false);
    EXPECT_TRUE (rebuilds.empty());
    w.updateState (true);
    EXPECT_EQ (rebuilds, std::vector<bool> { false }) << "without telling its listeners";

    CommandChangeCounter counter;
    w.commandManager.addListener (&counter);
    // Delivers the notices still waiting from the two updates above. The count is then set to
    // zero, so a change seen later belongs to the update that follows.
    pumpMessages (50);
    counter.changes = 0;
    w.updateState (false);
    EXPECT_TRUE (pumpUntil ([&] { return counter.changes > 0; }, 2000));
    // The counter is a local object and the window's command manager outlives it, so it has to be
    // taken off the list first.
    w.commandManager.removeListener (&counter);
}

} // namespace
