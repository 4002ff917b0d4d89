#pragma once
// ovo::net::group: a group the server holds, from its first join until the purge after its
// last member left.
//
// Name, password (the hash, compared exactly) and public flag are fixed by the first join.
// Members are kept in join order; removing one keeps the order of the rest.
// Threads: the server thread only. Owner: the server's group list.

#include <string>
#include <vector>

namespace ovo::net {

class user;

class group
{
public:
    group(std::string name, std::string password, bool is_public)
        : name_(std::move(name)), password_(std::move(password)), public_(is_public) {}
    group(const group&) = delete;
    group& operator=(const group&) = delete;

    const std::string& name() const { return name_; }
    const std::string& password() const { return password_; }
    bool is_public() const { return public_; }

    const std::vector<user*>& members() const { return members_; }
    bool has_user(const user& u) const;

    /** Appends `u`; one that is already a member (the caller checked first, so this is our
        bug) logs "group::add_user: bug" and stays in the list once. */
    void add_user(user& u);
    /** Removes `u`; one that is no member logs "group::remove_user: bug" and changes nothing. */
    void remove_user(const user& u);

private:
    std::string name_;
    std::string password_;
    bool public_;
    std::vector<user*> members_;  // not owned
};

} // namespace ovo::net
