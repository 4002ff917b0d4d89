// Fuzz target: the connection client's handling of TCP frames and UDP datagrams.
//
// Each input drives a fresh client step by step, without its thread loop: its TCP connection
// is one end of a socket pair, taken over as if a connect to the server 127.0.0.1:4000 had just
// succeeded (state 2); the fuzz bytes go straight to its TCP byte handler, as if read from the
// socket, and datagrams go to handle_message with one of four fixed sources (the server, two
// members whose addresses the seeds announce, a stranger). Its UDP send function only checks
// and counts what it is given: nothing leaves the process. The far end is drained after every
// record, and the events are drained and every record read through.
//
// Besides "no crash, no leak": a message that is rejected must change nothing. For every
// record the harness decides on its own, with the protocol's parser, whether the bytes hold
// anything the client acts on; when they do not, the client's observable state (its
// connection state, member records and queue fill, client::describe) must be unchanged.
//
// Input: a sequence of records, each
//   byte 0   0 = TCP bytes; 1 = datagram from the server; 2, 3 = from member A, B;
//            4 = from a stranger; 5 = send(); 6 = perform queued commands;
//            7 = a request (payload byte 0: 0 join, 1 leave, 2 watch on, 3 watch off,
//            4 disconnect; the rest of the payload is the group name)
//   byte 1-2 payload length, big-endian (cut to what is left)
//   payload
// Work per input is bounded: at most 64 records and 64 KiB.

#include "fuzz_target.h"

#include "client.h"
#include "net_events.h"
#include "net_protocol.h"
#include "slip.h"
#include "slip_decoder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace protocol = ovo::net::protocol;

constexpr int max_records = 64;
constexpr size_t max_input = 65536;

sockaddr_in address(const char* ip, int port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    a.sin_port = htons(uint16_t(port));
    return a;
}

const sockaddr_in server_address = address("127.0.0.1", 4000);
const sockaddr_in sources[4] = { server_address, address("127.0.0.2", 5000), address("127.0.0.3", 6000),
                                 address("127.0.0.9", 7) };

void fail(const char* what)
{
    std::fprintf(stderr, "client_messages_fuzz: %s\n", what);
    std::abort();
}

int32_t send_fn(void*, const char* data, int32_t size, const sockaddr* to)
{
    if (data == nullptr || size <= 0 || to == nullptr || to->sa_family != AF_INET)
        fail("bad datagram handed to the send function");
    return size;  // goes nowhere
}

/** Reads every field of every record, so that a dangling text shows under the sanitizers. */
int32_t event_fn(void*, const ovo_event** events, int32_t count)
{
    size_t total = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t type = events[i]->type;
        if (type == ovonet_event_connect || type == ovonet_event_disconnect)
        {
            const auto* e = reinterpret_cast<const ovonet_event*>(events[i]);
            total += e->errormsg ? std::strlen(e->errormsg) : 0;
        }
        else if (type >= ovonet_event_group_join && type <= ovonet_event_public_group_del)
        {
            const auto* e = reinterpret_cast<const ovonet_group_event*>(events[i]);
            total += (e->errormsg ? std::strlen(e->errormsg) : 0) + std::strlen(e->group_name);
        }
        else if (type >= ovonet_event_peer_pending && type <= ovonet_event_peer_leave)
        {
            const auto* e = reinterpret_cast<const ovonet_peer_event*>(events[i]);
            total += std::strlen(e->group_name) + std::strlen(e->user_name);
            if ((e->address == nullptr) != (e->address_length == 0))
                fail("peer event address and length disagree");
            if (e->address)
            {
                sockaddr_in a;
                std::memcpy(&a, e->address, sizeof(a));
                if (e->address_length != int32_t(sizeof(a)) || a.sin_family != AF_INET)
                    fail("peer event address is not IPv4");
            }
        }
        else
            fail("unknown event type");
    }
    static volatile size_t sink;
    sink = total;
    return 1;
}

/** True when one message is something the client acts on when it arrives on TCP. */
bool tcp_message_acts(const protocol::message& m)
{
    using protocol::message_type;
    if (!protocol::address_rest(m.address(), protocol::client_prefix))
        return false;
    switch (protocol::type_of(m.address()))
    {
    case message_type::login_reply: return bool(protocol::parse_as<protocol::login_reply>(m));
    case message_type::group_join_reply: return bool(protocol::parse_as<protocol::group_join_reply>(m));
    case message_type::group_leave_reply: return bool(protocol::parse_as<protocol::group_leave_reply>(m));
    case message_type::public_group_add: return bool(protocol::parse_as<protocol::public_group_add>(m));
    case message_type::public_group_del: return bool(protocol::parse_as<protocol::public_group_del>(m));
    case message_type::peer_join: return bool(protocol::parse_as<protocol::peer_join_notice>(m));
    case message_type::peer_leave: return bool(protocol::parse_as<protocol::peer_leave_notice>(m));
    default: return false;  // pings, the watch reply, unknown addresses
    }
}

/** True when a datagram from `source` (0 = the server) holds something the client acts on. */
bool datagram_acts(const char* data, int32_t size, int source)
{
    const auto kind = protocol::classify(data, size);
    if (kind != (source == 0 ? protocol::origin::to_client : protocol::origin::to_peer))
        return false;
    const auto m = protocol::open_message(data, size);
    if (!m)
        return false;
    if (source == 0)
        return protocol::type_of(m->address()) == protocol::message_type::address_reply
            && bool(protocol::parse_as<protocol::address_reply>(*m));
    return protocol::type_of(m->address()) == protocol::message_type::peer_ping
        && bool(protocol::parse_as<protocol::peer_ping>(*m));
}

class harness
{
public:
    harness()
    {
        client_ = static_cast<ovo::net::client*>(ovonet_client_new(nullptr, &send_fn, 9000));
        int fds[2];
        if (client_ == nullptr || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return;
        far_ = fds[1];
        fcntl(far_, F_SETFL, fcntl(far_, F_GETFL) | O_NONBLOCK);
        client_->adopt_connection(fds[0], server_address);  // the client owns fds[0] now
    }
    ~harness()
    {
        ovonet_client_free(client_);
        if (far_ >= 0)
            ::close(far_);
    }
    harness(const harness&) = delete;
    harness& operator=(const harness&) = delete;

    bool ready() const { return client_ != nullptr && far_ >= 0; }

    void run(const uint8_t* data, size_t size)
    {
        size_t pos = 0;
        for (int record = 0; record < max_records && pos + 3 <= size; ++record)
        {
            const int kind = data[pos] % 8;
            size_t length = (size_t(data[pos + 1]) << 8) | data[pos + 2];
            pos += 3;
            length = std::min(length, size - pos);
            const char* payload = reinterpret_cast<const char*>(data + pos);
            pos += length;
            step(kind, payload, length);
            drain();
        }
    }

private:
    void step(int kind, const char* payload, size_t length)
    {
        const std::string before = client_->describe();
        bool acts = true;
        switch (kind)
        {
        case 0:
        {
            // The same bytes through a decoder of our own tell whether any message acts.
            acts = false;
            mirror_.feed(payload, length, [&](const char* frame, size_t n, bool) {
                protocol::for_each_message(frame, int32_t(n), [&](const protocol::message& m) {
                    acts = acts || tcp_message_acts(m);
                });
            });
            client_->receive_bytes(payload, length);
            break;
        }
        case 1: case 2: case 3: case 4:
        {
            const int source = kind - 1;
            const int32_t n = int32_t(std::min<size_t>(length, protocol::max_packet_size));
            acts = datagram_acts(payload, n, source);
            client_->handle_message(payload, int32_t(length), &sources[source], int32_t(sizeof(sockaddr_in)));
            break;
        }
        case 5:
            client_->send();
            break;
        case 6:
            client_->perform_commands();
            break;
        default:
        {
            const std::string name = length > 1 ? std::string(payload + 1, length - 1) : std::string("g");
            switch (length > 0 ? uint8_t(payload[0]) % 5 : 0)
            {
            case 0: client_->group_join(name.c_str(), "pw", (length & 1) != 0); break;
            case 1: client_->group_leave(name.c_str()); break;
            case 2: client_->group_watch_public(true); break;
            case 3: client_->group_watch_public(false); break;
            default: client_->disconnect(); break;
            }
            break;
        }
        }
        if (!acts && client_->describe() != before)
            fail("a rejected message changed the client");
    }

    void drain()
    {
        client_->handle_events(&event_fn, nullptr);
        char buf[65536];
        while (::recv(far_, buf, sizeof(buf), MSG_DONTWAIT) > 0)
        {
        }
    }

    ovo::net::client* client_ = nullptr;
    int far_ = -1;
    ovo::net::slip_decoder mirror_;
};

//---- seeds ------------------------------------------------------------------------------------

template <class T>
std::string frame(const T& record)
{
    const std::string packet = protocol::build_string(record);
    return ovo::net::slip::encode(packet.data(), packet.size());
}

std::string record(int kind, const std::string& payload)
{
    const size_t n = std::min<size_t>(payload.size(), 0xffff);
    return std::string { char(kind), char(n >> 8), char(n & 0xff) } + payload.substr(0, n);
}

std::string be32(uint32_t v) { return { char(v >> 24), char(v >> 16), char(v >> 8), char(v) }; }

std::string bundle(const std::vector<std::string>& packets)
{
    std::string out("#bundle\0\0\0\0\0\0\0\0\1", 16);
    for (const auto& p : packets)
        out += be32(uint32_t(p.size())) + p;
    return out;
}

/** Address reply, login sent, login answered: the client is connected. */
std::string logged_in()
{
    return record(1, protocol::build_string(protocol::address_reply { "127.0.0.8", 9000 })) + record(6, "")
        + record(0, frame(protocol::login_reply { 1, std::string() }));
}

protocol::peer_join_notice member(const char* group, const char* user, int n, int64_t token)
{
    const std::string ip = "127.0.0." + std::to_string(n + 1);
    return { group, user, ip, 1000 * (n + 4), ip, 1000 * (n + 4) + 1, token };
}

} // namespace

std::vector<std::string> fuzz_seed_corpus()
{
    using namespace protocol;
    std::vector<std::string> seeds;

    // Login refused; login accepted; a second reply ignored.
    seeds.push_back(record(1, build_string(address_reply { "127.0.0.8", 9000 })) + record(6, "")
                    + record(0, frame(login_reply { 0, std::string("wrong password") })));
    seeds.push_back(logged_in() + record(1, build_string(address_reply { "1.2.3.4", 1 })) + record(5, "")
                    + record(1, build_string(client_ping {})));

    // Members: pending, confirmed by address and by token, then leaving.
    seeds.push_back(logged_in() + record(0, frame(member("g", "a", 1, 11)) + frame(member("g", "b", 2, 22)))
                    + record(5, "") + record(2, build_string(peer_ping { 11 })) + record(4, build_string(peer_ping { 22 }))
                    + record(5, "") + record(3, build_string(peer_ping {})) + record(0, frame(peer_leave_notice { "g", "a" }))
                    + record(0, frame(peer_leave_notice { "g", "b" })));
    // One member in two groups, a duplicate, a leave answered.
    seeds.push_back(logged_in() + record(0, frame(member("one", "a", 1, 11)) + frame(member("two", "a", 1, 11)))
                    + record(0, frame(member("one", "a", 1, 11))) + record(2, build_string(peer_ping { 11 }))
                    + record(7, std::string("\1one")) + record(6, "")
                    + record(0, frame(group_leave_reply { "one", 1, std::string() })) + record(5, ""));
    // Group replies and public groups, plain and in a nested bundle split over two records.
    seeds.push_back(logged_in() + record(7, std::string("\0g", 2)) + record(6, "")
                    + record(0, frame(group_join_reply { "g", 1, std::string() }))
                    + record(0, frame(group_join_reply { "h", 0, std::nullopt }))
                    + record(0, frame(group_leave_reply { "h", 0, std::string("not a group member") })));
    {
        const std::string b = bundle({ build_string(public_group_add { "p\xC0", 2 }),
                                       bundle({ build_string(public_group_del { "p\xDB" }) }),
                                       build_string(peer_join_notice { "g", "c", "", -1, "", -1, std::nullopt }) });
        const std::string f = ovo::net::slip::encode(b.data(), b.size());
        seeds.push_back(logged_in() + record(7, "\2") + record(6, "") + record(0, f.substr(0, 21))
                        + record(0, f.substr(21)) + record(7, "\4") + record(6, ""));
    }
    // Strays: server messages from members, member messages from the server, garbage.
    seeds.push_back(logged_in() + record(2, build_string(address_reply { "127.0.0.2", 5000 }))
                    + record(1, build_string(peer_ping { 5 })) + record(4, std::string("/ovo/peer/x\0,\0\0\0", 16))
                    + record(0, "\xC0\xC0" + std::string(5000, 'x') + "\xC0")
                    + record(0, frame(group_join_request { "g", "h", true })));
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
