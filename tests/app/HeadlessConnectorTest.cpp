// HeadlessConnector: a headless engine joins its group once the server reports the connection,
// keeps the target among its recent connections, and reports on standard error when no
// connection comes within the time limit.
#include "HeadlessConnector.h"

#include "EngineNetworkTestSupport.h"

#include <gtest/gtest.h>

using engine_net::pumpUntil;

namespace {

// Members are built in this order and destroyed in reverse: the engine needs the support folder of
// home when it is made, and is gone before home is.
struct HeadlessConnectorTest : ::testing::Test
{
    TempHome home;
    std::unique_ptr<VelorinAudioProcessor> engine = makeEngine (Deliverable::application, home.supportDir());
    juce::StringArray errors;

    // Only the port differs between tests. The password is a word found nowhere else in the
    // target, so a search of the error text can tell whether it leaked.
    OvoServerConnectionInfo target (int port)
    {
        OvoServerConnectionInfo info;
        info.userName = "ann";
        info.groupName = "band";
        info.groupPassword = "secret";
        info.serverHost = "127.0.0.1";
        info.serverPort = port;
        return info;
    }

    // The callback writes into the fixture's errors through this. Connectors are locals of the
    // test bodies, so they end before the fixture does.
    HeadlessConnector::ErrorOutput collect()
    {
        return [this] (const juce::String& text) { errors.add (text); };
    }
};

TEST_F (HeadlessConnectorTest, JoinsTheGroupOnceConnectedAndKeepsTheRecentConnection)
{
    engine_net::TestServer server;
    ASSERT_TRUE (server.start());

    // Taken before the connector exists, as the lower bound for the timestamp of the stored
    // connection.
    const auto before = juce::Time::currentTimeMillis();
    HeadlessConnector connector (*engine, target (server.port), 10000, collect());
    connector.start();

    // Waits for the group the engine reports, not for joinRequested(), which tells only that the
    // connector has asked.
    ASSERT_TRUE (pumpUntil ([&] { return engine->getCurrentJoinedGroup() == "band"; }, 10000))
        << errors.joinIntoString ("\n");
    EXPECT_TRUE (connector.joinRequested());
    EXPECT_FALSE (connector.hasFailed());
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");

    juce::Array<OvoServerConnectionInfo> recents;
    engine->getRecentServerConnectionInfos (recents);
    // Stops the test here if the list is empty, since getReference (0) below needs an element.
    ASSERT_FALSE (recents.isEmpty());
    EXPECT_EQ (recents.getReference (0).groupName, "band");
    EXPECT_EQ (recents.getReference (0).serverPort, server.port);
    EXPECT_GE (recents.getReference (0).timestamp, before);
}

TEST_F (HeadlessConnectorTest, ReportsWhenNoConnectionComesWithinTheLimit)
{
    // A port nobody listens on: the client never gets through.
    const int deadPort = engine_net::freeUdpPort();
    // The connector's limit is 400 ms and the wait below allows 5000 ms, so a slow machine still
    // sees the failure reported.
    HeadlessConnector connector (*engine, target (deadPort), 400, collect());
    connector.start();

    ASSERT_TRUE (pumpUntil ([&] { return connector.hasFailed(); }, 5000));
    EXPECT_FALSE (connector.joinRequested());
    // Exactly one report: a message repeated after the limit would fail here too.
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].startsWith ("Error: no connection to the connection server 127.0.0.1:" + juce::String (deadPort)))
        << errors[0];
    EXPECT_TRUE (errors[0].contains ("band")) << errors[0];
    // The message names server and group, but standard error often ends up in logs, so the
    // password must stay out.
    EXPECT_FALSE (errors[0].contains ("secret"));
}

} // namespace
