// Channel-strips benchmark: what the strips cost the message thread, and whether their reads of
// the peers keep the audio thread out.
//   strips   µs per rebuildChannelViews, refresh (updateChannelViews) and layout pass
//            (updateLayoutForInput / updateLayoutForRemotePeer + resized) of the input mixer
//            with 64 input channels in 32 stereo rows (plus the three fixed strips), and of one
//            peer's view showing an 8-channel stream in four stereo groups, expanded
//   beside   16 peer views refreshed back to back on the message thread for 3 s while another
//            thread runs processBlock at the real rate (128 frames at 48 kHz): refreshes per
//            second and the blocks the audio thread left the peers silent for (it only tries
//            the peers' read lock; each refresh takes it once per value)
// Needs an X server (the look-and-feel opens the display): run under tests/host/with-xvfb.sh.
//
// Run by hand: tests/host/with-xvfb.sh build/bench/ui_strips   (about 10 s)
#include "ChannelGroupsView.h"

#include "EngineTestSupport.h"
#include "message_thread_timing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
using message_thread_timing::Figures;
using message_thread_timing::time;
using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;

void print (const char* what, const Figures& f)
{
    std::printf ("  %-44s %9.1f %9.1f %9.1f\n", what, f.mean, f.best, f.worst);
}

/** An engine whose main buses have the given channel counts, prepared at 48000 / 128. */
std::unique_ptr<P> engineWith (const juce::File& home, int inputs, int outputs)
{
    auto p = makeEngine (Deliverable::application, home);
    auto layout = p->getBusesLayout();
    layout.getChannelSet (true, 0) = juce::AudioChannelSet::discreteChannels (inputs);
    layout.getChannelSet (false, 0) = juce::AudioChannelSet::canonicalChannelSet (outputs);
    if (! p->setBusesLayout (layout))
        std::printf ("  (the engine refused %d inputs; it has %d)\n", inputs, p->getTotalNumInputChannels());
    p->setRateAndBufferSizeDetails (48000.0, 128);
    p->prepareToPlay (48000.0, 128);
    return p;
}

/** A peer record on a made-up endpoint whose stream has the channel count, split into stereo
    groups. */
void addPeer (P& p, int port, int channels)
{
    p.doAddRemotePeerIfNecessary (p.findOrAddEndpoint ("127.0.0.1", port), 0, "peer" + juce::String (port), "g");
    const int index = p.getNumberRemotePeers() - 1;
    TA::withPeer (p, index, [&] (P::RemotePeer& peer) { peer.recvChannels = channels; });
    const int groups = juce::jmax (1, channels / 2);
    p.setRemotePeerChannelGroupCount (index, groups);
    for (int g = 0; g < groups; ++g)
        p.setRemotePeerChannelGroupStartAndCount (index, g, g * 2, juce::jmin (2, channels - g * 2));
    p.setRemotePeerViewExpanded (index, true);
}

void timeStrips (const juce::File& home)
{
    std::printf ("strips (µs per call: mean, best, worst over 200 calls)\n");
    auto engine = engineWith (home.getChildFile ("mixer"), 64, 2);
    engine->setInputGroupCount (0);
    for (int g = 0; g < 32; ++g)
    {
        engine->insertInputChannelGroup (g, g * 2, 2);
        engine->setInputGroupCount (g + 1);
    }
    {
        ChannelGroupsView mixer (*engine, false);
        mixer.setSize (800, 600);
        std::printf ("  input mixer: %d strips\n", mixer.channelViews.size());
        print ("input mixer rebuild", time (200, [&] { mixer.rebuildChannelViews (false); }));
        print ("input mixer refresh", time (200, [&] { mixer.updateChannelViews(); }));
        print ("input mixer layout + resized", time (200, [&] { mixer.updateLayoutForInput (false); mixer.resized(); }));
    }

    addPeer (*engine, 42001, 8);
    ChannelGroupsView strips (*engine, true);
    strips.setPeerMode (true, 0);
    strips.rebuildChannelViews (false);
    strips.setSize (800, 300);
    std::printf ("  peer view: %d channel strips\n", strips.channelViews.size());
    print ("peer view rebuild", time (200, [&] { strips.rebuildChannelViews (false); }));
    print ("peer view refresh", time (200, [&] { strips.updateChannelViews(); }));
    print ("peer view layout + resized", time (200, [&] { strips.updateLayoutForRemotePeer (false); strips.resized(); }));
}

void refreshBesideAudio (const juce::File& home)
{
    auto engine = engineWith (home.getChildFile ("peers"), 2, 2);
    juce::OwnedArray<ChannelGroupsView> views;
    for (int i = 0; i < 16; ++i)
    {
        addPeer (*engine, 42100 + i, 2);
        auto* view = views.add (new ChannelGroupsView (*engine, true));
        view->setPeerMode (true, i);
        view->rebuildChannelViews (false);
        view->setSize (600, 120);
    }

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    const auto silentBefore = engine->getPeerBlocksLeftSilent();
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds (2667);
        while (running.load())
        {
            buffer.clear();
            engine->processBlock (buffer, midi);
            ++blocks;
            next += period;
            std::this_thread::sleep_until (next);
        }
    });

    long refreshes = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds (3))
    {
        for (auto* view : views)
            view->updateChannelViews();
        ++refreshes;
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    running = false;
    audio.join();

    std::printf ("16 peer views refreshed beside processBlock (3 s)\n");
    std::printf ("  rounds of 16 refreshes per second      %9.0f\n", (double) refreshes / seconds);
    std::printf ("  audio blocks run                       %9ld\n", blocks.load());
    std::printf ("  blocks the peers were left silent      %9lld\n",
                 (long long) (engine->getPeerBlocksLeftSilent() - silentBefore));
    views.clear();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    TempHome home;
    timeStrips (home.dir);
    refreshBesideAudio (home.dir);
    return 0;
}
