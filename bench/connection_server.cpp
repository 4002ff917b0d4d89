// The connection server under a crowd: N clients over loopback log in and form N / 10 groups of
// 10, for N = 500, 1000 and 2000 (to show how the cost grows). Each case reports
//   time          from the first login sent until every member has heard of every other
//                 member (login plus groups), wall clock
//   login_ms      until every client has its login reply
//   groups_ms     from the first join sent until every client holds 9 peer notices and its reply
//   server_cpu_ms CPU time of the server thread over both phases (its thread clock)
//   server_cpu_us_per_client
// The clients are driven by the benchmark thread through one poll over all their sockets;
// connecting them (in paced batches) is not timed. The soft descriptor limit is raised to the hard limit first.
// Built with everything else, run by hand:  build/bench/connection_server

#include "iserver.h"
#include "md5.h"
#include "net_protocol.h"
#include "slip.h"
#include "slip_decoder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace protocol = ovo::net::protocol;
using clock_type = std::chrono::steady_clock;

constexpr int group_size = 10;

/** One simulated client: a blocking socket for sending, decoded replies counted. */
struct bench_client
{
    int fd = -1;
    ovo::net::slip_decoder decoder;
    bool logged_in = false;
    bool joined = false;
    int peers = 0;
    int pongs = 0;
};

/** CPU time of one thread of this process: the kernel's schedstat of that task gives the
    nanoseconds it has run. */
double thread_cpu_seconds(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long nanoseconds = 0;
    in >> nanoseconds;
    return double(nanoseconds) * 1e-9;
}

bool send_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

template <class T>
std::string frame(const T& record)
{
    const std::string packet = protocol::build_string(record);
    return ovo::net::slip::encode(packet.data(), packet.size());
}

/** Reads from every client until `done()` holds or 30 s pass; false on time-out or error. */
template <class Done>
bool pump(std::vector<std::unique_ptr<bench_client>>& clients, std::vector<pollfd>& fds, Done&& done)
{
    const auto deadline = clock_type::now() + std::chrono::seconds(30);
    char buf[65536];
    while (!done())
    {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count());
        if (left <= 0 || ::poll(fds.data(), nfds_t(fds.size()), left) <= 0)
            return false;
        for (size_t i = 0; i < fds.size(); ++i)
        {
            if (!(fds[i].revents & POLLIN))
                continue;
            bench_client& c = *clients[i];
            const ssize_t n = ::recv(c.fd, buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0)
                return false;
            c.decoder.feed(buf, size_t(n), [&](const char* data, size_t size, bool) {
                const std::string_view address = protocol::address_of(data, int32_t(size));
                if (address == protocol::login_reply::address)
                    c.logged_in = true;
                else if (address == protocol::group_join_reply::address)
                    c.joined = true;
                else if (address == protocol::peer_join_notice::address)
                    ++c.peers;
                else if (address == protocol::client_ping::address)
                    ++c.pongs;
            });
        }
    }
    return true;
}

void form_groups(benchmark::State& state)
{
    const int n = int(state.range(0));
    double login_ms = 0, groups_ms = 0, cpu_ms = 0;
    for (auto _ : state)
    {
        ovo::net::server_settings settings;
        settings.bind_address = INADDR_LOOPBACK;
        settings.max_connections = n + 16;
        int error = 0;
        ovo::net::server_ptr server(ovonet_server_new(0, settings, &error));
        if (!server)
        {
            state.SkipWithError(("no server, errno " + std::to_string(error)).c_str());
            return;
        }
        std::atomic<pid_t> server_tid { 0 };
        std::thread loop([&] {
            server_tid = pid_t(::syscall(SYS_gettid));
            server->run();
        });
        while (server_tid.load() == 0)
            std::this_thread::yield();

        std::vector<std::unique_ptr<bench_client>> clients;
        std::vector<pollfd> fds;
        sockaddr_in address;
        std::memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(server->get_port()));
        // Connect in batches smaller than the listen backlog, each confirmed by a ping answer:
        // a poll loop over hundreds of sockets accepts more slowly than one thread connects,
        // and handshakes that overflow the backlog are retried by the system seconds later.
        bool ok = true;
        const std::string ping = frame(protocol::server_ping {});
        constexpr int batch = 16;
        for (int first = 0; first < n && ok; first += batch)
        {
            const int last = std::min(n, first + batch);
            for (int i = first; i < last && ok; ++i)
            {
                auto c = std::make_unique<bench_client>();
                c->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const int one = 1;
                setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                ok = c->fd >= 0 && ::connect(c->fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
                    && send_all(c->fd, ping);
                fds.push_back({ c->fd, POLLIN, 0 });
                clients.push_back(std::move(c));
            }
            ok = ok && pump(clients, fds, [&] {
                for (int i = first; i < last; ++i)
                    if (clients[size_t(i)]->pongs == 0)
                        return false;
                return true;
            });
        }
        std::vector<std::string> logins, joins;
        for (int i = 0; i < n; ++i)
        {
            const std::string name = "user" + std::to_string(i);
            logins.push_back(frame(protocol::login_request { name, ovo::net::encrypt(name), "10.0.0.1", 4000 + i,
                                                             "192.168.0.1", 5000 + i, int64_t(i + 1) }));
            // Alternate groups are public and private.
            const int g = i / group_size;
            const std::string group = "group" + std::to_string(g);
            joins.push_back(frame(protocol::group_join_request { group, ovo::net::encrypt(group), g % 2 == 0 }));
        }

        const double cpu_start = thread_cpu_seconds(server_tid.load());
        const auto start = clock_type::now();
        for (int i = 0; i < n && ok; ++i)
            ok = send_all(clients[size_t(i)]->fd, logins[size_t(i)]);
        ok = ok && pump(clients, fds, [&] {
            for (const auto& c : clients)
                if (!c->logged_in)
                    return false;
            return true;
        });
        const auto logged_in = clock_type::now();
        for (int i = 0; i < n && ok; ++i)
            ok = send_all(clients[size_t(i)]->fd, joins[size_t(i)]);
        ok = ok && pump(clients, fds, [&] {
            for (const auto& c : clients)
                if (!c->joined || c->peers < group_size - 1)
                    return false;
            return true;
        });
        const auto formed = clock_type::now();
        const double cpu_end = thread_cpu_seconds(server_tid.load());

        for (auto& c : clients)
            ::close(c->fd);
        server->quit();
        loop.join();
        if (!ok)
        {
            state.SkipWithError("the clients did not all log in and hear of their groups in time");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(formed - start).count());
        login_ms += std::chrono::duration<double, std::milli>(logged_in - start).count();
        groups_ms += std::chrono::duration<double, std::milli>(formed - logged_in).count();
        cpu_ms += (cpu_end - cpu_start) * 1000.0;
    }
    const double iterations = double(state.iterations());
    state.counters["login_ms"] = login_ms / iterations;
    state.counters["groups_ms"] = groups_ms / iterations;
    state.counters["server_cpu_ms"] = cpu_ms / iterations;
    state.counters["server_cpu_us_per_client"] = cpu_ms * 1000.0 / iterations / n;
}

BENCHMARK(form_groups)
    ->ArgName("clients")
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Every client and its server-side connection hold a descriptor each.
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
