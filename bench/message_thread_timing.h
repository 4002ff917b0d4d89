// What the message-thread benchmarks share: the time of an action, called repeatedly after a
// warm-up, as the mean, best and worst microseconds of one call.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace message_thread_timing
{
struct Figures
{
    double mean = 0.0, best = 0.0, worst = 0.0;
};

/** Times `rounds` calls of the action after 20 warm-up calls, in µs each. */
template <typename Action>
Figures time (int rounds, Action&& action)
{
    for (int i = 0; i < 20; ++i)
        action();
    std::vector<double> us;
    us.reserve ((size_t) rounds);
    for (int i = 0; i < rounds; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        action();
        us.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
    }
    Figures f;
    for (auto v : us)
        f.mean += v;
    f.mean /= (double) us.size();
    f.best = *std::min_element (us.begin(), us.end());
    f.worst = *std::max_element (us.begin(), us.end());
    return f;
}
} // namespace message_thread_timing
