// Counting the channel-layout messages a peer socket receives, for the strips tests that check
// how often a change sends the layout.
#pragma once

#include "EngineNetworkTestSupport.h"
#include "message_pump.h"

#include <sys/socket.h>

#include <cstring>

namespace strips_test
{
/** Layout messages that reach the socket within the time (the message loop runs meanwhile). */
inline int layoutMessagesArriving (const engine_net::RawUdp& socket, int ms)
{
    int count = 0;
    pumpUntil ([&] {
        char buffer[4096];
        for (;;)
        {
            const auto got = ::recv (socket.fd, buffer, sizeof (buffer), MSG_DONTWAIT);
            if (got <= 0)
                return false;
            if (got >= 12 && std::memcmp (buffer, "/vl/clayinfo", 12) == 0)
                ++count;
        }
    }, ms);
    return count;
}
} // namespace strips_test
