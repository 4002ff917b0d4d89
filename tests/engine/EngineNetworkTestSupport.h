// Helpers of the engine tests that use the network: a message-loop wait, a plain UDP socket,
// a recorder of the engine's listener calls, a connection server on its own thread and an
// audio thread that drives an engine's processBlock at the real block rate.
#pragma once

#include "EngineTestSupport.h"
#include "sanitizer_build.h"
#include "iserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace engine_net
{
using Clock = std::chrono::steady_clock;

using ::pumpUntil;

/** A plain UDP socket on 127.0.0.1 with a system-chosen port. */
struct RawUdp
{
    RawUdp()
    {
        fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a));
        socklen_t len = sizeof (a);
        ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &len);
        port = ntohs (a.sin_port);
    }
    ~RawUdp() { ::close (fd); }
    void sendTo (int toPort, const std::vector<char>& bytes) const
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        to.sin_port = htons ((uint16_t) toPort);
        ::sendto (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*> (&to), sizeof (to));
    }
    int fd = -1;
    int port = 0;
};

/** An OSC message without arguments: the address padded to four bytes and ",". */
inline std::vector<char> osc (const std::string& address)
{
    std::vector<char> b (address.begin(), address.end());
    do b.push_back (0); while (b.size() % 4 != 0);
    for (char c : { ',', '\0', '\0', '\0' })
        b.push_back (c);
    return b;
}

/** A port that was free a moment ago. */
inline int freeUdpPort()
{
    RawUdp s;
    return s.port;
}

/** Records the listener callbacks in order, as text. */
struct Recorder : public VelorinAudioProcessor::ClientListener
{
    void add (const juce::String& s) { const std::lock_guard<std::mutex> l (mutex); events.add (s); }
    bool has (const juce::String& s) const { const std::lock_guard<std::mutex> l (mutex); return events.contains (s); }
    int count (const juce::String& s) const
    {
        const std::lock_guard<std::mutex> l (mutex);
        int n = 0;
        for (auto& e : events) n += e == s ? 1 : 0;
        return n;
    }
    int indexOf (const juce::String& s) const { const std::lock_guard<std::mutex> l (mutex); return events.indexOf (s); }
    juce::StringArray copy() const { const std::lock_guard<std::mutex> l (mutex); return events; }
    juce::String lastWith (const juce::String& prefix) const
    {
        const std::lock_guard<std::mutex> l (mutex);
        for (int i = events.size(); --i >= 0;)
            if (events[i].startsWith (prefix)) return events[i];
        return {};
    }

    void ovoClientConnected (VelorinAudioProcessor*, bool ok, const juce::String& m) override { add ("connected:" + juce::String ((int) ok) + (ok ? "" : ":" + m)); }
    void ovoClientDisconnected (VelorinAudioProcessor*, bool requested, const juce::String&) override { add ("disconnected:" + juce::String ((int) requested)); }
    void ovoClientGroupJoined (VelorinAudioProcessor*, bool ok, const juce::String& g, const juce::String& m) override { add ("joined:" + juce::String ((int) ok) + ":" + g + (ok ? "" : ":" + m)); }
    void ovoClientGroupLeft (VelorinAudioProcessor*, bool ok, const juce::String& g, const juce::String&) override { add ("left:" + juce::String ((int) ok) + ":" + g); }
    void ovoClientPeerJoined (VelorinAudioProcessor*, const juce::String& g, const juce::String& u) override { add ("peerjoined:" + g + ":" + u); }
    void ovoClientPeerLeft (VelorinAudioProcessor*, const juce::String& g, const juce::String& u) override { add ("peerleft:" + g + ":" + u); }
    void ovoClientPeerJoinBlocked (VelorinAudioProcessor*, const juce::String& g, const juce::String& u, const juce::String& address, int) override
    { add ("peerblocked:" + g + ":" + u + ":" + address); }
    void ovoClientPeerChangedState (VelorinAudioProcessor*, const juce::String& m) override { add ("state:" + m); }
    void peerBlockedInfoChanged (VelorinAudioProcessor*, const juce::String& u, bool blocked) override
    { add ("blockedinfo:" + u + ":" + juce::String ((int) blocked)); }

    mutable std::mutex mutex;
    juce::StringArray events;
};

/** An application engine prepared for audio at the rate and block size. */
inline std::unique_ptr<VelorinAudioProcessor> preparedEngine (const juce::File& supportDir, double rate = 48000.0,
                                                              int block = 256)
{
    auto p = makeEngine (Deliverable::application, supportDir);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

/** Runs every peer's streams of the engines at about the pace of real audio. */
struct StreamPump
{
    explicit StreamPump (std::vector<VelorinAudioProcessor*> e) : engines (std::move (e))
    {
        thread = std::thread ([this] {
            while (! stop.load())
            {
                for (auto* p : engines)
                    VelorinAudioProcessorTestAccess::runPeerStreams (*p, p->getCurrentSamplesPerBlock());
                std::this_thread::sleep_for (std::chrono::microseconds (2500));
            }
        });
    }
    ~StreamPump()
    {
        stop = true;
        thread.join();
    }
    std::vector<VelorinAudioProcessor*> engines;
    std::atomic<bool> stop { false };
    std::thread thread;
};

/** A connection server on a system-chosen port (then the same port again) on its own thread. */
struct TestServer
{
    ~TestServer() { stop(); }
    bool start (int p = 0)
    {
        ovo::net::server_settings settings;
        settings.bind_address = INADDR_LOOPBACK;
        server.reset (ovonet_server_new (p, settings));
        if (server == nullptr)
            return false;
        port = server->get_port();
        thread = std::thread ([this] { server->run(); });
        return true;
    }
    /** Starts on a port below the system's range for port-0 binds, for a test that stops the
        server and starts it again on its port: while it is down, a socket some other test
        (run in parallel) binds to port 0 could otherwise take that port. */
    bool startRestartable()
    {
        int low = 32768;
        std::ifstream ("/proc/sys/net/ipv4/ip_local_port_range") >> low;
        if (low <= 11000)
            return start();
        std::mt19937 random { std::random_device{}() };
        std::uniform_int_distribution<int> pick (low - 10000, low - 1);
        for (int attempt = 0; attempt < 50; ++attempt)
            if (start (pick (random)))
                return true;
        return start();
    }
    void stop()
    {
        if (server == nullptr)
            return;
        server->quit();
        thread.join();
        server.reset();
    }
    ovo::net::server_ptr server;
    std::thread thread;
    int port = 0;
};

/** Amplitude of the frequency in the signal at the sample rate (Goertzel over the whole span). */
inline double toneAmplitude (const std::vector<float>& x, double frequency, double rate)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt (std::max (0.0, power)) / (double) x.size();
}

/** Runs an engine's processBlock at the real block rate (48 kHz) with a sine on input 0, as an
    audio device would, and keeps the last seconds of output channels 0 and 1. Counts the blocks
    and notes any output sample that is not a finite number. */
struct AudioDriver
{
    static constexpr double rate = 48000.0;

    AudioDriver (VelorinAudioProcessor& e, double frequency, float amplitude, int block) : engine (e), blockSize (block)
    {
        thread = std::thread ([this, frequency, amplitude] {
            const int channels = juce::jmax (engine.getTotalNumInputChannels(), engine.getTotalNumOutputChannels());
            juce::AudioBuffer<float> buffer (channels, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const double step = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
            const auto period = std::chrono::duration<double> (blockSize / rate);
            auto next = std::chrono::steady_clock::now();
            while (! stop.load())
            {
                buffer.clear();
                for (int i = 0; i < blockSize; ++i)
                {
                    buffer.setSample (0, i, amplitude * (float) std::sin (phase));
                    phase += step;
                }
                engine.processBlock (buffer, midi);
                ++blocks;
                {
                    const std::lock_guard<std::mutex> l (mutex);
                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                        for (int i = 0; i < blockSize; ++i)
                            if (! std::isfinite (buffer.getSample (c, i)))
                                nonFinite = true;
                    for (int c = 0; c < 2 && c < buffer.getNumChannels(); ++c)
                    {
                        auto& out = output[c];
                        for (int i = 0; i < blockSize; ++i)
                            out.push_back (buffer.getSample (c, i));
                        const size_t keep = (size_t) rate * 4;
                        if (out.size() > 2 * keep)
                            out.erase (out.begin(), out.end() - (long) keep);
                    }
                }
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        });
    }
    ~AudioDriver()
    {
        stop = true;
        thread.join();
    }
    /** The last seconds of output channel 0 (or 1). */
    std::vector<float> last (double seconds, int channel = 0)
    {
        const std::lock_guard<std::mutex> l (mutex);
        const auto& out = output[channel == 1 ? 1 : 0];
        const size_t n = std::min (out.size(), (size_t) (seconds * rate));
        return std::vector<float> (out.end() - (long) n, out.end());
    }

    VelorinAudioProcessor& engine;
    const int blockSize;
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> nonFinite { false };
    std::mutex mutex;
    std::vector<float> output[2];
    std::thread thread;
};

} // namespace engine_net
