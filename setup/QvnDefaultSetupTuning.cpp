// QvnDefaultSetup: the tuning (built-in values, the process-wide tuning, reading the website's).
//
// Every value of the website's JSON is tested on its own against its type and range; a value
// that fails keeps the built-in one. Nothing here reports an error.
//
// Threads: message thread (the process-wide tuning's first creation is a thread-safe static).
#include "QvnDefaultSetup.h"

#include <cmath>
#include <optional>

namespace
{
using RowTuning = QvnDefaultSetup::RowTuning;
using Tuning = QvnDefaultSetup::Tuning;

constexpr int maxRowKeyLength = 40;
constexpr int maxRows = 60;
constexpr int maxCardLength = 1500;
constexpr juce::int64 maxRev = 1000000;

/** The property of an object var, or a void var when the value is no object or lacks it. */
juce::var member (const juce::var& object, const char* name)
{
    if (auto* o = object.getDynamicObject())
        return o->getProperty (juce::Identifier (name));
    return {};
}

/** A JSON integer only (a number written with a decimal point parses as a double). */
std::optional<juce::int64> integerOf (const juce::var& v)
{
    if (v.isInt() || v.isInt64())
        return (juce::int64) v;
    return std::nullopt;
}

/** A JSON integer or floating-point value as a 32-bit float. */
std::optional<float> numberOf (const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isDouble())
        return (float) (double) v;
    return std::nullopt;
}

/** The number when it lies in lo..hi (both included); NaN lies in no range. */
std::optional<float> numberIn (const juce::var& v, float lo, float hi)
{
    if (const auto n = numberOf (v))
        if (*n >= lo && *n <= hi)
            return n;
    return std::nullopt;
}

void takeBool (const juce::var& object, const char* name, bool& field)
{
    const auto v = member (object, name);
    if (v.isBool())
        field = (bool) v;
}

/** Stores the number when acceptable; true when it did. */
bool takeNumber (const juce::var& object, const char* name, float lo, float hi, float& field)
{
    if (const auto n = numberIn (member (object, name), lo, hi))
    {
        field = *n;
        return true;
    }
    return false;
}

void takeBuffer (const juce::var& object, const char* name, juce::int32& field)
{
    if (const auto n = integerOf (member (object, name)))
        if (*n >= 32 && *n <= 2048)
            field = (juce::int32) *n;
}

/** A card's text without carriage returns and the control characters a text box would show
    as boxes (backspace, form feed, vertical tab), trimmed. */
juce::String cleanCard (const juce::String& text)
{
    return text.removeCharacters ("\r\b\f\v").trim();
}

} // namespace

bool QvnDefaultSetup::RowTuning::operator== (const RowTuning& o) const noexcept
{
    return compressor == o.compressor && compNumbersGiven == o.compNumbersGiven
        && compThresholdDb == o.compThresholdDb && compRatio == o.compRatio && eq == o.eq
        && eqFreq == o.eqFreq && eqGainDb == o.eqGainDb && eqQ == o.eqQ && reverb == o.reverb
        && reverbSendDb == o.reverbSendDb;
}

bool QvnDefaultSetup::Tuning::operator== (const Tuning& o) const
{
    return rev == o.rev && vocals == o.vocals && reverbSize == o.reverbSize && rows == o.rows
        && winBuffer == o.winBuffer && macBuffer == o.macBuffer && sendFileToAll == o.sendFileToAll
        && cards == o.cards;
}

QvnDefaultSetup::Tuning& QvnDefaultSetup::tuning()
{
    static Tuning processTuning = builtInTuning();
    return processTuning;
}

QvnDefaultSetup::RowTuning QvnDefaultSetup::rowTuningBase()
{
    RowTuning r;
    r.compressor = false;
    r.compNumbersGiven = false;
    r.compThresholdDb = -20.0f;
    r.compRatio = 4.0f;
    r.eq = false;
    r.eqFreq = 3000.0f;
    r.eqGainDb = 0.0f;
    r.eqQ = 1.0f;
    r.reverb = false;
    r.reverbSendDb = -11.0f;
    return r;
}

QvnDefaultSetup::Tuning QvnDefaultSetup::builtInTuning()
{
    Tuning t;
    t.rev = 0;

    // The vocal compressor's stored numbers are not used: without numbers given it runs at
    // -16 dB and 2:1.
    t.vocals = rowTuningBase();
    t.vocals.compressor = true;
    t.vocals.eq = true;
    t.vocals.eqFreq = 3000.0f;
    t.vocals.eqGainDb = 3.0f;
    t.vocals.eqQ = 1.2f;
    t.vocals.reverb = true;
    t.vocals.reverbSendDb = -11.0f;

    t.reverbSize = 0.3f;

    auto bass = rowTuningBase();
    bass.compressor = true;
    bass.compNumbersGiven = true;
    bass.compThresholdDb = -20.0f;
    bass.compRatio = 4.0f;
    t.rows.clear();
    t.rows["bass"] = bass;
    t.rows["upright bass"] = bass;

    t.winBuffer = 256;
    t.macBuffer = 128;
    t.sendFileToAll = -1;
    t.cards.clear();
    return t;
}

QvnDefaultSetup::RowTuning QvnDefaultSetup::parseRowTuning (const juce::var& value, const RowTuning& base)
{
    RowTuning r = base;
    if (! value.isObject() || value.getDynamicObject() == nullptr)
        return r;

    takeBool (value, "compressor", r.compressor);
    const bool thresholdTaken = takeNumber (value, "compThresholdDb", -60.0f, 0.0f, r.compThresholdDb);
    const bool ratioTaken = takeNumber (value, "compRatio", 1.0f, 20.0f, r.compRatio);
    if (thresholdTaken || ratioTaken)
        r.compNumbersGiven = true;

    takeBool (value, "eq", r.eq);
    takeNumber (value, "eqFreq", 40.0f, 16000.0f, r.eqFreq);
    takeNumber (value, "eqGainDb", -12.0f, 12.0f, r.eqGainDb);
    takeNumber (value, "eqQ", 0.2f, 8.0f, r.eqQ);

    takeBool (value, "reverb", r.reverb);
    takeNumber (value, "reverbSendDb", -60.0f, 0.0f, r.reverbSendDb);
    return r;
}

QvnDefaultSetup::Tuning QvnDefaultSetup::parseTuning (const juce::var& value)
{
    Tuning t = builtInTuning();
    if (! value.isObject() || value.getDynamicObject() == nullptr)
        return t;

    if (const auto rev = integerOf (member (value, "rev")))
        t.rev = (juce::int32) juce::jlimit ((juce::int64) 0, maxRev, *rev);

    t.vocals = parseRowTuning (member (value, "vocals"), t.vocals);

    if (const auto size = numberIn (member (value, "reverbSize"), 0.0f, 1.0f))
        t.reverbSize = *size;

    if (auto* rows = member (value, "rows").getDynamicObject())
    {
        t.rows.clear();
        for (const auto& property : rows->getProperties())
        {
            const auto key = QvnDefaultSetup::rowKey (property.name.toString());
            if (key.isEmpty() || key.length() > maxRowKeyLength || (int) t.rows.size() >= maxRows)
                continue;
            t.rows[key] = parseRowTuning (property.value, rowTuningBase());
        }
    }

    takeBuffer (value, "winBuffer", t.winBuffer);
    takeBuffer (value, "macBuffer", t.macBuffer);

    const auto sendFile = member (value, "sendFileToAll");
    if (sendFile.isBool())
        t.sendFileToAll = (bool) sendFile ? 1 : 0;

    const auto cards = member (value, "cards");
    if (cards.getDynamicObject() != nullptr)
    {
        for (const char* key : { "scarlett", "interface", "board", "mic", "extra" })
        {
            const auto card = member (cards, key);
            if (! card.isString())
                continue;
            const auto text = cleanCard (card.toString());
            if (text.isNotEmpty() && text.length() <= maxCardLength)
                t.cards[key] = text;
        }
    }
    return t;
}
