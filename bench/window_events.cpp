// Main-window benchmark: what the window's queue of engine events costs either side.
//   append   the longest and the mean time an engine thread spends in one listener callback
//            (the append under the window's queue lock) while the message thread drains
//            bursts of 1000 events, copying the queue under the same lock
//   drain    the message thread's time per event handled, for two kinds: reports the window
//            acts on without touching a view (login results and errors: the queue alone), and
//            peer state changes (each rebuilds the peer rows and lays the window out again)
// Needs an X server (the look-and-feel opens the display): run under tests/host/with-xvfb.sh.
//
// Run by hand: tests/host/with-xvfb.sh build/bench/window_events   (a few seconds)
#include "VelorinPluginEditor.h"

#include "EngineTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using Editor = VelorinAudioProcessorEditor;

struct Figures
{
    double appendMaxUs = 0.0, appendMeanUs = 0.0, drainPerEventUs = 0.0;
    long events = 0;
};

int queued (Editor& window)
{
    const juce::ScopedLock hold (window.clientEventLock);
    return window.clientEvents.size();
}

/** An engine thread fires bursts of 1000 callbacks; the message thread drains them as they
    come, as the asynchronous update does; a new burst starts once the last one is handled. */
Figures measure (Editor& window, int bursts, const std::function<void (Editor&)>& callback)
{
    constexpr int burstSize = 1000;
    std::atomic<int> burstsFired { 0 };
    std::atomic<bool> finished { false };
    double appendMax = 0.0, appendSum = 0.0;

    std::thread engineThread ([&]
    {
        for (int b = 0; b < bursts; ++b)
        {
            // Wait for the window to be done with the last burst.
            while (burstsFired.load() > 0 && queued (window) > 0)
                std::this_thread::yield();
            for (int i = 0; i < burstSize; ++i)
            {
                const auto start = Clock::now();
                callback (window);
                const double us = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
                appendMax = std::max (appendMax, us);
                appendSum += us;
            }
            ++burstsFired;
        }
        finished = true;
    });

    double drainUs = 0.0;
    while (! finished.load() || queued (window) > 0)
    {
        if (queued (window) == 0)
        {
            std::this_thread::yield();
            continue;
        }
        const auto start = Clock::now();
        window.handleAsyncUpdate();
        drainUs += std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }
    engineThread.join();
    window.cancelPendingUpdate();

    Figures f;
    f.events = (long) bursts * burstSize;
    f.appendMaxUs = appendMax;
    f.appendMeanUs = appendSum / (double) f.events;
    f.drainPerEventUs = drainUs / (double) f.events;
    return f;
}

void print (const char* kind, const Figures& f)
{
    std::printf ("  %-28s append: longest %8.1f µs, mean %6.2f µs   drain: %8.2f µs per event (%ld events)\n", kind,
                 f.appendMaxUs, f.appendMeanUs, f.drainPerEventUs, f.events);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI framework;
    TempHome home;
    // The plug-in's window (this program runs no application object): no built-in server.
    auto engine = makeEngine (Deliverable::plugin, home.supportDir());
    auto window = std::make_unique<Editor> (*engine);
    window->setSize (800, 600);
    window->stopTimer (0);

    std::printf ("main window event queue (bursts of 1000 events from one engine thread)\n");
    print ("login results and errors", measure (*window, 20, [&] (Editor& w)
    {
        w.ovoClientLoginResult (engine.get(), true, "welcome");
    }));
    print ("peer state changes", measure (*window, 3, [&] (Editor& w)
    {
        w.ovoClientPeerChangedState (engine.get(), "state");
    }));

    window.reset();
    engine.reset();
    return 0;
}
