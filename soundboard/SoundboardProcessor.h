// SoundboardProcessor: the soundboard model and its file "soundboards.xml".
#pragma once

#include "PlaybackPositionListener.h"
#include "Soundboard.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SoundboardChannelProcessor;

/** The user's soundboards: named boards of samples, the selected board and the two hotkey
    options, kept in "soundboards.xml" in the support folder. It reads the file when created
    and writes it whole when asked after each edit (the panel edits the fields directly) and
    when destroyed, unless nothing changed since it last read or wrote the file: an idle model
    then leaves another instance's later edits in place.

    A file that exists but cannot be read (GuardedXmlReader) leaves the model empty; it is
    copied to "soundboards.xml.unreadable" (".2", ".3" ... beside earlier copies) before the
    first write replaces it, with one line on standard error (UnreadableFileKeeper).

    It listens to the samples it starts for "Play Next": when one of them ends by itself and
    its end behaviour is PlayNext, the sample after it in each board is loaded and started.

    Threads: message thread only (no lock).
    Owner: the engine's soundboard channel (SoundboardChannelProcessor::getSoundboardProcessor),
    from the first panel to the channel's destruction; panels come and go around it. */
class SoundboardProcessor : public PlaybackPositionListener
{
public:
    SoundboardProcessor (SoundboardChannelProcessor* channelProcessor, const juce::File& supportFolder);
    /** Writes the file when something changed, then stops listening to every loaded sample. */
    ~SoundboardProcessor() override;

    /** Reads the file again, unless this model holds edits not yet written (then it stays). */
    void rereadSoundboardsFile();

    /** Registers this model as the manager's listener (once) and remembers it, so the model
        leaves it when it goes, also after the sample left the channel's table. The panel
        registers the model this way before it starts a sample. */
    void listenTo (const std::shared_ptr<SamplePlaybackManager>& manager);

    /** "Play Next": starts the finished sample's successors (see samplesToPlayNext), listening
        to them in turn, then calls onPlaybackStateChange when one started. */
    void onPlaybackFinished (SamplePlaybackManager* manager) override;

    /** Writes the whole model to the file (making its folder first); a failure is not
        reported and leaves the previous file in place. */
    void writeSoundboardsToFile (const juce::File& file);

    /** Replaces boards, selection and hotkey options with the file's content when the file
        exists as a file; otherwise changes nothing. */
    void readSoundboardsFromFile (const juce::File& file);

    /** Sorts the boards by name (code points, case-sensitive); the selection follows its board. */
    void reorderSoundboards();

    /** Element k: the index of the board that sorts k-th. The list is not changed. */
    static std::vector<size_t> sortIndexPreview (const std::vector<Soundboard>& boards);

    /** Appends an empty board, selects it, sorts and writes; returns the selected (new) board. */
    Soundboard& addSoundboard (const juce::String& name);

    /** Appends a sample for the file at that absolute path to the selected board and writes;
        returns it. Without a selected board: adds and writes nothing, returns null. */
    std::shared_ptr<SoundSample> addSoundSample (const juce::String& name, const juce::String& filePath);

    /** "Play Next": the samples that follow the finished one when its end behaviour is
        PlayNext: in each board, the sample right after it (none after a board's last sample).
        Empty for any other end behaviour. */
    std::vector<std::shared_ptr<SoundSample>> samplesToPlayNext (const SoundSample* finished) const;

    std::function<void()> onPlaybackStateChange;
    juce::File soundboardsFile;
    SoundboardChannelProcessor* channelProcessor = nullptr;   // not ours
    std::vector<Soundboard> soundboards;
    std::optional<int> selectedSoundboardIndex;
    bool hotkeysMuted = false;
    bool hotkeysAllowNumeric = true;

private:
    juce::ValueTree toValueTree() const;
    void readFromValueTree (const juce::ValueTree& tree);

    /** The document as last read from or written to soundboardsFile (empty before either). */
    juce::String fileTextInSync;
    std::vector<std::weak_ptr<SamplePlaybackManager>> managersListenedTo;
    /** Why the file could not be read, when it could not: it is copied aside before it is
        overwritten. */
    juce::String unreadableProblem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundboardProcessor)
};
