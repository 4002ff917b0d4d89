// TimeToAudioPair: two application engines with their default jitter-buffer settings, as a
// window's first join has them, each playing a tone of its own at the real block rate (48 kHz,
// 128 samples), that join one group through a connection server (or a relay in front of one)
// and note when each first hears the other.
//
// "Hears": the other's tone in a 50 ms window of output channel 0 within 3 dB of the level a
// peer at full level, centred, reaches there (the -4.5 dB pan law's centre gain on the tone's
// amplitude, as EnginesPlayTogether measures it). t = 0 is the moment the second of the two
// join requests has been handed to its engine (joinServerGroup returned), both engines having
// logged in before; a time is the first check of the message loop (every 10 ms) that finds
// the tone.
//
// Only the signal path is set as a test needs it (mono input row on input 0, mono send, no dry
// signal, so an engine's own tone is not in its output); the jitter buffer ("defnetbuf",
// its automation) and the send format stay as a new engine has them, and each engine has a
// fresh support folder, so no peer settings are remembered from an earlier run.
//
// Threads: everything on the message thread, but each engine's processBlock, which runs on an
// AudioDriver thread of its own. Used by tests/engine/TimeToAudioTest.cpp and
// bench/time_to_audio.cpp.
#pragma once

#include "EngineNetworkTestSupport.h"

#include <cmath>
#include <memory>
#include <optional>

class TimeToAudioPair
{
public:
    using P = VelorinAudioProcessor;
    using Clock = std::chrono::steady_clock;

    static constexpr int blockSize = 128;
    static constexpr double rate = engine_net::AudioDriver::rate;
    static constexpr double toneA = 440.0, toneB = 660.0;   // whole cycles in 50 ms: no leakage
    static constexpr float amplitude = 0.5f;
    static constexpr double windowSeconds = 0.05;
    static constexpr double toleranceDb = 3.0;

    /** The engines' support folders go under `home` (a fresh folder per pair). */
    explicit TimeToAudioPair (const juce::File& home)
        : engineA (makePlayer (home.getChildFile ("a"))), engineB (makePlayer (home.getChildFile ("b")))
    {
        engineA->addClientListener (&recorderA);
        engineB->addClientListener (&recorderB);
        driverA = std::make_unique<engine_net::AudioDriver> (*engineA, toneA, amplitude, blockSize);
        driverB = std::make_unique<engine_net::AudioDriver> (*engineB, toneB, amplitude, blockSize);
    }

    ~TimeToAudioPair()
    {
        driverA.reset();
        driverB.reset();
        engineA->removeClientListener (&recorderA);
        engineB->removeClientListener (&recorderB);
    }

    P& a() { return *engineA; }
    P& b() { return *engineB; }
    /** The UDP ports of the engines' sockets. */
    int udpPortA() const { return engineA->getUdpLocalPort(); }
    int udpPortB() const { return engineB->getUdpLocalPort(); }

    /** Both log in to the server at 127.0.0.1:port. False, with what happened in `why`, when
        they have not within the time (lengthened in sanitizer builds). */
    bool connect (int port, int timeoutMs, std::string& why)
    {
        const bool asked = engineA->connectToServer ("127.0.0.1", port, "alice", "pw-a")
                        && engineB->connectToServer ("127.0.0.1", port, "bob", "pw-b");
        if (asked && engine_net::pumpUntil ([&] { return recorderA.has ("connected:1") && recorderB.has ("connected:1"); }, timeoutMs))
            return true;
        why = "not connected: A " + recorderA.copy().joinIntoString (" ").toStdString() + " | B "
            + recorderB.copy().joinIntoString (" ").toStdString();
        return false;
    }

    /** Both ask to join group "g" back to back; t = 0 is now. */
    void join()
    {
        engineA->joinServerGroup ("g", "gp", false);
        engineB->joinServerGroup ("g", "gp", false);
        joinedAt = Clock::now();
    }

    double secondsSinceJoin() const { return std::chrono::duration<double> (Clock::now() - joinedAt).count(); }

    /** The level in dB of B's tone in A's last window, and of A's tone in B's. */
    double levelAtA() { return levelDb (*driverA, toneB); }
    double levelAtB() { return levelDb (*driverB, toneA); }
    static double expectedDb() { return toDb (amplitude * std::pow (10.0, -4.5 / 20.0)); }
    static bool atExpectedLevel (double db) { return std::abs (db - expectedDb()) <= toleranceDb; }

    /** Notes the first time each hears the other; call on every pass of the message loop. */
    void check()
    {
        const double t = secondsSinceJoin();
        if (! aHeardB && atExpectedLevel (levelAtA()))
            aHeardB = t;
        if (! bHeardA && atExpectedLevel (levelAtB()))
            bHeardA = t;
    }
    bool bothHeard() const { return aHeardB.has_value() && bHeardA.has_value(); }
    /** Runs the message loop, checking, until both have heard the other or the time since t = 0
        has passed `limitSeconds`. */
    bool waitUntilBothHeard (double limitSeconds)
    {
        while (! bothHeard() && secondsSinceJoin() < limitSeconds)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            check();
        }
        return bothHeard();
    }

    /** Each engine's view of its peer, for a failure message or a report. */
    std::string state()
    {
        auto one = [] (P& e, engine_net::Recorder& r) {
            juce::String s;
            s << "peers " << e.getNumberRemotePeers();
            if (e.getNumberRemotePeers() > 0)
                s << " active " << (int) e.getRemotePeerRecvActive (0) << " muted " << (int) e.getRemotePeerBufferResetMuted (0)
                  << " buffer " << e.getRemotePeerBufferTime (0) << " ms dropped " << (int) e.getRemotePeerPacketsDropped (0)
                  << " [" << VelorinAudioProcessorTestAccess::peerStreamState (e, 0) << "]";
            s << " events " << r.copy().joinIntoString (" ");
            return s;
        };
        return "A: " + one (*engineA, recorderA).toStdString() + " (level of B " + std::to_string (levelAtA()) + " dB)\nB: "
             + one (*engineB, recorderB).toStdString() + " (level of A " + std::to_string (levelAtB()) + " dB)";
    }

    std::optional<double> aHeardB, bHeardA;   // seconds after t = 0

private:
    static std::unique_ptr<P> makePlayer (const juce::File& supportDir)
    {
        auto e = makeEngine (Deliverable::application, supportDir);
        e->setRateAndBufferSizeDetails (rate, blockSize);
        e->prepareToPlay (rate, blockSize);
        e->setInputGroupChannelStartAndCount (0, 0, 1);
        setParam (*e, P::paramSendChannels, 1.0f);
        setParam (*e, P::paramDry, 0.0f);
        return e;
    }
    static double toDb (double v) { return 20.0 * std::log10 (std::max (v, 1e-9)); }
    static double levelDb (engine_net::AudioDriver& d, double tone)
    {
        return toDb (engine_net::toneAmplitude (d.last (windowSeconds), tone, rate));
    }

    std::unique_ptr<P> engineA, engineB;
    engine_net::Recorder recorderA, recorderB;
    std::unique_ptr<engine_net::AudioDriver> driverA, driverB;
    Clock::time_point joinedAt = Clock::now();
};
