// VLChatEvent: one record of the group chat.
#pragma once

#include <juce_core/juce_core.h>

/** One chat record: our own message (type 0), a message from a peer (1) or a local status line
    (2), with the group, the sender's user name, the recipients of a private message (user names
    joined by "|", empty for everyone), tags and the text. A plain copyable value.
    Threads: any; the engine keeps its list under its own lock. Owner: whoever holds the copy. */
struct VLChatEvent
{
    enum Type { ownMessage = 0, remoteMessage = 1, localStatus = 2 };

    int type = ownMessage;
    juce::String group;
    juce::String from;
    juce::String targets;
    juce::String tags;
    juce::String message;
};
