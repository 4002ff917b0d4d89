// PeerMessage: the wire form of the engine's own messages between peers ("/vl/...").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** The one place where the engine's peer messages are written and read. Each is one OSC 1.0
    message in one datagram of at most 4096 bytes (never a bundle):

    "/vl/ping" t, "/vl/pngack" tt, "/vl/pinfo" b (JSON), "/vl/clayinfo" ib (stream id, value
    tree), "/vl/chat" sssss (group, from, targets, tags, message), "/vl/reqlatinfo" (none),
    "/vl/latinfo" b (JSON), "/vl/suggestlat" sf (user, latency ms), "/vl/blockedinfo" s + T/F
    (user, blocked), "/vl/suggestgroup" b (JSON).

    Writers return the datagram, or nothing when it would not fit 4096 bytes (a blob of JSON is
    limited to 3996 bytes). The reader never trusts a size it has not checked against the bytes
    present: every string must end inside the datagram, every blob must fit, and the type tags
    must match the address exactly; anything else is no message.
    Threads: any (no state). */
class PeerMessage
{
public:
    static constexpr int maxDatagramBytes = 4096;
    static constexpr int maxJsonBytes = 3996;

    enum class Kind
    {
        ping, pngack, pinfo, clayinfo, chat, reqlatinfo, latinfo, suggestlat, blockedinfo, suggestgroup
    };

    using Bytes = std::vector<char>;

    /** An NTP time tag: seconds since 1900 in the upper 32 bits, fraction in the lower. */
    static uint64_t timeTagNow() noexcept;
    /** Signed seconds from tag a to tag b. */
    static double secondsBetween (uint64_t a, uint64_t b) noexcept;

    //==== writers ====
    static std::optional<Bytes> ping (uint64_t timeTag);
    static std::optional<Bytes> pngack (uint64_t echoedTag, uint64_t nowTag);
    static std::optional<Bytes> pinfo (std::string_view json);
    static std::optional<Bytes> clayinfo (int32_t streamId, const void* tree, size_t size);
    static std::optional<Bytes> chat (std::string_view group, std::string_view from, std::string_view targets,
                                      std::string_view tags, std::string_view message);
    static std::optional<Bytes> reqlatinfo();
    static std::optional<Bytes> latinfo (std::string_view json);
    static std::optional<Bytes> suggestlat (std::string_view user, float latencyMs);
    static std::optional<Bytes> blockedinfo (std::string_view user, bool blocked);
    static std::optional<Bytes> suggestgroup (std::string_view json);

    //==== reader ====
    /** What a datagram holds, when it is one of the messages above and well formed. Text and
        blob arguments point into the datagram (valid while it is). */
    struct Parsed
    {
        Kind kind = Kind::ping;
        uint64_t time1 = 0, time2 = 0;     // ping, pngack
        int32_t streamId = 0;              // clayinfo
        float latencyMs = 0.0f;            // suggestlat
        bool flag = false;                 // blockedinfo
        std::string_view strings[5];       // chat (5), suggestlat and blockedinfo (1)
        std::string_view blob;             // pinfo, clayinfo, latinfo, suggestgroup
    };

    /** The address kind by its leading characters ("/vl" then the name, tested in the order
        above), without parsing the rest; nothing for another address or a datagram shorter
        than 8 bytes. */
    static std::optional<Kind> kindOf (const char* data, int size) noexcept;

    /** The whole message, or nothing when anything about it is malformed (a missing argument,
        an argument of another type, a string or blob running past the end). Arguments after
        the expected ones are ignored. */
    static std::optional<Parsed> parse (const char* data, int size) noexcept;
};
