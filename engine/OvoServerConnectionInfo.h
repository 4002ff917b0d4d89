// OvoServerConnectionInfo and OvoPublicGroupInfo: the value types of one connection target and
// of one public group the server announced.
#pragma once

#include <juce_core/juce_core.h>

/** One connection target: server, user and group. A plain copyable value; the engine keeps
    the recent ones (newest first). Threads: any (copies). */
struct OvoServerConnectionInfo
{
    juce::String userName;        ///< "userName"
    juce::String userPassword;    ///< "userPassword" (never logged)
    juce::String groupName;       ///< "groupName"
    juce::String groupPassword;   ///< "groupPassword" (never logged)
    bool groupIsPublic = false;   ///< "groupIsPublic"
    juce::String serverHost;      ///< "serverHost"
    juce::int32 serverPort = 0;   ///< "serverPort"
    juce::int64 timestamp = 0;    ///< "timestamp", milliseconds since 1970
    /** Names this entry's passwords in the credential store ("credentialKey"); made when the
        entry is first kept, so two entries that differ only in a password never share one. */
    juce::String credentialKey;

    /** Equal as a recent connection: everything but the public flag and the timestamp. */
    bool sameTarget (const OvoServerConnectionInfo& o) const
    {
        return userName == o.userName && userPassword == o.userPassword && groupName == o.groupName
            && groupPassword == o.groupPassword && serverHost == o.serverHost && serverPort == o.serverPort;
    }
};

/** One public group: its name, the member count of the server's latest notice and the local
    time (milliseconds since 1970) at which that notice arrived. */
struct OvoPublicGroupInfo
{
    juce::String groupName;
    juce::int32 activeCount = 0;
    juce::int64 timestamp = 0;
};
