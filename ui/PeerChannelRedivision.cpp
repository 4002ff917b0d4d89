/*
 * Splits a copy of the channel groups anew around one channel and logs each set, insert and remove
 * at the moment it is made. An edit's index therefore counts in the list as the earlier edits left
 * it, so a replay must keep their order. The work runs forward: find the holding group, place the
 * new one, then repair the followers until their starts meet the new group's end.
 */
#include "PeerChannelRedivision.h"

#include <algorithm>

PeerChannelRedivision::Result PeerChannelRedivision::apply (const std::vector<Range>& groups, int channel, int width,
                                                            int channelTotal)
{
    Result result;
    result.groups = groups;
    auto& list = result.groups;

    // The group that holds the channel: the last one that starts at or before it.
    int g = -1;
    for (int i = 0; i < (int) list.size(); ++i)
        if (list[(size_t) i].start <= channel && channel < list[(size_t) i].start + std::max (1, list[(size_t) i].count))
            g = i;
    if (g < 0 || width < 1)
        return result;

    const int n = std::min (width, maxGroupChannels);

    auto set = [&] (int index, Range r) {
        list[(size_t) index] = r;
        result.edits.push_back ({ Edit::Kind::set, index, r });
    };
    auto insert = [&] (int index, Range r) {
        list.insert (list.begin() + index, r);
        result.edits.push_back ({ Edit::Kind::insert, index, r });
    };
    auto remove = [&] (int index) {
        result.edits.push_back ({ Edit::Kind::remove, index, list[(size_t) index] });
        list.erase (list.begin() + index);
    };

    const int start0 = list[(size_t) g].start;
    if (channel == start0)
    {
        set (g, { start0, n });
    }
    else
    {
        set (g, { start0, std::max (1, channel - start0) });
        insert (g + 1, { channel, n });
        ++g;
    }

    const int next = channel + n;
    if (g == (int) list.size() - 1)
    {
        if (next < channelTotal)
            insert (g + 1, { next, channelTotal - next });
    }
    else
    {
        for (int i = g + 1; i < (int) list.size();)
        {
            const int c = list[(size_t) i].start;
            const int k = list[(size_t) i].count;
            if (c < next && c + k > next)
            {
                // Only the front is cut; the end stays put. With groups {0, 2} and {2, 4},
                // widening channel 0 to 3 gives next = 3, and the second group, which spans
                // channels 2 to 5, becomes {3, 3} and still ends at 5.
                set (i, { next, c + k - next });
                break;
            }
            if (c < next)
            {
                remove (i);   // covered whole by the new group; look at the one now at i
                continue;
            }
            if (c > next)
                insert (i, { next, c - next });
            break;   // c == next: the groups already follow on
        }
    }

    if ((int) list.size() > maxGroups)
        list.resize ((size_t) maxGroups);
    return result;
}
