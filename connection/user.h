#pragma once
// ovo::net::user: a user the server holds, from its first successful login until the purge
// after its connection closed.
//
// The password is kept and compared exactly as the client sent it (the hash). `connection`
// links the open connection (not owned); it is cleared when that connection closes, and a
// user without connection is dropped by the next purge. The group list mirrors the groups'
// member lists: a user is in a group's members exactly when the group is in its list.
// Threads: the server thread only. Owner: the server's user list.

#include <algorithm>
#include <string>
#include <vector>

namespace ovo::net {

class client_endpoint;
class group;

class user
{
public:
    user(std::string name, std::string password) : name_(std::move(name)), password_(std::move(password)) {}
    user(const user&) = delete;
    user& operator=(const user&) = delete;

    const std::string& name() const { return name_; }
    const std::string& password() const { return password_; }

    client_endpoint* connection() const { return connection_; }
    void set_connection(client_endpoint* c) { connection_ = c; }

    bool watches_public_groups() const { return watch_public_; }
    void set_watch_public_groups(bool watch) { watch_public_ = watch; }

    const std::vector<group*>& groups() const { return groups_; }
    bool is_member_of(const group& g) const
    {
        return std::find(groups_.begin(), groups_.end(), &g) != groups_.end();
    }
    void add_group(group& g) { groups_.push_back(&g); }
    void remove_group(const group& g)
    {
        const auto it = std::find(groups_.begin(), groups_.end(), &g);
        if (it != groups_.end())
            groups_.erase(it);
    }

private:
    std::string name_;
    std::string password_;
    client_endpoint* connection_ = nullptr;
    bool watch_public_ = false;
    std::vector<group*> groups_;  // in join order; not owned
};

} // namespace ovo::net
