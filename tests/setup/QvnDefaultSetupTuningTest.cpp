// Tests of the setup tuning: the built-in values, reading the website's JSON value by value
// (types, ranges, row keys, card texts) and the process-wide tuning.
#include "QvnDefaultSetup.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using S = QvnDefaultSetup;

// Text that isn't valid JSON parses to an empty value, and parseTuning answers that with the
// built-in tuning. A typing mistake in a test's JSON therefore looks just like refused values:
// check the text first when a value seems to be ignored.
S::Tuning parsed (const juce::String& json) { return S::parseTuning (juce::JSON::parse (json)); }

// Plain letters take one byte each, so this length is the same in bytes and in code points. Tests
// that must tell the two apart add a two-byte letter.
juce::String letters (int count) { return juce::String::repeatedString ("a", count); }

/** The built-in values written out by hand, so that a change to them is seen. */
void expectBuiltIn (const S::Tuning& t)
{
    EXPECT_EQ (t.rev, 0);
    EXPECT_TRUE (t.vocals.compressor);
    // The vocals have their compressor on without given numbers, while the two bass rows below
    // count theirs as given. The threshold and ratio are equal in both, so this flag is what sets
    // them apart.
    EXPECT_FALSE (t.vocals.compNumbersGiven);
    EXPECT_FLOAT_EQ (t.vocals.compThresholdDb, -20.0f);
    EXPECT_FLOAT_EQ (t.vocals.compRatio, 4.0f);
    EXPECT_TRUE (t.vocals.eq);
    EXPECT_FLOAT_EQ (t.vocals.eqFreq, 3000.0f);
    EXPECT_FLOAT_EQ (t.vocals.eqGainDb, 3.0f);
    EXPECT_FLOAT_EQ (t.vocals.eqQ, 1.2f);
    EXPECT_TRUE (t.vocals.reverb);
    EXPECT_FLOAT_EQ (t.vocals.reverbSendDb, -11.0f);
    EXPECT_FLOAT_EQ (t.reverbSize, 0.3f);

    // The size shows that there are no other rows than the two looked up below. A failed ASSERT
    // leaves this helper alone: the test that called it runs on.
    ASSERT_EQ (t.rows.size(), 2u);
    for (const char* key : { "bass", "upright bass" })
    {
        SCOPED_TRACE (key);
        // Comes before the lookup because at() throws for a missing key, which would end the test
        // without naming the row.
        ASSERT_EQ (t.rows.count (key), 1u);
        const auto& r = t.rows.at (key);
        EXPECT_TRUE (r.compressor);
        EXPECT_TRUE (r.compNumbersGiven);
        EXPECT_FLOAT_EQ (r.compThresholdDb, -20.0f);
        EXPECT_FLOAT_EQ (r.compRatio, 4.0f);
        // The EQ is off, yet its numbers still have set values. A website row that just turns it
        // on gets these: 3000 Hz, no gain, Q 1.
        EXPECT_FALSE (r.eq);
        EXPECT_FLOAT_EQ (r.eqFreq, 3000.0f);
        EXPECT_FLOAT_EQ (r.eqGainDb, 0.0f);
        EXPECT_FLOAT_EQ (r.eqQ, 1.0f);
        EXPECT_FALSE (r.reverb);
        EXPECT_FLOAT_EQ (r.reverbSendDb, -11.0f);
    }
    EXPECT_EQ (t.winBuffer, 256);
    EXPECT_EQ (t.macBuffer, 128);
    // This value has three states: -1 when the website said nothing, 0 for false and 1 for true.
    EXPECT_EQ (t.sendFileToAll, -1);
    EXPECT_TRUE (t.cards.empty());
}
} // namespace

TEST (QvnDefaultSetupTuning, TheBuiltInValuesAndTheRowBase)
{
    expectBuiltIn (S::builtInTuning());

    // The base is what a website row starts from. It is not the built-in bass row: that one
    // differs by having the compressor on and its numbers given, so a row sent for the bass must
    // turn its compressor on itself.
    const auto base = S::rowTuningBase();
    EXPECT_FALSE (base.compressor);
    EXPECT_FALSE (base.compNumbersGiven);
    EXPECT_FLOAT_EQ (base.compThresholdDb, -20.0f);
    EXPECT_FLOAT_EQ (base.compRatio, 4.0f);
    EXPECT_FALSE (base.eq);
    EXPECT_FLOAT_EQ (base.eqFreq, 3000.0f);
    EXPECT_FLOAT_EQ (base.eqGainDb, 0.0f);
    EXPECT_FLOAT_EQ (base.eqQ, 1.0f);
    EXPECT_FALSE (base.reverb);
    EXPECT_FLOAT_EQ (base.reverbSendDb, -11.0f);
}

TEST (QvnDefaultSetupTuning, AnythingButAnObjectGivesExactlyTheBuiltInTuning)
{
    const auto builtIn = S::builtInTuning();
    // One value of each wrong sort: empty, number, text, boolean, array, broken JSON and no JSON
    // at all.
    const juce::var values[] = { juce::var(), juce::var (5), juce::var ("tuning"), juce::var (true),
                                 juce::JSON::parse ("[1, 2]"), juce::JSON::parse ("{oops"), juce::JSON::parse ("") };
    for (const auto& v : values)
    {
        SCOPED_TRACE (juce::JSON::toString (v, true).toStdString());
        const auto t = S::parseTuning (v);
        // Two checks on purpose. This one relies on the comparison operator, and the next reads
        // the fields against numbers written by hand, so a field the operator forgot would still
        // be seen.
        EXPECT_TRUE (t == builtIn);
        expectBuiltIn (t);
    }
    // Not an object for a row either: the base comes back unchanged.
    auto base = S::rowTuningBase();
    // The gain is moved away from its usual 0 so that this base can be told from a fresh one.
    // Returning rowTuningBase() instead of the base passed in would fail.
    base.eqGainDb = 5.0f;
    // The array holds an object that would turn the EQ on. It must not be looked into.
    EXPECT_TRUE (S::parseRowTuning (juce::JSON::parse ("[{\"eq\": true}]"), base) == base);
}

TEST (QvnDefaultSetupTuning, EqualityComparesEveryField)
{
    const auto builtIn = S::builtInTuning();
    // Each entry changes one field, so a field left out of the comparison fails in its own round.
    // A field added to Tuning needs an entry here. The rows get two: a changed value in a row, and
    // a row taken away.
    const std::function<void (S::Tuning&)> changes[] = {
        [] (S::Tuning& t) { t.rev = 1; },
        [] (S::Tuning& t) { t.vocals.compressor = false; },
        [] (S::Tuning& t) { t.vocals.compNumbersGiven = true; },
        [] (S::Tuning& t) { t.vocals.compThresholdDb = -21.0f; },
        [] (S::Tuning& t) { t.vocals.compRatio = 5.0f; },
        [] (S::Tuning& t) { t.vocals.eq = false; },
        [] (S::Tuning& t) { t.vocals.eqFreq = 3001.0f; },
        [] (S::Tuning& t) { t.vocals.eqGainDb = 2.0f; },
        [] (S::Tuning& t) { t.vocals.eqQ = 1.3f; },
        [] (S::Tuning& t) { t.vocals.reverb = false; },
        [] (S::Tuning& t) { t.vocals.reverbSendDb = -12.0f; },
        [] (S::Tuning& t) { t.reverbSize = 0.4f; },
        [] (S::Tuning& t) { t.rows["bass"].compRatio = 3.0f; },
        [] (S::Tuning& t) { t.rows.erase ("bass"); },
        [] (S::Tuning& t) { t.winBuffer = 512; },
        [] (S::Tuning& t) { t.macBuffer = 64; },
        [] (S::Tuning& t) { t.sendFileToAll = 1; },
        [] (S::Tuning& t) { t.cards["mic"] = "words"; },
    };
    int i = 0;
    for (const auto& change : changes)
    {
        // The changes have no names, so the trace shows the position in the list, counted from 0.
        SCOPED_TRACE (i++);
        // A new copy for each round. If the changes added up, the first difference would hide a
        // field that the operator doesn't compare.
        auto t = builtIn;
        change (t);
        // Both operators are asked, so they can't disagree about the same pair.
        EXPECT_TRUE (t != builtIn);
        EXPECT_FALSE (t == builtIn);
    }
}

TEST (QvnDefaultSetupTuning, RowsAndVocalsAreReadValueByValue)
{
    // Good and bad values are mixed so that each is judged alone. Here reverbSize 2 is above 1,
    // reverbSendDb -99 is below -60, eqFreq 50000 is above 16000 and eqQ 0 is below 0.2, while the
    // values beside them are fine.
    const auto t = parsed (R"({ "rev": 3, "reverbSize": 2,
        "vocals": { "eqGainDb": 4, "reverbSendDb": -99, "eqFreq": 50000 },
        "rows": { "Lead guitar": { "compressor": true },
                  "Drums": { "compressor": true, "compRatio": 3 },
                  "Keys": { "eq": true, "eqQ": 0 } } })");

    EXPECT_EQ (t.rev, 3);
    // A value out of range is dropped and not moved to the nearest end: 2 gives the built-in 0.3,
    // not 1.
    EXPECT_FLOAT_EQ (t.reverbSize, 0.3f);
    EXPECT_FLOAT_EQ (t.vocals.eqGainDb, 4.0f);
    EXPECT_FLOAT_EQ (t.vocals.eqFreq, 3000.0f);
    EXPECT_FLOAT_EQ (t.vocals.reverbSendDb, -11.0f);
    // Vocal values that the JSON leaves out come from the built-in vocals and not from the row
    // base, which has the compressor and EQ off and Q at 1.
    EXPECT_TRUE (t.vocals.compressor);
    EXPECT_FALSE (t.vocals.compNumbersGiven);
    EXPECT_TRUE (t.vocals.eq);
    EXPECT_FLOAT_EQ (t.vocals.eqQ, 1.2f);

    // A rows object replaces the built-in rows as a whole. The three names sent are what is left,
    // and the built-in bass row is gone because it wasn't among them.
    ASSERT_EQ (t.rows.size(), 3u);
    ASSERT_EQ (t.rows.count ("lead guitar"), 1u);
    ASSERT_EQ (t.rows.count ("drums"), 1u);
    ASSERT_EQ (t.rows.count ("keys"), 1u);
    EXPECT_EQ (t.rows.count ("bass"), 0u);

    // Turning the compressor on doesn't count as giving its numbers: the flag stays false, and
    // threshold and ratio are those of the base.
    auto lead = S::rowTuningBase();
    lead.compressor = true;
    EXPECT_TRUE (t.rows.at ("lead guitar") == lead);

    // One number is enough to set the flag. The ratio becomes 3, and the threshold that wasn't
    // sent stays at -20.
    auto drums = S::rowTuningBase();
    drums.compressor = true;
    drums.compNumbersGiven = true;
    drums.compRatio = 3.0f;
    EXPECT_TRUE (t.rows.at ("drums") == drums);
    EXPECT_FLOAT_EQ (t.rows.at ("drums").compThresholdDb, -20.0f);

    // The refused eqQ falls back to 1 and doesn't take the rest of the row with it: the EQ is
    // still on.
    auto keys = S::rowTuningBase();
    keys.eq = true;
    EXPECT_TRUE (t.rows.at ("keys") == keys);
    EXPECT_FLOAT_EQ (t.rows.at ("keys").eqQ, 1.0f);
}

TEST (QvnDefaultSetupTuning, BuffersSendToAllAndCards)
{
    {
        SCOPED_TRACE ("accepted");
        // In this raw string the \n reaches the JSON parser as an escape and becomes a real line
        // break in the card. The spaces around the words are trimmed. The other three cards drop
        // out: one is empty, one is a number and one has an unknown key.
        const auto t = parsed (R"({ "winBuffer": 512, "macBuffer": 5000, "sendFileToAll": true,
            "cards": { "scarlett": " Line one\nLine two ", "board": "", "mic": 5, "nope": "words" } })");
        EXPECT_EQ (t.winBuffer, 512);
        EXPECT_EQ (t.macBuffer, 128);
        EXPECT_EQ (t.sendFileToAll, 1);
        ASSERT_EQ (t.cards.size(), 1u);
        EXPECT_EQ (t.cards.at ("scarlett"), "Line one\nLine two");
    }
    {
        SCOPED_TRACE ("refused");
        // The raw string stops just after the quote that opens the card's text, and the piece
        // after the letters closes it. With 1501 letters the card is one over the limit, and it is
        // left out whole, not cut to 1500.
        const auto t = parsed (R"({ "winBuffer": 256.5, "macBuffer": 16, "sendFileToAll": "yes", "cards": { "extra": ")"
                               + letters (1501) + "\" } }");
        EXPECT_EQ (t.winBuffer, 256);
        EXPECT_EQ (t.macBuffer, 128);
        // Text isn't a boolean, so this stays at -1, the value for nothing said.
        EXPECT_EQ (t.sendFileToAll, -1);
        EXPECT_TRUE (t.cards.empty());
    }
    {
        SCOPED_TRACE ("only two values");
        const auto t = parsed (R"({ "sendFileToAll": false, "macBuffer": 64 })");
        // The expected tuning is the built-in one with two edits, and the whole is compared, so a
        // value changed by accident would show. It also tells a sent false, which gives 0, from no
        // value, which gives -1.
        auto expected = S::builtInTuning();
        expected.macBuffer = 64;
        expected.sendFileToAll = 0;
        EXPECT_TRUE (t == expected);
    }
}

TEST (QvnDefaultSetupTuning, TopLevelBounds)
{
    struct Case
    {
        const char* json;
        juce::int32 rev, winBuffer, macBuffer, sendFileToAll;
        float reverbSize;
    };
    // Buffers are taken from 32 to 2048 with both ends in, and otherwise fall back to 256 and 128.
    // The revision works differently: 2000000 is held at 1000000 instead of refused. Whole numbers
    // must be written as such, since 64.0 leaves macBuffer at 128. The reverb size does take a
    // plain 0 or 1.
    const Case cases[] = {
        { R"({"rev": -5})", 0, 256, 128, -1, 0.3f },
        { R"({"rev": 2000000})", 1000000, 256, 128, -1, 0.3f },
        { R"({"rev": 1000000})", 1000000, 256, 128, -1, 0.3f },
        { R"({"rev": 7.5})", 0, 256, 128, -1, 0.3f },
        { R"({"rev": 9000000000})", 1000000, 256, 128, -1, 0.3f },   // a 64-bit integer
        { R"({"rev": "3"})", 0, 256, 128, -1, 0.3f },
        { R"({"winBuffer": 32, "macBuffer": 2048})", 0, 32, 2048, -1, 0.3f },
        { R"({"winBuffer": 31, "macBuffer": 2049})", 0, 256, 128, -1, 0.3f },
        { R"({"winBuffer": 256.0, "macBuffer": 64.0})", 0, 256, 128, -1, 0.3f },   // written with a point
        { R"({"winBuffer": 100, "macBuffer": 1000})", 0, 100, 1000, -1, 0.3f },     // no power of two needed
        { R"({"winBuffer": "512", "macBuffer": true})", 0, 256, 128, -1, 0.3f },
        { R"({"sendFileToAll": 1})", 0, 256, 128, -1, 0.3f },
        { R"({"sendFileToAll": null})", 0, 256, 128, -1, 0.3f },
        { R"({"reverbSize": 0})", 0, 256, 128, -1, 0.0f },
        { R"({"reverbSize": 1})", 0, 256, 128, -1, 1.0f },
        { R"({"reverbSize": -0.01})", 0, 256, 128, -1, 0.3f },
        { R"({"reverbSize": 0.75})", 0, 256, 128, -1, 0.75f },
    };
    for (const auto& c : cases)
    {
        // The JSON is the name of the case. The five values are checked with EXPECT, so one run
        // shows each that is wrong.
        SCOPED_TRACE (c.json);
        const auto t = parsed (c.json);
        EXPECT_EQ (t.rev, c.rev);
        EXPECT_EQ (t.winBuffer, c.winBuffer);
        EXPECT_EQ (t.macBuffer, c.macBuffer);
        EXPECT_EQ (t.sendFileToAll, c.sendFileToAll);
        EXPECT_FLOAT_EQ (t.reverbSize, c.reverbSize);
    }
}

TEST (QvnDefaultSetupTuning, RowValueBoundsAndTypes)
{
    using R = S::RowTuning;
    struct Case
    {
        const char* json;
        std::function<void (R&)> expected;   // applied to the row base
    };
    // The ends belong to each range: ratio 1 to 20, threshold and reverb send -60 to 0, EQ
    // frequency 40 to 16000, gain -12 to 12, Q 0.2 to 8. An empty function means the base must
    // come back unchanged. So ratio 20.5 must not set compNumbersGiven either, and a switch takes
    // true but not 1 or "yes".
    const Case cases[] = {
        { R"({"compRatio": 20})", [] (R& r) { r.compRatio = 20.0f; r.compNumbersGiven = true; } },
        { R"({"compRatio": 1})", [] (R& r) { r.compRatio = 1.0f; r.compNumbersGiven = true; } },
        { R"({"compRatio": 20.5})", [] (R&) {} },
        { R"({"compRatio": 0.5})", [] (R&) {} },
        { R"({"compThresholdDb": 0})", [] (R& r) { r.compThresholdDb = 0.0f; r.compNumbersGiven = true; } },
        { R"({"compThresholdDb": -60})", [] (R& r) { r.compThresholdDb = -60.0f; r.compNumbersGiven = true; } },
        { R"({"compThresholdDb": -60.5})", [] (R&) {} },
        { R"({"compThresholdDb": 0.1})", [] (R&) {} },
        { R"({"compThresholdDb": -30.5, "compRatio": 2.5})",
          [] (R& r) { r.compThresholdDb = -30.5f; r.compRatio = 2.5f; r.compNumbersGiven = true; } },
        { R"({"compThresholdDb": "-30", "compRatio": null})", [] (R&) {} },
        { R"({"compressor": 1, "eq": "yes", "reverb": null})", [] (R&) {} },
        { R"({"compressor": true, "eq": true, "reverb": true})",
          [] (R& r) { r.compressor = r.eq = r.reverb = true; } },
        { R"({"eqFreq": 40, "eqGainDb": -12, "eqQ": 0.2})", [] (R& r) { r.eqFreq = 40.0f; r.eqGainDb = -12.0f; r.eqQ = 0.2f; } },
        { R"({"eqFreq": 16000, "eqGainDb": 12, "eqQ": 8})", [] (R& r) { r.eqFreq = 16000.0f; r.eqGainDb = 12.0f; r.eqQ = 8.0f; } },
        { R"({"eqFreq": 39.9, "eqGainDb": -12.1, "eqQ": 0.19})", [] (R&) {} },
        { R"({"eqFreq": 16001, "eqGainDb": 12.1, "eqQ": 8.1})", [] (R&) {} },
        { R"({"reverbSendDb": -60})", [] (R& r) { r.reverbSendDb = -60.0f; } },
        { R"({"reverbSendDb": 0})", [] (R& r) { r.reverbSendDb = 0.0f; } },
        { R"({"reverbSendDb": -99})", [] (R&) {} },
        { R"({"reverbSendDb": 1})", [] (R&) {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // Expectation and input start from the same base. The whole row is then compared, so a
        // value that also changed a field next to it would fail.
        auto expected = S::rowTuningBase();
        c.expected (expected);
        EXPECT_TRUE (S::parseRowTuning (juce::JSON::parse (c.json), S::rowTuningBase()) == expected);
    }

    // A base whose numbers are given keeps them given, whatever the value holds.
    auto given = S::rowTuningBase();
    // Reading can set this flag but doesn't clear it. Ratio 50 is refused and 6 stays, the flag is
    // still true, and the EQ in the same object is taken.
    given.compNumbersGiven = true;
    given.compRatio = 6.0f;
    const auto kept = S::parseRowTuning (juce::JSON::parse (R"({"compRatio": 50, "eq": true})"), given);
    EXPECT_TRUE (kept.compNumbersGiven);
    EXPECT_FLOAT_EQ (kept.compRatio, 6.0f);
    EXPECT_TRUE (kept.eq);
}

TEST (QvnDefaultSetupTuning, ANumberThatIsNotANumberFailsEveryRange)
{
    // The object is built by hand because JSON has no way to write this number. The var made from
    // it below takes a counted reference, so nothing deletes it here.
    auto* o = new juce::DynamicObject();
    // Each comparison with this number is false. A check that refuses what is below or above the
    // range would let it through: the value must be taken when it lies inside.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* name : { "compThresholdDb", "compRatio", "eqFreq", "eqGainDb", "eqQ", "reverbSendDb" })
        o->setProperty (name, nan);
    const juce::var row (o);
    // A value that slipped in would also fail this comparison, since it isn't equal to itself.
    EXPECT_TRUE (S::parseRowTuning (row, S::rowTuningBase()) == S::rowTuningBase());

    auto* top = new juce::DynamicObject();
    top->setProperty ("reverbSize", nan);
    EXPECT_TRUE (S::parseTuning (juce::var (top)) == S::builtInTuning());
}

TEST (QvnDefaultSetupTuning, RowKeysAreTrimmedLowerCaseLimitedInLengthAndNumber)
{
    {
        SCOPED_TRACE ("an empty rows object removes the built-in rows; a non-object keeps them");
        // An empty object is a real answer, no rows at all, and is followed. An array or a text is
        // no answer, so the two built-in rows stay.
        EXPECT_TRUE (parsed (R"({"rows": {}})").rows.empty());
        EXPECT_EQ (parsed (R"({"rows": []})").rows.size(), 2u);
        EXPECT_EQ (parsed (R"({"rows": "bass"})").rows.size(), 2u);
    }
    {
        SCOPED_TRACE ("names that differ in case and surrounding spaces are one row, the later wins");
        // The first two names differ as JSON names, so both get past the parser and meet only
        // after trimming and lower-casing. The third is nothing but spaces, has no name left after
        // the trim and is skipped.
        const auto t = parsed (R"({"rows": { "Keys": { "eqGainDb": 2 }, "  kEYS ": { "eqGainDb": 5 }, "   ": { "eq": true } }})");
        ASSERT_EQ (t.rows.size(), 1u);
        ASSERT_EQ (t.rows.count ("keys"), 1u);
        EXPECT_FLOAT_EQ (t.rows.at ("keys").eqGainDb, 5.0f);
        EXPECT_FALSE (t.rows.at ("keys").eq);   // from the row base, not from the earlier entry
    }
    {
        SCOPED_TRACE ("40 characters kept, 41 skipped; code points are counted");
        // This makes 40 code points but 41 bytes in UTF-8, so a limit counted in bytes would
        // refuse it.
        const auto forty = letters (39) + juce::String::charToString (0x00e9);   // a two-byte letter
        // The third name has 43 characters as written and 41 after its two outer spaces are
        // trimmed, so it is still one too long. Of the three names just the first is left.
        const auto t = parsed ("{\"rows\": { \"" + forty + "\": {}, \"" + letters (41) + "\": {}, \" " + letters (40)
                               + "B \": {} }}");
        ASSERT_EQ (t.rows.size(), 1u);
        EXPECT_EQ (t.rows.count (forty), 1u);
    }
    {
        SCOPED_TRACE ("61 names keep the first 60; the 61st is skipped even when it is already there");
        juce::String json = "{\"rows\": {";
        // This fills the limit exactly, from row 0 to row 59, each with a gain of 1 that a later
        // entry could change.
        for (int i = 0; i < 60; ++i)
            json << "\"row " << i << "\": {\"eqGainDb\": 1},";
        // Both entries come after the limit is reached. "ROW 0" has the same key as "row 0" and
        // would add no new row, but it is skipped as well.
        json << "\"row 60\": {}, \"ROW 0\": {\"eqGainDb\": 7}}}";
        const auto t = parsed (json);
        ASSERT_EQ (t.rows.size(), 60u);
        EXPECT_EQ (t.rows.count ("row 59"), 1u);
        EXPECT_EQ (t.rows.count ("row 60"), 0u);
        // Still 1 and not 7: being past the limit wins over the rule that the later of two equal
        // names counts.
        EXPECT_FLOAT_EQ (t.rows.at ("row 0").eqGainDb, 1.0f);
    }
}

TEST (QvnDefaultSetupTuning, CardTextsAreCleanedTrimmedAndLimited)
{
    struct Case
    {
        juce::String text;   // the card "extra" as the JSON value holds it
        bool taken;
        juce::String expected;
    };
    // The order is clean, trim, count. Control characters are removed, except line breaks and
    // tabs: "A\rB" becomes "AB", and "\r\n" becomes one line break. Text with nothing left gives
    // no card. The 1500 two-byte letters make 3000 bytes and are still taken.
    const Case cases[] = {
        { letters (1500), true, letters (1500) },
        { letters (1501), false, {} },
        { "  " + letters (1500) + " \n ", true, letters (1500) },   // counted after the trim
        { juce::String::repeatedString (juce::String::charToString (0x00e9), 1500), true,
          juce::String::repeatedString (juce::String::charToString (0x00e9), 1500) },   // code points, not bytes
        { "Line one\r\nLi\vne\b two\f!", true, "Line one\nLine two!" },   // removed inside the text too
        { "A\rB", true, "AB" },
        { "\b\f\v\r", false, {} },
        { " \n\t ", false, {} },
        { "Tab\tkept", true, "Tab\tkept" },
    };
    for (const auto& c : cases)
    {
        // Some of these texts have 1500 characters, so the trace shows the first 40.
        SCOPED_TRACE (c.text.substring (0, 40).toStdString());
        // Both objects are handed to a var, which shares ownership of them, so they need no
        // delete.
        auto* cards = new juce::DynamicObject();
        cards->setProperty ("extra", c.text);
        auto* top = new juce::DynamicObject();
        top->setProperty ("cards", juce::var (cards));
        // Through JSON text and back, as the stored text is read.
        const auto t = parsed (juce::JSON::toString (juce::var (top), true));
        if (c.taken)
        {
            // Must stop the test if the card is missing, because at() on the next line would
            // throw.
            ASSERT_EQ (t.cards.count ("extra"), 1u);
            EXPECT_EQ (t.cards.at ("extra"), c.expected);
        }
        else
            EXPECT_EQ (t.cards.count ("extra"), 0u);
    }

    // The five known keys are taken and "other" is dropped. Comparing the whole map shows that no
    // further key came in.
    const auto all = parsed (R"({"cards": {"scarlett": "S", "interface": "I", "board": "B", "mic": "M", "extra": "E", "other": "O"}})");
    const std::map<juce::String, juce::String> expected { { "scarlett", "S" }, { "interface", "I" }, { "board", "B" },
                                                          { "mic", "M" }, { "extra", "E" } };
    EXPECT_EQ (all.cards, expected);
    EXPECT_TRUE (parsed (R"({"cards": ["scarlett"]})").cards.empty());
}

TEST (QvnDefaultSetupTuning, TheProcessWideTuningStartsBuiltInAndIsReplacedWhole)
{
    // A reference, so the next line can check that two calls give the same object and that writing
    // through one is seen through the other.
    auto& t = S::tuning();
    EXPECT_EQ (&t, &S::tuning());
    // Unlike t, this is a copy, and it is what the end of the test puts back.
    const auto kept = t;
    // The test needs the built-in tuning at its start, so it depends on the tests before it in the
    // process having put theirs back.
    EXPECT_TRUE (kept == S::builtInTuning()) << "another test left the process-wide tuning changed";

    S::tuning() = parsed (R"({"rev": 9, "macBuffer": 64})");
    EXPECT_EQ (S::tuning().rev, 9);
    EXPECT_EQ (S::tuning().macBuffer, 64);
    // A newer tuning is built from the built-in one, not from the previous website tuning.
    S::tuning() = parsed (R"({"rev": 10})");
    // The 64 from revision 9 is gone though revision 10 said nothing about the buffer. The
    // assignment replaces the whole tuning, and what the JSON leaves out is built in.
    EXPECT_EQ (S::tuning().macBuffer, 128);

    // Puts the tuning back for the tests that follow. The checks above are EXPECT and not ASSERT,
    // so this line is still reached when one of them fails.
    S::tuning() = kept;
    EXPECT_TRUE (S::tuning() == S::builtInTuning());
}
