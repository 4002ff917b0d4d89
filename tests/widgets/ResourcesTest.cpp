// The embedded resources: every name is found with its bytes, lookups by other names find
// nothing, the two dots.svg are two names of equal bytes, icons draw, the images have their
// sizes and the sounds their lengths.
#include "BinaryData.h"

#include "glyph_checks.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
// Returning a juce::String makes the comparisons below go by text, not by address. The index isn't
// checked, so callers keep it from 0 to namedResourceListSize - 1.
juce::String nameAt (int i) { return BinaryData::namedResourceList[i]; }

/** Pixels with some opacity in an image. */
int paintedPixels (const juce::Image& image)
{
    // Counts a pixel at the faintest opacity, so antialiased edges count too. In an image without
    // an alpha channel every pixel is opaque, and the result is width times height.
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace

// Walks the list through the lookup, then tries single names, a null name, the hash and the
// duplicated icon.
TEST (Resources, EveryNameIsFoundWithItsBytesAndOtherNamesFindNothing)
{
    // An ASSERT, because the checks below index the list directly: with 102 entries, 101 is the
    // last valid index.
    ASSERT_EQ (BinaryData::namedResourceListSize, 102);
    // The list keeps its order: the grammar and the two faces first, the close icon last.
    EXPECT_EQ (nameAt (0), "wordmaker_g");
    EXPECT_EQ (nameAt (1), "GoNotoKurrentRegular_ttf");
    EXPECT_EQ (nameAt (2), "DejaVuSans_ttf");
    EXPECT_EQ (nameAt (101), "x_icon_svg");
    std::set<juce::String> names;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // Starts at -1 so that a lookup that never writes the size fails the check for more than
        // 0.
        int size = -1;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        EXPECT_NE (data, nullptr) << nameAt (i);
        EXPECT_GT (size, 0) << nameAt (i);
        names.insert (nameAt (i));
    }
    // The set drops duplicates, so one repeated name would leave it at 101 against a list of 102.
    EXPECT_EQ ((int) names.size(), BinaryData::namedResourceListSize) << "names are unique";

    struct Row { const char* name; bool found; };
    // The failing names are near misses: a capital first letter, a dot in place of the underscore,
    // an unrelated word and the empty string.
    const Row rows[] = { { "x_icon_svg", true }, { "localized_de_txt", true }, { "localized_ptbr_txt", true },
                         { "arrowupnarrow_svg", true }, { "X_icon_svg", false }, { "abc", false }, { "", false },
                         { "x_icon.svg", false } };
    for (const auto& r : rows)
    {
        int size = -1;
        const char* data = BinaryData::getNamedResource (r.name, size);
        EXPECT_EQ (data != nullptr, r.found) << r.name;
        // For a name that isn't found, this accepts 0 as well as an untouched -1; the null name
        // below must give exactly 0.
        EXPECT_EQ (size > 0, r.found) << r.name;
    }
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // The lookup's hash of a name (31 x hash + each byte, the bytes signed, in 32 bits): the
    // names the program looks up by it, and the two dots.svg apart.
    auto hashOf = [] (const char* name) {
        // Unsigned arithmetic wraps modulo 2^32, where a signed overflow would be undefined. For
        // "ab" the steps are 97, then 31 x 97 + 98 = 3105.
        juce::uint32 h = 0;
        for (const char* p = name; *p != 0; ++p)
            h = 31u * h + (juce::uint32) (signed char) *p;
        // The signed result turns hashes of 2^31 and above negative, hence the minus signs below.
        return (juce::int32) h;
    };
    EXPECT_EQ (hashOf ("x_icon_svg"), 1541111173);
    EXPECT_EQ (hashOf ("localized_de_txt"), -123977994);
    EXPECT_EQ (hashOf ("dots_svg"), 1346165999);
    // One more step from the hash above: 31 x 1346165999 + 50 (the character '2') = 41731146019,
    // which wraps to 3076440355 and reads as -1218526941 when signed.
    EXPECT_EQ (hashOf ("dots_svg2"), -1218526941);

    // The two dots.svg: two names, two blocks, the same bytes.
    ASSERT_EQ (BinaryData::dots_svgSize, BinaryData::dots_svg2Size);
    // Compares addresses, not text: the two names must not share one block.
    EXPECT_NE (BinaryData::dots_svg, BinaryData::dots_svg2);
    // The sizes were asserted equal above, so this length stays inside both blocks.
    EXPECT_EQ (std::memcmp (BinaryData::dots_svg, BinaryData::dots_svg2, (size_t) BinaryData::dots_svgSize), 0);
}

TEST (Resources, EveryIconDrawsAtSixtyFourPixels)
{
    int icons = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // The second suffix is needed because a name ending in "_svg2" doesn't end in "_svg";
        // without it such an icon would be skipped and the total would be short.
        if (! nameAt (i).endsWith ("_svg") && ! nameAt (i).endsWith ("_svg2"))
            continue;
        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);
        ASSERT_NE (drawable, nullptr) << nameAt (i);
        // Cleared to transparent at the start, so each pixel counted later was painted by the
        // icon.
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        {
            // The inner scope ends the drawing context before the pixels are read.
            juce::Graphics g (image);
            drawable->drawWithin (g, { 0.0f, 0.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
        }
        // More than 40 of the 4096 pixels, about one percent: enough to tell a drawn icon from an
        // empty one, even with thin lines.
        EXPECT_GT (paintedPixels (image), 40) << nameAt (i);
        ++icons;
    }
    // Guards the filter above: if names stopped matching the suffixes, the loop would pass without
    // drawing them.
    EXPECT_EQ (icons, 76);
}

TEST (Resources, ImagesHaveTheirSizesAndSoundsTheirLengths)
{
    struct Image { const char* name; int width, height; };
    const Image images[] = { { "dice_icon_128_png", 128, 128 }, { "dots_icon_png", 55, 55 }, { "dots_menu_png", 55, 55 },
                             { "list_icon1_png", 80, 66 }, { "loop_off_icon_png", 128, 128 }, { "people_png", 48, 48 },
                             { "person_png", 48, 48 }, { "qvn_logo_96_png", 96, 96 } };
    for (const auto& r : images)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (r.name, size);
        ASSERT_NE (data, nullptr) << r.name;
        // The format is found from the bytes themselves; the resource name plays no part in it.
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid()) << r.name;
        EXPECT_EQ (image.getWidth(), r.width) << r.name;
        EXPECT_EQ (image.getHeight(), r.height) << r.name;
        // An image can decode at the right size and still be fully transparent, which the size
        // checks would miss.
        EXPECT_GT (paintedPixels (image), 0) << r.name;
    }

    struct Sound { const char* name; juce::int64 frames; };
    // Lengths are in frames, one sample per channel; with the single channel required below, that
    // is also the number of samples.
    const Sound sounds[] = { { "bar_click_wav", 1401 }, { "beat_click_wav", 1332 }, { "lgc_bar_wav", 381 },
                             { "urei_main_wav", 294 } };
    juce::WavAudioFormat wav;
    for (const auto& r : sounds)
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (r.name, size);
        ASSERT_NE (data, nullptr) << r.name;
        // The stream reads the embedded bytes in place (false: no copy), which works because they
        // last as long as the program. The reader owns the stream, and the final true deletes it
        // if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        ASSERT_NE (reader, nullptr) << r.name;
        EXPECT_EQ (reader->numChannels, 1u) << r.name;
        EXPECT_EQ (reader->bitsPerSample, 16u) << r.name;
        EXPECT_EQ (reader->lengthInSamples, r.frames) << r.name;
    }
}

TEST (Resources, TheTablesNameTheirLanguageAndTheGrammarItsFirstRule)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("localized_de_txt", size);
    ASSERT_NE (data, nullptr);
    // The length is passed explicitly, so the text ends at the resource's size. Language name and
    // country codes come from the header lines of the table; false keeps the keys case-sensitive.
    juce::LocalisedStrings table (juce::String::fromUTF8 (data, size), false);
    EXPECT_EQ (table.getLanguageName(), "Deutsch");
    EXPECT_TRUE (table.getCountryCodes().contains ("de"));

    // The word grammar starts with the rule the group names are drawn from.
    const char* grammar = BinaryData::getNamedResource ("wordmaker_g", size);
    ASSERT_NE (grammar, nullptr);
    // The match includes the line feeds, so a grammar saved with CR LF line ends would fail here.
    EXPECT_TRUE (juce::String::fromUTF8 (grammar, size).startsWith ("{\n<start>\n"));
}

TEST (Resources, TheEmbeddedFacesDrawTheirScripts)
{
    // Each text must map to real glyphs, not to the missing-glyph box.
    struct Row { const char* resource; const char* family; const char* utf8Text; };
    // The texts are spelled as UTF-8 bytes, which keeps them independent of the source file's
    // encoding: \xc3\xa9 is é. The second face gets one row per script, so a failure names the
    // script.
    const Row rows[] = {
        { "DejaVuSans_ttf", "DejaVu Sans", "A\xc3\xa9\xd0\x96\xd1\x8f" },                          // A é Ж я
        { "GoNotoKurrentRegular_ttf", "Quorvane Universal", "A\xd0\x96" },                           // A Ж
        { "GoNotoKurrentRegular_ttf", "Quorvane Universal", "\xe3\x81\x82\xe3\x82\xab" },            // あ カ
        { "GoNotoKurrentRegular_ttf", "Quorvane Universal", "\xed\x95\x9c\xea\xb8\x80" },            // 한 글
        { "GoNotoKurrentRegular_ttf", "Quorvane Universal", "\xe4\xbb\xac\xe5\x80\x91" },            // 们 們
    };
    for (const auto& r : rows)
    {
        int size = 0;
        const char* font = BinaryData::getNamedResource (r.resource, size);
        ASSERT_NE (font, nullptr) << r.resource;
        // Made from the bytes in memory, so the font needn't be installed on the machine.
        auto face = juce::Typeface::createSystemTypefaceFor (font, (size_t) size);
        ASSERT_NE (face, nullptr) << r.resource;
        EXPECT_EQ (face->getName(), r.family);
        const auto text = juce::String::fromUTF8 (r.utf8Text);
        // The expected result is an empty string; on failure gtest prints the characters that were
        // returned.
        EXPECT_EQ (glyph_checks::missingCharacters (*face, text), juce::String()) << r.resource << " " << text;
    }
}
