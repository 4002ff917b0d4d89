// The strips and the engine's network threads at once, for 5 s: the input mixer's row names are
// edited and a peer's channels re-divided through its strips' chooser while that peer engine
// keeps sending new layouts and other engines join and leave as peers. Under ThreadSanitizer
// (./test.sh runs the ui tests there) any unguarded copy of the rows' names and ranges or of a
// peer's groups shows as a report; in every build the strips must end matching the engine.
#include "ChannelGroupsView.h"

#include "EngineNetworkTestSupport.h"
#include "GenericItemChooser.h"
#include "message_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using P = VelorinAudioProcessor;
using Clock = std::chrono::steady_clock;

/** An application engine with four mono inputs, prepared at 48000 / 256, sending its rows as
    they are. */
std::unique_ptr<P> fourInputEngine (const juce::File& home)
{
    auto p = makeEngine (Deliverable::application, home);
    auto layout = p->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::discreteChannels (4);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p->setBusesLayout (layout));
    p->setRateAndBufferSizeDetails (48000.0, 256);
    p->prepareToPlay (48000.0, 256);
    setParam (*p, P::paramSendChannels, 0.0f);
    p->setInputGroupCount (0);
    for (int g = 0; g < 4; ++g)
    {
        p->insertInputChannelGroup (g, g, 1);
        p->setInputGroupCount (g + 1);
    }
    return p;
}

void findChoosers (juce::Component& root, GenericItemChooser*& found)
{
    if (auto* c = dynamic_cast<GenericItemChooser*> (&root))
        found = c;
    for (auto* child : root.getChildren())
        findChoosers (*child, found);
}

/** The chooser the view just opened (in a call-out inside the view, which has no editor
    around it). */
GenericItemChooser* openChooser (juce::Component& view)
{
    GenericItemChooser* found = nullptr;
    findChoosers (view, found);
    return found;
}

TEST (ChannelGroupsViewStress, NamesAndPeerGroupsEditedThroughTheStripsWhileLayoutsArriveAndPeersJoin)
{
    TempHome home;
    auto a = fourInputEngine (home.dir.getChildFile ("a"));
    auto b = fourInputEngine (home.dir.getChildFile ("b"));
    engine_net::AudioDriver audioA (*a, 440.0, 0.1f, 256), audioB (*b, 330.0, 0.1f, 256);
    ASSERT_TRUE (a->connectRemotePeer ("127.0.0.1", b->getUdpLocalPort(), "b", ""));
    ASSERT_TRUE (pumpUntil ([&] { return a->getNumberRemotePeers() == 1 && a->getRemotePeerRecvChannelCount (0) == 4; }, 10000))
        << "peers " << a->getNumberRemotePeers() << " channels " << a->getRemotePeerRecvChannelCount (0);

    ChannelGroupsView mixer (*a, false);
    mixer.setSize (800, 400);
    ChannelGroupsView peerStrips (*a, true);
    peerStrips.setPeerMode (true, 0);
    a->setRemotePeerViewExpanded (0, true);
    peerStrips.rebuildChannelViews (false);
    peerStrips.setSize (800, 300);
    peerStrips.setVisible (true);
    ASSERT_EQ (peerStrips.channelViews.size(), 4);

    // The peer engine renames its rows and sends its layout again, over and over.
    std::atomic<bool> stop { false };
    std::atomic<int> layoutsSent { 0 };
    std::thread sender ([&] {
        for (int n = 0; ! stop.load(); ++n)
        {
            b->setInputGroupName (n % 4, "b" + juce::String (n));
            b->updateRemotePeerUserFormat (-1, nullptr);
            ++layoutsSent;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    std::unique_ptr<P> guest;
    auto guestSince = Clock::now();
    int renames = 0, redivisions = 0, guests = 0;
    const auto end = Clock::now() + std::chrono::seconds (5);
    for (int n = 0; Clock::now() < end; ++n)
    {
        // A row renamed through its strip's name editor, as Return does.
        auto& editor = *mixer.channelViews[n % mixer.channelViews.size()]->nameEditor;
        editor.setText ("a" + juce::String (n), juce::dontSendNotification);
        mixer.nameLabelChanged (mixer.channelViews[n % mixer.channelViews.size()]->groupIndex, editor.getText());
        ++renames;

        // One of the peer's channels given a new width through its strip's chooser.
        if (peerStrips.channelViews.size() > 0)
        {
            const int strip = n % peerStrips.channelViews.size();
            auto* button = peerStrips.channelViews[strip]->inputButton.get();
            peerStrips.showChangePeerChannelsLayout (strip, button);
            if (auto* chooser = openChooser (peerStrips))
            {
                const int widths = a->getRemotePeerRecvChannelCount (0) - strip;
                const int row = n % 5 == 4 && chooser->getItems().size() > juce::jmax (1, widths) + 1
                                    ? chooser->getItems().size() - 1   // the restore row
                                    : 1 + (n % juce::jmax (1, widths));
                chooser->returnKeyPressed (juce::jmin (row, chooser->getItems().size() - 1));
                ++redivisions;
            }
        }
        pumpMessages (5);

        // Another engine joins as a peer, and leaves again a while later.
        if (guest == nullptr && Clock::now() - guestSince > std::chrono::milliseconds (300))
        {
            guest = makeEngine (Deliverable::application, home.dir.getChildFile ("guest" + juce::String (guests)));
            a->connectRemotePeer ("127.0.0.1", guest->getUdpLocalPort(), "guest", "");
            guestSince = Clock::now();
            ++guests;
        }
        else if (guest != nullptr && Clock::now() - guestSince > std::chrono::milliseconds (300))
        {
            for (int i = a->getNumberRemotePeers() - 1; i >= 1; --i)
                a->removeRemotePeer (i);
            guest.reset();
            guestSince = Clock::now();
        }
        peerStrips.updateChannelViews();
    }
    stop = true;
    sender.join();
    guest.reset();
    pumpMessages (50);

    EXPECT_GT (renames, 50);
    EXPECT_GT (redivisions, 50);
    EXPECT_GE (guests, 3);
    EXPECT_GT (layoutsSent.load(), 100);
    // The strips still match the engine once everything has settled.
    peerStrips.rebuildChannelViews (false);
    EXPECT_EQ (peerStrips.channelViews.size(), juce::jmax (1, a->getRemotePeerRecvChannelCount (0)));
    int total = 0;
    for (int g = 0; g < a->getRemotePeerChannelGroupCount (0); ++g)
    {
        int s = 0, c = 0;
        ASSERT_TRUE (a->getRemotePeerChannelGroupStartAndCount (0, g, s, c));
        EXPECT_EQ (s, total) << "group " << g;
        total += c;
    }
    EXPECT_EQ (total, a->getRemotePeerRecvChannelCount (0));
}

} // namespace
