// TerminationSignals: a SIGTERM ends the application through the message thread, once, as a
// SIGINT does; the handler itself only notes it.
#include "TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>

TEST (TerminationSignals, SigtermRunsTheQuitOnceOnTheMessageThread)
{
    int quits = 0;
    bool onMessageThread = false;
    TerminationSignals signals ([&]
    {
        ++quits;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_EQ (quits, 0) << "nothing happens without a signal";

    ASSERT_EQ (std::raise (SIGTERM), 0);   // the process survives: the handler only sets a flag
    EXPECT_TRUE (TerminationSignals::terminationRequested());
    EXPECT_EQ (quits, 0) << "not run inside the signal handler";

    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (onMessageThread);

    std::raise (SIGTERM);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (quits, 1) << "one quit request per run";
}
