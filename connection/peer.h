#pragma once
// ovo::net::peer: another member of one of the client's groups, and the UDP path to it.
//
// Created when the server announces the member (one record per member and per group, so one
// user in two groups has two records). Until a ping from the member arrives the client
// punches: every request interval a ping carrying the client's token goes to the member's
// local address and then to its public address. The first ping that comes back from one of
// those addresses confirms it; a ping from elsewhere whose token equals the member's confirms
// the address it came from (the member sits behind an address translator), which then
// replaces the public address. Once confirmed the member gets a keep-alive at once and then
// every ping interval. A member still unconfirmed after client_settings::peer_timeout is
// reported unreachable and no longer pinged, but a later ping from it still confirms it.
//
// Every field that two threads touch is an atomic: the public address (replaced on the
// receive thread, read on the send thread), the status, and the flag by which a confirmation
// asks the send thread for a keep-alive at once. The time of the last ping is the send
// thread's alone, so a punching pass that overlaps a confirmation cannot hide that request.
// A status change and its event are made under a small lock of the record, so that
// "unreachable" (send thread) and "joined" (receive thread) are decided once and queued in the
// order they were decided.
//
// Threads: created and destroyed on the client thread under the write side of the client's
// peer lock; send() on the owner's send thread and handle_message() on the owner's receive
// thread, each under the read side. Owner: the client's peer list.

#include "ipv4_endpoint.h"
#include "spinlock.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovo::net {

class client;

class peer
{
public:
    enum class status : int32_t
    {
        pending = 0,          // not reached yet, still punching
        timed_out = 1,        // not reached within the request time-out; no more punching
        confirmed_public = 2, // reached at its public address
        confirmed_local = 3   // reached at its local address
    };

    /** A member announced at `now` (the client's clock) with its two addresses and token
        (0 = none: then it can be confirmed only by address). */
    peer(client& owner, std::string group, std::string user, ipv4_endpoint public_address,
         ipv4_endpoint local_address, int64_t token, double now);
    peer(const peer&) = delete;
    peer& operator=(const peer&) = delete;

    /** Both names equal byte for byte. */
    bool match(std::string_view group, std::string_view user) const { return group == group_ && user == user_; }
    bool in_group(std::string_view group) const { return group == group_; }

    const std::string& group() const { return group_; }
    const std::string& user() const { return user_; }
    /** "group|user", made safe for a log line. */
    std::string name() const;

    int64_t token() const { return token_; }
    ipv4_endpoint public_address() const { return ipv4_endpoint(public_.load(std::memory_order_acquire)); }
    ipv4_endpoint local_address() const { return local_; }
    status get_status() const { return status(status_.load(std::memory_order_acquire)); }
    /** The confirmed address, or empty while unconfirmed. */
    ipv4_endpoint confirmed_address() const;
    /** What a "peer left" event reports: the confirmed address, else the public one. */
    ipv4_endpoint leave_address() const;

    /** Punching pings, time-out or keep-alive, as due at `now`. Send thread. */
    void send(double now);

    /** One datagram of the "/ovo/peer" family from `source`; `rest` is its address after
        "/ovo/peer" and `token` the token it carried (0 = none). True when it matched this
        record. Receive thread. */
    bool handle_message(std::string_view rest, ipv4_endpoint source, int64_t token);

private:
    void send_ping(ipv4_endpoint to, bool with_token);

    client& owner_;
    const std::string group_;
    const std::string user_;
    std::atomic<uint64_t> public_;  // packed ipv4_endpoint; replaced by the token rule
    const ipv4_endpoint local_;
    const int64_t token_;
    const double start_;                  // the client's clock when the record was made
    double last_ping_ = 0;                // send thread: seconds since start_ of the last ping; 0 = none
    std::atomic<bool> keepalive_due_ { false };  // confirmed: the next send() sends one at once
    std::atomic<int32_t> status_ { int32_t(status::pending) };
    ovo::spinlock transition_lock_;       // a status change and its event, as one step
};

} // namespace ovo::net
