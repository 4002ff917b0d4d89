// BenchMessageThread: a JUCE message thread of the benchmark's own, so that the engines' timers,
// handed-over work and the samples' notices run there while the benchmark's main thread is
// busy being an audio thread.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

class BenchMessageThread
{
public:
    void start()
    {
        thread = std::thread ([this] {
            const juce::ScopedJuceInitialiser_GUI initialiser;
            ready.signal();
            while (running.load())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        });
        ready.wait();
    }

    void stop()
    {
        running = false;
        thread.join();
    }

    /** Runs fn on the message thread and waits for it. */
    void call (const std::function<void()>& fn)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] {
            fn();
            done.signal();
        });
        done.wait();
    }

private:
    std::thread thread;
    std::atomic<bool> running { true };
    juce::WaitableEvent ready;
};
