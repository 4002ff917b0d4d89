// DefaultConnectionTarget: the connection target the application starts with when nothing else
// names one: the user's full name (else the computer's name) as the user name, the maker's
// connection server and port 10999.
//
// Threads: any; the functions share no state (getpwuid_r with a buffer of its own).
#pragma once

#include "OvoServerConnectionInfo.h"

#include <juce_core/juce_core.h>

class DefaultConnectionTarget
{
public:
    DefaultConnectionTarget() = delete;

    static constexpr juce::int32 defaultServerPort = 10999;

    /** The host of the connection server the maker runs for its users (the build's setting
        QUORVANE_DEFAULT_SERVER_HOST). */
    static juce::String defaultServerHost();

    /** The current user's full name: the first comma-separated field of the password
        database's GECOS entry, trimmed; empty when the entry is empty or cannot be read. */
    static juce::String userFullName();

    /** The full name in a GECOS text: its first comma-separated field, trimmed. Text that is
        not valid UTF-8 is read as Latin-1. */
    static juce::String fullNameFromGecos (const char* gecos);

    /** The user name of the default target: the full name, else the computer's name; trimmed. */
    static juce::String defaultUserName();

    /** Sets the user name, server host and port of the default target; the group name, the
        passwords and the public flag are left as they are. */
    static void apply (OvoServerConnectionInfo& info);
};
