// Peer-list benchmark: what the list of 16 peers costs the message thread, and whether its
// refresh keeps the audio thread out.
//   list     µs per updatePeerViews (-1), updateLayout, a rebuild that changes nothing, and the
//            list's construction (its rebuild from 0 to 16 rows) for 16 peers each sending an
//            8-channel stream in four stereo groups, expanded
//   beside   3 s of processBlock at the real rate (128 frames at 48 kHz) on another thread,
//            first with the message thread idle, then with it refreshing the list back to
//            back: µs per processBlock and the blocks the audio thread left the peers silent
//            for (it only tries the peers' read lock; the refresh takes it once per value)
//   shown    the list in a window with the strips' meters and the jitter-buffer meters
//            running and the once-a-second refresh the main window gives it, for 5 s beside
//            processBlock: the message thread's CPU share (getrusage of the thread) and the
//            process's
// Needs an X server: run under tests/host/with-xvfb.sh.
//
// Run by hand: tests/host/with-xvfb.sh build/bench/ui_peers   (about 20 s)
#include "PeersContainerView.h"

#include "EngineTestSupport.h"
#include "message_thread_timing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using message_thread_timing::Figures;
using message_thread_timing::time;
using P = VelorinAudioProcessor;
using TA = VelorinAudioProcessorTestAccess;
using Clock = std::chrono::steady_clock;

constexpr int peerCount = 16;
constexpr int peerChannels = 8;

void print (const char* what, const Figures& f)
{
    std::printf ("  %-44s %9.1f %9.1f %9.1f\n", what, f.mean, f.best, f.worst);
}

/** A peer record on a made-up endpoint, as the network core adds one, whose stream has the
    channel count in stereo groups, expanded. */
void addPeer (P& p, int port)
{
    p.doAddRemotePeerIfNecessary (p.findOrAddEndpoint ("127.0.0.1", port), 0, "peer" + juce::String (port), "g");
    const int index = p.getNumberRemotePeers() - 1;
    TA::withPeer (p, index, [] (P::RemotePeer& peer) {
        peer.recvChannels = peerChannels;
        peer.sendActive = true;
        peer.recvActive = true;
    });
    const int groups = peerChannels / 2;
    p.setRemotePeerChannelGroupCount (index, groups);
    for (int g = 0; g < groups; ++g)
        p.setRemotePeerChannelGroupStartAndCount (index, g, g * 2, 2);
    p.setRemotePeerViewExpanded (index, true);
}

/** processBlock at the real block rate on its own thread while it lives; the time of each call. */
struct AudioThread
{
    explicit AudioThread (P& e) : engine (e), silentBefore (e.getPeerBlocksLeftSilent())
    {
        durations.reserve (4000);
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            auto next = Clock::now();
            const auto period = std::chrono::microseconds (2667);
            while (running.load())
            {
                buffer.clear();
                const auto start = Clock::now();
                engine.processBlock (buffer, midi);
                durations.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
                next += period;
                std::this_thread::sleep_until (next);
            }
        });
    }

    /** Stops the thread and prints its figures. */
    void report (const char* what)
    {
        running = false;
        thread.join();
        std::sort (durations.begin(), durations.end());
        double sum = 0.0;
        for (auto d : durations)
            sum += d;
        const auto n = durations.size();
        std::printf ("  %-44s %9zu blocks, processBlock mean %6.1f µs, 99%% %6.1f µs, worst %7.1f µs, left silent %lld\n",
                     what, n, n > 0 ? sum / (double) n : 0.0, n > 0 ? durations[n * 99 / 100] : 0.0,
                     n > 0 ? durations.back() : 0.0,
                     (long long) (engine.getPeerBlocksLeftSilent() - silentBefore));
    }

    P& engine;
    juce::int64 silentBefore;
    std::vector<double> durations;
    std::atomic<bool> running { true };
    std::thread thread;
};

double cpuSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6
         + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1e-6;
}

void timeList (P& engine)
{
    std::printf ("list of %d peers, %d channels each (µs per call: mean, best, worst)\n", peerCount, peerChannels);
    PeersContainerView list (engine);
    list.setSize (1000, 2000);
    list.updateLayout();
    list.resized();
    std::printf ("  %d rows, content %d high, at least %d wide\n", list.getNumPeerRows(), list.contentHeight, list.minimumWidth);
    print ("updatePeerViews (-1)", time (200, [&] { list.updatePeerViews (-1); }));
    print ("updateLayout", time (200, [&] { list.updateLayout(); }));
    print ("rebuildPeerViews, 16 rows kept", time (50, [&] { list.rebuildPeerViews(); }));
    print ("construction: rebuildPeerViews 0 to 16 rows", time (10, [&] { PeersContainerView fresh (engine); }));
}

void refreshBesideAudio (P& engine)
{
    std::printf ("processBlock beside the list (3 s each)\n");
    PeersContainerView list (engine);
    list.setSize (1000, 2000);
    {
        AudioThread audio (engine);
        std::this_thread::sleep_for (std::chrono::seconds (3));
        audio.report ("message thread idle");
    }
    {
        long refreshes = 0;
        AudioThread audio (engine);
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds (3))
        {
            list.updatePeerViews (-1);
            ++refreshes;
        }
        audio.report ("list refreshed back to back");
        std::printf ("  %-44s %9.0f\n", "refreshes of the 16 rows per second", (double) refreshes / 3.0);
    }
}

void shownList (P& engine)
{
    std::printf ("list shown with meters running, refreshed once a second (5 s)\n");
    PeersContainerView list (engine);
    juce::Component window;
    window.setSize (1000, 780);
    window.addAndMakeVisible (list);
    list.setBounds (window.getLocalBounds());
    list.updateLayout();
    list.resized();
    for (int i = 0; i < list.getNumPeerRows(); ++i)
        if (auto* strips = list.getPeerRowChannelGroups (i))
            strips->setMetersActive (true);
    window.setTopLeftPosition (0, 0);
    window.addToDesktop (0);
    window.setVisible (true);
    for (int i = 0; i < 300 && ! window.isShowing(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    if (! window.isShowing())
        std::printf ("  (the window did not show)\n");

    struct Refresher : juce::Timer
    {
        explicit Refresher (PeersContainerView& l) : list (l) {}
        void timerCallback() override { list.updatePeerViews (-1); }
        PeersContainerView& list;
    } refresher (list);

    AudioThread audio (engine);
    const double threadBefore = cpuSeconds (RUSAGE_THREAD);
    const double processBefore = cpuSeconds (RUSAGE_SELF);
    const auto start = Clock::now();
    refresher.startTimer (1000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5000);
    refresher.stopTimer();
    const double wall = std::chrono::duration<double> (Clock::now() - start).count();
    const double thread = cpuSeconds (RUSAGE_THREAD) - threadBefore;
    const double process = cpuSeconds (RUSAGE_SELF) - processBefore;
    audio.report ("beside the shown list");
    std::printf ("  %-44s %8.1f %%\n", "message thread CPU", 100.0 * thread / wall);
    std::printf ("  %-44s %8.1f %%\n", "process CPU (all threads)", 100.0 * process / wall);
    std::printf ("  (jitter-buffer meter timer %s)\n", list.isTimerRunning (PeersContainerView::meterTimerId) ? "running" : "not running");
    window.removeChildComponent (&list);
}
} // namespace

/** Never called: set, it makes the process count as a standalone application, so that the
    framework sets X11 up as the application and the window tests have it (thread support, and
    X error handlers that ignore what a display without a window manager reports). */
juce::JUCEApplicationBase* noApplication() { return nullptr; }

int main()
{
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI framework;
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.dir.getChildFile ("peers"));
    engine->setRateAndBufferSizeDetails (48000.0, 128);
    engine->prepareToPlay (48000.0, 128);
    for (int i = 0; i < peerCount; ++i)
        addPeer (*engine, 42300 + i);

    timeList (*engine);
    refreshBesideAudio (*engine);
    shownList (*engine);
    return 0;
}
