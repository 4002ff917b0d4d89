/*
 * Holds the soundboards in memory, keeps them in step with an XML file and starts the samples that
 * follow a finished one. The model's whole document text is compared with fileTextInSync to tell
 * whether there are unsaved edits: the destructor writes only if there are, and a re-read happens
 * only if there are none. Adding a board or a sample saves at once. When a sample ends, its
 * successors are looked up by record address, loaded through the channel, listened to and played.
 * Sorting moves the boards but not the shared sample records, so those addresses stay valid.
 */
#include "SoundboardProcessor.h"
#include "GuardedXmlReader.h"
#include "SoundboardChannelProcessor.h"
#include "UnreadableFileKeeper.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace
{
// Element and attribute names of "soundboards.xml". The end behaviour is spelt without the u,
// the other behaviours with it; older files may carry only "loop".
const juce::Identifier rootTag ("soundboards"), boardTag ("soundboard"), samplesTag ("samples"),
    sampleTag ("soundSample");
const juce::Identifier selectedAttr ("selected"), hotkeysMutedAttr ("hotkeysMuted"),
    hotkeysAllowNumericAttr ("hotkeysAllowNumeric"), nameAttr ("name"), filePathAttr ("filePath"),
    fileURLAttr ("fileURL"), endPlaybackBehaviorAttr ("endPlaybackBehavior"), loopAttr ("loop"),
    buttonColourAttr ("buttonColour"), hotkeyAttr ("hotkey"), playbackBehaviourAttr ("playbackBehaviour"),
    buttonBehaviourAttr ("buttonBehaviour"), replayBehaviourAttr ("replayBehaviour"), gainAttr ("gain");

constexpr juce::uint32 defaultButtonColour = 0x00252525;

/** The text's leading decimal integer (after spaces, with an optional sign); 0 when it starts
    with no digits. Saturates instead of overflowing on absurdly long digit runs. */
juce::int64 leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        // Tests before multiplying, so the sum cannot overflow. With 922337203685477580 so far, a
        // 7 still fits and gives exactly the limit; an 8 does not and gives the limit too. Once
        // there, further digits leave it there, and its negative is also representable.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

// The fallback is for an absent attribute only: one that is present but holds no number gives 0.
// Values beyond int are clamped, so "4294967295" becomes 2147483647.
int attributeInt (const juce::XmlElement& e, const juce::Identifier& name, int whenMissing)
{
    if (! e.hasAttribute (name.toString()))
        return whenMissing;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                            leadingInteger (e.getStringAttribute (name)));
}

// Any non-zero leading number counts as true, so "1", "2" and "-1" do, as do "true" and "yes" in
// any case. Other text, such as "on" or an empty value, is false, not the fallback.
bool attributeBool (const juce::XmlElement& e, const juce::Identifier& name, bool whenMissing)
{
    if (! e.hasAttribute (name.toString()))
        return whenMissing;
    const auto text = e.getStringAttribute (name);
    const auto trimmed = text.trim();
    return leadingInteger (text) != 0 || trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("yes");
}

/** A file path as a URL; a path that is not absolute is taken from the working folder. */
juce::URL urlOfPath (const juce::String& path)
{
    // Without this check an empty path would resolve to the working folder itself.
    if (path.isEmpty())
        return {};
    return juce::URL (juce::File::getCurrentWorkingDirectory().getChildFile (path));
}

std::shared_ptr<SoundSample> readSample (const juce::XmlElement& e)
{
    auto sample = std::make_shared<SoundSample>();
    sample->playbackBehaviour = attributeInt (e, playbackBehaviourAttr, SoundSample::Simultaneous);
    sample->buttonBehaviour = attributeInt (e, buttonBehaviourAttr, SoundSample::Toggle);
    sample->replayBehaviour = attributeInt (e, replayBehaviourAttr, SoundSample::Replay);

    const bool loop = attributeBool (e, loopAttr, false);
    // The loop flag only supplies the fallback: when endPlaybackBehavior is present, it decides
    // alone, even if loop says otherwise.
    sample->endPlaybackBehaviour = attributeInt (e, endPlaybackBehaviorAttr,
                                                 loop ? SoundSample::LoopAtEnd : SoundSample::StopAtEnd);

    const auto urlText = e.getStringAttribute (fileURLAttr);
    // The URL wins when both are present; filePath is used only if fileURL is absent or empty.
    sample->fileURL = urlText.isNotEmpty() ? juce::URL (urlText) : urlOfPath (e.getStringAttribute (filePathAttr));

    sample->name = e.getStringAttribute (nameAttr);
    // Read as 64 bits because a colour with a high top byte does not fit an int: 0xffff0000 is
    // stored as 4294901760, which attributeInt would clamp. The narrowing cast also takes the
    // signed spelling, so "-65536" gives the same colour.
    sample->buttonColour = e.hasAttribute (buttonColourAttr.toString())
                               ? (juce::uint32) (juce::uint64) leadingInteger (e.getStringAttribute (buttonColourAttr))
                               : defaultButtonColour;
    sample->hotkey = attributeInt (e, hotkeyAttr, -1);
    sample->gain = e.hasAttribute (gainAttr.toString()) ? (float) e.getStringAttribute (gainAttr).getDoubleValue() : 1.0f;
    sample->lastPlaybackPosition = 0.0;
    return sample;
}

// Must format the document just as writeSoundboardsToFile does when it sets fileTextInSync;
// otherwise an unchanged model would look edited.
juce::String documentText (const juce::ValueTree& tree)
{
    if (auto xml = tree.createXml())
        return xml->toString();
    return {};
}
} // namespace

SoundboardProcessor::SoundboardProcessor (SoundboardChannelProcessor* channel, const juce::File& supportFolder)
    : soundboardsFile (supportFolder.getChildFile ("soundboards.xml")), channelProcessor (channel)
{
    readSoundboardsFromFile (soundboardsFile);
    reorderSoundboards();
    // What this model would write now counts as "in sync": the destructor writes only after
    // a change, so an idle model does not put its older copy over another instance's edits.
    fileTextInSync = documentText (toValueTree());
}

// A channel that was passed in must still exist here, since its table is walked. Unsaved edits are
// written first, then this model is taken off the managers.
SoundboardProcessor::~SoundboardProcessor()
{
    if (documentText (toValueTree()) != fileTextInSync)
        writeSoundboardsToFile (soundboardsFile);

    // Samples may still play (a plug-in editor closed), or be held by a button after they
    // left the table: none may report to a model gone.
    if (channelProcessor != nullptr)
        for (auto& [address, manager] : channelProcessor->playbackManagers)
            if (manager != nullptr)
                manager->removePlaybackPositionListener (this);
    // Covers the managers that have left the channel's table but are still held elsewhere.
    for (auto& weak : managersListenedTo)
        if (auto manager = weak.lock())
            manager->removePlaybackPositionListener (this);
}

// Registers this model with the manager and notes it for the destructor. The note is a weak
// pointer, so it does not prolong the manager's life.
void SoundboardProcessor::listenTo (const std::shared_ptr<SamplePlaybackManager>& manager)
{
    if (manager == nullptr)
        return;
    manager->addPlaybackPositionListener (this);

    // Forget the managers gone meanwhile, then note this one once.
    managersListenedTo.erase (std::remove_if (managersListenedTo.begin(), managersListenedTo.end(),
                                              [] (const auto& weak) { return weak.expired(); }),
                              managersListenedTo.end());
    for (const auto& weak : managersListenedTo)
        if (weak.lock() == manager)
            return;
    managersListenedTo.push_back (manager);
}

void SoundboardProcessor::rereadSoundboardsFile()
{
    if (documentText (toValueTree()) != fileTextInSync)
        return;   // unsaved edits of this model stay
    // A successful read replaces the boards and their sample records, so references to them from
    // before are no longer valid. If the file is missing or unreadable, the current ones stay.
    readSoundboardsFromFile (soundboardsFile);
    reorderSoundboards();
    // The reference text comes from the sorted model, not from the file, so a different board
    // order or layout in the file does not count as an edit.
    fileTextInSync = documentText (toValueTree());
}

void SoundboardProcessor::onPlaybackFinished (SamplePlaybackManager* manager)
{
    if (manager == nullptr || channelProcessor == nullptr)
        return;

    // The successors are taken first: loading one may change nothing here, but the walk must
    // not depend on it.
    const auto next = samplesToPlayNext (manager->getSample());
    bool started = false;
    for (const auto& sample : next)
    {
        // A sample that cannot be loaded is skipped, and the other successors still start.
        if (auto successor = channelProcessor->loadSample (sample))
        {
            // Listens before play(), so that nothing reported from the start of playback is
            // missed.
            listenTo (successor);
            successor->play();
            started = true;
        }
    }
    // Told once after the loop, however many successors started, and not at all if none did.
    if (started && onPlaybackStateChange)
        onPlaybackStateChange();
}

//==============================================================================
juce::ValueTree SoundboardProcessor::toValueTree() const
{
    juce::ValueTree root (rootTag);
    // No selection is stored as -1, which the reader turns back into no selection.
    root.setProperty (selectedAttr, selectedSoundboardIndex.value_or (-1), nullptr);
    root.setProperty (hotkeysMutedAttr, hotkeysMuted, nullptr);
    root.setProperty (hotkeysAllowNumericAttr, hotkeysAllowNumeric, nullptr);

    for (const auto& board : soundboards)
    {
        juce::ValueTree boardTree (boardTag);
        boardTree.setProperty (nameAttr, board.name, nullptr);
        juce::ValueTree samplesTree (samplesTag);

        for (const auto& sample : board.samples)
        {
            // Empty entries are left out of the document, so they are gone after the next read.
            if (sample == nullptr)
                continue;
            juce::ValueTree s (sampleTag);
            s.setProperty (nameAttr, sample->name, nullptr);
            // Only a local file has a path to store; the URL below is written in either case.
            // lastPlaybackPosition is not stored, so a change in it alone does not make the model
            // count as edited.
            if (sample->fileURL.isLocalFile())
                s.setProperty (filePathAttr, sample->fileURL.getLocalFile().getFullPathName(), nullptr);
            s.setProperty (fileURLAttr, sample->fileURL.toString (true), nullptr);
            s.setProperty (endPlaybackBehaviorAttr, sample->endPlaybackBehaviour, nullptr);
            s.setProperty (loopAttr, sample->endPlaybackBehaviour == SoundSample::LoopAtEnd, nullptr);
            // Widened to 64 bits so that the value is written as a positive decimal number,
            // whatever its top byte.
            s.setProperty (buttonColourAttr, (juce::int64) sample->buttonColour, nullptr);
            s.setProperty (hotkeyAttr, sample->hotkey, nullptr);
            s.setProperty (playbackBehaviourAttr, sample->playbackBehaviour, nullptr);
            s.setProperty (buttonBehaviourAttr, sample->buttonBehaviour, nullptr);
            s.setProperty (replayBehaviourAttr, sample->replayBehaviour, nullptr);
            s.setProperty (gainAttr, (double) sample->gain, nullptr);
            samplesTree.appendChild (s, nullptr);
        }

        boardTree.appendChild (samplesTree, nullptr);
        root.appendChild (boardTree, nullptr);
    }
    return root;
}

void SoundboardProcessor::writeSoundboardsToFile (const juce::File& file)
{
    auto xml = toValueTree().createXml();
    if (xml == nullptr)
        return;

    if (unreadableProblem.isNotEmpty() && file == soundboardsFile)
    {
        // Keep what the user had before replacing it (never over an earlier copy); without
        // that copy, leave the file be.
        if (UnreadableFileKeeper::keepCopy (soundboardsFile, "the soundboard file", unreadableProblem) == juce::File())
            return;
        // Cleared once the copy exists, so later writes do not copy the file again.
        unreadableProblem.clear();
    }

    file.getParentDirectory().createDirectory();
    // The reference text moves only after a successful write to the model's own file. After a
    // failed write the edits still count as unsaved, and the destructor tries again; writing to
    // another file does not mark them as saved.
    if (xml->writeTo (file) && file == soundboardsFile)
        fileTextInSync = xml->toString();
}

// Parses the file completely before touching the model, so a missing or unreadable file cannot
// empty the list. The boards are left in file order and the selection is not checked against their
// number; reorderSoundboards has to follow, as it does in both callers here.
void SoundboardProcessor::readSoundboardsFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    const auto read = GuardedXmlReader::parse (file);
    if (read.xml == nullptr)
    {
        // Not readable: the model stays as it is; the text is copied aside before a write
        // replaces it.
        if (file == soundboardsFile)
            unreadableProblem = read.problem;
        return;
    }
    const auto& xml = read.xml;
    if (file == soundboardsFile)
        unreadableProblem.clear();

    const int selected = attributeInt (*xml, selectedAttr, 0);
    selectedSoundboardIndex = selected < 0 ? std::nullopt : std::optional<int> (selected);
    // A flag missing from the file keeps its present value instead of falling back to false.
    hotkeysMuted = attributeBool (*xml, hotkeysMutedAttr, hotkeysMuted);
    hotkeysAllowNumeric = attributeBool (*xml, hotkeysAllowNumericAttr, hotkeysAllowNumeric);

    soundboards.clear();
    for (auto* boardElement : xml->getChildIterator())
    {
        if (boardElement->isTextElement())
            continue;

        // The tag of a board or sample element is not checked: any child that is not text is taken
        // as one. Only the samples element is looked up by its tag.
        Soundboard board (boardElement->getStringAttribute (nameAttr));
        if (auto* samplesElement = boardElement->getChildByName (samplesTag))
            for (auto* sampleElement : samplesElement->getChildIterator())
                if (! sampleElement->isTextElement())
                    board.samples.push_back (readSample (*sampleElement));

        soundboards.push_back (std::move (board));
    }
}

//==============================================================================
std::vector<size_t> SoundboardProcessor::sortIndexPreview (const std::vector<Soundboard>& boards)
{
    // The result lists old positions in their new order and leaves the boards alone. For "b", "A",
    // "a" it is 1, 2, 0. The stable sort keeps boards of equal name in their present order.
    std::vector<size_t> order (boards.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    // juce::String::compare compares code points, so "B" sorts before "a".
    std::stable_sort (order.begin(), order.end(),
                      [&boards] (size_t a, size_t b) { return boards[a].name.compare (boards[b].name) < 0; });
    return order;
}

// Sorts the boards and lets the selection follow its board. With the order 1, 2, 0, a selection of
// 0 becomes 2. No selection becomes 0, even when the list is empty, so code that uses the index
// must check it against the list's size.
void SoundboardProcessor::reorderSoundboards()
{
    const auto order = sortIndexPreview (soundboards);

    int newSelection = 0;
    if (selectedSoundboardIndex.has_value() && *selectedSoundboardIndex >= 0)
    {
        const auto found = std::find (order.begin(), order.end(), (size_t) *selectedSoundboardIndex);
        newSelection = (int) std::distance (order.begin(), found);   // past the end: names no board
    }
    selectedSoundboardIndex = newSelection;

    std::vector<Soundboard> sorted;
    sorted.reserve (soundboards.size());
    // The order is complete before the first move, so no moved-from name is compared, and since
    // each index occurs once, each board is moved once.
    for (auto index : order)
        sorted.push_back (std::move (soundboards[index]));
    soundboards = std::move (sorted);
}

Soundboard& SoundboardProcessor::addSoundboard (const juce::String& name)
{
    soundboards.emplace_back (name);
    // Selects the new board at the end of the list and lets the sort carry the selection along:
    // adding "B" to "A" and "C" selects 2, which becomes 1. The board is therefore returned
    // through the selection, and the reference holds only until the list next changes.
    selectedSoundboardIndex = (int) soundboards.size() - 1;
    reorderSoundboards();
    writeSoundboardsToFile (soundboardsFile);
    return soundboards[(size_t) *selectedSoundboardIndex];
}

std::shared_ptr<SoundSample> SoundboardProcessor::addSoundSample (const juce::String& name, const juce::String& filePath)
{
    // The index can lie past the end, for instance 0 with no boards, so it is checked here before
    // use; the caller then gets null and nothing is saved.
    if (! selectedSoundboardIndex.has_value() || *selectedSoundboardIndex < 0
        || (size_t) *selectedSoundboardIndex >= soundboards.size())
        return nullptr;

    auto sample = std::make_shared<SoundSample> (name, urlOfPath (filePath));
    soundboards[(size_t) *selectedSoundboardIndex].samples.push_back (sample);
    writeSoundboardsToFile (soundboardsFile);
    return sample;
}

// Finds the record by address, not by name, so a record present on several boards can have one
// successor on each.
std::vector<std::shared_ptr<SoundSample>> SoundboardProcessor::samplesToPlayNext (const SoundSample* finished) const
{
    std::vector<std::shared_ptr<SoundSample>> next;
    if (finished == nullptr || finished->endPlaybackBehaviour != SoundSample::PlayNext)
        return next;

    for (const auto& board : soundboards)
        for (size_t i = 1; i < board.samples.size(); ++i)
            if (board.samples[i - 1].get() == finished)
            {
                next.push_back (board.samples[i]);
                break;   // on with the next board
            }
    return next;
}
