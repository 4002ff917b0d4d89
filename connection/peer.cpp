#include "peer.h"

#include "client.h"
#include "log.h"
#include "net_events.h"
#include "net_protocol.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace ovo::net {

namespace {

/** Seconds as the log shows them: "5" for 5.0, "0.5" for 0.5. */
std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

/** The elapsed time stored as "last ping"; never 0, which means "none". */
double ping_stamp(double elapsed) { return std::max(elapsed, 1e-9); }

} // namespace

peer::peer(client& owner, std::string group, std::string user, ipv4_endpoint public_address,
           ipv4_endpoint local_address, int64_t token, double now)
    : owner_(owner), group_(std::move(group)), user_(std::move(user)), public_(public_address.packed()),
      local_(local_address), token_(token), start_(now)
{
}

std::string peer::name() const { return protocol::printable(group_) + "|" + protocol::printable(user_); }

ipv4_endpoint peer::confirmed_address() const
{
    switch (get_status())
    {
    case status::confirmed_public:
        return public_address();
    case status::confirmed_local:
        return local_;
    default:
        return {};
    }
}

ipv4_endpoint peer::leave_address() const
{
    const ipv4_endpoint confirmed = confirmed_address();
    return confirmed.empty() ? public_address() : confirmed;
}

void peer::send_ping(ipv4_endpoint to, bool with_token)
{
    if (!to.reachable())
        return;
    char buf[64];
    protocol::peer_ping ping;
    if (with_token)
        ping.token = owner_.token();
    const int32_t size = protocol::build(buf, int32_t(sizeof(buf)), ping);
    if (size > 0)
        owner_.send_udp(buf, size, to);
}

//==== send thread ===============================================================================

void peer::send(double now)
{
    const client_settings& settings = owner_.settings();
    const double elapsed = now - start_;
    const double last = last_ping_;
    const status s = get_status();

    if (s == status::confirmed_public || s == status::confirmed_local)
    {
        // The flag is raised after the status is published, so a call that sees it sees the
        // confirmed status too; one that misses it finds it on the next call.
        const bool due = keepalive_due_.exchange(false, std::memory_order_acq_rel);
        if (due || last <= 0 || elapsed - last >= settings.ping_interval)
        {
            send_ping(confirmed_address(), false);
            last_ping_ = ping_stamp(elapsed);
        }
        return;
    }
    if (s == status::timed_out)
        return;

    if (elapsed > settings.peer_timeout)
    {
        auto e = std::make_unique<client::peer_event>(ovonet_event_peer_timeout, group_, user_, ipv4_endpoint());
        bool timed_out = false;
        {
            std::lock_guard<ovo::spinlock> guard(transition_lock_);
            int32_t expected = int32_t(status::pending);
            if (status_.compare_exchange_strong(expected, int32_t(status::timed_out), std::memory_order_acq_rel))
            {
                owner_.push_event(std::move(e));
                timed_out = true;
            }
        }
        if (timed_out)
            ovo::log_line("ovo_client: couldn't establish UDP connection to " + name() + "; timed out after "
                          + seconds_text(settings.peer_timeout) + " seconds");
        return;
    }
    if (last <= 0 || elapsed - last >= settings.request_interval)
    {
        send_ping(local_, true);
        send_ping(public_address(), true);
        last_ping_ = ping_stamp(elapsed);
    }
}

//==== receive thread ============================================================================

bool peer::handle_message(std::string_view rest, ipv4_endpoint source, int64_t token)
{
    const status s = get_status();
    const bool confirmed = s == status::confirmed_public || s == status::confirmed_local;
    bool matched = false;
    if (confirmed)
        matched = source == confirmed_address();
    else if (source == public_address() || source == local_)
        matched = true;
    else if (token > 0 && token == token_)
    {
        // The member's pings come from an address the server did not know (an address
        // translator that maps each destination to its own port): that is the address that
        // reaches it.
        public_.store(source.packed(), std::memory_order_release);
        matched = true;
    }
    if (!matched)
        return false;

    if (rest != "/ping")
    {
        ovo::log_line("ovo_client: received unknown message " + protocol::printable(rest) + " from " + name());
        return true;
    }
    if (confirmed)
    {
        // A ping with a token comes from a member still punching: it has not heard us yet.
        // Our keep-alives come only every ping interval, so the next send answers it, or the
        // loss of our one keep-alive after confirming would leave the member to time out.
        if (token > 0)
            keepalive_due_.store(true, std::memory_order_release);
        return true;
    }

    const status to = source == public_address() ? status::confirmed_public : status::confirmed_local;
    auto e = std::make_unique<client::peer_event>(ovonet_event_peer_join, group_, user_, source);
    std::lock_guard<ovo::spinlock> guard(transition_lock_);
    const int32_t now_status = status_.load(std::memory_order_acquire);
    if (now_status == int32_t(status::pending) || now_status == int32_t(status::timed_out))
    {
        status_.store(int32_t(to), std::memory_order_release);
        keepalive_due_.store(true, std::memory_order_release);  // the next send() sends one at once
        owner_.push_event(std::move(e));
    }
    return true;
}

} // namespace ovo::net
