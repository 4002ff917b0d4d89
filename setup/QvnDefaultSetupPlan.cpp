// QvnDefaultSetup: plans and rows (the row tables, makePlan, the play list, the row order and
// the rows' fingerprint).
#include "QvnDefaultSetup.h"

#include "VelorinPluginProcessor.h"

namespace
{
// One name and the row it makes. Several names may share a row, so "drums" and "electronic drums"
// end up as a single Drums row once rowsForPlays has dropped the repeat.
struct InstrumentRow
{
    const char* instrument;   // the website's name: lower case, words separated by single spaces
    const char* row;          // "" makes no row
};

// The website's instrument names and the row each one makes.
constexpr InstrumentRow instrumentRows[] = {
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

// What a play list may hold: ASCII letters and digits, space, "_", ",", "/" and "-".
bool isPlainPlayCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == ' ' || c == '_' || c == ',' || c == '/' || c == '-';
}
} // namespace

// The order here is behaviour, not layout: rowOrder returns a row's position in this list plus
// one, so inserting a row shifts the rank of those after it.
const juce::StringArray& QvnDefaultSetup::rowOrderList()
{
    static const juce::StringArray rows { "Lead guitar", "Rhythm guitar", "Acoustic guitar", "Bass", "Keys",
                                          "Drums",       "Horns",         "Strings",         "Other" };
    return rows;
}

const std::vector<QvnDefaultSetup::PlayChoice>& QvnDefaultSetup::playChoices()
{
    static const std::vector<PlayChoice> choices {
        { "Just vocals", justVocals },
        { "Guitar", "Guitar" },
        { "Bass", "Bass" },
        { "Keys", "Keys" },
        { "Drums", "Drums" },
        { "Horns", "Horns" },
        { "Strings", "Strings" },
        { "Something else", "Other" },
    };
    return choices;
}

// Only the exact spelling "Other" is replaced. An empty pick leaves it in place, justVocals drops
// it, and a pick that is already a row adds no second one: Bass and Other with "Bass" picked give
// just Bass.
juce::StringArray QvnDefaultSetup::replaceOther (const juce::StringArray& rows, const juce::String& picked)
{
    juce::StringArray result;

    for (const auto& row : rows)
    {
        if (row != "Other")
            result.addIfNotAlreadyThere (row);
        else if (picked.isEmpty())
            result.addIfNotAlreadyThere (row);
        else if (picked != justVocals)
            result.addIfNotAlreadyThere (picked);
    }

    return result;
}

// Plan values are zero-based channel indexes, with -1 for an input that does not exist. A named
// loopback channel decides first, then the four-channel interface layout, then the plain channel
// count.
QvnDefaultSetup::Plan QvnDefaultSetup::makePlan (const juce::StringArray& inputChannelNames, const juce::String& deviceName)
{
    const int count = inputChannelNames.size();
    Plan plan;

    // The Track row takes two channels, so the last channel can never start it.
    for (int i = 0; i < count - 1; ++i)
    {
        if (inputChannelNames[i].containsIgnoreCase ("loopback"))
        {
            plan.loopback = i;
            // Mic and instrument may only use channels before the loopback pair. Loopback found at
            // 2 gives 0, 1, 2; found at 1 it leaves the mic alone; found at 0 it leaves neither.
            plan.mic = i >= 1 ? 0 : -1;
            plan.instrument = i >= 2 ? 1 : -1;
            return plan;
        }
    }

    // An interface whose loopback pair is not named: two inputs, then the loopback pair.
    if (isInterfaceName (deviceName) && count == 4)
    {
        plan.mic = 0;
        plan.instrument = 1;
        plan.loopback = 2;
        return plan;
    }

    plan.mic = count >= 1 ? 0 : -1;
    plan.instrument = count >= 2 ? 1 : -1;
    return plan;
}

juce::StringArray QvnDefaultSetup::rowsForPlays (const juce::String& plays)
{
    juce::StringArray rows;
    auto rest = plays;

    // The exit test sits after the name is handled, so the piece behind the last comma is still
    // read. An empty list is one empty name, which makes no row.
    for (;;)
    {
        const int comma = rest.indexOfChar (',');
        const auto name = comma < 0 ? rest : rest.substring (0, comma);
        const auto row = rowForInstrument (name);

        // The plan always makes the Vocals row; it is never one of the instrument rows.
        if (row.isNotEmpty() && row != vocalsRow)
            rows.addIfNotAlreadyThere (row);

        if (comma < 0)
            break;

        rest = rest.substring (comma + 1);
    }

    // Trimmed from the end, so the rows named first are kept. Repeats are already gone and do not
    // use up places.
    while (rows.size() > maxPlayRows)
        rows.remove (rows.size() - 1);

    return rows;
}

bool QvnDefaultSetup::playIsPlain (const juce::String& plays)
{
    if (plays.length() > maxPlayListLength)   // code points, not bytes
        return false;

    for (auto p = plays.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isPlainPlayCharacter (*p))
            return false;

    return true;
}

juce::String QvnDefaultSetup::rowForInstrument (const juce::String& instrument)
{
    // Underscores become spaces before the trim, so "_bass_" still finds "bass". Double spaces
    // inside a name are not joined, and such a name matches nothing.
    const auto key = instrument.replaceCharacter ('_', ' ').trim().toLowerCase();

    for (const auto& entry : instrumentRows)
        if (key == entry.instrument)
            return entry.row;

    return {};
}

// Vocals is 0, listed rows are 1 to 9, unlisted ones such as Violin share 100, and Track is 1000.
// The gaps keep unlisted rows after Other and before Track.
int QvnDefaultSetup::rowOrder (const juce::String& row)
{
    if (row.equalsIgnoreCase (vocalsRow))
        return 0;

    if (row.equalsIgnoreCase (trackRow))
        return 1000;

    const int position = rowOrderList().indexOf (row, true);
    return position >= 0 ? position + 1 : 100;
}

// One "name|start|channels;" piece per row, in engine order. Levels and mutes are left out, so
// changing them does not change the fingerprint. Rows past maxInputGroups add "|0|0;", so the row
// count still shows.
juce::String QvnDefaultSetup::rowsFingerprint (VelorinAudioProcessor& engine)
{
    juce::String fingerprint;
    const int count = engine.getInputGroupCount();

    for (int i = 0; i < count; ++i)
    {
        juce::String name;
        int start = 0, channels = 0;

        if (i < VelorinAudioProcessor::maxInputGroups)
        {
            name = engine.getInputGroupName (i);

            if (! engine.getInputGroupChannelStartAndCount (i, start, channels))
                start = channels = 0;
        }

        fingerprint << name << "|" << start << "|" << channels << ";";
    }

    return fingerprint;
}

juce::String QvnDefaultSetup::rowKey (const juce::String& rowName)
{
    return rowName.trim().toLowerCase();
}

// Returns the first match, ignoring case and outer spaces, or -1, which callers must test before
// using it as a row index.
int QvnDefaultSetup::findRow (VelorinAudioProcessor& engine, const juce::String& rowName)
{
    const auto wanted = rowName.trim();
    for (int i = 0; i < engine.getInputGroupCount(); ++i)
        if (engine.getInputGroupName (i).trim().equalsIgnoreCase (wanted))
            return i;
    return -1;
}
