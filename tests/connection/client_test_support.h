#pragma once
// Helpers for the client tests: a driver that plays the engine's part for one client (its UDP
// socket, a receive thread routing "/ovo/client" and "/ovo/peer" datagrams to handle_message,
// a send thread calling send() every 20 ms, an event thread copying the events), an address
// translator for one client (a different outside port towards each destination), the real
// server on a port of the system's choice, and a scripted fake server (TCP listener and UDP
// socket on one port). Everything runs on 127.0.0.0/8, and every wait has a time limit.

#include "client.h"
#include "iserver.h"
#include "md5.h"
#include "net_events.h"
#include "net_protocol.h"
#include "slip.h"
#include "slip_decoder.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace client_test {

namespace protocol = ovo::net::protocol;
using ovo_test::received;
using ovo_test::wait_ms;
using clock = std::chrono::steady_clock;

//==== addresses =================================================================================

inline sockaddr_in ipv4(const std::string& ip, int port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    a.sin_port = htons(uint16_t(port));
    return a;
}

/** "ip:port" of an IPv4 socket address. */
inline std::string text_of(const sockaddr_in& a)
{
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof(ip));
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

inline std::string text_of(const std::string& ip, int port) { return ip + ":" + std::to_string(port); }

/** A UDP socket bound to `ip` with a port of the system's choice; -1 on failure. */
inline int bound_udp_socket(const std::string& ip, sockaddr_in& bound)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a = ipv4(ip, 0);
    socklen_t length = sizeof(a);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    {
        ::close(fd);
        return -1;
    }
    bound = a;
    return fd;
}

//==== events ====================================================================================

/** One client event, copied out of its record. */
struct event_copy
{
    int32_t type = 0;
    int32_t result = 0;
    std::optional<std::string> error;
    std::string group;
    std::string user;
    std::optional<std::string> address;  // "ip:port" of a peer event's address

    std::string describe() const
    {
        std::string s = "{" + std::to_string(type) + ", " + std::to_string(result) + ", "
            + (error ? "\"" + *error + "\"" : std::string("null"));
        if (!group.empty() || !user.empty())
            s += ", " + group + "|" + user;
        if (address)
            s += " @" + *address;
        return s + "}";
    }
};

/** The events one client delivered, in order; tests wait on it. */
class event_log
{
public:
    void add(event_copy e)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(e));
        }
        changed_.notify_all();
    }

    std::vector<event_copy> all() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    /** The first event at index >= `from` that satisfies `match`, waiting at most `ms`. */
    std::optional<event_copy> wait(const std::function<bool(const event_copy&)>& match, int ms = wait_ms,
                                   size_t from = 0) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        std::optional<event_copy> found;
        changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (size_t i = from; i < events_.size(); ++i)
                if (match(events_[i]))
                {
                    found = events_[i];
                    return true;
                }
            return false;
        });
        return found;
    }

    std::optional<event_copy> wait_type(int32_t type, int ms = wait_ms) const
    {
        return wait([type](const event_copy& e) { return e.type == type; }, ms);
    }

    /** Waits until `count` events satisfy `match`; false after `ms`. */
    bool wait_count(const std::function<bool(const event_copy&)>& match, size_t count, int ms = wait_ms) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            size_t n = 0;
            for (const auto& e : events_)
                n += match(e) ? 1 : 0;
            return n >= count;
        });
    }

    size_t count(const std::function<bool(const event_copy&)>& match) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& e : events_)
            n += match(e) ? 1 : 0;
        return n;
    }

    size_t count_type(int32_t type) const
    {
        return count([type](const event_copy& e) { return e.type == type; });
    }

    size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }

    std::string describe() const
    {
        std::string s;
        for (const auto& e : all())
            s += e.describe() + " ";
        return s;
    }

    /** The client's event callback: copies every record. */
    static int32_t handler(void* user, const ovo_event** events, int32_t count)
    {
        auto* log = static_cast<event_log*>(user);
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t type = events[i]->type;
            event_copy e;
            e.type = type;
            if (type == ovonet_event_connect || type == ovonet_event_disconnect)
            {
                const auto* r = reinterpret_cast<const ovonet_event*>(events[i]);
                e.result = r->result;
                if (r->errormsg)
                    e.error = r->errormsg;
            }
            else if (type >= ovonet_event_group_join && type <= ovonet_event_public_group_del)
            {
                const auto* r = reinterpret_cast<const ovonet_group_event*>(events[i]);
                e.result = r->result;
                if (r->errormsg)
                    e.error = r->errormsg;
                e.group = r->group_name ? r->group_name : "";
            }
            else if (type >= ovonet_event_peer_pending && type <= ovonet_event_peer_leave)
            {
                const auto* r = reinterpret_cast<const ovonet_peer_event*>(events[i]);
                e.result = r->result;
                if (r->errormsg)
                    e.error = r->errormsg;
                e.group = r->group_name ? r->group_name : "";
                e.user = r->user_name ? r->user_name : "";
                if (r->address)
                {
                    EXPECT_EQ(r->address_length, int32_t(sizeof(sockaddr_in)));
                    sockaddr_in a;
                    std::memcpy(&a, r->address, sizeof(a));
                    EXPECT_EQ(a.sin_family, AF_INET);
                    e.address = text_of(a);
                }
                else
                    EXPECT_EQ(r->address_length, 0);
            }
            else
                ADD_FAILURE() << "unknown client event type " << type;
            log->add(std::move(e));
        }
        return 1;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<event_copy> events_;
};

inline std::function<bool(const event_copy&)> is(int32_t type, const std::string& group = {},
                                                 const std::string& user = {})
{
    return [=](const event_copy& e) {
        return e.type == type && (group.empty() || e.group == group) && (user.empty() || e.user == user);
    };
}

//==== the real server ===========================================================================

/** The connection server on all IPv4 interfaces (so that clients bound to any 127.0.0.x reach
    it at 127.0.0.1), on a port of the system's choice, with its thread. */
class real_server
{
public:
    real_server()
    {
        ovo::net::server_settings settings;
        settings.bind_address = 0;
        int error = 0;
        server_.reset(ovonet_server_new(0, settings, &error));
        if (!server_)
        {
            ADD_FAILURE() << "no server (errno " << error << ")";
            return;
        }
        port_ = server_->get_port();
        thread_ = std::thread([this] { server_->run(); });
    }
    ~real_server()
    {
        if (thread_.joinable())
        {
            server_->quit();
            thread_.join();
        }
    }
    real_server(const real_server&) = delete;
    real_server& operator=(const real_server&) = delete;

    int port() const { return port_; }
    bool ok() const { return server_ != nullptr; }

private:
    ovo::net::server_ptr server_;
    std::thread thread_;
    int port_ = 0;
};

//==== the driver ================================================================================

struct driver_options
{
    /** The address the client's UDP socket is bound to. */
    std::string bind_ip = "127.0.0.1";
    ovo::net::client_settings settings;
    /** Behind an address translator: datagrams leave from `nat_ip` with a port of their own
        per destination, and only the destination may answer on that port. */
    bool nat = false;
    std::string nat_ip = "127.0.0.4";
};

/** One client driven as the engine drives it. Threads: the client thread (run), a receive
    thread (poll on the UDP sockets, 20 ms time-out, routes datagrams), a send thread (send()
    every 20 ms) and an event thread (handle_events every 5 ms into `events()`). */
class client_driver
{
public:
    explicit client_driver(driver_options options = {}) : options_(std::move(options))
    {
        inside_ = bound_udp_socket(options_.bind_ip, inside_address_);
        if (inside_ < 0)
        {
            ADD_FAILURE() << "no UDP socket on " << options_.bind_ip;
            return;
        }
        client_.reset(ovonet_client_new(this, &client_driver::send_fn, ntohs(inside_address_.sin_port), options_.settings));
        if (!client_)
        {
            ADD_FAILURE() << "no client";
            return;
        }
        threads_.emplace_back([this] { client_->run(); });
        threads_.emplace_back([this] { receive_loop(); });
        threads_.emplace_back([this] { periodic_loop(20, [this] { client_->send(); }); });
        threads_.emplace_back([this] { periodic_loop(5, [this] { client_->handle_events(&event_log::handler, &events_); }); });
    }

    ~client_driver()
    {
        if (client_)
        {
            if (raw().state() == ovo::net::client::connected)
                client_->disconnect();
            client_->quit();
        }
        {
            std::lock_guard<std::mutex> lock(stop_mutex_);
            stop_ = true;
        }
        stop_changed_.notify_all();
        for (auto& t : threads_)
            t.join();
        client_.reset();
        if (inside_ >= 0)
            ::close(inside_);
        for (auto& [key, s] : outside_)
            ::close(s.fd);
    }

    client_driver(const client_driver&) = delete;
    client_driver& operator=(const client_driver&) = delete;

    ovo::net::iclient& client() { return *client_; }
    ovo::net::client& raw() { return static_cast<ovo::net::client&>(*client_); }
    event_log& events() { return events_; }
    bool ok() const { return client_ != nullptr; }

    /** The client's own UDP socket (its local address port). */
    int udp_port() const { return ntohs(inside_address_.sin_port); }
    std::string udp_text() const { return text_of(inside_address_); }

    /** Where datagrams go when they leave the client: every destination but this one counts
        as a peer for set_peer_traffic. */
    void set_server(const std::string& ip, int port) { server_ = pack(ipv4(ip, port)); }

    /** false: datagrams to and from anyone but the server are dropped (a member that cannot
        be reached); the server traffic flows. */
    void set_peer_traffic(bool on) { peer_traffic_.store(on); }

    /** Datagrams the client sent, counted by destination "ip:port". */
    size_t sent_to(const std::string& destination)
    {
        std::lock_guard<std::mutex> lock(sent_mutex_);
        const auto it = sent_.find(destination);
        return it == sent_.end() ? 0 : it->second;
    }

    /** Behind the translator: the outside port used towards `destination` (0 when none yet). */
    int nat_port_towards(const std::string& ip, int port)
    {
        std::lock_guard<std::mutex> lock(nat_mutex_);
        const auto it = outside_.find(pack(ipv4(ip, port)));
        return it == outside_.end() ? 0 : ntohs(it->second.address.sin_port);
    }

    /** connect() to 127.0.0.1:`port` and wait for the login; false (with a test failure) when
        it does not succeed. */
    bool login(int port, const std::string& user, const std::string& password = "pw")
    {
        set_server("127.0.0.1", port);
        const size_t before = events_.size();
        if (client_->connect("127.0.0.1", port, user.c_str(), password.c_str()) != 1)
        {
            ADD_FAILURE() << user << ": connect refused";
            return false;
        }
        const auto e = events_.wait([](const event_copy& x) { return x.type == ovonet_event_connect; }, wait_ms, before);
        if (!e || e->result != 1)
        {
            ADD_FAILURE() << user << ": no login: " << events_.describe();
            return false;
        }
        return true;
    }

private:
    struct outside_socket
    {
        int fd = -1;
        sockaddr_in address {};
        sockaddr_in destination {};
    };

    static uint64_t pack(const sockaddr_in& a)
    {
        return (uint64_t(ntohl(a.sin_addr.s_addr)) << 16) | ntohs(a.sin_port);
    }

    bool is_server(const sockaddr_in& a) const { return pack(a) == server_.load(); }

    static int32_t send_fn(void* user, const char* data, int32_t size, const sockaddr* address)
    {
        return static_cast<client_driver*>(user)->send_datagram(data, size, address);
    }

    int32_t send_datagram(const char* data, int32_t size, const sockaddr* address)
    {
        if (address == nullptr || address->sa_family != AF_INET)
        {
            ADD_FAILURE() << "the client sent to an address that is not IPv4";
            return -1;
        }
        sockaddr_in to;
        std::memcpy(&to, address, sizeof(to));
        const uint32_t ip = ntohl(to.sin_addr.s_addr);
        if ((ip >> 24) != 127)
        {
            ADD_FAILURE() << "the client sent to " << text_of(to) << ", outside 127.0.0.0/8";
            return -1;
        }
        {
            std::lock_guard<std::mutex> lock(sent_mutex_);
            ++sent_[text_of(to)];
        }
        if (!peer_traffic_.load() && !is_server(to))
            return size;  // lost on the way
        int fd = inside_;
        if (options_.nat)
        {
            std::lock_guard<std::mutex> lock(nat_mutex_);
            auto it = outside_.find(pack(to));
            if (it == outside_.end())
            {
                outside_socket s;
                s.fd = bound_udp_socket(options_.nat_ip, s.address);
                s.destination = to;
                if (s.fd < 0)
                    return -1;
                it = outside_.emplace(pack(to), s).first;
            }
            fd = it->second.fd;
        }
        return int32_t(::sendto(fd, data, size_t(size), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
    }

    void receive_loop()
    {
        std::vector<pollfd> fds;
        std::vector<sockaddr_in> expected;  // behind the translator: who may answer on each socket
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(stop_mutex_);
                if (stop_)
                    return;
            }
            fds.clear();
            expected.clear();
            if (options_.nat)
            {
                std::lock_guard<std::mutex> lock(nat_mutex_);
                for (const auto& [key, s] : outside_)
                {
                    fds.push_back({ s.fd, POLLIN, 0 });
                    expected.push_back(s.destination);
                }
            }
            else
                fds.push_back({ inside_, POLLIN, 0 });
            if (fds.empty())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (::poll(fds.data(), nfds_t(fds.size()), 20) <= 0)
                continue;
            for (size_t i = 0; i < fds.size(); ++i)
            {
                if (!(fds[i].revents & POLLIN))
                    continue;
                char buf[65536];
                sockaddr_in from;
                socklen_t length = sizeof(from);
                const ssize_t n = ::recvfrom(fds[i].fd, buf, sizeof(buf), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &length);
                if (n <= 0)
                    continue;
                if (options_.nat && pack(from) != pack(expected[i]))
                    continue;  // the translator lets only the destination answer
                if (!peer_traffic_.load() && !is_server(from))
                    continue;
                // Route as the engine does: only the connection protocol's client and peer
                // messages go to the client.
                const auto kind = protocol::classify(buf, int32_t(n));
                if (kind == protocol::origin::to_client || kind == protocol::origin::to_peer)
                    client_->handle_message(buf, int32_t(n), &from, int32_t(length));
            }
        }
    }

    template <class Work>
    void periodic_loop(int period_ms, Work&& work)
    {
        std::unique_lock<std::mutex> lock(stop_mutex_);
        while (!stop_)
        {
            lock.unlock();
            work();
            lock.lock();
            stop_changed_.wait_for(lock, std::chrono::milliseconds(period_ms), [this] { return stop_; });
        }
    }

    driver_options options_;
    int inside_ = -1;
    sockaddr_in inside_address_ {};
    ovo::net::client_ptr client_;
    event_log events_;
    std::atomic<uint64_t> server_ { 0 };
    std::atomic<bool> peer_traffic_ { true };

    std::mutex nat_mutex_;
    std::map<uint64_t, outside_socket> outside_;

    std::mutex sent_mutex_;
    std::map<std::string, size_t> sent_;

    std::mutex stop_mutex_;
    std::condition_variable stop_changed_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

//==== the fake server ===========================================================================

/** One accepted TCP connection of the fake server: reads SLIP frames, writes messages. */
class fake_connection
{
public:
    explicit fake_connection(int fd) : fd_(fd) {}
    ~fake_connection() { close(); }
    fake_connection(const fake_connection&) = delete;
    fake_connection& operator=(const fake_connection&) = delete;

    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    /** The next message, waiting at most `ms`. */
    std::optional<received> next(int ms = wait_ms)
    {
        const auto deadline = clock::now() + std::chrono::milliseconds(ms);
        while (inbox_.empty())
            if (!read_some(ovo_test::ms_until(deadline)))
                return std::nullopt;
        received r = std::move(inbox_.front());
        inbox_.erase(inbox_.begin());
        return r;
    }

    /** The next message other than a keep-alive ping, which must be a `T`. */
    template <class T>
    std::optional<T> expect(int ms = wait_ms)
    {
        for (;;)
        {
            auto r = next(ms);
            if (!r)
            {
                ADD_FAILURE() << "no message; expected " << T::address;
                return std::nullopt;
            }
            if (r->address == protocol::server_ping::address && std::string(T::address) != r->address)
                continue;
            if (r->address != T::address)
            {
                ADD_FAILURE() << "got " << r->address << "; expected " << T::address;
                return std::nullopt;
            }
            return r->as<T>();
        }
    }

    bool send_packet(const std::string& packet)
    {
        const std::string framed = ovo::net::slip::encode(packet.data(), packet.size());
        return send_raw(framed);
    }

    bool send_raw(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    template <class T>
    bool send(const T& record)
    {
        const std::string packet = protocol::build_string(record);
        EXPECT_FALSE(packet.empty()) << "couldn't build " << T::address;
        return send_packet(packet);
    }

    /** True when the client closes the connection within `ms`. */
    bool wait_closed(int ms = wait_ms)
    {
        const auto deadline = clock::now() + std::chrono::milliseconds(ms);
        while (!eof_)
            if (!read_some(ovo_test::ms_until(deadline)) && !eof_)
                return false;
        return true;
    }

    /** The client's end of the connection. */
    sockaddr_in peer_address() const
    {
        sockaddr_in a;
        std::memset(&a, 0, sizeof(a));
        socklen_t length = sizeof(a);
        getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        return a;
    }

private:
    bool read_some(int ms)
    {
        if (fd_ < 0 || eof_)
            return false;
        pollfd p { fd_, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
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
    std::vector<received> inbox_;
};

/** A scripted stand-in for the server: a TCP listener and a UDP socket on one port of
    127.0.0.1; the test accepts, reads and answers by hand. */
class fake_server
{
public:
    fake_server()
    {
        for (int attempt = 0; attempt < 16 && listener_ < 0; ++attempt)
        {
            sockaddr_in a;
            udp_ = bound_udp_socket("127.0.0.1", a);
            if (udp_ < 0)
                continue;
            port_ = ntohs(a.sin_port);
            listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int one = 1;
            setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
            if (::bind(listener_, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 || ::listen(listener_, 8) != 0)
            {
                ::close(listener_);
                ::close(udp_);
                listener_ = udp_ = -1;
            }
        }
        if (listener_ < 0)
            ADD_FAILURE() << "no fake server";
    }
    ~fake_server()
    {
        if (listener_ >= 0)
            ::close(listener_);
        if (udp_ >= 0)
            ::close(udp_);
    }
    fake_server(const fake_server&) = delete;
    fake_server& operator=(const fake_server&) = delete;

    int port() const { return port_; }

    /** The next connection, waiting at most `ms`. */
    std::unique_ptr<fake_connection> accept(int ms = wait_ms)
    {
        pollfd p { listener_, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0)
            return nullptr;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return fd >= 0 ? std::make_unique<fake_connection>(fd) : nullptr;
    }

    /** The next datagram with its source, waiting at most `ms`. */
    std::optional<std::pair<received, sockaddr_in>> receive(int ms = wait_ms)
    {
        const auto deadline = clock::now() + std::chrono::milliseconds(ms);
        for (;;)
        {
            pollfd p { udp_, POLLIN, 0 };
            if (::poll(&p, 1, ovo_test::ms_until(deadline)) <= 0)
                return std::nullopt;
            char buf[65536];
            sockaddr_in from;
            socklen_t length = sizeof(from);
            const ssize_t n = ::recvfrom(udp_, buf, sizeof(buf), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0)
                continue;
            received r;
            r.bytes.assign(buf, size_t(n));
            r.address = std::string(protocol::address_of(buf, int32_t(n)));
            return std::make_pair(std::move(r), from);
        }
    }

    /** The next datagram with address `address` (others are skipped). */
    std::optional<std::pair<received, sockaddr_in>> receive_only(const char* address, int ms = wait_ms)
    {
        const auto deadline = clock::now() + std::chrono::milliseconds(ms);
        for (;;)
        {
            auto d = receive(ovo_test::ms_until(deadline));
            if (!d || d->first.address == address)
                return d;
        }
    }

    bool send_to(const sockaddr_in& to, const std::string& datagram)
    {
        return ::sendto(udp_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                        sizeof(to))
            == ssize_t(datagram.size());
    }

    template <class T>
    bool send_to(const sockaddr_in& to, const T& record)
    {
        return send_to(to, protocol::build_string(record));
    }

    /** Answers the next address request with the address it came from; that address. */
    std::optional<sockaddr_in> answer_request(int ms = wait_ms)
    {
        auto d = receive_only(protocol::address_request::address, ms);
        if (!d)
            return std::nullopt;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &d->second.sin_addr, ip, sizeof(ip));
        send_to(d->second, protocol::address_reply { ip, ntohs(d->second.sin_port) });
        return d->second;
    }

private:
    int listener_ = -1;
    int udp_ = -1;
    int port_ = 0;
};

/** A client logged in to a fake server: the connection and the login it sent. */
struct fake_session
{
    std::unique_ptr<fake_connection> connection;
    protocol::login_request login;
    sockaddr_in udp_source {};  // where the client's datagrams come from
};

/** Drives `d` through connect, address request and a successful login on `server`. */
inline std::optional<fake_session> fake_login(fake_server& server, client_driver& d, const std::string& user = "alice",
                                              const std::string& password = "secret")
{
    d.set_server("127.0.0.1", server.port());
    if (d.client().connect("127.0.0.1", server.port(), user.c_str(), password.c_str()) != 1)
    {
        ADD_FAILURE() << "connect refused";
        return std::nullopt;
    }
    fake_session s;
    s.connection = server.accept();
    if (!s.connection)
    {
        ADD_FAILURE() << "no connection";
        return std::nullopt;
    }
    const auto from = server.answer_request();
    if (!from)
    {
        ADD_FAILURE() << "no address request";
        return std::nullopt;
    }
    s.udp_source = *from;
    const auto login = s.connection->expect<protocol::login_request>();
    if (!login)
        return std::nullopt;
    s.login = *login;
    s.connection->send(protocol::login_reply { 1, std::string() });
    const auto e = d.events().wait_type(ovonet_event_connect);
    if (!e || e->result != 1)
    {
        ADD_FAILURE() << "no login event: " << d.events().describe();
        return std::nullopt;
    }
    return s;
}

} // namespace client_test
