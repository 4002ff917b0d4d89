// Tests of the client's queues without its thread loop: what happens when the command queue or
// the event queue is full. The client's steps run on the test thread (its TCP connection is one
// end of a socket pair), so that the queues fill exactly as far as the test wants.

#include "client.h"
#include "net_events.h"
#include "net_protocol.h"
#include "slip.h"
#include "slip_decoder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace protocol = ovo::net::protocol;
using ovo::net::client;

sockaddr_in server_address()
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(4000);
    return a;
}

/** A client without its thread, connected to nothing but a socket pair. */
class ClientQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c_.reset(ovonet_client_new(nullptr, nullptr, 9000));
        ASSERT_TRUE(c_);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        raw().adopt_connection(fds[0], server_address());
        far_ = fds[1];
    }
    void TearDown() override
    {
        c_.reset();
        if (far_ >= 0)
            ::close(far_);
    }

    client& raw() { return static_cast<client&>(*c_); }

    void fill_command_queue()
    {
        for (int i = 0; i < client::queue_size; ++i)
            ASSERT_EQ(c_->group_watch_public(true), 1);
        // Still 1 when the queue is full: the request is dropped.
        EXPECT_EQ(c_->group_watch_public(true), 1);
    }

    int32_t reply_from_server()
    {
        const std::string reply = protocol::build_string(protocol::address_reply { "127.0.0.5", 5555 });
        const sockaddr_in from = server_address();
        return c_->handle_message(reply.data(), int32_t(reply.size()), &from, int32_t(sizeof(from)));
    }

    /** Every message the client wrote to its TCP connection so far. */
    std::vector<std::string> written()
    {
        std::vector<std::string> out;
        char buf[65536];
        for (;;)
        {
            pollfd p { far_, POLLIN, 0 };
            if (::poll(&p, 1, 0) <= 0)
                break;
            const ssize_t n = ::recv(far_, buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0)
                break;
            decoder_.feed(buf, size_t(n), [&](const char* frame, size_t size, bool) { out.emplace_back(frame, size); });
        }
        return out;
    }

    ovo::net::client_ptr c_;
    int far_ = -1;
    ovo::net::slip_decoder decoder_;
};

TEST_F(ClientQueue, ADroppedConnectLeavesTheStateAtZero)
{
    // A second client, fresh: state 0.
    ovo::net::client_ptr fresh(ovonet_client_new(nullptr, nullptr, 9000));
    ASSERT_TRUE(fresh);
    auto& f = static_cast<client&>(*fresh);
    for (int i = 0; i < client::queue_size; ++i)
        f.group_watch_public(true);
    EXPECT_EQ(fresh->connect("127.0.0.1", 4000, "alice", "pw"), 0);
    EXPECT_EQ(f.state(), client::disconnected) << "not stuck in 'connecting'";

    // The requests that did fit are performed (and dropped, as there is no connection); then
    // a connect is accepted again.
    f.perform_commands();
    EXPECT_EQ(fresh->connect("127.0.0.1", 4000, "alice", "pw"), 1);
    EXPECT_EQ(f.state(), client::connecting);
}

TEST_F(ClientQueue, ALoginThatFindsTheQueueFullIsSentOnTheNextReply)
{
    fill_command_queue();
    EXPECT_EQ(reply_from_server(), 1);
    EXPECT_EQ(raw().state(), client::handshake) << "waits for the next reply instead of a login never sent";
    raw().perform_commands();
    EXPECT_EQ(written().size(), size_t(client::queue_size)) << "the watch requests that fitted";

    EXPECT_EQ(reply_from_server(), 1);
    EXPECT_EQ(raw().state(), client::login);
    raw().perform_commands();
    const auto sent = written();
    ASSERT_EQ(sent.size(), 1u);
    auto m = protocol::open_message(sent[0].data(), int32_t(sent[0].size()));
    ASSERT_TRUE(m);
    const auto login = protocol::parse_as<protocol::login_request>(*m);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->public_ip, "127.0.0.5");
    EXPECT_EQ(login->public_port, 5555);
    EXPECT_EQ(login->token, raw().token());
}

TEST_F(ClientQueue, AFullEventQueueKeepsTheOldestEventsInOrder)
{
    std::string bytes;
    for (int i = 0; i < client::queue_size + 50; ++i)
    {
        const std::string packet = protocol::build_string(protocol::public_group_add { "g" + std::to_string(i), i });
        bytes += ovo::net::slip::encode(packet.data(), packet.size());
    }
    raw().receive_bytes(bytes.data(), bytes.size());

    std::vector<std::string> names;
    auto collect = [](void* user, const ovo_event** events, int32_t count) -> int32_t {
        auto* out = static_cast<std::vector<std::string>*>(user);
        for (int32_t i = 0; i < count; ++i)
        {
            const auto* e = reinterpret_cast<const ovonet_group_event*>(events[i]);
            EXPECT_EQ(e->type, ovonet_event_public_group_add);
            out->push_back(std::string(e->group_name) + "=" + std::to_string(e->result));
        }
        return 1;
    };
    EXPECT_EQ(c_->handle_events(collect, &names), client::queue_size);
    ASSERT_EQ(names.size(), size_t(client::queue_size));
    for (int i = 0; i < client::queue_size; ++i)
        EXPECT_EQ(names[size_t(i)], "g" + std::to_string(i) + "=" + std::to_string(i));
    EXPECT_EQ(c_->handle_events(collect, &names), 0) << "the rest were destroyed unseen";

    // Room again: the next event gets through.
    const std::string packet = protocol::build_string(protocol::public_group_del { "late" });
    const std::string framed = ovo::net::slip::encode(packet.data(), packet.size());
    raw().receive_bytes(framed.data(), framed.size());
    EXPECT_EQ(c_->handle_events([](void*, const ovo_event**, int32_t) -> int32_t { return 1; }, nullptr), 1);
}

} // namespace
