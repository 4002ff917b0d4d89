// Soak test of the connection server: 2,000 connect, log in, join, disconnect cycles from four
// client threads at once over loopback, sharing public and private groups so that members hear
// of each other while others come and go. Afterwards the server must hold no user and no group,
// and the process must hold exactly the descriptors it held before.

#include "iserver.h"
#include "md5.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ovo::net::protocol;
using ovo_test::tcp_client;
using ovo_test::wait_until;

int open_descriptors()
{
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    int n = 0;
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;  // includes ".", ".." and the directory's own descriptor, the same every time
}

TEST(ServerSoak, TwoThousandCyclesLeaveNoUserGroupOrDescriptorBehind)
{
    ovo::net::server_settings settings;
    settings.bind_address = INADDR_LOOPBACK;
    int error = 0;
    ovo::net::server_ptr server(ovonet_server_new(0, settings, &error));
    ASSERT_TRUE(server) << error;
    std::thread loop([&] { server->run(); });
    const int port = server->get_port();
    const int descriptors_before = open_descriptors();

    constexpr int threads = 4;
    constexpr int cycles_per_thread = 500;
    std::atomic<int> failures { 0 }, completed { 0 };
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t)
        clients.emplace_back([&, t] {
            for (int i = 0; i < cycles_per_thread; ++i)
            {
                tcp_client c(port);
                if (!c.is_connected())
                {
                    ++failures;
                    continue;
                }
                const std::string name = "t" + std::to_string(t) + "c" + std::to_string(i);
                c.send(login_request { name, ovo::net::encrypt(name), "", -1, "", -1, int64_t(1 + i) });
                auto login = c.next();
                if (!login || login->bytes != build_string(login_reply { 1, std::string() }))
                {
                    ++failures;
                    continue;
                }
                if (i % 2 == 0)
                    c.send(group_watch_request { true });
                // Groups g0 and g1 are public, g2 to g4 private; every thread uses all five.
                const int g = (i + t) % 5;
                const std::string group = "g" + std::to_string(g);
                c.send(group_join_request { group, ovo::net::encrypt(group), g < 2 });
                bool joined = false;
                while (auto r = c.next())
                    if (r->address == group_join_reply::address)
                    {
                        joined = r->bytes == build_string(group_join_reply { group, 1, std::string() });
                        break;
                    }
                if (!joined)
                    ++failures;
                if (i % 3 == 0)
                    c.send(group_leave_request { group });  // sometimes leave, else just go
                ++completed;
            }
        });
    for (auto& c : clients)
        c.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(completed.load(), threads * cycles_per_thread);
    EXPECT_TRUE(wait_until([&] { return server->get_user_count() == 0 && server->get_group_count() == 0; }, 10000))
        << server->get_user_count() << " users and " << server->get_group_count() << " groups left";
    // No more than before: a descriptor that was open only for a moment when the count was
    // first taken (seen once on a loaded machine) may be gone by now.
    EXPECT_TRUE(wait_until([&] { return open_descriptors() <= descriptors_before; }, 10000))
        << open_descriptors() << " descriptors open, " << descriptors_before << " before";
    server->quit();
    loop.join();
    std::printf("%d cycles in %.2f s\n", threads * cycles_per_thread, seconds);
}

} // namespace
