#pragma once
// ovo::net::ip_address: a socket address of up to 128 bytes and its length.
//
// The connection protocol carries IPv4 addresses only, as dotted-decimal text plus an int32
// port; this record converts between the two forms and compares addresses the way the
// protocol does (both IPv4, equal 32-bit address and port). An address that is not IPv4
// (including the empty one) reads as "" and port -1.
// A plain value; any thread. Owner: whoever holds it.

#include <cstdint>
#include <string>
#include <string_view>

#include <netinet/in.h>
#include <sys/socket.h>

namespace ovo::net {

class ip_address
{
public:
    /** The empty address (length 0). */
    ip_address();
    /** A copy of `length` bytes of `address` (at most sizeof(sockaddr_storage)). */
    ip_address(const sockaddr* address, socklen_t length);

    /** The IPv4 address `dotted` with the low 16 bits of `port`. Text that is no valid
        dotted-decimal IPv4 address gives 255.255.255.255. */
    static ip_address from_ipv4_text(std::string_view dotted, int32_t port);

    bool empty() const { return length_ == 0; }
    bool is_ipv4() const;

    /** Dotted-decimal text, or "" when not IPv4. */
    std::string ip_text() const;
    /** Port in host order, or -1 when not IPv4. */
    int32_t port() const;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t length() const { return length_; }

    /** Both IPv4 with equal address and port. */
    friend bool operator==(const ip_address& a, const ip_address& b);
    friend bool operator!=(const ip_address& a, const ip_address& b) { return !(a == b); }

private:
    const sockaddr_in* ipv4() const;

    sockaddr_storage storage_;
    socklen_t length_;
};

} // namespace ovo::net
