/*
 * Checks mutual exclusion, first on one thread through try_lock, then with four threads changing
 * shared plain variables through both the blocking and the polling way in.
 */
#include "spinlock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(Spinlock, TryLockFailsWhileHeld)
{
    ovo::spinlock lock;
    EXPECT_TRUE(lock.try_lock());
    // The holder itself is refused too: the lock is not recursive.
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(Spinlock, SerialisesWriters)
{
    // A plain counter incremented by several threads under the lock ends exact, and a second
    // plain field checks that no two threads are inside at once.
    ovo::spinlock lock;
    long counter = 0;
    int inside = 0;
    bool overlap = false;
    constexpr int threads = 4;
    constexpr int rounds = 50000;

    std::vector<std::thread> pool;
    for (int n = 0; n < threads; ++n)
    {
        // n is copied because the loop changes it while the threads run.
        pool.emplace_back([&, n] {
            for (int i = 0; i < rounds; ++i)
            {
                // Each thread alternates paths; at i = 0, threads 0 and 2 block while 1 and 3
                // poll, so the two paths contend.
                if ((i + n) % 2 == 0)
                {
                    std::lock_guard<ovo::spinlock> guard(lock);
                    overlap |= ++inside != 1;
                    ++counter;
                    --inside;
                }
                else
                {
                    while (!lock.try_lock())
                        ovo::spinlock::pause();
                    // A sole holder raises inside from 0 to 1; any other value marks overlap for
                    // good.
                    overlap |= ++inside != 1;
                    ++counter;
                    --inside;
                    lock.unlock();
                }
            }
        });
    }
    // Joining first lets the plain variables be read without the lock.
    for (auto& t : pool)
        t.join();
    EXPECT_EQ(counter, long(threads) * rounds);
    EXPECT_FALSE(overlap);
}

} // namespace
