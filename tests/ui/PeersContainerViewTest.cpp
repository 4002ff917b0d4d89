// The peer list on real engines met through a connection server: rows built and matched to
// the peers and pending users, the display mode, and the list's layout.
#include "PeersContainerViewTestSupport.h"

#include <gtest/gtest.h>

using namespace peers_test;

TEST (PeersContainerViewGroup, ThreeEnginesMeetInTheGroup)
{
    Group group;
    group.add ("me");
    group.add ("bob");
    group.add ("carol");
    ASSERT_TRUE (group.meet());
    EXPECT_GE (group.peerIndexOf ("bob"), 0);
    EXPECT_GE (group.peerIndexOf ("carol"), 0);
}
