// Time to audio: how long after joining a group two members first hear each other, and whether
// their jitter buffers then hold, on a quiet loopback and behind a relay that makes it a
// network with loss, delay, jitter and reordering (tests/support/UdpImpairmentRelay.h).
//
// Each run: a connection server on 127.0.0.1, in the relay cases a UdpImpairmentRelay in front
// of it (the members are told the relay's port; every datagram between them crosses it, the
// server's own UDP is not impaired), and two application engines with their default
// jitter-buffer settings and fresh support folders, each playing a tone of its own at 48 kHz in
// blocks of 128 (tests/engine/TimeToAudioPair.h). Both log in; then both ask to join one group
// back to back, and t = 0 is the moment the second request has been handed over. From then on
// the message loop looks every 10 ms at the last 50 ms of each one's output: the other's tone
// within 3 dB of its full level there counts as heard. "both ways" is the later of the two
// times. A run that has not heard both within the limit (90 s) ends there. After both have
// heard, the engines play on for the hold time (20 s), and the last 10 s of it show whether the
// jitter buffers hold: each peer's buffer time at the end and whether it changed in those 10 s
// (getRemotePeerBufferTime), the peer's dropped packets a second over them
// (getRemotePeerPacketsDropped; its resets counted as new counts), whether it is still held
// muted at the end (getRemotePeerBufferResetMuted), and the share of the 10 ms looks in those
// 10 s that heard the tone at its level.
//
// Goals: first audio both ways <= 2 s after joining on a clean loopback (with and without the
// relay), <= 5 s under 5 % loss with 20 +- 5 ms jitter and 1 % reordering (the milder impaired
// cases are shown against that too), and then the buffer settled (unchanged over the last
// 10 s) with no steady drops (under one a second over the last 10 s).
//
// Run by hand:
//   ./build/bench/time_to_audio [--cases NAME,NAME,...] [--runs N] [--hold SECONDS] [--limit SECONDS]
// Cases: direct, relay, loss5, delay20, jitter20, loss5-jitter20, jitter20-reorder1,
// loss5-jitter20-reorder1 (all by default); 3 runs a case, run i with seed i; a 20 s hold; a
// 90 s limit. All cases, 3 runs, took 9 minutes here with first audio within seconds and 19
// with first audio after 10-70 s; e.g. `--cases direct,loss5-jitter20-reorder1 --runs 1 --hold 5`
// takes well under a minute.
#include "TimeToAudioPair.h"
#include "UdpImpairmentRelay.h"
#include "unique_temp_folder.h"

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Impairment = UdpImpairmentRelay::Impairment;

struct Case
{
    const char* name;
    bool throughRelay;
    Impairment impairment;   // loss %, delay ms, jitter +- ms, reordering %
    double goalSeconds;
    bool goalStated;         // a goal set for this case itself; otherwise that of the hardest case
};

const Case allCases[] = {
    { "direct", false, {}, 2.0, true },
    { "relay", true, {}, 2.0, true },
    { "loss5", true, { 5.0, 0.0, 0.0, 0.0 }, 5.0, false },
    { "delay20", true, { 0.0, 20.0, 0.0, 0.0 }, 5.0, false },
    { "jitter20", true, { 0.0, 20.0, 5.0, 0.0 }, 5.0, false },
    { "loss5-jitter20", true, { 5.0, 20.0, 5.0, 0.0 }, 5.0, false },
    { "jitter20-reorder1", true, { 0.0, 20.0, 5.0, 1.0 }, 5.0, false },
    { "loss5-jitter20-reorder1", true, { 5.0, 20.0, 5.0, 1.0 }, 5.0, true },
};

struct Options
{
    std::vector<const Case*> cases;
    int runs = 3;
    double holdSeconds = 20.0;
    double limitSeconds = 90.0;
};

/** What one member saw of its peer over the last 10 s of the hold. */
struct PeerHold
{
    float bufferMs = 0.0f;
    bool bufferChanged = false;
    double dropsPerSecond = 0.0;
    bool muted = true;
    double heardShare = 0.0;
};

struct Run
{
    std::optional<double> aHeardB, bHeardA;
    bool held = false;   // the hold phase ran
    PeerHold atA, atB;   // A's view of B, B's of A
    UdpImpairmentRelay::DirectionCounters relayTotals;
    std::string failure;

    std::optional<double> bothWays() const
    {
        if (! aHeardB || ! bHeardA)
            return std::nullopt;
        return std::max (*aHeardB, *bHeardA);
    }
};

/** Follows one engine's peer through the hold: the dropped count, with its resets. */
struct DropCounter
{
    long long last = 0, total = 0;
    void update (long long now)
    {
        total += now >= last ? now - last : now;   // a reset starts again from 0
        last = now;
    }
};

Run runOnce (const Case& c, int seed, const Options& options, const juce::File& home)
{
    Run run;
    engine_net::TestServer server;
    if (! server.start())
    {
        run.failure = "no connection server";
        return run;
    }
    std::unique_ptr<UdpImpairmentRelay> relay;
    int port = server.port;
    if (c.throughRelay)
    {
        UdpImpairmentRelay::Settings settings;
        settings.peers = c.impairment;
        settings.seed = (uint64_t) seed;
        relay = std::make_unique<UdpImpairmentRelay> (server.port, settings);
        if (! relay->isRunning())
        {
            run.failure = "no relay";
            return run;
        }
        port = relay->port();
    }

    TimeToAudioPair pair (home);
    if (relay != nullptr)
    {
        relay->addMember (pair.udpPortA());
        relay->addMember (pair.udpPortB());
    }
    // The engines' audio runs a moment before anything connects, as in the application.
    pumpMessages (300);
    if (! pair.connect (port, 10000, run.failure))
        return run;
    pair.join();
    const bool heard = pair.waitUntilBothHeard (options.limitSeconds);
    run.aHeardB = pair.aHeardB;
    run.bHeardA = pair.bHeardA;

    if (heard)
    {
        run.held = true;
        const double holdEnd = pair.secondsSinceJoin() + options.holdSeconds;
        const double windowStart = holdEnd - std::min (10.0, options.holdSeconds);
        DropCounter dropsA, dropsB;
        float bufferStartA = -1.0f, bufferStartB = -1.0f;
        long looks = 0, heardA = 0, heardB = 0;
        bool inWindow = false;
        while (pair.secondsSinceJoin() < holdEnd)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            auto& a = pair.a();
            auto& b = pair.b();
            if (a.getNumberRemotePeers() < 1 || b.getNumberRemotePeers() < 1)
            {
                run.failure = "a peer left during the hold";
                break;
            }
            dropsA.update (a.getRemotePeerPacketsDropped (0));
            dropsB.update (b.getRemotePeerPacketsDropped (0));
            if (! inWindow && pair.secondsSinceJoin() >= windowStart)
            {
                inWindow = true;
                dropsA.total = dropsB.total = 0;
                bufferStartA = a.getRemotePeerBufferTime (0);
                bufferStartB = b.getRemotePeerBufferTime (0);
            }
            if (inWindow)
            {
                ++looks;
                heardA += TimeToAudioPair::atExpectedLevel (pair.levelAtA()) ? 1 : 0;
                heardB += TimeToAudioPair::atExpectedLevel (pair.levelAtB()) ? 1 : 0;
                run.atA.bufferChanged = run.atA.bufferChanged || a.getRemotePeerBufferTime (0) != bufferStartA;
                run.atB.bufferChanged = run.atB.bufferChanged || b.getRemotePeerBufferTime (0) != bufferStartB;
            }
        }
        const double span = std::min (10.0, options.holdSeconds);
        auto finish = [&] (PeerHold& h, VelorinAudioProcessor& e, const DropCounter& d, long heardLooks) {
            if (e.getNumberRemotePeers() < 1)
                return;
            h.bufferMs = e.getRemotePeerBufferTime (0);
            h.dropsPerSecond = (double) d.total / span;
            h.muted = e.getRemotePeerBufferResetMuted (0);
            h.heardShare = looks > 0 ? (double) heardLooks / (double) looks : 0.0;
        };
        finish (run.atA, pair.a(), dropsA, heardA);
        finish (run.atB, pair.b(), dropsB, heardB);
    }
    else
    {
        run.failure = "not heard within the limit: " + pair.state();
    }
    if (relay != nullptr)
        run.relayTotals = relay->peerTotals();
    return run;
}

std::string seconds (std::optional<double> s)
{
    if (! s)
        return "none";
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", *s);
    return text;
}

bool holdsGoal (const PeerHold& h) { return ! h.bufferChanged && h.dropsPerSecond < 1.0 && ! h.muted; }

void printRun (const Case& c, int index, const Run& r)
{
    std::printf ("  %-24s run %d: A hears B %s s, B hears A %s s, both %s s", c.name, index, seconds (r.aHeardB).c_str(),
                 seconds (r.bHeardA).c_str(), seconds (r.bothWays()).c_str());
    if (r.held)
        for (const auto* h : { &r.atA, &r.atB })
            std::printf ("; %s buffer %.1f ms%s, %.1f drops/s, %s, heard %.0f %%", h == &r.atA ? "at A" : "at B",
                         (double) h->bufferMs, h->bufferChanged ? " (changed)" : "", h->dropsPerSecond,
                         h->muted ? "MUTED" : "not muted", 100.0 * h->heardShare);
    if (c.throughRelay)
        std::printf ("; relay: %ld passed, %ld lost, %ld reordered", r.relayTotals.passed, r.relayTotals.lost,
                     r.relayTotals.reordered);
    std::printf ("\n");
    if (! r.failure.empty())
        std::printf ("    %s\n", r.failure.c_str());
    std::fflush (stdout);
}

bool parseOptions (int argc, char** argv, Options& o)
{
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--cases" && hasValue)
        {
            std::string list = argv[++i];
            size_t start = 0;
            while (start <= list.size())
            {
                const size_t comma = std::min (list.find (',', start), list.size());
                if (comma > start)
                    names.push_back (list.substr (start, comma - start));
                start = comma + 1;
            }
        }
        else if (arg == "--runs" && hasValue)
            o.runs = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--hold" && hasValue)
            o.holdSeconds = std::max (1.0, std::atof (argv[++i]));
        else if (arg == "--limit" && hasValue)
            o.limitSeconds = std::max (1.0, std::atof (argv[++i]));
        else
        {
            std::fprintf (stderr, "usage: %s [--cases NAME,...] [--runs N] [--hold SECONDS] [--limit SECONDS]\ncases:", argv[0]);
            for (const auto& c : allCases)
                std::fprintf (stderr, " %s", c.name);
            std::fprintf (stderr, "\n");
            return false;
        }
    }
    for (const auto& c : allCases)
        if (names.empty() || std::find (names.begin(), names.end(), c.name) != names.end())
            o.cases.push_back (&c);
    for (const auto& n : names)
        if (std::none_of (std::begin (allCases), std::end (allCases), [&] (const Case& c) { return n == c.name; }))
        {
            std::fprintf (stderr, "unknown case %s\n", n.c_str());
            return false;
        }
    return true;
}

double loadAverage()
{
    double load = -1.0;
    if (FILE* f = std::fopen ("/proc/loadavg", "r"))
    {
        if (std::fscanf (f, "%lf", &load) != 1)
            load = -1.0;
        std::fclose (f);
    }
    return load;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parseOptions (argc, argv, options))
        return 2;
    pthread_setname_np (pthread_self(), "Message");
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto home = makeUniqueTempFolder ("quorvane-time-to-audio");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    std::printf ("Time to audio: two default-set engines (48 kHz, blocks of %d, tones %.0f and %.0f Hz), "
                 "%d run(s) a case, limit %.0f s, hold %.0f s; load average %.1f at the start\n",
                 TimeToAudioPair::blockSize, TimeToAudioPair::toneA, TimeToAudioPair::toneB, options.runs,
                 options.limitSeconds, options.holdSeconds, loadAverage());
    std::printf ("t = 0: both engines logged in, the second join request handed over; heard: the other's tone in "
                 "50 ms within %.0f dB of %.1f dB\n\n", TimeToAudioPair::toleranceDb, TimeToAudioPair::expectedDb());

    struct Row
    {
        const Case* c;
        std::vector<Run> runs;
    };
    std::vector<Row> rows;
    int serial = 0;
    for (const auto* c : options.cases)
    {
        Row row { c, {} };
        for (int i = 1; i <= options.runs; ++i)
        {
            const auto folder = home.getChildFile ("run-" + juce::String (++serial));
            row.runs.push_back (runOnce (*c, i, options, folder));
            printRun (*c, i, row.runs.back());
            folder.deleteRecursively();
        }
        rows.push_back (std::move (row));
    }

    std::printf ("\nload average %.1f at the end\n\n", loadAverage());
    // The hold's last 10 s, or all of a shorter hold.
    std::printf ("| case | relay impairment | first audio both ways, median / worst | goal | buffer at end (A/B), ms | "
                 "drops/s last %.0f s, worst | still muted | buffer settled, no steady drops |\n",
                 std::min (10.0, options.holdSeconds));
    std::printf ("|---|---|---|---|---|---|---|---|\n");
    bool allMet = true;
    for (const auto& row : rows)
    {
        std::vector<double> times;
        int unheard = 0, muted = 0, holding = 0, held = 0;
        double worstDrops = 0.0;
        std::string buffers;
        for (const auto& r : row.runs)
        {
            if (const auto t = r.bothWays())
                times.push_back (*t);
            else
                ++unheard;
            if (! r.held)
                continue;
            ++held;
            muted += (r.atA.muted ? 1 : 0) + (r.atB.muted ? 1 : 0);
            holding += holdsGoal (r.atA) && holdsGoal (r.atB) ? 1 : 0;
            worstDrops = std::max ({ worstDrops, r.atA.dropsPerSecond, r.atB.dropsPerSecond });
            char b[48];
            std::snprintf (b, sizeof (b), "%s%.0f/%.0f", buffers.empty() ? "" : ", ", (double) r.atA.bufferMs, (double) r.atB.bufferMs);
            buffers += b;
        }
        std::sort (times.begin(), times.end());
        // The median and the worst over all runs; a run that never heard both counts as the worst.
        std::vector<std::optional<double>> all (times.begin(), times.end());
        for (int i = 0; i < unheard; ++i)
            all.push_back (std::nullopt);
        const auto median = all.empty() ? std::optional<double>() : all[all.size() / 2];
        const auto worst = all.empty() ? std::optional<double>() : all.back();
        const bool timeMet = unheard == 0 && ! times.empty() && times.back() <= row.c->goalSeconds;
        const bool holdMet = held == (int) row.runs.size() && holding == held;
        allMet = allMet && timeMet && holdMet;
        char goal[32];
        std::snprintf (goal, sizeof (goal), "<= %.0f s%s: %s", row.c->goalSeconds, row.c->goalStated ? "" : "*",
                       timeMet ? "met" : "missed");
        std::printf ("| %s | %s | %s / %s s | %s | %s | %.1f | %d of %d | %s |\n", row.c->name,
                     row.c->throughRelay ? row.c->impairment.describe().c_str() : "no relay", seconds (median).c_str(),
                     seconds (worst).c_str(), goal, buffers.empty() ? "-" : buffers.c_str(), worstDrops, muted, 2 * held,
                     holdMet ? "met" : "missed");
    }
    std::printf ("\n* the goal of the hardest case (5 %% loss, 20 +- 5 ms, 1 %% reordering), which this one is milder than\n");
    std::printf ("goals %s\n", allMet ? "all met" : "not all met");
    home.deleteRecursively();
    return 0;
}
