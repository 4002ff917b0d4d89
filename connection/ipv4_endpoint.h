#pragma once
// ovo::net::ipv4_endpoint: an IPv4 address and port packed into one 64-bit value.
//
// The client compares and stores the addresses of the server and of other members on several
// threads at once (the receive thread replaces a member's public address while the send thread
// pings it); packed like this an address fits one std::atomic<uint64_t> and is read and
// written whole without a lock. Bits 0-15 the port, bits 16-47 the address (both in host
// order), bit 48 set for a valid address; 0 is "no address".
// A plain value; any thread. Owner: whoever holds it.

#include "ip_address.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ovo::net {

class ipv4_endpoint
{
public:
    constexpr ipv4_endpoint() = default;
    constexpr explicit ipv4_endpoint(uint64_t packed) : packed_(packed) {}
    ipv4_endpoint(uint32_t ip, uint16_t port) : packed_(valid_bit | (uint64_t(ip) << 16) | port) {}

    /** From a socket address of `length` bytes; empty unless it is a whole IPv4 address. */
    static ipv4_endpoint from_sockaddr(const void* address, size_t length)
    {
        if (address == nullptr || length < sizeof(sockaddr_in))
            return {};
        sockaddr_in a;
        std::memcpy(&a, address, sizeof(a));
        if (a.sin_family != AF_INET)
            return {};
        return ipv4_endpoint(ntohl(a.sin_addr.s_addr), ntohs(a.sin_port));
    }

    /** From the protocol's dotted-decimal text and int32 port (the port's low 16 bits, as the
        protocol stores them). Empty for text that is no IPv4 address, such as the "" that a
        side without an IPv4 address sends. */
    static ipv4_endpoint from_text(std::string_view dotted, int32_t port)
    {
        char text[16];
        if (dotted.empty() || dotted.size() >= sizeof(text) || dotted.find('\0') != std::string_view::npos)
            return {};
        std::memcpy(text, dotted.data(), dotted.size());
        text[dotted.size()] = 0;
        in_addr a;
        if (inet_pton(AF_INET, text, &a) != 1)
            return {};
        return ipv4_endpoint(ntohl(a.s_addr), uint16_t(uint32_t(port) & 0xffffu));
    }

    bool empty() const { return (packed_ & valid_bit) == 0; }
    uint64_t packed() const { return packed_; }
    uint32_t ip() const { return uint32_t(packed_ >> 16); }
    uint16_t port() const { return uint16_t(packed_ & 0xffffu); }

    /** An address worth sending to: not empty, no port 0, not 0.0.0.0 and not the broadcast
        address (a server that has no address for a member sends "" or garbage). */
    bool reachable() const
    {
        return !empty() && port() != 0 && ip() != INADDR_ANY && ip() != INADDR_BROADCAST;
    }

    /** The socket address (all zero when empty). */
    sockaddr_in to_sockaddr() const
    {
        sockaddr_in a;
        std::memset(&a, 0, sizeof(a));
        if (!empty())
        {
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(ip());
            a.sin_port = htons(port());
        }
        return a;
    }

    /** Dotted-decimal text, or "" when empty. */
    std::string ip_text() const
    {
        if (empty())
            return {};
        const sockaddr_in a = to_sockaddr();
        return ip_address(reinterpret_cast<const sockaddr*>(&a), sizeof(a)).ip_text();
    }

    /** The port, or -1 when empty (the protocol's form for "no address"). */
    int32_t port_or_none() const { return empty() ? -1 : int32_t(port()); }

    /** Both valid with equal address and port. */
    friend bool operator==(ipv4_endpoint a, ipv4_endpoint b) { return !a.empty() && a.packed_ == b.packed_; }
    friend bool operator!=(ipv4_endpoint a, ipv4_endpoint b) { return !(a == b); }

private:
    static constexpr uint64_t valid_bit = uint64_t(1) << 48;
    uint64_t packed_ = 0;
};

} // namespace ovo::net
