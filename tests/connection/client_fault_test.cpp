// Fault tests of the client's connection and login against a scripted fake server on
// 127.0.0.1: servers that never answer, refuse, close or send garbage, names that never
// resolve, and the time limits that end every attempt.

#include "client_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace client_test;
using ovo::net::client;

/** Waits until the client is back in state 0. */
bool back_to_disconnected(client_driver& d)
{
    return ovo_test::wait_until([&] { return d.raw().state() == client::disconnected; });
}

/** Settings with one time limit shortened. */
ovo::net::client_settings with(double ovo::net::client_settings::*field, double seconds)
{
    ovo::net::client_settings s;
    s.*field = seconds;
    return s;
}

/** Gives late events a chance to arrive: two passes of the client thread's time limits and
    many passes of the event thread. */
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

/** A TCP port on 127.0.0.1 that is bound but not listening: a connect there is refused at once. */
struct refusing_port
{
    refusing_port()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = ipv4("127.0.0.1", 0);
        socklen_t length = sizeof(a);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0
            && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~refusing_port()
    {
        if (fd >= 0)
            ::close(fd);
    }
    refusing_port(const refusing_port&) = delete;
    refusing_port& operator=(const refusing_port&) = delete;

    int fd = -1;
    int port = 0;  // 0: none could be had
};

TEST(ClientFault, AddressRequestsThatAreNeverAnsweredTimeOut)
{
    fake_server server;
    client_driver d({ "127.0.0.1", with(&ovo::net::client_settings::request_timeout, 1.0) });
    d.set_server("127.0.0.1", server.port());
    ASSERT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 1);
    EXPECT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 0) << "already connecting";
    EXPECT_EQ(d.client().disconnect(), 0) << "only a connected client disconnects";
    auto connection = server.accept();
    ASSERT_TRUE(connection);
    // The requests keep coming while the client waits.
    ASSERT_TRUE(server.receive_only(protocol::address_request::address));
    ASSERT_TRUE(server.receive_only(protocol::address_request::address));

    const auto e = d.events().wait_type(ovonet_event_disconnect);
    ASSERT_TRUE(e) << d.events().describe();
    EXPECT_EQ(e->result, 0);
    EXPECT_EQ(e->error, std::string("timed out"));
    EXPECT_TRUE(connection->wait_closed());
    EXPECT_TRUE(back_to_disconnected(d));
    settle();
    EXPECT_EQ(d.events().size(), 1u) << d.events().describe();

    // State 0 again: the next attempt is accepted.
    EXPECT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 1);
    EXPECT_TRUE(server.accept());
}

TEST(ClientFault, AReplyFromAStrangerDoesNotCount)
{
    fake_server server;
    client_driver d({ "127.0.0.1", with(&ovo::net::client_settings::request_timeout, 0.5) });
    d.set_server("127.0.0.1", server.port());
    ASSERT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 1);
    auto connection = server.accept();
    ASSERT_TRUE(connection);
    const auto request = server.receive_only(protocol::address_request::address);
    ASSERT_TRUE(request);
    ovo_test::udp_client stranger;
    ASSERT_TRUE(stranger.send_to(ntohs(request->second.sin_port), protocol::address_reply { "127.0.0.1", 4000 }));

    EXPECT_FALSE(connection->next(400)) << "no login without the server's reply";
    const auto e = d.events().wait_type(ovonet_event_disconnect);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->error, std::string("timed out"));
}

TEST(ClientFault, LoginCarriesNameHashAddressesAndTheToken)
{
    fake_server server;
    client_driver d;
    auto s = fake_login(server, d, "alice", "secret");
    ASSERT_TRUE(s);
    const auto& l = s->login;
    EXPECT_EQ(l.user_name, "alice");
    EXPECT_EQ(l.password_hash, ovo::net::encrypt("secret"));
    EXPECT_EQ(l.public_ip, "127.0.0.1");
    EXPECT_EQ(l.public_port, ntohs(s->udp_source.sin_port));
    EXPECT_EQ(l.local_ip, "127.0.0.1");  // our end of the TCP connection ...
    EXPECT_EQ(l.local_port, d.udp_port());  // ... with the UDP port
    ASSERT_TRUE(l.token);
    EXPECT_GT(*l.token, 0);
    EXPECT_EQ(*l.token, d.raw().token());

    // The same token on the next connection; another client draws its own.
    ASSERT_EQ(d.client().disconnect(), 1);
    ASSERT_TRUE(d.events().wait_type(ovonet_event_disconnect));
    ASSERT_TRUE(s->connection->wait_closed());
    auto again = fake_login(server, d, "alice", "");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->login.token, l.token);
    EXPECT_EQ(again->login.password_hash.size(), 32u) << "an empty password is hashed too";
    client_driver other;
    auto third = fake_login(server, other, "bob");
    ASSERT_TRUE(third);
    EXPECT_NE(third->login.token, l.token);
}

TEST(ClientFault, RefusedLoginGivesTheServersCodeAndTextAndNoDisconnect)
{
    struct row
    {
        const char* name;
        protocol::login_reply reply;
        int32_t result;
        const char* text;
    };
    const row rows[] = {
        { "with a text", { 0, std::string("wrong password") }, 0, "wrong password" },
        { "without a text", { 0, std::nullopt }, 0, "unknown error" },
        { "another code", { -7, std::string("banned") }, -7, "banned" },
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        fake_server server;
        client_driver d;
        d.set_server("127.0.0.1", server.port());
        ASSERT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 1);
        auto connection = server.accept();
        ASSERT_TRUE(connection);
        ASSERT_TRUE(server.answer_request());
        ASSERT_TRUE(connection->expect<protocol::login_request>());
        ASSERT_TRUE(connection->send(r.reply));

        const auto e = d.events().wait_type(ovonet_event_connect);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->result, r.result);
        EXPECT_EQ(e->error, std::string(r.text));
        EXPECT_TRUE(connection->wait_closed()) << "the client closes after a refused login";
        EXPECT_TRUE(back_to_disconnected(d));
        settle();
        EXPECT_EQ(d.events().count_type(ovonet_event_disconnect), 0u) << d.events().describe();
    }
}

TEST(ClientFault, ALoginReplyThatNeverComesTimesOut)
{
    fake_server server;
    client_driver d({ "127.0.0.1", with(&ovo::net::client_settings::login_timeout, 0.3) });
    d.set_server("127.0.0.1", server.port());
    ASSERT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 1);
    auto connection = server.accept();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(server.answer_request());
    ASSERT_TRUE(connection->expect<protocol::login_request>());
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.client().disconnect(), 0) << "not connected yet; the attempt goes on";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ovo_client: not connected\n");

    const auto e = d.events().wait_type(ovonet_event_disconnect);
    ASSERT_TRUE(e) << d.events().describe();
    EXPECT_EQ(e->result, 0);
    EXPECT_EQ(e->error, std::string("timed out"));
    EXPECT_TRUE(connection->wait_closed());
    EXPECT_TRUE(back_to_disconnected(d));
    EXPECT_EQ(d.events().count_type(ovonet_event_connect), 0u);
}

TEST(ClientFault, ASecondAddressReplyIsIgnored)
{
    fake_server server;
    client_driver d;
    d.set_server("127.0.0.1", server.port());
    ASSERT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 1);
    auto connection = server.accept();
    ASSERT_TRUE(connection);
    const auto from = server.answer_request();
    ASSERT_TRUE(from);
    server.send_to(*from, protocol::address_reply { "10.1.2.3", 9 });
    const auto login = connection->expect<protocol::login_request>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->public_port, ntohs(from->sin_port));
    EXPECT_FALSE(connection->next(300)) << "one login only";
}

TEST(ClientFault, TheServerClosingGivesExactlyOneDisconnect)
{
    // Second row: the user's disconnect is queued just as the server closes; whichever wins,
    // there is one event and the command meant for the ended connection does nothing.
    for (const bool user_disconnects_too : { false, true })
    {
        SCOPED_TRACE(user_disconnects_too ? "with a racing disconnect" : "server alone");
        fake_server server;
        client_driver d;
        auto s = fake_login(server, d);
        ASSERT_TRUE(s);
        if (user_disconnects_too)
            EXPECT_EQ(d.client().disconnect(), 1);
        s->connection->close();

        const auto e = d.events().wait_type(ovonet_event_disconnect);
        ASSERT_TRUE(e);
        if (!user_disconnects_too)
        {
            EXPECT_EQ(e->result, 0);
            EXPECT_EQ(e->error, std::string("disconnected from server"));
        }
        EXPECT_TRUE(back_to_disconnected(d));
        settle();
        EXPECT_EQ(d.events().count_type(ovonet_event_disconnect), 1u) << d.events().describe();
        EXPECT_EQ(d.client().disconnect(), 0);

        // A new connection is not touched by anything left from the old one.
        auto again = fake_login(server, d);
        ASSERT_TRUE(again);
        settle();
        EXPECT_EQ(d.raw().state(), client::connected);
        EXPECT_EQ(d.events().count_type(ovonet_event_disconnect), 1u) << d.events().describe();
    }
}

TEST(ClientFault, HalfAFrameFromAnEndedConnectionDoesNotSpoilTheNext)
{
    fake_server server;
    client_driver d;
    auto s = fake_login(server, d);
    ASSERT_TRUE(s);
    // A frame cut off by the end of the connection: its bytes must not precede the next
    // connection's first frame.
    const std::string join = protocol::build_string(protocol::group_join_reply { "g", 1, std::string() });
    const std::string framed = ovo::net::slip::encode(join.data(), join.size());
    ASSERT_TRUE(s->connection->send_raw(framed.substr(0, framed.size() / 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s->connection->close();
    ASSERT_TRUE(d.events().wait_type(ovonet_event_disconnect));
    ASSERT_TRUE(back_to_disconnected(d));

    d.set_server("127.0.0.1", server.port());
    ASSERT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 1);
    auto c = server.accept();
    ASSERT_TRUE(c);
    ASSERT_TRUE(server.answer_request());
    ASSERT_TRUE(c->expect<protocol::login_request>());
    // The login reply without a leading END: with stale bytes ahead of it, it would be lost.
    const std::string reply = protocol::build_string(protocol::login_reply { 1, std::string() });
    const std::string reply_framed = ovo::net::slip::encode(reply.data(), reply.size());
    ASSERT_TRUE(c->send_raw(reply_framed.substr(1)));
    const auto e = d.events().wait([](const event_copy& x) { return x.type == ovonet_event_connect; }, wait_ms, 2);
    ASSERT_TRUE(e) << d.events().describe();
    EXPECT_EQ(e->result, 1);
    EXPECT_EQ(d.events().count(is(ovonet_event_group_join)), 0u);
}

TEST(ClientFault, ConnectFailuresGiveEventTwoWithTheSystemsText)
{
    const refusing_port refusing;
    ASSERT_GT(refusing.port, 0);

    struct row
    {
        const char* name;
        std::string host;
        int port;
        const char* text;  // null: any non-empty text
    };
    const row rows[] = {
        { "refused", "127.0.0.1", refusing.port, "Connection refused" },
        { "unresolvable", "quorvane-test.invalid", 4000, nullptr },
        { "port out of range", "127.0.0.1", 70000, "Invalid argument" },
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        client_driver d;
        ASSERT_EQ(d.client().connect(r.host.c_str(), r.port, "alice", "pw"), 1);
        const auto e = d.events().wait_type(ovonet_event_connect);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->result, 0);
        ASSERT_TRUE(e->error);
        if (r.text)
            EXPECT_EQ(*e->error, r.text);
        else
            EXPECT_FALSE(e->error->empty());
        EXPECT_TRUE(back_to_disconnected(d));
        settle();
        EXPECT_EQ(d.events().size(), 1u) << d.events().describe();
        // Accepted again at once.
        EXPECT_EQ(d.client().connect(r.host.c_str(), r.port, "alice", "pw"), 1);
        EXPECT_TRUE(d.events().wait_count(is(ovonet_event_connect), 2));
    }
}

TEST(ClientFault, AConnectThatHangsEndsAtItsTimeLimit)
{
    // A listener whose backlog is full and that never accepts: the system drops further
    // connection requests, so a connect neither succeeds nor fails.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = ipv4("127.0.0.1", 0);
    socklen_t length = sizeof(a);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i)
    {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
        fillers.push_back(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    client_driver d({ "127.0.0.1", with(&ovo::net::client_settings::connect_timeout, 0.3) });
    const auto started = clock::now();
    ASSERT_EQ(d.client().connect("127.0.0.1", ntohs(a.sin_port), "alice", "pw"), 1);
    const auto e = d.events().wait_type(ovonet_event_connect);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->result, 0);
    EXPECT_EQ(e->error, std::string("Connection timed out"));
    EXPECT_GE(clock::now() - started, std::chrono::milliseconds(250));
    EXPECT_TRUE(back_to_disconnected(d));
    d.client().quit();  // ends the loop at once, also while a connect would be in progress
    for (int f : fillers)
        ::close(f);
    ::close(listener);
}

TEST(ClientFault, KeepAlivesGoOutOnTcpAndUdp)
{
    fake_server server;
    ovo::net::client_settings settings;
    settings.ping_interval = 0.2;
    client_driver d({ "127.0.0.1", settings });
    auto s = fake_login(server, d);
    ASSERT_TRUE(s);
    for (int i = 0; i < 2; ++i)
    {
        const auto tcp = s->connection->next();
        ASSERT_TRUE(tcp);
        EXPECT_EQ(tcp->address, protocol::server_ping::address);
        const auto udp = server.receive_only(protocol::server_ping::address);
        ASSERT_TRUE(udp);
        EXPECT_EQ(ntohs(udp->second.sin_port), d.udp_port());
        // The answers are ignored.
        s->connection->send(protocol::client_ping {});
        server.send_to(udp->second, protocol::client_ping {});
    }
    EXPECT_EQ(d.raw().state(), client::connected);
    EXPECT_EQ(d.events().size(), 1u) << d.events().describe();
}

TEST(ClientFault, GarbageFromTheServerChangesNothing)
{
    fake_server server;
    client_driver d;
    auto s = fake_login(server, d);
    ASSERT_TRUE(s);
    const std::string before = d.raw().describe();

    auto& c = *s->connection;
    c.send_raw(std::string("\xC0\xC0\xC0", 3));                         // empty frames
    c.send_packet(std::string("abc"));                                  // not a multiple of four
    c.send_packet(std::string(8, '\0'));                                // no address
    c.send_packet(protocol::build_string(protocol::group_leave_request { "g" }));  // for the server
    c.send_packet(std::string("/ovo/clientX\0\0\0\0,\0\0\0", 20));      // unknown address
    c.send_packet(std::string("/ovo/client/peer/join\0\0\0,i\0\0\0\0\0\1", 32));  // wrong types
    c.send_packet(std::string(6000, 'x'));                              // over-long frame
    c.send_packet(std::string("#bundle", 8) + std::string(11, '\0') + "\x09");  // element of 9 bytes
    // Datagrams from the server that are not for a client.
    server.send_to(s->udp_source, std::string("/ovo/peer/ping\0\0,\0\0\0", 20));
    server.send_to(s->udp_source, std::string("/ovo/client/nothing\0,\0\0\0", 24));

    // Something real afterwards still works: the stream is in step.
    c.send(protocol::public_group_add { "marker", 3 });
    const auto e = d.events().wait(is(ovonet_event_public_group_add, "marker"));
    ASSERT_TRUE(e) << d.events().describe();
    EXPECT_EQ(e->result, 3);
    EXPECT_EQ(d.events().size(), 2u) << d.events().describe();
    EXPECT_EQ(d.raw().state(), client::connected);
    EXPECT_EQ(d.raw().describe(), before);
}

// An owner that tries again and again to reach a server that refuses (the engine reconnecting
// once a second after a server loss): one line for the first failure, none for the repeats, one
// when a login succeeds after them; the owner's disconnect starts afresh.
TEST(ClientFault, FailedAttemptsInARowGiveOneLineAndTheLoginAfterThemAnother)
{
    const refusing_port refusing;
    ASSERT_GT(refusing.port, 0);
    real_server server;
    ASSERT_TRUE(server.ok());
    client_driver d;

    const auto failAttempts = [&](size_t count) {
        for (size_t i = 0; i < count; ++i)
        {
            const size_t before = d.events().count_type(ovonet_event_connect);
            ASSERT_EQ(d.client().connect("127.0.0.1", refusing.port, "alice", "pw"), 1);
            ASSERT_TRUE(d.events().wait_count(is(ovonet_event_connect), before + 1));
            ASSERT_TRUE(back_to_disconnected(d));
        }
    };
    const std::string refused = "ovo_client: couldn't connect (" + std::to_string(ECONNREFUSED) + ")\n";

    testing::internal::CaptureStderr();
    failAttempts(3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refused) << "three refusals in a row";

    testing::internal::CaptureStderr();
    ASSERT_TRUE(d.login(server.port(), "alice"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ovo_client: connected to the server again\n");
    ASSERT_EQ(d.client().disconnect(), 1);
    ASSERT_TRUE(d.events().wait_type(ovonet_event_disconnect));
    ASSERT_TRUE(back_to_disconnected(d));

    // After a login, and after the owner's disconnect, a failure is told again.
    testing::internal::CaptureStderr();
    failAttempts(2);
    EXPECT_EQ(d.client().disconnect(), 0);
    failAttempts(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refused + refused);
}

} // namespace
