// DatagramReceiveBatch: the datagrams that one recvmmsg call takes from a UDP socket.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <memory>

/** Up to `capacity` datagrams read from a UDP socket with one system call, each into a buffer
    of its own of `bufferBytes` (a longer datagram is cut there, as a single recvfrom into such
    a buffer cuts it), each with its sender's address. The buffers are made once, so reading
    allocates nothing.
    Threads: the receive thread only. Owner: the receive thread. */
class DatagramReceiveBatch
{
public:
    static constexpr int capacity = 32;
    static constexpr int bufferBytes = 4096;

    DatagramReceiveBatch();

    /** Reads what is waiting on the socket without waiting for more: the number of datagrams
        (0 when none is there), or -1 on an error (errno tells it). */
    int receive (int fd) noexcept;

    /** The datagram at the index (below the count receive returned) and its sender. */
    const char* data (int index) const noexcept { return buffers.get() + (size_t) index * bufferBytes; }
    int size (int index) const noexcept { return (int) headers[(size_t) index].msg_len; }
    /** Whether the sender is an IPv4 address (the engine's socket takes no other). */
    bool fromIPv4 (int index) const noexcept;
    const sockaddr_in& sender (int index) const noexcept { return senders[(size_t) index]; }

private:
    std::unique_ptr<char[]> buffers;   // capacity * bufferBytes
    std::array<mmsghdr, capacity> headers {};
    std::array<iovec, capacity> vectors {};
    std::array<sockaddr_in, capacity> senders {};
};
