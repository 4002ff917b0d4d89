// e2e_server: a connection server on a loopback port of the system's choice, for the end-to-end
// test of headless applications (headless_e2e.sh beside this file).
//
// Prints "PORT <n>" on a line of standard output as soon as the server listens, then one line
// per server event (logins, logouts, group joins and leaves), and runs until SIGTERM or SIGINT
// arrives or its standard input closes: the driver keeps a pipe open on it, so the server ends
// with the driver even when the driver is killed. Exits 0 after such a stop, 1 when the server
// cannot be set up or waiting fails.
//
// Threads: the server thread (iserver::run); the main thread, which waits on a signal
// descriptor and standard input and drains the server's events every 50 ms.

#include "iserver.h"
#include "net_events.h"
#include "net_protocol.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

/** A name from the network made safe for one line of the log. */
std::string shown (const char* name)
{
    return name != nullptr ? ovo::net::protocol::printable (name) : std::string ("(none)");
}

/** Writes one line of standard output at once, so that the driver sees it while we run. */
void print_line (const std::string& line)
{
    std::fprintf (stdout, "%s\n", line.c_str());
    std::fflush (stdout);
}

/** Prints every event of one batch. The server's event thread (here: the main thread). */
int32_t print_events (void*, const ovo_event** events, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t type = events[i]->type;
        if (type == ovonet_server_event_user_login || type == ovonet_server_event_user_logout)
        {
            const auto* e = reinterpret_cast<const ovonet_server_user_event*> (events[i]);
            print_line (std::string (type == ovonet_server_event_user_login ? "login " : "logout ") + shown (e->user_name));
        }
        else if (type == ovonet_server_event_group_join || type == ovonet_server_event_group_leave)
        {
            const auto* e = reinterpret_cast<const ovonet_server_group_event*> (events[i]);
            print_line (std::string (type == ovonet_server_event_group_join ? "group join " : "group leave ")
                        + shown (e->group_name) + " " + shown (e->user_name));
        }
        else
        {
            print_line ("event " + std::to_string (type));
        }
    }
    return 1;
}

/** The server and its thread; stop() ends both. */
class e2e_server
{
public:
    e2e_server() = default;
    e2e_server (const e2e_server&) = delete;
    e2e_server& operator= (const e2e_server&) = delete;
    ~e2e_server() { stop(); }

    /** Listens on 127.0.0.1 with a port of the system's choice; false when that fails. */
    bool start()
    {
        ovo::net::server_settings settings;
        settings.bind_address = INADDR_LOOPBACK;
        int error = 0;
        server.reset (ovonet_server_new (0, settings, &error));
        if (server == nullptr)
        {
            std::fprintf (stderr, "e2e_server: no server: %s\n", std::strerror (error));
            return false;
        }
        thread = std::thread ([this] { server->run(); });
        return true;
    }

    int port() const { return server != nullptr ? server->get_port() : 0; }

    void drain_events()
    {
        if (server != nullptr)
            server->handle_events (&print_events, nullptr);
    }

    void stop()
    {
        if (server == nullptr)
            return;
        server->quit();
        if (thread.joinable())
            thread.join();
        drain_events();
        server.reset();
    }

private:
    ovo::net::server_ptr server;
    std::thread thread;
};

/** True when standard input has reached its end (or cannot be read, or is not open). */
bool input_closed (const pollfd& p)
{
    if ((p.revents & POLLNVAL) != 0)
        return true;
    if ((p.revents & POLLIN) != 0)
    {
        char buffer[256];
        const ssize_t n = ::read (STDIN_FILENO, buffer, sizeof (buffer));
        return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
    }
    return (p.revents & (POLLHUP | POLLERR)) != 0;
}

} // namespace

int main()
{
    ::signal (SIGPIPE, SIG_IGN);

    // Blocked before any thread starts, so that the signals reach only the descriptor.
    sigset_t stop_signals;
    sigemptyset (&stop_signals);
    sigaddset (&stop_signals, SIGTERM);
    sigaddset (&stop_signals, SIGINT);
    if (::pthread_sigmask (SIG_BLOCK, &stop_signals, nullptr) != 0)
    {
        std::fprintf (stderr, "e2e_server: cannot block the stop signals\n");
        return 1;
    }
    const int signal_fd = ::signalfd (-1, &stop_signals, SFD_CLOEXEC);
    if (signal_fd < 0)
    {
        std::fprintf (stderr, "e2e_server: no signal descriptor: %s\n", std::strerror (errno));
        return 1;
    }

    e2e_server server;
    if (! server.start())
        return 1;
    print_line ("PORT " + std::to_string (server.port()));

    std::string reason;
    bool failed = false;
    while (reason.empty())
    {
        pollfd fds[2] = { { signal_fd, POLLIN, 0 }, { STDIN_FILENO, POLLIN, 0 } };
        const int ready = ::poll (fds, 2, 50);
        if (ready < 0 && errno != EINTR)
        {
            reason = std::string ("poll failed: ") + std::strerror (errno);
            failed = true;
            break;
        }
        server.drain_events();
        if (ready <= 0)
            continue;
        if ((fds[0].revents & POLLIN) != 0)
        {
            signalfd_siginfo info;
            if (::read (signal_fd, &info, sizeof (info)) == ssize_t (sizeof (info)))
                reason = info.ssi_signo == SIGTERM ? "SIGTERM" : "SIGINT";
        }
        if (reason.empty() && input_closed (fds[1]))
            reason = "standard input closed";
    }

    server.stop();
    print_line ("stopped: " + reason);
    ::close (signal_fd);
    return failed ? 1 : 0;
}
