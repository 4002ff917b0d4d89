// RandomSentenceGenerator: random phrases from a word grammar (Grammar), such as the connect
// view's random group names from the embedded grammar's "<start>" rule.
//
// Threads: any one thread at a time (the connect view's message thread).
#pragma once

#include "Grammar.h"

#include <istream>
#include <memory>
#include <string>

class RandomSentenceGenerator
{
public:
    /** Parses the whole text into its grammar, whose generator is seeded from the system. */
    explicit RandomSentenceGenerator (std::istream& grammarText);
    /** The same with a fixed seed, so that the draws repeat (tests). */
    RandomSentenceGenerator (std::istream& grammarText, juce::int64 seed);

    /** One random expansion of the rule ("" for a name no rule has): a production drawn
        uniformly, each of its tokens replaced from left to right by its own draw (first
        letters upper-cased while capitalizeWords is set). Expansions nest at most
        maxDepth deep; a token deeper than that, as in a rule that names itself, gives "". */
    std::string randomSentence (std::string rule);

    /** The first token of the text: from its first "<" through the first ">" ("" without). */
    static std::string getRule (std::string text);

    bool capitalizeWords = false;
    std::unique_ptr<Grammar> grammar;

    static constexpr int maxDepth = 32;

private:
    std::string expand (const std::string& rule, int depth);
};
