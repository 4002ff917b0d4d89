// PeerChannelRedivision: how a remote peer's incoming channels are split into channel groups
// again when the user gives one channel a new group width. Pure: works on a list of
// (first channel, channel count) pairs and also records the engine edits that lead from the old
// list to the new one, so the view can replay them through the engine's group operations (which
// move each group's name and settings along with its slot).
//
// Threads: any (no shared state).
#pragma once

#include <vector>

struct PeerChannelRedivision
{
    /** One channel group: its first channel (from 0) and its number of channels. */
    struct Range
    {
        int start = 0;
        int count = 0;
        bool operator== (const Range& other) const { return start == other.start && count == other.count; }
    };

    /** One engine edit: set slot index to the range, insert the range at index (later slots move
        up), or remove slot index (later slots move down). */
    struct Edit
    {
        enum class Kind { set, insert, remove };
        Kind kind = Kind::set;
        int index = 0;
        Range range;
    };

    struct Result
    {
        std::vector<Range> groups;
        std::vector<Edit> edits;
    };

    /** The most groups a peer's layout keeps. */
    static constexpr int maxGroups = 63;
    /** The widest group. */
    static constexpr int maxGroupChannels = 64;

    /** Gives the channel `channel` a group of `width` channels starting there. The group that
        holds the channel either keeps its first channel and takes the new width (when the
        channel is its first), or is cut short before the channel and followed by the new group.
        Following groups that start inside the new group are shortened or, when covered whole,
        removed; a gap after the new group is filled by a new group, and when the new group is
        the last one the channels left up to `channelTotal` form one more group. The result
        keeps at most 63 groups. A channel that lies in no group, a width below 1 or an empty
        list leaves the groups as they are (and records no edit). */
    static Result apply (const std::vector<Range>& groups, int channel, int width, int channelTotal);
};
