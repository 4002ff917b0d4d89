#pragma once
// ovo::net::iclient: the connection-server client as its owner sees it, its settings and its
// C-style entry points.
//
// The client logs in to a connection server over TCP, learns its public UDP address, joins
// and leaves groups, watches the public groups and opens a direct UDP path to every other
// member of its groups. It owns only its TCP socket: every UDP datagram goes out through the
// owner's send function (the owner's one UDP socket, which also carries the audio), and the
// owner hands it every datagram whose address begins "/ovo/client" or "/ovo/peer".
//
// Threads, as the owner drives it:
//   run()                 the client thread (its own thread; blocks only in poll)
//   send()                the owner's send thread, every few tens of milliseconds
//   handle_message()      the owner's receive thread
//   handle_events()       the owner's event thread (the one consumer of the event queue)
//   connect(), disconnect(), quit(), group_*()   any thread
// At the end: disconnect(), quit(), join the client thread, ovonet_client_free().
// Owner: whoever called ovonet_client_new, through a client_ptr. There is no virtual
// destructor: a client is destroyed only by ovonet_client_free.

#include "ovo_stream.h"

#include <cstdint>
#include <functional>
#include <memory>

#include <sys/socket.h>

struct addrinfo;

extern "C" {

/** Sends one UDP datagram of `size` bytes to `address` (an IPv4 socket address, sockaddr_in)
    through the owner's socket; returns the bytes sent or a negative value. Called on the
    send thread (pings, address requests). */
typedef int32_t (*ovonet_send_fn)(void* user, const char* data, int32_t size, const sockaddr* address);

} // extern "C"

namespace ovo::net {

/** A name lookup with getaddrinfo's arguments and results; a list it gives back is freed with
    freeaddrinfo. Called on the client's resolver thread, where it may block; it may still be
    running, and is still held, after its client has been freed. */
using name_lookup = std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** result)>;

/** Time limits of a client, in seconds; the defaults are the protocol's. Tests shorten them. */
struct client_settings
{
    /** Keep-alive period: TCP and UDP pings to the server, pings to confirmed members. */
    double ping_interval = 10.0;
    /** Period of the address requests and of the hole-punching pings. */
    double request_interval = 0.1;
    /** How long the client waits for the server's answer to its address requests. */
    double request_timeout = 5.0;
    /** How long the client tries to reach a member before it reports it as unreachable. */
    double peer_timeout = 5.0;
    /** How long the name lookup and the TCP connect may take together, from the start of the
        attempt; an attempt that reaches it ends with event 2 {0, "Connection timed out"}. */
    double connect_timeout = 5.0;
    /** How long the client waits for the server's answer to its login. */
    double login_timeout = 5.0;
    /** Member records kept at most (one per member and group); a server that announces more
        is not followed beyond this. */
    int32_t max_peers = 1024;
    /** How server names are looked up (addresses in numbers need no lookup); empty:
        getaddrinfo. Tests put in lookups that block or fail. */
    name_lookup lookup;
    /** Called after each event is queued, on the thread that queued it (the client, receive
        or send thread), so that an owner whose event thread sleeps can wake it. It must not
        block or call into the client. Empty: nothing is called. */
    std::function<void()> event_queued;
};

class iclient
{
public:
    iclient(const iclient&) = delete;
    iclient& operator=(const iclient&) = delete;

    /** The client thread's loop: TCP work, time limits and queued commands; returns 1 after
        quit(). */
    virtual int32_t run() = 0;
    /** Makes run() return; any thread. Returns 1. */
    virtual int32_t quit() = 0;

    /** Starts connecting and logging in to `host`:`port` as `user_name` (the password is sent
        only as its hash). 1 accepted (the outcome arrives as event 2, or event 3 when the
        attempt times out after the TCP connect); 0 refused: already connecting or connected,
        a missing host, or a name too long for the protocol. Any thread. */
    virtual int32_t connect(const char* host, int32_t port, const char* user_name, const char* password) = 0;
    /** While logged in: ends the connection (event 3, result 1) and returns 1. In any other
        state returns 0 and changes nothing; an attempt in progress goes on (and is named on
        standard error). Any thread. */
    virtual int32_t disconnect() = 0;
    /** 1 while neither connected nor trying to connect: send() has nothing to do until the
        next connect(). Any thread. */
    virtual int32_t idle() = 0;

    /** Asks to join `group` (answered by event 4). 1, also when the request had to be dropped
        because the command queue was full; 0 when the name is too long. Any thread. */
    virtual int32_t group_join(const char* group, const char* password, bool is_public) = 0;
    /** Asks to leave `group` (answered by event 5). As group_join. */
    virtual int32_t group_leave(const char* group) = 0;
    /** Starts or stops watching the public groups (events 6 and 7). Returns 1. */
    virtual int32_t group_watch_public(bool watch) = 0;

    /** One datagram from `address` (`length` bytes, IPv4 only). 1 when it came from the server
        and was handled as a server datagram; 0 otherwise (peer pings, strays, bad input).
        The owner's receive thread. */
    virtual int32_t handle_message(const char* data, int32_t size, const void* address, int32_t length) = 0;
    /** Periodic UDP work: address requests, pings to the server, hole punching and
        keep-alives to members. Returns 1. The owner's send thread. */
    virtual int32_t send() = 0;

    /** Always 1: handle_events() finds out itself whether there is anything. */
    virtual int32_t events_available() = 0;
    /** Hands every queued event to `fn` in one call (records typed as ovo_event, see
        net_events.h; valid only during the call) and destroys them. Returns their number.
        One consumer thread only. */
    virtual int32_t handle_events(ovo_eventhandler fn, void* user) = 0;

protected:
    iclient() = default;
    ~iclient() = default;  // freed only through ovonet_client_free
};

/** Frees a client through ovonet_client_free. */
struct client_deleter
{
    void operator()(iclient* c) const;
};
using client_ptr = std::unique_ptr<iclient, client_deleter>;

} // namespace ovo::net

/** A client whose UDP datagrams go out through `fn` (with `user`) from the owner's socket
    bound to `port`; null only when the wake pipe cannot be made (the reason is on standard
    error). The token is drawn here, once. */
ovo::net::iclient* ovonet_client_new(void* user, ovonet_send_fn fn, int32_t port);
ovo::net::iclient* ovonet_client_new(void* user, ovonet_send_fn fn, int32_t port,
                                     const ovo::net::client_settings& settings);

/** Closes the TCP connection without an event and frees everything; run() must have returned.
    Null is ignored. */
void ovonet_client_free(ovo::net::iclient* client);
