// RandomSentenceGenerator: drawing phrases from the grammar.
#include "RandomSentenceGenerator.h"

#include <cctype>

RandomSentenceGenerator::RandomSentenceGenerator (std::istream& grammarText) : grammar (std::make_unique<Grammar>())
{
    grammar->parse (grammarText);
}

RandomSentenceGenerator::RandomSentenceGenerator (std::istream& grammarText, juce::int64 seed)
    : RandomSentenceGenerator (grammarText)
{
    // Seeding comes after the delegated constructor has parsed the text, so the draws start from
    // this seed whatever state the generator had before.
    grammar->random.setSeed (seed);
}

std::string RandomSentenceGenerator::getRule (std::string text)
{
    const auto open = text.find ('<');
    if (open == std::string::npos)
        return {};
    const auto close = text.find ('>');
    // Both searches start at the front, so in "a>b<c>" the first ">" precedes the "<" and the
    // result is empty; expand then leaves that text as it stands.
    if (close == std::string::npos || close < open)
        return {};
    return text.substr (open, close - open + 1);
}

std::string RandomSentenceGenerator::randomSentence (std::string rule)
{
    return expand (rule, 0);
}

std::string RandomSentenceGenerator::expand (const std::string& rule, int depth)
{
    if (depth >= maxDepth)
        return {};
    // Rules are looked up with their angle brackets on, since getRule returns tokens that way.
    const auto found = grammar->rules.find (rule);
    if (found == grammar->rules.end() || found->second.empty())
        return {};
    const auto& productions = found->second;
    std::string result = productions[(size_t) grammar->random.nextInt ((int) productions.size())];

    for (auto token = getRule (result); ! token.empty(); token = getRule (result))
    {
        auto expansion = expand (token, depth + 1);
        if (capitalizeWords && ! expansion.empty())
        {
            // Bytes from 0x80 up belong to multi-byte characters, which upper-casing a single byte
            // could break.
            const auto first = (unsigned char) expansion[0];
            if (first < 0x80)
                expansion[0] = (char) std::toupper (first);
        }
        const auto at = result.find (token);
        // The first ">" in the result ends this token, because getRule accepts no earlier one.
        const auto end = result.find ('>');
        result.replace (at, end - at + 1, expansion);
    }
    return result;
}
