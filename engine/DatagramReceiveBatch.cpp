/*
 * Ties each header once to its own buffer, iovec and sender slot; receive then reuses them, so a
 * call may overwrite earlier datagrams.
 */
#include "DatagramReceiveBatch.h"

#include <cerrno>

DatagramReceiveBatch::DatagramReceiveBatch()
    : buffers (new char[(size_t) capacity * bufferBytes])
{
    for (size_t i = 0; i < (size_t) capacity; ++i)
    {
        vectors[i].iov_base = buffers.get() + i * bufferBytes;
        vectors[i].iov_len = bufferBytes;
        // These pointers lead into this object's own arrays, so it must stay where it was built.
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
        headers[i].msg_hdr.msg_name = &senders[i];
    }
}

int DatagramReceiveBatch::receive (int fd) noexcept
{
    for (auto& h : headers)
    {
        // The system writes the sender's length and the flags back: each call starts afresh.
        h.msg_hdr.msg_namelen = sizeof (sockaddr_in);
        h.msg_hdr.msg_flags = 0;
        h.msg_len = 0;
    }
    int n = 0;
    do
        n = ::recvmmsg (fd, headers.data(), (unsigned int) capacity, MSG_DONTWAIT, nullptr);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    return n;
}

bool DatagramReceiveBatch::fromIPv4 (int index) const noexcept
{
    const auto& h = headers[(size_t) index].msg_hdr;
    // The length is tested first: with a shorter address, sin_family could be left over from an
    // earlier datagram.
    return h.msg_namelen >= (socklen_t) sizeof (sockaddr_in) && senders[(size_t) index].sin_family == AF_INET;
}
