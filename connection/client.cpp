/*
 * Connects a client to a group server over TCP and UDP and keeps the peers the server names. Calls
 * such as connect() check their arguments and queue commands; run(), on the client thread,
 * performs them and owns the TCP socket, the lookup and the time limits. The state goes from
 * disconnected to connecting, to handshake once TCP is up, to login when an address reply arrives
 * by UDP, and to connected on the login reply. send() and handle_message() do the UDP side on
 * their own threads, sharing the atomics and, under peer_lock_, the peers. Results leave as queued
 * events, and epoch_ numbers the connections so that late work is recognised.
 */
#include "client.h"

#include "log.h"
#include "md5.h"
#include "peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <shared_mutex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovo::net {

namespace {

namespace protocol = ovo::net::protocol;

/** Reads a TCP socket at most this often per loop pass, so that a server that floods the
    connection cannot keep the commands from being performed. */
constexpr int max_reads_per_pass = 64;

// Closes the bracket that the caller's text leaves open: "couldn't connect (" with 111 becomes
// "couldn't connect (111)". A text passed here must therefore end with the opening bracket.
std::string errno_line(const char* text, int error) { return std::string(text) + std::to_string(error) + ")"; }

void log_errno(const char* text, int error) { ovo::log_line(errno_line(text, error)); }

/** The system's text for an errno value (thread-safe). */
std::string system_text(int error)
{
    char buf[256];
    // glibc's strerror_r returns the text (which may or may not be in buf).
    return std::string(strerror_r(error, buf, sizeof(buf)));
}

/** `n` bytes from the system's random device; false when it cannot give them. */
bool read_random(void* out, size_t n)
{
    // A short or failed getrandom() is not continued: the fallback fills the whole buffer again
    // from the device file, overwriting whatever was written.
    if (getrandom(out, n, 0) == ssize_t(n))
        return true;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < n)
    {
        // A read may give fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted read is repeated; end of file or another error leaves `done` below `n`,
        // which makes the result false.
        const ssize_t got = ::read(fd, static_cast<char*>(out) + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    ::close(fd);
    return done == n;
}

/** The token: 63 random bits from the system's random device, never 0. Peers only compare
    tokens, so nothing but unpredictability and uniqueness matters. */
int64_t draw_token()
{
    // Zero is drawn again because elsewhere it stands for "no token": a peer notice or a ping
    // without a token is read as 0. A device that gives nothing ends the loop at once, since
    // further attempts would only repeat the failure.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        uint64_t bits = 0;
        if (!read_random(&bits, sizeof(bits)))
            break;
        // Clears the sign bit so that the value stays non-negative as int64_t: 64 one bits become
        // the largest int64_t instead of -1.
        bits &= 0x7fffffffffffffffULL;
        if (bits != 0)
            return int64_t(bits);
    }
    ovo::log_line("ovo_client: no random device; the token comes from a weaker source");
    std::random_device device;
    uint64_t bits = (uint64_t(device()) << 32) ^ uint64_t(device())
        ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    bits &= 0x7fffffffffffffffULL;
    // Nothing is drawn again here, so the one forbidden value is replaced by 1.
    return bits != 0 ? int64_t(bits) : 1;
}

/** A usable duration: finite and at least one millisecond. */
double sane_seconds(double value, double fallback)
{
    // NaN and the infinities take the fallback, while finite values too small are raised: 0 and -5
    // both become 0.001. Without the lower bound a ping interval of 0 would be due on each pass,
    // and run() would never sleep in poll.
    if (!std::isfinite(value))
        return fallback;
    return std::max(value, 0.001);
}

// Starts from a copy, so the settings that are not durations, such as the lookup function and the
// event hook, pass through unchanged.
client_settings sanitised(const client_settings& s)
{
    const client_settings defaults;
    client_settings out = s;
    out.ping_interval = sane_seconds(s.ping_interval, defaults.ping_interval);
    out.request_interval = sane_seconds(s.request_interval, defaults.request_interval);
    out.request_timeout = sane_seconds(s.request_timeout, defaults.request_timeout);
    out.peer_timeout = sane_seconds(s.peer_timeout, defaults.peer_timeout);
    out.connect_timeout = sane_seconds(s.connect_timeout, defaults.connect_timeout);
    out.login_timeout = sane_seconds(s.login_timeout, defaults.login_timeout);
    // A negative limit has to go here, because handle_peer_add() converts it to size_t, where -1
    // would become the largest possible limit instead of none.
    out.max_peers = std::max(s.max_peers, 0);
    return out;
}

/** Milliseconds from `t` until `at` for poll, rounded up, never negative. */
int ms_until(double at, double t)
{
    // Rounding up keeps poll from returning just before the deadline and spinning until it comes:
    // 12.3 ms left gives 13, and 0.4 ms gives 1. The negated comparison also turns NaN into 0, and
    // the cap comes before the cast because a double too large for int has no defined conversion.
    const double ms = std::ceil((at - t) * 1000.0);
    if (!(ms > 0))
        return 0;
    return ms > 1e9 ? 1000000000 : int(ms);
}

// Building a std::string from a null pointer is undefined, so optional C strings go through here
// first. The difference between null and "" is lost, and the event constructors below look at the
// original pointer where it matters.
const char* text_or_empty(const char* s) { return s != nullptr ? s : ""; }

void set_socket_options(int fd)
{
    // Small messages are to leave at once instead of waiting to be joined with later ones. A
    // failure in any of these options is only logged; the connection works without them.
    const int one = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0)
        ovo::log_line("ovo_client: couldn't set TCP_NODELAY");
    // The kernel notices a server that vanished without closing (the protocol's pings are
    // never answered in a way that anyone checks).
    const int idle = 10, interval = 10, count = 2;
    // With these figures an idle connection is probed after 10 s and again 10 s later, and with
    // both probes unanswered it fails about 30 s after the last traffic. The failure then shows up
    // as a socket error in receive_data(), which ends the connection.
    if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one)) != 0
        || setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0)
        ovo::log_line("ovo_client: couldn't set SO_KEEPALIVE");
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval)) != 0)
        ovo::log_line("ovo_client: couldn't set SO_KEEPINTVL");
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count)) != 0)
        ovo::log_line("ovo_client: couldn't set SO_KEEPCNT");
}

} // namespace

//==== events ====================================================================================

client::event::event(int32_t type, int32_t result, const char* error) : error_(text_or_empty(error))
{
    // The record handed to the event handler points into this object's own string, so it is valid
    // only while the event lives, and copying the record does not copy the text. A null error
    // stays null in the record, although error_ holds "" then.
    record_.type = type;
    record_.result = result;
    record_.errormsg = error != nullptr ? error_.c_str() : nullptr;
}

client::group_event::group_event(int32_t type, int32_t result, const char* error, std::string group)
    : error_(text_or_empty(error)), group_(std::move(group))
{
    record_.type = type;
    record_.result = result;
    record_.errormsg = error != nullptr ? error_.c_str() : nullptr;
    // The pointer comes from the member and not from the parameter, whose text has been moved away
    // by now.
    record_.group_name = group_.c_str();
}

// Carries a group, a user and an optional address. An empty endpoint gives a null address with
// length 0, as in the pending event of handle_peer_add(); otherwise the pointer leads to address_
// in this object and shares its lifetime.
client::peer_event::peer_event(int32_t type, std::string group, std::string user, ipv4_endpoint address)
    : group_(std::move(group)), user_(std::move(user)), address_(address.to_sockaddr())
{
    record_.type = type;
    record_.result = 1;
    record_.errormsg = nullptr;
    record_.group_name = group_.c_str();
    record_.user_name = user_.c_str();
    record_.address = address.empty() ? nullptr : &address_;
    record_.address_length = address.empty() ? 0 : int32_t(sizeof(address_));
}

//==== commands ==================================================================================

class client::connect_cmd final : public icommand
{
public:
    // Holds its own copy of the host name, because the command is performed after connect() has
    // returned and the caller's buffer may be gone by then.
    connect_cmd(std::string host, int32_t port) : host_(std::move(host)), port_(port) {}
    void perform(client& c) override { c.do_connect(host_, port_); }

private:
    std::string host_;
    int32_t port_;
};

class client::disconnect_cmd final : public icommand
{
public:
    // Remembers which connection the request was made for. A command that carries epoch 4 does
    // nothing once epoch_ is 5, so it cannot end a newer connection.
    disconnect_cmd(command_reason reason, int32_t error, uint32_t epoch) : reason_(reason), error_(error), epoch_(epoch) {}
    void perform(client& c) override
    {
        // Only the connection it was meant for: when that one has ended meanwhile (the server
        // closed it), its event has been queued already.
        if (c.tcp_ >= 0 && epoch_ == c.epoch_.load(std::memory_order_acquire))
            c.do_disconnect(reason_, error_);
    }

private:
    command_reason reason_;
    int32_t error_;
    uint32_t epoch_;
};

class client::login_cmd final : public icommand
{
public:
    // Created on the receive thread when the address reply arrives and performed on the client
    // thread, which keeps the TCP socket and the send ring in the hands of one thread.
    login_cmd(uint32_t epoch, ipv4_endpoint public_address) : epoch_(epoch), public_address_(public_address) {}
    void perform(client& c) override { c.do_login(epoch_, public_address_); }

private:
    uint32_t epoch_;
    ipv4_endpoint public_address_;
};

class client::group_join_cmd final : public icommand
{
public:
    group_join_cmd(std::string group, std::string hash, bool is_public)
        : group_(std::move(group)), hash_(std::move(hash)), is_public_(is_public) {}
    void perform(client& c) override
    {
        // The password travels as the hash made in group_join(). If the connection has ended by
        // the time this runs, send_packet() logs that and drops the request, and no group event
        // follows.
        c.send_server_message_tcp(protocol::group_join_request { group_, hash_, is_public_ });
    }

private:
    std::string group_;
    std::string hash_;
    bool is_public_;
};

class client::group_leave_cmd final : public icommand
{
public:
    explicit group_leave_cmd(std::string group) : group_(std::move(group)) {}
    void perform(client& c) override { c.send_server_message_tcp(protocol::group_leave_request { group_ }); }

private:
    std::string group_;
};

class client::group_watchpublic_cmd final : public icommand
{
public:
    explicit group_watchpublic_cmd(bool watch) : watch_(watch) {}
    void perform(client& c) override { c.send_server_message_tcp(protocol::group_watch_request { watch_ }); }

private:
    bool watch_;
};

//==== life ======================================================================================

client* client::create(void* user, ovonet_send_fn fn, int32_t port, const client_settings& settings)
{
    int fds[2];
    // Both ends are non-blocking: wake() must not stall the calling thread when the pipe is full,
    // and run() empties the pipe by reading until a read fails. Close-on-exec keeps the ends out
    // of programs started by this process.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        log_errno("ovo_client: couldn't create wake pipe (", errno);
        return nullptr;
    }
    // The new client owns both ends of the pipe from here and closes them in its destructor.
    return new client(user, fn, port, sanitised(settings), fds[0], fds[1]);
}

// The resolver gets the write end of the wake pipe, so a finished lookup can bring run() out of
// poll in the same way as a queued command does.
client::client(void* user, ovonet_send_fn fn, int32_t port, const client_settings& settings, int wake_read,
               int wake_write)
    : user_(user), send_fn_(fn), udp_port_(port), settings_(settings), origin_(clock::now()),
      token_(draw_token()), wake_read_(wake_read), wake_write_(wake_write),
      resolver_(std::make_unique<name_resolver>(settings.lookup, wake_write))
{
    commands_.resize(queue_size, 1);
}

// The threads in run(), send() and handle_message() must have left the client before this runs:
// call quit() and wait for run() to return first. The lock taken below covers the peer list alone,
// not the socket or the pipe.
client::~client()
{
    resolver_.reset();  // a lookup still running no longer writes to the wake pipe
    if (tcp_ >= 0)
        ::close(tcp_);
    tcp_ = -1;
    {
        std::unique_lock<ovo::shared_mutex> lock(peer_lock_);
        peers_.clear();
    }
    ::close(wake_read_);
    ::close(wake_write_);
    // The queues destroy the commands and events still in them.
}

// Seconds since the client was made. The deadlines, the ping times and the times passed to the
// peers are all on this scale and can be compared directly.
double client::now() const { return std::chrono::duration<double>(clock::now() - origin_).count(); }

// The lock puts the writers in turn, since the owner's thread and the receive thread both queue
// commands. The result is false when the queue is full, and a caller that has already changed the
// state for this command must then undo the change, as connect() does.
bool client::push_command(std::unique_ptr<icommand> c)
{
    bool stored;
    {
        std::lock_guard<ovo::spinlock> guard(command_lock_);
        stored = commands_.write(std::move(c));
    }
    // Has to follow the write. Were it first, run() could empty the pipe, find no command and go
    // back to sleep with the command left in the queue. It is outside the guard so that no thread
    // spins during a system call.
    wake();
    return stored;  // when false, `c` still holds the command and destroys it
}

// The hook runs after event_lock_ is released, but on the thread that caused the event and
// possibly with peer_lock_ held, as in handle_peer_add(). So it must return quickly and must not
// call anything that takes peer_lock_, such as describe() or send(); it should only tell another
// thread to fetch the events.
void client::push_event(std::unique_ptr<ievent> e)
{
    if (!e)
        return;
    {
        std::lock_guard<ovo::spinlock> guard(event_lock_);
        events_.push(std::move(e));
    }
    if (settings_.event_queued)
        settings_.event_queued();
}

// Makes the pipe readable, which ends the poll in run(). The byte has no meaning, and several
// wakes before one pass count as one.
void client::wake()
{
    const char byte = 1;
    // A full pipe is readable already; nothing else can go wrong that matters here.
    [[maybe_unused]] const ssize_t n = ::write(wake_write_, &byte, 1);
}

//==== any thread ================================================================================

int32_t client::quit()
{
    // The flag is set before the wake so that the woken loop sees it at its next test. The pass in
    // progress still finishes, including the commands queued by then. The socket stays open until
    // the client is destroyed.
    quit_.store(true, std::memory_order_release);
    wake();
    return 1;
}

// Starts an attempt and returns 1 once it is queued; success or failure comes later as a connect
// event. The arguments are checked before the state is touched, so a refused call leaves a running
// connection as it was.
int32_t client::connect(const char* host, int32_t port, const char* user_name, const char* password)
{
    if (host == nullptr)
    {
        ovo::log_line("ovo_client: no host to connect to");
        return 0;
    }
    const std::string name = text_or_empty(user_name);
    if (name.size() > protocol::max_name_size)
    {
        ovo::log_line("ovo_client: user name too long");
        return 0;
    }
    int32_t expected = disconnected;
    // Claims the attempt in one step, so of two threads calling at once only one gets through. On
    // failure `expected` receives the actual state, which chooses the log text; handshake and
    // login count as still connecting.
    if (!state_.compare_exchange_strong(expected, connecting, std::memory_order_acq_rel))
    {
        ovo::log_line(expected == connected ? "ovo_client: already connected!" : "ovo_client: already connecting!");
        return 0;
    }
    std::string hash = encrypt(text_or_empty(password));
    if (hash.empty())
    {
        state_.store(disconnected, std::memory_order_release);
        return 0;  // encrypt() said why
    }
    {
        // Written only after the state has been claimed, so a refused call cannot replace the
        // credentials of the attempt in progress, and before the command is queued, because
        // do_login() reads them on the client thread.
        std::lock_guard<std::mutex> guard(credentials_lock_);
        user_name_ = name;
        password_hash_ = std::move(hash);
    }
    if (!push_command(std::make_unique<connect_cmd>(host, port)))
    {
        // Nothing will perform the attempt: do not stay "connecting" for ever.
        state_.store(disconnected, std::memory_order_release);
        ovo::log_line("ovo_client: command queue full; connect dropped");
        return 0;
    }
    return 1;
}

int32_t client::disconnect()
{
    // What the owner tries next is reported afresh.
    link_failure_reported_.store(false, std::memory_order_release);
    const int32_t s = state();
    if (s != connected)
    {
        // Nothing to end is no fault (an owner that never connected ends this way); an
        // attempt that goes on is worth a line.
        if (s != disconnected)
            ovo::log_line("ovo_client: not connected");
        return 0;
    }
    // The epoch is read now, on the caller's thread, so that the command names the connection the
    // caller saw. The socket is closed later on the client thread, which then reports a disconnect
    // event with result 1.
    push_command(std::make_unique<disconnect_cmd>(command_reason::user, 0, epoch_.load(std::memory_order_acquire)));
    return 1;
}

// Gives 1 only when fully disconnected; a lookup, a handshake or a login in progress counts as
// busy.
int32_t client::idle() { return state() == disconnected ? 1 : 0; }

int32_t client::group_join(const char* group, const char* password, bool is_public)
{
    std::string name = text_or_empty(group);
    if (name.size() > protocol::max_name_size)
    {
        ovo::log_line("ovo_client: group name too long");
        return 0;
    }
    // The password is hashed on the calling thread, and a null password is hashed as "". Returning
    // 1 does not mean that the group was joined: the server's answer arrives as a group join
    // event.
    push_command(std::make_unique<group_join_cmd>(std::move(name), encrypt(text_or_empty(password)), is_public));
    return 1;
}

int32_t client::group_leave(const char* group)
{
    std::string name = text_or_empty(group);
    if (name.size() > protocol::max_name_size)
    {
        ovo::log_line("ovo_client: group name too long");
        return 0;
    }
    push_command(std::make_unique<group_leave_cmd>(std::move(name)));
    return 1;
}

int32_t client::group_watch_public(bool watch)
{
    push_command(std::make_unique<group_watchpublic_cmd>(watch));
    return 1;
}

//==== client thread: the loop ===================================================================

int32_t client::run()
{
    // One pass sends a ping that is due, sleeps in poll until something happens or a limit comes,
    // serves the socket, and then looks at the lookup, the limits and the commands. These steps
    // share the connection fields without a lock because one thread runs them all.
    while (!quit_.load(std::memory_order_acquire))
    {
        double t = now();
        if (tcp_ >= 0 && !tcp_connecting_ && state() == connected && t - last_tcp_ping_ >= settings_.ping_interval)
        {
            last_tcp_ping_ = t;
            send_server_message_tcp(protocol::server_ping {});
        }

        pollfd fds[2];
        nfds_t count = 1;
        fds[0] = { wake_read_, POLLIN, 0 };
        // Read after the ping, because a failed send closes the socket and sets tcp_ to -1.
        const int fd = tcp_;
        if (fd >= 0)
        {
            short events = POLLOUT;  // a connect in progress ends with the socket writable
            // Writability is asked for only while bytes wait in the ring. An idle socket is nearly
            // always writable, so asking without need would make poll return at once on each pass.
            if (!tcp_connecting_)
                events = short(POLLIN | (send_ring_.has_queued() ? POLLOUT : 0));
            fds[1] = { fd, events, 0 };
            count = 2;
        }
        const int ready = ::poll(fds, count, poll_timeout(t));
        if (ready < 0)
        {
            if (errno != EINTR)
            {
                log_errno("ovo_client: poll failed (", errno);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no busy loop
            }
        }
        else if (ready > 0)
        {
            if (fds[0].revents & POLLIN)
            {
                char bytes[64];
                // Emptied before the commands are performed: a wake that comes after this leaves a
                // new byte, so the next poll returns at once and no command is slept over.
                while (::read(wake_read_, bytes, sizeof(bytes)) > 0)
                {
                }
            }
            if (count == 2 && tcp_ == fd && fds[1].revents != 0)
            {
                const short revents = fds[1].revents;
                if (tcp_connecting_)
                    finish_connect();
                else
                {
                    // A hang-up or an error goes to receive_data() even without POLLIN, because
                    // recv() then gives the end of file or the error code that ends the
                    // connection. Left alone, the condition would make poll return immediately
                    // again and again.
                    if (revents & (POLLIN | POLLHUP | POLLERR))
                        receive_data();
                    // Receiving may have closed the connection, for instance after a failed login,
                    // so the descriptor is compared again before anything is written to it.
                    if (tcp_ == fd && (revents & POLLOUT) && send_ring_.has_queued())
                        flush();
                }
            }
        }
        // Comes before the time limits, so a lookup that finished just as its limit passed still
        // counts as an answer.
        collect_lookup();
        check_time_limits(now());
        perform_commands();
    }
    return 1;
}

int client::poll_timeout(double t)
{
    // -1 lets poll wait without limit, which is right when only the wake pipe can bring news.
    // limit() keeps the nearest of the deadlines: with the last ping at 95 s, an interval of 10 s
    // and the time at 100 s, poll waits 5000 ms.
    int timeout = -1;
    auto limit = [&](double at) {
        const int ms = ms_until(at, t);
        if (timeout < 0 || ms < timeout)
            timeout = ms;
    };
    if (resolving_ || tcp_connecting_)
    {
        limit(connect_deadline_);
        return timeout;
    }
    if (tcp_ < 0)
        return timeout;
    const int32_t s = state();
    // The value 0 means that no limit is set. After the receive thread has moved the state to
    // login, the handshake's deadline still applies until do_login() replaces it.
    if ((s == handshake || s == login) && phase_deadline_ > 0)
        limit(phase_deadline_);
    if (s == connected)
        limit(last_tcp_ping_ + settings_.ping_interval);
    return timeout;
}

void client::check_time_limits(double t)
{
    // The lookup and the TCP connect are tested against the same deadline, so a slow lookup leaves
    // less time for the connect. Each branch returns early because the limits further down belong
    // to an established connection.
    if (resolving_)
    {
        if (t >= connect_deadline_)
        {
            report_link_failure("ovo_client: couldn't connect: looking up " + protocol::printable(connect_host_)
                                + " timed out");
            fail_connect(ETIMEDOUT);
        }
        return;
    }
    if (tcp_ < 0)
        return;
    if (tcp_connecting_)
    {
        if (t >= connect_deadline_)
        {
            report_link_failure(errno_line("ovo_client: couldn't connect (", ETIMEDOUT));
            fail_connect(ETIMEDOUT);
        }
        return;
    }
    const int32_t s = state();
    if ((s == handshake || s == login) && phase_deadline_ > 0 && t >= phase_deadline_)
    {
        report_link_failure(s == handshake ? "ovo_client: no address reply from server; timed out"
                                           : "ovo_client: no login reply from server; timed out");
        // A silent server after TCP is up is reported as a disconnect event with "timed out", not
        // as a failed connect event, so an owner waiting for the outcome has to handle both.
        do_disconnect(command_reason::timeout, 0);
    }
}

void client::perform_commands()
{
    // Only what is queued now: a command queued meanwhile waits for the next pass.
    for (int32_t n = commands_.read_available(); n > 0; --n)
    {
        std::unique_ptr<icommand> c;
        if (!commands_.read(c))
            break;
        if (c)
            c->perform(*this);
    }
}

//==== client thread: connection =================================================================

void client::do_connect(const std::string& host, int32_t port)
{
    // connect() queues an attempt only from the disconnected state, and do_disconnect() closes the
    // socket and cancels the lookup before it stores that state. Reaching this branch means that
    // this order has been broken.
    if (tcp_ >= 0 || resolving_)
    {
        ovo::log_line("ovo_client: bug client::do_connect()");
        return;
    }
    // fetch_add() gives the old number, so with epoch_ at 4 this attempt is 5. The number rises
    // even for an attempt that fails at once, which makes lookups and logins of earlier attempts
    // recognisable as late.
    const uint32_t attempt = epoch_.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Nothing of an earlier connection may precede the first bytes of this one.
    send_ring_.clear();
    decoder_.reset();
    phase_deadline_ = 0;
    tcp_connecting_ = false;
    // One limit for the lookup and the TCP connect: the owner waits at most this long.
    connect_deadline_ = now() + settings_.connect_timeout;

    // Has to be tested before connect_to() narrows the port to 16 bits, where 65616 would silently
    // become 80.
    if (port < 1 || port > 65535)
    {
        report_link_failure(errno_line("ovo_client: couldn't connect (", EINVAL));
        fail_connect(EINVAL);
        return;
    }
    connect_port_ = port;
    // An address in numbers is read at once: it never waits for a lookup.
    const lookup_outcome numeric = name_resolver::look_up(nullptr, host, AI_NUMERICHOST);
    if (numeric.found)
    {
        connect_to(numeric.address);
        return;
    }
    connect_host_ = host;
    // Set before the lookup starts, so that a failed start goes through fail_connect() and
    // do_disconnect() like any other end of a lookup and clears the flag there.
    resolving_ = true;
    if (const int e = resolver_->start(attempt, host))
    {
        report_link_failure(errno_line("ovo_client: couldn't start the name lookup (", e));
        fail_connect(e);
    }
}

void client::collect_lookup()
{
    // The outcome is taken out before it is judged, so a late one is removed and cannot be
    // mistaken for the next attempt's. It counts only while a lookup is awaited and its number
    // equals epoch_.
    const std::optional<lookup_outcome> o = resolver_->take();
    if (!o || !resolving_ || o->attempt != epoch_.load(std::memory_order_acquire))
        return;  // late: its attempt has ended
    resolving_ = false;
    if (!o->found)
    {
        const int rc = o->code;
        // EAI_SYSTEM means that the real cause is an errno value, so the text comes from there.
        // Other codes have their own text from gai_strerror(), and a lookup that found nothing
        // without giving a code is reported as an unknown name.
        const int e = rc == EAI_SYSTEM ? o->system_error : 0;
        report_link_failure(errno_line("ovo_client: couldn't connect (", rc == EAI_SYSTEM ? e : rc));
        fail_connect(e, rc == EAI_SYSTEM ? system_text(e) : std::string(gai_strerror(rc != 0 ? rc : EAI_NONAME)));
        return;
    }
    connect_to(o->address);
}

void client::connect_to(sockaddr_in address)
{
    address.sin_port = htons(uint16_t(connect_port_));
    // Stored before the connection starts because the other threads need it as soon as the
    // handshake begins: send() addresses its datagrams to it, and handle_message() uses it to tell
    // the server from the peers. The server's UDP port is thus the same as its TCP port.
    server_.store(ipv4_endpoint::from_sockaddr(&address, sizeof(address)).packed(), std::memory_order_release);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
    {
        const int e = errno;
        log_errno("ovo_client: couldn't create socket (", e);
        fail_connect(e);
        return;
    }
    // Assigned before anything can fail, so that fail_connect() finds the descriptor and closes
    // it.
    tcp_ = fd;
    set_socket_options(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
    {
        connection_established();
        return;
    }
    // After EINTR the connect goes on in the background just as after EINPROGRESS, so it must not
    // be called a second time; the result is collected in finish_connect().
    if (errno == EINPROGRESS || errno == EINTR)
    {
        // The loop polls for writability until the connect time limit.
        tcp_connecting_ = true;
        return;
    }
    const int e = errno;
    report_link_failure(errno_line("ovo_client: couldn't connect (", e));
    fail_connect(e);
}

void client::finish_connect()
{
    // A writable socket says only that the attempt is over. SO_ERROR tells how: 0 means connected,
    // another value is the reason for the failure.
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(tcp_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0)
    {
        report_link_failure(errno_line("ovo_client: couldn't connect (", error));
        fail_connect(error);
        return;
    }
    connection_established();
}

void client::connection_established()
{
    tcp_connecting_ = false;
    sockaddr_in local;
    socklen_t length = sizeof(local);
    if (getsockname(tcp_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    {
        const int e = errno;
        log_errno("ovo_client: couldn't get socket name (", e);
        fail_connect(e);
        return;
    }
    const ipv4_endpoint tcp_end = ipv4_endpoint::from_sockaddr(&local, length);
    // Combines the local IP address chosen for the TCP connection with the port of the UDP socket,
    // since peers talk over UDP. With TCP on port 50312 and udp_port_ at 9000, the login announces
    // 9000.
    local_address_ = tcp_end.empty() ? ipv4_endpoint() : ipv4_endpoint(tcp_end.ip(), uint16_t(udp_port_));
    phase_deadline_ = now() + settings_.request_timeout;
    // Stored last: by now server_ and epoch_ belong to this connection, so when send() sees the
    // handshake it writes to the right server and notices that the connection is new.
    state_.store(handshake, std::memory_order_release);
}

void client::report_link_failure(const std::string& line)
{
    // Only the first failure in a row is logged, so an owner that retries against a dead server
    // does not fill the log. A successful login or a call to disconnect() makes the next failure
    // count as the first again.
    if (!link_failure_reported_.exchange(true, std::memory_order_acq_rel))
        ovo::log_line(line);
}

void client::fail_connect(int error) { fail_connect(error, system_text(error)); }

void client::fail_connect(int, const std::string& text)
{
    // Back to state 0 first, so that an owner reacting to the event can connect again.
    do_disconnect(command_reason::none, 0);
    push_event(std::make_unique<event>(ovonet_event_connect, 0, text.c_str()));
}

// The single way out of an attempt or a connection; it is also used where nothing was open yet.
// The peers go without a leave event for each, so the owner must treat a disconnect as the end of
// them all.
void client::do_disconnect(command_reason reason, int error)
{
    if (resolving_)
    {
        resolver_->cancel(epoch_.load(std::memory_order_acquire));  // its outcome, if it comes, is dropped
        resolving_ = false;
    }
    if (tcp_ >= 0)
        ::close(tcp_);
    tcp_ = -1;
    tcp_connecting_ = false;
    phase_deadline_ = 0;
    send_ring_.clear();
    decoder_.reset();
    {
        // The send and receive threads walk the list under the shared lock, so the exclusive lock
        // waits until neither is using a peer that is about to be destroyed.
        std::unique_lock<ovo::shared_mutex> lock(peer_lock_);
        peers_.clear();
    }
    // Comes after the clean-up, because another thread may call connect() the moment it sees this
    // state, and before the event, so that a handler can reconnect straight away. With the reason
    // `none` the caller pushes its own event.
    state_.store(disconnected, std::memory_order_release);
    switch (reason)
    {
    case command_reason::user:
        push_event(std::make_unique<event>(ovonet_event_disconnect, 1, nullptr));
        break;
    case command_reason::timeout:
        push_event(std::make_unique<event>(ovonet_event_disconnect, 0, "timed out"));
        break;
    case command_reason::error:
        // The temporary string lives until the end of the full expression, and the event copies
        // the text within it. An error of 0 stands for a close by the server, which has no errno
        // text.
        push_event(std::make_unique<event>(ovonet_event_disconnect, 0,
                                           error != 0 ? system_text(error).c_str() : "disconnected from server"));
        break;
    case command_reason::none:
        break;
    }
}

void client::do_login(uint32_t epoch, ipv4_endpoint public_address)
{
    // The connection may have ended, or been replaced, between the address reply on the receive
    // thread and this command, so the number, the socket and the state must all still fit.
    if (epoch != epoch_.load(std::memory_order_acquire) || tcp_ < 0 || state() != login)
        return;  // the reply belonged to a connection that has ended
    public_address_ = public_address;
    protocol::login_request r;
    {
        std::lock_guard<std::mutex> guard(credentials_lock_);
        r.user_name = user_name_;
        r.password_hash = password_hash_;
    }
    r.public_ip = public_address_.ip_text();
    r.public_port = public_address_.port_or_none();
    r.local_ip = local_address_.ip_text();
    r.local_port = local_address_.port_or_none();
    r.token = token_;
    // Gives the login its own full time from now, in place of what was left of the handshake's.
    phase_deadline_ = now() + settings_.login_timeout;
    send_server_message_tcp(r);
}

//==== client thread: TCP ========================================================================

template <class T>
void client::send_server_message_tcp(const T& record)
{
    // Builds the message in a local buffer that send_packet() hands to the ring. A record that
    // cannot be built is logged and dropped, and the connection stays open.
    char buf[protocol::max_packet_size];
    const int32_t size = protocol::build(buf, int32_t(sizeof(buf)), record);
    if (size <= 0)
    {
        ovo::log_line(std::string("ovo_client: couldn't send ") + T::address + " to server");
        return;
    }
    send_packet(buf, size);
}

void client::send_packet(const char* data, int32_t size)
{
    if (tcp_ < 0 || tcp_connecting_)
    {
        ovo::log_line("ovo_client: can't send server message - socket closed!");
        return;
    }
    // A frame the ring does not accept is dropped with a log line and the connection goes on, so
    // the sender gets no result to act on.
    if (!send_ring_.push_frame(data, size_t(size)))
    {
        ovo::log_line("ovo_client: couldn't send " + protocol::printable(protocol::address_of(data, size)) + " to server");
        return;
    }
    flush();
}

// May end the connection. Code that sends, directly or through a command, must therefore expect
// tcp_ to be -1 afterwards and must look again before it uses the socket.
void client::flush()
{
    int error = 0;
    if (send_ring_.flush(tcp_, &error) == send_ring::flush_status::failed)
    {
        report_link_failure(errno_line("ovo_client: send() failed (", error));
        do_disconnect(command_reason::error, error);
    }
    // would_block: the rest goes out when poll reports the socket writable.
}

void client::receive_data()
{
    char buf[protocol::max_packet_size];
    // Reads until the socket is empty, the connection ends or the pass has had its share. Data
    // left over is not lost, because poll reports the socket readable again on the next pass.
    for (int reads = 0; reads < max_reads_per_pass && tcp_ >= 0; ++reads)
    {
        const ssize_t n = ::recv(tcp_, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0)
        {
            receive_bytes(buf, size_t(n));
            continue;
        }
        // Zero bytes mean that the server closed its side. The error is 0, so the event says
        // "disconnected from server".
        if (n == 0)
        {
            report_link_failure("ovo_client: connection closed by server");
            do_disconnect(command_reason::error, 0);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        const int e = errno;
        report_link_failure(errno_line("ovo_client: recv() failed (", e));
        do_disconnect(command_reason::error, e);
        return;
    }
}

void client::receive_bytes(const char* data, size_t size)
{
    if (tcp_ < 0 || data == nullptr)
        return;
    // The callback can end in do_disconnect(), which resets decoder_ while feed() is still
    // running. Returning false then is what stops feed() from going on with the old bytes.
    decoder_.feed(data, size, [this](const char* frame, size_t length, bool) {
        // A frame cut at the decoder's limit is parsed as cut, like any other.
        handle_frame(frame, int32_t(length));
        return tcp_ >= 0;  // a failed login closed the connection: drop the rest
    });
}

void client::handle_frame(const char* data, int32_t size)
{
    // One frame can hold several messages, and the walk stops as soon as one of them has closed
    // the connection. A malformed frame is logged but does not end the connection.
    const char* fault = protocol::for_each_message(data, size, [this](const protocol::message& m) {
        handle_server_message_tcp(m);
        return tcp_ >= 0;
    });
    if (fault)
        ovo::log_line(std::string("ovo_client: exception in receive_data: ") + fault);
}

void client::handle_server_message_tcp(const protocol::message& m)
{
    using protocol::message_type;
    const std::string_view address = m.address();
    const auto rest = protocol::address_rest(address, protocol::client_prefix);
    if (!rest)
    {
        ovo::log_line("ovo_client: received bad message " + protocol::printable(address) + " from server");
        return;
    }
    switch (protocol::type_of(address))
    {
    // These need no action: the ping asks for nothing, and what follows from watching arrives as
    // separate messages about public groups.
    case message_type::client_ping:
    case message_type::group_watch_reply:
        return;
    case message_type::login_reply:
        handle_login(m, *rest);
        return;
    case message_type::group_join_reply:
        handle_group_join(m, *rest);
        return;
    case message_type::group_leave_reply:
        handle_group_leave(m, *rest);
        return;
    case message_type::public_group_add:
        handle_public_group_add(m, *rest);
        return;
    case message_type::public_group_del:
        handle_public_group_del(m, *rest);
        return;
    case message_type::peer_join:
        handle_peer_add(m, *rest);
        return;
    case message_type::peer_leave:
        handle_peer_remove(m, *rest);
        return;
    // Also catches types that are known but do not belong here, such as the address reply, which
    // is handled on the UDP side.
    default:
        ovo::log_line("ovo_client: unknown server message " + protocol::printable(*rest));
        return;
    }
}

namespace {

/** Parses `m` as `T`; logs the reason and gives nothing when it fails. */
template <class T>
std::optional<T> parse_or_log(const protocol::message& m, std::string_view rest)
{
    auto r = protocol::parse_as<T>(m);
    if (!r)
    {
        ovo::log_line("ovo_client: exception on handling " + protocol::printable(rest) + " message: " + r.error);
        return std::nullopt;
    }
    return std::move(r.value);
}

std::string peer_name(const std::string& group, const std::string& user)
{
    return protocol::printable(group) + "|" + protocol::printable(user);
}

} // namespace

void client::handle_login(const protocol::message& m, std::string_view rest)
{
    // A reply counts only while one is awaited, so a repeated reply cannot queue a second connect
    // event.
    if (state() != login)
        return;
    const auto r = parse_or_log<protocol::login_reply>(m, rest);
    if (!r)
        return;
    if (r->result > 0)
    {
        phase_deadline_ = 0;
        // Starts the ping interval at the login, before the state lets run() send pings. A time
        // left from an earlier connection would make the first ping due at once.
        last_tcp_ping_ = now();
        state_.store(connected, std::memory_order_release);
        if (link_failure_reported_.exchange(false, std::memory_order_acq_rel))
            ovo::log_line("ovo_client: connected to the server again");
        push_event(std::make_unique<event>(ovonet_event_connect, 1, nullptr));
        return;
    }
    const std::string text = r->error ? *r->error : protocol::errors::unknown_error;
    report_link_failure("ovo_client: login failed: " + protocol::printable(text));
    do_disconnect(command_reason::none, 0);  // no event 3: event 2 tells it all
    push_event(std::make_unique<event>(ovonet_event_connect, r->result, text.c_str()));
}

void client::handle_group_join(const protocol::message& m, std::string_view rest)
{
    const auto r = parse_or_log<protocol::group_join_reply>(m, rest);
    if (!r)
        return;
    // Success is passed on as exactly 1, whatever positive number the server sent; a failure keeps
    // the server's own number. A missing error text becomes the unknown error in the event and is
    // not logged.
    if (r->result > 0)
    {
        push_event(std::make_unique<group_event>(ovonet_event_group_join, 1, nullptr, r->group_name));
        return;
    }
    std::string text = protocol::errors::unknown_error;
    if (r->error)
    {
        text = *r->error;
        ovo::log_line("ovo_client: couldn't join group " + protocol::printable(r->group_name) + ": "
                      + protocol::printable(text));
    }
    push_event(std::make_unique<group_event>(ovonet_event_group_join, r->result, text.c_str(), r->group_name));
}

void client::handle_group_leave(const protocol::message& m, std::string_view rest)
{
    const auto r = parse_or_log<protocol::group_leave_reply>(m, rest);
    if (!r)
        return;
    if (r->result > 0)
    {
        std::unique_lock<ovo::shared_mutex> lock(peer_lock_);
        // Removes the records of this group only; someone who is also in another group keeps the
        // record there. The owner gets one event for the group and none for each peer.
        peers_.erase(std::remove_if(peers_.begin(), peers_.end(),
                                    [&](const std::unique_ptr<peer>& p) { return p->in_group(r->group_name); }),
                     peers_.end());
        push_event(std::make_unique<group_event>(ovonet_event_group_leave, 1, nullptr, r->group_name));
        return;
    }
    std::string text = protocol::errors::unknown_error;
    if (r->error)
    {
        text = *r->error;
        ovo::log_line("ovo_client: couldn't leave group " + protocol::printable(r->group_name) + ": "
                      + protocol::printable(text));
    }
    push_event(std::make_unique<group_event>(ovonet_event_group_leave, r->result, text.c_str(), r->group_name));
}

void client::handle_public_group_add(const protocol::message& m, std::string_view rest)
{
    const auto r = parse_or_log<protocol::public_group_add>(m, rest);
    // The event's result carries the count from the server's message here, not success or failure,
    // so 0 or less must not be read as an error.
    if (r)
        push_event(std::make_unique<group_event>(ovonet_event_public_group_add, r->count, nullptr, r->group_name));
}

void client::handle_public_group_del(const protocol::message& m, std::string_view rest)
{
    const auto r = parse_or_log<protocol::public_group_del>(m, rest);
    if (r)
        push_event(std::make_unique<group_event>(ovonet_event_public_group_del, 0, nullptr, r->group_name));
}

void client::handle_peer_add(const protocol::message& m, std::string_view rest)
{
    const auto r = parse_or_log<protocol::peer_join_notice>(m, rest);
    if (!r)
        return;
    std::unique_lock<ovo::shared_mutex> lock(peer_lock_);
    // A second notice for the same group and user keeps the first record with its state and queues
    // no event.
    for (const auto& p : peers_)
        if (p->match(r->group_name, r->user_name))
        {
            ovo::log_line("ovo_client: peer " + p->name() + " already added");
            return;
        }
    // With a limit of 2 and two records held, a third peer is logged and ignored without an event.
    // A limit of 0 admits nobody.
    if (peers_.size() >= size_t(settings_.max_peers))
    {
        ovo::log_line("ovo_client: too many peers; ignoring " + peer_name(r->group_name, r->user_name));
        return;
    }
    peers_.push_back(std::make_unique<peer>(*this, r->group_name, r->user_name,
                                            ipv4_endpoint::from_text(r->public_ip, r->public_port),
                                            ipv4_endpoint::from_text(r->local_ip, r->local_port),
                                            r->token.value_or(0), now()));
    // Queued while the list is still locked. The send and receive threads cannot reach the new
    // peer before that, so nothing they do for it can come ahead of its pending event.
    push_event(std::make_unique<peer_event>(ovonet_event_peer_pending, r->group_name, r->user_name, ipv4_endpoint()));
}

void client::handle_peer_remove(const protocol::message& m, std::string_view rest)
{
    const auto r = parse_or_log<protocol::peer_leave_notice>(m, rest);
    if (!r)
        return;
    std::unique_lock<ovo::shared_mutex> lock(peer_lock_);
    const auto it = std::find_if(peers_.begin(), peers_.end(), [&](const std::unique_ptr<peer>& p) {
        return p->match(r->group_name, r->user_name);
    });
    if (it == peers_.end())
    {
        ovo::log_line("ovo_client: couldn't remove " + peer_name(r->group_name, r->user_name));
        return;
    }
    // Fetched before the erase, which destroys the peer; the event keeps its own copy.
    const ipv4_endpoint address = (*it)->leave_address();
    peers_.erase(it);
    push_event(std::make_unique<peer_event>(ovonet_event_peer_leave, r->group_name, r->user_name, address));
}

//==== receive thread ============================================================================

int32_t client::handle_message(const char* data, int32_t size, const void* address, int32_t length)
{
    // Takes one datagram on the receive thread. The result is 1 for a readable message from the
    // server and 0 otherwise, even when a peer's message was handled. A negative length is read as
    // 0, since the conversion to size_t would make it huge.
    const ipv4_endpoint source = ipv4_endpoint::from_sockaddr(address, length > 0 ? size_t(length) : 0);
    if (source.empty())
        return 0;
    size = std::min(size, protocol::max_packet_size);  // a receiver keeps at most this much
    const protocol::origin kind = protocol::classify(data, size);
    if (kind == protocol::origin::unknown)
    {
        ovo::log_line("ovo_client: not an OVO NET message!");
        return 0;
    }
    // The sender is recognised by IP address and port together, and the kind of message must fit
    // it: messages to a client count only from the server, messages to a peer only from elsewhere.
    const bool from_server = source == ipv4_endpoint(server_.load(std::memory_order_acquire));
    if (from_server && kind != protocol::origin::to_client)
    {
        ovo::log_line("ovo_client: not a server message!");
        return 0;
    }
    if (!from_server && kind != protocol::origin::to_peer)
    {
        ovo::log_line("ovo_client: not a peer message!");
        return 0;
    }
    const auto m = protocol::open_message(data, size);
    if (!m)
    {
        ovo::log_line(std::string("ovo_client: exception in handle_message: ") + m.error);
        return 0;
    }
    if (from_server)
        return handle_server_message_udp(*m);
    handle_peer_message(*m, source);
    return 0;
}

int32_t client::handle_server_message_udp(const protocol::message& m)
{
    using protocol::message_type;
    const std::string_view rest = protocol::address_rest(m.address(), protocol::client_prefix).value_or(m.address());
    switch (protocol::type_of(m.address()))
    {
    case message_type::client_ping:
        return 1;
    case message_type::address_reply:
    {
        const auto r = parse_or_log<protocol::address_reply>(m, rest);
        if (!r)
            return 1;
        // Only the first reply of a handshake counts; later ones are ignored.
        int32_t expected = handshake;
        if (!state_.compare_exchange_strong(expected, login, std::memory_order_acq_rel))
            return 1;
        // If the connection ends before the command is performed, do_login() finds another number
        // or another state and does nothing.
        const uint32_t epoch = epoch_.load(std::memory_order_acquire);
        if (!push_command(std::make_unique<login_cmd>(epoch, ipv4_endpoint::from_text(r->ip, r->port))))
        {
            // Let the next reply try again rather than wait in state 3 for a login never sent.
            expected = login;
            // Goes back only if the state is still login. A plain store could overwrite a
            // disconnect made by the client thread in the meantime. Back in the handshake, send()
            // repeats its request, which brings the next reply.
            state_.compare_exchange_strong(expected, handshake, std::memory_order_acq_rel);
            ovo::log_line("ovo_client: command queue full; login delayed");
        }
        return 1;
    }
    default:
        ovo::log_line("ovo_client: received unknown UDP message " + protocol::printable(rest) + " from server");
        return 1;
    }
}

void client::handle_peer_message(const protocol::message& m, ipv4_endpoint source)
{
    const std::string_view rest = protocol::address_rest(m.address(), protocol::peer_prefix).value_or(m.address());
    // 0 stands for no token, which is also what a ping without arguments gives the peers.
    int64_t token = 0;
    if (rest == "/ping" && m.argument_count() >= 1)
    {
        protocol::peer_ping ping;
        if (const char* error = protocol::parse(m, ping))
        {
            ovo::log_line(std::string("ovo_client: exception in handle_message: ") + error);
            return;
        }
        token = ping.token.value_or(0);
    }
    // Shared, so that send() can walk the list at the same time; only adding and removing records
    // needs the exclusive lock.
    std::shared_lock<ovo::shared_mutex> lock(peer_lock_);
    // One datagram can match several records (one member in two groups).
    for (const auto& p : peers_)
        p->handle_message(rest, source, token);
}

//==== send thread ===============================================================================

void client::send_udp(const char* data, int32_t size, ipv4_endpoint to)
{
    if (send_fn_ == nullptr || !to.reachable())
        return;
    const sockaddr_in address = to.to_sockaddr();
    // The address lies in this stack frame, so the send function must use it before it returns and
    // must not keep the pointer.
    send_fn_(user_, data, size, reinterpret_cast<const sockaddr*>(&address));
}

int32_t client::send()
{
    // Meant to be called again and again by the send thread; the times decide what is due. During
    // the login nothing is sent, since the server's answer to that comes over TCP.
    const int32_t s = state();
    if (s != handshake && s != connected)
        return 1;
    const double t = now();
    const uint32_t epoch = epoch_.load(std::memory_order_acquire);
    if (epoch != send_epoch_)
    {
        send_epoch_ = epoch;  // a new connection: its first request goes out at once
        last_udp_ = -1e300;
    }
    const ipv4_endpoint server(server_.load(std::memory_order_acquire));
    char buf[64];
    if (s == handshake)
    {
        // A datagram can get lost, so the request is repeated at this interval until a reply
        // changes the state or the handshake's time limit ends the connection.
        if (t - last_udp_ >= settings_.request_interval)
        {
            const int32_t n = protocol::build(buf, int32_t(sizeof(buf)), protocol::address_request {});
            if (n > 0)
                send_udp(buf, n, server);
            last_udp_ = t;
        }
    }
    else if (t - last_udp_ >= settings_.ping_interval)
    {
        const int32_t n = protocol::build(buf, int32_t(sizeof(buf)), protocol::server_ping {});
        if (n > 0)
            send_udp(buf, n, server);
        last_udp_ = t;
    }
    std::shared_lock<ovo::shared_mutex> lock(peer_lock_);
    for (const auto& p : peers_)
        p->send(t);
    return 1;
}

//==== event thread ==============================================================================

int32_t client::handle_events(ovo_eventhandler fn, void* user)
{
    return events_.drain(fn, user);
}

//==== steps without the loop ====================================================================

void client::adopt_connection(int fd, const sockaddr_in& server)
{
    // Takes over an already connected socket and does what do_connect() and the loop would have
    // done up to the handshake. The client owns `fd` from here and closes it. It changes the
    // client thread's fields without a lock, so it must not overlap with run().
    if (tcp_ >= 0 || resolving_)
        do_disconnect(command_reason::none, 0);
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    send_ring_.clear();
    decoder_.reset();
    const int flags = fcntl(fd, F_GETFL, 0);
    // The steps that send and flush count on a call that returns instead of waiting, and a socket
    // from outside may still be blocking.
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    tcp_ = fd;
    tcp_connecting_ = false;
    server_.store(ipv4_endpoint::from_sockaddr(&server, sizeof(server)).packed(), std::memory_order_release);
    connection_established();
}

std::string client::describe() const
{
    // The first line reads like "state 0 commands 0 events 0", and one line for each peer follows.
    // The counts are read one after another without a common lock, so with other threads running
    // they need not belong to the same moment.
    std::string out = "state " + std::to_string(state()) + " commands "
        + std::to_string(commands_.read_available()) + " events " + std::to_string(events_.size()) + "\n";
    std::shared_lock<ovo::shared_mutex> lock(peer_lock_);
    for (const auto& p : peers_)
    {
        out += p->group() + "|" + p->user() + " public " + std::to_string(p->public_address().packed()) + " local "
            + std::to_string(p->local_address().packed()) + " token " + std::to_string(p->token()) + " status "
            + std::to_string(int(p->get_status())) + "\n";
    }
    return out;
}

void client_deleter::operator()(iclient* c) const { ovonet_client_free(c); }

} // namespace ovo::net

ovo::net::iclient* ovonet_client_new(void* user, ovonet_send_fn fn, int32_t port)
{
    return ovonet_client_new(user, fn, port, ovo::net::client_settings {});
}

ovo::net::iclient* ovonet_client_new(void* user, ovonet_send_fn fn, int32_t port,
                                     const ovo::net::client_settings& settings)
{
    // Gives null when the wake pipe cannot be created, so the caller has to test the result.
    return ovo::net::client::create(user, fn, port, settings);
}

void ovonet_client_free(ovo::net::iclient* c)
{
    // The cast is valid only for pointers that came from ovonet_client_new(), which makes no other
    // class. Null is allowed, as deleting a null pointer does nothing.
    delete static_cast<ovo::net::client*>(c);
}
