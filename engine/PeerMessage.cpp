// PeerMessage: writers (with oscpack) and a bounded reader of the engine's peer messages.
#include "PeerMessage.h"

#include <osc/OscOutboundPacketStream.h>

#include <cstring>
#include <sys/time.h>

namespace
{
// One row ties an address to its kind and argument layout. kindOf matches on the name, and parse
// looks the row up again by kind to get the tags, so a kind needs exactly one row here.
struct Address
{
    const char* name;   // after "/vl"
    PeerMessage::Kind kind;
    const char* tags;   // the expected type tags after ","
};

// Tested in this order: the first whose name follows "/vl" wins.
constexpr Address addresses[] = {
    { "/ping", PeerMessage::Kind::ping, "t" },
    { "/pngack", PeerMessage::Kind::pngack, "tt" },
    { "/pinfo", PeerMessage::Kind::pinfo, "b" },
    { "/clayinfo", PeerMessage::Kind::clayinfo, "ib" },
    { "/chat", PeerMessage::Kind::chat, "sssss" },
    { "/reqlatinfo", PeerMessage::Kind::reqlatinfo, "" },
    { "/latinfo", PeerMessage::Kind::latinfo, "b" },
    { "/suggestlat", PeerMessage::Kind::suggestlat, "sf" },
    { "/blockedinfo", PeerMessage::Kind::blockedinfo, "s?" },   // ? = T or F
    { "/suggestgroup", PeerMessage::Kind::suggestgroup, "b" },
};

// Shared by the writers: it opens the message, lets the callback append its arguments in wire
// order, closes it and copies out the bytes used. The copy is needed because the stream writes
// into a buffer on this stack frame.
template <typename Fn>
std::optional<PeerMessage::Bytes> build (const char* address, Fn&& arguments)
{
    char buffer[PeerMessage::maxDatagramBytes];
    try
    {
        // The stream throws once an append would pass the end of this buffer, so the datagram
        // limit is enforced here for arguments of any length.
        osc::OutboundPacketStream p (buffer, sizeof (buffer));
        p << osc::BeginMessage (address);
        arguments (p);
        p << osc::EndMessage;
        return PeerMessage::Bytes (p.Data(), p.Data() + p.Size());
    }
    catch (const osc::Exception&)
    {
        return std::nullopt;   // does not fit the datagram
    }
}

// A view need not end in a zero, but the stream takes C strings. The temporary copy lives until
// the end of the whole << expression, so its c_str() stays valid there. A zero inside the text
// would cut it short.
std::string text (std::string_view s) { return std::string (s); }

/** Reads a padded OSC string at pos; false when no terminator lies inside the datagram. */
bool readString (const char* data, int size, int& pos, std::string_view& out) noexcept
{
    if (pos < 0 || pos >= size)
        return false;
    // The search is bounded by the bytes left, so a missing terminator is found without reading
    // past the datagram.
    const void* end = std::memchr (data + pos, 0, (size_t) (size - pos));
    if (end == nullptr)
        return false;
    const int length = (int) (static_cast<const char*> (end) - (data + pos));
    out = std::string_view (data + pos, (size_t) length);
    // A length of 3 advances 4 bytes, a length of 4 advances 8: there is always at least one zero.
    pos += (length + 4) & ~3;   // the terminator and the padding to four bytes
    return pos <= size;
}

bool readUint32 (const char* data, int size, int& pos, uint32_t& out) noexcept
{
    if (pos < 0 || size - pos < 4)
        return false;
    // Unsigned bytes keep values from 0x80 up from being sign-extended, and shifting them together
    // works for any host byte order and alignment.
    const auto* b = reinterpret_cast<const unsigned char*> (data + pos);
    out = ((uint32_t) b[0] << 24) | ((uint32_t) b[1] << 16) | ((uint32_t) b[2] << 8) | (uint32_t) b[3];
    pos += 4;
    return true;
}

bool readUint64 (const char* data, int size, int& pos, uint64_t& out) noexcept
{
    uint32_t hi = 0, lo = 0;
    if (! readUint32 (data, size, pos, hi) || ! readUint32 (data, size, pos, lo))
        return false;
    out = ((uint64_t) hi << 32) | lo;
    return true;
}

bool readBlob (const char* data, int size, int& pos, std::string_view& out) noexcept
{
    uint32_t length = 0;
    if (! readUint32 (data, size, pos, length))
        return false;
    // Compared as unsigned, so a huge length such as 0xffffffff is refused instead of turning
    // negative. It also keeps the rounding below from overflowing.
    if (length > (uint32_t) (size - pos))
        return false;
    out = std::string_view (data + pos, length);
    const int padded = (int) ((length + 3u) & ~3u);
    // The data may fit while its padding does not: 5 bytes of data need 8.
    if (padded > size - pos)
        return false;
    pos += padded;
    return true;
}
} // namespace

uint64_t PeerMessage::timeTagNow() noexcept
{
    timeval tv {};
    gettimeofday (&tv, nullptr);
    // The offset moves the Unix epoch to 1900; the cast keeps the low 32 bits, so the count wraps
    // as NTP's does.
    const auto seconds = (uint32_t) ((uint64_t) tv.tv_sec + 2208988800ull);
    // Microseconds to nanoseconds, then to units of 2^-32 s: 500000 gives 2147483648, half a
    // second. Even 999999 stays below 2^32.
    const auto fraction = (uint32_t) ((double) tv.tv_usec * 1000.0 * 4.294967296);
    return ((uint64_t) seconds << 32) | fraction;
}

double PeerMessage::secondsBetween (uint64_t a, uint64_t b) noexcept
{
    // Whole seconds apart (taken modulo 2^32, so tags either side of the era's wrap stay
    // close), then the fractions apart, each with its sign.
    const double wholes = (double) (int32_t) (uint32_t) ((b >> 32) - (a >> 32));
    // Both halves become doubles before the subtraction, so a negative difference survives: from
    // 10.75 to 12.25 gives 2 whole seconds and -0.5, together 1.5.
    const double fractions = ((double) (b & 0xffffffffu) - (double) (a & 0xffffffffu)) / 4294967296.0;
    return wholes + fractions;
}

//==============================================================================

std::optional<PeerMessage::Bytes> PeerMessage::ping (uint64_t timeTag)
{
    return build ("/vl/ping", [&] (osc::OutboundPacketStream& p) { p << osc::TimeTag (timeTag); });
}

// The order matters: parse returns the echoed tag as time1 and the sender's own as time2.
std::optional<PeerMessage::Bytes> PeerMessage::pngack (uint64_t echoedTag, uint64_t nowTag)
{
    return build ("/vl/pngack", [&] (osc::OutboundPacketStream& p) { p << osc::TimeTag (echoedTag) << osc::TimeTag (nowTag); });
}

static std::optional<PeerMessage::Bytes> jsonBlob (const char* address, std::string_view json)
{
    // Checked before the size is narrowed for the blob. The limit leaves 100 bytes for address,
    // tags and blob length; the longest address here, "/vl/suggestgroup", needs 28.
    if (json.size() > (size_t) PeerMessage::maxJsonBytes)
        return std::nullopt;
    return build (address, [&] (osc::OutboundPacketStream& p) {
        p << osc::Blob (json.data(), (osc::osc_bundle_element_size_t) json.size());
    });
}

std::optional<PeerMessage::Bytes> PeerMessage::pinfo (std::string_view json)        { return jsonBlob ("/vl/pinfo", json); }
std::optional<PeerMessage::Bytes> PeerMessage::latinfo (std::string_view json)      { return jsonBlob ("/vl/latinfo", json); }
std::optional<PeerMessage::Bytes> PeerMessage::suggestgroup (std::string_view json) { return jsonBlob ("/vl/suggestgroup", json); }

std::optional<PeerMessage::Bytes> PeerMessage::clayinfo (int32_t streamId, const void* tree, size_t size)
{
    if (size > (size_t) maxJsonBytes)
        return std::nullopt;
    return build ("/vl/clayinfo", [&] (osc::OutboundPacketStream& p) {
        p << (osc::int32) streamId << osc::Blob (tree, (osc::osc_bundle_element_size_t) size);
    });
}

// The five texts have no limits of their own; together with terminators and padding they must fit
// the datagram, else build returns nothing.
std::optional<PeerMessage::Bytes> PeerMessage::chat (std::string_view group, std::string_view from, std::string_view targets,
                                                     std::string_view tags, std::string_view message)
{
    return build ("/vl/chat", [&] (osc::OutboundPacketStream& p) {
        p << text (group).c_str() << text (from).c_str() << text (targets).c_str() << text (tags).c_str()
          << text (message).c_str();
    });
}

std::optional<PeerMessage::Bytes> PeerMessage::reqlatinfo()
{
    return build ("/vl/reqlatinfo", [] (osc::OutboundPacketStream&) {});
}

std::optional<PeerMessage::Bytes> PeerMessage::suggestlat (std::string_view user, float latencyMs)
{
    return build ("/vl/suggestlat", [&] (osc::OutboundPacketStream& p) { p << text (user).c_str() << latencyMs; });
}

std::optional<PeerMessage::Bytes> PeerMessage::blockedinfo (std::string_view user, bool blocked)
{
    // The flag travels as the type tag T or F and adds no argument bytes.
    return build ("/vl/blockedinfo", [&] (osc::OutboundPacketStream& p) { p << text (user).c_str() << blocked; });
}

//==============================================================================

std::optional<PeerMessage::Kind> PeerMessage::kindOf (const char* data, int size) noexcept
{
    if (data == nullptr || size < 8 || std::memcmp (data, "/vl", 3) != 0)
        return std::nullopt;
    for (const auto& a : addresses)
    {
        const size_t n = std::strlen (a.name);
        // The length test comes first so that the comparison stays inside the datagram.
        if ((size_t) size >= 3 + n && std::memcmp (data + 3, a.name, n) == 0)
            return a.kind;
    }
    return std::nullopt;
}

std::optional<PeerMessage::Parsed> PeerMessage::parse (const char* data, int size) noexcept
{
    const auto kind = kindOf (data, size);
    if (! kind || size > maxDatagramBytes || (size % 4) != 0)
        return std::nullopt;
    const Address* address = nullptr;
    // This always finds a row, since kindOf takes its kinds from the same table.
    for (const auto& a : addresses)
        if (a.kind == *kind)
            address = &a;

    int pos = 0;
    std::string_view name, tags;
    // The address is read only to move pos on to the type tags, as the kind is already settled.
    if (! readString (data, size, pos, name) || ! readString (data, size, pos, tags))
        return std::nullopt;
    if (tags.empty() || tags[0] != ',')
        return std::nullopt;
    tags.remove_prefix (1);

    // The expected tags must come first; later arguments are ignored.
    const std::string_view expected (address->tags);
    // Keeps tags[i] in range in the loop below.
    if (tags.size() < expected.size())
        return std::nullopt;
    Parsed out;
    out.kind = *kind;
    int strings = 0;
    // Tags and argument bytes advance in step: each case checks its tag before reading, and the
    // readers move pos to the next argument.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const char want = expected[i];
        const char got = tags[i];
        switch (want)
        {
            case 't':
            {
                uint64_t t = 0;
                if (got != 't' || ! readUint64 (data, size, pos, t))
                    return std::nullopt;
                (i == 0 ? out.time1 : out.time2) = t;
                break;
            }
            case 'i':
            {
                uint32_t v = 0;
                if (got != 'i' || ! readUint32 (data, size, pos, v))
                    return std::nullopt;
                // The conversion restores the sign: 0xffffffff becomes -1.
                out.streamId = (int32_t) v;
                break;
            }
            case 'f':
            {
                uint32_t v = 0;
                if (got != 'f' || ! readUint32 (data, size, pos, v))
                    return std::nullopt;
                float f = 0.0f;
                // Copies the bit pattern; a cast would convert the integer's value instead.
                std::memcpy (&f, &v, sizeof (f));
                out.latencyMs = f;
                break;
            }
            case 's':
                // The bound is tested before strings++ picks the slot, so the array of five is not
                // overrun.
                if (got != 's' || strings >= 5 || ! readString (data, size, pos, out.strings[strings++]))
                    return std::nullopt;
                break;
            case 'b':
                if (got != 'b' || ! readBlob (data, size, pos, out.blob))
                    return std::nullopt;
                break;
            case '?':
                // The value is the tag itself, so pos does not move.
                if (got != 'T' && got != 'F')
                    return std::nullopt;
                out.flag = got == 'T';
                break;
            // A new tag letter in the table needs its own case, or its messages are refused here.
            default:
                return std::nullopt;
        }
    }
    return out;
}
