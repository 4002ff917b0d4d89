// Tests of the client against the real connection server on 127.0.0.1: login, groups, public
// groups and the UDP paths between members (hole punching, confirmation by address and by
// token, time-out and late confirmation, leaving). Each client has its own UDP socket and a
// driver that plays the engine's send, receive and event threads.

#include "client_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace client_test;

/** Index of the first event of `log` matching `match`, or -1. */
int index_of(const std::vector<event_copy>& log, const std::function<bool(const event_copy&)>& match)
{
    for (size_t i = 0; i < log.size(); ++i)
        if (match(log[i]))
            return int(i);
    return -1;
}

/** Joins `group` and waits for the successful answer. */
void join(client_driver& d, const std::string& group, bool is_public = false, const std::string& password = "gpw")
{
    const size_t before = d.events().size();
    ASSERT_EQ(d.client().group_join(group.c_str(), password.c_str(), is_public), 1);
    const auto e = d.events().wait(is(ovonet_event_group_join, group), wait_ms, before);
    ASSERT_TRUE(e) << d.events().describe();
    EXPECT_EQ(e->result, 1);
    EXPECT_FALSE(e->error);
}

TEST(ClientServer, LogsInDisconnectsAndLogsInAgain)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    client_driver d;
    ASSERT_TRUE(d.login(server.port(), "alice"));
    EXPECT_EQ(d.raw().state(), ovo::net::client::connected);
    const auto connected = d.events().all();
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].type, ovonet_event_connect);
    EXPECT_FALSE(connected[0].error);

    EXPECT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 0) << "already connected";

    ASSERT_EQ(d.client().disconnect(), 1);
    const auto e = d.events().wait_type(ovonet_event_disconnect);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->result, 1);
    EXPECT_FALSE(e->error);
    EXPECT_TRUE(ovo_test::wait_until([&] { return d.raw().state() == ovo::net::client::disconnected; }));

    // The server logged the user out with the connection, so the name is free again.
    ASSERT_TRUE(d.login(server.port(), "alice"));
    EXPECT_EQ(d.events().count_type(ovonet_event_disconnect), 1u);
}

TEST(ClientServer, IdleOnlyWhileDisconnectedAndEachQueuedEventCallsTheOwnersHook)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    std::atomic<int> hooked { 0 };
    driver_options options;
    options.settings.event_queued = [&] { ++hooked; };
    client_driver d(options);

    // Never connected: idle, and asking to disconnect ends nothing and says nothing.
    EXPECT_EQ(d.client().idle(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.client().disconnect(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ASSERT_TRUE(d.login(server.port(), "alice"));
    EXPECT_EQ(d.client().idle(), 0);
    ASSERT_EQ(d.client().disconnect(), 1);
    ASSERT_TRUE(d.events().wait_type(ovonet_event_disconnect));
    EXPECT_TRUE(ovo_test::wait_until([&] { return d.client().idle() == 1; }));
    // The connect and the disconnect event, each announced once.
    EXPECT_TRUE(ovo_test::wait_until([&] { return hooked.load() == 2; })) << hooked.load();
    EXPECT_EQ(d.events().size(), 2u) << d.events().describe();
}

TEST(ClientServer, ThreeMembersSeeEachOtherPendingThenJoined)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    const std::vector<std::string> ips = { "127.0.0.1", "127.0.0.2", "127.0.0.3" };
    const std::vector<std::string> users = { "ann", "ben", "cid" };
    std::vector<std::unique_ptr<client_driver>> drivers;
    for (size_t i = 0; i < 3; ++i)
    {
        driver_options o;
        o.bind_ip = ips[i];
        drivers.push_back(std::make_unique<client_driver>(o));
        ASSERT_TRUE(drivers.back()->ok());
        ASSERT_TRUE(drivers.back()->login(server.port(), users[i]));
    }
    for (auto& d : drivers)
        join(*d, "band");

    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
        {
            if (i == j)
                continue;
            auto& log = drivers[i]->events();
            ASSERT_TRUE(log.wait(is(ovonet_event_peer_join, "band", users[j])))
                << users[i] << " never reached " << users[j] << ": " << log.describe();
            const auto all = log.all();
            const int pending = index_of(all, is(ovonet_event_peer_pending, "band", users[j]));
            const int joined = index_of(all, is(ovonet_event_peer_join, "band", users[j]));
            ASSERT_GE(pending, 0) << log.describe();
            EXPECT_LT(pending, joined) << log.describe();
            EXPECT_FALSE(all[size_t(pending)].address);
            // The other member answered from its own socket, which is the public address the
            // server saw.
            EXPECT_EQ(all[size_t(joined)].address, drivers[j]->udp_text());
            EXPECT_EQ(log.count(is(ovonet_event_peer_pending, "band", users[j])), 1u);
            EXPECT_EQ(log.count(is(ovonet_event_peer_timeout)), 0u);
        }
}

TEST(ClientServer, OneUserInTwoGroupsHasARecordInEach)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    driver_options ob;
    ob.bind_ip = "127.0.0.2";
    client_driver a, b(ob);
    ASSERT_TRUE(a.login(server.port(), "ann"));
    ASSERT_TRUE(b.login(server.port(), "ben"));
    for (const char* g : { "one", "two" })
    {
        join(a, g);
        join(b, g);
    }
    for (const char* g : { "one", "two" })
    {
        ASSERT_TRUE(a.events().wait(is(ovonet_event_peer_join, g, "ben"))) << a.events().describe();
        EXPECT_EQ(a.events().count(is(ovonet_event_peer_pending, g, "ben")), 1u);
        ASSERT_TRUE(b.events().wait(is(ovonet_event_peer_join, g, "ann"))) << b.events().describe();
    }

    // Leaving one group ends that record only: the other member hears of it, the leaver's own
    // records of that group go without events.
    const size_t before = a.events().size();
    ASSERT_EQ(b.client().group_leave("one"), 1);
    const auto left = b.events().wait(is(ovonet_event_group_leave, "one"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->result, 1);
    const auto gone = a.events().wait(is(ovonet_event_peer_leave, "one", "ben"), wait_ms, before);
    ASSERT_TRUE(gone) << a.events().describe();
    EXPECT_EQ(gone->address, b.udp_text());
    EXPECT_EQ(b.events().count(is(ovonet_event_peer_leave)), 0u);
    EXPECT_EQ(a.events().count(is(ovonet_event_peer_leave, "two")), 0u);

    // The record in "two" is still pinged and still there to be removed.
    ASSERT_EQ(b.client().group_leave("two"), 1);
    ASSERT_TRUE(a.events().wait(is(ovonet_event_peer_leave, "two", "ben")));
}

TEST(ClientServer, TranslatedMemberIsConfirmedByTokenAtTheObservedAddress)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    driver_options behind;
    behind.nat = true;  // leaves from 127.0.0.4 with a port of its own per destination
    driver_options plain;
    plain.bind_ip = "127.0.0.2";
    client_driver a(behind), b(plain);
    ASSERT_TRUE(a.login(server.port(), "ann"));
    ASSERT_TRUE(b.login(server.port(), "ben"));
    join(a, "band");
    join(b, "band");

    const auto b_sees_a = b.events().wait(is(ovonet_event_peer_join, "band", "ann"));
    ASSERT_TRUE(b_sees_a) << b.events().describe();
    const auto a_sees_b = a.events().wait(is(ovonet_event_peer_join, "band", "ben"));
    ASSERT_TRUE(a_sees_b) << a.events().describe();

    const int public_port = a.nat_port_towards("127.0.0.1", server.port());  // what the server saw
    const int towards_b = a.nat_port_towards("127.0.0.2", b.udp_port());
    ASSERT_NE(public_port, 0);
    ASSERT_NE(towards_b, 0);
    ASSERT_NE(towards_b, public_port);
    ASSERT_NE(towards_b, a.udp_port());
    // Neither address the server gave for ann reaches her; her token did, and the address her
    // pings came from is the one that works.
    EXPECT_EQ(b_sees_a->address, text_of("127.0.0.4", towards_b));
    EXPECT_EQ(a_sees_b->address, b.udp_text());
    EXPECT_EQ(b.events().count(is(ovonet_event_peer_timeout)), 0u);

    // Leaving reports the confirmed address, not the one the server gave.
    ASSERT_EQ(a.client().group_leave("band"), 1);
    const auto gone = b.events().wait(is(ovonet_event_peer_leave, "band", "ann"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->address, text_of("127.0.0.4", towards_b));
}

TEST(ClientServer, SilentMemberTimesOutAndIsConfirmedWhenItAnswersLater)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    driver_options oa;
    oa.settings.peer_timeout = 0.5;
    driver_options oc;
    oc.bind_ip = "127.0.0.3";  // keeps the default 5 s, so it still punches when it comes back
    client_driver a(oa), c(oc);
    ASSERT_TRUE(a.login(server.port(), "ann"));
    ASSERT_TRUE(c.login(server.port(), "cid"));
    c.set_peer_traffic(false);
    join(a, "band");
    join(c, "band");

    ASSERT_TRUE(a.events().wait(is(ovonet_event_peer_timeout, "band", "cid"))) << a.events().describe();
    // No more punching once timed out.
    const size_t pings = a.sent_to(c.udp_text());
    EXPECT_GT(pings, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(a.sent_to(c.udp_text()), pings);

    c.set_peer_traffic(true);
    ASSERT_TRUE(a.events().wait(is(ovonet_event_peer_join, "band", "cid"))) << a.events().describe();
    const auto all = a.events().all();
    const int pending = index_of(all, is(ovonet_event_peer_pending, "band", "cid"));
    const int timeout = index_of(all, is(ovonet_event_peer_timeout, "band", "cid"));
    const int joined = index_of(all, is(ovonet_event_peer_join, "band", "cid"));
    EXPECT_TRUE(pending >= 0 && pending < timeout && timeout < joined) << a.events().describe();
    EXPECT_EQ(all[size_t(joined)].address, c.udp_text());
    // cid hears ann's keep-alive, sent at once after the confirmation.
    ASSERT_TRUE(c.events().wait(is(ovonet_event_peer_join, "band", "ann"))) << c.events().describe();
    EXPECT_EQ(a.events().count(is(ovonet_event_peer_timeout)), 1u);
}

TEST(ClientServer, RefusedRequestsCarryTheServersTexts)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    client_driver a, b;
    ASSERT_TRUE(a.login(server.port(), "ann"));
    ASSERT_TRUE(b.login(server.port(), "ben"));
    join(a, "band", false, "right");

    ASSERT_EQ(b.client().group_join("band", "wrong", false), 1);
    const auto refused = b.events().wait(is(ovonet_event_group_join, "band"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result, 0);
    EXPECT_EQ(refused->error, std::string("wrong password"));

    ASSERT_EQ(b.client().group_leave("band"), 1);
    const auto not_member = b.events().wait(is(ovonet_event_group_leave, "band"));
    ASSERT_TRUE(not_member);
    EXPECT_EQ(not_member->result, 0);
    EXPECT_EQ(not_member->error, std::string("not a group member"));

    // A second login under a name in use is refused with the server's text, and the refused
    // client is back in state 0.
    client_driver c;
    c.set_server("127.0.0.1", server.port());
    ASSERT_EQ(c.client().connect("127.0.0.1", server.port(), "ann", "pw"), 1);
    const auto denied = c.events().wait_type(ovonet_event_connect);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->result, 0);
    EXPECT_EQ(denied->error, std::string("access denied"));
    EXPECT_TRUE(ovo_test::wait_until([&] { return c.raw().state() == ovo::net::client::disconnected; }));
}

TEST(ClientServer, PublicGroupsAppearAndDisappearForAWatcher)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    client_driver w, x, y;
    ASSERT_TRUE(w.login(server.port(), "watcher"));
    ASSERT_TRUE(x.login(server.port(), "xena"));
    ASSERT_TRUE(y.login(server.port(), "yuri"));

    join(y, "early", true);
    ASSERT_EQ(w.client().group_watch_public(true), 1);
    // A group that existed before the watch began is announced with its count.
    const auto early = w.events().wait(is(ovonet_event_public_group_add, "early"));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->result, 1);

    join(x, "open", true);
    const auto added = w.events().wait(is(ovonet_event_public_group_add, "open"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->result, 1);
    EXPECT_FALSE(added->error);

    join(y, "private", false);  // never announced

    ASSERT_EQ(x.client().group_leave("open"), 1);
    ASSERT_TRUE(w.events().wait(is(ovonet_event_public_group_del, "open"))) << w.events().describe();
    const auto all = w.events().all();
    const int emptied = index_of(all, [](const event_copy& e) {
        return e.type == ovonet_event_public_group_add && e.group == "open" && e.result == 0;
    });
    const int deleted = index_of(all, is(ovonet_event_public_group_del, "open"));
    EXPECT_TRUE(emptied >= 0 && emptied < deleted) << w.events().describe();
    EXPECT_EQ(all[size_t(deleted)].result, 0);

    // Stopped watching: a new public group is not announced. The watcher's own join is
    // answered after anything the server sent it before, so it marks the end.
    ASSERT_EQ(w.client().group_watch_public(false), 1);
    join(w, "marker");
    join(x, "later", true);
    join(w, "marker2");
    EXPECT_EQ(w.events().count(is(ovonet_event_public_group_add, "later")), 0u) << w.events().describe();
    EXPECT_EQ(w.events().count(is(ovonet_event_public_group_add, "private")), 0u);
}

} // namespace
