/*
 * Turns the byte stream of one client socket into server calls and carries the replies back.
 * receive_data() reads chunks and receive_bytes() feeds them to the frame decoder; handle_packet()
 * then splits each frame into messages, and handle_message() parses each one and passes it to the
 * matching server handler. Outgoing packets enter the ring in send_message() and leave it in
 * flush(). Handling or sending can end in close(), which sets fd_ to -1, so the loops and
 * callbacks test is_open() before they go on.
 */
#include "client_endpoint.h"

#include "log.h"
#include "server.h"

#include <cerrno>
#include <string>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovo::net {

namespace {

/** Reads per receive_data() call: 16 x 4096 bytes, then the other connections get their turn
    (poll reports the rest at once). */
constexpr int max_reads_per_call = 16;

void log_errno(const char* text, int error)
{
    ovo::log_line(std::string(text) + std::to_string(error) + ")");
}

} // namespace

client_endpoint::client_endpoint(server& owner, int fd)
    : server_(owner), fd_(fd), accepted_at_(clock::now())
{
}

// Unlike close(), this does not call back into the server. After close() fd_ is -1, so a
// descriptor number the system may have reused is not closed a second time.
client_endpoint::~client_endpoint()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void client_endpoint::configure_socket(int fd)
{
    const int one = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0)
        ovo::log_line("client_endpoint: couldn't set TCP_NODELAY");
    if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one)) != 0)
        ovo::log_line("client_endpoint: couldn't set SO_KEEPALIVE");
    // On an idle connection a vanished peer is noticed after about 30 s: 10 s of silence, then two
    // unanswered probes 10 s apart.
    const int idle = 10, interval = 10, count = 2;
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0)
        ovo::log_line("client_endpoint: couldn't set SO_KEEPALIVE");
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval)) != 0)
        ovo::log_line("client_endpoint: couldn't set SO_KEEPINTVL");
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count)) != 0)
        ovo::log_line("client_endpoint: couldn't set SO_KEEPCNT");
}

void client_endpoint::receive_data()
{
    char buf[protocol::max_packet_size];
    for (int reads = 0; reads < max_reads_per_call && is_open(); ++reads)
    {
        // With a 4096-byte buffer, 10000 waiting bytes normally take three reads: 4096, 4096 and
        // 1808, where the short one ends the call.
        const ssize_t n = ::recv(fd_, buf, sizeof(buf), 0);
        if (n > 0)
        {
            receive_bytes(buf, size_t(n));
            if (size_t(n) < sizeof(buf))
                return;  // the socket is drained; poll tells when more arrives
            continue;
        }
        if (n == 0)
        {
            ovo::log_line("client_endpoint: connection was closed");
            close();
            return;
        }
        // Saved at once, because later calls such as logging may overwrite errno.
        const int error = errno;
        // The retry still uses up one of the 16 passes.
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        log_errno("client_endpoint: recv() failed (", error);
        close();
        return;
    }
}

void client_endpoint::receive_bytes(const char* data, size_t size)
{
    if (!is_open())
        return;
    decoder_.feed(data, size, [this](const char* frame, size_t length, bool) {
        // A frame cut at max_frame_size is parsed as cut, like any other.
        handle_packet(frame, int32_t(length));
        return is_open();
    });
}

// A fault in the packet is only logged; the connection stays open.
void client_endpoint::handle_packet(const char* data, int32_t size)
{
    const char* fault = protocol::for_each_message(data, size, [this](const protocol::message& m) {
        handle_message(m);
        server_.settle();  // log out users whose connection closed while handling
        return is_open();
    });
    if (fault)
        ovo::log_line(std::string("ovo_server: exception in client_endpoint::receive_data: ") + fault);
}

void client_endpoint::handle_message(const protocol::message& m)
{
    using protocol::message_type;
    const std::string_view address = m.address();
    if (!protocol::address_rest(address, protocol::server_prefix))
    {
        ovo::log_line("ovo_server: received bad message " + protocol::printable(address) + " from client");
        return;
    }
    // Stays null on success. Parse errors and refusals by the server both end up in the log line
    // at the bottom; nothing is sent to the client for them here.
    const char* error = nullptr;
    switch (protocol::type_of(address))
    {
    case message_type::server_ping:
    {
        char reply[protocol::max_packet_size];
        const int32_t n = protocol::build(reply, sizeof(reply), protocol::client_ping {});
        if (n > 0)
            send_message(reply, n);
        break;
    }
    case message_type::login:
    {
        protocol::login_request r;
        // The server handler runs only after a successful parse, so it is not given a half-filled
        // request; the group cases follow the same pattern.
        error = protocol::parse(m, r);
        if (!error)
            error = server_.handle_login(*this, r);
        break;
    }
    case message_type::group_join:
    {
        protocol::group_join_request r;
        error = protocol::parse(m, r);
        if (!error)
            error = server_.handle_group_join(*this, r);
        break;
    }
    case message_type::group_leave:
    {
        protocol::group_leave_request r;
        error = protocol::parse(m, r);
        if (!error)
            error = server_.handle_group_leave(*this, r);
        break;
    }
    case message_type::group_watch:
    {
        protocol::group_watch_request r;
        error = protocol::parse(m, r);
        if (!error)
            error = server_.handle_group_watch(*this, r);
        break;
    }
    default:
        ovo::log_line("ovo_server: unknown message " + protocol::printable(address));
        return;
    }
    if (error)
        ovo::log_line("ovo_server: exception on handling " + protocol::printable(address) + " message: " + error);
}

void client_endpoint::send_message(const char* packet, int32_t size)
{
    if (!is_open() || size <= 0)
        return;
    if (!send_ring_.push_frame(packet, size_t(size)))
    {
        // The client does not read fast enough; one line per episode, not per message.
        if (!refusal_logged_)
            ovo::log_line("ovo_server: couldn't send " + protocol::printable(protocol::address_of(packet, size))
                          + " to client");
        refusal_logged_ = true;
    }
    else
        refusal_logged_ = false;
    // Runs after a refusal too, so that bytes already queued get another chance to leave and make
    // room for later frames.
    flush();
}

void client_endpoint::flush()
{
    if (!is_open() || !send_ring_.has_queued())
        return;
    int error = 0;
    if (send_ring_.flush(fd_, &error) == send_ring::flush_status::failed)
    {
        log_errno("ovo_server: send() failed (", error);
        close();
    }
}

void client_endpoint::close()
{
    // A repeated call stops here, so the server is told once per connection.
    if (fd_ < 0)
        return;
    ::close(fd_);
    // Marked closed before the server is told, so a send_message() made from that callback returns
    // without queuing anything.
    fd_ = -1;
    send_ring_.clear();
    decoder_.reset();
    server_.on_connection_closed(*this);
}

} // namespace ovo::net
