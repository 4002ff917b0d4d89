#pragma once
// Scripted raw clients for the server tests: real TCP and UDP sockets on 127.0.0.1. The TCP
// client frames what it sends and unframes what it gets with the protocol's own SLIP code and
// waits for messages with a bounded poll; nothing waits without a time limit.

#include "net_protocol.h"
#include "slip.h"
#include "slip_decoder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ovo_test {

namespace protocol = ovo::net::protocol;

/** The longest a test waits for something that should happen at once. */
constexpr int wait_ms = 5000;

/** Milliseconds left until `deadline` (0 when passed). */
inline int ms_until(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

/** Waits until `condition()` holds, checking every millisecond or so; false after `ms`. */
template <class Condition>
bool wait_until(Condition&& condition, int ms = wait_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** One message as a client received it. */
struct received
{
    std::string bytes;
    std::string address;

    /** The message parsed as `T`; a test failure (and an empty record) when it does not parse. */
    template <class T>
    T as() const
    {
        T record;
        auto m = protocol::open_message(bytes.data(), int32_t(bytes.size()));
        if (!m)
        {
            ADD_FAILURE() << "malformed message: " << m.error;
            return record;
        }
        EXPECT_EQ(address, T::address);
        if (const char* error = protocol::parse(*m, record))
            ADD_FAILURE() << address << ": " << error;
        return record;
    }
};

inline sockaddr_in loopback(int port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

/** A TCP connection to the server under test. */
class tcp_client
{
public:
    /** Connects to 127.0.0.1:`port`; `receive_buffer` > 0 shrinks the socket's receive buffer
        first (a client that reads slowly). */
    explicit tcp_client(int port, int receive_buffer = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return;
        if (receive_buffer > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        const sockaddr_in a = loopback(port);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0)
        {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~tcp_client() { close(); }
    tcp_client(const tcp_client&) = delete;
    tcp_client& operator=(const tcp_client&) = delete;

    bool is_connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    /** Writes all of `raw`, waiting at most wait_ms for room. */
    bool send_bytes(std::string_view raw)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        size_t done = 0;
        while (done < raw.size())
        {
            const ssize_t n = ::send(fd_, raw.data() + done, raw.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
            {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            pollfd p { fd_, POLLOUT, 0 };
            if (::poll(&p, 1, ms_until(deadline)) <= 0)
                return false;
        }
        return true;
    }

    /** Sends `packet` as one SLIP frame. */
    bool send_packet(std::string_view packet) { return send_bytes(ovo::net::slip::encode(packet.data(), packet.size())); }

    template <class T>
    bool send(const T& record)
    {
        const std::string packet = protocol::build_string(record);
        EXPECT_FALSE(packet.empty()) << "couldn't build " << T::address;
        return send_packet(packet);
    }

    /** The next message, waiting at most `ms`. */
    std::optional<received> next(int ms = wait_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (inbox_.empty())
        {
            if (!read_some(ms_until(deadline)))
                return std::nullopt;
        }
        received r = std::move(inbox_.front());
        inbox_.pop_front();
        return r;
    }

    /** The next message, which must be a `T`. */
    template <class T>
    std::optional<T> expect()
    {
        auto r = next();
        if (!r)
        {
            ADD_FAILURE() << "no message; expected " << T::address;
            return std::nullopt;
        }
        if (r->address != T::address)
        {
            ADD_FAILURE() << "got " << r->address << "; expected " << T::address;
            return std::nullopt;
        }
        return r->as<T>();
    }

    /** Sends a ping and returns everything that arrived before its answer: the server handles
        a connection's requests in order, so this is all it sent before the ping. */
    std::vector<received> sync()
    {
        std::vector<received> before;
        if (!send(protocol::server_ping {}))
        {
            ADD_FAILURE() << "couldn't send the ping";
            return before;
        }
        for (;;)
        {
            auto r = next();
            if (!r)
            {
                ADD_FAILURE() << "no answer to the ping";
                return before;
            }
            if (r->address == protocol::client_ping::address)
                return before;
            before.push_back(std::move(*r));
        }
    }

    /** True when the server closes the connection within `ms` (messages before are dropped). */
    bool wait_closed(int ms = wait_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!eof_)
        {
            if (!read_some(ms_until(deadline)) && !eof_)
                return false;
        }
        return true;
    }

private:
    /** Waits at most `ms` for bytes and decodes them; false on time-out or end of stream. */
    bool read_some(int ms)
    {
        if (fd_ < 0 || eof_)
            return false;
        pollfd p { fd_, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        {
            eof_ = true;
            return false;
        }
        if (n < 0)
            return true;
        decoder_.feed(buf, size_t(n), [this](const char* frame, size_t size, bool) {
            received r;
            r.bytes.assign(frame, size);
            r.address = std::string(protocol::address_of(frame, int32_t(size)));
            inbox_.push_back(std::move(r));
        });
        return true;
    }

    int fd_ = -1;
    bool eof_ = false;
    ovo::net::slip_decoder decoder_;
    std::deque<received> inbox_;
};

/** A UDP socket on 127.0.0.1 with a port of the system's choice. */
class udp_client
{
public:
    udp_client()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
        socklen_t length = sizeof(a);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~udp_client() { ::close(fd_); }
    udp_client(const udp_client&) = delete;
    udp_client& operator=(const udp_client&) = delete;

    int port() const { return port_; }

    bool send_to(int port, std::string_view datagram)
    {
        const sockaddr_in a = loopback(port);
        return ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
                        sizeof(a))
            == ssize_t(datagram.size());
    }

    bool send_to(int port, const std::string& datagram) { return send_to(port, std::string_view(datagram)); }
    bool send_to(int port, const char* datagram) { return send_to(port, std::string_view(datagram)); }

    template <class T>
    bool send_to(int port, const T& record)
    {
        return send_to(port, protocol::build_string(record));
    }

    /** The next datagram and the port it came from, waiting at most `ms`. */
    std::optional<std::pair<received, int>> receive(int ms = wait_ms)
    {
        pollfd p { fd_, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0)
            return std::nullopt;
        char buf[65536];
        sockaddr_in from;
        socklen_t length = sizeof(from);
        const ssize_t n = ::recvfrom(fd_, buf, sizeof(buf), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return std::nullopt;
        received r;
        r.bytes.assign(buf, size_t(n));
        r.address = std::string(protocol::address_of(buf, int32_t(n)));
        return std::make_pair(std::move(r), int(ntohs(from.sin_port)));
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace ovo_test
