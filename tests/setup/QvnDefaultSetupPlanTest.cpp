// The guided setup's plans and rows: which device channels a setup uses, which instrument rows a
// play list makes, whether a link's play list may be used, the rows' display order, the
// replacement of "Other", and the fingerprint of an engine's input rows.
#include "QvnDefaultSetup.h"

#include "../engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Plan = QvnDefaultSetup::Plan;

// Puts a plan into words for the failure messages, for example "mic 0, instrument 1, loopback -1",
// where -1 stands for a channel the setup does not use.
juce::String describe (const Plan& p)
{
    return "mic " + juce::String (p.mic) + ", instrument " + juce::String (p.instrument) + ", loopback "
         + juce::String (p.loopback);
}

// Brackets each name so that names with spaces stay apart: Bass and Pedal steel print as
// "[Bass][Pedal steel]". An empty list prints as "[]", and so does a list holding one empty name.
juce::String describe (const juce::StringArray& rows) { return "[" + rows.joinIntoString ("][") + "]"; }

// Names count from 1 while the plans count channels from 0, so with an empty prefix channel 2 is
// called "3".
juce::StringArray numbered (const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 1; i <= count; ++i)
        names.add (prefix + juce::String (i));
    return names;
}

// Each argument is a channel index from 0, or -1 for none. The loopback index is the first channel
// of a stereo pair.
Plan plan (int mic, int instrument, int loopback)
{
    Plan p;
    p.mic = mic;
    p.instrument = instrument;
    p.loopback = loopback;
    return p;
}
} // namespace

// Pins down how the three channels are chosen. A loopback name counts only when another channel
// follows it, and the first such name wins. Without one, a loopback at 2 is assumed only for
// exactly four inputs on a device named Focusrite or Scarlett. The mic then takes channel 0 and
// the instrument channel 1, each only if it exists and lies before the loopback.
TEST (QvnDefaultSetupPlan, MakePlanFromChannelNamesAndDeviceName)
{
    struct Case
    {
        const char* what;
        juce::StringArray channels;
        const char* device;
        Plan expected;
    };

    // Two cases show the rules meeting. With "1", "2", "3", "Loopback" on a Scarlett 4i4, the name
    // at index 3 has no second channel, so the four-input rule decides and gives 2, not 3. With
    // "Mic", "Loopback L", "Loopback R", the loopback starts at 1, which leaves the mic on 0 and
    // no channel for an instrument, hence -1.
    const Case cases[] = {
        { "Scarlett, loopback pair named", { "Input 1", "Input 2", "Loopback 1", "Loopback 2" }, "Scarlett 2i2 4th Gen", plan (0, 1, 2) },
        { "the same names under the Windows driver's name", { "Input 1", "Input 2", "Loopback 1", "Loopback 2" }, "Focusrite USB ASIO", plan (0, 1, 2) },
        { "analogue inputs, loopback named", { "Analogue 1", "Analogue 2", "Loopback 1", "Loopback 2" }, "Focusrite USB ASIO", plan (0, 1, 2) },
        { "four unnamed inputs on a Focusrite", numbered ("", 4), "Focusrite USB ASIO", plan (0, 1, 2) },
        { "ALSA's channel names on a Scarlett", numbered ("channel ", 4), "Scarlett 2i2 4th Gen, USB Audio", plan (0, 1, 2) },
        { "four unnamed inputs, name in upper case", numbered ("", 4), "SCARLETT 4I4", plan (0, 1, 2) },
        { "four unnamed inputs on another device: no loopback guessed", numbered ("channel ", 4), "HDA Intel PCH, ALC3246 Analog", plan (0, 1, -1) },
        { "three unnamed inputs on a Focusrite", numbered ("", 3), "Focusrite USB ASIO", plan (0, 1, -1) },
        { "two inputs, no loopback", { "Input 1", "Input 2" }, "Scarlett Solo", plan (0, 1, -1) },
        { "six unnamed inputs: no loopback guessed", numbered ("", 6), "Focusrite USB ASIO", plan (0, 1, -1) },
        { "one input", { "Input 1" }, "Scarlett", plan (0, -1, -1) },
        { "no inputs", {}, "Scarlett 2i2 4th Gen", plan (-1, -1, -1) },
        { "no inputs, no name", {}, "", plan (-1, -1, -1) },
        { "loopback on the last channel only is ignored", { "Mic", "Line", "Loopback" }, "USB Audio Device", plan (0, 1, -1) },
        { "loopback on the last of four interface channels: the four-input rule", { "1", "2", "3", "Loopback" }, "Scarlett 4i4", plan (0, 1, 2) },
        { "loopback on channel 1", { "Mic", "Loopback L", "Loopback R" }, "Scarlett 2i2 4th Gen", plan (0, -1, 1) },
        { "loopback on channel 0", { "Loopback L", "Loopback R", "Mic" }, "Scarlett 2i2 4th Gen", plan (-1, -1, 0) },
        { "loopback found late, any case", { "1", "2", "3", "4", "LOOPBACK 1", "LOOPBACK 2" }, "Focusrite USB ASIO", plan (0, 1, 4) },
        { "the first loopback name wins", { "In", "Loopback A", "Loopback B", "Loopback C" }, "Scarlett 4i4", plan (0, -1, 1) },
        { "a single loopback channel cannot start the Track row", { "Loopback" }, "Scarlett", plan (0, -1, -1) },
    };

    for (const auto& c : cases)
    {
        // The label goes into any failure message, and the EXPECT below lets the remaining cases
        // run after one has failed.
        SCOPED_TRACE (c.what);
        const auto got = QvnDefaultSetup::makePlan (c.channels, c.device);
        EXPECT_EQ (got, c.expected) << "got " << describe (got) << ", expected " << describe (c.expected);
    }
}

// A play list is split at commas only, and each name is looked up on its own. Vocal names, unknown
// names and empty pieces add nothing, a row already listed is not added again, and the list stops
// at six rows.
TEST (QvnDefaultSetupPlan, RowsForPlays)
{
    struct Case
    {
        const char* plays;
        juce::StringArray rows;
    };

    // In the list that ends in "strings,other", Guitar to Strings already fill the six places, so
    // Other is dropped by the limit and not because its name is unknown. "lead guitar;bass" has no
    // comma, so it is looked up as one name and matches nothing.
    const Case cases[] = {
        { "drums", { "Drums" } },
        { "lead vocals,lead guitar,piano / keys", { "Lead guitar", "Keys" } },
        { "lead vocals", {} },
        { "", {} },
        { "drums,electronic drums,percussion", { "Drums", "Percussion" } },
        { "Violin / fiddle, Slide / pedal steel ,saxophone", { "Violin", "Pedal steel", "Saxophone" } },
        { "lead_vocals,rhythm_guitar,piano_/_keys,slide_/_pedal_steel", { "Rhythm guitar", "Keys", "Pedal steel" } },
        { "producer / engineer,kazoo", {} },
        { "guitar,bass,drums,keys,horns,strings,other", { "Guitar", "Bass", "Drums", "Keys", "Horns", "Strings" } },
        // A repeated row takes no place among the six.
        { "guitar,bass,bass guitar,drums,keys,horns,strings,other", { "Guitar", "Bass", "Drums", "Keys", "Horns", "Strings" } },
        // The first mention fixes the place; the vocal names never make a row.
        { "bass,backing vocals,drums,upright bass,bass", { "Bass", "Drums", "Upright bass" } },
        { ",,drums,, ,", { "Drums" } },
        { "\"drums,bass\"", {} },   // quotes have no meaning: the names are "\"drums" and "bass\""
        { "lead guitar;bass", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plays);
        const auto got = QvnDefaultSetup::rowsForPlays (c.plays);
        EXPECT_EQ (got, c.rows) << "got " << describe (got);
    }
}

// The accepted characters seen here are ASCII letters and digits, space, comma, slash, underscore
// and hyphen, in at most 400 characters. One character outside the set refuses the whole text, and
// an empty text is accepted.
TEST (QvnDefaultSetupPlan, PlayIsPlain)
{
    // Exactly the longest length allowed: adding "b" makes 401 and is refused, while dropping one
    // letter and adding a comma makes 400 again and is accepted.
    const juce::String letters400 = juce::String::repeatedString ("a", 400);
    // Built from its code point because juce::String expects plain ASCII in a char literal.
    const juce::String eAcute = juce::String::charToString ((juce::juce_wchar) 0xe9);

    struct Case
    {
        juce::String plays;
        bool plain;
    };

    // The last case is 200 characters and 400 bytes in UTF-8, so it is within the limit by either
    // count and can be refused only for its letters.
    const Case cases[] = {
        { "lead vocals,piano / keys,rapper / mc", true },
        { "", true },
        { "Lead_Guitar-2,Bass/Keys 09", true },
        { letters400, true },
        { letters400 + "b", false },
        { letters400.substring (1) + ",", true },
        { "drums&g=x", false },
        { "<b>", false },
        { "drums\tbass", false },
        { "drums\nbass", false },
        { "bass;keys", false },
        { "bass%2Ckeys", false },
        { "\"bass\"", false },
        { "caf" + eAcute, false },   // a letter, but not one of the ASCII letters
        { juce::String::repeatedString (eAcute, 200), false },
    };

    for (const auto& c : cases)
    {
        // Only the first 60 characters are shown, to keep the message short; the length then tells
        // the 400-letter case from the one with 401.
        SCOPED_TRACE (c.plays.substring (0, 60) + " (" + juce::String (c.plays.length()) + " characters)");
        EXPECT_EQ (QvnDefaultSetup::playIsPlain (c.plays), c.plain);
    }
}

// Here a single name is looked up, so the vocal names do give "Vocals", although rowsForPlays
// leaves that row out. Several names may share a row, as bass and bass guitar do, and an empty
// result means no row.
TEST (QvnDefaultSetupPlan, RowForEveryWebsiteInstrumentName)
{
    struct Case
    {
        const char* instrument;
        const char* row;
    };

    const Case table[] = {
        { "vocals", "Vocals" },
        { "lead vocals", "Vocals" },
        { "backing vocals", "Vocals" },
        { "rapper / mc", "Vocals" },
        { "guitar", "Guitar" },
        { "lead guitar", "Lead guitar" },
        { "rhythm guitar", "Rhythm guitar" },
        { "acoustic guitar", "Acoustic guitar" },
        { "slide / pedal steel", "Pedal steel" },
        { "bass", "Bass" },
        { "bass guitar", "Bass" },
        { "upright bass", "Upright bass" },
        { "keys", "Keys" },
        { "piano / keys", "Keys" },
        { "organ", "Organ" },
        { "synth", "Synth" },
        { "drums", "Drums" },
        { "electronic drums", "Drums" },
        { "percussion", "Percussion" },
        { "horns", "Horns" },
        { "saxophone", "Saxophone" },
        { "trumpet", "Trumpet" },
        { "trombone", "Trombone" },
        { "flute", "Flute" },
        { "strings", "Strings" },
        { "violin / fiddle", "Violin" },
        { "cello", "Cello" },
        { "harmonica", "Harmonica" },
        { "banjo", "Banjo" },
        { "mandolin", "Mandolin" },
        { "ukulele", "Ukulele" },
        { "dj", "DJ" },
        { "other", "Other" },
        { "producer / engineer", "" },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.instrument);
        EXPECT_EQ (QvnDefaultSetup::rowForInstrument (c.instrument), juce::String (c.row));
    }
}

// Underscores must become spaces before the ends are trimmed: "_dj_" turns into " dj " and then
// "dj", whereas trimming first would leave the spaces on and find nothing. After that the whole
// name has to match, so "drum" and "piano/keys" give no row.
TEST (QvnDefaultSetupPlan, RowForInstrumentNormalisesOnlyUnderscoresEndsAndCase)
{
    struct Case
    {
        const char* instrument;
        const char* row;
    };

    const Case cases[] = {
        { "bass_guitar", "Bass" },
        { "  Upright_Bass \t", "Upright bass" },
        { "PIANO_/_KEYS", "Keys" },
        { "_dj_", "DJ" },
        { "Producer_/_Engineer", "" },
        { "kazoo", "" },
        { "", "" },
        { "lead  guitar", "" },   // inner spaces are not squeezed
        { "piano/keys", "" },
        { "drum", "" },
        { "drums kit", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.instrument);
        EXPECT_EQ (QvnDefaultSetup::rowForInstrument (c.instrument), juce::String (c.row));
    }
}

// The key is 0 for Vocals, the place in the list counted from 1 for a listed row, 100 for any
// other name and 1000 for Track. Case is ignored.
TEST (QvnDefaultSetupPlan, RowOrderPutsVocalsFirstTheListedRowsInOrderAndTrackLast)
{
    // The positions are the sort keys, so moving a name here changes the display order: Lead
    // guitar at index 0 gets key 1, and Other at index 8 gets key 9.
    EXPECT_EQ (QvnDefaultSetup::rowOrderList(),
               juce::StringArray ({ "Lead guitar", "Rhythm guitar", "Acoustic guitar", "Bass", "Keys", "Drums", "Horns",
                                    "Strings", "Other" }));

    struct Case
    {
        const char* row;
        int order;
    };

    // "Guitar" gets 100 although "Lead guitar" gets 1, since only whole names match the list.
    const Case cases[] = {
        { "Vocals", 0 },       { "vocals", 0 },  { "TRACK", 1000 },   { "track", 1000 },  { "Lead guitar", 1 },
        { "LEAD GUITAR", 1 },  { "Bass", 4 },    { "keys", 5 },       { "Strings", 8 },   { "Other", 9 },
        { "Violin", 100 },     { "Pedal steel", 100 }, { "Guitar", 100 }, { "Board", 100 }, { "", 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        EXPECT_EQ (QvnDefaultSetup::rowOrder (c.row), c.order);
    }

    // As the rows menu sorts: a stable sort by the key.
    std::vector<juce::String> rows { "Track", "Violin", "Other", "Keys", "Vocals", "Guitar", "Lead guitar", "drums" };
    // Violin and Guitar share the key 100, so only a stable sort is sure to keep them in the order
    // given. The keys of the rows above are 1000, 100, 9, 5, 0, 100, 1 and 6.
    std::stable_sort (rows.begin(), rows.end(), [] (const juce::String& a, const juce::String& b) {
        return QvnDefaultSetup::rowOrder (a) < QvnDefaultSetup::rowOrder (b);
    });
    const std::vector<juce::String> sorted { "Vocals", "Lead guitar", "Keys", "drums", "Other", "Violin", "Guitar", "Track" };
    EXPECT_EQ (rows, sorted);
}

// Ties the choices offered to the player to the function that applies the pick: the row text of a
// choice is what replaceOther takes as its second argument.
TEST (QvnDefaultSetupPlan, PlayChoicesAndReplacingOther)
{
    const auto& choices = QvnDefaultSetup::playChoices();
    const std::pair<const char*, const char*> expectedChoices[] = {
        { "Just vocals", "-" }, { "Guitar", "Guitar" }, { "Bass", "Bass" },       { "Keys", "Keys" },
        { "Drums", "Drums" },   { "Horns", "Horns" },   { "Strings", "Strings" }, { "Something else", "Other" },
    };
    // This has to stop the test, because the loop runs over the real choices and would read past
    // the expected ones if there were more.
    ASSERT_EQ (choices.size(), std::size (expectedChoices));
    for (size_t i = 0; i < choices.size(); ++i)
    {
        SCOPED_TRACE (expectedChoices[i].first);
        // Compares the characters; EXPECT_EQ on two char pointers would compare only their
        // addresses.
        EXPECT_STREQ (choices[i].shown, expectedChoices[i].first);
        EXPECT_STREQ (choices[i].row, expectedChoices[i].second);
    }
    // The cases below write this marker as "-", so the two must stay the same text.
    EXPECT_STREQ (QvnDefaultSetup::justVocals, choices.front().row);

    struct Case
    {
        const char* what;
        juce::StringArray rows;
        const char* picked;
        juce::StringArray expected;
    };

    // The pick takes the place of Other unless its row is already listed: Other, Bass with the
    // pick Bass leaves one Bass. Without an Other in the list, the pick is ignored, and an empty
    // pick changes nothing.
    const Case cases[] = {
        { "just vocals removes Other", { "Other" }, "-", {} },
        { "a pick replaces Other", { "Other" }, "Bass", { "Bass" } },
        { "nothing picked keeps Other", { "Other" }, "", { "Other" } },
        { "something else keeps Other", { "Other" }, "Other", { "Other" } },
        { "a pick already listed is not listed twice", { "Bass", "Other" }, "Bass", { "Bass" } },
        { "nor when Other comes first", { "Other", "Bass" }, "Bass", { "Bass" } },
        { "the place of Other is kept", { "Drums", "Other", "Keys" }, "Guitar", { "Drums", "Guitar", "Keys" } },
        { "only exactly Other is replaced", { "other", "Bass" }, "-", { "other", "Bass" } },
        { "no Other: the rows stay", { "Drums", "Keys" }, "-", { "Drums", "Keys" } },
        { "no rows", {}, "Bass", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto got = QvnDefaultSetup::replaceOther (c.rows, c.picked);
        EXPECT_EQ (got, c.expected) << "got " << describe (got);
    }
}

// Each row in use adds "name|first channel|channel count;" in row order, so two engines with the
// same rows give the same text.
TEST (QvnDefaultSetupPlan, RowsFingerprintOfARealEngine)
{
    TempHome home;
    // The folder is declared before the engine, so it is destroyed after it.
    auto engine = makeEngine (Deliverable::application, home.supportDir());

    engine->setInputGroupCount (0);
    EXPECT_EQ (QvnDefaultSetup::rowsFingerprint (*engine), juce::String());

    engine->setInputGroupCount (3);
    const char* names[] = { "Vocals", "", "Track" };
    // Each pair is the first channel and the number of channels, so { 2, 2 } covers channels 2 and
    // 3.
    const int ranges[][2] = { { 0, 1 }, { 1, 1 }, { 2, 2 } };
    for (int i = 0; i < 3; ++i)
    {
        engine->setInputGroupName (i, names[i]);
        engine->setInputGroupChannelStartAndCount (i, ranges[i][0], ranges[i][1]);
    }
    // A named row beyond the rows in use is not part of it.
    engine->setInputGroupName (3, "Bass");
    engine->setInputGroupChannelStartAndCount (3, 5, 1);

    const auto before = QvnDefaultSetup::rowsFingerprint (*engine);
    // The row without a name still appears, as "|1|1;", so an unnamed row is not mistaken for a
    // missing one.
    EXPECT_EQ (before, juce::String ("Vocals|0|1;|1|1;Track|2|2;"));

    // Each field the player may change changes the fingerprint.
    engine->setInputGroupChannelStartAndCount (2, 2, 1);
    EXPECT_EQ (QvnDefaultSetup::rowsFingerprint (*engine), juce::String ("Vocals|0|1;|1|1;Track|2|1;"));
    // A start of two digits shows why the fields need separators: without them, 12 and 2 would
    // read the same as 1 and 22.
    engine->setInputGroupChannelStartAndCount (2, 12, 2);
    EXPECT_EQ (QvnDefaultSetup::rowsFingerprint (*engine), juce::String ("Vocals|0|1;|1|1;Track|12|2;"));
    engine->setInputGroupName (1, "Keys");
    EXPECT_EQ (QvnDefaultSetup::rowsFingerprint (*engine), juce::String ("Vocals|0|1;Keys|1|1;Track|12|2;"));
    // Row 3 got its name and channel while only three rows were in use. Raising the count brings
    // it in with those values, which adds "Bass|5|1;" at the end.
    engine->setInputGroupCount (4);
    EXPECT_EQ (QvnDefaultSetup::rowsFingerprint (*engine), juce::String ("Vocals|0|1;Keys|1|1;Track|12|2;Bass|5|1;"));
}
