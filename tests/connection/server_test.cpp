// Tests of the connection server through its sockets: scripted raw clients on 127.0.0.1 log in,
// join, leave and watch, and check every reply and notice byte for byte and in order. A few
// cases drive the server's steps directly over socket pairs, where timing would otherwise decide
// what they see (a slow reader, a send that fails, two logins within one poll pass).

#include "client_endpoint.h"
#include "md5.h"
#include "net_events.h"
#include "server.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ovo::net::protocol;
using namespace std::string_literals;
using ovo::net::server_settings;
using ovo_test::received;
using ovo_test::tcp_client;
using ovo_test::udp_client;
using ovo_test::wait_until;

// Runs the server in two ways. running_server gives it a thread inside run, and tests talk to it
// through tcp_client and udp_client while reading counts and events from their own thread.
// stepped_server hands it ends of socket pairs and calls receive_bytes and end_pass on the test's
// thread, until start lets the loop take over. The helpers logged_in, join and join_ok consume the
// replies they wait for, so a later sync returns just what came after them. Tests therefore drain
// a client before the step whose messages they count.
server_settings loopback_settings()
{
    server_settings s;
    s.bind_address = INADDR_LOOPBACK;
    return s;
}

/** A server on a port of the system's choice with its thread running `run`. */
class running_server
{
public:
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure is
    // recorded with ADD_FAILURE. In that case no thread is started and the port stays 0.
    explicit running_server(server_settings settings = loopback_settings())
    {
        int error = 0;
        server_.reset(ovonet_server_new(0, settings, &error));
        if (!server_)
        {
            ADD_FAILURE() << "no server (errno " << error << ")";
            return;
        }
        // The port is read before the thread starts, and the thread comes last, so run begins on a
        // complete object.
        port_ = server_->get_port();
        thread_ = std::thread([this] { server_->run(); });
    }
    // The thread has to be joined before the members go: destroying a std::thread that is still
    // joinable terminates the process.
    ~running_server() { stop(); }
    // The thread's lambda holds this, so a copy or a moved object would leave it pointing at the
    // wrong one.
    running_server(const running_server&) = delete;
    running_server& operator=(const running_server&) = delete;

    // May be called more than once: after the join the thread is no longer joinable and the call
    // does nothing. That is why a test may stop the server early and the destructor can still call
    // it.
    void stop()
    {
        if (thread_.joinable())
        {
            // quit has to come before join, since run would otherwise have no reason to return and
            // join would wait for good.
            server_->quit();
            thread_.join();
        }
    }

    ovo::net::iserver* operator->() const { return server_.get(); }
    ovo::net::iserver& get() const { return *server_; }
    int port() const { return port_; }

private:
    // Declared before the thread, so it is destroyed after it.
    ovo::net::server_ptr server_;
    std::thread thread_;
    int port_ = 0;
};

//==== events ===================================================================================

struct event_copy
{
    int32_t type;
    std::string first, second;  // user name, or group name then user name
    bool operator==(const event_copy& o) const { return type == o.type && first == o.first && second == o.second; }
};

// Lets the test framework print events in a failed comparison as text instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const event_copy& e)
{
    return os << e.type << " " << e.first << " " << e.second;
}

// Takes whatever events are queued right now, without waiting, and turns them into values that can
// be compared. Calling it also empties the queue, so an event shows up in one call only.
std::vector<event_copy> drain_events(ovo::net::iserver& s)
{
    std::vector<event_copy> out;
    // The handler is a plain function pointer and cannot capture, so the vector travels through
    // the user pointer.
    s.handle_events(
        [](void* user, const ovo_event** events, int32_t n) -> int32_t {
            auto& out = *static_cast<std::vector<event_copy>*>(user);
            for (int32_t i = 0; i < n; ++i)
            {
                const int32_t type = events[i]->type;
                // The type decides which struct the event really is, so it has to be looked at
                // before the cast. Login and logout carry a user name alone; anything else is read
                // as a group event with both names.
                if (type == ovonet_server_event_user_login || type == ovonet_server_event_user_logout)
                {
                    const auto* e = reinterpret_cast<const ovonet_server_user_event*>(events[i]);
                    // The names are copied into strings, so the result does not depend on the
                    // event's memory once the handler has returned.
                    out.push_back({ type, e->user_name, "" });
                }
                else
                {
                    const auto* e = reinterpret_cast<const ovonet_server_group_event*>(events[i]);
                    out.push_back({ type, e->group_name, e->user_name });
                }
            }
            return 0;
        },
        &out);
    return out;
}

/** Events until there are `n` of them (or the wait ends). */
std::vector<event_copy> wait_events(ovo::net::iserver& s, size_t n)
{
    std::vector<event_copy> all;
    // Events may arrive over several polls, so they add up in all. The result can hold more than n
    // if a poll brings extra ones, and fewer if the wait runs out; callers compare the whole list
    // and notice both.
    wait_until([&] {
        for (auto& e : drain_events(s))
            all.push_back(e);
        return all.size() >= n;
    });
    return all;
}

//==== clients ==================================================================================

login_request login_of(const std::string& name, std::optional<int64_t> token = 7)
{
    // The password depends on the name alone, so two calls with the same name give the same login.
    // The fixed addresses are the same for every user and serve tests that do not look at them.
    return { name, ovo::net::encrypt("pw " + name), "203.0.113.1", 4000, "192.168.0.10", 5000, token };
}

/** A connected client that logged in as `name`. */
std::unique_ptr<tcp_client> logged_in(int port, const login_request& login)
{
    auto c = std::make_unique<tcp_client>(port);
    EXPECT_TRUE(c->is_connected());
    c->send(login);
    const auto reply = c->expect<login_reply>();
    // A refused login is reported but the client is still returned, so the caller's later checks
    // run and fail too.
    EXPECT_TRUE(reply && *reply == (login_reply { 1, ""s })) << "login of " << login.user_name;
    return c;
}

std::unique_ptr<tcp_client> logged_in(int port, const std::string& name) { return logged_in(port, login_of(name)); }

/** Sends a join and returns what arrives up to and including its reply. */
std::vector<received> join(tcp_client& c, const std::string& group, const std::string& password,
                           std::optional<bool> is_public)
{
    c.send(group_join_request { group, ovo::net::encrypt(password), is_public });
    std::vector<received> got;
    // Notices about present members come before the reply, so messages are collected until it
    // shows up. Whatever arrives after the reply stays with the client for the next read.
    while (auto r = c.next())
    {
        got.push_back(*r);
        if (r->address == group_join_reply::address)
            return got;
    }
    ADD_FAILURE() << "no reply to the join of " << group;
    return got;
}

/** A join that must succeed; returns the notices that came before the reply. */
std::vector<received> join_ok(tcp_client& c, const std::string& group, const std::string& password,
                              std::optional<bool> is_public)
{
    auto got = join(c, group, password, is_public);
    // An empty list means that join has already reported the failure, and back() must not be
    // called on it.
    if (got.empty())
        return got;
    EXPECT_TRUE(got.back().as<group_join_reply>() == (group_join_reply { group, 1, ""s })) << "join of " << group;
    // Without its reply the list holds notices only, so an empty result means that nobody else was
    // in the group.
    got.pop_back();
    return got;
}

// Does not wait for the reply. The caller has to read it, or it will turn up in the next sync.
void watch(tcp_client& c, bool on)
{
    c.send(group_watch_request { on });
}

std::vector<std::string> addresses(const std::vector<received>& messages)
{
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(m.address);
    return out;
}

peer_join_notice notice(const std::string& group, const login_request& l, int64_t token)
{
    // The claimed address goes through ip_address because the expected notice carries the
    // converted form: "bogus" turns into 255.255.255.255. The token is a parameter of its own,
    // since a login without one is announced with 0.
    const auto pub = ovo::net::ip_address::from_ipv4_text(l.public_ip, l.public_port);
    const auto loc = ovo::net::ip_address::from_ipv4_text(l.local_ip, l.local_port);
    return { group, l.user_name, pub.ip_text(), pub.port(), loc.ip_text(), loc.port(), token };
}

//==== login ====================================================================================

TEST(Server, LoginFailuresAnswerWithTheirTexts)
{
    running_server s;
    auto alice = logged_in(s.port(), "alice");

    alice->send(login_of("alice"));
    auto again = alice->expect<login_reply>();
    EXPECT_TRUE(again && *again == (login_reply { 0, "already logged in"s }));

    // The password is the right one here, as login_of derives it from the name. The refusal comes
    // from alice being logged in already.
    tcp_client other(s.port());
    other.send(login_of("alice"));
    auto taken = other.expect<login_reply>();
    EXPECT_TRUE(taken && *taken == (login_reply { 0, "access denied"s }));
    // A failed login leaves the connection open: the same client may log in as someone else.
    other.send(login_of("bob"));
    auto bob = other.expect<login_reply>();
    EXPECT_TRUE(bob && *bob == (login_reply { 1, ""s }));

    tcp_client huge(s.port());
    // One byte over the limit is refused with the same text as a name in use.
    huge.send(login_of(std::string(max_name_size + 1, 'h')));
    auto too_long = huge.expect<login_reply>();
    EXPECT_TRUE(too_long && *too_long == (login_reply { 0, "access denied"s }));

    // Once alice's connection has closed and the pass has ended, her record is gone with its
    // password: the name logs in again with another one.
    alice->close();
    // Bob is the one user left. Waiting for the count matters, because until alice's record is
    // gone her old password would still apply.
    ASSERT_TRUE(wait_until([&] { return s->get_user_count() == 1; }));
    auto new_alice = logged_in(s.port(), login_request { "alice", ovo::net::encrypt("other"), "", -1, "", -1, {} });
    // Bob and the new alice; huge never got in.
    EXPECT_EQ(s->get_user_count(), 2);
}

TEST(Server, JoinLeaveAndWatchFailuresAnswerWithTheirTexts)
{
    running_server s;
    // The owner creates both groups and stays in them, so they keep their passwords and their
    // public or private kind through all the rows.
    auto owner = logged_in(s.port(), "owner");
    join_ok(*owner, "pub", "a", true);
    join_ok(*owner, "priv", "b", false);

    const std::string a = ovo::net::encrypt("a"), b = ovo::net::encrypt("b"), wrong = ovo::net::encrypt("c");
    struct row
    {
        const char* name;
        bool log_in;    // a fresh client logs in first
        bool as_owner;  // the owner, a member of both groups, sends it
        std::string request;
        std::string reply;
    };
    // Each row expects the exact reply, echoed name or flag included; even the name that is too
    // long comes back in full. The rows with a wrong kind use the right password and those with a
    // wrong password use the right kind, so each has one cause.
    const row rows[] = {
        { "join before login", false, false, build_string(group_join_request { "pub", a, true }),
          build_string(group_join_reply { "pub", 0, "not logged in"s }) },
        { "leave before login", false, false, build_string(group_leave_request { "pub" }),
          build_string(group_leave_reply { "pub", 0, "not logged in"s }) },
        { "watch before login", false, false, build_string(group_watch_request { true }),
          build_string(group_watch_reply { true, 0, "not logged in" }) },
        { "public group joined without the flag", true, false, build_string(group_join_request { "pub", a, {} }),
          build_string(group_join_reply { "pub", 0, "permission denied"s }) },
        { "public group joined as private", true, false, build_string(group_join_request { "pub", a, false }),
          build_string(group_join_reply { "pub", 0, "permission denied"s }) },
        { "private group joined as public", true, false, build_string(group_join_request { "priv", b, true }),
          build_string(group_join_reply { "priv", 0, "permission denied"s }) },
        { "wrong password, private", true, false, build_string(group_join_request { "priv", wrong, false }),
          build_string(group_join_reply { "priv", 0, "wrong password"s }) },
        { "wrong password, public", true, false, build_string(group_join_request { "pub", wrong, true }),
          build_string(group_join_reply { "pub", 0, "wrong password"s }) },
        { "group name too long", true, false,
          build_string(group_join_request { std::string(max_name_size + 1, 'g'), a, false }),
          build_string(group_join_reply { std::string(max_name_size + 1, 'g'), 0, "permission denied"s }) },
        { "joined twice", false, true, build_string(group_join_request { "priv", b, false }),
          build_string(group_join_reply { "priv", 0, "already a group member"s }) },
        { "leave of a group that does not exist", true, false, build_string(group_leave_request { "nope" }),
          build_string(group_leave_reply { "nope", 0, "couldn't find group"s }) },
        { "leave of a group one is not in", true, false, build_string(group_leave_request { "priv" }),
          build_string(group_leave_reply { "priv", 0, "not a group member"s }) },
    };
    // Gives each fresh user a name of its own. The previous row's client may not have been logged
    // out yet, and its name would still be taken.
    int n = 0;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        std::unique_ptr<tcp_client> fresh;
        // The owner is the default; other rows replace it with a client that lives for that row
        // only.
        tcp_client* c = owner.get();
        if (!r.as_owner)
        {
            fresh = r.log_in ? logged_in(s.port(), "user" + std::to_string(n++)) : std::make_unique<tcp_client>(s.port());
            c = fresh.get();
        }
        // Sends the prepared bytes as they are, since the rows hold requests of different types.
        ASSERT_TRUE(c->send_packet(r.request));
        const auto before = c->sync();
        ASSERT_EQ(before.size(), 1u) << "a failed request gets its reply and nothing else";
        EXPECT_TRUE(before[0].bytes == r.reply) << "got " << before[0].address;
    }
    // Nothing changed: the same two groups, and the private one still holds only its owner.
    EXPECT_EQ(s->get_group_count(), 2);
    auto late = logged_in(s.port(), "late");
    const auto notices = join_ok(*late, "priv", "b", false);
    // One notice means one member. Had a refused join left its user in the group, a second notice
    // would show it here.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].as<peer_join_notice>().user_name, "owner");
}

TEST(Server, LoginWithinOnePassReusesAClosedUsersRecordOnlyWithItsPassword)
{
    // Driven step by step over socket pairs, so that both logins land before the purge.
    int error = 0;
    ovo::net::server_ptr owner(ovonet_server_new(0, loopback_settings(), &error));
    ASSERT_TRUE(owner);
    // The steps used below, such as adopt_connection and end_pass, belong to the concrete class
    // and not to the interface.
    auto& s = static_cast<ovo::net::server&>(*owner);
    // End 0 of each pair goes to the server and end 1 stays with the test, which reads the replies
    // from it.
    int first[2], second[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, second), 0);
    ovo::net::client_endpoint& a = s.adopt_connection(first[0]);
    ovo::net::client_endpoint& b = s.adopt_connection(second[0]);
    // Does what a read from the socket would lead to, but on this thread: the frame has been
    // handled by the time the call returns.
    auto feed = [&](ovo::net::client_endpoint& c, const auto& record) {
        const std::string frame = ovo::net::slip::encode(build_string(record).data(), build_string(record).size());
        s.receive_bytes(c, frame.data(), frame.size());
    };
    feed(a, login_request { "alice", "H1", "", -1, "", -1, {} });
    a.close();                        // her connection ends ...
    // Zero bytes on the closed connection make the server log alice out.
    s.receive_bytes(a, nullptr, 0);   // ... and she is logged out; the pass has not ended
    // The user count still includes her, because records are removed at the end of the pass and
    // not at logout.
    EXPECT_EQ(s.get_user_count(), 1);
    // With another password the remembered record refuses the name. The same request with H1 is
    // then accepted, on a connection that has already failed once.
    feed(b, login_request { "alice", "H2", "", -1, "", -1, {} });
    feed(b, login_request { "alice", "H1", "", -1, "", -1, {} });
    // The purge removes users without a connection. Alice's record is linked to b by now, so it
    // has to survive.
    s.end_pass();
    EXPECT_EQ(s.get_user_count(), 1) << "the record was re-used and is linked again";

    ovo::net::slip_decoder decoder;
    std::vector<std::string> replies;
    char buf[4096];
    // No wait is needed, as both replies were sent during the calls above.
    const ssize_t n = ::recv(second[1], buf, sizeof(buf), MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    decoder.feed(buf, size_t(n), [&](const char* d, size_t size, bool) { replies.emplace_back(d, size); });
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], build_string(login_reply { 0, "wrong password"s }));
    EXPECT_EQ(replies[1], build_string(login_reply { 1, ""s }));
    ::close(first[1]);
    ::close(second[1]);
}

//==== groups ===================================================================================

TEST(Server, JoinNoticesComeMemberByMemberAndTheReplyLast)
{
    running_server s;
    auto watcher = logged_in(s.port(), "watcher");
    // Watching starts before any group exists, so this client sees the count for every later join
    // from 1 on.
    watch(*watcher, true);
    ASSERT_TRUE(watcher->expect<group_watch_reply>());

    // Each member claims its own addresses; the server passes on exactly what they claimed,
    // text that is no IPv4 address as 255.255.255.255, and a missing token as 0.
    const login_request la { "alice", "HA", "10.0.0.1", 5001, "192.168.0.1", 6001, 111 };
    // Bob covers both replacements at once: text that is no address, and no token.
    const login_request lb { "bob", "HB", "bogus", 5002, "192.168.0.2", 6002, std::nullopt };
    const login_request lc { "carol", "HC", "10.0.0.3", 5003, "192.168.0.3", 6003, 333 };
    const login_request lj { "joiner", "HJ", "10.0.0.9", 5009, "192.168.0.9", 6009, 999 };
    auto alice = logged_in(s.port(), la);
    auto bob = logged_in(s.port(), lb);
    auto carol = logged_in(s.port(), lc);
    auto joiner = logged_in(s.port(), lj);

    // The first member creates the group and finds nobody to hear about.
    EXPECT_TRUE(join_ok(*alice, "g", "x", true).empty());
    const auto bob_hears = join_ok(*bob, "g", "x", true);
    ASSERT_EQ(bob_hears.size(), 1u);
    EXPECT_TRUE(bob_hears[0].as<peer_join_notice>() == notice("g", la, 111));
    join_ok(*carol, "g", "x", true);
    // The joiner also watches, which lets the test see where its own count update falls among the
    // messages of its join.
    watch(*joiner, true);
    ASSERT_EQ(joiner->sync().size(), 2u);  // the group with its 3 members, and the reply

    // The joiner: one notice per existing member in member order, the watchers' count (it
    // watches too), then the reply.
    const auto got = join(*joiner, "g", "x", true);
    ASSERT_EQ(addresses(got), (std::vector<std::string> { peer_join_notice::address, peer_join_notice::address,
                                                          peer_join_notice::address, public_group_add::address,
                                                          group_join_reply::address }));
    EXPECT_TRUE(got[0].as<peer_join_notice>() == notice("g", la, 111));
    EXPECT_TRUE(got[1].as<peer_join_notice>() == notice("g", lb, 0));
    EXPECT_EQ(got[1].as<peer_join_notice>().public_ip, "255.255.255.255");
    EXPECT_TRUE(got[2].as<peer_join_notice>() == notice("g", lc, 333));
    // The count already includes the joiner: three members before it and four now.
    EXPECT_TRUE(got[3].as<public_group_add>() == (public_group_add { "g", 4 }));
    EXPECT_TRUE(got[4].as<group_join_reply>() == (group_join_reply { "g", 1, ""s }));

    // Each existing member hears of the joiner exactly once; carol heard nothing else.
    for (tcp_client* member : { alice.get(), bob.get(), carol.get() })
    {
        // Alice has also heard of bob and carol, and bob of carol, so it is the last message that
        // must be about the joiner.
        auto heard = member->sync();
        ASSERT_FALSE(heard.empty());
        EXPECT_TRUE(heard.back().as<peer_join_notice>() == notice("g", lj, 999));
    }
    // The watcher saw the count grow with every join.
    std::vector<int32_t> counts;
    for (const auto& m : watcher->sync())
        counts.push_back(m.as<public_group_add>().count);
    // One update per join and nothing in between; the joiner's own watching added none.
    EXPECT_EQ(counts, (std::vector<int32_t> { 1, 2, 3, 4 }));
}

TEST(Server, LeavingTellsTheOthersAndAnEmptyPublicGroupGoesAtOnce)
{
    running_server s;
    auto watcher = logged_in(s.port(), "watcher");
    auto alice = logged_in(s.port(), "alice");
    auto bob = logged_in(s.port(), "bob");
    join_ok(*alice, "g", "x", true);
    join_ok(*bob, "g", "x", true);
    // Reads away the notice about bob, so that it is not taken for a message that came after the
    // leave.
    alice->sync();
    watch(*watcher, true);
    const auto listed = watcher->sync();
    // One public group and the reply to the watch request.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].as<public_group_add>() == (public_group_add { "g", 2 }));

    alice->send(group_leave_request { "g" });
    // The next login_reply, join or leave answer is matched by type; here it confirms that alice
    // left before bob's side is checked.
    auto left = alice->expect<group_leave_reply>();
    EXPECT_TRUE(left && *left == (group_leave_reply { "g", 1, ""s }));
    const auto bob_hears = bob->sync();
    // The member who stays hears of the leave once. The one who left gets a reply and no notice
    // about itself.
    ASSERT_EQ(bob_hears.size(), 1u);
    EXPECT_TRUE(bob_hears[0].as<peer_leave_notice>() == (peer_leave_notice { "g", "alice" }));
    const auto one = watcher->sync();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].as<public_group_add>() == (public_group_add { "g", 1 }));

    bob->send(group_leave_request { "g" });
    ASSERT_TRUE(bob->expect<group_leave_reply>());
    // Read straight after the reply without waiting, which works only because the group goes while
    // the request is handled.
    EXPECT_EQ(s->get_group_count(), 0) << "removed before the reply went out";
    const auto gone = watcher->sync();
    // Watchers first see the count fall to 0 and then the removal, in that order.
    ASSERT_EQ(addresses(gone), (std::vector<std::string> { public_group_add::address, public_group_del::address }));
    EXPECT_TRUE(gone[0].as<public_group_add>() == (public_group_add { "g", 0 }));
    EXPECT_TRUE(gone[1].as<public_group_del>() == (public_group_del { "g" }));
}

TEST(Server, AnEmptyPrivateGroupKeepsItsPasswordUntilThePurge)
{
    running_server s;
    auto alice = logged_in(s.port(), "alice");
    auto bob = logged_in(s.port(), "bob");
    join_ok(*alice, "p", "x", false);
    alice->send(group_leave_request { "p" });
    ASSERT_TRUE(alice->expect<group_leave_reply>());
    // The last member is gone, yet the private group is still there, unlike the public one in the
    // test above.
    EXPECT_EQ(s->get_group_count(), 1);

    // The leftover group still guards its name: another password is refused even though nobody is
    // inside.
    auto refused = join(*bob, "p", "y", false);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].as<group_join_reply>() == (group_join_reply { "p", 0, "wrong password"s }));

    {
        tcp_client passer_by(s.port());  // a connection that closes makes the pass purge
    }
    ASSERT_TRUE(wait_until([&] { return s->get_group_count() == 0; }));
    // The same request that was refused now succeeds, because it creates a new group with the
    // password y.
    EXPECT_TRUE(join_ok(*bob, "p", "y", false).empty());
    EXPECT_EQ(s->get_group_count(), 1);
}

TEST(Server, WatchingPublicGroupsOnAndOff)
{
    running_server s;
    auto alice = logged_in(s.port(), "alice");
    auto bob = logged_in(s.port(), "bob");
    auto carol = logged_in(s.port(), "carol");
    auto watcher = logged_in(s.port(), "watcher");
    join_ok(*alice, "p1", "x", true);
    join_ok(*bob, "p2", "y", true);
    join_ok(*carol, "q", "z", false);

    watch(*watcher, true);
    auto listed = watcher->sync();
    // The listing shows the two public groups in the order they were made, then the reply. The
    // private q is not mentioned.
    ASSERT_EQ(addresses(listed), (std::vector<std::string> { public_group_add::address, public_group_add::address,
                                                             group_watch_reply::address }));
    EXPECT_TRUE(listed[0].as<public_group_add>() == (public_group_add { "p1", 1 }));
    EXPECT_TRUE(listed[1].as<public_group_add>() == (public_group_add { "p2", 1 }));
    EXPECT_TRUE(listed[2].as<group_watch_reply>() == (group_watch_reply { true, 0, "" }));

    // Carol is already in q, and joining a second group is reported as a change to p1 alone.
    join_ok(*carol, "p1", "x", true);
    auto changed = watcher->sync();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed[0].as<public_group_add>() == (public_group_add { "p1", 2 }));

    watch(*watcher, false);
    auto off = watcher->sync();
    ASSERT_EQ(off.size(), 1u);
    EXPECT_TRUE(off[0].as<group_watch_reply>() == (group_watch_reply { false, 0, "" }));
    // One join changes an existing public group and the next creates a new one, so both kinds of
    // notice would show up if watching were still on.
    join_ok(*alice, "p2", "y", true);
    join_ok(*carol, "p3", "w", true);
    EXPECT_TRUE(watcher->sync().empty()) << "no notices once watching stopped";
}

TEST(Server, AClosedConnectionLeavesEveryGroup)
{
    running_server s;
    auto watcher = logged_in(s.port(), "watcher");
    auto alice = logged_in(s.port(), "alice");
    auto bob = logged_in(s.port(), "bob");
    join_ok(*alice, "g1", "x", true);
    join_ok(*alice, "g2", "y", false);
    join_ok(*bob, "g1", "x", true);
    join_ok(*bob, "g2", "y", false);
    // Bob's two joins were announced to alice; those messages are read before she closes.
    alice->sync();
    watch(*watcher, true);
    watcher->sync();
    // Takes the setup's events out of the queue, so that the next wait counts only those caused by
    // the closed connection.
    wait_events(s.get(), 7);  // three logins, four joins

    alice->close();
    const auto events = wait_events(s.get(), 3);
    // She leaves her groups in the order she joined them and is logged out last, so a listener
    // never sees a leave from a user already gone.
    EXPECT_EQ(events, (std::vector<event_copy> { { ovonet_server_event_group_leave, "g1", "alice" },
                                                 { ovonet_server_event_group_leave, "g2", "alice" },
                                                 { ovonet_server_event_user_logout, "alice", "" } }));
    const auto bob_hears = bob->sync();
    ASSERT_EQ(bob_hears.size(), 2u);
    EXPECT_TRUE(bob_hears[0].as<peer_leave_notice>() == (peer_leave_notice { "g1", "alice" }));
    EXPECT_TRUE(bob_hears[1].as<peer_leave_notice>() == (peer_leave_notice { "g2", "alice" }));
    const auto counts = watcher->sync();
    // A single update, for g1. The private g2 has lost a member too, but watchers do not hear of
    // it.
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_TRUE(counts[0].as<public_group_add>() == (public_group_add { "g1", 1 }));
    // The logout event can be seen before the record is removed, so the user count has to be
    // waited for.
    ASSERT_TRUE(wait_until([&] { return s->get_user_count() == 2; }));
    // Bob is still in both groups, which keeps them.
    EXPECT_EQ(s->get_group_count(), 2);
}

TEST(Server, ServerEventsReachHandleEvents)
{
    running_server s;
    EXPECT_EQ(s->events_available(), 0);
    EXPECT_EQ(drain_events(s.get()).size(), 0u);
    {
        // This scope ends by destroying alice's client, which closes the connection and causes the
        // last of the four events.
        auto alice = logged_in(s.port(), "alice");
        join_ok(*alice, "g", "x", false);
        alice->send(group_leave_request { "g" });
        ASSERT_TRUE(alice->expect<group_leave_reply>());
    }
    const auto events = wait_events(s.get(), 4);
    // She had left the group herself before closing, so the logout brings no second leave event.
    EXPECT_EQ(events, (std::vector<event_copy> { { ovonet_server_event_user_login, "alice", "" },
                                                 { ovonet_server_event_group_join, "g", "alice" },
                                                 { ovonet_server_event_group_leave, "g", "alice" },
                                                 { ovonet_server_event_user_logout, "alice", "" } }));
    // Null arguments are fine here because nothing is left to hand over.
    EXPECT_EQ(s->handle_events(nullptr, nullptr), 0) << "each event is handed over once";
}

//==== wire =====================================================================================

TEST(Server, UdpRequestIsAnsweredWithTheObservedAddress)
{
    running_server s;
    udp_client u;
    ASSERT_TRUE(u.send_to(s.port(), address_request {}));
    auto reply = u.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->second, s.port()) << "sent from the server's UDP socket";
    // The reply holds the address the server saw the datagram come from, so it must match the port
    // of this client's own socket.
    EXPECT_TRUE(reply->first.as<address_reply>() == (address_reply { "127.0.0.1", u.port() }));

    ASSERT_TRUE(u.send_to(s.port(), server_ping {}));
    auto pong = u.receive();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->first.address, client_ping::address);

    // Datagrams that are not requests to the server get no answer; the next one still does.
    u.send_to(s.port(), "/ovo/server/nothing\0,\0\0\0"s);
    u.send_to(s.port(), build_string(client_ping {}));
    u.send_to(s.port(), build_string(peer_ping { 5 }));
    // 18 bytes, which is not a multiple of four, although the prefix is that of a message to the
    // server.
    u.send_to(s.port(), "/ovo/server/reques"s);  // malformed
    // A valid login, but logging in is not possible over UDP.
    u.send_to(s.port(), build_string(login_of("udp")));
    u.send_to(s.port(), std::string(5000, '\xff'));
    u.send_to(s.port(), address_request {});
    auto last = u.receive();
    // The first datagram to come back is the address reply, so none of the six before it was
    // answered.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->first.address, address_reply::address);
}

TEST(Server, BundlesAndBadFramesOnTheStream)
{
    running_server s;
    tcp_client c(s.port());
    auto be32 = [](uint32_t v) { return std::string { char(v >> 24), char(v >> 16), char(v >> 8), char(v) }; };
    auto bundle = [&](const std::vector<std::string>& elements) {
        std::string out = "#bundle\0"s + std::string(8, '\0');
        for (const auto& e : elements)
            out += be32(uint32_t(e.size())) + e;
        return out;
    };
    // The join works only if the login before it in the same packet has taken effect, so the
    // elements must be handled one after the other, nested ones included.
    c.send_packet(bundle({ build_string(login_of("alice")),
                           bundle({ build_string(group_join_request { "g", "H", {} }) }),
                           build_string(group_watch_request { true }) }));
    const auto replies = c.sync();
    // Three messages in one packet get three separate replies, in the order of the requests.
    EXPECT_EQ(addresses(replies), (std::vector<std::string> { login_reply::address, group_join_reply::address,
                                                              group_watch_reply::address }));

    // None of these is answered and none closes the connection.
    c.send_packet("/ovo/s");                                                // not a multiple of four
    c.send_packet(std::string(5000, 'x'));                                  // cut to 4096, then malformed
    c.send_packet(build_string(client_ping {}));                            // not to the server
    c.send_packet("/ovo/server/nope\0\0\0\0,\0\0\0"s);                      // unknown
    c.send_packet(build_string(address_request {}));                        // UDP only
    // Two strings where a login needs at least six arguments: the message is well formed and fails
    // when it is parsed.
    c.send_packet("/ovo/server/login\0\0\0,ss\0"s + "u\0\0\0"s + "h\0\0\0"s);  // arguments missing
    // 20 bytes are the 16 of the header and the 4 of the first size, so the announced element is
    // missing entirely.
    c.send_packet(bundle({ build_string(server_ping {}) }).substr(0, 20));  // bundle cut short
    // An empty result says that nothing was answered, and the sync itself needs the connection to
    // be open still.
    EXPECT_TRUE(c.sync().empty());
    // The one group comes from the bundle above, whose join reply was checked by its address only.
    EXPECT_EQ(s->get_group_count(), 1);
}

TEST(Server, FramesSplitAcrossReadsAndNamesWithFrameBytes)
{
    running_server s;
    // The last two bytes are themselves a SLIP escape sequence for 0xC0. If the name were decoded
    // once too often, or not escaped when sent, it would come out changed.
    const std::string name = "x\xC0y\xDBz\xDB\xDC";
    tcp_client c(s.port());
    const std::string packet = build_string(login_of(name));
    // The extra 0xC0 bytes make empty frames around the real one, and these must be skipped
    // without an answer.
    const std::string frame = "\xC0\xC0"s + ovo::net::slip::encode(packet.data(), packet.size()) + "\xC0"s;
    for (char byte : frame)  // one byte per write
    {
        ASSERT_TRUE(c.send_bytes(std::string(1, byte)));
        // The short pause gives the server a chance to read between the bytes, so the decoder has
        // to keep a partial frame from one read to the next.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    auto reply = c.expect<login_reply>();
    EXPECT_TRUE(reply && *reply == (login_reply { 1, ""s }));
    join_ok(c, name, "x", false);

    auto other = logged_in(s.port(), "other");
    // Joins the group with the odd name from a second client, so the name is also checked on its
    // way out, as group and as user.
    const auto heard = join_ok(*other, name, "x", false);
    ASSERT_EQ(heard.size(), 1u);
    const auto n = heard[0].as<peer_join_notice>();
    EXPECT_EQ(n.group_name, name);
    EXPECT_EQ(n.user_name, name);
    // Reading this notice away leaves the connection empty for the replies below.
    ASSERT_EQ(c.sync().size(), 1u);  // c heard of the other member

    // Two frames in one write: both handled, in order.
    const std::string a = build_string(group_leave_request { "nope" }), b = build_string(server_ping {});
    ASSERT_TRUE(c.send_bytes(ovo::net::slip::encode(a.data(), a.size()) + ovo::net::slip::encode(b.data(), b.size())));
    EXPECT_TRUE(c.expect<group_leave_reply>());
    EXPECT_TRUE(c.expect<client_ping>());
}

//==== limits ===================================================================================

TEST(Server, AClientThatNeverLogsInIsClosedAfterTheTimeLimit)
{
    server_settings settings = loopback_settings();
    // Short, so that the closing falls well within the time the clients wait for it.
    settings.login_timeout = 0.2;
    running_server s(settings);
    tcp_client idle(s.port());
    tcp_client pinger(s.port());  // pings are answered but are no login
    auto member = logged_in(s.port(), "member");
    pinger.send(server_ping {});
    EXPECT_TRUE(pinger.expect<client_ping>());

    // One client sent nothing and the other was answered, and both are closed: traffic alone does
    // not count as a login.
    EXPECT_TRUE(idle.wait_closed());
    EXPECT_TRUE(pinger.wait_closed());
    EXPECT_TRUE(member->sync().empty()) << "a logged-in client stays";
}

TEST(Server, ConnectionsBeyondTheLimitAreClosed)
{
    server_settings settings = loopback_settings();
    settings.max_connections = 2;
    running_server s(settings);
    auto first = logged_in(s.port(), "first");
    auto second = logged_in(s.port(), "second");
    // The third connection is within no one's login; the limit counts connections, and two are
    // open.
    tcp_client third(s.port());
    EXPECT_TRUE(third.wait_closed());

    first->close();
    // The place is free only when the closed connection's record is gone. Connecting earlier could
    // still meet the limit.
    ASSERT_TRUE(wait_until([&] { return s->get_user_count() == 1; }));
    auto fourth = logged_in(s.port(), "fourth");
    EXPECT_EQ(s->get_user_count(), 2);
}

TEST(Server, GroupsPerUserAreBounded)
{
    server_settings settings = loopback_settings();
    settings.max_groups_per_user = 3;
    running_server s(settings);
    auto bob = logged_in(s.port(), "bob");
    // Bob is in two groups, one of each kind, and so below the limit himself.
    join_ok(*bob, "bobs", "x", false);
    join_ok(*bob, "bobs-public", "x", true);
    auto alice = logged_in(s.port(), "alice");
    for (int i = 0; i < 3; ++i)
        join_ok(*alice, "g" + std::to_string(i), "x", false);

    // Alice is at the limit: every join that would make her a member of a fourth group is
    // refused, whether it creates the group or finds one another user made. A group she is in
    // already is no new membership and gets its own answer.
    struct row
    {
        const char* name;
        const char* group;
        bool is_public;
        const char* reply;
    };
    // All rows send the password "x", which is right for every existing group named here. A
    // refusal can therefore come only from the limit or from the membership.
    const row rows[] = {
        { "a new group", "g3", false, "permission denied" },
        { "another user's private group", "bobs", false, "permission denied" },
        { "another user's public group", "bobs-public", true, "permission denied" },
        { "a group she is in", "g0", false, "already a group member" },
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const auto replies = join(*alice, r.group, "x", r.is_public);
        ASSERT_EQ(replies.size(), 1u) << "a refused join gets its reply and nothing else";
        EXPECT_TRUE(replies[0].as<group_join_reply>() == (group_join_reply { r.group, 0, r.reply }));
        // Bob's two groups are among those tried, so a join that was announced first and refused
        // afterwards would be seen here.
        EXPECT_TRUE(bob->sync().empty()) << "no member hears of a refused join";
    }
    // Two groups of bob's and g0 to g2 of alice's; g3 was not created.
    EXPECT_EQ(s->get_group_count(), 5) << "a refused join creates nothing";

    // A group left makes room for one more, an existing one included.
    alice->send(group_leave_request { "g0" });
    EXPECT_TRUE(alice->expect<group_leave_reply>());
    const auto heard = join_ok(*alice, "bobs", "x", false);
    ASSERT_EQ(heard.size(), 1u);
    // She gets into the very group that was refused before, and hears of the member in it as in
    // any other join.
    EXPECT_EQ(heard[0].as<peer_join_notice>().user_name, "bob");
}

//==== sending ==================================================================================

/** A server driven step by step, with connections on socket pairs whose far ends we read. */
class stepped_server
{
public:
    // No thread runs yet: until start is called, nothing happens in the server except through the
    // calls a test makes.
    stepped_server()
    {
        int error = 0;
        owner_.reset(ovonet_server_new(0, loopback_settings(), &error));
        EXPECT_TRUE(owner_) << error;
    }
    ~stepped_server()
    {
        // Only tests that called start have a thread to stop. The server itself is destroyed after
        // this body, when no loop can be using it.
        if (thread_.joinable())
        {
            owner_->quit();
            thread_.join();
        }
        for (int fd : far_ends_)
            ::close(fd);
    }

    // Meant for the steps before start. The tests below make no more calls through it once the
    // loop has its own thread.
    ovo::net::server& get() { return static_cast<ovo::net::server&>(*owner_); }

    /** A new connection; `send_buffer` > 0 shrinks the server side's socket buffer. Returns
        the record and the far end's descriptor. */
    std::pair<ovo::net::client_endpoint*, int> connect(int send_buffer = 0)
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // The server side's buffer is shrunk because that is the side that sends; a small one
        // makes answers pile up in the server's own queue after a few kilobytes.
        if (send_buffer > 0)
            setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof(send_buffer));
        far_ends_.push_back(fds[1]);
        return { &get().adopt_connection(fds[0]), fds[1] };
    }

    // Puts all the frames into a single receive_bytes call, so that the answers to every one of
    // them are queued before the socket can be drained.
    template <class T>
    void feed(ovo::net::client_endpoint& c, const T& record, int times = 1)
    {
        const std::string packet = build_string(record);
        std::string frames;
        for (int i = 0; i < times; ++i)
            frames += ovo::net::slip::encode(packet.data(), packet.size());
        get().receive_bytes(c, frames.data(), frames.size());
    }

    /** Lets the server's own loop take over. */
    void start() { thread_ = std::thread([this] { owner_->run(); }); }

private:
    ovo::net::server_ptr owner_;
    std::thread thread_;
    std::vector<int> far_ends_;
};

/** Reads and decodes from `fd` until `enough(messages)` or `ms` pass without any byte. */
template <class Enough>
std::vector<std::string> read_frames(int fd, Enough&& enough, int ms = ovo_test::wait_ms)
{
    ovo::net::slip_decoder decoder;
    std::vector<std::string> frames;
    char buf[65536];
    // Checked before each read, so frames beyond the wanted number can be included when one read
    // brings several.
    while (!enough(frames))
    {
        pollfd p { fd, POLLIN, 0 };
        // The limit applies to each pause and not to the whole call: as long as bytes keep coming
        // the reading goes on.
        if (::poll(&p, 1, ms) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        // Zero means that the other end has closed; what was decoded until then is still returned.
        if (n <= 0)
            break;
        decoder.feed(buf, size_t(n), [&](const char* d, size_t size, bool) { frames.emplace_back(d, size); });
    }
    return frames;
}

TEST(Server, ASlowReaderGetsEveryQueuedFrameOnceItReads)
{
    stepped_server s;
    auto [c, far] = s.connect(4096);
    s.feed(*c, login_of("slow"));
    // 2000 answers make 52 KB, so 26 bytes each. The far end reads nothing during this call, which
    // leaves most of them waiting in the server.
    s.feed(*c, server_ping {}, 2000);  // 52 KB of answers: more than the socket takes, less than the ring
    // Nothing more is sent to the connection: the rest must leave when the socket is writable.
    s.start();
    const std::string pong = build_string(client_ping {});
    // 2001 frames are the login reply and one answer for every ping.
    const auto frames = read_frames(far, [](const std::vector<std::string>& f) { return f.size() >= 2001; });
    ASSERT_EQ(frames.size(), 2001u);
    EXPECT_EQ(frames[0], build_string(login_reply { 1, ""s }));
    // Comparing each frame with the whole expected message finds bytes that were lost or doubled
    // where a write was cut in the middle.
    for (size_t i = 1; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], pong) << "frame " << i;
}

TEST(Server, AFullSendRingRefusesWholeFramesOnly)
{
    stepped_server s;
    auto [c, far] = s.connect(4096);
    s.feed(*c, login_of("slow"));
    // At the same 26 bytes each, 8000 answers are four times as many as in the test above.
    s.feed(*c, server_ping {}, 8000);  // 208 KB of answers: the ring refuses some
    s.start();
    // Read everything; whenever the stream pauses, ask for a marker reply. The first marker
    // that comes back follows everything the ring held.
    const std::string pong = build_string(client_ping {});
    const std::string marker = build_string(group_leave_request { "marker" });
    const std::string marker_frame = ovo::net::slip::encode(marker.data(), marker.size());
    // Leaving a group that does not exist gives a reply that no ping can cause, so it can be told
    // apart from the answers.
    const std::string marker_reply = build_string(group_leave_reply { "marker", 0, "couldn't find group"s });
    ovo::net::slip_decoder decoder;
    std::vector<std::string> frames;
    bool marked = false;
    // A limit for the whole loop: a marker that never came back would otherwise keep the test
    // sending for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ovo_test::wait_ms);
    char buf[65536];
    while (!marked && std::chrono::steady_clock::now() < deadline)
    {
        pollfd p { far, POLLIN, 0 };
        if (::poll(&p, 1, 50) <= 0)
        {
            // Sent again at every pause of 50 ms until an answer is seen. Surplus markers do no
            // harm, as reading stops at the first reply.
            ASSERT_EQ(::send(far, marker_frame.data(), marker_frame.size(), MSG_NOSIGNAL), ssize_t(marker_frame.size()));
            continue;
        }
        const ssize_t n = ::recv(far, buf, sizeof(buf), MSG_DONTWAIT);
        ASSERT_GT(n, 0);
        // One read can bring frames that follow the marker. They are ignored, so the list ends
        // where the marker stands.
        decoder.feed(buf, size_t(n), [&](const char* d, size_t size, bool) {
            if (std::string(d, size) == marker_reply)
                marked = true;
            else if (!marked)
                frames.emplace_back(d, size);
        });
    }
    ASSERT_TRUE(marked);
    // A lower bound, so that a server which refused nearly everything would not pass. Above it the
    // number depends on how much the socket takes.
    ASSERT_GT(frames.size(), 1000u);
    // The login reply and 8000 answers would make 8001.
    EXPECT_LT(frames.size(), 8001u) << "some answers were refused";
    EXPECT_EQ(frames[0], build_string(login_reply { 1, ""s }));
    // A frame that was queued only in part would run into the next one and differ from the
    // expected answer.
    for (size_t i = 1; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], pong) << "frame " << i << " is whole";
}

TEST(Server, AFailedSendClosesTheConnectionAndLogsItsUserOutAfterTheRequest)
{
    stepped_server s;
    auto [a, a_far] = s.connect();
    auto [b, b_far] = s.connect();
    s.feed(*a, login_of("alice"));
    s.feed(*b, login_of("bob"));
    // Bob is in the group before alice, so her join has to send him a notice, and that send is the
    // one that fails.
    s.feed(*b, group_join_request { "g", "H", true });
    ::shutdown(b_far, SHUT_RD);  // bob's end stops reading: sends to him fail
    ::close(b_far);

    s.feed(*a, group_join_request { "g", "H", true });
    // Bob's logout and the removal of his record are finished here, so the counts below are
    // checked after it.
    s.get().end_pass();
    EXPECT_EQ(s.get().connection_count(), 1u) << "bob's record was freed at the end of the pass";
    EXPECT_EQ(s.get().get_user_count(), 1);
    // Alice keeps the group alive; bob's departure takes only him out of it.
    EXPECT_EQ(s.get().get_group_count(), 1);

    // Alice hears of bob, gets her reply, and then hears that bob left.
    const auto frames = read_frames(a_far, [](const std::vector<std::string>& f) { return f.size() >= 4; });
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], build_string(login_reply { 1, ""s }));
    // Only the address is compared, as the contents of the notice are checked in the tests of
    // joining.
    EXPECT_EQ(address_of(frames[1].data(), int32_t(frames[1].size())), peer_join_notice::address);
    EXPECT_EQ(frames[2], build_string(group_join_reply { "g", 1, ""s }));
    // The leave comes after the join reply: the failed send does not log bob out in the middle of
    // alice's request, when the list of members is still being gone through.
    EXPECT_EQ(frames[3], build_string(peer_leave_notice { "g", "bob" }));
}

} // namespace
