// QvnDefaultSetup: applying a plan (rebuilding the engine's input rows, their effects and levels).
//
// A rebuild removes every input row, inserts the new ones in a fixed order, gives each the
// current tuning's effects and, for a name that existed before, its old level; then it sets
// the engine parameters the setup decides and tells the connected peers the new layout.
//
// Threads: message thread only.
#include "QvnDefaultSetup.h"

#include "VelorinPluginProcessor.h"


namespace
{
/** The highest row index ever written. */
constexpr int lastRow = VelorinAudioProcessor::maxInputGroups - 1;
/** The most rows counted in use. */
constexpr int maxRowsInUse = VelorinAudioProcessor::maxInputGroups - 1;

/** Sets a parameter as the host would, from its plain value: listeners and host are told. */
void setPlain (VelorinAudioProcessor& engine, const juce::String& id, float value)
{
    if (auto* p = engine.getValueTreeState().getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** One row at index i on channels start .. start + count - 1, reset to a new row's settings,
    monitored on the first output pair (one output when there is only one), named, and with
    the level its name had before the rebuild. */
void makeRow (VelorinAudioProcessor& engine, int i, int start, int count, const juce::String& name,
              const QvnDefaultSetup::LevelMap& levels)
{
    engine.insertInputChannelGroup (i, start, count);
    engine.resetInputGroupToDefaults (i);
    engine.setInputGroupMonitorDestStartAndCount (i, 0, engine.getTotalNumOutputChannels() < 2 ? 1 : 2);
    engine.setInputGroupCount (juce::jmin (i + 1, maxRowsInUse));
    engine.setInputGroupName (i, name);
    QvnDefaultSetup::keepLevel (engine, i, levels, name);
}

/** The compressor, equaliser and reverb send of one row's tuning (each only when it is on). */
void rowEffects (VelorinAudioProcessor& engine, int i, const QvnDefaultSetup::RowTuning& t)
{
    if (i < 0 || i > lastRow)
        return;

    if (t.compressor)
    {
        TeskAudio::CompressorParams c;
        c.enabled = true;
        c.thresholdDb = t.compNumbersGiven ? t.compThresholdDb : -16.0f;
        c.ratio = t.compNumbersGiven ? t.compRatio : 2.0f;
        c.attackMs = 10.0f;
        c.releaseMs = 80.0f;
        // The engine keeps the ratio within its range and derives the make-up gain from it.
        c.automakeupGain = true;
        engine.setInputGroupCompressorParams (i, c);
    }

    if (t.eq)
    {
        TeskAudio::ParametricEqParams e;
        e.enabled = true;
        e.lowShelfGain = 0.0f;
        e.lowShelfFreq = 60.0f;
        e.para1Gain = 0.0f;
        e.para1Freq = 90.0f;
        e.para1Q = 1.5f;
        e.para2Gain = t.eqGainDb;
        e.para2Freq = t.eqFreq;
        e.para2Q = t.eqQ;
        e.highShelfGain = 0.0f;
        e.highShelfFreq = 10000.0f;
        engine.setInputGroupEqParams (i, e);
    }

    if (t.reverb)
        engine.setInputGroupReverbSend (i, juce::Decibels::decibelsToGain (t.reverbSendDb));   // -100 dB or less: 0
}
} // namespace

void QvnDefaultSetup::applyGroups (VelorinAudioProcessor& engine, const Plan& plan, const juce::StringArray& rows, bool on)
{
    const auto levels = rowLevels (engine);
    engine.setInputGroupCount (0);
    int next = 0;

    if (plan.mic != -1)
    {
        makeRow (engine, next, plan.mic, 1, vocalsRow, levels);
        vocalEffects (engine, next);
        engine.setInputGroupMuted (next, ! on);
        ++next;
    }

    // Without an instrument channel every instrument row shares the mic's.
    const int instrumentChannel = plan.instrument != -1 ? plan.instrument : plan.mic;
    if (instrumentChannel != -1)
    {
        for (int j = 0; j < rows.size(); ++j)
        {
            makeRow (engine, next, instrumentChannel, 1, rows[j], levels);
            instrumentEffects (engine, next, rows[j]);
            engine.setInputGroupMuted (next, j > 0 || ! on);
            ++next;
        }
    }

    if (plan.loopback != -1)
    {
        makeRow (engine, next, plan.loopback, 2, trackRow, levels);
        engine.setInputGroupMuted (next, true);
        ++next;
    }

    setPlain (engine, VelorinAudioProcessor::paramDry, 0.0f);
    setPlain (engine, VelorinAudioProcessor::paramSendChannels, 1.0f);
    applySendFile (engine);
    engine.updateRemotePeerUserFormat (-1, nullptr);
}

void QvnDefaultSetup::applyBoard (VelorinAudioProcessor& engine, int inputs)
{
    const int channels = inputs <= 0 ? 1 : juce::jmin (inputs, 2);
    addOneRow (engine, channels, boardRow);
    setPlain (engine, VelorinAudioProcessor::paramSendChannels, (float) channels);
    engine.updateRemotePeerUserFormat (-1, nullptr);
}

void QvnDefaultSetup::applyMic (VelorinAudioProcessor& engine, const juce::StringArray& rows)
{
    const juce::String name = rows.isEmpty() ? juce::String (vocalsRow) : rows[0];
    addOneRow (engine, 1, name);
    if (rows.isEmpty())
        vocalEffects (engine, 0);
    else
        instrumentEffects (engine, 0, name);
    setPlain (engine, VelorinAudioProcessor::paramSendChannels, 1.0f);
    engine.updateRemotePeerUserFormat (-1, nullptr);
}

void QvnDefaultSetup::addOneRow (VelorinAudioProcessor& engine, int channelCount, const juce::String& name)
{
    const auto levels = rowLevels (engine);
    engine.setInputGroupCount (0);
    makeRow (engine, 0, 0, channelCount, name, levels);
    engine.setInputGroupMuted (0, false);
    applySendFile (engine);
    setPlain (engine, VelorinAudioProcessor::paramDry, 0.0f);
}

void QvnDefaultSetup::vocalEffects (VelorinAudioProcessor& engine, int row)
{
    const auto& t = tuning();
    rowEffects (engine, row, t.vocals);
    setPlain (engine, VelorinAudioProcessor::paramInputReverbSize, t.reverbSize);
}

void QvnDefaultSetup::instrumentEffects (VelorinAudioProcessor& engine, int row, const juce::String& name)
{
    const auto& rows = tuning().rows;
    const auto found = rows.find (QvnDefaultSetup::rowKey (name));
    if (found != rows.end())
        rowEffects (engine, row, found->second);
}

QvnDefaultSetup::LevelMap QvnDefaultSetup::rowLevels (VelorinAudioProcessor& engine)
{
    LevelMap levels;
    const int count = engine.getInputGroupCount();
    for (int i = 0; i < count; ++i)
    {
        const auto key = QvnDefaultSetup::rowKey (i <= lastRow ? engine.getInputGroupName (i) : juce::String());
        if (key.isNotEmpty() && levels.find (key) == levels.end())
            levels[key] = engine.getInputGroupGain (i);
    }
    return levels;
}

void QvnDefaultSetup::keepLevel (VelorinAudioProcessor& engine, int row, const LevelMap& levels, const juce::String& name)
{
    const auto found = levels.find (QvnDefaultSetup::rowKey (name));
    if (found != levels.end() && row >= 0 && row <= lastRow)
        engine.setInputGroupGain (row, found->second);
}

void QvnDefaultSetup::applySendFile (VelorinAudioProcessor& engine)
{
    // 1 on, 0 off, -1 left as the player has it.
    if (const int sendFile = tuning().sendFileToAll; sendFile >= 0)
        setPlain (engine, VelorinAudioProcessor::paramSendFileAudio, (float) sendFile);
}
