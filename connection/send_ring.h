#pragma once
// ovo::net::send_ring: the SLIP-encoded bytes waiting to go out on one TCP connection.
//
// A frame is queued whole or not at all: push_frame encodes straight into the ring after it
// has checked that the whole frame fits. flush() hands queued bytes to a non-blocking socket
// (always with MSG_NOSIGNAL); what the socket does not take stays queued, so a frame is never
// cut. The owner calls flush() again when the socket becomes writable (poll with POLLOUT
// while has_queued() is true); any error other than would-block is reported so that the
// owner closes the connection.
// The storage is allocated once, uninitialised, so untouched pages cost nothing.
// Threads: one thread at a time (the connection's thread). Owner: the connection.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ovo::net {

class send_ring
{
public:
    static constexpr size_t default_capacity = 65536;

    explicit send_ring(size_t capacity = default_capacity);
    send_ring(const send_ring&) = delete;
    send_ring& operator=(const send_ring&) = delete;

    /** Encodes `packet` as one frame and queues it; false, with nothing queued, when the
        frame does not fit the free space. */
    bool push_frame(const char* packet, size_t size);

    enum class flush_status
    {
        done,         // the ring is empty
        would_block,  // the socket took what it could; the rest waits for POLLOUT
        failed        // the send failed; `*error` holds errno
    };

    /** Sends queued bytes until the ring is empty or the socket refuses more. */
    flush_status flush(int fd, int* error = nullptr);

    size_t size() const { return count_; }
    size_t capacity() const { return capacity_; }
    size_t free_space() const { return capacity_ - count_; }
    bool has_queued() const { return count_ > 0; }

    /** Drops every queued byte. */
    void clear()
    {
        read_ = 0;
        count_ = 0;
    }

private:
    void put(unsigned char c, size_t& position);

    std::unique_ptr<char[]> data_;
    size_t capacity_;
    size_t read_ = 0;   // oldest queued byte
    size_t count_ = 0;  // queued bytes
};

} // namespace ovo::net
