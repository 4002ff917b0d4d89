#pragma once
// ovo::net::client: the connection-server client (see iclient.h for the owner's view).
//
// Connection states: 0 disconnected, 1 connecting (TCP), 2 handshake (asking the server for
// our public UDP address), 3 login (login sent, waiting for the answer), 4 connected. Each
// attempt ends in exactly one of: event 2 with result 1 (logged in), event 2 with result 0 or
// the server's code (connect or login failed), event 3 {0, "timed out"} (no address reply, or
// no login answer, within its time limit). A connected client ends with one event 3.
//
// Commands (connect, disconnect, login, group requests) are queued by any thread and
// performed on the client thread, which alone touches the TCP socket, the SLIP decoder and
// the send ring; the wake pipe gets one byte per command so that poll returns. The TCP
// connect, the handshake and the login have time limits kept by the client thread's poll
// time-out, so an attempt never hangs in a state. A disconnect command names the connection
// it was meant for, so that one queued before the connection ended cannot end the next one.
// Events are queued by the client thread (2 to 8, 11), the receive thread (9) and the send
// thread (10) and drained by the owner's event thread.
//
// A server name is looked up on the resolver thread (name_resolver.h) while the client thread
// goes on polling; an address in numbers needs no lookup. The lookup and the TCP connect share
// the connect time limit. An outcome that comes after its attempt ended is dropped, and quit()
// and the destructor never wait for a lookup that hangs.
//
// Threads: run() and every command's perform() on the client thread; send() on the owner's
// send thread; handle_message() on the owner's receive thread; handle_events() on the owner's
// event thread; connect(), disconnect(), quit() and the group requests on any thread; the
// lookup function on the resolver thread (it touches nothing of the client). The
// state and the server address are atomics; the peer list is guarded by a read/write lock
// (written by the client thread, read by the send and receive threads). The queues' single
// consumers take no lock; their producers share a spin lock per queue.
// Owner: whoever called ovonet_client_new; freed by ovonet_client_free after run() returned.
//
// Standard error gets one line when the server goes or an attempt fails, and one when a login
// succeeds after that; further failures in between (an owner trying again and again) are not
// written.
//
// Safety beyond the bare protocol: poll, never select; MSG_NOSIGNAL on every send; frames are
// queued whole and written as the socket takes them (POLLOUT); at most settings.max_peers
// member records; names longer than protocol::max_name_size are refused before they are
// queued; no password or password hash is ever logged.

#include "event_queue.h"
#include "iclient.h"
#include "ipv4_endpoint.h"
#include "lockfree_queue.h"
#include "name_resolver.h"
#include "net_events.h"
#include "net_protocol.h"
#include "send_ring.h"
#include "shared_mutex.h"
#include "slip_decoder.h"
#include "spinlock.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace ovo::net {

class peer;

/** Why a connection ends, and so which event reports it. */
enum class command_reason : int32_t
{
    none = 0,    // close silently (the event, if any, was queued already)
    user = 1,    // event 3 {1, null}
    timeout = 2, // event 3 {0, "timed out"}
    error = 3    // event 3 {0, the system's text, or "disconnected from server"}
};

class client final : public iclient
{
public:
    using clock = std::chrono::steady_clock;

    static constexpr int32_t queue_size = 256;

    enum connection_state : int32_t
    {
        disconnected = 0,
        connecting = 1,
        handshake = 2,
        login = 3,
        connected = 4
    };

    //==== events ================================================================================

    using ievent = ovo::net::ievent;

    /** 2 connect or login finished, 3 disconnected. */
    class event final : public ievent
    {
    public:
        /** `error` null: no error text. */
        event(int32_t type, int32_t result, const char* error);
        const ovo_event* record() const override { return reinterpret_cast<const ovo_event*>(&record_); }

    private:
        std::string error_;
        ovonet_event record_;
    };

    /** 4 join answered, 5 leave answered, 6 public group added or changed (result = member
        count), 7 public group deleted. */
    class group_event final : public ievent
    {
    public:
        group_event(int32_t type, int32_t result, const char* error, std::string group);
        const ovo_event* record() const override { return reinterpret_cast<const ovo_event*>(&record_); }

    private:
        std::string error_;
        std::string group_;
        ovonet_group_event record_;
    };

    /** 8 pending, 9 joined, 10 unreachable, 11 left; `address` empty: no address. */
    class peer_event final : public ievent
    {
    public:
        peer_event(int32_t type, std::string group, std::string user, ipv4_endpoint address);
        const ovo_event* record() const override { return reinterpret_cast<const ovo_event*>(&record_); }

    private:
        std::string group_;
        std::string user_;
        sockaddr_in address_;
        ovonet_peer_event record_;
    };

    //==== commands ==============================================================================

    /** A request performed on the client thread. */
    class icommand
    {
    public:
        virtual ~icommand() = default;
        icommand(const icommand&) = delete;
        icommand& operator=(const icommand&) = delete;
        virtual void perform(client& c) = 0;

    protected:
        icommand() = default;
    };

    class connect_cmd;
    class disconnect_cmd;
    class login_cmd;
    class group_join_cmd;
    class group_leave_cmd;
    class group_watchpublic_cmd;

    //==== life ==================================================================================

    /** Creates the wake pipe and draws the token; null (logged) when the pipe cannot be made. */
    static client* create(void* user, ovonet_send_fn fn, int32_t port, const client_settings& settings);
    ~client();

    //==== iclient ===============================================================================

    int32_t run() override;
    int32_t quit() override;
    int32_t connect(const char* host, int32_t port, const char* user_name, const char* password) override;
    int32_t disconnect() override;
    int32_t idle() override;
    int32_t group_join(const char* group, const char* password, bool is_public) override;
    int32_t group_leave(const char* group) override;
    int32_t group_watch_public(bool watch) override;
    int32_t handle_message(const char* data, int32_t size, const void* address, int32_t length) override;
    int32_t send() override;
    int32_t events_available() override { return 1; }
    int32_t handle_events(ovo_eventhandler fn, void* user) override;

    //==== for the peer records ==================================================================

    const client_settings& settings() const { return settings_; }
    int64_t token() const { return token_; }
    /** Seconds on the client's monotonic clock (0 at construction). Any thread. */
    double now() const;
    /** Sends one datagram through the owner's send function. Send thread. */
    void send_udp(const char* data, int32_t size, ipv4_endpoint to);
    /** Queues an event; destroyed unseen when the queue is full. Any thread. */
    void push_event(std::unique_ptr<ievent> e);

    //==== observation and steps without the thread loop =========================================
    // For tests and fuzzing: they run what the client thread runs, on the calling thread. Call
    // them only while run() is not running.

    int32_t state() const { return state_.load(std::memory_order_acquire); }
    /** Takes over `fd`, a connected stream socket, as the TCP connection to `server` (the
        address UDP goes to), as if a connect had just succeeded: state 2. */
    void adopt_connection(int fd, const sockaddr_in& server);
    /** Bytes as if read from the TCP socket. */
    void receive_bytes(const char* data, size_t size);
    /** Performs every queued command. */
    void perform_commands();
    /** The state, the member records and the queue fill as text; equal texts mean equal
        observable state. */
    std::string describe() const;

private:
    client(void* user, ovonet_send_fn fn, int32_t port, const client_settings& settings, int wake_read,
           int wake_write);

    bool push_command(std::unique_ptr<icommand> c);
    void wake();

    // client thread: connection
    void do_connect(const std::string& host, int32_t port);
    void collect_lookup();
    void connect_to(sockaddr_in address);
    void finish_connect();
    void connection_established();
    void fail_connect(int error);
    void fail_connect(int error, const std::string& text);
    void do_disconnect(command_reason reason, int error);
    void do_login(uint32_t epoch, ipv4_endpoint public_address);
    /** Writes the line of a failed attempt or of a lost connection, unless such a line was
        written since the last login or the owner's last disconnect: attempts that keep failing
        (an owner reconnecting every second to a server that is gone) give one line, not one
        per attempt. */
    void report_link_failure(const std::string& line);
    void check_time_limits(double t);
    int poll_timeout(double t);

    // client thread: TCP
    void receive_data();
    void handle_frame(const char* data, int32_t size);
    void handle_server_message_tcp(const protocol::message& m);
    template <class T>
    void send_server_message_tcp(const T& record);
    void send_packet(const char* data, int32_t size);
    void flush();

    // client thread: server messages
    void handle_login(const protocol::message& m, std::string_view rest);
    void handle_group_join(const protocol::message& m, std::string_view rest);
    void handle_group_leave(const protocol::message& m, std::string_view rest);
    void handle_public_group_add(const protocol::message& m, std::string_view rest);
    void handle_public_group_del(const protocol::message& m, std::string_view rest);
    void handle_peer_add(const protocol::message& m, std::string_view rest);
    void handle_peer_remove(const protocol::message& m, std::string_view rest);

    // receive thread
    int32_t handle_server_message_udp(const protocol::message& m);
    void handle_peer_message(const protocol::message& m, ipv4_endpoint source);

    // given at construction
    void* const user_;
    const ovonet_send_fn send_fn_;
    const int32_t udp_port_;
    const client_settings settings_;
    const clock::time_point origin_;
    const int64_t token_;

    // client thread only
    int tcp_ = -1;
    bool tcp_connecting_ = false;   // connect() in progress on tcp_
    bool resolving_ = false;        // waiting for the lookup of attempt epoch_
    std::string connect_host_;      // the name being looked up
    int32_t connect_port_ = 0;
    double connect_deadline_ = 0;   // end of the lookup and the TCP connect
    double phase_deadline_ = 0;     // end of the handshake or login wait; 0 = none
    double last_tcp_ping_ = 0;
    ipv4_endpoint public_address_;
    ipv4_endpoint local_address_;
    send_ring send_ring_;
    slip_decoder decoder_;

    // send thread only
    double last_udp_ = 0;           // last datagram to the server
    uint32_t send_epoch_ = 0;       // connection those timers belong to

    // shared
    std::atomic<int32_t> state_ { disconnected };
    std::atomic<uint32_t> epoch_ { 0 };       // counts connection attempts
    std::atomic<uint64_t> server_ { 0 };      // packed ipv4_endpoint of the server
    // A failure line was written (client thread) and no login has succeeded since; cleared by
    // a login (which then says so in a line) and by the owner's disconnect (any thread).
    std::atomic<bool> link_failure_reported_ { false };
    mutable ovo::shared_mutex peer_lock_;
    std::vector<std::unique_ptr<peer>> peers_;  // in order of creation

    std::mutex credentials_lock_;  // connect() writes, the client thread reads
    std::string user_name_;
    std::string password_hash_;

    ovo::lockfree::queue<std::unique_ptr<icommand>> commands_;
    ovo::spinlock command_lock_;
    event_queue<queue_size> events_;
    ovo::spinlock event_lock_;

    std::atomic<bool> quit_ { false };
    const int wake_read_;
    const int wake_write_;
    std::unique_ptr<name_resolver> resolver_;  // freed before the wake pipe is closed
};

} // namespace ovo::net
