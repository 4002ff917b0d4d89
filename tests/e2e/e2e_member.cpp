// e2e_member: a connection client that joins a group on a connection server at 127.0.0.1 and
// waits until named members of that group have joined and confirmed their UDP paths to it,
// for the end-to-end test of headless applications (headless_e2e.sh beside this file).
//
//   e2e_member --port PORT --user NAME --group GROUP [--password TEXT] [--timeout SECONDS]
//              MEMBER...
//
// Prints one line per event it sees (logged in, group joined, a member announced, a member's
// UDP path confirmed, a member unreachable so far, a member gone, disconnected). Exits 0 once
// every MEMBER has confirmed its UDP path; 1 with a line naming what is missing when the time
// limit (default 60 s) passes first, or when the login or the join fails or the server ends
// the connection; 2 for a bad command line.
//
// Threads: the client thread (iclient::run); a receive thread (polls the UDP socket and hands
// the connection protocol's client and peer datagrams to the client); a send thread
// (iclient::send every 20 ms); the main thread, which drains the events every 5 ms and keeps
// the time limit.

#include "iclient.h"
#include "net_events.h"
#include "net_protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

void print_line (const std::string& line)
{
    std::fprintf (stdout, "%s\n", line.c_str());
    std::fflush (stdout);
}

/** A name from the network made safe for one line of output. */
std::string shown (const char* text)
{
    return text != nullptr ? ovo::net::protocol::printable (text) : std::string();
}

/** "ip:port" of an event's IPv4 address, or "" when it has none. */
std::string address_text (const void* address, int32_t length)
{
    if (address == nullptr || length < int32_t (sizeof (sockaddr_in)))
        return {};
    sockaddr_in a;
    std::memcpy (&a, address, sizeof (a));
    if (a.sin_family != AF_INET)
        return {};
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop (AF_INET, &a.sin_addr, ip, sizeof (ip));
    return std::string (ip) + ":" + std::to_string (ntohs (a.sin_port));
}

//==== command line ==============================================================================

struct options
{
    int port = 0;
    std::string user;
    std::string group;
    std::string password;
    double timeout_seconds = 60.0;
    std::vector<std::string> members;
};

const char* const usage =
    "usage: e2e_member --port PORT --user NAME --group GROUP [--password TEXT] [--timeout SECONDS] MEMBER...\n";

std::optional<long> whole_number (const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol (text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0')
        return std::nullopt;
    return value;
}

/** The options, or a message saying what is wrong with them. */
std::optional<options> parse_options (int argc, char** argv, std::string& error)
{
    options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool takes_value = arg == "--port" || arg == "--user" || arg == "--group" || arg == "--password"
                                 || arg == "--timeout";
        if (takes_value)
        {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            const std::string value = argv[++i];
            if (arg == "--port")
            {
                const auto n = whole_number (value);
                if (! n || *n < 1 || *n > 65535)
                {
                    error = "--port must be a number from 1 to 65535, not \"" + value + "\"";
                    return std::nullopt;
                }
                o.port = int (*n);
            }
            else if (arg == "--timeout")
            {
                const auto n = whole_number (value);
                if (! n || *n < 1 || *n > 3600)
                {
                    error = "--timeout must be a number of seconds from 1 to 3600, not \"" + value + "\"";
                    return std::nullopt;
                }
                o.timeout_seconds = double (*n);
            }
            else if (arg == "--user")
                o.user = value;
            else if (arg == "--group")
                o.group = value;
            else
                o.password = value;
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
        {
            o.members.push_back (arg);
        }
    }
    if (o.port == 0 || o.user.empty() || o.group.empty())
        error = "--port, --user and --group are required";
    else if (o.members.empty())
        error = "name at least one member to wait for";
    else if (o.user.size() > ovo::net::protocol::max_name_size || o.group.size() > ovo::net::protocol::max_name_size)
        error = "the user or group name is too long";
    for (size_t i = 0; error.empty() && i < o.members.size(); ++i)
    {
        if (o.members[i] == o.user)
            error = "the member list names this client's own user \"" + o.user + "\"";
        for (size_t j = 0; j < i && error.empty(); ++j)
            if (o.members[j] == o.members[i])
                error = "member \"" + o.members[i] + "\" is named twice";
    }
    if (! error.empty())
        return std::nullopt;
    return o;
}

//==== the client ================================================================================

/** One client driven as the application's engine drives it: its own UDP socket on 127.0.0.1,
    a receive thread, a send thread and the client thread; the owner drains the events. */
class e2e_member
{
public:
    e2e_member() = default;
    e2e_member (const e2e_member&) = delete;
    e2e_member& operator= (const e2e_member&) = delete;
    ~e2e_member() { stop(); }

    /** Makes the socket, the client and the threads; false (with a message) when that fails. */
    bool start()
    {
        udp = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (a);
        if (udp < 0 || ::bind (udp, reinterpret_cast<const sockaddr*> (&a), sizeof (a)) != 0
            || ::getsockname (udp, reinterpret_cast<sockaddr*> (&a), &length) != 0)
        {
            std::fprintf (stderr, "e2e_member: no UDP socket on 127.0.0.1: %s\n", std::strerror (errno));
            return false;
        }
        client.reset (ovonet_client_new (this, &e2e_member::send_datagram, ntohs (a.sin_port)));
        if (client == nullptr)
        {
            std::fprintf (stderr, "e2e_member: no client\n");
            return false;
        }
        threads.emplace_back ([this] { client->run(); });
        threads.emplace_back ([this] { receive_loop(); });
        threads.emplace_back ([this] {
            while (! stopping.load())
            {
                client->send();
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        });
        return true;
    }

    ovo::net::iclient& get() { return *client; }

    void stop()
    {
        if (client != nullptr)
        {
            client->disconnect();
            client->quit();
        }
        stopping.store (true);
        for (auto& t : threads)
            t.join();
        threads.clear();
        client.reset();
        if (udp >= 0)
            ::close (udp);
        udp = -1;
    }

private:
    /** The client's UDP output: only to 127.0.0.0/8, whatever address the server announced. */
    static int32_t send_datagram (void* user, const char* data, int32_t size, const sockaddr* address)
    {
        auto* self = static_cast<e2e_member*> (user);
        if (address == nullptr || address->sa_family != AF_INET || size < 0)
            return -1;
        sockaddr_in to;
        std::memcpy (&to, address, sizeof (to));
        if ((ntohl (to.sin_addr.s_addr) >> 24) != 127)
            return -1;
        return int32_t (::sendto (self->udp, data, size_t (size), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*> (&to),
                                  sizeof (to)));
    }

    void receive_loop()
    {
        while (! stopping.load())
        {
            pollfd p { udp, POLLIN, 0 };
            if (::poll (&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            sockaddr_in from;
            socklen_t length = sizeof (from);
            const ssize_t n = ::recvfrom (udp, buffer, sizeof (buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*> (&from),
                                          &length);
            if (n <= 0)
                continue;
            // As the engine routes them: only the connection protocol's client and peer
            // messages go to the client.
            const auto kind = ovo::net::protocol::classify (buffer, int32_t (n));
            if (kind == ovo::net::protocol::origin::to_client || kind == ovo::net::protocol::origin::to_peer)
                client->handle_message (buffer, int32_t (n), &from, int32_t (length));
        }
    }

    int udp = -1;
    ovo::net::client_ptr client;
    std::atomic<bool> stopping { false };
    std::vector<std::thread> threads;
};

//==== waiting for the members ===================================================================

/** What the events told so far; filled on the main thread by `handle`. */
struct progress
{
    enum class member_state { unseen, pending, unreachable, confirmed, gone };

    explicit progress (const options& o) : wanted (o)
    {
        for (const auto& m : o.members)
            members[m] = member_state::unseen;
    }

    static const char* name_of (member_state s)
    {
        switch (s)
        {
            case member_state::unseen:      return "never announced";
            case member_state::pending:     return "announced, UDP path not confirmed";
            case member_state::unreachable: return "unreachable so far";
            case member_state::confirmed:   return "confirmed";
            case member_state::gone:        return "left the group";
        }
        return "?";
    }

    bool all_confirmed() const
    {
        for (const auto& [name, state] : members)
            if (state != member_state::confirmed)
                return false;
        return true;
    }

    std::string missing() const
    {
        std::string out;
        for (const auto& [name, state] : members)
            if (state != member_state::confirmed)
                out += (out.empty() ? "" : ", ") + name + " (" + name_of (state) + ")";
        return out;
    }

    void member_event (member_state to, const ovonet_peer_event& e)
    {
        const std::string group = shown (e.group_name);
        const std::string user = shown (e.user_name);
        const std::string at = address_text (e.address, e.address_length);
        static const std::map<int32_t, const char*> words = {
            { ovonet_event_peer_pending, "member announced" },
            { ovonet_event_peer_join, "member UDP path confirmed" },
            { ovonet_event_peer_timeout, "member not reached in time (still listening)" },
            { ovonet_event_peer_leave, "member left" },
        };
        print_line (std::string (words.at (e.type)) + ": " + user + " in " + group + (at.empty() ? "" : " at " + at));
        if (group != wanted.group)
            return;
        const auto it = members.find (user);
        if (it == members.end())
            return;
        // A confirmed member that times out or is announced again stays confirmed: the client
        // reports a path once.
        if (it->second == member_state::confirmed && to != member_state::gone)
            return;
        it->second = to;
    }

    /** Handles one batch of events; the event thread (here: the main thread). */
    static int32_t handle (void* user, const ovo_event** events, int32_t count)
    {
        auto& self = *static_cast<progress*> (user);
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t type = events[i]->type;
            if (type == ovonet_event_connect || type == ovonet_event_disconnect)
            {
                const auto& e = *reinterpret_cast<const ovonet_event*> (events[i]);
                const std::string why = e.errormsg != nullptr ? shown (e.errormsg) : std::string ("no reason given");
                if (type == ovonet_event_connect && e.result == 1)
                {
                    print_line ("logged in as " + self.wanted.user + " at 127.0.0.1:" + std::to_string (self.wanted.port));
                    self.logged_in = true;
                }
                else if (type == ovonet_event_connect)
                    self.fail ("login failed: " + why);
                else
                    self.fail ("disconnected: " + why);
            }
            else if (type == ovonet_event_group_join)
            {
                const auto& e = *reinterpret_cast<const ovonet_group_event*> (events[i]);
                if (shown (e.group_name) != self.wanted.group)
                    continue;
                if (e.result == 1)
                {
                    print_line ("joined group " + self.wanted.group);
                    self.joined = true;
                }
                else
                    self.fail ("join of group " + self.wanted.group + " refused: "
                               + (e.errormsg != nullptr ? shown (e.errormsg) : std::string ("no reason given")));
            }
            else if (type == ovonet_event_peer_pending)
                self.member_event (member_state::pending, *reinterpret_cast<const ovonet_peer_event*> (events[i]));
            else if (type == ovonet_event_peer_join)
                self.member_event (member_state::confirmed, *reinterpret_cast<const ovonet_peer_event*> (events[i]));
            else if (type == ovonet_event_peer_timeout)
                self.member_event (member_state::unreachable, *reinterpret_cast<const ovonet_peer_event*> (events[i]));
            else if (type == ovonet_event_peer_leave)
                self.member_event (member_state::gone, *reinterpret_cast<const ovonet_peer_event*> (events[i]));
        }
        return 1;
    }

    void fail (const std::string& why)
    {
        if (failure.empty())
            failure = why;
    }

    const options& wanted;
    std::map<std::string, member_state> members;
    bool logged_in = false;
    bool joined = false;
    bool join_asked = false;
    std::string failure;
};

} // namespace

int main (int argc, char** argv)
{
    ::signal (SIGPIPE, SIG_IGN);

    std::string error;
    const auto o = parse_options (argc, argv, error);
    if (! o)
    {
        std::fprintf (stderr, "e2e_member: %s\n%s", error.c_str(), usage);
        return 2;
    }

    e2e_member member;
    if (! member.start())
        return 1;

    progress state (*o);
    const auto deadline = clock_type::now() + std::chrono::milliseconds (std::llround (o->timeout_seconds * 1000.0));
    if (member.get().connect ("127.0.0.1", o->port, o->user.c_str(), "") != 1)
    {
        std::fprintf (stderr, "e2e_member: the client refused to connect\n");
        return 1;
    }

    while (state.failure.empty() && ! (state.joined && state.all_confirmed()))
    {
        if (clock_type::now() >= deadline)
        {
            const std::string stage = ! state.logged_in ? "not logged in"
                                      : ! state.joined  ? "group " + o->group + " not joined"
                                                        : "waiting for " + state.missing();
            state.fail ("timed out after " + std::to_string (std::lround (o->timeout_seconds)) + " s: " + stage);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        member.get().handle_events (&progress::handle, &state);
        if (state.logged_in && ! state.join_asked)
        {
            state.join_asked = true;
            if (member.get().group_join (o->group.c_str(), o->password.c_str(), false) != 1)
                state.fail ("the client refused to join group " + o->group);
        }
    }

    member.stop();
    if (! state.failure.empty())
    {
        std::fprintf (stderr, "e2e_member: FAILED: %s\n", state.failure.c_str());
        return 1;
    }
    std::string names;
    for (const auto& m : o->members)
        names += " " + m;
    print_line ("all members confirmed:" + names);
    return 0;
}
