// The names the system shows for our threads: each thread gives a short form of its own name
// (Linux keeps 15 characters), so that top, perf and gdb tell them apart.

#include "EngineNetworkTestSupport.h"
#include "SystemThreadName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
/** The names of this process's threads, as /proc shows them. */
std::multiset<std::string> systemThreadNames()
{
    std::multiset<std::string> names;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.insert (task.getChildFile ("comm").loadFileAsString().trim().toStdString());
    return names;
}
} // namespace

TEST (ThreadNames, EachEngineThreadShowsItsOwnShortName)
{
    TempHome home;
    auto engine = makePrepared();
    ASSERT_TRUE (engine->startOvoServer (0));   // tests never take the default port
    for (const char* wanted : { "VelorinSend", "VelorinRecv", "VelorinEvent", "VelorinClient", "VelorinServer" })
        EXPECT_TRUE (engine_net::pumpUntil ([&] { return systemThreadNames().count (wanted) == 1; }, 2000))
            << wanted << " not shown once";

    // A second engine's threads have the same names: the process name never stands in.
    auto second = makePrepared();
    EXPECT_TRUE (engine_net::pumpUntil ([&] { return systemThreadNames().count ("VelorinSend") == 2; }, 2000));
}

TEST (ThreadNames, ATimeSliceThreadAndTheLimit)
{
    NamedTimeSliceThread reader ("audio file reader", "FileReader");
    reader.startThread();
    EXPECT_TRUE (engine_net::pumpUntil ([] { return systemThreadNames().count ("FileReader") == 1; }, 2000));
    reader.stopThread (1000);

    // Names the system would refuse are refused here, and the thread keeps its name.
    EXPECT_FALSE (SystemThreadName::set ("sixteen-chars-xx"));
    EXPECT_FALSE (SystemThreadName::set (""));
    EXPECT_FALSE (SystemThreadName::set (nullptr));
    EXPECT_TRUE (SystemThreadName::set ("fifteen-chars-x"));
    char name[32] = {};
    pthread_getname_np (pthread_self(), name, sizeof (name));
    EXPECT_STREQ (name, "fifteen-chars-x");
}
