#pragma once
// ovo::net::client_endpoint: one accepted TCP connection of the connection server.
//
// Reads the connection's bytes, decodes SLIP frames (slip_decoder), walks each frame's
// messages and hands every request to its server; queues outgoing frames whole in its send
// ring and writes them as the socket takes them (the server polls for POLLOUT while bytes are
// queued). A receive error, the end of the stream or a failed send closes the connection;
// closing only marks it (socket -1): the server logs the user out at the next safe point and
// frees the record at the end of the poll pass. Messages for a closed connection are dropped.
// The public and local addresses are the ones the client claimed in its login.
// Threads: the server thread only. Owner: the server's connection list.

#include "ip_address.h"
#include "net_protocol.h"
#include "send_ring.h"
#include "slip_decoder.h"

#include <chrono>
#include <cstdint>

namespace ovo::net {

class server;
class user;

class client_endpoint
{
public:
    using clock = std::chrono::steady_clock;

    /** Takes over `fd`, a connected non-blocking stream socket. */
    client_endpoint(server& owner, int fd);
    ~client_endpoint();
    client_endpoint(const client_endpoint&) = delete;
    client_endpoint& operator=(const client_endpoint&) = delete;

    /** Sets the options of an accepted TCP socket: no delay, keep-alive after 10 s idle,
        probes every 10 s, 2 probes. Failures are only logged. */
    static void configure_socket(int fd);

    int socket() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    clock::time_point accepted_at() const { return accepted_at_; }

    user* get_user() const { return user_; }
    void set_user(user* u) { user_ = u; }

    int64_t token() const { return token_; }
    void set_token(int64_t token) { token_ = token; }

    const ip_address& public_address() const { return public_address_; }
    const ip_address& local_address() const { return local_address_; }
    void set_addresses(const ip_address& public_address, const ip_address& local_address)
    {
        public_address_ = public_address;
        local_address_ = local_address;
    }

    /** Reads what the socket holds (a bounded number of reads per call, so that one busy
        client cannot hold up the others) and handles every complete frame. The end of the
        stream or an error closes the connection. */
    void receive_data();

    /** Decodes and handles received bytes: what receive_data() does after each read. */
    void receive_bytes(const char* data, size_t size);

    /** Queues `packet` as one frame and writes what the socket takes. A frame that does not
        fit the free ring space is refused whole (one log line until the ring has room again);
        a failed send closes the connection. Nothing happens on a closed connection. */
    void send_message(const char* packet, int32_t size);

    /** Writes queued bytes (the socket became writable). */
    void flush();

    bool has_queued() const { return send_ring_.has_queued(); }

    /** Closes the socket and tells the server (which logs the user out later). */
    void close();

    /** Set while the user of a closed connection still has to be logged out. */
    bool needs_logout() const { return needs_logout_; }
    void set_needs_logout(bool v) { needs_logout_ = v; }

private:
    void handle_packet(const char* data, int32_t size);
    void handle_message(const protocol::message& m);

    server& server_;
    int fd_;
    clock::time_point accepted_at_;
    user* user_ = nullptr;  // not owned
    int64_t token_ = 0;
    ip_address public_address_;
    ip_address local_address_;
    send_ring send_ring_;
    slip_decoder decoder_;
    bool refusal_logged_ = false;
    bool needs_logout_ = false;
};

} // namespace ovo::net
