#include "DatagramSendBatch.h"

#include <cerrno>
#include <cstring>

namespace
{
thread_local DatagramSendBatch* batchInUse = nullptr;

/** How often a flush tries again after an interrupted call before it counts the datagram lost. */
constexpr int maxInterruptions = 3;
} // namespace

DatagramSendBatch::DatagramSendBatch (Counters& c, SendFunction send)
    : counters (c), sendFunction (send != nullptr ? send : &::sendmmsg), storage (new char[(size_t) storageBytes])
{
}

bool DatagramSendBatch::add (int fd, const sockaddr_in& to, const char* data, int size,
                             std::atomic<juce::int64>* sentBytes) noexcept
{
    if (data == nullptr || size <= 0 || size > storageBytes)
        return false;
    if (count > 0 && (fd != socket || count == capacity || usedBytes + size > storageBytes))
        flush();

    socket = fd;
    const auto i = (size_t) count;
    char* copy = storage.get() + usedBytes;
    std::memcpy (copy, data, (size_t) size);
    usedBytes += size;

    vectors[i].iov_base = copy;
    vectors[i].iov_len = (size_t) size;
    addresses[i] = to;
    messages[i] = {};
    messages[i].msg_hdr.msg_name = &addresses[i];
    messages[i].msg_hdr.msg_namelen = sizeof (sockaddr_in);
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    sentCounters[i] = sentBytes;
    ++count;
    return true;
}

void DatagramSendBatch::flush() noexcept
{
    if (count == 0)
        return;
    counters.queued += count;

    int next = 0;
    int interruptions = 0;
    while (next < count)
    {
        const int sent = sendFunction (socket, messages.data() + next, (unsigned int) (count - next),
                                       MSG_DONTWAIT | MSG_NOSIGNAL);
        ++counters.calls;
        if (sent > 0)
        {
            // A partial result: the rest goes in the next call.
            for (int i = next; i < next + sent; ++i)
                if (auto* c = sentCounters[(size_t) i])
                    *c += (juce::int64) messages[(size_t) i].msg_len;
            next += sent;
            continue;
        }
        const int error = sent < 0 ? errno : EAGAIN;
        if (error == EINTR && ++interruptions <= maxInterruptions)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS)
        {
            // The socket's buffer is full: the thread never waits for it.
            counters.dropped += count - next;
            break;
        }
        // The system refused the first datagram not yet sent (its address, its size): that one
        // is lost, the others go on.
        ++counters.dropped;
        ++next;
    }
    count = 0;
    usedBytes = 0;
}

DatagramSendBatch* DatagramSendBatch::inUse() noexcept
{
    return batchInUse;
}

DatagramSendBatch::Use::Use (DatagramSendBatch& b) noexcept
    : batch (b), previous (batchInUse)
{
    batchInUse = &batch;
}

DatagramSendBatch::Use::~Use()
{
    batch.flush();
    batchInUse = previous;
}
