#pragma once
// ovo::net::server: the rendezvous server of the connection service.
//
// Clients keep one TCP connection, log in under a user name, join and leave groups and may
// watch the list of public groups; the server tells every member of a group the addresses and
// token of every other member when someone joins and when someone leaves, and answers two UDP
// requests (ping, and the request by which a client learns its public address). It keeps
// users and groups in memory only and never relays audio.
//
// It owns one TCP listening socket and one UDP socket on the same port, a wake pipe, its
// connections, users and groups, and an event queue (256 slots) of login, logout, join and
// leave events for its owner.
//
// Threads: run() is the server thread; it alone touches sockets, connections, users, groups
// and rings. quit() may come from any thread (atomic flag plus a byte on the wake pipe).
// handle_events() runs on one consumer thread; the event queue is the only structure shared
// with it. The counts are atomics, readable from any thread.
// Owner: whoever called ovonet_server_new; freed by ovonet_server_free after run() returned.
//
// Safety beyond the bare protocol: at most settings.max_connections open connections; a
// connection that has not logged in within settings.login_timeout is closed; queued bytes
// that a socket would not take wait for POLLOUT, frames are never cut, and a failed send
// closes the connection; a connection closed while it is in use is logged out at the next
// safe point and freed only at the end of the poll pass; names are bounded (max_name_size) and
// so are the groups per user.

#include "event_queue.h"
#include "iserver.h"
#include "lockfree_queue.h"
#include "net_events.h"
#include "net_protocol.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace ovo::net {

class client_endpoint;
class group;
class user;

class server final : public iserver
{
public:
    using clock = std::chrono::steady_clock;

    //==== events ================================================================================

    using ievent = ovo::net::ievent;

    /** 1004 logged in, 1005 logged out. */
    class user_event final : public ievent
    {
    public:
        user_event(int32_t type, std::string user_name);
        const ovo_event* record() const override { return reinterpret_cast<const ovo_event*>(&record_); }

    private:
        std::string user_name_;
        ovonet_server_user_event record_;
    };

    /** 1008 joined a group, 1009 left a group. */
    class group_event final : public ievent
    {
    public:
        group_event(int32_t type, std::string group_name, std::string user_name);
        const ovo_event* record() const override { return reinterpret_cast<const ovo_event*>(&record_); }

    private:
        std::string group_name_;
        std::string user_name_;
        ovonet_server_group_event record_;
    };

    static constexpr int32_t event_queue_size = 256;

    //==== life ==================================================================================

    /** Sets up the sockets and the wake pipe; null (with `*error` = errno) on failure. */
    static server* create(int port, const server_settings& settings, int* error);
    ~server();

    //==== iserver ===============================================================================

    int32_t run() override;
    int32_t quit() override;
    int32_t events_available() override { return 0; }
    int32_t handle_events(ovo_eventhandler fn, void* user) override;
    int32_t get_group_count() const override { return group_count_.load(std::memory_order_relaxed); }
    int32_t get_user_count() const override { return user_count_.load(std::memory_order_relaxed); }
    int32_t get_port() const override { return port_; }

    //==== steps of the server thread without the poll loop ======================================
    // For tests and fuzzing: they run what a poll pass runs, on the calling thread. Call them
    // only while run() is not running (or from the thread that will run it, before it starts).

    /** Takes over a connected stream socket as a new connection (made non-blocking); the
        record lives until a purge after it closed. */
    client_endpoint& adopt_connection(int fd);
    /** Bytes as if read from `c`'s socket. */
    void receive_bytes(client_endpoint& c, const char* data, size_t size);
    /** One UDP datagram from `from`. Replies go out of the UDP socket. */
    void receive_datagram(const char* data, int32_t size, const sockaddr* from, socklen_t length);
    /** The end of a pass: logs out closed connections' users, then purges when one closed. */
    void end_pass();
    /** Connection records, closed ones not yet freed included. */
    size_t connection_count() const { return connections_.size(); }

private:
    friend class client_endpoint;

    server(int udp, int tcp, int wake_read, int wake_write, int port, const server_settings& settings);

    // one poll pass and its parts
    void wait_for_event();
    int poll_timeout(clock::time_point now) const;
    void accept_clients();
    void receive_udp();
    void close_late_logins(clock::time_point now);
    void send_udp_message(const char* data, int32_t size, const sockaddr* to, socklen_t length);

    // requests (from client_endpoint::handle_message); each returns null or a reason
    const char* handle_login(client_endpoint& c, const protocol::login_request& r);
    const char* handle_group_join(client_endpoint& c, const protocol::group_join_request& r);
    const char* handle_group_leave(client_endpoint& c, const protocol::group_leave_request& r);
    const char* handle_group_watch(client_endpoint& c, const protocol::group_watch_request& r);

    // notices
    void on_user_joined_group(user& u, group& g);
    void on_user_left_group(user& u, group& g);
    void on_public_group_modified(const group& g);
    void on_close(client_endpoint& c);

    // connections
    void on_connection_closed(client_endpoint& c);
    void settle();
    void update(bool free_connections);

    /** Builds `record` and queues it on `c`; null, or the reason it could not be built. */
    template <class T>
    const char* send(client_endpoint& c, const T& record);
    void send_to_watchers(const char* packet, int32_t size);

    user* find_user(const std::string& name) const;
    group* find_group(const std::string& name) const;
    void push_event(std::unique_ptr<ievent> e);
    void publish_counts();

    const int udp_;
    const int listener_;
    const int wake_read_;
    const int wake_write_;
    const int port_;
    const server_settings settings_;

    std::vector<std::unique_ptr<client_endpoint>> connections_;  // in order of acceptance
    std::vector<std::unique_ptr<user>> users_;                   // in order of creation
    std::vector<std::unique_ptr<group>> groups_;                 // in order of creation
    std::vector<pollfd> pollfds_;

    int32_t open_connections_ = 0;
    bool closed_in_pass_ = false;  // a connection closed: purge at the end of the pass
    bool logout_pending_ = false;  // a closed connection's user is still to be logged out
    bool settling_ = false;
    bool refusing_logged_ = false;
    clock::time_point listener_resume_ {};  // accepting paused (out of descriptors) until then

    event_queue<event_queue_size> events_;
    std::atomic<bool> quit_ { false };
    std::atomic<int32_t> user_count_ { 0 };
    std::atomic<int32_t> group_count_ { 0 };
};

} // namespace ovo::net
