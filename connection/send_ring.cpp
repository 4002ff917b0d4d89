/*
 * Encodes packets as SLIP frames into a fixed circular buffer and feeds a socket from its front.
 * The write position is not stored but derived from the read position and the byte count, so
 * push_frame() and flush() share just those two values.
 */
#include "send_ring.h"

#include "slip.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>

namespace ovo::net {

send_ring::send_ring(size_t capacity)
    : data_(new char[capacity > 0 ? capacity : 1]), capacity_(capacity > 0 ? capacity : 1)
{
}

void send_ring::put(unsigned char c, size_t& position)
{
    data_[position] = char(c);
    if (++position == capacity_)
        position = 0;
}

bool send_ring::push_frame(const char* packet, size_t size)
{
    if (packet == nullptr && size > 0)
        return false;
    // count_ advances by this figure, so it must equal the bytes written below. One plain byte and
    // one slip::end take 1 + 1 + 2 + 1 = 5.
    const size_t needed = slip::encoded_size(packet, size);
    if (needed > free_space())
        return false;
    // One subtraction is enough, as the sum stays below twice the capacity: with capacity 8, read_
    // 6 and count_ 3, writing starts at 9 - 8 = 1.
    size_t position = read_ + count_;
    if (position >= capacity_)
        position -= capacity_;
    put(slip::end, position);
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = static_cast<unsigned char>(packet[i]);
        if (c == slip::end)
        {
            put(slip::esc, position);
            put(slip::esc_end, position);
        }
        else if (c == slip::esc)
        {
            put(slip::esc, position);
            put(slip::esc_esc, position);
        }
        else
            put(c, position);
    }
    put(slip::end, position);
    count_ += needed;  // committed only now: the frame is queued whole
    return true;
}

send_ring::flush_status send_ring::flush(int fd, int* error)
{
    while (count_ > 0)
    {
        // The contiguous run from the read position, up to the end of the storage.
        const size_t run = std::min(count_, capacity_ - read_);
        const ssize_t sent = ::send(fd, data_.get() + read_, run, MSG_NOSIGNAL);
        if (sent < 0)
        {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return flush_status::would_block;
            if (error)
                *error = errno;
            return flush_status::failed;
        }
        // A run stops at the end of the storage, so read_ can reach capacity_ but not pass it.
        read_ += size_t(sent);
        if (read_ == capacity_)
            read_ = 0;
        count_ -= size_t(sent);
        if (size_t(sent) < run)
            return flush_status::would_block;  // the socket buffer is full
    }
    read_ = 0;  // empty: start again at the front, so runs stay long
    return flush_status::done;
}

} // namespace ovo::net
