// Tests of the client's server-name lookup, which runs off the client thread: quitting and
// freeing never wait for a lookup that hangs, an address that comes after its attempt ended is
// dropped, one lookup runs at a time, failed lookups give the system's text, and names and
// addresses still connect. The lookups go through the client's lookup seam (held, released
// and failed by the test) or the system's getaddrinfo; the servers are real, on 127.0.0.1.

#include "client_test_support.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace client_test;
using ovo::net::client;
using std::chrono::milliseconds;

/** Names for the client's lookup seam. A name given an address resolves to it (the system
    reads the numbers); a held name blocks until released; a name given a failure fails with
    it; any other name is unknown. Records every lookup and how many ran at once. The lookup
    function shares it, so it outlives a client that left a lookup hanging. */
class fake_names
{
public:
    void add(const std::string& name, const std::string& address, int family = AF_INET)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_[name] = { address, family, 0, 0 };
    }
    void hold(const std::string& name, const std::string& address)
    {
        add(name, address);
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(name);
    }
    void fail(const std::string& name, int code, int system_error = 0)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_[name] = { std::string(), AF_INET, code, system_error };
    }
    void release(const std::string& name)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_.erase(name);
        }
        changed_.notify_all();
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    int most_at_once() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return most_at_once_;
    }
    /** Waits until a lookup of `name` has begun. */
    bool wait_called(const std::string& name, int ms = wait_ms) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, milliseconds(ms), [&] {
            return std::find(calls_.begin(), calls_.end(), name) != calls_.end();
        });
    }
    /** Waits until `count` lookups have returned. */
    bool wait_returned(int count, int ms = wait_ms) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, milliseconds(ms), [&] { return returned_ >= count; });
    }

    int look_up(const char* host, const char* service, const addrinfo* hints, addrinfo** result)
    {
        entry e;
        bool known = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            const std::string name = host != nullptr ? host : "";
            calls_.push_back(name);
            most_at_once_ = std::max(most_at_once_, ++running_);
            changed_.notify_all();
            changed_.wait(lock, [&] { return held_.count(name) == 0; });
            --running_;
            ++returned_;
            changed_.notify_all();
            const auto it = entries_.find(name);
            known = it != entries_.end();
            if (known)
                e = it->second;
        }
        if (!known)
            return EAI_NONAME;
        if (e.code != 0)
        {
            errno = e.system_error;
            return e.code;
        }
        addrinfo h = *hints;
        h.ai_family = e.family;
        h.ai_flags |= AI_NUMERICHOST;
        return ::getaddrinfo(e.address.c_str(), service, &h, result);
    }

private:
    struct entry
    {
        std::string address;
        int family = AF_INET;
        int code = 0;
        int system_error = 0;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, entry> entries_;
    std::set<std::string> held_;
    std::vector<std::string> calls_;
    int running_ = 0;
    int most_at_once_ = 0;
    int returned_ = 0;
};

/** Client settings whose lookups go to `names`. */
ovo::net::client_settings looking_up_in(const std::shared_ptr<fake_names>& names, double connect_timeout = 5.0)
{
    ovo::net::client_settings s;
    s.connect_timeout = connect_timeout;
    s.lookup = [names](const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
        return names->look_up(host, service, hints, result);
    };
    return s;
}

const std::string timed_out = std::strerror(ETIMEDOUT);

/** Gives late events a chance to arrive. */
void settle() { std::this_thread::sleep_for(milliseconds(300)); }

bool back_to_disconnected(client_driver& d)
{
    return ovo_test::wait_until([&] { return d.raw().state() == client::disconnected; });
}

/** The next connect event (event 2) from index `from` on. */
std::optional<event_copy> connect_event(client_driver& d, size_t from)
{
    return d.events().wait([](const event_copy& e) { return e.type == ovonet_event_connect; }, wait_ms, from);
}

TEST(ClientLookup, QuitAndFreeDoNotWaitForALookupThatHangs)
{
    fake_server server;
    auto names = std::make_shared<fake_names>();
    names->hold("stuck.test", "127.0.0.1");
    const std::weak_ptr<fake_names> watch = names;
    ovo::net::iclient* c = ovonet_client_new(nullptr, nullptr, 4000, looking_up_in(names));
    ASSERT_NE(c, nullptr);
    // Should quit or free wait for the lookup after all, the lookup is let go after 2 s, so
    // that the test fails rather than hangs.
    std::atomic<bool> freed { false };
    std::thread rescue([&] {
        if (!ovo_test::wait_until([&] { return freed.load(); }, 2000))
            names->release("stuck.test");
    });
    std::thread loop([c] { c->run(); });
    EXPECT_EQ(c->connect("stuck.test", server.port(), "alice", "pw"), 1);
    EXPECT_TRUE(names->wait_called("stuck.test"));

    auto started = clock::now();
    c->quit();
    loop.join();
    EXPECT_LT(clock::now() - started, milliseconds(100)) << "quit and the end of run()";
    started = clock::now();
    ovonet_client_free(c);
    EXPECT_LT(clock::now() - started, milliseconds(100)) << "freeing the client";
    freed = true;
    rescue.join();
    // A pipe that most likely takes the numbers of the client's closed wake pipe: the late
    // lookup must not write into it.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);

    names->release("stuck.test");
    EXPECT_TRUE(names->wait_returned(1));
    EXPECT_FALSE(server.accept(300)) << "the late address is not connected to";
    pollfd p { fds[0], POLLIN, 0 };
    EXPECT_EQ(::poll(&p, 1, 100), 0) << "nothing written to a descriptor the client no longer owns";
    ::close(fds[0]);
    ::close(fds[1]);

    // The resolver thread ends on its own and frees what it holds.
    names.reset();
    EXPECT_TRUE(ovo_test::wait_until([&] { return watch.expired(); }));
}

TEST(ClientLookup, AnAddressThatComesAfterTheTimeLimitIsDropped)
{
    fake_server server;
    auto names = std::make_shared<fake_names>();
    names->hold("slow.test", "127.0.0.1");
    client_driver d({ "127.0.0.1", looking_up_in(names, 0.3) });
    const auto started = clock::now();
    ASSERT_EQ(d.client().connect("slow.test", server.port(), "alice", "pw"), 1);
    const auto e = connect_event(d, 0);
    ASSERT_TRUE(e);
    EXPECT_GE(clock::now() - started, milliseconds(250)) << "the lookup has the connect time limit";
    EXPECT_EQ(e->result, 0);
    EXPECT_EQ(e->error, timed_out);
    EXPECT_TRUE(back_to_disconnected(d));

    names->release("slow.test");
    ASSERT_TRUE(names->wait_returned(1));
    EXPECT_FALSE(server.accept(300)) << "no connection for an attempt that has ended";
    settle();
    EXPECT_EQ(d.events().size(), 1u) << d.events().describe();
    EXPECT_EQ(d.raw().state(), client::disconnected);
}

TEST(ClientLookup, OneLookupAtATimeAndNewAttemptsWhileAnOldOneHangs)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    auto names = std::make_shared<fake_names>();
    // The server listens on every address; 127.0.0.9 tells where a late address would lead.
    names->hold("slow.test", "127.0.0.9");
    names->add("never.test", "127.0.0.1");
    names->add("fast.test", "127.0.0.1");
    client_driver d({ "127.0.0.1", looking_up_in(names, 0.5) });
    d.set_server("127.0.0.1", server.port());
    size_t seen = 0;  // events so far (state 0 comes before a failed attempt's event)
    auto next_connect_event = [&] {
        const auto e = connect_event(d, seen);
        seen = d.events().size();
        return e;
    };

    // The first attempt ends at its time limit; its lookup goes on hanging.
    ASSERT_EQ(d.client().connect("slow.test", server.port(), "alice", "pw"), 1);
    auto e = next_connect_event();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->error, timed_out);

    // An address in numbers needs no lookup: it connects at once.
    ASSERT_EQ(d.client().connect("127.0.0.1", server.port(), "alice", "pw"), 1);
    e = next_connect_event();
    ASSERT_TRUE(e) << d.events().describe();
    EXPECT_EQ(e->result, 1);
    ASSERT_EQ(d.client().disconnect(), 1);
    ASSERT_TRUE(d.events().wait_type(ovonet_event_disconnect));
    ASSERT_TRUE(back_to_disconnected(d));
    seen = d.events().size();

    // A name waits for the one lookup; when its limit ends first, its lookup is withdrawn:
    // once the hanging one returns, nothing else is looked up.
    ASSERT_EQ(d.client().connect("never.test", server.port(), "alice", "pw"), 1);
    e = next_connect_event();
    ASSERT_TRUE(e) << d.events().describe();
    EXPECT_EQ(e->error, timed_out);
    names->release("slow.test");
    ASSERT_TRUE(names->wait_returned(1));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(names->calls(), std::vector<std::string> { "slow.test" });

    // Another attempt whose lookup hangs past its limit; then a name that waits for it. The
    // old address comes while the new lookup is held, and is dropped.
    names->hold("slow.test", "127.0.0.9");
    ASSERT_EQ(d.client().connect("slow.test", server.port(), "alice", "pw"), 1);
    e = next_connect_event();
    ASSERT_TRUE(e) << d.events().describe();
    EXPECT_EQ(e->error, timed_out);
    names->hold("fast.test", "127.0.0.1");
    ASSERT_EQ(d.client().connect("fast.test", server.port(), "alice", "pw"), 1);
    names->release("slow.test");
    ASSERT_TRUE(names->wait_called("fast.test"));
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(d.raw().state(), client::connecting);
    names->release("fast.test");
    e = next_connect_event();
    ASSERT_TRUE(e) << d.events().describe();
    EXPECT_EQ(e->result, 1);

    EXPECT_EQ(names->calls(), (std::vector<std::string> { "slow.test", "slow.test", "fast.test" }));
    EXPECT_EQ(names->most_at_once(), 1);
    settle();
    EXPECT_EQ(d.events().size(), 6u) << d.events().describe();
    EXPECT_EQ(d.sent_to(text_of("127.0.0.9", server.port())), 0u) << "nothing went to a late address";
    EXPECT_EQ(d.raw().state(), client::connected);
}

TEST(ClientLookup, AFailedLookupGivesEventTwoWithTheSystemsText)
{
    struct row
    {
        const char* name;
        std::function<void(fake_names&)> setup;
        std::string text;
    };
    const row rows[] = {
        { "unknown name", [](fake_names&) {}, gai_strerror(EAI_NONAME) },
        { "no name server answers", [](fake_names& n) { n.fail("x.test", EAI_AGAIN); }, gai_strerror(EAI_AGAIN) },
        { "system error", [](fake_names& n) { n.fail("x.test", EAI_SYSTEM, EMFILE); }, std::strerror(EMFILE) },
        { "only an IPv6 address", [](fake_names& n) { n.add("x.test", "::1", AF_INET6); }, gai_strerror(EAI_NONAME) },
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto names = std::make_shared<fake_names>();
        r.setup(*names);
        client_driver d({ "127.0.0.1", looking_up_in(names) });
        ASSERT_EQ(d.client().connect("x.test", 4000, "alice", "pw"), 1);
        const auto e = connect_event(d, 0);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->result, 0);
        EXPECT_EQ(e->error, r.text);
        EXPECT_TRUE(back_to_disconnected(d));
        settle();
        EXPECT_EQ(d.events().size(), 1u) << d.events().describe();
    }
}

TEST(ClientLookup, NamesAndAddressesStillConnect)
{
    real_server server;
    ASSERT_TRUE(server.ok());
    for (const std::string host : { "127.0.0.1", "localhost" })
    {
        SCOPED_TRACE(host);
        client_driver d;  // the system's lookup
        d.set_server("127.0.0.1", server.port());
        ASSERT_EQ(d.client().connect(host.c_str(), server.port(), ("user at " + host).c_str(), "pw"), 1);
        const auto e = connect_event(d, 0);
        ASSERT_TRUE(e) << d.events().describe();
        EXPECT_EQ(e->result, 1);
        EXPECT_FALSE(e->error);
    }
}

} // namespace
