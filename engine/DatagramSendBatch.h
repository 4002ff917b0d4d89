// DatagramSendBatch: datagrams queued by one thread and sent together with sendmmsg.
#pragma once

#include <juce_core/juce_core.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <memory>

/** Datagrams of one thread, copied into a queue in the order they come and sent with one
    system call per flush (and whenever the queue is full), never waiting: when the socket
    would block, the rest of the flush is dropped; a datagram the system refuses is dropped
    alone and the rest go on. Every drop is counted (the streams' resends make up for it). One
    queue for all destinations, so each gets its datagrams in the order they were queued.
    While a Use is alive on a thread, the engine's send functions queue that thread's datagrams
    here instead of sending each at once.
    Threads: the thread that uses it (the send thread); the counters any thread.
    Owner: the send thread. */
class DatagramSendBatch
{
public:
    /** What the batches of one engine did (kept by the engine across its batches). */
    struct Counters
    {
        std::atomic<juce::int64> queued { 0 };    // datagrams taken into a batch
        std::atomic<juce::int64> calls { 0 };     // system calls that sent them
        std::atomic<juce::int64> dropped { 0 };   // not sent: the socket would block, or refused
    };

    /** The system call (sendmmsg's form); tests put another in to stand for the socket. */
    using SendFunction = int (*) (int fd, mmsghdr* messages, unsigned int count, int flags);

    static constexpr int capacity = 64;             // datagrams per system call at the most
    static constexpr int storageBytes = 65536;      // their bytes together (the largest datagram)

    explicit DatagramSendBatch (Counters& counters, SendFunction send = nullptr);

    /** Queues a copy of the datagram for the socket and address; a full queue, or one for
        another socket, is flushed first. The sent bytes are added to `sentBytes` when the
        datagram goes (it must outlive the next flush). False for a datagram larger than the
        storage or empty: nothing is queued. */
    bool add (int fd, const sockaddr_in& to, const char* data, int size, std::atomic<juce::int64>* sentBytes) noexcept;

    /** Sends everything queued, in order, without waiting; the queue is empty afterwards. */
    void flush() noexcept;

    int pending() const noexcept { return count; }

    /** The batch in use on the calling thread, or null. */
    static DatagramSendBatch* inUse() noexcept;

    /** Puts the batch in use on the calling thread for its lifetime, then flushes it. */
    class Use
    {
    public:
        explicit Use (DatagramSendBatch& batch) noexcept;
        ~Use();
    private:
        DatagramSendBatch& batch;
        DatagramSendBatch* previous;
        JUCE_DECLARE_NON_COPYABLE (Use)
    };

private:
    Counters& counters;
    SendFunction sendFunction;
    int socket = -1;
    int count = 0;
    int usedBytes = 0;
    std::unique_ptr<char[]> storage;
    std::array<mmsghdr, capacity> messages {};
    std::array<iovec, capacity> vectors {};
    std::array<sockaddr_in, capacity> addresses {};
    std::array<std::atomic<juce::int64>*, capacity> sentCounters {};

    JUCE_DECLARE_NON_COPYABLE (DatagramSendBatch)
};
