// An environment variable set (or, with a null value, removed) for a test's scope, and put back
// as it was afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

struct ScopedEnvironment
{
    ScopedEnvironment (const char* nameToUse, const char* value) : name (nameToUse)
    {
        if (const char* old = std::getenv (name))
            previous = std::string (old);
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    const char* name;
    std::optional<std::string> previous;
};
