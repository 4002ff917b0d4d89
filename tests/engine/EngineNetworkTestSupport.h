// Helpers of the engine tests that use the network: a message-loop wait, a plain UDP socket,
// a recorder of the engine's listener calls and a connection server on its own thread.
#pragma once

#include "EngineTestSupport.h"
#include "iserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine_net
{
using Clock = std::chrono::steady_clock;

/** Runs the message loop until the condition holds or the time is up. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (Clock::now() < end)
    {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return condition();
}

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

    mutable std::mutex mutex;
    juce::StringArray events;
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

} // namespace engine_net
