// DefaultConnectionTarget: the user's full name from the password database, the computer's name
// as its fallback, and the maker's server. See DefaultConnectionTarget.h for threads.
#include "DefaultConnectionTarget.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#ifndef QUORVANE_DEFAULT_SERVER_HOST
 #error "QUORVANE_DEFAULT_SERVER_HOST must name the default connection server"
#endif

namespace
{

// getpwuid_r's buffer grows on ERANGE up to this size; a larger entry is treated as unreadable.
constexpr size_t maxPasswordEntryBuffer = 1 << 20;

} // namespace

juce::String DefaultConnectionTarget::defaultServerHost()
{
    return QUORVANE_DEFAULT_SERVER_HOST;
}

juce::String DefaultConnectionTarget::fullNameFromGecos (const char* gecos)
{
    // A missing GECOS pointer gives the same empty result as an empty entry, which defaultUserName
    // turns into the computer's name.
    if (gecos == nullptr)
        return {};

    // With "Ada B,Room 2" the comma is at index 5, so only those 5 bytes are read; without a comma
    // the whole text is the name.
    const auto* end = std::strchr (gecos, ',');
    const auto length = end != nullptr ? (size_t) (end - gecos) : std::strlen (gecos);

    if (juce::CharPointer_UTF8::isValidString (gecos, (int) length))
        return juce::String::fromUTF8 (gecos, (int) length).trim();

    juce::String latin1;
    // Each Latin-1 byte equals its code point. Going through unsigned char keeps bytes from 0x80
    // up positive where char is signed: 0xe9 becomes 233, not -23.
    for (size_t i = 0; i < length; ++i)
        latin1 += (juce::juce_wchar) (unsigned char) gecos[i];

    return latin1.trim();
}

juce::String DefaultConnectionTarget::userFullName()
{
    const auto suggested = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no suggestion, hence the 16384 fallback; six doublings take
    // that to the 1 MiB limit.
    std::vector<char> buffer (suggested > 0 ? (size_t) suggested : 16384);

    for (;;)
    {
        passwd entry {};
        passwd* found = nullptr;
        const int error = ::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found);

        if (error == ERANGE && buffer.size() < maxPasswordEntryBuffer)
        {
            buffer.resize (buffer.size() * 2);
            continue;
        }

        // A lookup that finds no entry reports error 0 with a null result, so both need checking.
        if (error != 0 || found == nullptr)
            return {};

        // pw_gecos points into buffer, so the name has to be copied into a String before this
        // function returns.
        return fullNameFromGecos (found->pw_gecos);
    }
}

juce::String DefaultConnectionTarget::defaultUserName()
{
    const auto fullName = userFullName();

    if (fullName.isNotEmpty())
        return fullName;

    return juce::SystemStats::getComputerName().trim();
}

void DefaultConnectionTarget::apply (OvoServerConnectionInfo& info)
{
    info.userName = defaultUserName();
    info.serverHost = defaultServerHost();
    info.serverPort = defaultServerPort;
}
