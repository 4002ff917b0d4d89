// Fuzz target: the connection server's handling of TCP streams and UDP datagrams.
//
// Each input drives a fresh server step by step, without its poll loop: three connections on
// socket pairs (the server reads nothing from them; the fuzz bytes go straight to each
// connection's byte handler, as if read from its socket) and UDP datagrams handed to the
// datagram handler with a local UDP socket as their source, so that replies really go out.
// The far ends are drained after every record so that the server's sends succeed, unless the
// input closes a far end, after which sends to it fail and close the connection.
//
// Input: a sequence of records, each
//   byte 0   bits 0-1: 0, 1, 2 = TCP bytes for connection 0, 1, 2; 3 = one UDP datagram
//            bit 2: close that connection's far end after the record
//            bit 3: end the poll pass after the record (purge, free closed connections)
//   byte 1-2 payload length, big-endian (cut to what is left)
//   payload
// Work per input is bounded: at most 64 records and 64 KiB.

#include "fuzz_target.h"

#include "client_endpoint.h"
#include "md5.h"
#include "net_protocol.h"
#include "server.h"
#include "slip.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace protocol = ovo::net::protocol;

constexpr int connections = 3;
constexpr int max_records = 64;
constexpr size_t max_input = 65536;

void drain(int fd)
{
    char buf[65536];
    while (fd >= 0 && ::recv(fd, buf, sizeof(buf), MSG_DONTWAIT) > 0)
    {
    }
}

class harness
{
public:
    harness()
    {
        ovo::net::server_settings settings;
        settings.bind_address = INADDR_LOOPBACK;
        settings.max_groups_per_user = 8;
        owner_.reset(ovonet_server_new(0, settings, nullptr));
        if (!owner_)
            return;
        for (int i = 0; i < connections; ++i)
            open_connection(i);
        udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        std::memset(&udp_address_, 0, sizeof(udp_address_));
        udp_address_.sin_family = AF_INET;
        udp_address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(udp_, reinterpret_cast<const sockaddr*>(&udp_address_), sizeof(udp_address_));
        socklen_t length = sizeof(udp_address_);
        getsockname(udp_, reinterpret_cast<sockaddr*>(&udp_address_), &length);
    }
    ~harness()
    {
        owner_.reset();  // closes the server's ends
        for (int fd : far_)
            if (fd >= 0)
                ::close(fd);
        if (udp_ >= 0)
            ::close(udp_);
    }
    harness(const harness&) = delete;
    harness& operator=(const harness&) = delete;

    bool ready() const { return owner_ != nullptr && udp_ >= 0; }

    void run(const uint8_t* data, size_t size)
    {
        auto& s = server();
        size_t pos = 0;
        for (int record = 0; record < max_records && pos + 3 <= size; ++record)
        {
            const uint8_t head = data[pos];
            size_t length = (size_t(data[pos + 1]) << 8) | data[pos + 2];
            pos += 3;
            length = std::min(length, size - pos);
            const char* payload = reinterpret_cast<const char*>(data + pos);
            pos += length;
            const int target = head & 3;
            if (target == 3)
                s.receive_datagram(payload, int32_t(length), reinterpret_cast<const sockaddr*>(&udp_address_),
                                   sizeof(udp_address_));
            else if (endpoint_[target] != nullptr)
            {
                s.receive_bytes(*endpoint_[target], payload, length);
                if ((head & 4) && far_[target] >= 0)
                {
                    ::close(far_[target]);
                    far_[target] = -1;
                }
            }
            drain_all();
            if (head & 8)
                end_pass();
        }
        end_pass();
    }

private:
    ovo::net::server& server() { return static_cast<ovo::net::server&>(*owner_); }

    void open_connection(int i)
    {
        endpoint_[i] = nullptr;
        int fds[2] = { -1, -1 };
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return;
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        endpoint_[i] = &server().adopt_connection(fds[0]);
        far_[i] = fds[1];
    }

    void drain_all()
    {
        for (int fd : far_)
            drain(fd);
        drain(udp_);
    }

    /** Ends the pass; connections that closed are freed by it, so they are replaced. */
    void end_pass()
    {
        bool closed[connections];
        for (int i = 0; i < connections; ++i)
            closed[i] = endpoint_[i] == nullptr || !endpoint_[i]->is_open();
        server().end_pass();
        for (int i = 0; i < connections; ++i)
            if (closed[i])
            {
                if (far_[i] >= 0)
                    ::close(far_[i]);
                far_[i] = -1;
                open_connection(i);
            }
    }

    ovo::net::server_ptr owner_;
    ovo::net::client_endpoint* endpoint_[connections] = {};
    int far_[connections] = { -1, -1, -1 };
    int udp_ = -1;
    sockaddr_in udp_address_;
};

//---- seeds ------------------------------------------------------------------------------------

template <class T>
std::string frame(const T& record)
{
    const std::string packet = protocol::build_string(record);
    return ovo::net::slip::encode(packet.data(), packet.size());
}

std::string record(int head, const std::string& payload)
{
    const size_t n = std::min<size_t>(payload.size(), 0xffff);
    return std::string { char(head), char(n >> 8), char(n & 0xff) } + payload.substr(0, n);
}

std::string be32(uint32_t v) { return { char(v >> 24), char(v >> 16), char(v >> 8), char(v) }; }

std::string bundle(const std::vector<std::string>& packets)
{
    std::string out("#bundle\0\0\0\0\0\0\0\0\1", 16);
    for (const auto& p : packets)
        out += be32(uint32_t(p.size())) + p;
    return out;
}

protocol::login_request login(const std::string& name, int64_t token)
{
    return { name, ovo::net::encrypt(name), "10.0.0.1", 5000, "192.168.0.1", 6000, token };
}

} // namespace

std::vector<std::string> fuzz_seed_corpus()
{
    using namespace protocol;
    const std::string hash = ovo::net::encrypt("pw");
    const std::string login0 = frame(login("alice", 11)), login1 = frame(login("bob", 22)),
                      login2 = frame(login("carol", 33));
    std::vector<std::string> seeds;

    // One request of each kind after a login.
    seeds.push_back(record(0, login0) + record(0, frame(group_join_request { "g", hash, true })));
    seeds.push_back(record(0, login0) + record(0, frame(group_join_request { "g", hash, std::nullopt }))
                    + record(0, frame(group_leave_request { "g" })));
    seeds.push_back(record(0, login0) + record(0, frame(group_watch_request { true }))
                    + record(0, frame(group_watch_request { false })));
    seeds.push_back(record(0, frame(server_ping {})) + record(0, frame(login_request { "x", hash, "", -1, "", -1, {} })));

    // Three members of a public group with a watcher; one leaves, one's far end goes away.
    seeds.push_back(record(0, login0) + record(1, login1) + record(2, login2) + record(2, frame(group_watch_request { true }))
                    + record(0, frame(group_join_request { "g", hash, true }))
                    + record(1, frame(group_join_request { "g", hash, true }))
                    + record(2, frame(group_join_request { "g", hash, true }))
                    + record(1 | 4, frame(group_leave_request { "g" }))
                    + record(0, frame(group_join_request { "h", hash, false })) + record(8, frame(server_ping {}))
                    + record(2 | 8, frame(group_join_request { "h", hash, false })));

    // Failures: wrong password, permission, not a member, twice logged in.
    seeds.push_back(record(0, login0) + record(0, frame(group_join_request { "g", hash, false }))
                    + record(1, login1) + record(1, frame(group_join_request { "g", "BAD", false }))
                    + record(1, frame(group_join_request { "g", hash, true })) + record(1, frame(group_leave_request { "g" }))
                    + record(1, login1) + record(2, login0));

    // Bundles, nested, and frames split over records with escapes in names.
    seeds.push_back(record(0, "\xC0\xC0" + frame(server_ping {}) + std::string(5000, 'x') + "\xC0" + login0));
    {
        const std::string b = bundle({ build_string(login("\xC0\xDB", 1)),
                                       bundle({ build_string(group_join_request { "\xDB\xC0g", hash, true }) }),
                                       build_string(group_watch_request { true }) });
        const std::string f = ovo::net::slip::encode(b.data(), b.size());
        seeds.push_back(record(0, f.substr(0, 17)) + record(0, f.substr(17)));
    }

    // UDP: request, ping and some that are not for the server.
    seeds.push_back(record(3, build_string(address_request {})) + record(3, build_string(server_ping {}))
                    + record(3, build_string(client_ping {})) + record(3, build_string(peer_ping { 5 })));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > max_input)
        return 0;
    harness h;
    if (h.ready())
        h.run(data, size);
    return 0;
}
