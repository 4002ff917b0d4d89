// Main-window benchmark: what laying the window out costs the message thread.
//   layout   µs per updateLayout + resized (the boxes rebuilt and placed, as after a change
//            of the window's content) and per resized alone (a drag of the window's edge), at
//            800 x 600 (wide) and 600 x 600 (narrow), with the views that stand in for the
//            later panels
//   timer    µs of the message thread per tick of the window's once-a-second timer with 16
//            peer engines on 127.0.0.1: an idle tick (every row refreshed, nothing changed)
//            and a tick on which peers came (the rows rebuilt, the window laid out again);
//            the peer rows are placeholders that follow the engine's peer count
//   waveform µs per paint of the file-playback waveform (800 x 60, a 10-minute stereo file,
//            thumbnail fully loaded), whole file and zoomed in, against the 50 ms tick of the
//            playhead while a file plays
// Needs an X server (the look-and-feel opens the display): run under tests/host/with-xvfb.sh.
//
// Run by hand: tests/host/with-xvfb.sh build/bench/ui_window   (a few seconds)
#include "VelorinPluginEditor.h"
#include "WaveformTransportComponent.h"

#include "EngineTestSupport.h"
#include "InertNeighbourFactory.h"
#include "message_thread_timing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

using message_thread_timing::Figures;
using message_thread_timing::time;

/** Peer rows that, like the real list, hold as many rows as the engine had peers at their
    last rebuild. */
struct FollowingPeersView : InertNeighbourFactory::InertPeersContainerView
{
    explicit FollowingPeersView (VelorinAudioProcessor& e) : engine (e) {}
    void rebuildPeerViews() override { rows = engine.getNumberRemotePeers(); }
    int getNumPeerRows() const override { return rows; }

    VelorinAudioProcessor& engine;
    int rows = 0;
};

struct FollowingPeersFactory : InertNeighbourFactory
{
    std::unique_ptr<PeersContainerViewBase> createPeersView (VelorinAudioProcessor& engine) override
    {
        auto view = std::make_unique<FollowingPeersView> (engine);
        peers = view.get();
        return view;
    }
    FollowingPeersView* peers = nullptr;
};

/** The timer's tick with 16 peer engines. */
void timeTimerTicks (const TempHome& home)
{
    constexpr int peerCount = 16;
    auto engine = makeEngine (Deliverable::plugin, home.dir.getChildFile ("timer"));
    auto factory = std::make_shared<FollowingPeersFactory>();
    auto window = std::make_unique<VelorinAudioProcessorEditor> (*engine, factory);
    window->stopTimer (VelorinAudioProcessorEditor::timerIdMain);   // the ticks come from here alone
    window->setSize (800, 600);

    std::vector<std::unique_ptr<VelorinAudioProcessor>> peers;
    for (int i = 0; i < peerCount; ++i)
    {
        peers.push_back (makeEngine (Deliverable::application, home.dir.getChildFile ("peer" + juce::String (i))));
        engine->connectRemotePeer ("127.0.0.1", peers.back()->getUdpLocalPort(), "peer" + juce::String (i), "");
    }
    const auto deadline = Clock::now() + std::chrono::seconds (10);
    while (engine->getNumberRemotePeers() < peerCount && Clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    const auto tick = [&] { window->timerCallback (VelorinAudioProcessorEditor::timerIdMain); };
    tick();
    std::printf ("main window timer with %d peers (µs per tick: mean, best, worst over 500 ticks)\n",
                 engine->getNumberRemotePeers());
    const auto idle = time (500, tick);
    std::printf ("  idle tick                     %7.1f %7.1f %7.1f\n", idle.mean, idle.best, idle.worst);
    const auto joined = time (500, [&] { factory->peers->rows = 0; tick(); });
    std::printf ("  tick after peers came         %7.1f %7.1f %7.1f\n", joined.mean, joined.best, joined.worst);

    window.reset();
    peers.clear();
    engine.reset();
}
/** The waveform view painting a 10-minute stereo file. */
void timeWaveformPaints (const TempHome& home)
{
    constexpr double rate = 48000.0;
    const auto file = home.dir.getChildFile ("ten-minutes.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
        juce::AudioBuffer<float> block (2, 48000);
        juce::Random random (7);
        for (int second = 0; second < 600; ++second)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, 0.9f * random.nextFloat() - 0.45f);
            writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
        }
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    FileTransportSource transport;
    juce::ApplicationCommandManager commands;
    transport.setReader (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file)), nullptr, 0);
    transport.prepareToPlay (512, rate);
    {
        WaveformTransportComponent view (formats, transport, commands);
        view.setSize (800, 60);
        view.thumbnail.setSource (new juce::FileInputSource (file));
        const auto deadline = Clock::now() + std::chrono::seconds (60);
        while (! view.thumbnail.isFullyLoaded() && Clock::now() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        view.scrollbar.setRangeLimits (0.0, view.thumbnailLength());
        view.setRange ({ 0.0, view.thumbnailLength() });
        view.selectionStart = 60.0;
        view.selectionEnd = 120.0;
        view.setLoopFromSelection();

        juce::Image image (juce::Image::ARGB, 800, 60, true);
        juce::Graphics g (image);
        const auto paint = [&] { view.paintEntireComponent (g, true); };
        std::printf ("waveform paint, 800 x 60, 10-minute stereo file %s (µs per paint: mean, best, worst over 200 paints;"
                     " the playhead ticks every 50000 µs)\n",
                     view.thumbnail.isFullyLoaded() ? "loaded" : "NOT loaded");
        const auto whole = time (200, paint);
        std::printf ("  whole file                    %7.1f %7.1f %7.1f\n", whole.mean, whole.best, whole.worst);
        view.zoomAmount = 0.99;
        view.setRange ({ 300.0, 306.0 });
        const auto zoomed = time (200, paint);
        std::printf ("  6 s shown                     %7.1f %7.1f %7.1f\n", zoomed.mean, zoomed.best, zoomed.worst);
    }
    transport.setReader (nullptr, nullptr, 0);
    transport.releaseResources();
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    TempHome home;
    // The plug-in's window (this program runs no application object): no built-in server.
    auto engine = makeEngine (Deliverable::plugin, home.supportDir());
    auto window = std::make_unique<VelorinAudioProcessorEditor> (*engine);

    std::printf ("main window layout (µs per call: mean, best, worst over 500 calls)\n");
    for (const auto& [width, height] : { std::pair { 800, 600 }, std::pair { 600, 600 } })
    {
        window->setSize (width, height);
        const auto both = time (500, [&] { window->updateLayout(); window->resized(); });
        const auto placing = time (500, [&] { window->resized(); });
        std::printf ("  %d x %d (%s)  updateLayout + resized %7.1f %7.1f %7.1f   resized %7.1f %7.1f %7.1f\n",
                     width, height, window->narrowMode ? "narrow" : "wide", both.mean, both.best, both.worst,
                     placing.mean, placing.best, placing.worst);
    }
    window.reset();
    engine.reset();

    timeTimerTicks (home);
    timeWaveformPaints (home);
    return 0;
}
