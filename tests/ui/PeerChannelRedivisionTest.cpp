// Re-dividing a peer's incoming channels into groups when one channel gets a new width, and the
// engine edits recorded for it.
#include "PeerChannelRedivision.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using R = PeerChannelRedivision::Range;
using Groups = std::vector<R>;

// Writes the groups as "(start,count)" in list order, so { 0, 2 }, { 2, 1 } becomes "(0,2)(2,1)";
// a failed comparison then prints both whole lists.
std::string text (const Groups& groups)
{
    std::string s;
    for (const auto& g : groups)
        s += "(" + std::to_string (g.start) + "," + std::to_string (g.count) + ")";
    return s;
}

/** Replays the recorded edits on the old list, as the view does through the engine. */
Groups replay (Groups groups, const std::vector<PeerChannelRedivision::Edit>& edits)
{
    using Kind = PeerChannelRedivision::Edit::Kind;
    // Order matters: an edit's index counts in the list as the edits before it left it. Nothing
    // checks the index here: set and erase need an existing entry, while insert may also name the
    // end, which appends.
    for (const auto& e : edits)
    {
        if (e.kind == Kind::set)
            groups[(size_t) e.index] = e.range;
        else if (e.kind == Kind::insert)
            groups.insert (groups.begin() + e.index, e.range);
        else
            groups.erase (groups.begin() + e.index);
    }
    return groups;
}

struct Case
{
    const char* what;
    Groups before;
    // Channels count from 0. The total equals the channels the old groups cover, except in the
    // last case, where one listed channel grows into 64.
    int channel, width, total;
    Groups after;
};

// Every expected list runs from channel 0 to the total without gap or overlap. In the second case,
// width 2 at channel 1 cuts { 0, 2 } to { 0, 1 }, and the new { 1, 2 } swallows { 2, 1 }, leaving
// { 3, 1 } untouched.
TEST (PeerChannelRedivision, GivesTheChannelItsNewWidthAndMendsTheGroupsAround)
{
    const Case cases[] = {
        { "mono on the first channel of a stereo group splits off the second",
          { { 0, 2 }, { 2, 1 }, { 3, 1 } }, 0, 1, 4, { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } } },
        { "stereo inside a stereo group cuts it and absorbs the group it covers",
          { { 0, 2 }, { 2, 1 }, { 3, 1 } }, 1, 2, 4, { { 0, 1 }, { 1, 2 }, { 3, 1 } } },
        { "mono on a mono group changes nothing",
          { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } }, 0, 1, 4, { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } } },
        { "three channels over three monos leave one group",
          { { 0, 1 }, { 1, 1 }, { 2, 1 } }, 0, 3, 3, { { 0, 3 } } },
        { "a gap after the narrowed group is filled",
          { { 0, 3 }, { 3, 1 } }, 0, 1, 4, { { 0, 1 }, { 1, 2 }, { 3, 1 } } },
        { "the last group narrowed leaves its rest as one more group",
          { { 0, 1 }, { 1, 3 } }, 1, 1, 4, { { 0, 1 }, { 1, 1 }, { 2, 2 } } },
        { "the last group widened to the end takes no tail",
          { { 0, 2 }, { 2, 2 } }, 2, 2, 4, { { 0, 2 }, { 2, 2 } } },
        { "a group that ends inside the new group is cut to start after it",
          { { 0, 1 }, { 1, 3 } }, 0, 2, 4, { { 0, 2 }, { 2, 2 } } },
        { "a width beyond 64 is a group of 64",
          { { 0, 1 } }, 0, 100, 64, { { 0, 64 } } },
    };

    for (const auto& c : cases)
    {
        const auto result = PeerChannelRedivision::apply (c.before, c.channel, c.width, c.total);
        EXPECT_EQ (text (result.groups), text (c.after)) << c.what;
        // The edits must lead from the old list to the same groups on their own, since the engine
        // receives only them.
        EXPECT_EQ (text (replay (c.before, result.edits)), text (c.after)) << c.what << " (replayed edits)";
    }
}

// Narrowing the stereo group at 62 would leave channel 63 as a 64th group. The limit wins: no tail
// is added, and channel 63 ends up in no group.
TEST (PeerChannelRedivision, KeepsAtMost63Groups)
{
    Groups before;
    for (int i = 0; i < 62; ++i)
        before.push_back ({ i, 1 });
    before.push_back ({ 62, 2 });   // 63 groups over 64 channels

    const auto result = PeerChannelRedivision::apply (before, 62, 1, 64);
    // Stops the test on a wrong size, as back() below must not run on an empty list.
    ASSERT_EQ (result.groups.size(), 63u);
    EXPECT_EQ (result.groups.back().start, 62);
    EXPECT_EQ (result.groups.back().count, 1);
}

TEST (PeerChannelRedivision, BadInputLeavesTheGroups)
{
    const Groups groups { { 0, 2 }, { 2, 2 } };
    // In turn: a channel past the total of 4, a negative channel, and a width of zero.
    for (auto [channel, width] : { std::pair { 9, 1 }, std::pair { -1, 1 }, std::pair { 0, 0 } })
    {
        const auto result = PeerChannelRedivision::apply (groups, channel, width, 4);
        EXPECT_EQ (text (result.groups), text (groups));
        EXPECT_TRUE (result.edits.empty());
    }
    // With no groups to divide, even a valid channel and width create none.
    EXPECT_TRUE (PeerChannelRedivision::apply ({}, 0, 1, 4).groups.empty());
}

} // namespace
