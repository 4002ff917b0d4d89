// AppLinks: the link found in open-URL request texts and in launch arguments; and the desktop
// entry that registers the program for both link schemes.
#include "AppLinks.h"

#include <gtest/gtest.h>

namespace {

struct LinkCase { const char* text; const char* link; };

// Each row runs as its own test, and an empty link means that the text must yield none.
class AppLinksOpenRequest : public ::testing::TestWithParam<LinkCase> {};

TEST_P (AppLinksOpenRequest, FindsTheLink)
{
    const auto& c = GetParam();
    // The explicit UTF-8 wrapper matters for the row with bytes c3 bc: a plain char pointer given
    // to juce::String is expected to hold ASCII only.
    const juce::String text = juce::CharPointer_UTF8 (c.text);
    EXPECT_EQ (AppLinks::linkFromOpenRequest (text), juce::String (juce::CharPointer_UTF8 (c.link))) << c.text;
    EXPECT_EQ (AppLinks::containsLink (text), *c.link != 0) << c.text;
}

// Within one text a quorv link wins over a velorin link even when it comes second. The link ends
// at whitespace or a double quote, so a quoted "My Group" is cut to "My", and its letter case is
// kept.
INSTANTIATE_TEST_SUITE_P (AppLinks, AppLinksOpenRequest, ::testing::Values (
    LinkCase { "quorv://join/Group1", "quorv://join/Group1" },
    LinkCase { "\"quorv://join/My Group\"", "quorv://join/My" },
    LinkCase { "\"quorv://join/g?pw=x\"", "quorv://join/g?pw=x" },
    LinkCase { "QUORV://join/Loud", "QUORV://join/Loud" },
    LinkCase { "Quorv://Join/Mixed", "Quorv://Join/Mixed" },
    LinkCase { "/usr/bin/Quorvane --verbose quorv://join/g", "quorv://join/g" },
    LinkCase { "velorin://join/old", "velorin://join/old" },
    LinkCase { "VELORIN://join/old", "VELORIN://join/old" },
    LinkCase { "velorin://join/a quorv://join/b", "quorv://join/b" },
    LinkCase { "quorv://join/a velorin://join/b", "quorv://join/a" },
    LinkCase { "quorv://join/g --other option", "quorv://join/g" },
    LinkCase { "quorv://join/g\tnext", "quorv://join/g" },
    LinkCase { "quorv://join/g\"trailing\" text", "quorv://join/g" },
    LinkCase { "  quorv://join/g  ", "quorv://join/g" },
    LinkCase { "quorv://join/Gr\xc3\xbcn", "quorv://join/Gr\xc3\xbcn" },
    LinkCase { "quorv://", "quorv://" },
    LinkCase { "quorv:/join/g", "" },
    LinkCase { "https://example.org/quorv:join", "" },
    LinkCase { "--group Band", "" },
    LinkCase { "", "" }));

TEST (AppLinksArguments, TakesTheFirstArgumentWithALink)
{
    EXPECT_EQ (AppLinks::linkFromArguments ({ "--headless", "quorv://join/first", "velorin://join/second" }),
               "quorv://join/first");
    // Between arguments position decides, not scheme: the velorin link wins here, though in a
    // single text the quorv link would.
    EXPECT_EQ (AppLinks::linkFromArguments ({ "velorin://join/first", "quorv://join/second" }),
               "velorin://join/first");
    EXPECT_EQ (AppLinks::linkFromArguments ({ "--group", "Band", "\"QUORV://join/x\" more" }), "QUORV://join/x");
    EXPECT_EQ (AppLinks::linkFromArguments ({ "--group", "Band" }), "");
    EXPECT_EQ (AppLinks::linkFromArguments ({}), "");
}

TEST (AppLinksDesktopEntry, RegistersBothSchemesAndPassesTheLink)
{
    // Three steps up from this source file: tests/app, then tests, then the root that holds
    // resources.
    const auto entry = juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory()
                           .getChildFile ("resources/linux/quorvane.desktop");

    if (! entry.existsAsFile())
        GTEST_SKIP() << "source tree not found beside " << __FILE__;

    juce::StringArray lines;
    entry.readLines (lines);
    lines.trim();
    lines.removeEmptyStrings();

    ASSERT_FALSE (lines.isEmpty());
    EXPECT_EQ (lines[0], "[Desktop Entry]");

    // Whole trimmed lines are compared, so their order is free but their spelling is not.
    for (const auto* expected : { "Type=Application", "Name=Quorvane", "Exec=Quorvane %u", "Terminal=false",
                                  "Categories=AudioVideo;Audio;",
                                  "MimeType=x-scheme-handler/quorv;x-scheme-handler/velorin;" })
        EXPECT_TRUE (lines.contains (expected)) << expected;

    EXPECT_TRUE (lines.contains ("Comment=Play together over the internet in real time"));

    // Only group headers are exempt, so a comment line without an equals sign would fail too.
    for (const auto& line : lines)
        if (! line.startsWith ("["))
            EXPECT_TRUE (line.containsChar ('=')) << line;
}

} // namespace
