#include "name_resolver.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <utility>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovo::net {

/** The state the client thread and the resolver thread share; guarded by `lock`. */
struct name_resolver::shared
{
    struct request
    {
        uint32_t attempt;
        std::string host;
    };

    shared(name_lookup l, int fd) : lookup(std::move(l)), wake_fd(fd) {}

    const name_lookup lookup;   // called on the resolver thread only
    std::mutex lock;
    int wake_fd;                // open while !client_gone
    bool client_gone = false;
    bool running = false;       // a resolver thread is in its loop
    std::optional<request> waiting;
    std::optional<lookup_outcome> done;
};

name_resolver::name_resolver(name_lookup lookup, int wake_fd)
    : state_(std::make_shared<shared>(std::move(lookup), wake_fd))
{
}

name_resolver::~name_resolver()
{
    bool finished;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->client_gone = true;
        state_->waiting.reset();
        finished = !state_->running;
    }
    if (!thread_.joinable())
        return;
    // A thread that has left its loop is at its last instructions: joined. One still in a
    // lookup may hang for long: it ends on its own and frees the state it holds.
    if (finished)
        thread_.join();
    else
        thread_.detach();
}

int name_resolver::start(uint32_t attempt, const std::string& host)
{
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->waiting = shared::request { attempt, host };
        if (state_->running)
            return 0;  // the running thread takes it when its lookup returns
        state_->running = true;
    }
    if (thread_.joinable())
        thread_.join();  // it has left its loop: no waiting
    try
    {
        thread_ = std::thread(&name_resolver::work, state_);
    }
    catch (const std::system_error& e)
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->running = false;
        state_->waiting.reset();
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    return 0;
}

void name_resolver::cancel(uint32_t attempt)
{
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->waiting && state_->waiting->attempt == attempt)
        state_->waiting.reset();
}

std::optional<lookup_outcome> name_resolver::take()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return std::exchange(state_->done, std::nullopt);
}

void name_resolver::work(std::shared_ptr<shared> state)
{
    pthread_setname_np(pthread_self(), "NameLookup");  // what top and gdb show for it
    std::unique_lock<std::mutex> guard(state->lock);
    while (state->waiting && !state->client_gone)
    {
        const shared::request r = std::move(*state->waiting);
        state->waiting.reset();
        guard.unlock();
        lookup_outcome outcome = look_up(state->lookup, r.host, 0);
        outcome.attempt = r.attempt;
        guard.lock();
        if (state->client_gone)
            break;
        state->done = outcome;
        const char byte = 1;
        // A full pipe is readable already.
        [[maybe_unused]] const ssize_t n = ::write(state->wake_fd, &byte, 1);
    }
    state->running = false;
}

lookup_outcome name_resolver::look_up(const name_lookup& lookup, const std::string& host, int flags)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    errno = 0;
    lookup_outcome out;
    out.code = lookup ? lookup(host.c_str(), nullptr, &hints, &found) : getaddrinfo(host.c_str(), nullptr, &hints, &found);
    out.system_error = errno;
    if (out.code != 0)
        return out;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addr != nullptr && a->ai_addrlen >= sizeof(sockaddr_in))
        {
            std::memcpy(&out.address, a->ai_addr, sizeof(out.address));
            out.found = true;
            break;
        }
    if (found != nullptr)
        freeaddrinfo(found);
    return out;
}

} // namespace ovo::net
