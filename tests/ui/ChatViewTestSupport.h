// Helpers of the chat panel's tests.
#pragma once

#include "VLChatEvent.h"

namespace chat_test
{
/** A chat record of group "g" (targets: the recipients of a private message, "|"-joined). */
inline VLChatEvent event (int type, const juce::String& from, const juce::String& targets, const juce::String& text)
{
    VLChatEvent e;
    e.type = type;
    e.group = "g";
    e.from = from;
    e.targets = targets;
    e.message = text;
    return e;
}
} // namespace chat_test
