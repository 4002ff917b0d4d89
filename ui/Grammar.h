// Grammar: the rules of a small word grammar, read from text: each rule is a name such as
// "<noun>" and its productions, literal text in which tokens ("<name>") stand for one expansion
// of the rule of that name. RandomSentenceGenerator draws from it.
//
// Text form, line by line: a line holding "{" opens a rule (the rest of it is ignored), the
// next line is its name, each following line one production, until a line holding "}". Name
// and productions lose trailing blanks, tabs, line ends and ";". A name given again adds its
// productions to the rule; a blank line inside a rule is an empty production; lines outside
// rules are ignored, and a rule still open at the end of the text keeps what it read.
//
// Threads: any one thread at a time (the connect view's message thread).
#pragma once

#include <juce_core/juce_core.h>

#include <istream>
#include <map>
#include <string>
#include <vector>

class Grammar
{
public:
    /** Empty, with a generator seeded from the system. */
    Grammar() = default;
    virtual ~Grammar() = default;

    /** Replaces the rules with those of the text. */
    void parse (std::istream& text);

    /** Rule name, angle brackets included, to its productions in text order. */
    std::map<std::string, std::vector<std::string>> rules;
    /** Every draw of the generator advances this one sequence. */
    juce::Random random;

    /** The line without its trailing blanks, tabs, line ends and ";". */
    static std::string trimmed (const std::string& line);
};
