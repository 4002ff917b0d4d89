/*
 * Keeps a socket address as raw bytes plus a length, and interprets them only through ipv4(),
 * which checks family and length first. ip_text(), port() and operator== all rest on that check.
 */
#include "ip_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace ovo::net {

ip_address::ip_address() : length_(0)
{
    // Bytes beyond a shorter copied address stay zero.
    std::memset(&storage_, 0, sizeof(storage_));
}

ip_address::ip_address(const sockaddr* address, socklen_t length) : ip_address()
{
    if (address == nullptr || length == 0)
        return;
    if (length > socklen_t(sizeof(storage_)))
        length = socklen_t(sizeof(storage_));
    std::memcpy(&storage_, address, length);
    length_ = length;
}

ip_address ip_address::from_ipv4_text(std::string_view dotted, int32_t port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    // Wraps instead of rejecting: 65537 is stored as 1, and -1 as 65535.
    a.sin_port = htons(uint16_t(uint32_t(port) & 0xffffu));
    // inet_pton needs a terminated string; dotted IPv4 text is at most 15 characters.
    char text[16];
    if (dotted.size() < sizeof(text) && dotted.find('\0') == std::string_view::npos)
    {
        std::memcpy(text, dotted.data(), dotted.size());
        text[dotted.size()] = 0;
        if (inet_pton(AF_INET, text, &a.sin_addr) != 1)
            a.sin_addr.s_addr = INADDR_NONE;
    }
    else
        a.sin_addr.s_addr = INADDR_NONE;
    return ip_address(reinterpret_cast<const sockaddr*>(&a), sizeof(a));
}

const sockaddr_in* ip_address::ipv4() const
{
    // A truncated copy can carry AF_INET yet lack the address, hence the length test.
    if (storage_.ss_family != AF_INET || length_ < socklen_t(sizeof(sockaddr_in)))
        return nullptr;
    return reinterpret_cast<const sockaddr_in*>(&storage_);
}

bool ip_address::is_ipv4() const { return ipv4() != nullptr; }

std::string ip_address::ip_text() const
{
    const sockaddr_in* a = ipv4();
    if (!a)
        return {};
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text)) == nullptr)
        return {};
    return text;
}

int32_t ip_address::port() const
{
    const sockaddr_in* a = ipv4();
    return a ? int32_t(ntohs(a->sin_port)) : -1;
}

bool operator==(const ip_address& a, const ip_address& b)
{
    const sockaddr_in* x = a.ipv4();
    const sockaddr_in* y = b.ipv4();
    // An address that is not IPv4 is unequal even to itself. Both sides are in network order, so
    // no conversion is needed.
    return x && y && x->sin_addr.s_addr == y->sin_addr.s_addr && x->sin_port == y->sin_port;
}

} // namespace ovo::net
