// TCP checks of the built-in connection server: whether something accepts a connection on a
// loopback port, and how many listening TCP sockets this process holds (its descriptors matched
// with the kernel's socket tables).
#pragma once

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace tcp_probe
{

/** Whether a TCP connection to 127.0.0.1:port is accepted (the kernel completes it for a
    listening socket). */
inline bool acceptsConnection (int port)
{
    if (port <= 0 || port > 65535)
        return false;

    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const bool connected = ::connect (fd, (const sockaddr*) &address, sizeof (address)) == 0;
    ::close (fd);
    return connected;
}

/** The listening TCP sockets (IPv4 and IPv6) among this process's open descriptors. */
inline int listeningSocketsOfThisProcess()
{
    std::set<juce::String> ownInodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
    {
        std::error_code linkError;
        const juce::String target (std::filesystem::read_symlink (entry.path(), linkError).string());
        if (! linkError && target.startsWith ("socket:["))
            ownInodes.insert (target.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false));
    }

    int listening = 0;
    for (const char* table : { "/proc/self/net/tcp", "/proc/self/net/tcp6" })
    {
        juce::StringArray lines;
        lines.addLines (juce::File (table).loadFileAsString());
        for (int i = 1; i < lines.size(); ++i)
        {
            juce::StringArray fields;
            fields.addTokens (lines[i], " ", {});
            fields.removeEmptyStrings();
            // sl local remote st tx:rx tr:when retrnsmt uid timeout inode ...; state 0A: LISTEN
            if (fields.size() > 9 && fields[3] == "0A" && ownInodes.count (fields[9]) > 0)
                ++listening;
        }
    }
    return listening;
}

} // namespace tcp_probe
