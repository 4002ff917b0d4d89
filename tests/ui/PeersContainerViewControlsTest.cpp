// The peer rows' controls on real engines: direct connections on 127.0.0.1 (reconnecting a
// stopped direct peer, unblocking a pending user, the option call-outs, the meters) and three
// engines met through a connection server (exclusive solo, resetting jitter buffers, blocking,
// a row left over after its peer went, the quality and buffer-mode choices, the name click).
#include "PeersContainerViewTestSupport.h"

#include "x11_input.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace peers_test;

namespace
{
/** Counts the list's size-change calls. */
struct SizesCounter : PeersContainerViewBase::Listener
{
    void internalSizesChanged (PeersContainerViewBase*) override { ++calls; }
    int calls = 0;
};

/** A click as the framework delivers one: the button toggles if it does so, then tells its
    listeners (with the modifiers the list reads through its seam). */
void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages (30);
}

juce::ModifierKeys alt() { return juce::ModifierKeys (juce::ModifierKeys::altModifier); }

/** The "value" of every "Address" the global-state file lists, in order. */
juce::StringArray blockedInFile (const P& engine)
{
    juce::StringArray values;
    if (auto xml = juce::parseXML (engine.getSupportDir().getChildFile ("GlobalState.xml")))
        if (auto* list = xml->getChildByName ("BlockedAddresses"))
            for (auto* entry : list->getChildWithTagNameIterator ("Address"))
                values.add (entry->getStringAttribute ("value"));
    return values;
}

/** The list on an engine, inside a host component. */
struct ListOn
{
    explicit ListOn (P& engine, int width = 800, int height = 600)
    {
        host.setSize (width, height);
        view = std::make_unique<PeersContainerView> (engine);
        view->setBounds (0, 0, width, height);
        host.addAndMakeVisible (*view);
        view->addListener (&sizes);
        rebuild();
    }

    ~ListOn()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (30);
        view->removeListener (&sizes);
        view.reset();
    }

    /** Rebuilds the rows; while no ordering has bound them, row i shows peer i. */
    void rebuild()
    {
        view->rebuildPeerViews();
        if ((int) view->peerOrder.size() != view->peerViews.size())
        {
            view->peerOrder.resize ((size_t) view->peerViews.size());
            std::iota (view->peerOrder.begin(), view->peerOrder.end(), 0);
        }
    }

    /** The row that shows the engine peer index, or null. */
    PeerViewInfo* rowFor (int peerIndex)
    {
        for (size_t r = 0; r < view->peerOrder.size(); ++r)
            if (view->peerOrder[r] == peerIndex)
                return view->peerViews[(int) r];
        return nullptr;
    }

    /** What the refresh writes: the name, address and port the row shows. */
    void markShown (PeerViewInfo& row, int peerIndex)
    {
        row.shownUserName = view->processor.getRemotePeerUserName (peerIndex);
        row.shownPort = 0;
        view->processor.getRemotePeerAddressInfo (peerIndex, row.shownAddress, row.shownPort);
    }

    juce::Component host;
    std::unique_ptr<PeersContainerView> view;
    SizesCounter sizes;
};

//==============================================================================
/** Two engines that reach each other directly (no server); me's list is made by the test. */
struct PeersContainerViewControlsDirect : ::testing::Test
{
    TempHome home;
    std::unique_ptr<P> me, bob;

    void TearDown() override
    {
        for (auto* e : { me.get(), bob.get() })
            if (e != nullptr)
                e->removeAllRemotePeers();
        pumpMessages (30);
    }

    /** New engines in folders of their own (named after the case); me's global-state file is
        written first when given. */
    void makeEngines (const juce::String& folder = "engines", const juce::String& globalStateXml = {})
    {
        TearDown();
        const auto meDir = home.dir.getChildFile (folder).getChildFile ("me");
        if (globalStateXml.isNotEmpty())
        {
            ASSERT_TRUE (meDir.createDirectory());
            ASSERT_TRUE (meDir.getChildFile ("GlobalState.xml").replaceWithText (globalStateXml));
        }
        me.reset();
        bob.reset();
        me = preparedEngine (meDir);
        bob = preparedEngine (home.dir.getChildFile (folder).getChildFile ("bob"));
        me->setCurrentUsername ("me");
        bob->setCurrentUsername ("bob");
    }

    /** me invites bob without naming him; true once bob has taken me as a peer. */
    bool connectUnnamed()
    {
        return me->connectRemotePeer ("127.0.0.1", bob->getUdpLocalPort())
               && pumpUntil ([this] { return bob->getNumberRemotePeers() == 1; }, 8000);
    }
};

TEST_F (PeersContainerViewControlsDirect, MuteOrDisableSendingOnAStoppedUnnamedDirectPeerConnectsItAgain)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<juce::TextButton> PeerViewInfo::*textButton;
        std::unique_ptr<juce::ToggleButton> PeerViewInfo::*toggleButton;
    };
    const Case cases[] = { { "MUTE", &PeerViewInfo::recvMuteButton, nullptr },
                           { "Disable Sending", nullptr, &PeerViewInfo::disableSendButton } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        makeEngines (c.name);
        ASSERT_TRUE (connectUnnamed());
        // Stopped until nothing connects it by itself: answers to the first invitation still
        // on their way would, so it is stopped again until it stays so.
        bool stopped = false;
        for (int attempt = 0; attempt < 20 && ! stopped; ++attempt)
        {
            me->disconnectRemotePeer (0);
            pumpMessages (300);
            stopped = ! me->getRemotePeerConnected (0);
        }
        ASSERT_TRUE (stopped);
        ASSERT_TRUE (me->getRemotePeerUserName (0).isEmpty());

        ListOn list (*me);
        ASSERT_EQ (list.view->peerViews.size(), 1);
        auto& row = *list.rowFor (0);
        juce::Button& button = c.textButton != nullptr ? (juce::Button&) *(row.*c.textButton)
                                                       : (juce::Button&) *(row.*c.toggleButton);
        const bool before = button.getToggleState();
        click (button);

        // The stored endpoint is invited again (no second peer for another address), and the
        // click neither mutes nor stops sending; the button's state is the refresh's to show.
        EXPECT_TRUE (me->getRemotePeerConnected (0));
        EXPECT_EQ (me->getNumberRemotePeers(), 1);
        EXPECT_TRUE (me->getRemotePeerRecvAllow (0));
        EXPECT_TRUE (me->getRemotePeerSendAllow (0));
        EXPECT_NE (button.getToggleState(), before);
        EXPECT_EQ (bob->getNumberRemotePeers(), 1);
    }
}

TEST_F (PeersContainerViewControlsDirect, UnblockClearsEveryEntryOfTheAddressAndConnectsRemoveOnlyForgets)
{
    makeEngines ("engines", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelorinGlobalState><BlockedAddresses>"
                 "<Address value=\"127.0.0.1\"/><Address value=\"10.1.2.3\"/><Address value=\"127.0.0.1\"/>"
                 "</BlockedAddresses></VelorinGlobalState>\n");
    ASSERT_EQ (blockedInFile (*me), juce::StringArray ({ "127.0.0.1", "10.1.2.3", "127.0.0.1" }));

    ListOn list (*me);
    auto& pending = list.view->pendingUsers;
    pending["bob"] = { "", "bob", true, true, "127.0.0.1", bob->getUdpLocalPort() };
    pending["zed"] = { "g", "zed", true, false, {}, 0 };
    list.rebuild();
    ASSERT_EQ (list.view->pendingPeerViews.size(), 2);

    // Rows go with the entries in key order: the second row is zed's.
    const int sizesBefore = list.sizes.calls;
    click (list.view->pendingPeerViews[1]->removeButton);
    EXPECT_EQ (pending.count ("zed"), 0u);
    ASSERT_EQ (pending.count ("bob"), 1u);
    EXPECT_EQ (list.view->pendingPeerViews.size(), 1);
    EXPECT_EQ (me->getNumberRemotePeers(), 0);
    EXPECT_GT (list.sizes.calls, sizesBefore);

    click (list.view->pendingPeerViews[0]->unblockButton);
    EXPECT_TRUE (pending.empty());
    EXPECT_EQ (blockedInFile (*me), juce::StringArray ({ "10.1.2.3" }));
    ASSERT_EQ (me->getNumberRemotePeers(), 1);
    EXPECT_EQ (me->getRemotePeerUserName (0), "bob");
    // The invitation reaches bob, who takes me as a peer.
    EXPECT_TRUE (pumpUntil ([this] { return bob->getNumberRemotePeers() == 1; }, 8000));
}

TEST_F (PeersContainerViewControlsDirect, OptionPanelsFitTheOwnerOpenAndCloseAndHideTheAddressAgain)
{
    makeEngines();
    ASSERT_TRUE (connectUnnamed());
    // The list's parent is the owner (no main window around it): 250 x 150.
    ListOn list (*me, 250, 150);
    ASSERT_TRUE (x11_input::showAndFocus (list.host));
    ASSERT_NE (list.rowFor (0), nullptr);
    auto& view = *list.view;
    auto& row = *list.rowFor (0);

    auto viewportOf = [] (juce::CallOutBox* box) -> juce::Viewport* {
        if (box != nullptr)
            for (auto* child : box->getChildren())
                if (auto* v = dynamic_cast<juce::Viewport*> (child))
                    return v;
        return nullptr;
    };
    auto boxesOnOwner = [&] {
        int n = 0;
        for (auto* child : list.host.getChildren())
            n += dynamic_cast<juce::CallOutBox*> (child) != nullptr ? 1 : 0;
        return n;
    };

    row.addressRevealed = true;
    click (*row.recvOptionsButton);
    auto* box = view.recvOptionsCallout.getComponent();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), &list.host);
    auto* viewport = viewportOf (box);
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getWidth(), 230);
    EXPECT_EQ (viewport->getHeight(), 126);
    EXPECT_EQ (viewport->getViewedComponent(), row.recvOptionsContainer.get());
    EXPECT_EQ (row.recvOptionsContainer->getBounds(), juce::Rectangle<int> (0, 0, 300, 152));
    EXPECT_FALSE (row.addressRevealed);
    const auto slider = row.bufferTimeSlider->getBounds();
    EXPECT_EQ (row.jitterBufferStaticLabel->getBounds(),
               juce::Rectangle<int> (slider.getX(), slider.getY(), slider.getWidth() / 2, slider.getHeight()));

    // A second press closes it; the panel stays with its row.
    click (*row.recvOptionsButton);
    EXPECT_EQ (view.recvOptionsCallout.getComponent(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return boxesOnOwner() == 0; }, 2000));
    ASSERT_NE (row.recvOptionsContainer, nullptr);

    // Opening it again hides an address revealed in between.
    row.addressRevealed = true;
    click (*row.recvOptionsButton);
    ASSERT_NE (view.recvOptionsCallout.getComponent(), nullptr);
    EXPECT_FALSE (row.addressRevealed);
    click (*row.recvOptionsButton);
    EXPECT_TRUE (pumpUntil ([&] { return boxesOnOwner() == 0; }, 2000));

    // The send panel: 245 x 116 in a viewport of 230 x 116.
    click (*row.sendOptionsButton);
    auto* sendViewport = viewportOf (view.sendOptionsCallout.getComponent());
    ASSERT_NE (sendViewport, nullptr);
    EXPECT_EQ (sendViewport->getWidth(), 230);
    EXPECT_EQ (sendViewport->getHeight(), 116);
    EXPECT_EQ (row.sendOptionsContainer->getBounds(), juce::Rectangle<int> (0, 0, 245, 116));
    click (*row.sendOptionsButton);
    EXPECT_EQ (view.sendOptionsCallout.getComponent(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return boxesOnOwner() == 0; }, 2000));
}

TEST_F (PeersContainerViewControlsDirect, LatencyButtonOfAPeerThatReportsNoFiguresTogglesTheTest)
{
    // A plain socket never reports latency figures, as an engine of an older version would not.
    makeEngines();
    engine_net::RawUdp old;
    ASSERT_TRUE (me->connectRemotePeer ("127.0.0.1", old.port));
    ListOn list (*me);
    ASSERT_NE (list.rowFor (0), nullptr);
    auto& button = *list.rowFor (0)->latencyButton;
    P::LatencyInfo info;
    ASSERT_TRUE (me->getRemotePeerLatencyInfo (0, info));
    ASSERT_TRUE (info.legacy);

    click (button);
    EXPECT_TRUE (button.getToggleState());
    click (button);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (list.view->popTip, nullptr);
}

TEST_F (PeersContainerViewControlsDirect, MetersRepaintOnlyForMovesBeyondTheThresholds)
{
    makeEngines();
    ASSERT_TRUE (connectUnnamed());
    ListOn list (*me);
    ASSERT_NE (list.rowFor (0), nullptr);
    auto& meter = *list.rowFor (0)->jitterBufferMeter;

    // No audio runs, so the engine's figures hold still.
    float fill = -1.0f, spread = -1.0f;
    me->getRemotePeerBufferFillRatio (0, fill, spread);
    ASSERT_GE (fill, 0.0f);
    ASSERT_GE (spread, 0.0f);

    struct Case
    {
        float fillMove, spreadMove;
        bool taken;
    };
    const Case cases[] = { { 0.004f, 0.0005f, false }, { 0.006f, 0.0f, true }, { 0.0f, 0.0015f, true },
                           { -0.006f, 0.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fillMove, 4) + " " + juce::String (c.spreadMove, 4));
        // Values as the meter would show them after earlier moves (the meter draws nothing
        // else: it changes only by what the timer stores).
        meter.fillRatio = fill + c.fillMove;
        meter.fillRatioSpread = spread + c.spreadMove;
        list.view->timerCallback (PeersContainerView::meterTimerId);
        EXPECT_FLOAT_EQ (meter.fillRatio, c.taken ? fill : fill + c.fillMove);
        EXPECT_FLOAT_EQ (meter.fillRatioSpread, c.taken ? spread : spread + c.spreadMove);
    }

    // Another timer, and a row bound to an index the engine no longer has, change nothing.
    meter.fillRatio = fill + 0.5f;
    list.view->timerCallback (1);
    EXPECT_FLOAT_EQ (meter.fillRatio, fill + 0.5f);
    list.view->peerOrder[0] = 5;
    list.view->timerCallback (PeersContainerView::meterTimerId);
    EXPECT_FLOAT_EQ (meter.fillRatio, fill + 0.5f);
}

//==============================================================================
/** me, bob and carol met in group "g"; me's list built once they have. The streams are
    stopped after the meeting so that no buffer automation moves the figures under the test. */
struct PeersContainerViewControlsGroup : ::testing::Test
{
    Group group;
    std::unique_ptr<ListOn> list;
    int bob = -1, carol = -1;

    void SetUp() override
    {
        group.add ("me");
        group.add ("bob");
        group.add ("carol");
        ASSERT_TRUE (group.meet());
        group.pump.reset();
        list = std::make_unique<ListOn> (group.me());
        ASSERT_EQ (list->view->peerViews.size(), 2);
        findPeers();
    }

    void TearDown() override { list.reset(); }

    void findPeers()
    {
        bob = group.peerIndexOf ("bob");
        carol = group.peerIndexOf ("carol");
    }

    PeerViewInfo& rowOf (int peerIndex)
    {
        auto* row = list->rowFor (peerIndex);
        EXPECT_NE (row, nullptr);
        return *row;
    }

    P& me() { return group.me(); }
};

TEST_F (PeersContainerViewControlsGroup, AltSoloIsExclusiveAndTurnsTheMainSoloOff)
{
    auto& view = *list->view;
    auto* mainSolo = me().getValueTreeState().getParameter (P::paramMainMonitorSolo);
    ASSERT_NE (mainSolo, nullptr);

    // A plain click solos carol beside whatever else is soloed.
    click (*rowOf (carol).recvSoloButton);
    EXPECT_TRUE (me().getRemotePeerSoloed (carol));
    EXPECT_FALSE (me().getRemotePeerSoloed (bob));
    mainSolo->setValueNotifyingHost (1.0f);
    ASSERT_EQ (TA::mirror (me(), P::paramMainMonitorSolo), 1.0);

    // Alt: bob alone, and the main monitor's solo off (the engine heard of it).
    view.currentModifiers = [] { return alt(); };
    click (*rowOf (bob).recvSoloButton);
    EXPECT_TRUE (me().getRemotePeerSoloed (bob));
    EXPECT_FALSE (me().getRemotePeerSoloed (carol));
    EXPECT_EQ (mainSolo->getValue(), 0.0f);
    EXPECT_EQ (TA::mirror (me(), P::paramMainMonitorSolo), 0.0);
    EXPECT_TRUE (TA::anythingSoloed (me()));

    // Alt again on the soloed peer: nothing soloed at all.
    mainSolo->setValueNotifyingHost (1.0f);
    click (*rowOf (bob).recvSoloButton);
    EXPECT_FALSE (me().getRemotePeerSoloed (bob));
    EXPECT_FALSE (me().getRemotePeerSoloed (carol));
    EXPECT_EQ (TA::mirror (me(), P::paramMainMonitorSolo), 0.0);
    EXPECT_FALSE (TA::anythingSoloed (me()));
}

TEST_F (PeersContainerViewControlsGroup, AltResetOfTheJitterBufferSkipsManualPeersEvenTheClickedOne)
{
    auto& view = *list->view;
    me().setRemotePeerAutoNetbufMode (bob, 2);     // "Auto"
    me().setRemotePeerAutoNetbufMode (carol, 0);   // "Manual"
    me().setRemotePeerBufferTime (bob, 80.0f);
    me().setRemotePeerBufferTime (carol, 90.0f);
    auto& carolRow = rowOf (carol);
    auto& bobRow = rowOf (bob);
    carolRow.bufferTimeSlider->setValue (90.0, juce::dontSendNotification);
    bobRow.bufferTimeSlider->setValue (80.0, juce::dontSendNotification);

    // A reset asks for 0; the engine keeps at least one audio block.
    const float minimum = (float) (1000.0 * me().getCurrentSamplesPerBlock() / me().getSampleRate());
    view.currentModifiers = [] { return alt(); };
    click (*carolRow.resetBufferButton);
    EXPECT_NEAR (me().getRemotePeerBufferTime (bob), minimum, 0.01f);
    EXPECT_EQ (me().getRemotePeerBufferTime (carol), 90.0f);
    EXPECT_EQ (carolRow.bufferTimeSlider->getValue(), 90.0);
    // The handler's closing refresh shows bob's new time in his row.
    EXPECT_NEAR (bobRow.bufferTimeSlider->getValue(), minimum, 1.0);

    // Without Alt, a row's button resets its own peer only. In "Manual" the refresh has
    // disabled both of the row's reset buttons.
    EXPECT_FALSE (carolRow.optionsResetBufferButton->isEnabled());
    EXPECT_FALSE (carolRow.resetBufferButton->isEnabled());
    view.currentModifiers = [] { return juce::ModifierKeys(); };
    me().setRemotePeerBufferTime (bob, 70.0f);
    click (*bobRow.optionsResetBufferButton);
    EXPECT_NEAR (me().getRemotePeerBufferTime (bob), minimum, 0.01f);
    EXPECT_NEAR (bobRow.bufferTimeSlider->getValue(), minimum, 1.0);
    EXPECT_EQ (me().getRemotePeerBufferTime (carol), 90.0f);

    // The slider sets its own peer's time.
    bobRow.bufferTimeSlider->setValue (120.0, juce::sendNotificationSync);
    EXPECT_EQ (me().getRemotePeerBufferTime (bob), 120.0f);
    EXPECT_EQ (me().getRemotePeerBufferTime (carol), 90.0f);
}

TEST_F (PeersContainerViewControlsGroup, BlockingTwoPeersOfOneAddressListsItOnceAndStoresOnce)
{
    auto& view = *list->view;
    const auto file = me().getSupportDir().getChildFile ("GlobalState.xml");

    auto& bobRow = rowOf (bob);
    list->markShown (bobRow, bob);
    ASSERT_EQ (bobRow.shownAddress, "127.0.0.1");
    click (*bobRow.sendOptionsButton);
    ASSERT_NE (view.sendOptionsCallout.getComponent(), nullptr);
    int sizes = list->sizes.calls;

    click (*bobRow.blockButton);
    findPeers();
    EXPECT_EQ (bob, -1);
    ASSERT_GE (carol, 0);
    EXPECT_EQ (blockedInFile (me()), juce::StringArray ({ "127.0.0.1" }));
    EXPECT_EQ (view.sendOptionsCallout.getComponent(), nullptr);
    EXPECT_EQ (view.peerViews.size(), me().getNumberRemotePeers());   // rebuilt at once
    EXPECT_GT (list->sizes.calls, sizes);

    // carol has the same address: she goes, the list keeps one entry and the file is not
    // written again.
    const juce::Time old (2001, 0, 1, 0, 0);
    ASSERT_TRUE (file.setLastModificationTime (old));
    list->rebuild();
    auto& carolRow = rowOf (carol);
    list->markShown (carolRow, carol);
    sizes = list->sizes.calls;
    click (*carolRow.blockButton);
    findPeers();
    EXPECT_EQ (carol, -1);
    EXPECT_EQ (blockedInFile (me()), juce::StringArray ({ "127.0.0.1" }));
    EXPECT_EQ (file.getLastModificationTime().toMilliseconds(), old.toMilliseconds());
    EXPECT_GT (list->sizes.calls, sizes);
}

TEST_F (PeersContainerViewControlsGroup, ARowWhosePeerLeftActsOnNoOtherPeer)
{
    auto& view = *list->view;
    auto& row = rowOf (0);
    list->markShown (row, 0);
    list->markShown (rowOf (1), 1);
    const auto stayer = me().getRemotePeerUserName (1);

    // Peer 0 goes before any refresh: index 0 now holds the other peer, the row still shows
    // the one that left.
    me().removeRemotePeer (0);
    ASSERT_EQ (me().getRemotePeerUserName (0), stayer);

    for (auto* button : { (juce::Button*) row.removeButton.get(), (juce::Button*) row.blockButton.get() })
    {
        SCOPED_TRACE (button->getButtonText());
        click (*button);
        EXPECT_GE (group.peerIndexOf (stayer), 0);
        EXPECT_TRUE (blockedInFile (me()).isEmpty());
        EXPECT_TRUE (me().getGlobalState().getChildWithName ("BlockedAddresses").getNumChildren() == 0);
    }
    EXPECT_EQ (view.peerViews.size(), 2);   // nothing acted, nothing rebuilt
}

TEST_F (PeersContainerViewControlsGroup, ChoicesActByIdentForOnePeerOrForAll)
{
    const int formats = me().getNumberAudioCodecFormats();
    ASSERT_GE (formats, 4);
    auto& bobRow = rowOf (bob);
    auto& carolRow = rowOf (carol);

    // The popup reports the chosen index; the handler uses its ident.
    auto choose = [] (TeskChoiceButton& choice, int ident) {
        for (int i = 0; i < choice.getNumItems(); ++i)
            if (choice.getItemIdent (i) == ident)
            {
                choice.genericItemChooserSelected (nullptr, i);
                return;
            }
        ADD_FAILURE() << "no item with ident " << ident;
    };

    me().setChangeQualForAll (true);
    choose (*bobRow.sendQualityChoice, 2);
    EXPECT_EQ (me().getRemotePeerAudioCodecFormat (bob), 2);
    EXPECT_EQ (me().getRemotePeerAudioCodecFormat (carol), 2);
    me().setChangeQualForAll (false);
    choose (*carolRow.sendQualityChoice, 3);
    EXPECT_EQ (me().getRemotePeerAudioCodecFormat (carol), 3);
    EXPECT_EQ (me().getRemotePeerAudioCodecFormat (bob), 2);

    // "No Preference" comes first, so the receive list's index and ident differ by one.
    me().setChangeRecvQualForAll (false);
    choose (*carolRow.recvQualityChoice, 1);
    EXPECT_EQ (me().getRequestRemotePeerSendAudioCodecFormat (carol), 1);
    EXPECT_NE (me().getRequestRemotePeerSendAudioCodecFormat (bob), 1);
    me().setChangeRecvQualForAll (true);
    choose (*carolRow.recvQualityChoice, 2);
    EXPECT_EQ (me().getRequestRemotePeerSendAudioCodecFormat (bob), 2);
    EXPECT_EQ (me().getRequestRemotePeerSendAudioCodecFormat (carol), 2);

    choose (*bobRow.autoBufferModeChoice, 1);
    EXPECT_EQ (me().getRemotePeerAutoNetbufMode (bob), 1);
    choose (*bobRow.autoBufferModeChoice, 0);
    EXPECT_EQ (me().getRemotePeerAutoNetbufMode (bob), 0);
    EXPECT_NE (me().getRemotePeerAutoNetbufMode (carol), 0);
}

TEST_F (PeersContainerViewControlsGroup, LatencyButtonOfAReportingPeerShowsOneBubbleAndStaysOff)
{
    auto& view = *list->view;
    ASSERT_TRUE (pumpUntil ([this] {
        P::LatencyInfo info;
        return me().getRemotePeerLatencyInfo (bob, info) && ! info.legacy;
    }, 8000));
    auto& button = *rowOf (bob).latencyButton;
    auto bubbles = [&] {
        int n = 0;
        for (auto* child : view.getChildren())
            n += dynamic_cast<juce::BubbleMessageComponent*> (child) != nullptr ? 1 : 0;
        return n;
    };

    button.setToggleState (true, juce::dontSendNotification);
    click (button);
    ASSERT_NE (view.popTip, nullptr);
    // Outside a main window the bubble sits in the list, above the button.
    EXPECT_EQ (view.popTip->getParentComponent(), &view);
    EXPECT_TRUE (view.popTip->isVisible());
    EXPECT_FALSE (button.getToggleState());
    EXPECT_LT (view.popTip->getBounds().getCentreY(), view.getLocalArea (&button, button.getLocalBounds()).getY());

    click (button);
    EXPECT_EQ (bubbles(), 1);

    // Without a target it points at the list's top.
    view.showPopTip ("x", 1000, nullptr);
    EXPECT_EQ (bubbles(), 1);
    EXPECT_EQ (view.popTip->getTitle(), "x");
}

TEST_F (PeersContainerViewControlsGroup, AnotherRowsOptionsButtonFirstClosesTheOpenPanel)
{
    auto& view = *list->view;
    ASSERT_TRUE (x11_input::showAndFocus (list->host));
    auto& bobRow = rowOf (bob);
    auto& carolRow = rowOf (carol);
    auto shown = [] (juce::CallOutBox* box) -> juce::Component* {
        if (box != nullptr)
            for (auto* child : box->getChildren())
                if (auto* v = dynamic_cast<juce::Viewport*> (child))
                    return v->getViewedComponent();
        return nullptr;
    };

    click (*bobRow.recvOptionsButton);
    ASSERT_EQ (shown (view.recvOptionsCallout.getComponent()), bobRow.recvOptionsContainer.get());
    carolRow.addressRevealed = true;
    click (*carolRow.recvOptionsButton);
    EXPECT_EQ (view.recvOptionsCallout.getComponent(), nullptr);
    EXPECT_TRUE (carolRow.addressRevealed);
    ASSERT_TRUE (pumpUntil ([&] { return bobRow.recvOptionsContainer->getParentComponent() == nullptr; }, 2000));
    click (*carolRow.recvOptionsButton);
    EXPECT_EQ (shown (view.recvOptionsCallout.getComponent()), carolRow.recvOptionsContainer.get());

    // Each kind has its own box: the send panel opens beside it.
    click (*bobRow.sendOptionsButton);
    EXPECT_EQ (shown (view.sendOptionsCallout.getComponent()), bobRow.sendOptionsContainer.get());
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    ASSERT_TRUE (pumpUntil ([&] { return view.recvOptionsCallout == nullptr && view.sendOptionsCallout == nullptr; }, 2000));

    // With the real pointer: a press opens the panel, a second press on the same button only
    // closes it (the box takes that click).
    // The rows placed as the list's own layout would (not this test's subject).
    for (int r = 0; r < view.peerViews.size(); ++r)
        view.peerViews[r]->setBounds (0, r * 200, view.getWidth(), 200);
    auto& button = *bobRow.recvOptionsButton;
    ASSERT_TRUE (button.isShowing() && ! button.getLocalBounds().isEmpty()) << button.getBounds().toString();
    // A point where the button itself takes the pointer (labels of the row lie over parts of it).
    juce::Point<int> centre { -1, -1 };
    for (int y = 1; y < button.getHeight() - 1 && centre.x < 0; y += 2)
        for (int x = 1; x < button.getWidth() - 1 && centre.x < 0; x += 2)
            if (list->host.getComponentAt (list->host.getLocalPoint (&button, juce::Point<int> (x, y))) == &button)
                centre = { x, y };
    ASSERT_GE (centre.x, 0) << "the button takes the pointer nowhere";
    ASSERT_TRUE (x11_input::click (button, centre));
    ASSERT_TRUE (pumpUntil ([&] { return view.recvOptionsCallout != nullptr; }, 3000));
    pumpMessages (300);   // the framework ignores dismissing clicks in a box's first 200 ms
    ASSERT_TRUE (x11_input::click (button, centre));
    EXPECT_TRUE (pumpUntil ([&] { return view.recvOptionsCallout == nullptr; }, 3000));
    pumpMessages (300);
    EXPECT_EQ (view.recvOptionsCallout, nullptr);
}

TEST_F (PeersContainerViewControlsGroup, NameClickTogglesTheRowsDetailUnlessItEndedADrag)
{
    auto& view = *list->view;
    auto& row = rowOf (bob);
    auto& strips = *row.channelGroupsView;
    ASSERT_NE (strips.mainChannelView, nullptr);
    auto& name = *strips.mainChannelView->nameLabel;

    auto releaseOnName = [&] {
        const auto now = juce::Time::getCurrentTime();
        strips.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                          juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &name, &name,
                                          now, {}, now, 1, false));
    };

    const bool before = row.showExtraInfo;
    const bool other = rowOf (carol).showExtraInfo;
    int sizes = list->sizes.calls;
    releaseOnName();
    EXPECT_EQ (row.showExtraInfo, ! before);
    EXPECT_EQ (rowOf (carol).showExtraInfo, other);
    EXPECT_GT (list->sizes.calls, sizes);

    view.dragStarted = true;
    sizes = list->sizes.calls;
    releaseOnName();
    EXPECT_EQ (row.showExtraInfo, ! before);
    EXPECT_EQ (list->sizes.calls, sizes);
}
} // namespace
