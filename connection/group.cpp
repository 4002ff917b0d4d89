/*
 * Searches, extends and shrinks a group's member list, matching users by their address in memory,
 * not by content.
 */
#include "group.h"

#include "log.h"

#include <algorithm>

namespace ovo::net {

bool group::has_user(const user& u) const
{
    return std::find(members_.begin(), members_.end(), &u) != members_.end();
}

void group::add_user(user& u)
{
    if (has_user(u))
    {
        ovo::log_line("group::add_user: bug");
        return;
    }
    members_.push_back(&u);
}

void group::remove_user(const user& u)
{
    const auto it = std::find(members_.begin(), members_.end(), &u);
    if (it == members_.end())
    {
        ovo::log_line("group::remove_user: bug");
        return;
    }
    // One erase is enough, because add_user() lets no user in twice.
    members_.erase(it);
}

} // namespace ovo::net
