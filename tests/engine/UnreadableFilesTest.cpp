// Files that cannot be read, for every file the engine's side reads: GlobalState.xml,
// PluginDefault.xml, soundboards.xml and a setup file, each made by the code that writes it and
// then damaged (the 13-byte text, "<?x?>b" inside one of its elements, inside the engine state
// value, cut in half, empty, random bytes). Each load ends at once (with a time limit), the
// defaults apply (a setup file: the current state stays), the file is kept aside (a setup file is
// left as it is) and one line names it. UnreadableFileKeeper's names never replace an earlier copy.
#include "EngineTestSupport.h"
#include "GuardedXmlReader.h"
#include "SoundboardProcessor.h"
#include "UnreadableFileKeeper.h"
#include "VelorinSetupFile.h"
#include "damaged_files.h"
#include "scoped_time_limit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using P = VelorinAudioProcessor;
using namespace damaged_files;

/** One file of the program: how its real content is made, how it is read, what the defaults look
    like after a read, whether it is kept aside at once, after a write, or never. */
struct Target
{
    const char* name;
    std::function<juce::File (TempHome&)> makeReal;            ///< writes the file as the program does, gives it
    std::function<void (TempHome&, const juce::File&)> load;   ///< reads it as the program does, checks the defaults
    enum Keeping { setAsideOnRead, copiedBeforeTheWrite, leftAsItIs } keeping;
    bool propertiesFile = false;
};

/** An engine whose metronome tempo differs from the defaults. */
std::unique_ptr<P> engineAt133 (Deliverable deliverable)
{
    auto p = makeEngine (deliverable);
    setParam (*p, P::paramMetTempo, 133.0f);
    return p;
}

const std::vector<Target>& targets()
{
    static const std::vector<Target> rows {
        { "GlobalState.xml",
          [] (TempHome& home) {
              makeEngine (Deliverable::application)->setAddressBlocked ("10.0.0.9", true);
              return home.supportDir().getChildFile ("GlobalState.xml");
          },
          [] (TempHome&, const juce::File&) {
              auto p = makeEngine (Deliverable::application);
              EXPECT_EQ (p->getGlobalState().getNumChildren(), 0);
          },
          Target::setAsideOnRead },
        { "PluginDefault.xml",
          [] (TempHome& home) {
              engineAt133 (Deliverable::plugin)->saveCurrentAsDefaultPluginSettings();
              return home.supportDir().getChildFile ("PluginDefault.xml");
          },
          [] (TempHome&, const juce::File&) {
              auto p = makeEngine (Deliverable::plugin);
              EXPECT_FLOAT_EQ (paramValue (*p, P::paramMetTempo), 100.0f);
          },
          Target::setAsideOnRead },
        { "soundboards.xml",
          [] (TempHome& home) {
              SoundboardProcessor (nullptr, home.supportDir()).addSoundboard ("Board");
              return home.supportDir().getChildFile ("soundboards.xml");
          },
          [] (TempHome& home, const juce::File&) {
              SoundboardProcessor model (nullptr, home.supportDir());
              EXPECT_TRUE (model.soundboards.empty());
              model.addSoundboard ("New");   // the write that replaces the file
          },
          Target::copiedBeforeTheWrite },
        { "a setup file",
          [] (TempHome& home) {
              juce::AudioDeviceManager devices;
              const auto file = home.dir.getChildFile ("band.velorin");
              EXPECT_TRUE (VelorinSetupFile::save (file, *engineAt133 (Deliverable::application), devices));
              return file;
          },
          [] (TempHome&, const juce::File& file) {
              auto p = makeEngine (Deliverable::application);
              setParam (*p, P::paramMetTempo, 120.0f);   // the current state
              juce::AudioDeviceManager devices;
              const auto result = VelorinSetupFile::load (file, *p, devices, false);
              EXPECT_FALSE (result.readable);
              EXPECT_FALSE (result.stateLoaded);
              EXPECT_TRUE (result.problem.isNotEmpty());
              EXPECT_FLOAT_EQ (paramValue (*p, P::paramMetTempo), 120.0f) << "the current state stays";
          },
          Target::leftAsItIs, true },
    };
    return rows;
}
} // namespace

TEST (UnreadableFiles, EachLoadEndsTheDefaultsApplyTheFileIsKeptAndOneLineNamesIt)
{
    for (const auto& target : targets())
    {
        for (const auto& damage : damages())
        {
            if (damage.propertiesFilesOnly && ! target.propertiesFile)
                continue;

            SCOPED_TRACE (std::string (target.name) + ", " + damage.name);
            TempHome home;
            UnreadableFileKeeper::takeNotices();
            const auto file = target.makeReal (home);
            ASSERT_TRUE (file.existsAsFile());
            const auto damaged = damage.make (file.loadFileAsString());
            ASSERT_TRUE (writeBytes (file, damaged));

            CapturedStandardError err;
            {
                const ScopedTimeLimit limit (std::string ("reading ") + target.name + " (" + damage.name + ")");
                target.load (home, file);
            }

            const auto copy = file.getSiblingFile (file.getFileName() + ".unreadable");
            const auto lines = err.linesNaming (file);
            const auto notices = UnreadableFileKeeper::takeNotices();
            ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
            EXPECT_TRUE (lines[0].contains ("could not be read")) << lines[0];

            juce::MemoryBlock kept;
            switch (target.keeping)
            {
                case Target::setAsideOnRead:
                case Target::copiedBeforeTheWrite:
                    ASSERT_TRUE (copy.loadFileAsData (kept));
                    EXPECT_EQ (kept, damaged);
                    EXPECT_TRUE (lines[0].contains (copy.getFullPathName())) << lines[0];
                    ASSERT_EQ (notices.size(), 1u);
                    EXPECT_EQ (notices[0].file, file);
                    EXPECT_EQ (notices[0].copy, copy);
                    if (target.keeping == Target::setAsideOnRead)
                        EXPECT_FALSE (file.exists()) << "set aside: the next write starts afresh";
                    else
                        EXPECT_EQ (GuardedXmlReader::parse (file).xml->getChildElement (0)->getStringAttribute ("name"), "New");
                    break;

                case Target::leftAsItIs:
                    EXPECT_FALSE (copy.exists());
                    EXPECT_TRUE (notices.empty());
                    ASSERT_TRUE (file.loadFileAsData (kept));
                    EXPECT_EQ (kept, damaged) << "a setup file is only read";
                    break;
            }
        }
    }
}

TEST (UnreadableFiles, ASecondDamagedStartKeepsTheFirstCopy)
{
    TempHome home;
    UnreadableFileKeeper::takeNotices();
    const auto file = home.supportDir().getChildFile ("GlobalState.xml");
    const auto first = file.getSiblingFile ("GlobalState.xml.unreadable");
    const auto second = file.getSiblingFile ("GlobalState.xml.unreadable.2");

    ASSERT_TRUE (home.supportDir().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<a><?x?>b</a>"));
    makeEngine (Deliverable::application);
    ASSERT_TRUE (file.replaceWithText ("not xml"));
    makeEngine (Deliverable::application);

    EXPECT_EQ (first.loadFileAsString(), "<a><?x?>b</a>");
    EXPECT_EQ (second.loadFileAsString(), "not xml");
    EXPECT_FALSE (file.exists());
    const auto notices = UnreadableFileKeeper::takeNotices();
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[1].copy, second);

    // A clean start after that: nothing set aside, nothing said.
    makeEngine (Deliverable::application);
    EXPECT_TRUE (UnreadableFileKeeper::takeNotices().empty());
}

TEST (UnreadableFileKeeper, CopiesGetFreshNamesOnlyTheOwnerCanReadAndAFailureIsSaid)
{
    TempHome home;
    UnreadableFileKeeper::takeNotices();
    home.dir.createDirectory();
    const auto file = home.dir.getChildFile ("f.xml");
    ASSERT_TRUE (file.replaceWithText ("one"));

    // An earlier copy, and one of a number further on, stay as they are.
    ASSERT_TRUE (home.dir.getChildFile ("f.xml.unreadable").replaceWithText ("earlier"));
    ASSERT_TRUE (home.dir.getChildFile ("f.xml.unreadable.3").replaceWithText ("third"));
    const juce::File expected[] = { home.dir.getChildFile ("f.xml.unreadable.2"), home.dir.getChildFile ("f.xml.unreadable.4") };
    for (const auto& want : expected)
    {
        EXPECT_EQ (UnreadableFileKeeper::keepCopy (file, "the file", "why"), want);
        EXPECT_EQ (want.loadFileAsString(), "one");
        struct stat info {};
        ASSERT_EQ (stat (want.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u);
    }
    EXPECT_EQ (home.dir.getChildFile ("f.xml.unreadable").loadFileAsString(), "earlier");
    EXPECT_EQ (home.dir.getChildFile ("f.xml.unreadable.3").loadFileAsString(), "third");
    EXPECT_TRUE (file.existsAsFile()) << "a copy leaves the file";

    const auto setAside = UnreadableFileKeeper::setAside (file, "the file", "why");
    EXPECT_EQ (setAside, home.dir.getChildFile ("f.xml.unreadable.5"));
    EXPECT_FALSE (file.exists());

    // Nothing to copy: said, nothing made.
    EXPECT_EQ (UnreadableFileKeeper::keepCopy (file, "the file", "why"), juce::File());
    const auto notices = UnreadableFileKeeper::takeNotices();
    ASSERT_EQ (notices.size(), 4u);
    EXPECT_EQ (notices[0].line, "Quorvane: the file " + file.getFullPathName() + " could not be read (why); a copy was kept as "
                                    + expected[0].getFullPathName() + " before it is replaced");
    EXPECT_TRUE (notices[2].line.endsWith ("set aside as " + setAside.getFullPathName() + " and the defaults apply")) << notices[2].line;
    EXPECT_TRUE (notices[3].line.contains ("no copy could be kept")) << notices[3].line;
}
