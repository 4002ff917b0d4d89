#pragma once
// ovo::net::iserver: the connection server as its owner sees it, and its C-style entry points.
//
// The owner creates a server with ovonet_server_new, starts one thread that calls run(), drains
// events with handle_events() on its own schedule, and at the end calls quit(), joins the
// thread and frees the server with ovonet_server_free (there is no virtual destructor; hold it
// in a server_ptr). run() is the server thread's loop; quit() may come from any thread;
// handle_events() from one consumer thread; the getters from any thread.

#include "ovo_stream.h"

#include <cstdint>
#include <memory>

namespace ovo::net {

/** Limits of a server; the defaults suit the application's built-in server. */
struct server_settings
{
    /** Open connections at most; a client beyond them is accepted and closed at once. */
    int32_t max_connections = 1024;
    /** Seconds a connection may stay without a successful login before it is closed;
        0 or less: no limit. */
    double login_timeout = 10.0;
    /** Groups one user may be in at once; a join beyond them is refused ("permission denied"). */
    int32_t max_groups_per_user = 64;
    /** IPv4 address to listen on, in host byte order; 0 = all interfaces. */
    uint32_t bind_address = 0;
};

class iserver
{
public:
    iserver(const iserver&) = delete;
    iserver& operator=(const iserver&) = delete;

    /** The server thread's loop; returns 1 after quit(). */
    virtual int32_t run() = 0;
    /** Makes run() return; any thread. Returns 0. */
    virtual int32_t quit() = 0;
    /** Always 0: owners drain with handle_events() on their own schedule. */
    virtual int32_t events_available() = 0;
    /** Hands every queued event to `fn` in one call (records typed as ovo_event, see
        net_events.h; valid only during the call) and destroys them. Returns their number.
        One consumer thread only. */
    virtual int32_t handle_events(ovo_eventhandler fn, void* user) = 0;
    /** Groups held, empty ones not yet purged included. Any thread. */
    virtual int32_t get_group_count() const = 0;
    /** Users held, closed ones not yet purged included. Any thread. */
    virtual int32_t get_user_count() const = 0;
    /** The port both sockets are bound to (the system's choice when created with port 0). */
    virtual int32_t get_port() const = 0;

protected:
    iserver() = default;
    ~iserver() = default;  // freed only through ovonet_server_free
};

/** Frees a server through ovonet_server_free. */
struct server_deleter
{
    void operator()(iserver* s) const;
};
using server_ptr = std::unique_ptr<iserver, server_deleter>;

} // namespace ovo::net

/** A server listening on TCP and UDP `port` (0: a port the system chooses, the same for both)
    on all IPv4 interfaces, or null when a socket could not be set up (the reason is on
    standard error; `*error`, when given, receives the errno value). */
ovo::net::iserver* ovonet_server_new(int port);
ovo::net::iserver* ovonet_server_new(int port, int* error);
ovo::net::iserver* ovonet_server_new(int port, const ovo::net::server_settings& settings, int* error = nullptr);

/** Closes the sockets and frees everything; run() must have returned. Null is ignored. */
void ovonet_server_free(ovo::net::iserver* server);
