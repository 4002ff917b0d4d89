#pragma once
// ovo::net::name_resolver: a client's server-name lookups, one at a time, on a thread of their
// own, so that the client thread never blocks in getaddrinfo (a lookup can hang for half a
// minute when no name server answers).
//
// The client thread starts a lookup with start(), goes on polling, and collects the outcome
// with take() once the resolver has written a byte to the client's wake pipe. Every lookup
// carries the number of its connection attempt; the client drops an outcome whose number is
// not the attempt it is waiting for (an attempt that ended meanwhile). One lookup runs at a
// time: one started while an earlier one still runs waits until that returns, and a newer
// waiting lookup replaces an older one; cancel() withdraws a waiting lookup that has not
// started. A running lookup cannot be stopped: its outcome comes late and is dropped.
//
// Threads: the resolver thread runs the lookups; it exists only while there is a lookup to
// run and ends when none is left. Everything else (start, cancel, take, the destructor) is
// the client thread's. The two share a state that both own: the resolver thread touches
// nothing of the client, and writes to the wake pipe only while the client exists. The
// destructor never waits for a lookup that hangs: it marks the client gone and leaves the
// thread to end on its own (detached); a thread that has finished is joined.
// Owner: the client.

#include "iclient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <netinet/in.h>

namespace ovo::net {

/** What a lookup found. */
struct lookup_outcome
{
    uint32_t attempt = 0;    // the connection attempt it was started for
    bool found = false;      // an IPv4 address was found
    sockaddr_in address {};  // when found; port 0
    int code = 0;            // getaddrinfo's result (0 with `found` false: no IPv4 address)
    int system_error = 0;    // errno after the lookup, for EAI_SYSTEM
};

class name_resolver
{
public:
    /** Lookups through `lookup` (empty: getaddrinfo); `wake_fd` is the write end of the
        client's wake pipe and must stay open until the destructor has returned. */
    name_resolver(name_lookup lookup, int wake_fd);
    ~name_resolver();
    name_resolver(const name_resolver&) = delete;
    name_resolver& operator=(const name_resolver&) = delete;

    /** Looks up `host` for `attempt`, now or when the running lookup returns. 0, or the errno
        value when the resolver thread cannot be started. */
    int start(uint32_t attempt, const std::string& host);
    /** Withdraws the waiting lookup of `attempt`, if it has not started. */
    void cancel(uint32_t attempt);
    /** The outcome of the last lookup that returned since the last call, if any. */
    std::optional<lookup_outcome> take();

    /** Looks up `host` as an IPv4 address for TCP on the calling thread, with getaddrinfo's
        `flags`; `lookup` empty: getaddrinfo. */
    static lookup_outcome look_up(const name_lookup& lookup, const std::string& host, int flags);

private:
    struct shared;

    /** The resolver thread: runs the waiting lookups until none is left. */
    static void work(std::shared_ptr<shared> state);

    const std::shared_ptr<shared> state_;
    std::thread thread_;
};

} // namespace ovo::net
