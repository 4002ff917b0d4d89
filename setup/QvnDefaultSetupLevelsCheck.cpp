// QvnDefaultSetup: the levels check (rows rebuilt on a real engine keep the player's levels and
// switch sending file playback as the tuning says).
//
// Four checks on the input rows of an engine, each a "pass" or "FAIL" line, then a summary.
// Every check runs, whatever an earlier one found.
//
// Threads: message thread only (the engine it builds runs its network threads meanwhile).
#include "QvnDefaultSetup.h"

#include "InMemoryCredentialStore.h"
#include "VelorinPluginProcessor.h"

#include <cmath>
#include <memory>

namespace
{
using Engine = VelorinAudioProcessor;

bool levelIs (Engine& engine, int row, float level)
{
    return row >= 0 && std::abs (engine.getInputGroupGain (row) - level) < 1.0e-5f;
}

bool rowLevelIs (Engine& engine, const juce::String& name, float level)
{
    return levelIs (engine, QvnDefaultSetup::findRow (engine, name), level);
}

void setRowLevel (Engine& engine, const juce::String& name, float level)
{
    const int row = QvnDefaultSetup::findRow (engine, name);
    if (row >= 0)
        engine.setInputGroupGain (row, level);
}

/** The parameter "sendfileaudio": its value as the engine's parameter tree holds it, and the
    parameter's normalised value. */
struct SendFileState
{
    float stored = -1.0f;
    float normalised = -1.0f;

    bool operator== (const SendFileState& o) const { return stored == o.stored && normalised == o.normalised; }
    bool on() const { return stored >= 0.5f && normalised > 0.5f; }
    bool off() const { return stored < 0.5f && normalised < 0.5f; }
};

SendFileState sendFileState (Engine& engine)
{
    SendFileState s;
    auto& state = engine.getValueTreeState();
    if (auto* raw = state.getRawParameterValue (Engine::paramSendFileAudio))
        s.stored = raw->load();
    if (auto* p = state.getParameter (Engine::paramSendFileAudio))
        s.normalised = p->getValue();
    return s;
}

/** The tuning kept by the scope with only sendFileToAll changed, as the process-wide tuning. */
void useSendFileToAll (const QvnDefaultSetup::TuningScope& scope, juce::int32 value)
{
    auto changed = scope.kept;
    changed.sendFileToAll = value;
    QvnDefaultSetup::tuning() = std::move (changed);
}

} // namespace

juce::String QvnDefaultSetup::levelsCheck (bool& allPassed)
{
    Engine::ConstructionOptions options;
    options.deliverable = Engine::Deliverable::application;
    options.credentialStore = std::make_shared<InMemoryCredentialStore>();   // never the system's secret service
    auto engine = std::make_unique<Engine> (options);
    return levelsCheck (*engine, allPassed);
}

juce::String QvnDefaultSetup::levelsCheck (VelorinAudioProcessor& engine, bool& allPassed)
{
    const Plan plan { 0, 1, 2 };   // mic, instrument, loopback
    const juce::StringArray bassAndKeys { "Bass", "Keys" };
    const juce::StringArray bassOnly { "Bass" };

    juce::String report;
    allPassed = true;
    auto add = [&] (bool passed, const juce::String& text) {
        allPassed = allPassed && passed;
        report << (passed ? "pass" : "FAIL") << text << "\n";
    };

    // 1. Rows made again keep their levels; a new row starts at a fresh row's level.
    applyGroups (engine, plan, rowOrderList(), false);
    const int drums = QvnDefaultSetup::findRow (engine, "Drums");
    const float startLevel = drums >= 0 ? engine.getInputGroupGain (drums) : 0.0f;
    setRowLevel (engine, vocalsRow, 0.5f);
    setRowLevel (engine, "Bass", 1.8f);
    applyGroups (engine, plan, bassAndKeys, true);
    const int bass = QvnDefaultSetup::findRow (engine, "Bass");
    const int keys = QvnDefaultSetup::findRow (engine, "Keys");
    const bool first = engine.getInputGroupCount() == 4 && QvnDefaultSetup::findRow (engine, "Drums") < 0
                    && rowLevelIs (engine, vocalsRow, 0.5f) && levelIs (engine, bass, 1.8f)
                    && levelIs (engine, keys, startLevel) && rowLevelIs (engine, trackRow, startLevel)
                    && bass >= 0 && ! engine.getInputGroupMuted (bass) && keys >= 0 && engine.getInputGroupMuted (keys);
    add (first, ": rows made again keep the player's levels (Vocals 0.5, Bass 1.8); a new row starts at "
                    + juce::String (startLevel));

    // 2. A row taken away in between comes back at the starting level.
    applyGroups (engine, plan, { "Drums" }, true);
    applyGroups (engine, plan, bassOnly, true);
    add (rowLevelIs (engine, "Bass", startLevel) && rowLevelIs (engine, vocalsRow, 0.5f),
         ": a row that was taken away starts at its starting level when it comes back");

    // 3. A board built again keeps its level; the mic row that replaces it is new.
    applyBoard (engine, 2);
    engine.setInputGroupGain (0, 0.7f);
    applyBoard (engine, 2);
    const bool board = engine.getInputGroupCount() == 1 && engine.getInputGroupName (0) == boardRow
                    && levelIs (engine, 0, 0.7f);
    applyMic (engine, {});
    const bool mic = engine.getInputGroupName (0) == vocalsRow && levelIs (engine, 0, startLevel);
    add (board && mic, ": a board keeps its level when set up again; a new mic row starts at its starting level");

    // 4. Sending file playback: left alone by default, switched with the rows when tuned.
    bool sendFile = true;
    {
        const TuningScope restore;
        const auto before = sendFileState (engine);
        applyGroups (engine, plan, bassOnly, true);
        sendFile = sendFileState (engine) == before;

        useSendFileToAll (restore, 1);
        applyGroups (engine, plan, bassOnly, true);
        sendFile = sendFileState (engine).on() && sendFile;

        useSendFileToAll (restore, 0);
        applyMic (engine, {});
        sendFile = sendFileState (engine).off() && sendFile;

        useSendFileToAll (restore, 1);
        applyBoard (engine, 2);
        sendFile = sendFileState (engine).on() && sendFile;
    }
    add (sendFile, ": Send to All: left as it is by default; on or off with the rows when the website sets it");

    report << "QVN LEVELS CHECK: " << (allPassed ? "PASS" : "FAIL") << "\n";
    return report;
}
