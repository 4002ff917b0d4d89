// The soundboard model and its file on real files in a temporary folder: the exact bytes
// written and read back, one row per reading rule, a file that is not XML, sorting and the
// selection, adding boards and samples, two models on one file, and which sample follows a
// "Play Next" sample.
#include "SoundboardProcessor.h"

#include "unique_temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
/** A fresh support folder for one test, removed afterwards. */
struct SupportFolder
{
    SupportFolder() = default;
    // A model can save itself when it is destroyed. Tests therefore declare the model after this
    // folder, or in an inner block, so that the model goes first and the folder is removed last.
    ~SupportFolder() { folder.deleteRecursively(); }

    juce::File file() const { return folder.getChildFile ("soundboards.xml"); }
    // Written without a byte order mark and with line ends left as given, so a test can compare
    // the file with its own text. The assertion returns from this function alone; the calling test
    // goes on.
    void write (const juce::String& text) const { ASSERT_TRUE (file().replaceWithText (text, false, false, nullptr)); }
    juce::String read() const { return file().loadFileAsString(); }

    juce::File folder = makeUniqueTempFolder ("quorvane-soundboards");
};

// Puts the given elements into a single selected board, so a row needs to spell out just the
// sample it is about.
juce::String wrapInBoard (const juce::String& sampleElements)
{
    return "<soundboards selected=\"0\"><soundboard name=\"Board\"><samples>" + sampleElements
           + "</samples></soundboard></soundboards>";
}

// Names in the model's own order, which lets one comparison check both the content and the
// sorting.
std::vector<juce::String> boardNames (const SoundboardProcessor& model)
{
    std::vector<juce::String> names;
    for (const auto& board : model.soundboards)
        names.push_back (board.name);
    return names;
}

// The model of the fixture below, built through the fields the panel edits.
void fillFixtureModel (SoundboardProcessor& model)
{
    // The first sample keeps its defaults and the second changes nearly every field, so the
    // expected text shows both forms. The boards are assigned directly, which writes nothing by
    // itself. They are already in sorted order, so index 1 still names the empty board after
    // reading.
    Soundboard drums ("Drums");
    auto kick = std::make_shared<SoundSample> ("Kick", juce::URL (juce::File ("/media/loops/kick drum.wav")));
    // Not a local file, so its element is written with a fileURL and no filePath.
    auto snare = std::make_shared<SoundSample> ("Snare", juce::URL ("https://example.com/snare.wav"));
    snare->endPlaybackBehaviour = SoundSample::LoopAtEnd;
    snare->buttonColour = 0xFF102030;   // opaque: still written as an unsigned number
    snare->hotkey = 97;
    snare->playbackBehaviour = SoundSample::Background;
    snare->buttonBehaviour = SoundSample::Hold;
    snare->replayBehaviour = SoundSample::Continue;
    snare->gain = 0.5f;
    snare->lastPlaybackPosition = 12.5;   // not kept
    drums.samples = { kick, snare };

    model.soundboards = { drums, Soundboard ("Empty") };
    model.selectedSoundboardIndex = 1;
    model.hotkeysMuted = true;
    model.hotkeysAllowNumeric = false;
}

// The exact bytes expected, with CR LF line ends and attributes wrapped and aligned. One attribute
// is spelt endPlaybackBehavior and the others Behaviour; both spellings belong to the file format.
// The loop attribute repeats the end behaviour in short: 1 for LoopAtEnd, otherwise 0. Colours are
// decimal, so 0xFF102030 becomes 4279246896 and the default 0x00252525 becomes 2434341.
const char* const fixtureText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "\r\n"
    "<soundboards selected=\"1\" hotkeysMuted=\"1\" hotkeysAllowNumeric=\"0\">\r\n"
    "  <soundboard name=\"Drums\">\r\n"
    "    <samples>\r\n"
    "      <soundSample name=\"Kick\" filePath=\"/media/loops/kick drum.wav\" fileURL=\"file:///media/loops/kick%20drum.wav\"\r\n"
    "                   endPlaybackBehavior=\"0\" loop=\"0\" buttonColour=\"2434341\" hotkey=\"-1\"\r\n"
    "                   playbackBehaviour=\"0\" buttonBehaviour=\"0\" replayBehaviour=\"0\"\r\n"
    "                   gain=\"1.0\"/>\r\n"
    "      <soundSample name=\"Snare\" fileURL=\"https://example.com/snare.wav\" endPlaybackBehavior=\"1\"\r\n"
    "                   loop=\"1\" buttonColour=\"4279246896\" hotkey=\"97\" playbackBehaviour=\"2\"\r\n"
    "                   buttonBehaviour=\"1\" replayBehaviour=\"1\" gain=\"0.5\"/>\r\n"
    "    </samples>\r\n"
    "  </soundboard>\r\n"
    "  <soundboard name=\"Empty\">\r\n"
    "    <samples/>\r\n"
    "  </soundboard>\r\n"
    "</soundboards>\r\n";
} // namespace

TEST (SoundboardModel, WritesTheFileByteForByteAndReadsItBack)
{
    SupportFolder support;
    const auto nested = support.folder.getChildFile ("not yet made");
    {
        SoundboardProcessor model (nullptr, nested);
        fillFixtureModel (model);
        model.writeSoundboardsToFile (model.soundboardsFile);   // makes the missing folder
    }
    const auto file = nested.getChildFile ("soundboards.xml");
    ASSERT_TRUE (file.existsAsFile());
    // Loaded as raw data so that the line ends and the XML declaration are compared too.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString().toStdString(), std::string (fixtureText));

    // The constructor reads the file, so this model knows nothing but what was saved.
    SoundboardProcessor back (nullptr, nested);
    EXPECT_EQ (boardNames (back), (std::vector<juce::String> { "Drums", "Empty" }));
    EXPECT_EQ (back.selectedSoundboardIndex, std::optional<int> (1));
    EXPECT_TRUE (back.hotkeysMuted);
    EXPECT_FALSE (back.hotkeysAllowNumeric);
    ASSERT_EQ (back.soundboards[0].samples.size(), 2u);
    EXPECT_TRUE (back.soundboards[1].samples.empty());

    const auto& kick = *back.soundboards[0].samples[0];
    EXPECT_EQ (kick.name, "Kick");
    EXPECT_EQ (kick.fileURL.getLocalFile().getFullPathName(), "/media/loops/kick drum.wav");
    EXPECT_EQ (kick.endPlaybackBehaviour, SoundSample::StopAtEnd);
    EXPECT_EQ (kick.buttonColour, 0x00252525u);
    EXPECT_EQ (kick.hotkey, -1);
    EXPECT_EQ (kick.gain, 1.0f);

    const auto& snare = *back.soundboards[0].samples[1];
    EXPECT_EQ (snare.fileURL.toString (true), "https://example.com/snare.wav");   // kept, not a local file
    EXPECT_EQ (snare.endPlaybackBehaviour, SoundSample::LoopAtEnd);
    EXPECT_EQ (snare.buttonColour, 0xFF102030u);
    EXPECT_EQ (snare.hotkey, 97);
    EXPECT_EQ (snare.playbackBehaviour, SoundSample::Background);
    EXPECT_EQ (snare.buttonBehaviour, SoundSample::Hold);
    EXPECT_EQ (snare.replayBehaviour, SoundSample::Continue);
    EXPECT_EQ (snare.gain, 0.5f);
    EXPECT_EQ (snare.lastPlaybackPosition, 0.0);

    // Written again unchanged, the bytes are the same.
    back.writeSoundboardsToFile (file);
    EXPECT_EQ (file.loadFileAsString(), juce::String (fixtureText));
}

TEST (SoundboardModel, ReadingRules)
{
    // Each row is a whole document and a check that runs on the model loaded from it.
    struct Row
    {
        const char* name;
        juce::String document;
        std::function<void (const SoundboardProcessor&)> check;
    };
    // Fetches the sample of a one-board, one-sample document. A lambda that returns a value cannot
    // use the fatal assertions, so on a wrong shape it records a failure and hands back a default
    // sample instead of indexing an empty list.
    const auto onlySample = [] (const SoundboardProcessor& m) -> const SoundSample&
    {
        // Static, because the reference returned on failure has to outlive the call.
        static const SoundSample none;
        if (m.soundboards.size() != 1 || m.soundboards[0].samples.size() != 1)
        {
            ADD_FAILURE() << "expected one board with one sample";
            return none;
        }
        return *m.soundboards[0].samples[0];
    };
    // The rows on the end behaviour show that endPlaybackBehavior wins over loop, and that loop is
    // read as a truth word with blanks and case ignored. In the same way fileURL wins over
    // filePath, unless it is missing or empty.
    const Row rows[] = {
        { "any element names",
          "<boards selected=\"0\"><board name=\"X\"><samples><sound name=\"A\"/><other name=\"B\"/></samples></board>"
          "<thing><samples/></thing></boards>",
          [] (const SoundboardProcessor& m)
          {
              // Any child of the root counts as a board whatever its element name, so the thing
              // element becomes a board with an empty name, which sorts before X.
              ASSERT_EQ (boardNames (m), (std::vector<juce::String> { "", "X" }));   // sorted
              ASSERT_EQ (m.soundboards[1].samples.size(), 2u);
              EXPECT_EQ (m.soundboards[1].samples[0]->name, "A");
              EXPECT_EQ (m.soundboards[1].samples[1]->name, "B");
          } },
        { "samples only from the first samples child",
          "<soundboards><soundboard name=\"X\"><other><s name=\"no\"/></other><samples><s name=\"A\"/></samples>"
          "<samples><s name=\"no\"/></samples></soundboard><soundboard name=\"Y\"/></soundboards>",
          [] (const SoundboardProcessor& m)
          {
              // Samples are taken from the first element called samples; the other element before
              // it and the second samples element add nothing. A board without such a child is
              // kept, with no samples.
              ASSERT_EQ (boardNames (m), (std::vector<juce::String> { "X", "Y" }));
              ASSERT_EQ (m.soundboards[0].samples.size(), 1u);
              EXPECT_EQ (m.soundboards[0].samples[0]->name, "A");
              EXPECT_TRUE (m.soundboards[1].samples.empty());
          } },
        { "loop without endPlaybackBehavior", wrapInBoard ("<s loop=\"1\"/>"),
          [&] (const SoundboardProcessor& m) { EXPECT_EQ (onlySample (m).endPlaybackBehaviour, SoundSample::LoopAtEnd); } },
        { "loop yes", wrapInBoard ("<s loop=\" YES \"/>"),
          [&] (const SoundboardProcessor& m) { EXPECT_EQ (onlySample (m).endPlaybackBehaviour, SoundSample::LoopAtEnd); } },
        { "loop no", wrapInBoard ("<s loop=\"no\"/>"),
          [&] (const SoundboardProcessor& m) { EXPECT_EQ (onlySample (m).endPlaybackBehaviour, SoundSample::StopAtEnd); } },
        { "endPlaybackBehavior over loop", wrapInBoard ("<s loop=\"1\" endPlaybackBehavior=\"2\"/>"),
          [&] (const SoundboardProcessor& m) { EXPECT_EQ (onlySample (m).endPlaybackBehaviour, SoundSample::PlayNext); } },
        { "filePath alone", wrapInBoard ("<s filePath=\"/media/a b.wav\"/>"),
          [&] (const SoundboardProcessor& m)
          { EXPECT_EQ (onlySample (m).fileURL.toString (true), "file:///media/a%20b.wav"); } },
        { "fileURL over filePath", wrapInBoard ("<s filePath=\"/media/a.wav\" fileURL=\"file:///media/b.wav\"/>"),
          [&] (const SoundboardProcessor& m)
          { EXPECT_EQ (onlySample (m).fileURL.getLocalFile().getFullPathName(), "/media/b.wav"); } },
        { "empty fileURL falls back to filePath", wrapInBoard ("<s filePath=\"/media/a.wav\" fileURL=\"\"/>"),
          [&] (const SoundboardProcessor& m)
          { EXPECT_EQ (onlySample (m).fileURL.getLocalFile().getFullPathName(), "/media/a.wav"); } },
        { "URL that is not a local file is kept", wrapInBoard ("<s fileURL=\"ftp://host/x.wav\"/>"),
          [&] (const SoundboardProcessor& m) { EXPECT_EQ (onlySample (m).fileURL.toString (true), "ftp://host/x.wav"); } },
        { "missing attributes", wrapInBoard ("<s/>"),
          [&] (const SoundboardProcessor& m)
          {
              // The defaults when nothing is given. The numeric hotkey option is the one that
              // starts out true, so a reader that took every missing flag as false would fail
              // here.
              const auto& s = onlySample (m);
              EXPECT_EQ (s.name, "");
              EXPECT_TRUE (s.fileURL.isEmpty());
              EXPECT_EQ (s.endPlaybackBehaviour, SoundSample::StopAtEnd);
              EXPECT_EQ (s.buttonColour, 0x00252525u);
              EXPECT_EQ (s.hotkey, -1);
              EXPECT_EQ (s.playbackBehaviour, 0);
              EXPECT_EQ (s.buttonBehaviour, 0);
              EXPECT_EQ (s.replayBehaviour, 0);
              EXPECT_EQ (s.gain, 1.0f);
              EXPECT_EQ (m.selectedSoundboardIndex, std::optional<int> (0));
              EXPECT_FALSE (m.hotkeysMuted);
              EXPECT_TRUE (m.hotkeysAllowNumeric);
          } },
        { "integer texts", wrapInBoard ("<s hotkey=\" 65xyz\" playbackBehaviour=\"abc\" buttonColour=\"-1\" gain=\"0.25\"/>"),
          [&] (const SoundboardProcessor& m)
          {
              // Leading blanks are skipped and reading stops at the first character that is not a
              // digit, so 65xyz gives 65 and abc gives 0.
              const auto& s = onlySample (m);
              EXPECT_EQ (s.hotkey, 65);
              EXPECT_EQ (s.playbackBehaviour, 0);
              EXPECT_EQ (s.buttonColour, 0xFFFFFFFFu);   // the low 32 bits
              EXPECT_EQ (s.gain, 0.25f);
          } },
        { "absurd digit runs", wrapInBoard ("<s hotkey=\"99999999999999999999999999\" buttonColour=\"4294967297\"/>"),
          [&] (const SoundboardProcessor& m)
          {
              // The two numbers overflow differently. The hotkey stops at the largest int, while
              // the colour keeps the low 32 bits: 4294967297 is 2 to the power 32 plus 1, which
              // leaves 1.
              EXPECT_EQ (onlySample (m).hotkey, std::numeric_limits<int>::max());
              EXPECT_EQ (onlySample (m).buttonColour, 1u);
          } },
        { "values outside their tables", wrapInBoard ("<s buttonBehaviour=\"7\" endPlaybackBehavior=\"-3\" replayBehaviour=\"9\"/>"),
          [&] (const SoundboardProcessor& m)
          {
              // Numbers without an enumerator are kept as they are, neither clamped nor replaced
              // by a default, so the fields have to be able to hold any int.
              EXPECT_EQ (onlySample (m).buttonBehaviour, 7);
              EXPECT_EQ (onlySample (m).endPlaybackBehaviour, -3);
              EXPECT_EQ (onlySample (m).replayBehaviour, 9);
          } },
        { "hotkey options as words", "<soundboards hotkeysMuted=\"Yes\" hotkeysAllowNumeric=\"false\"/>",
          [] (const SoundboardProcessor& m)
          {
              // The options take words as well as digits, and a root without children loads as an
              // empty list.
              EXPECT_TRUE (m.hotkeysMuted);
              EXPECT_FALSE (m.hotkeysAllowNumeric);
              EXPECT_TRUE (m.soundboards.empty());
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A folder for each row, so that no file is left over from the row before.
        SupportFolder support;
        support.write (row.document);
        SoundboardProcessor model (nullptr, support.folder);
        row.check (model);
    }
}

TEST (SoundboardModel, EnumerationValuesOutsideTheirTablesAreWrittenBack)
{
    SupportFolder support;
    // Neither 7 nor 5 has a meaning in the tables; saving has to pass them through so that a value
    // this model does not know is not lost.
    support.write (wrapInBoard ("<s name=\"A\" buttonBehaviour=\"7\" endPlaybackBehavior=\"5\"/>"));
    {
        SoundboardProcessor model (nullptr, support.folder);
        model.writeSoundboardsToFile (model.soundboardsFile);
    }
    const auto text = support.read();
    EXPECT_TRUE (text.contains ("buttonBehaviour=\"7\"")) << text;
    EXPECT_TRUE (text.contains ("endPlaybackBehavior=\"5\"")) << text;
    // The loop attribute is 1 for LoopAtEnd alone, so an unknown end behaviour is written as not
    // looping.
    EXPECT_TRUE (text.contains ("loop=\"0\"")) << text;
}

TEST (SoundboardModel, AFileThatIsNotXmlLeavesTheModelEmptyAndIsCopiedAsideBeforeItIsReplaced)
{
    // A truncated document, an empty file, and plain text with a control character.
    for (const juce::String garbage : { "<soundboards selected=\"1\"><soundboard", "", "just text \x01" })
    {
        SCOPED_TRACE (garbage.toStdString());
        SupportFolder support;
        support.write (garbage);
        const auto aside = support.folder.getChildFile ("soundboards.xml.unreadable");
        {
            // Loading fails and nothing is edited, so the end of this block must write nothing.
            SoundboardProcessor idle (nullptr, support.folder);
            EXPECT_TRUE (idle.soundboards.empty());
            // The selection is 0 even though there is no board it could name, so code using the
            // index has to check it against the list.
            EXPECT_EQ (idle.selectedSoundboardIndex, std::optional<int> (0));
        }
        EXPECT_EQ (support.read(), garbage);   // untouched by a model that changed nothing
        EXPECT_FALSE (aside.exists());

        {
            SoundboardProcessor model (nullptr, support.folder);
            // The first edit is what causes a write. The old bytes must be copied aside before
            // that write replaces them, or the user's damaged file could not be recovered.
            model.addSoundboard ("New");
        }
        ASSERT_TRUE (aside.existsAsFile());
        EXPECT_EQ (aside.loadFileAsString(), garbage);
        // The replacement is a proper file again, holding just the new board.
        SoundboardProcessor back (nullptr, support.folder);
        EXPECT_EQ (boardNames (back), (std::vector<juce::String> { "New" }));
    }
}

TEST (SoundboardModel, AFolderInPlaceOfTheFileIsNotRead)
{
    SupportFolder support;
    // Creating the inner file also makes its missing parent, so soundboards.xml itself becomes a
    // folder.
    ASSERT_TRUE (support.file().getChildFile ("inside").create());
    SoundboardProcessor model (nullptr, support.folder);
    EXPECT_TRUE (model.soundboards.empty());
    EXPECT_EQ (model.selectedSoundboardIndex, std::optional<int> (0));
    model.addSoundboard ("A");   // the write fails quietly
    // The board stays in memory although it could not be saved.
    EXPECT_EQ (boardNames (model), (std::vector<juce::String> { "A" }));
    // The failed write must not have removed or replaced the folder either.
    EXPECT_TRUE (support.file().getChildFile ("inside").existsAsFile());
}

TEST (SoundboardModel, SortingKeepsTheSelectionOnItsBoard)
{
    {
        SupportFolder support;
        SoundboardProcessor model (nullptr, support.folder);
        model.addSoundboard ("b");
        // Read while the model is still alive, which shows that adding a board saves at once and
        // not just at destruction.
        EXPECT_TRUE (support.read().contains ("name=\"b\""));
        // The reference must lead to the new board at its sorted place, not at the end where an
        // append would put it.
        auto& added = model.addSoundboard ("B");
        EXPECT_EQ (added.name, "B");
        EXPECT_EQ (boardNames (model), (std::vector<juce::String> { "B", "b" }));
        // Index 0 is now B, so the new board is the selected one. Had the selection stayed on b,
        // it would be 1.
        EXPECT_EQ (model.selectedSoundboardIndex, std::optional<int> (0));
        const auto text = support.read();
        EXPECT_TRUE (text.contains ("selected=\"0\"")) << text;
        // The file lists the boards in sorted order too, so the selected number written beside
        // them means the same board when it is read.
        EXPECT_LT (text.indexOf ("name=\"B\""), text.indexOf ("name=\"b\"")) << text;
    }

    struct Row { const char* selected; std::optional<int> expected; };
    // The file order c, B, a sorts to B, a, c, and the index follows its board: 0 meant c and
    // becomes 2, 1 meant B and becomes 0, 2 meant a and becomes 1. A missing attribute counts as
    // 0. An index past the end, 3 or 7, becomes 3, the number of boards, which names none. A
    // negative one becomes 0 in the sorted list and so lands on B.
    const Row rows[] = { { "7", 3 }, { "3", 3 }, { "-1", 0 }, { "0", 2 }, { "1", 0 }, { "2", 1 }, { nullptr, 2 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.selected != nullptr ? row.selected : "(missing)");
        SupportFolder support;
        const juce::String selected = row.selected != nullptr ? juce::String (" selected=\"") + row.selected + "\"" : "";
        support.write ("<soundboards" + selected + "><soundboard name=\"c\"/><soundboard name=\"B\"/>"
                       "<soundboard name=\"a\"/></soundboards>");
        SoundboardProcessor model (nullptr, support.folder);
        // Sorting compares character codes, so the capital B comes before the small a.
        EXPECT_EQ (boardNames (model), (std::vector<juce::String> { "B", "a", "c" }));
        EXPECT_EQ (model.selectedSoundboardIndex, row.expected);
    }

    std::vector<Soundboard> boards { Soundboard ("c"), Soundboard ("B"), Soundboard ("a") };
    // For each place in the sorted list the result gives the index the board has now: B is at 1, a
    // at 2 and c at 0.
    EXPECT_EQ (SoundboardProcessor::sortIndexPreview (boards), (std::vector<size_t> { 1, 2, 0 }));
    EXPECT_EQ (boards[0].name, "c");   // the list itself is left alone
}

TEST (SoundboardModel, AddingSamples)
{
    SupportFolder support;
    {
        SoundboardProcessor model (nullptr, support.folder);
        // The selection is 0 here, yet there is no board for it, so the call gives null.
        EXPECT_EQ (model.addSoundSample ("A", "/media/a.wav"), nullptr);   // no board
        EXPECT_TRUE (model.soundboards.empty());
        // A refused sample must not cause a write.
        EXPECT_FALSE (support.file().exists());

        model.addSoundboard ("Board");
        // With a single board the valid index is 0, so 1 is the first value past the end; the
        // negative case follows below.
        model.selectedSoundboardIndex = 1;   // names no board
        EXPECT_EQ (model.addSoundSample ("A", "/media/a.wav"), nullptr);
        model.selectedSoundboardIndex = -2;
        EXPECT_EQ (model.addSoundSample ("A", "/media/a.wav"), nullptr);
        EXPECT_TRUE (model.soundboards[0].samples.empty());

        model.selectedSoundboardIndex = 0;
        // The path is turned into a file URL with the blank escaped as %20. The file is read
        // further down while the model is alive, so this call saves at once as well.
        auto first = model.addSoundSample ("First", "/media/first take.wav");
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->fileURL.toString (true), "file:///media/first%20take.wav");
        EXPECT_EQ (first->endPlaybackBehaviour, SoundSample::StopAtEnd);
        EXPECT_EQ (first->buttonColour, 0x00252525u);
        EXPECT_EQ (first->hotkey, -1);
        EXPECT_EQ (first->gain, 1.0f);
        EXPECT_TRUE (support.read().contains ("name=\"First\""));

        // The record stays the same object while its board grows and the boards are resorted.
        const SoundSample* address = first.get();
        // Enough additions to make the vector move its contents. The address holds because the
        // vector stores shared pointers, so a caller may keep the sample it was given.
        for (int i = 0; i < 100; ++i)
            model.soundboards[0].samples.push_back (std::make_shared<SoundSample> ("more", juce::URL()));
        // Another sorts before Board, which moves the samples' board from index 0 to 1.
        model.addSoundboard ("Another");
        ASSERT_EQ (boardNames (model), (std::vector<juce::String> { "Another", "Board" }));
        EXPECT_EQ (model.soundboards[1].samples[0].get(), address);
    }
    SoundboardProcessor back (nullptr, support.folder);
    // The first sample and the 100 added by hand. Those were pushed without a save, so this shows
    // that a write covers the whole model and not just the new board.
    EXPECT_EQ (back.soundboards[1].samples.size(), 101u);   // written with the board added after them
}

TEST (SoundboardModel, AnIdleModelLeavesAnotherModelsEditInPlace)
{
    SupportFolder support;
    support.write ("<soundboards selected=\"0\"><soundboard name=\"Old\"/></soundboards>");
    // Loaded before the edit below, so it knows just the old board. Held by pointer so that the
    // test can choose when it is destroyed.
    auto idle = std::make_unique<SoundboardProcessor> (nullptr, support.folder);
    {
        SoundboardProcessor editing (nullptr, support.folder);
        editing.addSoundboard ("New");
    }
    // If destruction saved regardless of changes, it would put the old list back and the new board
    // would be lost.
    idle.reset();
    SoundboardProcessor back (nullptr, support.folder);
    EXPECT_EQ (boardNames (back), (std::vector<juce::String> { "New", "Old" }));

    // A change made without a write is saved at destruction.
    {
        SoundboardProcessor changed (nullptr, support.folder);
        // A plain field assignment, with no call that could tell the model about it, so the
        // destructor has to find the difference itself.
        changed.hotkeysMuted = true;
    }
    EXPECT_TRUE (support.read().contains ("hotkeysMuted=\"1\""));
}

TEST (SoundboardModel, PlayNextFollowsWithinTheBoard)
{
    SupportFolder support;
    SoundboardProcessor model (nullptr, support.folder);
    // Samples that differ in name and end behaviour alone; the URL is empty because nothing is
    // played.
    const auto sample = [] (const char* name, int end)
    {
        auto s = std::make_shared<SoundSample> (name, juce::URL());
        s->endPlaybackBehaviour = end;
        return s;
    };
    auto a = sample ("a", SoundSample::PlayNext), b = sample ("b", SoundSample::PlayNext),
         c = sample ("c", SoundSample::StopAtEnd), last = sample ("last", SoundSample::PlayNext),
         d = sample ("d", SoundSample::PlayNext);
    Soundboard one ("one"), two ("two");
    // The board ends in a Play Next sample with no successor, and the second board starts with
    // one, so running over the end of a board would show up as d.
    one.samples = { a, b, c, last };
    two.samples = { d };
    model.soundboards = { one, two };

    using List = std::vector<std::shared_ptr<SoundSample>>;
    // The sample that follows is returned even if it is itself set to play the next one; the
    // answer is a single step, not the whole run.
    EXPECT_EQ (model.samplesToPlayNext (a.get()), List { b });
    EXPECT_EQ (model.samplesToPlayNext (b.get()), List { c });   // a run of Play Next samples
    EXPECT_EQ (model.samplesToPlayNext (c.get()), List {});      // stops at its end
    EXPECT_EQ (model.samplesToPlayNext (last.get()), List {});   // no wrap-around, not into "two"
    EXPECT_EQ (model.samplesToPlayNext (nullptr), List {});

    // A record with the same values is another sample; a shared record follows in both boards.
    SoundSample lookalike = *a;
    // Samples are matched by address, not by value, so an equal copy is not found in any board.
    EXPECT_EQ (model.samplesToPlayNext (&lookalike), List {});
    // Copying a board copies its shared pointers, so the same record now sits in two boards. Each
    // of them contributes its follower, which gives b twice.
    model.soundboards.push_back (model.soundboards[0]);
    EXPECT_EQ (model.samplesToPlayNext (a.get()), (List { b, b }));
    // This copy gets records of its own, so a is found in the first board alone and b is returned
    // once.
    model.soundboards.back() = model.soundboards[0].withOwnSampleCopies();
    const auto next = model.samplesToPlayNext (a.get());
    EXPECT_EQ (next, List { b });
    EXPECT_EQ (model.soundboards.back().samples[0]->name, "a");
    // Same name, different object: an edit to a sample in the copied board does not reach the
    // first one.
    EXPECT_NE (model.soundboards.back().samples[0], a);
}
