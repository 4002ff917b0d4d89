// Tests of the network relay of the engine tests and benches (tests/support/UdpImpairmentRelay.h)
// with plain sockets on 127.0.0.1: a fake server (a UDP socket and a TCP listener on one port)
// and members that are plain UDP sockets. The routing of the full-cone world it stands for; on
// one direction between two members, over many datagrams, the share lost and reordered against
// the settings and the relay's counters, every datagram's delay against the delay and jitter,
// the order kept; the same seed making the same choices; the server's UDP impaired only when
// asked; TCP forwarded byte for byte but the login, whose local address becomes the public one.

#include "UdpImpairmentRelay.h"
#include "sanitizer_build.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using ovo_test::tcp_client;
using ovo_test::udp_client;
using Impairment = UdpImpairmentRelay::Impairment;
using Clock = std::chrono::steady_clock;
namespace protocol = ovo::net::protocol;

/** A connection server's sockets without the server: UDP and a TCP listener on one port. */
struct fake_server
{
    fake_server()
    {
        for (int attempt = 0; attempt < 50 && listener < 0; ++attempt)
        {
            udp = std::make_unique<udp_client>();
            listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in a = ovo_test::loopback(udp->port());
            if (::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0 && ::listen(listener, 4) == 0)
                break;
            ::close(listener);
            listener = -1;
        }
    }
    ~fake_server()
    {
        if (listener >= 0)
            ::close(listener);
    }
    int port() const { return udp->port(); }
    /** The next TCP connection, waiting at most ovo_test::wait_ms; -1 for none. */
    int accept_one() const
    {
        pollfd p { listener, POLLIN, 0 };
        if (::poll(&p, 1, ovo_test::wait_ms) <= 0)
            return -1;
        return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }

    std::unique_ptr<udp_client> udp;
    int listener = -1;
};

/** A relay with two members registered, and the ports of their world sockets (R_A, R_B). */
struct world
{
    explicit world(UdpImpairmentRelay::Settings settings)
        : relay(server.port(), settings), world_a(relay.addMember(a.port())), world_b(relay.addMember(b.port()))
    {
    }
    fake_server server;
    udp_client a, b;
    UdpImpairmentRelay relay;
    int world_a = 0, world_b = 0;
};

/** A datagram of the direction under test: its number and the time it was sent. */
std::string stamped(uint32_t sequence)
{
    const int64_t sent = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    std::string d(12, '\0');
    std::memcpy(d.data(), &sequence, 4);
    std::memcpy(d.data() + 4, &sent, 8);
    return d;
}

struct arrival
{
    uint32_t sequence;
    double delay_ms;
};

UdpImpairmentRelay::DirectionCounters counters_of(const UdpImpairmentRelay& relay, int from, int to)
{
    for (const auto& c : relay.counters())
        if (c.from == from && c.to == to)
            return c;
    return {};
}

/** Sends `count` stamped datagrams from `from` to `to_port`, one every `spacing`, through the
    relay's direction `from_index` -> `to_index`, and collects what reaches `at` until it has
    all that the relay passed on once the relay has taken every one. */
std::vector<arrival> send_and_collect(udp_client& from, int to_port, udp_client& at, int count,
                                      std::chrono::microseconds spacing, const UdpImpairmentRelay& relay,
                                      int from_index, int to_index, int* from_port = nullptr)
{
    std::thread sender([&] {
        auto next = Clock::now();
        for (int i = 0; i < count; ++i)
        {
            from.send_to(to_port, stamped(uint32_t(i)));
            next += spacing;
            std::this_thread::sleep_until(next);
        }
    });
    std::vector<arrival> got;
    const auto deadline = Clock::now() + spacing * count + std::chrono::milliseconds(ovo_test::wait_ms * sanitizer_build::slowdown);
    while (Clock::now() < deadline)
    {
        const auto c = counters_of(relay, from_index, to_index);
        if (c.passed + c.lost + c.overflowed == count && long(got.size()) >= c.passed)
            break;
        auto r = at.receive(10);
        if (!r || r->first.bytes.size() != 12)
            continue;
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        arrival a;
        int64_t sent = 0;
        std::memcpy(&a.sequence, r->first.bytes.data(), 4);
        std::memcpy(&sent, r->first.bytes.data() + 4, 8);
        a.delay_ms = double(now - sent) / 1e6;
        got.push_back(a);
        if (from_port != nullptr)
            *from_port = r->second;
    }
    sender.join();
    return got;
}

/** Datagrams that came after one with a higher number. */
long late_arrivals(const std::vector<arrival>& got)
{
    long late = 0;
    uint32_t highest = 0;
    bool any = false;
    for (const auto& a : got)
    {
        if (any && a.sequence < highest)
            ++late;
        else
            highest = a.sequence;
        any = true;
    }
    return late;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

TEST(UdpImpairmentRelay, StandsForEachMemberTowardsTheServerAndTheOtherMembers)
{
    fake_server server;
    UdpImpairmentRelay relay(server.port());
    ASSERT_TRUE(relay.isRunning());
    udp_client a, b, stranger;

    // B is registered before it sends; A is learned from its first datagram to P.
    const int world_b = relay.addMember(b.port());
    ASSERT_NE(world_b, 0);
    EXPECT_EQ(relay.worldPortOf(b.port()), world_b);
    ASSERT_TRUE(a.send_to(relay.port(), "request from a"));
    auto at_server = server.udp->receive();
    ASSERT_TRUE(at_server);
    EXPECT_EQ(at_server->first.bytes, "request from a");
    const int world_a = at_server->second;
    EXPECT_EQ(relay.worldPortOf(a.port()), world_a);
    EXPECT_NE(world_a, a.port());
    EXPECT_NE(world_a, world_b);
    EXPECT_EQ(relay.memberCount(), 2);
    ASSERT_TRUE(b.send_to(relay.port(), "request from b"));
    at_server = server.udp->receive();
    ASSERT_TRUE(at_server);
    EXPECT_EQ(at_server->second, world_b);

    // The server answers the world socket; the member hears it from P.
    ASSERT_TRUE(server.udp->send_to(world_a, "reply to a"));
    auto at_a = a.receive();
    ASSERT_TRUE(at_a);
    EXPECT_EQ(at_a->first.bytes, "reply to a");
    EXPECT_EQ(at_a->second, relay.port());

    // A writes to B's announced address and B sees it come from A's; and back.
    ASSERT_TRUE(a.send_to(world_b, "a to b"));
    auto at_b = b.receive();
    ASSERT_TRUE(at_b);
    EXPECT_EQ(at_b->first.bytes, "a to b");
    EXPECT_EQ(at_b->second, world_a);
    ASSERT_TRUE(b.send_to(world_a, "b to a"));
    at_a = a.receive();
    ASSERT_TRUE(at_a);
    EXPECT_EQ(at_a->first.bytes, "b to a");
    EXPECT_EQ(at_a->second, world_b);

    // Nobody the relay knows: dropped. A member at its own world socket: dropped.
    ASSERT_TRUE(stranger.send_to(world_b, "stranger"));
    ASSERT_TRUE(b.send_to(world_b, "to itself"));
    ASSERT_TRUE(ovo_test::wait_until([&] { return relay.unknownDatagrams() == 2; }));
    EXPECT_FALSE(b.receive(200));
    EXPECT_EQ(counters_of(relay, 0, 1).passed, 1);
    EXPECT_EQ(counters_of(relay, 1, 0).passed, 1);
}

namespace {

struct impairment_row
{
    const char* name;
    Impairment impairment;
    int count;
    int spacing_us;
};

const impairment_row impairment_rows[] = {
    { "Loss10Percent", { 10.0, 0.0, 0.0, 0.0 }, 2000, 1000 },
    { "Delay20ms", { 0.0, 20.0, 0.0, 0.0 }, 500, 4000 },
    { "Delay20msJitter5ms", { 0.0, 20.0, 5.0, 0.0 }, 500, 4000 },
    { "Reordering10Percent", { 0.0, 0.0, 0.0, 10.0 }, 2000, 1000 },
    { "AllAtOnce", { 5.0, 10.0, 3.0, 5.0 }, 2000, 1000 },
};

void PrintTo(const impairment_row& row, std::ostream* out) { *out << row.name; }

} // namespace

class UdpImpairmentRelayDirection : public ::testing::TestWithParam<impairment_row>
{
};

TEST_P(UdpImpairmentRelayDirection, DoesWhatItsSettingsSay)
{
    const auto& row = GetParam();
    UdpImpairmentRelay::Settings settings;
    settings.peers = row.impairment;
    settings.seed = 7;
    world w(settings);
    ASSERT_TRUE(w.relay.isRunning());
    ASSERT_NE(w.world_a, 0);
    ASSERT_NE(w.world_b, 0);

    int seen_from = 0;
    const auto got = send_and_collect(w.a, w.world_b, w.b, row.count, std::chrono::microseconds(row.spacing_us), w.relay, 0, 1,
                                      &seen_from);
    const auto c = counters_of(w.relay, 0, 1);
    EXPECT_EQ(seen_from, w.world_a);

    // Every datagram is either lost by the setting or passed on, and all passed on arrive.
    EXPECT_EQ(c.passed + c.lost + c.overflowed, row.count);
    EXPECT_EQ(c.overflowed, 0);
    EXPECT_EQ(long(got.size()), c.passed);
    const double lost_share = double(c.lost) / row.count;
    EXPECT_NEAR(lost_share, row.impairment.lossPercent / 100.0, 0.03) << c.lost << " lost";

    // Order: kept unless reordering is asked for; then about that share comes late, each one
    // counted by the relay.
    const long late = late_arrivals(got);
    EXPECT_EQ(late, c.reordered);
    EXPECT_NEAR(double(late) / row.count, row.impairment.reorderPercent / 100.0, 0.03) << late << " late";

    // Delay: none leaves early; the middle lies within the jitter, later only by the machine's
    // load; the jitter spreads them.
    std::vector<double> delays;
    for (const auto& a : got)
        delays.push_back(a.delay_ms);
    ASSERT_FALSE(delays.empty());
    const double lowest = row.impairment.delayMs - row.impairment.jitterMs;
    EXPECT_GE(*std::min_element(delays.begin(), delays.end()), lowest - 0.1);
    const double slack_ms = 5.0 * sanitizer_build::slowdown;
    EXPECT_LE(percentile(delays, 0.5), row.impairment.delayMs + row.impairment.jitterMs + slack_ms);
    if (row.impairment.jitterMs > 0.0)
        EXPECT_GE(percentile(delays, 0.9) - percentile(delays, 0.1), row.impairment.jitterMs);
}

INSTANTIATE_TEST_SUITE_P(Settings, UdpImpairmentRelayDirection, ::testing::ValuesIn(impairment_rows),
                         [](const ::testing::TestParamInfo<impairment_row>& info) { return std::string(info.param.name); });

TEST(UdpImpairmentRelay, TheSameSeedDropsTheSameDatagrams)
{
    auto lost_with = [](uint64_t seed) {
        UdpImpairmentRelay::Settings settings;
        settings.peers = { 20.0, 0.0, 0.0, 0.0 };
        settings.seed = seed;
        world w(settings);
        EXPECT_TRUE(w.relay.isRunning());
        std::set<uint32_t> missing;
        for (uint32_t i = 0; i < 300; ++i)
            missing.insert(i);
        for (const auto& a : send_and_collect(w.a, w.world_b, w.b, 300, std::chrono::microseconds(500), w.relay, 0, 1))
            missing.erase(a.sequence);
        return missing;
    };
    const auto first = lost_with(11);
    EXPECT_GT(first.size(), 30u);
    EXPECT_EQ(lost_with(11), first);
    EXPECT_NE(lost_with(12), first);
}

TEST(UdpImpairmentRelay, ImpairsTheServersUdpOnlyWhenAsked)
{
    for (const bool asked : { false, true })
    {
        UdpImpairmentRelay::Settings settings;
        settings.peers = { 50.0, 0.0, 0.0, 0.0 };
        settings.server = { 50.0, 0.0, 0.0, 0.0 };
        settings.impairServer = asked;
        world w(settings);
        ASSERT_TRUE(w.relay.isRunning());
        const auto up = send_and_collect(w.a, w.relay.port(), *w.server.udp, 200, std::chrono::microseconds(500), w.relay, 0, -1);
        const auto down = send_and_collect(*w.server.udp, w.world_a, w.a, 200, std::chrono::microseconds(500), w.relay, -1, 0);
        if (asked)
        {
            EXPECT_NEAR(double(up.size()), 100.0, 30.0);
            EXPECT_NEAR(double(down.size()), 100.0, 30.0);
        }
        else
        {
            EXPECT_EQ(up.size(), 200u);
            EXPECT_EQ(down.size(), 200u);
        }
    }
}

TEST(UdpImpairmentRelay, ForwardsTcpAndMakesTheLoginsLocalAddressItsPublicOne)
{
    fake_server server;
    UdpImpairmentRelay relay(server.port());
    ASSERT_TRUE(relay.isRunning());
    tcp_client member(relay.port());
    ASSERT_TRUE(member.is_connected());
    const int at_server = server.accept_one();
    ASSERT_GE(at_server, 0);

    protocol::login_request login;
    login.user_name = "alice";
    login.password_hash = std::string(32, 'a');
    login.public_ip = "127.0.0.1";
    login.public_port = 40001;
    login.local_ip = "127.0.0.1";
    login.local_port = 50002;
    login.token = 77;
    // SLIP's special bytes in the name: every frame keeps its bytes through the relay.
    const protocol::group_join_request join { std::string("g\xC0\xDB"), std::string(32, 'b'), true };
    ASSERT_TRUE(member.send(join));
    ASSERT_TRUE(member.send(login));
    ASSERT_TRUE(member.send(join));

    // What the server reads, unframed with the protocol's own decoder.
    std::vector<std::string> frames;
    ovo::net::slip_decoder decoder;
    ASSERT_TRUE(ovo_test::wait_until([&] {
        char buf[4096];
        const auto n = ::recv(at_server, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0)
            decoder.feed(buf, size_t(n), [&](const char* f, size_t size, bool) { frames.emplace_back(f, size); });
        return frames.size() >= 3;
    }));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], protocol::build_string(join));
    EXPECT_EQ(frames[2], protocol::build_string(join));
    auto expected = login;
    expected.local_port = 40001;
    EXPECT_EQ(frames[1], protocol::build_string(expected));

    // Server to member: byte for byte, whatever the bytes.
    std::string raw;
    for (int i = 0; i < 70000; ++i)
        raw += char(i * 7 + i / 256);
    size_t sent = 0;
    std::string back;
    ASSERT_TRUE(ovo_test::wait_until([&] {
        if (sent < raw.size())
        {
            const auto n = ::send(at_server, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += size_t(n);
        }
        char buf[65536];
        const auto n = ::recv(member.fd(), buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0)
            back.append(buf, size_t(n));
        return back.size() >= raw.size();
    }));
    EXPECT_EQ(back, raw);

    // The member hangs up: so does the relay towards the server.
    member.close();
    char byte;
    ASSERT_TRUE(ovo_test::wait_until([&] { return ::recv(at_server, &byte, 1, MSG_DONTWAIT) == 0; }));
    ::close(at_server);
}
