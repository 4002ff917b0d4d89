#pragma once
// SLIP framing of the connection protocol's TCP stream (the byte values of RFC 1055).
//
// A frame on the wire is END, the packet with END written as ESC ESC_END and ESC written as
// ESC ESC_ESC, then END. Encoding lives here; decoding is slip_decoder, queuing encoded frames
// for a socket is send_ring. Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovo::net::slip {

constexpr unsigned char end = 0xC0;
constexpr unsigned char esc = 0xDB;
constexpr unsigned char esc_end = 0xDC;
constexpr unsigned char esc_esc = 0xDD;

/** Bytes that `size` packet bytes take as one frame, both ENDs included. */
inline size_t encoded_size(const char* data, size_t size)
{
    size_t n = size + 2;
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = static_cast<unsigned char>(data[i]);
        n += (c == end || c == esc) ? 1 : 0;
    }
    return n;
}

/** Appends one frame holding `size` packet bytes to `out`. */
inline void encode(const char* data, size_t size, std::string& out)
{
    out.reserve(out.size() + encoded_size(data, size));
    out += char(end);
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == end)
        {
            out += char(esc);
            out += char(esc_end);
        }
        else if (c == esc)
        {
            out += char(esc);
            out += char(esc_esc);
        }
        else
            out += char(c);
    }
    out += char(end);
}

inline std::string encode(const char* data, size_t size)
{
    std::string out;
    encode(data, size, out);
    return out;
}

} // namespace ovo::net::slip
