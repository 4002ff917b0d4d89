/*
 * Reads the system clock as an NTP time tag and gives the signed distance in seconds between two
 * tags.
 */
#include "time_tag.h"

#include <sys/time.h>

namespace ovo {

time_tag time_tag::now()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    const uint32_t seconds = uint32_t(uint64_t(tv.tv_sec) + 2208988800ULL); // modulo 2^32
    const uint32_t fraction = uint32_t(double(tv.tv_usec) * 1000.0 * 4.294967296);
    return time_tag(seconds, fraction);
}

double time_tag::duration(time_tag earlier, time_tag later)
{
    if (later.value_ >= earlier.value_)
    {
        // From 1.75 s to 3.25 s: secs is 2 and frac minus half a second; the borrow makes that 1
        // and +0.5, so 1.5.
        uint64_t secs = later.seconds() - uint64_t(earlier.seconds());
        int64_t frac = int64_t(later.fraction()) - int64_t(earlier.fraction());
        if (frac < 0)
        {
            secs -= 1;  // borrow from the seconds
            frac += int64_t(1) << 32;
        }
        return double(secs) + double(frac) / 4294967296.0;
    }
    return -duration(later, earlier);
}

} // namespace ovo
