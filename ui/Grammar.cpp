// Grammar: parsing the text of a word grammar.
#include "Grammar.h"

std::string Grammar::trimmed (const std::string& line)
{
    const auto end = line.find_last_not_of (" \t\n\r;");
    return end == std::string::npos ? std::string() : line.substr (0, end + 1);
}

void Grammar::parse (std::istream& text)
{
    rules.clear();
    std::string line;
    while (std::getline (text, line))
    {
        if (line.find ('{') == std::string::npos)
            continue;
        if (! std::getline (text, line))
            return;
        const auto name = trimmed (line);
        // A rule is entered with its first production (one with none adds nothing).
        while (std::getline (text, line) && line.find ('}') == std::string::npos)
            rules[name].push_back (trimmed (line));
    }
}
