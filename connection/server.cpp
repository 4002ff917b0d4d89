/*
 * One poll loop accepts TCP connections, answers UDP datagrams and lets connections read and
 * write, while the request handlers change the lists of users and groups and send replies and
 * notices. Closing is split in three so that lists do not change under code that walks them: a
 * closed connection is first marked, settle() then logs its user out between requests, and
 * end_pass() frees the connection record. Users and groups become events in a queue that
 * handle_events() drains. quit() stops the loop through an atomic flag and a byte in a pipe.
 */
#include "server.h"

#include "client_endpoint.h"
#include "group.h"
#include "log.h"
#include "user.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace ovo::net {

namespace {

/** Datagrams read per pass before the connections get their turn. */
constexpr int max_datagrams_per_pass = 256;

/** How long accepting pauses when the process is out of descriptors (or memory), so that a
    listener that stays readable does not spin the loop. */
constexpr auto accept_pause = std::chrono::milliseconds(100);

// The text must end in an open parenthesis, which is closed here: "poll failed (" with error 9
// becomes "poll failed (9)".
void log_errno(const char* text, int error)
{
    ovo::log_line(std::string(text) + std::to_string(error) + ")");
}

// F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
bool set_nonblocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Resetting to -1 lets create() call this after any failed try, whether or not that try got as far
// as opening the socket.
void close_if_open(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

/** Opens, sets up and binds both sockets on `port` (0: the system chooses the UDP port and
    TCP takes the same). Returns 0 or errno; logs every failure except a TCP port already in
    use when `quiet_in_use` is set (the caller then tries another port). */
int open_sockets(int port, uint32_t bind_address, bool quiet_in_use, int& udp, int& tcp)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    // The setting is in host byte order, as htonl() shows; 0 binds to all local addresses.
    address.sin_addr.s_addr = htonl(bind_address);
    address.sin_port = htons(uint16_t(port));

    // Both descriptors go straight into the caller's variables and stay open when a later step
    // fails. The caller has to close them on any result other than 0.
    udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udp < 0)
    {
        // errno is copied before logging, since the calls made for the log line may change it.
        const int e = errno;
        log_errno("ovo_server: couldn't create UDP socket (", e);
        return e;
    }
    if (!set_nonblocking(udp))
    {
        const int e = errno;
        log_errno("ovo_server: couldn't set socket to non-blocking (", e);
        return e;
    }
    if (::bind(udp, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        const int e = errno;
        log_errno("ovo_server: couldn't bind UDP socket (", e);
        return e;
    }
    // After binding to port 0 the system has chosen a port. It is copied in network byte order,
    // without conversion, and the TCP bind below then asks for the same number.
    if (port == 0)
    {
        sockaddr_in bound;
        socklen_t length = sizeof(bound);
        if (getsockname(udp, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        {
            const int e = errno;
            log_errno("ovo_server: couldn't get socket name (", e);
            return e;
        }
        address.sin_port = bound.sin_port;
    }

    tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (tcp < 0)
    {
        const int e = errno;
        log_errno("ovo_server: couldn't create TCP socket (", e);
        return e;
    }
    const int one = 1;
    // Without this option a restarted server could not bind its port while connections of the
    // previous run are still in TIME_WAIT.
    if (setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0)
    {
        const int e = errno;
        log_errno("ovo_server: couldn't set SO_REUSEADDR (", e);
        return e;
    }
    // Failing here costs only some delay on small messages, so setup goes on.
    if (setsockopt(tcp, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0)
        ovo::log_line("ovo_server: couldn't set TCP_NODELAY");
    // accept_clients() accepts until the call reports EAGAIN; on a blocking listener its last call
    // would hang the loop.
    if (!set_nonblocking(tcp))
    {
        const int e = errno;
        log_errno("ovo_server: couldn't set socket to non-blocking (", e);
        return e;
    }
    if (::bind(tcp, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        const int e = errno;
        if (!(quiet_in_use && e == EADDRINUSE))
            log_errno("ovo_server: couldn't bind TCP socket (", e);
        return e;
    }
    if (::listen(tcp, 32) != 0)
    {
        const int e = errno;
        log_errno("ovo_server: listen() failed (", e);
        return e;
    }
    return 0;
}

} // namespace

//==== events ====================================================================================

server::user_event::user_event(int32_t type, std::string user_name) : user_name_(std::move(user_name))
{
    // The record points into the string this event owns, so the pointer is good for as long as the
    // event lives. It is taken after the name has been moved into the member, not from the
    // parameter.
    record_.type = type;
    record_.user_name = user_name_.c_str();
}

server::group_event::group_event(int32_t type, std::string group_name, std::string user_name)
    : group_name_(std::move(group_name)), user_name_(std::move(user_name))
{
    // As in user_event, both pointers refer to strings held by the event itself, so the event
    // still reads correctly after the group or user has been freed.
    record_.type = type;
    record_.group_name = group_name_.c_str();
    record_.user_name = user_name_.c_str();
}

//==== life ======================================================================================

server* server::create(int port, const server_settings& settings, int* error)
{
    // Checked before the cast to 16 bits in open_sockets(), where 65536 would turn into 0 and
    // silently ask for a system-chosen port.
    if (port < 0 || port > 65535)
    {
        ovo::log_line("ovo_server: invalid port " + std::to_string(port));
        if (error)
            *error = EINVAL;
        return nullptr;
    }
    // With port 0 the system picks a free UDP port; TCP may have that port in use, and then
    // another try picks another one.
    constexpr int attempts = 16;
    int udp = -1, tcp = -1;
    for (int attempt = 1;; ++attempt)
    {
        // False on the last try, so that its failure is logged and ends the loop: with port 0,
        // tries 1 to 15 may go round again and the 16th reports. A fixed port gets a single try,
        // since another one would ask for the same port.
        const bool retry_possible = port == 0 && attempt < attempts;
        const int e = open_sockets(port, settings.bind_address, retry_possible, udp, tcp);
        if (e == 0)
            break;
        close_if_open(udp);
        close_if_open(tcp);
        if (retry_possible && e == EADDRINUSE)
            continue;
        if (error)
            *error = e;
        return nullptr;
    }
    int pipe_fds[2];
    // Both ends are non-blocking: quit() must not hang on a full pipe, and the loop that empties
    // the pipe in wait_for_event() must stop once nothing is left.
    if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        const int e = errno;
        log_errno("ovo_server: couldn't create wake pipe (", e);
        close_if_open(udp);
        close_if_open(tcp);
        if (error)
            *error = e;
        return nullptr;
    }
    sockaddr_in bound;
    socklen_t length = sizeof(bound);
    int bound_port = port;
    // Read back from the socket because a request for port 0 does not tell which port was taken.
    if (getsockname(tcp, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        bound_port = ntohs(bound.sin_port);
    if (error)
        *error = 0;
    // From here on the server owns the four descriptors and closes them in its destructor.
    return new server(udp, tcp, pipe_fds[0], pipe_fds[1], bound_port, settings);
}

server::server(int udp, int tcp, int wake_read, int wake_write, int port, const server_settings& settings)
    : udp_(udp), listener_(tcp), wake_read_(wake_read), wake_write_(wake_write), port_(port),
      settings_([&] {
          // The limits are put in range once, so the rest of the code can use them unchecked: a
          // max_connections of 0 or -5 becomes 1. A login_timeout of zero or less passes unchanged
          // and switches the login deadline off, while infinity becomes 1e6 seconds.
          server_settings s = settings;
          s.max_connections = std::max<int32_t>(1, s.max_connections);
          s.max_groups_per_user = std::max<int32_t>(1, s.max_groups_per_user);
          if (!(s.login_timeout <= 1e6))  // also NaN; keeps the clock arithmetic in range
              s.login_timeout = 1e6;
          return s;
      }())
{
}

server::~server()
{
    ::close(wake_read_);
    ::close(wake_write_);
    ::close(listener_);
    ::close(udp_);
    // Groups and users only point at each other and at connections; the connections close
    // their sockets. Queued events go with the queue.
    groups_.clear();
    users_.clear();
    connections_.clear();
}

//==== iserver ===================================================================================

int32_t server::run()
{
    while (!quit_.load(std::memory_order_acquire))
        wait_for_event();
    // Close every connection without logging anyone out: no messages, no events.
    for (auto& c : connections_)
        c->close();
    // Closing may have marked users for logout through on_connection_closed(). Both kinds of mark
    // are dropped, or a later settle() would still send the notices and queue the events.
    logout_pending_ = false;
    for (auto& c : connections_)
        c->set_needs_logout(false);
    return 1;
}

int32_t server::quit()
{
    // The flag is set before the byte is written, so the loop that is woken by the byte finds the
    // flag set.
    quit_.store(true, std::memory_order_release);
    const char byte = 1;
    const ssize_t written = ::write(wake_write_, &byte, 1);  // a full pipe wakes the loop anyway
    (void) written;
    return 0;
}

int32_t server::handle_events(ovo_eventhandler fn, void* user)
{
    return events_.drain(fn, user);
}

//==== one poll pass =============================================================================

void server::wait_for_event()
{
    // n is fixed for the whole pass: entry i belongs to connections_[i], which holds because
    // connections are only appended during a pass and erased in end_pass(). The three entries
    // after them are the listener, the UDP socket and the wake pipe; with 5 connections these are
    // 5, 6 and 7.
    const size_t n = connections_.size();
    pollfds_.resize(n + 3);
    const clock::time_point now = clock::now();
    for (size_t i = 0; i < n; ++i)
    {
        const client_endpoint& c = *connections_[i];
        pollfds_[i].fd = c.socket();  // -1 for a closed one: poll ignores it
        // POLLOUT is asked for only while bytes are queued. An idle socket is nearly always
        // writable, so asking for it regardless would make poll return at once and the loop spin.
        pollfds_[i].events = short(POLLIN | (c.has_queued() ? POLLOUT : 0));
        pollfds_[i].revents = 0;
    }
    // During an accept pause the entry holds -1, which poll skips; poll_timeout() makes sure the
    // loop wakes when the pause ends.
    pollfds_[n] = { now >= listener_resume_ ? listener_ : -1, POLLIN, 0 };
    pollfds_[n + 1] = { udp_, POLLIN, 0 };
    pollfds_[n + 2] = { wake_read_, POLLIN, 0 };

    // After a failed poll the revents fields mean nothing, so the pass ends here. EINTR is an
    // ordinary interruption and run() simply starts the next pass.
    if (::poll(pollfds_.data(), nfds_t(n + 3), poll_timeout(now)) < 0)
    {
        const int e = errno;
        if (e != EINTR)
            log_errno("ovo_server: poll failed (", e);
        return;
    }
    if (pollfds_[n + 2].revents & POLLIN)
    {
        // The pipe is read until empty, because poll would report leftover bytes again on the next
        // pass.
        char bytes[64];
        while (::read(wake_read_, bytes, sizeof(bytes)) > 0)
        {
        }
        if (quit_.load(std::memory_order_acquire))
            return;
    }
    if (pollfds_[n].revents & POLLIN)
        accept_clients();
    if (pollfds_[n + 1].revents & POLLIN)
        receive_udp();
    // Connections accepted in this pass are polled from the next pass on.
    for (size_t i = 0; i < n; ++i)
    {
        client_endpoint& c = *connections_[i];
        const short events = pollfds_[i].revents;
        // A connection later in the list may have been closed earlier in this same pass, for
        // example by a send that failed while another connection's request was handled.
        if (events == 0 || !c.is_open())
            continue;
        // poll reports POLLERR, POLLHUP and POLLNVAL without being asked. They lead into
        // receive_data() too, since leaving them unanswered would make poll return at once on the
        // next pass.
        if (events & (POLLIN | POLLERR | POLLHUP | POLLNVAL))
            c.receive_data();
        // is_open() is asked again because receive_data() may have closed the connection.
        if ((events & POLLOUT) && c.is_open())
            c.flush();
        // Logouts are carried out before the next connection's data is handled, so its requests
        // see up-to-date member lists.
        settle();
    }
    // The clock is read afresh: poll may have waited a long time since the reading at the top of
    // the pass.
    close_late_logins(clock::now());
    end_pass();
}

int server::poll_timeout(clock::time_point now) const
{
    // Looks for the earliest moment at which the loop has work without any socket activity: the
    // end of an accept pause or the login deadline of an open connection without a user. If there
    // is neither, -1 lets poll wait for as long as it takes.
    clock::time_point wake = clock::time_point::max();
    if (now < listener_resume_)
        wake = listener_resume_;
    if (settings_.login_timeout > 0)
    {
        const auto limit = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(settings_.login_timeout));
        for (const auto& c : connections_)
            if (c->is_open() && c->get_user() == nullptr)
                wake = std::min(wake, c->accepted_at() + limit);
    }
    if (wake == clock::time_point::max())
        return -1;
    // A deadline already reached gives 0, so poll just looks at the descriptors and the pass goes
    // on to close the late connection.
    if (wake <= now)
        return 0;
    // Rounded up, so that the pass after the wake-up finds the deadline passed.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    // With login_timeout held to 1e6 seconds a login wait is at most 1e9 ms, which fits an int;
    // the limit keeps the cast in range for any count. Rounding up turns a wait of 0.3 ms into 1,
    // where rounding down would give 0 and a busy loop until the deadline.
    return int(std::min<int64_t>(ms, INT_MAX));
}

void server::accept_clients()
{
    // Takes every waiting client in one go, until the listener reports that none is left.
    for (;;)
    {
        sockaddr_storage address;
        socklen_t length = sizeof(address);
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
        {
            const int e = errno;
            if (e == EAGAIN || e == EWOULDBLOCK)
                return;
            // ECONNABORTED concerns just the one client that gave up while waiting, so the next
            // one is tried.
            if (e == EINTR || e == ECONNABORTED)
                continue;
            log_errno("ovo_server: couldn't accept client (", e);
            // These shortages leave the client waiting and the listener readable. wait_for_event()
            // leaves the listener out until the time set here, and the connections already open
            // are served meanwhile.
            if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM)
                listener_resume_ = clock::now() + accept_pause;
            return;
        }
        // A client over the limit is still accepted and then closed, so it learns at once that it
        // is refused instead of waiting in the backlog. The count covers open connections, not
        // closed records still in the list. With a limit of 100 the 101st client is refused, and
        // the log gets one line until a connection closes and makes room.
        if (open_connections_ >= settings_.max_connections)
        {
            ::close(fd);
            if (!refusing_logged_)
                ovo::log_line("ovo_server: too many connections (" + std::to_string(open_connections_)
                              + "); refusing new clients");
            refusing_logged_ = true;
            continue;
        }
        client_endpoint::configure_socket(fd);
        adopt_connection(fd);
    }
}

void server::receive_udp()
{
    char buf[protocol::max_packet_size];
    // Datagrams beyond the limit stay in the socket's buffer, and poll reports them at once on the
    // next pass.
    for (int k = 0; k < max_datagrams_per_pass; ++k)
    {
        sockaddr_storage from;
        socklen_t length = sizeof(from);
        // A longer datagram is cut to the buffer by the system, as the protocol wants.
        const ssize_t n = ::recvfrom(udp_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
        {
            const int e = errno;
            if (e == EINTR)
                continue;
            if (e != EAGAIN && e != EWOULDBLOCK)
                log_errno("ovo_server: recv() failed (", e);
            return;
        }
        // A datagram of zero bytes is valid in UDP and does not mean end of stream, so reading
        // goes on.
        if (n == 0)
            continue;
        receive_datagram(buf, int32_t(n), reinterpret_cast<const sockaddr*>(&from), length);
    }
}

void server::close_late_logins(clock::time_point now)
{
    if (settings_.login_timeout <= 0)
        return;
    // The limit is worked out exactly as in poll_timeout(); if the two differed, the loop could
    // wake for a deadline and find nothing due.
    const auto limit = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(settings_.login_timeout));
    for (auto& c : connections_)
        if (c->is_open() && c->get_user() == nullptr && now >= c->accepted_at() + limit)
        {
            char seconds[32];
            std::snprintf(seconds, sizeof(seconds), "%g", settings_.login_timeout);
            ovo::log_line(std::string("ovo_server: closing a connection that did not log in within ") + seconds + " s");
            // close() leaves the record in connections_, so the walk stays valid; end_pass()
            // removes it.
            c->close();
        }
}

void server::send_udp_message(const char* data, int32_t size, const sockaddr* to, socklen_t length)
{
    // A reply that finds the socket buffer full is dropped without a log line: UDP promises no
    // delivery, and nothing is kept here for sending it later.
    if (::sendto(udp_, data, size_t(size), MSG_NOSIGNAL, to, length) < 0)
    {
        const int e = errno;
        if (e != EAGAIN && e != EWOULDBLOCK)
            log_errno("ovo_server: send() failed (", e);
    }
}

//==== steps without the poll loop ===============================================================

client_endpoint& server::adopt_connection(int fd)
{
    // accept_clients() passes sockets that are non-blocking already; this covers a caller that
    // hands in a descriptor of its own.
    if (!set_nonblocking(fd))
        log_errno("client_endpoint: couldn't set socket to non-blocking (", errno);
    // The vector holds pointers, so its growth does not move the connection objects. The reference
    // returned stays good until update(true) erases the closed connection.
    connections_.push_back(std::make_unique<client_endpoint>(*this, fd));
    ++open_connections_;
    return *connections_.back();
}

void server::receive_bytes(client_endpoint& c, const char* data, size_t size)
{
    // Does for given bytes what a poll pass does for a readable socket. Logouts follow at once,
    // but closed records stay until end_pass() is called.
    c.receive_bytes(data, size);
    settle();
}

void server::receive_datagram(const char* data, int32_t size, const sockaddr* from, socklen_t length)
{
    using protocol::message_type;
    // A datagram passes three checks before it is answered: it must parse as a message, be meant
    // for a server and be of one of the two types handled below. Otherwise it is logged and gets
    // no reply. No login is involved.
    const protocol::parse_result<protocol::message> m = protocol::open_message(data, size);
    if (!m)
    {
        ovo::log_line(std::string("ovo_server: exception in receive_udp: ") + m.error);
        return;
    }
    switch (protocol::classify(data, size))
    {
    case protocol::origin::to_server:
        break;
    case protocol::origin::to_client:
    case protocol::origin::to_peer:
        ovo::log_line("ovo_server: not a client message!");
        return;
    default:
        ovo::log_line("ovo_server: not an OVO NET message!");
        return;
    }
    // classify() saw "/ovo/server" in the first 11 bytes, which hold no zero byte.
    const std::string_view rest = m->address().substr(protocol::server_prefix.size());
    char reply[protocol::udp_reply_size];
    // Stays 0 when a reply does not fit its buffer, so a single check after the switch serves both
    // message types.
    int32_t n = 0;
    switch (protocol::type_of(m->address()))
    {
    case message_type::server_ping:
        n = protocol::build(reply, sizeof(reply), protocol::client_ping {});
        break;
    case message_type::address_request:
    {
        // The reply carries the source address of the datagram as it arrived here. For a client
        // behind an address translator that is its outside address and port, which it cannot see
        // for itself.
        const ip_address source(from, length);
        n = protocol::build(reply, sizeof(reply), protocol::address_reply { source.ip_text(), source.port() });
        break;
    }
    default:
        ovo::log_line("ovo_server: unknown message " + protocol::printable(rest));
        return;
    }
    if (n == 0)
    {
        ovo::log_line("ovo_server: exception on handling " + protocol::printable(rest)
                      + " message: out of buffer memory");
        return;
    }
    send_udp_message(reply, n, from, length);
}

void server::end_pass()
{
    // Logouts come first, because update() keeps a closed connection that is still waiting for
    // one.
    settle();
    if (closed_in_pass_)
    {
        // Cleared before update(), whose notices may fail and close further connections; those set
        // the flag again for a later pass.
        closed_in_pass_ = false;
        update(true);
    }
}

//==== requests ==================================================================================

template <class T>
const char* server::send(client_endpoint& c, const T& record)
{
    // The text returned on failure means that the record did not fit a packet. What becomes of the
    // packet on the socket is not reported here.
    char buf[protocol::max_packet_size];
    const int32_t n = protocol::build(buf, sizeof(buf), record);
    if (n == 0)
        return "out of buffer memory";
    c.send_message(buf, n);
    return nullptr;
}

const char* server::handle_login(client_endpoint& c, const protocol::login_request& r)
{
    namespace errors = protocol::errors;
    // The token is kept even when the login then fails.
    if (r.token && *r.token != 0)
        c.set_token(*r.token);
    // A refusal is reported to the client through this text, as result 0 with the text, while
    // nullptr gives result 1 with an empty one. The function's own return value is something else:
    // non-null only when the reply could not be built.
    const char* failure = nullptr;
    user* u = nullptr;
    if (c.get_user() != nullptr)
        failure = errors::already_logged_in;
    else if (r.user_name.size() > protocol::max_name_size)
    {
        ovo::log_line("ovo_server: refusing a user name of " + std::to_string(r.user_name.size()) + " bytes");
        failure = errors::access_denied;
    }
    else if ((u = find_user(r.user_name)) != nullptr)
    {
        // A record whose connection closed in this pass is re-used only with the same password.
        if (u->connection() != nullptr)
            failure = errors::access_denied;
        else if (u->password() != r.password_hash)
            failure = errors::wrong_password;
    }
    else
    {
        // An unknown name creates its user with the given password hash. The record must get its
        // connection before the next update(), which erases users that have none.
        users_.push_back(std::make_unique<user>(r.user_name, r.password_hash));
        u = users_.back().get();
        publish_counts();
    }
    if (failure == nullptr)
    {
        // User and connection point at each other; on_close() clears both links together.
        u->set_connection(&c);
        c.set_user(u);
        c.set_addresses(ip_address::from_ipv4_text(r.public_ip, r.public_port),
                        ip_address::from_ipv4_text(r.local_ip, r.local_port));
        push_event(std::make_unique<user_event>(ovonet_server_event_user_login, u->name()));
    }
    return send(c, protocol::login_reply { failure ? 0 : 1, std::string(failure ? failure : "") });
}

const char* server::handle_group_join(client_endpoint& c, const protocol::group_join_request& r)
{
    namespace errors = protocol::errors;
    // A request that does not say whether the group is public counts as asking for a private one.
    const bool want_public = r.is_public.value_or(false);
    user* u = c.get_user();
    group* g = nullptr;
    const char* failure = nullptr;
    if (u == nullptr)
        failure = errors::not_logged_in;
    else if (r.group_name.size() > protocol::max_name_size)
    {
        ovo::log_line("ovo_server: refusing a group name of " + std::to_string(r.group_name.size()) + " bytes");
        failure = errors::permission_denied;
    }
    else
    {
        g = find_group(r.group_name);
        if (g != nullptr)
        {
            // An existing group is joined only with the visibility it was created with, and a
            // mismatch is refused before the password is compared.
            if (g->is_public() != want_public)
                failure = errors::permission_denied;
            else if (g->password() != r.password_hash)
                failure = errors::wrong_password;
            else if (u->is_member_of(*g))
                failure = errors::already_member;
        }
        // The limit is tested before a group is created, so a refused request leaves no empty
        // group behind. It holds for new and existing groups alike: with a limit of 1, a user in
        // one group cannot join a second.
        if (failure == nullptr && int64_t(u->groups().size()) >= settings_.max_groups_per_user)
        {
            ovo::log_line("ovo_server: user " + protocol::printable(u->name()) + " is in "
                          + std::to_string(u->groups().size()) + " groups already");
            failure = errors::permission_denied;
        }
        if (failure == nullptr && g == nullptr)
        {
            // The first to join sets the password hash and the visibility that later joiners must
            // match.
            groups_.push_back(std::make_unique<group>(r.group_name, r.password_hash, want_public));
            g = groups_.back().get();
            publish_counts();
        }
    }
    if (failure == nullptr)
    {
        // Both sides are linked before the notices go out, so that the member count sent to
        // watchers includes the joiner.
        u->add_group(*g);
        g->add_user(*u);
        on_user_joined_group(*u, *g);
    }
    // Sent after the notices, so a joiner hears of the members already present before it gets the
    // result of its request.
    return send(c, protocol::group_join_reply { r.group_name, failure ? 0 : 1,
                                                std::string(failure ? failure : "") });
}

const char* server::handle_group_leave(client_endpoint& c, const protocol::group_leave_request& r)
{
    namespace errors = protocol::errors;
    user* u = c.get_user();
    group* g = nullptr;
    const char* failure = nullptr;
    if (u == nullptr)
        failure = errors::not_logged_in;
    else if ((g = find_group(r.group_name)) == nullptr)
        failure = errors::group_not_found;
    else if (!u->is_member_of(*g))
        failure = errors::not_member;
    if (failure == nullptr)
    {
        // The user is taken out before the notices go out, so it gets none about itself and
        // watchers receive the reduced count.
        u->remove_group(*g);
        g->remove_user(*u);
        on_user_left_group(*u, *g);  // may free the group
    }
    // The name comes from the request, since the group may be gone by now.
    return send(c, protocol::group_leave_reply { r.group_name, failure ? 0 : 1,
                                                 std::string(failure ? failure : "") });
}

const char* server::handle_group_watch(client_endpoint& c, const protocol::group_watch_request& r)
{
    user* u = c.get_user();
    const char* failure = nullptr;
    if (u == nullptr)
        failure = protocol::errors::not_logged_in;
    else
    {
        u->set_watch_public_groups(r.watch);
        // A new watcher first gets the public groups that exist now, one message per group with
        // its member count. Later changes reach it through send_to_watchers(). A message that
        // cannot be built ends the request before the reply.
        if (r.watch)
            for (const auto& g : groups_)
                if (g->is_public())
                    if (const char* e = send(c, protocol::public_group_add { g->name(), int32_t(g->members().size()) }))
                        return e;
    }
    return send(c, protocol::group_watch_reply { r.watch, 0, std::string(failure ? failure : "") });
}

//==== notices ===================================================================================

namespace {

protocol::peer_join_notice notice_about(const group& g, const user& u)
{
    // Describes one member to another, with the two addresses and the token the receiver needs to
    // reach it. For a user without a connection the address fields keep their defaults and the
    // token is 0, which means none.
    protocol::peer_join_notice notice;
    notice.group_name = g.name();
    notice.user_name = u.name();
    notice.token = 0;
    if (const client_endpoint* c = u.connection())
    {
        notice.public_ip = c->public_address().ip_text();
        notice.public_port = c->public_address().port();
        notice.local_ip = c->local_address().ip_text();
        notice.local_port = c->local_address().port();
        notice.token = c->token();
    }
    return notice;
}

} // namespace

void server::on_user_joined_group(user& u, group& g)
{
    // The notice about the joiner is the same for all members and is built once. The notices in
    // the other direction differ from member to member and are built inside the loop.
    char about_joiner[protocol::max_packet_size];
    const int32_t joiner_size = protocol::build(about_joiner, sizeof(about_joiner), notice_about(g, u));
    if (joiner_size == 0)
        ovo::log_line("ovo_server: couldn't build " + std::string(protocol::peer_join_notice::address));
    // Member by member: first the joiner hears of the member, then the member of the joiner.
    // The member list does not change meanwhile: a connection that fails while we send is
    // logged out only after this request.
    for (user* m : g.members())
    {
        // The joiner is in the member list already and must not hear of itself.
        if (m == &u)
            continue;
        if (client_endpoint* joiner = u.connection())
            if (send(*joiner, notice_about(g, *m)) != nullptr)
                ovo::log_line("ovo_server: couldn't build " + std::string(protocol::peer_join_notice::address));
        // When the joiner's notice could not be built its size is 0 and members get nothing, but
        // the joiner still hears of them.
        if (client_endpoint* member = m->connection(); member && joiner_size > 0)
            member->send_message(about_joiner, joiner_size);
    }
    if (g.is_public())
        on_public_group_modified(g);
    push_event(std::make_unique<group_event>(ovonet_server_event_group_join, g.name(), u.name()));
}

void server::on_user_left_group(user& u, group& g)
{
    // The user is already out of the member list. The purge below may free the group.
    const std::string group_name = g.name();
    char notice[protocol::max_packet_size];
    const int32_t n = protocol::build(notice, sizeof(notice), protocol::peer_leave_notice { g.name(), u.name() });
    if (n > 0)
    {
        for (user* m : g.members())
            if (client_endpoint* c = m->connection())
                c->send_message(notice, n);
    }
    // When the last member leaves a public group, watchers get a count of 0 and then, from
    // update(), the message that it is gone. An empty private group stays in groups_ until some
    // later update() and can be joined again until then, with its old password.
    if (g.is_public())
    {
        on_public_group_modified(g);
        update(false);  // an empty public group goes at once, with its notice
    }
    // Uses the copied name, as g may have been freed. u is still valid even during a logout:
    // on_close() clears its connection only after the last group, so update() has not erased it.
    push_event(std::make_unique<group_event>(ovonet_server_event_group_leave, group_name, u.name()));
}

void server::on_public_group_modified(const group& g)
{
    // The same message announces a new group and a changed member count of a known one.
    char packet[protocol::max_packet_size];
    const int32_t n = protocol::build(packet, sizeof(packet),
                                      protocol::public_group_add { g.name(), int32_t(g.members().size()) });
    if (n > 0)
        send_to_watchers(packet, n);
}

void server::send_to_watchers(const char* packet, int32_t size)
{
    // Closed connections are left out: their users stay in the list, still linked, until settle()
    // logs them out.
    for (const auto& u : users_)
        if (u->watches_public_groups())
            if (client_endpoint* c = u->connection(); c && c->is_open())
                c->send_message(packet, size);
}

void server::on_close(client_endpoint& c)
{
    user* u = c.get_user();
    if (u == nullptr)
        return;
    // The user leaves every group in join order, as if it had asked to.
    while (!u->groups().empty())
    {
        // The front is taken anew each time round, because remove_group() shortens the list and
        // on_user_left_group() may free the group.
        group* g = u->groups().front();
        u->remove_group(*g);
        g->remove_user(*u);
        on_user_left_group(*u, *g);
    }
    push_event(std::make_unique<user_event>(ovonet_server_event_user_logout, u->name()));
    // The link is cleared last. From here on the next update() may erase the user, so nothing may
    // use u after this function.
    u->set_connection(nullptr);
    c.set_user(nullptr);
}

//==== connections ===============================================================================

void server::on_connection_closed(client_endpoint& c)
{
    // Must run once for each connection that closes, or the count and with it the limit in
    // accept_clients() would drift. It just counts and marks, since the close may happen while a
    // member list is being walked.
    --open_connections_;
    if (open_connections_ < settings_.max_connections)
        refusing_logged_ = false;
    closed_in_pass_ = true;
    // A connection that never logged in has no groups to leave and is simply freed at the end of
    // the pass.
    if (c.get_user() != nullptr)
    {
        c.set_needs_logout(true);
        logout_pending_ = true;
    }
}

void server::settle()
{
    // Connections that close while a request is being handled (a failed send) are logged out
    // here, between requests, so that no member list changes under a loop that walks it.
    if (settling_)
        return;
    // If on_close() leads back here through a message it sends, the inner call returns at once and
    // this loop picks up what was marked.
    settling_ = true;
    while (logout_pending_)
    {
        // Cleared before the scan, so that a connection marked during it causes another round. If
        // logging out the third connection closes the first, the scan has already passed it and
        // the second round finds it.
        logout_pending_ = false;
        for (size_t i = 0; i < connections_.size(); ++i)
        {
            client_endpoint& c = *connections_[i];
            if (c.needs_logout())
            {
                c.set_needs_logout(false);
                on_close(c);  // may close further connections: the loop goes round again
            }
        }
    }
    settling_ = false;
}

void server::update(bool free_connections)
{
    // 1. Closed connections, only at the end of a pass (after their users were logged out).
    if (free_connections)
        connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                          [](const std::unique_ptr<client_endpoint>& c) {
                                              // A connection still waiting for its logout is kept,
                                              // because its user points at it.
                                              return !c->is_open() && !c->needs_logout();
                                          }),
                           connections_.end());
    // 2. Users without connection.
    users_.erase(std::remove_if(users_.begin(), users_.end(),
                                [](const std::unique_ptr<user>& u) { return u->connection() == nullptr; }),
                 users_.end());
    // 3. Groups without members; watchers hear of each public one that goes.
    std::vector<std::string> dropped_public;
    // Names are only collected here. The notices wait until the groups are erased and the counts
    // published, so that no message is sent while groups_ is half rearranged.
    groups_.erase(std::remove_if(groups_.begin(), groups_.end(),
                                 [&](const std::unique_ptr<group>& g) {
                                     if (!g->members().empty())
                                         return false;
                                     if (g->is_public())
                                         dropped_public.push_back(g->name());
                                     return true;
                                 }),
                  groups_.end());
    publish_counts();
    for (const std::string& name : dropped_public)
    {
        char packet[protocol::max_packet_size];
        const int32_t n = protocol::build(packet, sizeof(packet), protocol::public_group_del { name });
        if (n > 0)
            send_to_watchers(packet, n);
    }
}

//==== small helpers =============================================================================

user* server::find_user(const std::string& name) const
{
    // Compares names byte for byte, one by one. There is at most one match, since handle_login()
    // adds a user only after this search has found none.
    for (const auto& u : users_)
        if (u->name() == name)
            return u.get();
    return nullptr;
}

group* server::find_group(const std::string& name) const
{
    // Group names are unique for the same reason: handle_group_join() creates a group only when
    // this finds none. An empty group not yet erased is found as well.
    for (const auto& g : groups_)
        if (g->name() == name)
            return g.get();
    return nullptr;
}

void server::push_event(std::unique_ptr<ievent> e)
{
    events_.push(std::move(e));
}

void server::publish_counts()
{
    // Relaxed order is enough, as no other data is read on the strength of these numbers. A reader
    // may catch one count from before a change and the other from after it.
    user_count_.store(int32_t(users_.size()), std::memory_order_relaxed);
    group_count_.store(int32_t(groups_.size()), std::memory_order_relaxed);
}

//==== deleter ===================================================================================

void server_deleter::operator()(iserver* s) const { ovonet_server_free(s); }

} // namespace ovo::net

//==== entry points ==============================================================================

ovo::net::iserver* ovonet_server_new(int port) { return ovonet_server_new(port, ovo::net::server_settings {}, nullptr); }

ovo::net::iserver* ovonet_server_new(int port, int* error)
{
    return ovonet_server_new(port, ovo::net::server_settings {}, error);
}

ovo::net::iserver* ovonet_server_new(int port, const ovo::net::server_settings& settings, int* error)
{
    // Returns nullptr on failure, with the errno value in *error when error is given; on success
    // *error is 0. The caller owns the server and frees it with ovonet_server_free().
    return ovo::net::server::create(port, settings, error);
}

void ovonet_server_free(ovo::net::iserver* server)
{
    // The pointer must come from ovonet_server_new(), because the cast to the concrete class is
    // not checked; nullptr does nothing. run() must have returned first, since the destructor
    // closes the descriptors it polls.
    delete static_cast<ovo::net::server*>(server);
}
