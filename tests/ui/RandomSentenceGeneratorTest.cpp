// The word grammar and the random phrases drawn from it: the text form as the parser reads it,
// tokens, capitals, draws that repeat with a fixed seed, a rule that names itself, and the
// embedded grammar's group names.
#include "RandomSentenceGenerator.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace
{
RandomSentenceGenerator generatorOf (const std::string& text, juce::int64 seed = 7)
{
    std::istringstream in (text);
    return RandomSentenceGenerator (in, seed);
}

using Productions = std::vector<std::string>;
} // namespace

TEST (Grammar, ReadsRulesAsTheTextFormSays)
{
    const std::string text =
        "words outside a rule are ignored\n"
        "\n"
        "{ the rest of this line too\n"
        "<a> ;\t\n"
        "one;\n"
        "  two ; ;\r\n"
        "\n"
        "}\n"
        "between rules: ignored\n"
        "{\n"
        "<b>\n"
        "b1;\n"
        "x } closes here\n"
        "{\n"
        "<a>\n"
        "three;\n"
        "}\n"
        "{\n"
        "<empty>\n"
        "}\n"
        "{\n"
        "<open>\n"
        "last;\n";   // left open at the end of the text
    auto g = generatorOf (text);
    const auto& rules = g.grammar->rules;
    ASSERT_EQ (rules.size(), 3u) << "a rule with no production is not entered";
    // Trailing blanks, tabs, line ends and ";" go; leading blanks stay; a blank line is an
    // empty production; a name given again appends.
    EXPECT_EQ (rules.at ("<a>"), (Productions { "one", "  two", "", "three" }));
    EXPECT_EQ (rules.at ("<b>"), (Productions { "b1" }));
    EXPECT_EQ (rules.at ("<open>"), (Productions { "last" }));
    EXPECT_EQ (rules.count ("<empty>"), 0u);
}

TEST (RandomSentenceGenerator, FirstTokenOfATextIsTheRule)
{
    const struct { const char* text; const char* rule; } cases[] = {
        { "plain words", "" },
        { "", "" },
        { "<noun>", "<noun>" },
        { "ab<one>cd<two>", "<one>" },
        { "open < only", "" },
        { "close > before <late>", "" },   // the first ">" comes before the first "<"
    };
    for (const auto& c : cases)
        EXPECT_EQ (RandomSentenceGenerator::getRule (c.text), c.rule) << c.text;
}

TEST (RandomSentenceGenerator, ExpandsEachTokenByItsOwnDrawAndCapitalisesOnlyTheExpansions)
{
    const std::string text = "{\n<start>\n<w>-<w> and <one>;\n}\n{\n<w>\nred;\nblue;\néclair;\n}\n"
                             "{\n<one>\nonly;\n}\n{\n<self>\nx<self>;\n}\n";
    auto g = generatorOf (text);
    EXPECT_EQ (g.randomSentence ("<one>"), "only");
    EXPECT_EQ (g.randomSentence ("<nothing>"), "") << "no such rule";
    EXPECT_EQ (g.randomSentence ("<self>"), std::string (RandomSentenceGenerator::maxDepth, 'x'))
        << "a rule that names itself ends at the depth limit";

    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        const auto phrase = g.randomSentence ("<start>");
        const auto dash = phrase.find ('-');
        ASSERT_NE (dash, std::string::npos) << phrase;
        EXPECT_EQ (phrase.substr (phrase.find (" and ")), " and only");
        seen.insert (phrase.substr (0, phrase.find (" and ")));
    }
    // Two tokens of one rule draw apart: equal and different pairs both come.
    EXPECT_TRUE (seen.count ("red-red") == 1 || seen.count ("blue-blue") == 1);
    EXPECT_TRUE (seen.count ("red-blue") == 1 || seen.count ("blue-red") == 1);

    g.capitalizeWords = true;
    EXPECT_EQ (g.randomSentence ("<one>"), "only") << "the outermost result keeps its case";
    std::set<std::string> capitalised;
    for (int i = 0; i < 200; ++i)
    {
        const auto phrase = g.randomSentence ("<start>");
        capitalised.insert (phrase.substr (0, phrase.find ('-')));
        EXPECT_EQ (phrase.substr (phrase.find (" and ")), " and Only");
    }
    // ASCII first letters go up; a first byte outside ASCII stays.
    EXPECT_EQ (capitalised, (std::set<std::string> { "Red", "Blue", "\xc3\xa9" "clair" }));
}

TEST (RandomSentenceGenerator, AFixedSeedRepeatsTheDraws)
{
    const std::string text = "{\n<start>\n<w><w><w>;\n}\n{\n<w>\na;\nb;\nc;\nd;\n}\n";
    auto first = generatorOf (text, 42), second = generatorOf (text, 42), other = generatorOf (text, 43);
    std::string a, b, c;
    for (int i = 0; i < 20; ++i)
    {
        a += first.randomSentence ("<start>");
        b += second.randomSentence ("<start>");
        c += other.randomSentence ("<start>");
    }
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
}

TEST (RandomSentenceGenerator, TheEmbeddedGrammarGivesCapitalisedGroupNamesOf6To18Letters)
{
    std::istringstream in (std::string (BinaryData::wordmaker_g, (size_t) BinaryData::wordmaker_gSize));
    RandomSentenceGenerator g (in);
    g.capitalizeWords = true;
    const auto& rules = g.grammar->rules;
    ASSERT_EQ (rules.size(), 5u);
    EXPECT_EQ (rules.at ("<start>").size(), 4u);

    for (int i = 0; i < 1000; ++i)
    {
        const auto name = g.randomSentence ("<start>");
        ASSERT_GE (name.size(), 6u) << name;
        ASSERT_LE (name.size(), 18u) << name;
        ASSERT_TRUE (std::isupper ((unsigned char) name[0])) << name;
        int capitals = 0;
        for (const char ch : name)
        {
            ASSERT_TRUE (std::isalpha ((unsigned char) ch) || ch == '/') << name;
            capitals += std::isupper ((unsigned char) ch) ? 1 : 0;
        }
        EXPECT_TRUE (capitals == 2 || capitals == 3) << name;
    }
}
