#include "log.h"

#include <cstdio>

namespace ovo {

void log_line(const std::string& text)
{
    // One write per line so lines of different threads do not interleave.
    std::string line = text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace ovo
