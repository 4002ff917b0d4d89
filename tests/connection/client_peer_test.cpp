// Tests of the client's group and member handling with a scripted fake server: the server's
// replies and notices become events 4 to 11, and raw UDP sockets on 127.0.0.1 play the other
// members, so that every ping the client sends and every address it confirms can be seen.

#include "client_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace client_test;
using protocol::peer_join_notice;
using protocol::peer_leave_notice;

/** A fake server with one logged-in client; `sync()` returns the events that the messages
    sent so far produced. */
class ClientPeer : public ::testing::Test
{
protected:
    // The settings reach the client only through this constructor, before SetUp() logs in, so a
    // fixture that needs other timings passes them here.
    explicit ClientPeer(ovo::net::client_settings settings = {}) : driver_({ "127.0.0.1", settings }) {}

    // Each test starts logged in. The assertion comes before the move, so a failed login ends the
    // test with session_ untouched.
    void SetUp() override
    {
        auto s = fake_login(server_, driver_);
        ASSERT_TRUE(s);
        session_ = std::move(*s);
        // Events of the login itself count as consumed, so the first sync() of a test returns only
        // what the test caused.
        consumed_ = driver_.events().size();
    }

    // Valid only after SetUp() has succeeded; before that there is no connection to dereference.
    fake_connection& server() { return *session_.connection; }

    /** The events since the last sync, up to a marker the server sends now. */
    std::vector<event_copy> sync()
    {
        // The marker travels on the same connection as the messages before it, so once its event
        // appears, theirs are already in the list. That order does not cover UDP: a test that
        // sends a ping has to wait for its effect before it calls sync(). The number keeps markers
        // apart from each other and from the groups the tests add.
        const std::string marker = "marker" + std::to_string(markers_++);
        server().send(protocol::public_group_add { marker, 0 });
        const auto found = driver_.events().wait(is(ovonet_event_public_group_add, marker), wait_ms, consumed_);
        // EXPECT, because a fatal assertion cannot be used in a function that returns a value.
        // Without a marker the loop below returns everything from consumed_ on and leaves
        // consumed_ where it was.
        EXPECT_TRUE(found) << "no marker: " << driver_.events().describe();
        std::vector<event_copy> out;
        const auto all = driver_.events().all();
        // With consumed_ at 1 and the list holding login, pending, marker0, this returns the
        // pending event alone and sets consumed_ to 3.
        for (size_t i = consumed_; i < all.size(); ++i)
        {
            if (all[i].type == ovonet_event_public_group_add && all[i].group == marker)
            {
                // The marker is skipped, and events that came after it stay for the next sync().
                consumed_ = i + 1;
                break;
            }
            out.push_back(all[i]);
        }
        return out;
    }

    /** "ip:port" of a raw member socket. */
    static std::string at(const ovo_test::udp_client& u) { return text_of("127.0.0.1", u.port()); }

    // Both addresses have the same IP and differ only in the port, so the two sockets show which
    // address the client used. The token is the member's own; with nullopt the notice carries
    // none.
    peer_join_notice member(const std::string& group, const std::string& user, const ovo_test::udp_client& public_socket,
                            const ovo_test::udp_client& local_socket, std::optional<int64_t> token)
    {
        return { group, user, "127.0.0.1", public_socket.port(), "127.0.0.1", local_socket.port(), token };
    }

    /** The next "/ovo/peer/ping" at `u` from the client, with its token (nullopt: none). */
    std::optional<std::optional<int64_t>> next_ping(ovo_test::udp_client& u, int ms = wait_ms)
    {
        // The deadline is fixed once, so datagrams skipped below do not lengthen the wait.
        const auto deadline = clock::now() + std::chrono::milliseconds(ms);
        for (;;)
        {
            auto d = u.receive(ovo_test::ms_until(deadline));
            if (!d)
                return std::nullopt;
            // Anything not sent from the client's UDP port is passed over, so another sender
            // cannot be mistaken for it.
            if (d->second != driver_.udp_port())
                continue;
            const auto ping = d->first.as<protocol::peer_ping>();
            // The result has two levels: an empty outer optional means no ping came in time, an
            // empty inner one means a ping came without a token. Callers therefore check `p` first
            // and `*p` after it.
            return ping.token;
        }
    }

    /** Sends a ping to the client from `u`. */
    void ping_from(ovo_test::udp_client& u, std::optional<int64_t> token)
    {
        // A fatal failure here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(u.send_to(driver_.udp_port(), protocol::peer_ping { token }));
    }

    // Members are destroyed in reverse order: the session goes first, then the client, and the
    // server last.
    fake_server server_;
    client_driver driver_;
    fake_session session_;
    // Index of the first event sync() has not returned yet. Tests also start their waits here, but
    // waiting does not move it, so an event already waited for is still in the next sync() result
    // and in its count.
    size_t consumed_ = 0;
    int markers_ = 0;
};

// Short limits let a member time out, and several keep-alives follow, within about a second.
class ClientPeerQuick : public ClientPeer
{
protected:
    ClientPeerQuick() : ClientPeer(settings()) {}
    // Static, because it is called to build the base class argument, when no object exists yet.
    static ovo::net::client_settings settings()
    {
        ovo::net::client_settings s;
        s.peer_timeout = 0.3;
        s.ping_interval = 0.2;
        return s;
    }
};

//==== replies and notices =======================================================================

TEST_F(ClientPeer, RepliesAndNoticesBecomeEvents)
{
    ovo_test::udp_client pub, loc;
    struct row
    {
        const char* name;
        std::vector<std::string> messages;
        std::vector<std::string> events;  // event_copy::describe()
    };
    using namespace protocol;
    const std::string none = std::string();
    // The rows share one client and build on each other, so their order matters: "an unconfirmed
    // member leaves" needs the g|bob record made by "a member twice", and "a leave answered"
    // removes the G|bob record made by the row on case.
    const row rows[] = {
        { "join answered", { build_string(group_join_reply { "g", 1, none }) }, { "{4, 1, null, g|}" } },
        { "join refused", { build_string(group_join_reply { "g", 0, std::string("wrong password") }) },
          { "{4, 0, \"wrong password\", g|}" } },
        { "join refused without a text", { build_string(group_join_reply { "g", 0, std::nullopt }) },
          { "{4, 0, \"unknown error\", g|}" } },
        { "leave refused with a code", { build_string(group_leave_reply { "g", -2, std::string("not a group member") }) },
          { "{5, -2, \"not a group member\", g|}" } },
        { "public group with no members", { build_string(public_group_add { "pub", 0 }) }, { "{6, 0, null, pub|}" } },
        { "public group deleted", { build_string(public_group_del { "pub" }) }, { "{7, 0, null, pub|}" } },
        { "watch reply and pings ignored",
          { build_string(group_watch_reply { true, 0, none }), build_string(client_ping {}) }, {} },
        { "a member twice gives one record",
          { build_string(member("g", "bob", pub, loc, 5)), build_string(member("g", "bob", pub, loc, 5)) },
          { "{8, 1, null, g|bob}" } },
        { "names differing in case are two members",
          { build_string(member("g", "Bob", pub, loc, 6)), build_string(member("G", "bob", pub, loc, 7)) },
          { "{8, 1, null, g|Bob}", "{8, 1, null, G|bob}" } },
        { "an unconfirmed member leaves with its public address",
          { build_string(peer_leave_notice { "g", "bob" }) }, { "{11, 1, null, g|bob @" + at(pub) + "}" } },
        { "an unknown member leaving is ignored", { build_string(peer_leave_notice { "g", "nobody" }) }, {} },
        { "a member without addresses leaves without one",
          { build_string(peer_join_notice { "h", "eve", "", -1, "", -1, 9 }), build_string(peer_leave_notice { "h", "eve" }) },
          { "{8, 1, null, h|eve}", "{11, 1, null, h|eve}" } },
        { "a leave answered removes the group's records without events",
          { build_string(group_leave_reply { "G", 1, none }), build_string(peer_leave_notice { "G", "bob" }) },
          { "{5, 1, null, G|}" } },
        { "a bundle is handled in order",
          { [&] {
               const std::string a = build_string(public_group_add { "p1", 2 });
               const std::string b = build_string(public_group_del { "p1" });
               // Four bytes, highest first, as OSC writes sizes: 300 becomes 0, 0, 1, 44.
               auto be32 = [](size_t v) { return std::string { char(v >> 24), char(v >> 16), char(v >> 8), char(v) }; };
               // The bundle header is "#bundle" with its zero (8 bytes) and an 8-byte time tag.
               // The length 16 is given because a plain C string would end at the first zero. Each
               // message then follows its size.
               return std::string("#bundle\0\0\0\0\0\0\0\0\0", 16) + be32(a.size()) + a + be32(b.size()) + b;
           }() },
          { "{6, 2, null, p1|}", "{7, 0, null, p1|}" } },
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        for (const auto& m : r.messages)
            ASSERT_TRUE(server().send_packet(m));
        std::vector<std::string> got;
        for (const auto& e : sync())
            got.push_back(e.describe());
        // The whole list is compared, so an extra event fails the row as well. For rows that
        // expect nothing, the marker proves the messages were handled, with no need to wait for
        // silence.
        EXPECT_EQ(got, r.events);
    }
}

TEST_F(ClientPeer, NamesTooLongForTheProtocolAreRefusedBeforeTheyAreSent)
{
    // One character over the limit, the shortest name that must be refused.
    const std::string long_name(protocol::max_name_size + 1, 'n');
    EXPECT_EQ(driver_.client().group_join(long_name.c_str(), "pw", false), 0);
    EXPECT_EQ(driver_.client().group_leave(long_name.c_str()), 0);
    ASSERT_EQ(driver_.client().group_join("short", "pw", true), 1);
    // The join request that arrives is the one for "short", which shows that the refused join did
    // not go out ahead of it.
    const auto join = server().expect<protocol::group_join_request>();
    ASSERT_TRUE(join);
    EXPECT_EQ(join->group_name, "short");
    EXPECT_EQ(join->password_hash, ovo::net::encrypt("pw"));
    EXPECT_EQ(join->is_public, true);
}

//==== hole punching =============================================================================

TEST_F(ClientPeer, PunchesBothAddressesWithItsTokenUntilAnAnswerConfirmsOne)
{
    ovo_test::udp_client pub, loc;
    server().send(member("g", "bob", pub, loc, 42));
    // The client punches with its own token, not with the 42 the notice gave for the member.
    const int64_t ours = driver_.raw().token();
    for (int i = 0; i < 3; ++i)
    {
        // Neither silence nor a ping without a token equals this value. Each socket has its own
        // queue, so reading the local one first says nothing about the sending order; three rounds
        // show that the punching repeats.
        EXPECT_EQ(next_ping(loc), std::optional<int64_t>(ours));
        EXPECT_EQ(next_ping(pub), std::optional<int64_t>(ours));
    }
    ping_from(pub, std::nullopt);  // a keep-alive from the public address confirms it
    const auto joined = driver_.events().wait(is(ovonet_event_peer_join, "g", "bob"), wait_ms, consumed_);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->address, at(pub));

    // From now on keep-alives without a token go to the confirmed address only.
    for (;;)
    {
        const auto p = next_ping(pub);
        ASSERT_TRUE(p);
        if (!*p)
            break;  // punching pings still in flight come first
    }
    // Punching pings sent before the confirmation may still be queued here. They are read until
    // the socket has been quiet for 200 ms, so that the check after it sees only new ones.
    while (next_ping(loc, 200))
    {
    }
    EXPECT_FALSE(next_ping(loc, 300)) << "the local address is not pinged any more";

    // Further pings, even with the token from elsewhere, change nothing.
    ovo_test::udp_client elsewhere;
    // The token is right but the address is new: a confirmed member must not move to it.
    ping_from(elsewhere, int64_t(42));
    ping_from(pub, int64_t(42));
    server().send(peer_leave_notice { "g", "bob" });
    const auto events = sync();
    // Pending, join and leave. A second confirmation would add an event, and a moved address would
    // show in the text of the leave.
    ASSERT_EQ(events.size(), 3u) << driver_.events().describe();
    EXPECT_EQ(events[1].describe(), "{9, 1, null, g|bob @" + at(pub) + "}");
    EXPECT_EQ(events[2].describe(), "{11, 1, null, g|bob @" + at(pub) + "}");
}

TEST_F(ClientPeer, AMemberStillPunchingIsAnsweredAtOnceAfterTheConfirmation)
{
    // The member confirmed us, but our keep-alive that would confirm it is lost: its punching
    // pings must get an answer long before the next regular keep-alive, ten seconds on.
    ovo_test::udp_client pub, loc;
    server().send(member("g", "bob", pub, loc, 42));
    ASSERT_TRUE(next_ping(pub));  // the client knows the member now
    ping_from(pub, std::nullopt);
    ASSERT_TRUE(driver_.events().wait(is(ovonet_event_peer_join, "g", "bob"), wait_ms, consumed_));
    for (;;)
    {
        const auto p = next_ping(pub);
        ASSERT_TRUE(p);
        if (!*p)
            break;  // the keep-alive after confirming, taken as lost
    }
    // The queue must be empty before the member punches again, or an older ping could pass for the
    // answer.
    while (next_ping(pub, 200))
    {
    }
    for (int i = 0; i < 3; ++i)
    {
        ping_from(pub, int64_t(42));
        // One second is far below the ten of the regular interval, so an answer in time is a reply
        // to this ping.
        const auto answer = next_ping(pub, 1000);
        ASSERT_TRUE(answer) << "punching ping " << i << " got no answer";
        EXPECT_EQ(*answer, std::nullopt) << "the answer is a keep-alive, without a token";
    }
    // A keep-alive of the member needs no answer.
    ping_from(pub, std::nullopt);
    // If keep-alives were answered too, two clients would go on answering each other without end.
    EXPECT_FALSE(next_ping(pub, 300));
}

TEST_F(ClientPeer, TokenConfirmsAPingFromAnUnknownAddress)
{
    ovo_test::udp_client pub, loc, translated, stranger;
    server().send(member("g", "bob", pub, loc, 42));
    // The notice comes over the connection and the pings over UDP, with no order between them. A
    // ping received here proves the client has the record before the others are sent.
    ASSERT_TRUE(next_ping(pub));
    // The wrong token from an unknown address is ignored; the right one confirms that address.
    ping_from(stranger, int64_t(41));
    ping_from(stranger, std::nullopt);
    ping_from(translated, int64_t(42));
    const auto joined = driver_.events().wait(is(ovonet_event_peer_join, "g", "bob"), wait_ms, consumed_);
    ASSERT_TRUE(joined);
    // Had either ping of the stranger been accepted, the event would carry the stranger's address.
    EXPECT_EQ(joined->address, at(translated));
    // The keep-alive goes to where the member really is.
    for (;;)
    {
        const auto p = next_ping(translated);
        ASSERT_TRUE(p) << "no keep-alive at the translated address";
        if (!*p)
            break;
    }
    server().send(peer_leave_notice { "g", "bob" });
    const auto events = sync();
    ASSERT_EQ(events.size(), 3u) << driver_.events().describe();
    EXPECT_EQ(events[2].describe(), "{11, 1, null, g|bob @" + at(translated) + "}");
}

TEST_F(ClientPeer, AMemberWithoutATokenIsConfirmedOnlyByAddress)
{
    ovo_test::udp_client pub, loc, elsewhere;
    server().send(member("g", "bob", pub, loc, std::nullopt));  // six arguments: token 0
    ASSERT_TRUE(next_ping(loc));
    // The record holds token 0 for "none", so a ping that really carries 0 must not match it.
    ping_from(elsewhere, int64_t(0));
    ping_from(elsewhere, int64_t(1));
    ping_from(loc, int64_t(77));  // the local address confirms, whatever the token
    const auto joined = driver_.events().wait(is(ovonet_event_peer_join, "g", "bob"), wait_ms, consumed_);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->address, at(loc));
    const auto events = sync();
    // Pending and one join: the two pings from elsewhere left no event.
    EXPECT_EQ(events.size(), 2u) << driver_.events().describe();
}

TEST_F(ClientPeer, OnePingConfirmsTheMembersRecordInEveryGroup)
{
    ovo_test::udp_client pub, loc;
    server().send(member("one", "bob", pub, loc, 42));
    server().send(member("two", "bob", pub, loc, 42));
    // Both records must exist before the single ping goes out, or it could arrive between the
    // notices and confirm only one. This also consumes the two pending events, which leaves just
    // the joins for the next sync().
    ASSERT_EQ(sync().size(), 2u);
    ping_from(pub, int64_t(42));
    ASSERT_TRUE(driver_.events().wait_count(is(ovonet_event_peer_join, "", "bob"), 2)) << driver_.events().describe();
    const auto events = sync();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].group, "one");
    EXPECT_EQ(events[1].group, "two");
}

TEST_F(ClientPeer, DatagramsFromTheWrongSideAreNotTakenForTheServers)
{
    ovo_test::udp_client pub, loc;
    server().send(member("g", "bob", pub, loc, 42));
    ASSERT_EQ(sync().size(), 1u);
    // A member that sends what only the server may send, and the server address sending a
    // member's ping: both ignored.
    ASSERT_TRUE(pub.send_to(driver_.udp_port(), protocol::address_reply { "127.0.0.1", 1 }));
    // Token 42 is the one that would confirm bob, so only the sender's address can be the reason
    // to ignore this ping.
    server_.send_to(session_.udp_source, protocol::peer_ping { 42 });
    // Well-formed OSC with an unknown path: 15 characters and a zero make 16 bytes, and the empty
    // type list "," is padded to 4, 20 in all.
    ASSERT_TRUE(pub.send_to(driver_.udp_port(), std::string("/ovo/peer/other\0,\0\0\0", 20)));
    ASSERT_TRUE(pub.send_to(driver_.udp_port(), std::string("/ovo/peer/ping\0\0,s\0\0x\0\0\0", 24)));  // wrong type
    ASSERT_TRUE(pub.send_to(driver_.udp_port(), std::string("/ovo/peer", 9)));  // not an OSC message
    ASSERT_TRUE(pub.send_to(driver_.udp_port(), std::string("/ovo", 4)));
    // The marker of sync() gives no order for datagrams, so they get time to be handled first;
    // otherwise an empty result would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(sync().empty()) << driver_.events().describe();
    EXPECT_EQ(driver_.raw().state(), ovo::net::client::connected);
}

TEST_F(ClientPeerQuick, AnUnreachableMemberTimesOutOnceAndAnswersLater)
{
    ovo_test::udp_client pub, loc;
    server().send(member("g", "bob", pub, loc, 42));
    const auto timed_out = driver_.events().wait(is(ovonet_event_peer_timeout, "g", "bob"), wait_ms, consumed_);
    ASSERT_TRUE(timed_out) << driver_.events().describe();
    // No address was confirmed, so the event has none to give.
    EXPECT_FALSE(timed_out->address);
    while (next_ping(pub, 100))  // drain what was sent before the time-out
    {
    }
    EXPECT_FALSE(next_ping(pub, 300)) << "no punching after the time-out";

    // The time-out ends the punching but keeps the record, so a late ping can still confirm the
    // member.
    ping_from(pub, int64_t(42));
    const auto joined = driver_.events().wait(is(ovonet_event_peer_join, "g", "bob"), wait_ms, consumed_);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->address, at(pub));
    // Keep-alives at once and then every ping interval (0.2 s).
    for (int i = 0; i < 3; ++i)
    {
        const auto p = next_ping(pub, 1000);
        ASSERT_TRUE(p) << i;
        EXPECT_FALSE(*p) << "a keep-alive carries no token";
    }
    const auto events = sync();
    // One pending, one time-out, one join: the time-out is not repeated while the member stays
    // silent.
    ASSERT_EQ(events.size(), 3u) << driver_.events().describe();
    EXPECT_EQ(events[0].type, ovonet_event_peer_pending);
    EXPECT_EQ(events[1].type, ovonet_event_peer_timeout);
    EXPECT_EQ(events[2].type, ovonet_event_peer_join);
}

TEST_F(ClientPeer, ADisconnectEmptiesTheMemberList)
{
    ovo_test::udp_client pub, loc;
    server().send(member("g", "bob", pub, loc, 42));
    // The pending event shows that the member is in the list before the disconnect empties it.
    ASSERT_EQ(sync().size(), 1u);
    ASSERT_EQ(driver_.client().disconnect(), 1);
    ASSERT_TRUE(driver_.events().wait_type(ovonet_event_disconnect));
    while (next_ping(pub, 200))
    {
    }
    EXPECT_FALSE(next_ping(pub, 300)) << "nobody is pinged after the disconnect";
    // This ping would have confirmed bob while he was listed; with the record gone it must not
    // produce a join.
    ping_from(pub, int64_t(42));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(driver_.events().count(is(ovonet_event_peer_join)), 0u);
    // Dropping the list is silent: members do not get leave events of their own. The count covers
    // the whole test, not just the events since the last sync().
    EXPECT_EQ(driver_.events().count(is(ovonet_event_peer_leave)), 0u);
}

} // namespace
