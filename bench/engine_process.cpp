// Engine audio-callback benchmark: VelorinAudioProcessor::processBlock of one engine (the
// measured one) in a group with 0, 1, 4, 8 and 16 remote peers, at 48 kHz with blocks of 128
// and 256 samples, with 1 and 4 channel groups per input and per peer, every effect off and
// every effect on. Reports:
//   Time           mean time of one processBlock call (manual timing: the call only)
//   load           mean time per block over the block's period (1 = the whole period)
//   cpu_load       mean processor time of the thread per block over the period: the load
//                  without the time the thread waited for a core (the machine is busy with
//                  the peers too)
//   peak_load      the slowest block of the run over the period
//   late_blocks    blocks of the run that took longer than their period
//   allocs/block   heap allocations of the audio thread inside processBlock, after warm-up
//                  (must be 0)
//   peer_kbps      mean received stream rate per peer during the run, the proof that the
//                  peers' streams carry audio (16-bit PCM stereo: about 1540 kbit/s of audio
//                  plus the packets' headers)
//   peers_rx       peers whose stream delivered data during the run
//   silent_blocks  blocks whose peers were left silent because the core lock was taken
//   goal_allocs    0, the goal for allocs/block
//   goal_cpu_load, goal_late_blocks   the goals of 16 peers, 4 groups, every effect on, at 128
//                  (a quiet machine): cpu_load at most 0.25 and no late block
//
// How it runs: one connection server on 127.0.0.1 and, per block size and peer count, the
// measured engine plus the peer engines in this process join one group (ports chosen by the
// system, HOME and the support folders in a fresh temporary folder). Each peer engine runs
// processBlock on its own thread at the real block rate with two sines on its stereo input and
// sends stereo 16-bit PCM; the peers listen only to the measured engine, not to each other,
// so the machine's load stays on the measured engine's streams. The benchmark thread is the
// measured engine's audio thread: it calls processBlock paced at the real block rate
// (sleeping to the next period outside the timed call), so its jitter buffers and the send
// thread behave as in use. A JUCE message thread of its own runs the engines' timers and
// takes every control call. Each configuration is set, then warmed up for 1.5 s (a fresh
// group first waits for every peer to send and receive and runs 2 s more) and measured over
// 2 s of blocks. "Every effect on": on each input row compressor, expander, limiter, EQ,
// monitoring delay and both reverb sends; on each peer group compressor, expander, EQ and the
// reverb send; the main reverb (plate) and the metronome, sent too. "Off": all of these off.
// "4 groups": four mono input rows on inputs 0, 1, 0, 1 and four mono groups per peer on the
// stream's channels 0, 1, 0, 1; "1 group": one stereo row and one stereo group per peer.
//
// The audio thread here runs at normal priority, as do the peers on the same machine: the
// figures are upper bounds for a real-time thread on an idle machine.
//
// Run by hand: ./build/bench/engine_process   (about three minutes)
#include "VelorinPluginProcessor.h"
#include "EngineNetworkTestSupport.h"

#include "BenchMessageThread.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

//==============================================================================
// Allocation counting: the global allocation functions of this program count the calls made
// by the benchmark thread while it is inside the measured engine's processBlock.
#include "allocation_hooks.h"

namespace
{
using P = VelorinAudioProcessor;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr double measuredSeconds = 2.0;
constexpr double warmupSeconds = 1.5;
constexpr double groupWarmupSeconds = 2.0;

//==============================================================================
BenchMessageThread messages;

engine_net::TestServer server;   // on a system-chosen port of 127.0.0.1
juce::File home;

/** The processor time this thread has used, in seconds, from the thread's processor-time
    clock (the record type is the one clock_gettime takes). */
template <typename Record>
double processorSeconds (int (*read) (clockid_t, Record*))
{
    Record t {};
    read (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double threadSeconds()
{
    return processorSeconds (&::clock_gettime);
}

/** Two sines on the first two channels of the buffer, the rest silent. */
void fillInput (juce::AudioBuffer<float>& buffer, int n, double& phase, double frequency)
{
    buffer.clear();
    const double increment = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    for (int i = 0; i < n; ++i)
    {
        buffer.setSample (0, i, 0.3f * (float) std::sin (phase));
        if (buffer.getNumChannels() > 1)
            buffer.setSample (1, i, 0.3f * (float) std::sin (1.5 * phase));
        phase += increment;
    }
}

/** Drives a peer engine's processBlock on its own thread at the real block rate. */
struct PeerAudio
{
    PeerAudio (P& e, int block, double frequency) : engine (e)
    {
        thread = std::thread ([this, block, frequency] {
            juce::AudioBuffer<float> buffer (juce::jmax (engine.getTotalNumInputChannels(), engine.getTotalNumOutputChannels()), block);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (block / sampleRate));
            auto next = Clock::now();
            while (! stop.load())
            {
                fillInput (buffer, block, phase, frequency);
                engine.processBlock (buffer, midi);
                next += period;
                std::this_thread::sleep_until (next);
            }
        });
    }
    ~PeerAudio()
    {
        stop = true;
        thread.join();
    }
    P& engine;
    std::atomic<bool> stop { false };
    std::thread thread;
};

//==============================================================================
/** The measured engine and its peers, joined in one group, for one block size and peer count. */
struct Session
{
    int block = 0;
    int peers = 0;
    juce::String group, measuredUser;
    std::unique_ptr<P> measured;
    std::vector<std::unique_ptr<P>> others;
    std::vector<std::unique_ptr<PeerAudio>> audio;

    // The measured engine's audio thread: this thread.
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double phase = 0.0;
    Clock::duration period {};
    Clock::time_point next;

    /** An engine as the application runs it, prepared for the block size: stereo 16-bit PCM
        send, a fixed 20 ms jitter buffer, the dry signal in the output. */
    std::unique_ptr<P> makePlayer (const juce::String& name) const
    {
        P::ConstructionOptions options;
        options.deliverable = P::Deliverable::application;
        options.supportDirectory = home.getChildFile (name);
        auto e = std::make_unique<P> (options);
        e->setRateAndBufferSizeDetails (sampleRate, block);
        e->prepareToPlay (sampleRate, block);
        for (int i = 0; i < e->getNumberAudioCodecFormats(); ++i)
        {
            const auto f = e->getAudioCodecFormatInfo (i);
            if (f.codec == P::AudioCodecFormatInfo::CodecPCM && f.bitDepth == 2)
            {
                e->setDefaultAudioCodecFormat (i);
                break;
            }
        }
        setParam (*e, P::paramSendChannels, 2.0f);
        setParam (*e, P::paramDefaultNetbufMs, 0.020f);
        setParam (*e, P::paramDry, 1.0f);
        e->setDefaultAutoNetbufMode (0);
        return e;
    }

    struct BlockTime { double wall, processor; };

    /** One block of the measured engine: the seconds processBlock took, on the clock and in
        processor time. With count set, the allocations inside the call are counted. */
    BlockTime runBlock (bool count)
    {
        fillInput (buffer, block, phase, 440.0);
        const double cpuStart = threadSeconds();
        const auto start = Clock::now();
        alloc_hooks::countingThisThread = count;
        measured->processBlock (buffer, midi);
        alloc_hooks::countingThisThread = false;
        const auto end = Clock::now();
        const double cpuEnd = threadSeconds();
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[block - 1]);
        next += period;
        if (next < end - 8 * period)   // far behind (a long control call): start pacing afresh
            next = end;
        std::this_thread::sleep_until (next);
        return { std::chrono::duration<double> (end - start).count(), cpuEnd - cpuStart };
    }

    /** Runs the measured engine's blocks until the condition holds or the time is up. */
    bool runUntil (const std::function<bool()>& condition, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
        while (Clock::now() < end)
        {
            if (condition())
                return true;
            for (int i = 0; i < 8; ++i)
                runBlock (false);
        }
        return condition();
    }

    void runFor (double seconds)
    {
        runUntil ([] { return false; }, seconds);
    }

    /** Every peer known to the measured engine, sending to it and receiving from it. */
    bool allPeersActive()
    {
        return whatIsMissing().empty();
    }

    /** What keeps the peers from all sending and receiving, for a message; empty when nothing. */
    std::string whatIsMissing()
    {
        const int known = measured->getNumberRemotePeers();
        if (known != peers)
            return std::to_string (known) + " of " + std::to_string (peers) + " peers known";
        int receiving = 0, sending = 0;
        for (int k = 0; k < peers; ++k)
        {
            receiving += measured->getRemotePeerRecvActive (k) ? 1 : 0;
            sending += measured->getRemotePeerSendActive (k) ? 1 : 0;
        }
        if (receiving == peers && sending == peers)
            return {};
        return std::to_string (receiving) + " of " + std::to_string (peers) + " peers received, "
             + std::to_string (sending) + " sent to";
    }

    /** Makes the engines, starts the peers' audio, connects and joins. Empty on success. */
    std::string open (int blockSize, int peerCount, int serial)
    {
        block = blockSize;
        peers = peerCount;
        group = "bench" + juce::String (serial);
        measuredUser = "measured" + juce::String (serial);
        period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (block / sampleRate));

        messages.call ([&] {
            measured = makePlayer (measuredUser);
            for (int i = 0; i < peers; ++i)
                others.push_back (makePlayer ("peer" + juce::String (serial) + "-" + juce::String (i)));
        });
        buffer.setSize (juce::jmax (measured->getTotalNumInputChannels(), measured->getTotalNumOutputChannels()), block);
        for (int i = 0; i < peers; ++i)
            audio.push_back (std::make_unique<PeerAudio> (*others[(size_t) i], block, 330.0 + 55.0 * i));
        next = Clock::now();

        bool connecting = true;
        messages.call ([&] {
            connecting = measured->connectToServer ("127.0.0.1", server.port, measuredUser, "pw");
            for (int i = 0; i < peers; ++i)
                connecting = others[(size_t) i]->connectToServer ("127.0.0.1", server.port,
                                                                  "peer" + juce::String (i) + "-" + juce::String (serial), "pw")
                          && connecting;
        });
        if (! connecting)
            return "connectToServer failed";
        auto everyone = [this] (const std::function<bool (P&)>& fn) {
            if (! fn (*measured))
                return false;
            for (auto& e : others)
                if (! fn (*e))
                    return false;
            return true;
        };
        if (! runUntil ([&] { return everyone ([] (P& e) { return e.isConnectedToServer(); }); }, 10.0))
            return "not every engine connected to the server";

        messages.call ([&] {
            measured->joinServerGroup (group, "gp", false);
            for (auto& e : others)
                e->joinServerGroup (group, "gp", false);
        });
        // Every engine sees every other one under its user name (a peer can be known by its
        // stream before the server names it).
        auto seesEveryoneByName = [this] (P& e) {
            if (e.getNumberRemotePeers() != peers)
                return false;
            for (int k = 0; k < peers; ++k)
                if (e.getRemotePeerUserName (k).isEmpty())
                    return false;
            return true;
        };
        if (! runUntil ([&] { return everyone (seesEveryoneByName); }, 30.0))
            return "not every engine sees every other one by name";

        // The peers listen to the measured engine only.
        messages.call ([&] {
            for (auto& e : others)
                for (int k = 0; k < e->getNumberRemotePeers(); ++k)
                    if (e->getRemotePeerUserName (k) != measuredUser)
                        e->setRemotePeerRecvAllow (k, false);
        });
        if (! runUntil ([this] { return allPeersActive(); }, 15.0))
        {
            // A stream that did not start: each peer invites the measured engine's again.
            messages.call ([&] {
                for (auto& e : others)
                    for (int k = 0; k < e->getNumberRemotePeers(); ++k)
                        if (e->getRemotePeerUserName (k) == measuredUser)
                            e->setRemotePeerRecvActive (k, true);
            });
            if (! runUntil ([this] { return allPeersActive(); }, 15.0))
                return "after joining: " + whatIsMissing();
        }
        runFor (groupWarmupSeconds);
        return {};
    }

    void close()
    {
        audio.clear();
        messages.call ([&] {
            if (measured != nullptr)
                measured->disconnectFromServer();
            for (auto& e : others)
                e->disconnectFromServer();
            others.clear();
            measured.reset();
        });
    }

    /** The measured engine's rows, its peers' groups and every effect, as a view sets them. */
    void configure (int groups, bool effects)
    {
        messages.call ([&] {
            P& e = *measured;
            TeskAudio::CompressorParams dynamics;
            dynamics.enabled = effects;
            TeskAudio::ParametricEqParams eq;
            eq.enabled = effects;
            eq.para1Gain = 6.0f;
            const float send = effects ? 0.5f : 0.0f;

            e.setInputGroupCount (1);
            e.setInputGroupChannelStartAndCount (0, 0, groups == 1 ? 2 : 1);
            for (int i = 1; i < groups; ++i)
            {
                e.insertInputChannelGroup (i, i % 2, 1);
                e.setInputGroupCount (i + 1);
            }
            for (int i = 0; i < groups; ++i)
            {
                auto compressor = dynamics, expander = dynamics, limiter = dynamics;
                e.setInputGroupCompressorParams (i, compressor);
                e.setInputGroupExpanderParams (i, expander);
                e.setInputGroupLimiterParams (i, limiter);
                e.setInputGroupEqParams (i, eq);
                e.setInputGroupMonitorDelayParams (i, { effects, 5.0f });
                e.setInputGroupReverbSend (i, send);
                e.setInputGroupMonReverbSend (i, send);
            }
            setParam (e, P::paramMainReverbEnabled, effects ? 1.0f : 0.0f);
            setParam (e, P::paramMetEnabled, effects ? 1.0f : 0.0f);
            setParam (e, P::paramSendMetAudio, effects ? 1.0f : 0.0f);

            for (int k = 0; k < e.getNumberRemotePeers(); ++k)
            {
                e.setRemotePeerChannelGroupCount (k, groups);
                for (int g = 0; g < groups; ++g)
                {
                    e.setRemotePeerChannelGroupStartAndCount (k, g, groups == 1 ? 0 : g % 2, groups == 1 ? 2 : 1);
                    e.setRemotePeerChannelGroupDestStartAndCount (k, g, 0, 2);
                    e.setRemotePeerChannelGroupCompressorParams (k, g, dynamics);
                    e.setRemotePeerChannelGroupExpanderParams (k, g, dynamics);
                    e.setRemotePeerChannelGroupEqParams (k, g, eq);
                    e.setRemotePeerChannelGroupMonReverbSend (k, g, send);
                }
            }
        });
    }

    /** Whether the rows and the peers' groups are still as configure left them. */
    bool layoutHolds (int groups)
    {
        if (measured->getInputGroupCount() != groups)
            return false;
        for (int k = 0; k < peers; ++k)
            if (measured->getRemotePeerChannelGroupCount (k) != groups)
                return false;
        return true;
    }

    std::vector<juce::int64> receivedBytesPerPeer()
    {
        std::vector<juce::int64> bytes ((size_t) peers);
        for (int k = 0; k < peers; ++k)
            bytes[(size_t) k] = measured->getRemotePeerRecvBytes (k);
        return bytes;
    }
};

std::unique_ptr<Session> session;
int sessions = 0;

/** The session for the block size and peer count, made afresh when another one is open. */
Session* sessionFor (int block, int peers, std::string& error)
{
    if (session != nullptr && session->block == block && session->peers == peers)
        return session.get();
    if (session != nullptr)
    {
        session->close();
        session.reset();
    }
    auto s = std::make_unique<Session>();
    error = s->open (block, peers, ++sessions);
    session = std::move (s);
    if (! error.empty())
    {
        session->close();
        session.reset();
        return nullptr;
    }
    return session.get();
}

void processBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const int peers = (int) state.range (1);
    const int groups = (int) state.range (2);
    const bool effects = state.range (3) != 0;

    std::string error;
    Session* s = sessionFor (block, peers, error);
    if (s == nullptr)
    {
        state.SkipWithError (error.c_str());
        for (auto _ : state) {}
        return;
    }
    // A layout a peer sends after its stream (re)starts replaces ours: set it again then.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        s->configure (groups, effects);
        s->runFor (warmupSeconds);
        if (s->layoutHolds (groups))
            break;
    }
    // A stream that paused (a stopped state on the way) comes back with its next packet.
    s->runUntil ([s] { return s->allPeersActive(); }, 10.0);
    if (const auto missing = s->whatIsMissing(); ! missing.empty() || ! s->layoutHolds (groups))
    {
        const auto message = "after warm-up: " + (missing.empty() ? std::string ("the layout changed") : missing);
        state.SkipWithError (message.c_str());
        for (auto _ : state) {}
        return;
    }

    const auto silentBefore = s->measured->getPeerBlocksLeftSilent();
    const auto bytesBefore = s->receivedBytesPerPeer();
    alloc_hooks::allocations = 0;
    const double periodSeconds = block / sampleRate;
    double total = 0.0, processor = 0.0, slowest = 0.0;
    int late = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        const auto t = s->runBlock (true);
        state.SetIterationTime (t.wall);
        total += t.wall;
        processor += t.processor;
        slowest = std::max (slowest, t.wall);
        late += t.wall > periodSeconds ? 1 : 0;
    }
    const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();
    const auto allocations = alloc_hooks::allocations.load();

    const double blocks = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["load"] = total / blocks / periodSeconds;
    state.counters["cpu_load"] = processor / blocks / periodSeconds;
    state.counters["peak_load"] = slowest / periodSeconds;
    state.counters["late_blocks"] = late;
    state.counters["allocs/block"] = (double) allocations / blocks;
    const auto bytesAfter = s->receivedBytesPerPeer();
    juce::int64 received = 0;
    int delivering = 0;
    for (size_t k = 0; k < bytesAfter.size(); ++k)
    {
        received += bytesAfter[k] - bytesBefore[k];
        delivering += bytesAfter[k] > bytesBefore[k] ? 1 : 0;
    }
    state.counters["peer_kbps"] = peers > 0 ? 8.0e-3 * (double) received / elapsed / peers : 0.0;
    state.counters["peers_rx"] = delivering;
    state.counters["silent_blocks"] = (double) (s->measured->getPeerBlocksLeftSilent() - silentBefore);
    state.counters["goal_allocs"] = 0.0;
    if (block == 128 && peers == 16 && groups == 4 && effects)
    {
        state.counters["goal_cpu_load"] = 0.25;
        state.counters["goal_late_blocks"] = 0.0;
    }
    if (! s->layoutHolds (groups))
        state.SkipWithError ("the layout changed during the run");
}
} // namespace

// The library's usual main (arguments, the registered runs, the report) under another name:
// the program's main below wraps it in the set-up and clean-up of the engines' surroundings.
#define main runBenchmarks
BENCHMARK_MAIN();
#undef main

int main (int argc, char** argv)
{
    // HOME (and with it the support folders and the global state) in a fresh folder.
    char pattern[] = "/tmp/quorvane-bench-home-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
    {
        std::fprintf (stderr, "mkdtemp failed\n");
        return 1;
    }
    setenv ("HOME", pattern, 1);
    home = juce::File (juce::String (pattern));
    messages.start();
    if (! server.start())
    {
        std::fprintf (stderr, "the connection server did not start\n");
        messages.stop();
        return 1;
    }

    for (int block : { 128, 256 })
    {
        // In this order the configurations of one peer count follow each other and share
        // their engines.
        auto* b = benchmark::RegisterBenchmark ("processBlock", processBlock);
        b->ArgNames ({ "block", "peers", "groups", "fx" });
        for (int peers : { 0, 1, 4, 8, 16 })
            for (int groups : { 1, 4 })
                for (int fx : { 0, 1 })
                    b->Args ({ block, peers, groups, fx });
        b->Iterations ((benchmark::IterationCount) (measuredSeconds * sampleRate / block))
            ->UseManualTime()
            ->Unit (benchmark::kMicrosecond);
    }
    const int result = runBenchmarks (argc, argv);

    if (session != nullptr)
    {
        session->close();
        session.reset();
    }
    server.stop();
    messages.stop();
    home.deleteRecursively();
    return result;
}
