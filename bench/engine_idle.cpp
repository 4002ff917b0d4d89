// Engine idle benchmark: what one VelorinAudioProcessor (the plug-in's engine) costs in
// processor time while it has nothing to do, summed over its threads and per thread name,
// measured over 10 s in each case:
//   not connected, no audio        constructed and prepared, the host calls no processBlock
//   not connected, silent blocks   the host calls processBlock with silence at 48 kHz / 128
//   connected alone, no audio      logged in to a connection server on 127.0.0.1 and alone in
//                                  a group
//   connected alone, silent blocks the same with the host's silent blocks
// For each case it prints the engine's threads together (the host's audio thread, which runs
// processBlock, and the connection server's thread are the host's and the server's, shown on
// their own lines but not in the sum), in % of one core, with the goal beside it where there
// is one: at most 0.5 % while not connected. Below it each thread name with its % of one core
// and how often a second it was put on a core.
//
// Figures come from /proc/self/task/TID/schedstat (the nanoseconds each thread ran and the
// times it was put on a core), read at the start and at the end of each case; names are
// /proc/self/task/TID/comm (at most 15 characters: the engine's threads give the system short
// forms of their names, "VelorinSend", "VelorinRecv", ...). The program's main thread is the
// JUCE message thread ("Message" here): the engine's timers and handed-over work run there.
// While measuring it sleeps until a message comes, as a host's event loop does; the
// framework's own loops (MessageManager::runDispatchLoopUntil, and the message thread the
// framework's Linux VST3 client starts when the host lends it no run loop) instead look
// every millisecond, about 3 % of a core on their own, whatever the plug-in does. The last
// line of each case shows that loop for comparison.
//
// Run by hand: ./build/bench/engine_idle   (about 45 seconds)
#include "VelorinPluginProcessor.h"
#include "EngineNetworkTestSupport.h"
#include "unique_temp_folder.h"

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace
{
using P = VelorinAudioProcessor;
using Clock = std::chrono::steady_clock;

// Each case: a settling time, then the measured span; blocks at the drivers' 48 kHz.
constexpr double settleSeconds = 2.0, measuredSeconds = 10.0;
constexpr int blockSize = 128;
constexpr double goalNotConnectedPercent = 0.5;

const char* const audioThreadName = "host audio";
const char* const serverThreadName = "bench server";

/** One thread's processor time and how often it was put on a core, from /proc. */
struct ThreadTime
{
    std::string name;
    double seconds = 0.0;
    double slices = 0.0;
};

std::map<int, ThreadTime> readThreads()
{
    std::map<int, ThreadTime> result;
    for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const int tid = entry.getFileName().getIntValue();
        std::ifstream stat ((entry.getFullPathName() + "/schedstat").toStdString());
        std::ifstream comm ((entry.getFullPathName() + "/comm").toStdString());
        double runNs = 0.0, waitNs = 0.0, slices = 0.0;
        std::string name;
        if (! (stat >> runNs >> waitNs >> slices) || ! std::getline (comm, name))
            continue;   // the thread ended meanwhile
        result[tid] = { name, runNs * 1.0e-9, slices };
    }
    return result;
}

/** The program's threads grouped by name: % of one core and slices per second over a span. */
struct Usage
{
    struct Row { double percent = 0.0; double perSecond = 0.0; int threads = 0; };
    std::map<std::string, Row> byName;
};

Usage difference (const std::map<int, ThreadTime>& before, const std::map<int, ThreadTime>& after, double span)
{
    Usage u;
    for (const auto& [tid, now] : after)
    {
        const auto was = before.find (tid);
        const double seconds = now.seconds - (was != before.end() ? was->second.seconds : 0.0);
        const double slices = now.slices - (was != before.end() ? was->second.slices : 0.0);
        auto& row = u.byName[now.name];
        row.percent += 100.0 * seconds / span;
        row.perSecond += slices / span;
        ++row.threads;
    }
    return u;
}

/** The host's audio thread: the tests' driver with a silent input (amplitude 0) at the real
    block rate, its thread named for the tables. */
struct SilentHost
{
    explicit SilentHost (P& e) : driver (e, 440.0, 0.0f, blockSize)
    {
        pthread_setname_np (driver.thread.native_handle(), audioThreadName);
    }
    engine_net::AudioDriver driver;
};

/** A connection server on a system-chosen port of 127.0.0.1, on a thread named for it. */
struct NamedServer
{
    bool start()
    {
        ovo::net::server_settings settings;
        settings.bind_address = INADDR_LOOPBACK;
        server.reset (ovonet_server_new (0, settings));
        if (server == nullptr)
            return false;
        port = server->get_port();
        thread = std::thread ([this] {
            pthread_setname_np (pthread_self(), serverThreadName);
            server->run();
        });
        return true;
    }
    ~NamedServer()
    {
        if (server == nullptr)
            return;
        server->quit();
        thread.join();
    }
    ovo::net::server_ptr server;
    std::thread thread;
    int port = 0;
};

} // namespace

namespace juce
{
// The framework's Linux message dispatch (juce_linux_Messaging.cpp); false: sleeps until one
// message has been dispatched.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Runs the message loop for the time, asleep between messages. */
void pump (double seconds)
{
    std::atomic<bool> done { false };
    std::thread alarm ([&] {
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        juce::MessageManager::callAsync ([&] { done = true; });
    });
    while (! done.load())
        juce::dispatchNextMessageOnSystemQueue (false);
    alarm.join();
}

/** The message thread's cost over a second of the framework's own loop, which looks every
    millisecond. */
double frameworkLoopPercent()
{
    const auto before = readThreads();
    const auto start = Clock::now();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    const auto after = readThreads();
    const double span = std::chrono::duration<double> (Clock::now() - start).count();
    return difference (before, after, span).byName["Message"].percent;
}

/** Lets the engine settle, measures the span and prints the case. Returns the engine's sum. */
double measureCase (const char* title, const char* goal, double goalPercent)
{
    pump (settleSeconds);
    const auto before = readThreads();
    const auto start = Clock::now();
    pump (measuredSeconds);
    const auto after = readThreads();
    const double span = std::chrono::duration<double> (Clock::now() - start).count();
    const auto usage = difference (before, after, span);

    double engineSum = 0.0;
    for (const auto& [name, row] : usage.byName)
        if (name != audioThreadName && name != serverThreadName)
            engineSum += row.percent;

    std::printf ("\n%s: the engine's threads %.3f %% of one core", title, engineSum);
    if (goal != nullptr)
        std::printf (" (goal %s: %s)", goal, engineSum <= goalPercent ? "met" : "missed");
    std::printf ("\n  %-16s %8s %10s %8s\n", "thread", "% core", "runs/s", "threads");
    for (const auto& [name, row] : usage.byName)
    {
        const bool outside = name == audioThreadName || name == serverThreadName;
        std::printf ("  %-16s %8.3f %10.1f %8d%s\n", name.c_str(), row.percent, row.perSecond, row.threads,
                     outside ? "   (not the engine's: left out of the sum)" : "");
    }
    std::printf ("  (the message thread in the framework's own loop instead, over 1 s: %.3f %%)\n", frameworkLoopPercent());
    std::fflush (stdout);
    return engineSum;
}

std::unique_ptr<P> makePlugin (const juce::File& supportDir)
{
    P::ConstructionOptions options;
    options.deliverable = P::Deliverable::plugin;
    options.supportDirectory = supportDir;
    options.credentialStore = std::make_shared<InMemoryCredentialStore>();
    auto e = std::make_unique<P> (options);
    e->setRateAndBufferSizeDetails (engine_net::AudioDriver::rate, blockSize);
    e->prepareToPlay (engine_net::AudioDriver::rate, blockSize);
    return e;
}
} // namespace

int main()
{
    pthread_setname_np (pthread_self(), "Message");
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto home = makeUniqueTempFolder ("quorvane-engine-idle");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    std::printf ("Engine idle: %% of one core over %.0f s per case (after %.0f s to settle), 48 kHz, blocks of %d\n",
                 measuredSeconds, settleSeconds, blockSize);
    int failures = 0;
    {
        auto engine = makePlugin (home.getChildFile ("alone"));
        measureCase ("not connected, no audio", "<= 0.5 % not connected", goalNotConnectedPercent);
        {
            const SilentHost host (*engine);
            measureCase ("not connected, silent blocks", "<= 0.5 % not connected", goalNotConnectedPercent);
        }

        NamedServer server;
        if (! server.start())
        {
            std::printf ("no connection server could be started\n");
            ++failures;
        }
        else
        {
            engine_net::Recorder recorder;
            engine->addClientListener (&recorder);
            const bool joined = engine->connectToServer ("127.0.0.1", server.port, "idle", "pw")
                             && engine_net::pumpUntil ([&] { return recorder.has ("connected:1"); }, 10000)
                             && (engine->joinServerGroup ("idle-bench", "gp", false), true)
                             && engine_net::pumpUntil ([&] { return recorder.has ("joined:1:idle-bench"); }, 10000);
            if (! joined)
            {
                std::printf ("could not connect and join: %s\n", recorder.copy().joinIntoString (", ").toRawUTF8());
                ++failures;
            }
            else
            {
                measureCase ("connected alone, no audio", nullptr, 0.0);
                const SilentHost host (*engine);
                measureCase ("connected alone, silent blocks", nullptr, 0.0);
            }
            engine->disconnectFromServer();
            engine->removeClientListener (&recorder);
        }
        engine.reset();
    }
    home.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
