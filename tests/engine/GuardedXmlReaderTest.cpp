// GuardedXmlReader: what it refuses (and that the framework's reader really hangs on those),
// what it lets through (and that the real reader, on a thread of its own with a time limit,
// reads it and ends), mutated documents of both kinds through the same check, the files the
// program writes read back, and properties files checked as the framework reads them.
#include "GuardedXmlReader.h"

#include "EngineTestSupport.h"
#include "UnreadableFileKeeper.h"
#include "VelorinSetupFile.h"
#include "scoped_time_limit.h"
#include "SoundboardProcessor.h"

#include <gtest/gtest.h>

#include <limits>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <vector>

namespace
{

/** Parses every text with the framework's reader itself (juce::parseXML, unguarded) on a thread
    of its own; the test program ends, naming the text, when that thread has not finished within
    the limit. Gives, for each text, whether the reader made an element. */
std::vector<bool> parseAllWithTheFrameworkReader (const std::vector<juce::String>& texts)
{
    // Written only by the reader thread and read only after the join, so the packed bits of the
    // vector need no lock.
    std::vector<bool> made (texts.size(), false);
    // Atomic because the reader thread writes it while the message lambda below may read it from
    // outside that thread.
    std::atomic<size_t> current { 0 };
    {
        // The 60 covers the whole batch, not one text. The inner scope keeps the limit alive until
        // the join has returned and ends it before the results are handed back.
        const ScopedTimeLimit limit ([&] {
            const auto i = current.load();
            return "juce::parseXML of text " + std::to_string (i) + " of " + std::to_string (texts.size()) + ": "
                   + (i < texts.size() ? texts[i].substring (0, 300).toStdString() : std::string());
        }, 60);
        std::thread reader ([&] {
            for (size_t i = 0; i < texts.size(); ++i)
            {
                // Stored before the parse starts, so that when a parse never returns, the message
                // names the text that is stuck and not the one before it.
                current = i;
                made[i] = juce::parseXML (texts[i]) != nullptr;
            }
            // One past the last index means that nothing is being parsed any more; the size check
            // in the message lambda keeps this value from indexing the vector.
            current = texts.size();
        });
        // Without the join the results would be read while still being written, and destroying a
        // joinable thread terminates the program.
        reader.join();
    }
    return made;
}

/** Whether the framework's reader, unguarded, finishes each text: each parsed in a child process
    of its own, all given two seconds together, then ended. */
std::vector<bool> frameworkReaderEnds (const std::vector<juce::String>& texts)
{
    // A parse that loops cannot be stopped from inside its own process, whereas a child process
    // can be killed. Entry i belongs to text i throughout.
    std::vector<pid_t> children;
    for (const auto& text : texts)
    {
        const auto bytes = text.toStdString();
        const pid_t pid = fork();
        if (pid == 0)
        {
            auto xml = juce::parseXML (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
            // Leaves the child at once. Returning would let it carry on with the loop, fork
            // children of its own and run the remaining tests; _exit also skips exit handlers and
            // the flushing of output buffers copied from the parent.
            _exit (0);
        }
        // A failed fork stores -1 to keep the indexes in step with the texts. The checks for a
        // positive id below matter for it: kill and waitpid give -1 a wider meaning than a single
        // child.
        children.push_back (pid);
    }

    std::vector<bool> ended (texts.size(), false);
    std::vector<bool> reaped (texts.size(), false);
    // The deadline is set after the last fork and is shared, so the wait does not grow with the
    // number of texts.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000u;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        for (size_t i = 0; i < children.size(); ++i)
        {
            int status = 0;
            // With WNOHANG, waitpid gives 0 while the child still runs and its id once it has
            // stopped. A reaped child is not asked about again, since its id no longer belongs to
            // it.
            if (! reaped[i] && children[i] > 0 && waitpid (children[i], &status, WNOHANG) == children[i])
            {
                reaped[i] = true;
                // Only a normal exit with code 0 counts as having ended; a child stopped by a
                // signal stays false.
                ended[i] = WIFEXITED (status) && WEXITSTATUS (status) == 0;
            }
        }
        juce::Thread::sleep (20);
    }
    for (size_t i = 0; i < children.size(); ++i)
    {
        // What is left is still running. The kill stops the loop, and the blocking waitpid after
        // it collects the child so that no zombie process stays behind.
        if (! reaped[i] && children[i] > 0)
        {
            kill (children[i], SIGKILL);
            waitpid (children[i], nullptr, 0);
        }
    }
    return ended;
}

// Joins the given number of copies; zero gives an empty string. With "<a>" as the piece it makes
// pure nesting, one level deeper for each copy.
juce::String repeated (const juce::String& piece, int times)
{
    juce::String s;
    for (int i = 0; i < times; ++i)
        s << piece;
    return s;
}

// One row serves three tests: the guard must refuse it, the framework's reader must hang on it if
// so marked, and the mutation test may use it as a seed.
struct Refused
{
    const char* name;
    // May hold bytes that are not valid UTF-8, so code that works on the characters of a row has
    // to check it first.
    juce::String text;
    const char* reason;     ///< a part of the reason given
    const char* where;      ///< "line L, column C", or nullptr
    bool loopsUnguarded;    ///< the framework's reader, given it, never ends
};

// The table is built on the first call and shared by reference afterwards, so callers may keep
// references into it while they loop.
const std::vector<Refused>& refusedRows()
{
    // Lines and columns count from 1. In "<a>text<?x?>more</a>" seven characters stand before the
    // instruction, hence column 8; a text that is cut off, such as the eight characters of
    // "<a>&#x12", is reported one past its end, at column 9. Rows marked false show that the guard
    // refuses more than what hangs: an instruction followed directly by an element is refused too.
    static const std::vector<Refused> rows {
        { "the 13 bytes", "<a><?x?>b</a>", "processing instruction", "line 1, column 4", true },
        { "in a properties value, after a declaration",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"k\"><?x?>b</VALUE>\n</PROPERTIES>\n",
          "processing instruction", "line 4, column 19", true },
        { "after text", "<a>text<?x?>more</a>", "processing instruction", "line 1, column 8", true },
        { "after white space and a comment", "<a> <!-- c --> <?x?> b</a>", "processing instruction", nullptr, true },
        { "followed by an element", "<a><?x?><b/></a>", "processing instruction", nullptr, false },
        { "inside the start tag", "<a <?x?> b=\"1\"/>", "processing instruction", "line 1, column 4", false },
        { "a reference running into a comment", "<a>&x<!--;<?x?>y--></a>", "processing instruction", nullptr, true },
        { "a close tag running into a comment", "<r><a></a <!-- ><?x?>y --></r>", "processing instruction", nullptr, true },
        { "a comment opener in an attribute value", "<a b=\"<!--\"><?x?>c</a><!-- -->", "processing instruction", nullptr, true },
        { "after an attribute value without quotes", "<r><a b=c><?x?>d</a></r>", "processing instruction", nullptr, true },
        { "an unknown entity that is markup", "<a>&<b><?x?>c</b>;</a>", "read as markup", "line 1, column 4", true },
        { "an entity declaration", "<!DOCTYPE a [<!ENTITY e \"<b><?x?>c</b>\">]><a>&e;</a>", "<!ENTITY", "line 1, column 1", true },
        { "a document type declaration", "<!DOCTYPE a SYSTEM \"other.dtd\"><a/>", "<!DOCTYPE", nullptr, false },
        { "a cut-off reference in text", "<a>&#x12", "cut off", "line 1, column 9", false },
        { "a cut-off reference in a value", "<a b=\"&#x", "cut off", nullptr, false },
        { "a character cut off by the end", juce::String::fromUTF8 ("<a>b\xe4\xb8", 6), "not UTF-8", "line 1, column 5", false },
        { "a short character before a jump", juce::String::fromUTF8 ("<a>\xfa\xbe#A\xbc/\xbe", 10), "not UTF-8",
          "line 1, column 4", false },
        { "continuation bytes on their own after a reference", juce::String::fromUTF8 ("<a b=\"&\xbb\xbf\"/>", 11),
          "not UTF-8", "line 1, column 8", true },
        { "nested too deep", repeated ("<a>", GuardedXmlReader::maxDepth + 1), "nested deeper than 256", nullptr, false },
    };
    return rows;
}

} // namespace

// Goes through the table twice per row, once for the message and once for the parse result, then
// tries the two size bounds at their edges.
TEST (GuardedXmlReader, RefusesWhatWouldHangTheReaderOrLetItReadPastTheText)
{
    for (const auto& row : refusedRows())
    {
        SCOPED_TRACE (row.name);
        // An empty string means no hazard, so a row that is wrongly let through fails here,
        // because the reason is never empty.
        const auto hazard = GuardedXmlReader::findHazard (row.text);
        EXPECT_TRUE (hazard.contains (row.reason)) << hazard;
        // The position is the last part of the message, which is why the end is compared. Rows
        // with a null position leave it open.
        if (row.where != nullptr)
            EXPECT_TRUE (hazard.endsWith (row.where)) << hazard;

        // parse has to report the same words as findHazard and give no element. The refused flag
        // tells this apart from a text that was read but is not XML.
        const auto result = GuardedXmlReader::parse (row.text);
        EXPECT_EQ (result.xml, nullptr);
        EXPECT_TRUE (result.refused);
        EXPECT_EQ (result.problem, hazard);
    }

    // Within the depth bound, the same nesting is fine.
    EXPECT_EQ (GuardedXmlReader::findHazard (repeated ("<a>", GuardedXmlReader::maxDepth)), juce::String());

    // A file longer than the bound (sparse: nothing is written but its last byte) is refused
    // before anything reads it.
    TempHome home;
    ASSERT_TRUE (home.dir.createDirectory());
    const auto huge = home.dir.getChildFile ("huge.xml");
    {
        // Seeking to maxBytes and writing one byte gives a length of 67108864 + 1 = 67108865, the
        // smallest length over the bound. The scope closes the stream, so the byte is in the file
        // before it is checked.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk() && out.setPosition (GuardedXmlReader::maxBytes) && out.writeByte ('>'));
    }
    const auto read = GuardedXmlReader::parse (huge);
    EXPECT_TRUE (read.refused);
    EXPECT_EQ (read.problem, "longer (67108865 bytes) than the 67108864 bytes this program reads as XML");
    // Both ways into a file have to apply the length bound with the same message.
    EXPECT_EQ (GuardedXmlReader::findHazardInFile (huge), read.problem);
}

TEST (GuardedXmlReader, TheFrameworkReaderNeverEndsOnTheLoopingRows)
{
    // The rows are real: unguarded, the framework's reader is still reading after two seconds.
    std::vector<juce::String> looping;
    // Kept in step with the texts, because the result of the child processes carries only indexes.
    std::vector<const char*> names;
    for (const auto& row : refusedRows())
        if (row.loopsUnguarded)
        {
            looping.push_back (row.text);
            names.push_back (row.name);
        }

    // One surprise here means that a row is marked wrongly or that the reader's behaviour has
    // changed. The table should then be corrected, not the guard loosened on the strength of it
    // alone.
    const auto ended = frameworkReaderEnds (looping);
    for (size_t i = 0; i < looping.size(); ++i)
        EXPECT_FALSE (ended[i]) << names[i];
}

// Being let through is not the same as being XML: the rows without an element pass the guard, end
// in the reader and still give nothing.
TEST (GuardedXmlReader, LetsThroughWhatTheReaderReadsAndEnds)
{
    // The last field tells whether the reader makes an element. "<default>" is false, as its tag
    // is never closed, but it must not be refused, since settings may hold such a value.
    struct Row { const char* name; juce::String text; bool element; };
    const Row rows[] = {
        { "instructions and comments in the prolog",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?other pi?><!-- note --><a x=\"1\"/>", true },
        { "an instruction in a comment", "<a><!-- <?x?>b --></a>", true },
        { "an instruction in a CDATA section", "<a><![CDATA[<?x?>b]]></a>", true },
        { "an instruction escaped", "<a b=\"&lt;?x?&gt;b\">&lt;?x?&gt;c &#60;?x?&#x3E;d</a>", true },
        { "an instruction in an attribute value", "<a b='<?x?>c'/>", true },
        { "an instruction after the root element", "<a/><?x?>b", true },
        { "an unknown entity that is not markup", "<a>&nbsp;x</a>", true },
        { "an entity declaration outside a DTD", "<a><!ENTITY e \"<b><?x?>c</b>\"></a>", false },
        { "unterminated parts", "<a><!-- <?x?>b", false },
        { "a cut-off decimal reference", "<a>&#12", false },
        { "plain text", "hello <?x?> world", false },
        { "a path", "/home/user/<a><?x?>b</a>", false },
        { "a name in angle brackets", "<default>", false },
        { "a tag with a bare word", "<hello world>", false },
        { "nothing", "", false },
        { "a value without quotes", "<a b=c>text</a>", true },
    };

    std::vector<juce::String> texts;
    // The guard is asked about each row first; the unguarded reader gets the whole list only
    // afterwards, in one batch under one time limit.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (GuardedXmlReader::findHazard (row.text), juce::String());
        texts.push_back (row.text);
    }

    const auto made = parseAllWithTheFrameworkReader (texts);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (made[i], rows[i].element);
        // Three fields are checked together. With an element, the problem is empty; without one,
        // the problem says why, and refused stays false in both cases because no hazard was found.
        const auto result = GuardedXmlReader::parse (texts[i]);
        EXPECT_EQ (result.xml != nullptr, rows[i].element);
        EXPECT_FALSE (result.refused);
        EXPECT_EQ (result.problem.isEmpty(), rows[i].element) << result.problem;
    }
}

TEST (GuardedXmlReader, NothingItLetsThroughOfMutatedDocumentsHangsTheReader)
{
    // Documents of both kinds, each changed at a few places with the characters that make markup;
    // every text the guard lets through goes to the real reader, which must end.
    std::vector<juce::String> seeds;
    // Only seeds the framework's strings can hold: a text with bytes that are not UTF-8 (some
    // refused rows) makes String's own substring read past its end.
    for (const auto& row : refusedRows())
        if (row.text.length() < 200 && juce::CharPointer_UTF8::isValidString (row.text.toRawUTF8(), std::numeric_limits<int>::max()))
            seeds.push_back (row.text);
    // These three add shapes the refused rows lack, such as a complete CDATA section and whole
    // character references. The length limit above leaves out the deeply nested row, which at 257
    // copies of "<a>" has 771 characters.
    seeds.push_back ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"a\" val=\"&lt;b/&gt;\"/><VALUE name=\"s\">"
                     "<VelorinOvO x=\"1\"><ExtraState lastUsername=\"&amp;me\"/></VelorinOvO></VALUE></PROPERTIES>");
    seeds.push_back ("<soundboards selected=\"0\"><soundboard name=\"A\"><samples><soundSample name=\"k\"/></samples>"
                     "</soundboard></soundboards><!-- done -->");
    seeds.push_back ("<a><![CDATA[x]]>&#x41;&lt;<b c='d'>t</b></a>");

    const juce::String alphabet ("<>?!-[]&;#x\"'/= aCDAT\r\n");
    // The fixed seed makes each run produce the same mutations, so a text that hangs the reader
    // can be produced again. Changing the seeds, the alphabet or the order of the random calls
    // changes the whole sequence.
    juce::Random random (20240611);
    std::vector<juce::String> accepted;
    int refused = 0;
    for (int round = 0; round < 40000; ++round)
    {
        auto text = seeds[(size_t) random.nextInt ((int) seeds.size())];
        // Makes one to four edits: the count is lowered before it is compared, so a start value of
        // 1 runs the body exactly once.
        for (int edits = 1 + random.nextInt (4); --edits >= 0;)
        {
            // The position may equal the length, which lets an edit reach the end of the text. It
            // also keeps the range at 1 when earlier edits have emptied the text.
            const int at = random.nextInt (text.length() + 1);
            const auto c = juce::String::charToString (alphabet[random.nextInt (alphabet.length())]);
            // Insert, delete or replace. With "<a>", position 1 and "?", these give "<?a>", "<>"
            // and "<?>". At the very end, a delete changes nothing and a replace appends.
            switch (random.nextInt (3))
            {
                case 0:  text = text.substring (0, at) + c + text.substring (at); break;
                case 1:  text = text.substring (0, at) + text.substring (at + 1); break;
                default: text = text.substring (0, at) + c + text.substring (at + 1); break;
            }
        }
        if (GuardedXmlReader::findHazard (text).isEmpty())
            accepted.push_back (text);
        else
            ++refused;
    }

    // Floors for both counts: a guard that refused nearly everything, or nearly nothing, would
    // otherwise make the test pass without trying much.
    ASSERT_GT (refused, 1000);
    ASSERT_GT (accepted.size(), 1000u);
    // The results do not matter here, as many mutations are not XML. What counts is that the call
    // returns within its limit.
    parseAllWithTheFrameworkReader (accepted);   // ends, or the program does
}

TEST (GuardedXmlReader, EverythingTheProgramWritesReadsBack)
{
    TempHome home;
    // Clears notices left from before, so that the check for none at the end speaks only of this
    // test.
    UnreadableFileKeeper::takeNotices();
    auto engine = makeEngine (Deliverable::application);
    const juce::String hostile ("<a><?x?>b</a> &#x <!DOCTYPE &<b>;");   // typed by a user: escaped when written

    // The engine state at its largest: 63 input rows and a peer cache of 300 peers with four
    // groups each (the cache keeps every peer ever met), with the hostile text as names.
    juce::MemoryBlock written;
    engine->setCurrentUsername (hostile);
    // The state of a fresh engine serves as the mould: it is turned into a tree, enlarged by hand
    // and loaded back, so the sizes needed do not have to be reached through the interface.
    engine->getStateInformationWithOptions (written, true, true, true);
    auto tree = juce::ValueTree::fromXml (written.toString());
    ASSERT_TRUE (tree.isValid());
    auto rows = tree.getChildWithName ("InputChannelGroups");
    ASSERT_TRUE (rows.isValid());
    const auto row = VelorinAudioProcessorTestAccess::inputGroup (*engine, 0).params.getValueTree();
    rows.setProperty ("numChanGroups", 63, nullptr);
    for (int i = 0; i < 63; ++i)
    {
        // A ValueTree is a handle to shared data and a node has one parent. Without the copy, the
        // name would be written into the tree the row came from, and the same node could not be
        // added repeatedly.
        auto r = row.createCopy();
        r.setProperty ("name", hostile, nullptr);
        rows.appendChild (r, nullptr);
    }
    auto cache = tree.getOrCreateChildWithName ("PeerStateCacheMap", nullptr);
    for (int i = 0; i < 300; ++i)
    {
        juce::ValueTree entry ("PeerStateCache");
        // The number at the end makes the 300 names distinct, so that entries cannot fall together
        // under one name; the count is checked after the round trip.
        entry.setProperty ("name", hostile + juce::String (i), nullptr);
        entry.setProperty ("numChanGroups", 4, nullptr);
        juce::ValueTree groups ("ChannelGroups");
        for (int g = 0; g < 4; ++g)
            groups.appendChild (row.createCopy(), nullptr);
        entry.appendChild (groups, nullptr);
        cache.appendChild (entry, nullptr);
    }
    const auto grown = tree.toXmlString();
    // Loads the enlarged tree and saves again, so the text that is measured and parsed is what the
    // engine itself writes and not the tree built here.
    engine->setStateInformationWithOptions (grown.toRawUTF8(), (int) grown.getNumBytesAsUTF8(), true, true, true);
    engine->getStateInformationWithOptions (written, true, true, true);
    const auto stateText = written.toString();
    std::cout << "engine state with 63 rows and 300 cached peers: " << stateText.getNumBytesAsUTF8() << " bytes as XML" << std::endl;
    // A sixteenth of the bound is 4194304 bytes. The margin leaves room for the state to grow
    // before real files come near to being refused.
    EXPECT_LT ((int) stateText.getNumBytesAsUTF8(), GuardedXmlReader::maxBytes / 16) << "the bound is far above it";
    const auto state = GuardedXmlReader::parse (stateText);
    ASSERT_NE (state.xml, nullptr) << state.problem;
    EXPECT_EQ (state.xml->getChildByName ("PeerStateCacheMap")->getNumChildElements(), 300);

    // The files, written by the code that writes them.
    const auto support = home.supportDir();
    // The calls from here on leave the files that are listed and checked below. The hostile text
    // goes into each kind, as an address, a user name, a soundboard name or a device name.
    engine->setAddressBlocked (hostile, true);
    auto plugin = makeEngine (Deliverable::plugin);
    plugin->setCurrentUsername (hostile);
    plugin->saveCurrentAsDefaultPluginSettings();
    {
        // The scope destroys the model before its file is read back.
        SoundboardProcessor model (nullptr, support);
        model.addSoundboard (hostile);
    }
    juce::AudioDeviceManager devices;
    const auto setupFile = home.dir.getChildFile ("mine.velorin");
    ASSERT_TRUE (VelorinSetupFile::save (setupFile, *engine, devices));

    // A settings file as the application keeps it: the engine state, a device setup and the
    // recent setups as XML values, plain values beside them.
    const auto settingsFile = support.getChildFile ("Quorvane.settings");
    {
        auto settings = GuardedXmlReader::openPropertiesFile (settingsFile, juce::PropertiesFile::Options(),
                                                              GuardedXmlReader::WhenUnreadable::refuse, "the settings file");
        ASSERT_NE (settings, nullptr);
        // The element is stored as the text of a property, so the hostile names inside it are
        // escaped once in the state and have to survive the layer of the properties file as well.
        settings->setValue ("filterStateXML", state.xml.get());
        juce::XmlElement device ("DEVICESETUP");
        device.setAttribute ("audioOutputDeviceName", hostile);
        settings->setValue ("audioSetup", &device);
        juce::XmlElement recents ("PATHLIST");
        recents.createNewChildElement ("PATH")->addTextElement ("/home/u/" + hostile);
        settings->setValue ("recentSetupFiles", &recents);
        settings->setValue ("lastRecentsSetupFolder", "/home/u/" + hostile);
        // Looks like a tag but is plain text, so it has to come back unchanged.
        settings->setValue ("qvnRowsDevice", "<default>");
        // Saved explicitly so that a failed write stops the test here and is not lost in the
        // destructor.
        ASSERT_TRUE (settings->save());
    }

    const juce::File files[] = { support.getChildFile ("GlobalState.xml"), support.getChildFile ("PluginDefault.xml"),
                                 support.getChildFile ("soundboards.xml"), setupFile, settingsFile };
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        // Checked first, so that a writer that made no file is reported as that and not as a parse
        // problem.
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (GuardedXmlReader::findHazardInFile (file), juce::String());
        const auto read = GuardedXmlReader::parse (file);
        EXPECT_NE (read.xml, nullptr) << read.problem;
    }
    // Only these two are properties files. Opening them also checks the values inside, and both
    // must give back the engine state under the same key.
    for (const auto& file : { setupFile, settingsFile })
    {
        juce::String problem;
        const auto props = GuardedXmlReader::openPropertiesFile (file, juce::PropertiesFile::Options(),
                                                                 GuardedXmlReader::WhenUnreadable::refuse, "the file", &problem);
        ASSERT_NE (props, nullptr) << problem;
        EXPECT_NE (GuardedXmlReader::parseValue (*props, "filterStateXML").xml, nullptr);
    }
    const auto settings = GuardedXmlReader::openPropertiesFile (settingsFile, juce::PropertiesFile::Options(),
                                                                GuardedXmlReader::WhenUnreadable::refuse, "the settings file");
    // Comparing with the original text shows that each layer of escaping was undone exactly once.
    EXPECT_EQ (GuardedXmlReader::parseValue (*settings, "audioSetup").xml->getStringAttribute ("audioOutputDeviceName"), hostile);
    EXPECT_EQ (settings->getValue ("lastRecentsSetupFolder"), "/home/u/" + hostile);
    EXPECT_EQ (settings->getValue ("qvnRowsDevice"), "<default>");

    // Read back into engines, the state and the names are whole.
    auto back = makeEngine (Deliverable::application);
    EXPECT_EQ (back->getGlobalState().getChildWithName ("BlockedAddresses").getChild (0)["value"].toString(), hostile);
    auto pluginBack = makeEngine (Deliverable::plugin);
    EXPECT_EQ (pluginBack->getCurrentUsername(), hostile);
    EXPECT_TRUE (UnreadableFileKeeper::takeNotices().empty());
    // No file was set aside as unreadable along the way, which would have hidden a refusal behind
    // a fresh default.
    EXPECT_EQ (support.findChildFiles (juce::File::findFiles, false, "*.unreadable*").size(), 0);
}

TEST (GuardedXmlReader, APropertiesValueTheFrameworkCannotWriteOnOneLineIsRefused)
{
    // The framework's reader writes every XML value on one line as it loads the file; an element
    // after text that holds elements makes that writer take strlen of a null line end (found by
    // the fuzz target). Values without that shape, mixed text included, are read.
    TempHome home;
    struct Case { const char* value; bool refused; };
    // What matters is an element after text. In "<a>t<b><c/></b></a>", b follows the text t and
    // holds an element, so it is refused; with b before the text, or empty after it, the value is
    // fine. The fifth row has no inner element: there the long attributes of b are enough.
    const Case cases[] = {
        { "<a>t<b><c/></b></a>", true },
        { "<a><x/>t<b><c/>u</b></a>", true },
        { "<a><x/>t<b>u<c/></b></a>", true },
        { "<a>t<b>u<c/>v</b></a>", true },
        { "<a>t<b x=\"0123456789012345678901234567890123456789\" y=\"0123456789012345678901234567890123456789\" z=\"1\"/></a>", true },
        { "<a>t<b x=\"1\">u</b>v</a>", false },
        { "<a>t<b/>u<c/></a>", false },
        { "<a><b><c/></b>t</a>", false },
        { "<FILTER x=\"1\"><PARAM id=\"g\" value=\"0.5\"/></FILTER>", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto file = home.dir.getChildFile ("write.settings");
        // The value goes in as real markup, not escaped, because it is the nested form that the
        // framework has to write out again as text while loading.
        ASSERT_TRUE (file.replaceWithText (juce::String ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"v\">")
                                           + c.value + "</VALUE></PROPERTIES>\n"));
        EXPECT_EQ (GuardedXmlReader::findHazardInFile (file).isNotEmpty(), c.refused);
    }
}

TEST (GuardedXmlReader, PropertiesFilesAreCheckedAsTheFrameworkReadsThem)
{
    TempHome home;
    UnreadableFileKeeper::takeNotices();
    home.dir.createDirectory();
    const auto file = home.dir.getChildFile ("p.settings");
    const juce::String head ("<?xml version=\"1.0\"?>\n<PROPERTIES>");
    // A valid value of 9000 characters that pushes whatever follows it beyond the first 8192
    // bytes.
    const juce::String filler = "<VALUE name=\"f\" val=\"" + juce::String::repeatedString ("y", 9000) + "\"/>";

    struct Row
    {
        const char* name;
        // Writes the file only when the row's turn comes, since the rows share one path and each
        // replaces the content of the one before.
        std::function<void()> write;
        const char* problem;   ///< a part of the problem, or nullptr: the file opens
    };
    // The text is captured by value because the returned function outlives the argument. The
    // explicit "\n" keeps line ends at one byte, so byte positions come out as computed.
    auto text = [&file] (const juce::String& t) { return [&file, t] { file.replaceWithText (t, false, false, "\n"); }; };
    // The start, padded and then followed by three-byte characters past 8192 bytes, the 8192nd
    // byte inside one of them.
    auto cutAt8K = [] (juce::String start)
    {
        // Pads to a multiple of three so that each later character starts on one. As 8192 = 3 *
        // 2730 + 2, the first 8192 bytes then end after two of the three bytes of a character.
        while ((start.getNumBytesAsUTF8() % 3) != 0)
            start << "x";
        while (start.getNumBytesAsUTF8() < 8300)
            start << juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5"));
        return start;
    };
    // The long start tag is measured to the byte: 15 for the opening, 8174 for the filling and 3
    // for "&#x" make 8192, so the first block ends inside the reference though the file goes on.
    // The value the save would hang on is escaped, so the file itself is well formed; the danger
    // appears only once the value is decoded, and the message names its key.
    const Row rows[] = {
        { "plain", text (head + "<VALUE name=\"a\" val=\"1\"/></PROPERTIES>"), nullptr },
        { "an instruction past the first 8 KB", text (head + filler + "<VALUE name=\"k\"><?x?>b</VALUE></PROPERTIES>"),
          "processing instruction" },
        { "a long start tag cut off in a reference at 8 KB",
          text ("<PROPERTIES a=\"" + juce::String::repeatedString ("y", 8192 - 15 - 3) + "&#x12\"/>"), "cut off" },
        { "UTF-16 with its byte-order mark", [&file] {
              // A FileOutputStream opens an existing file at its end, so the content of the
              // previous row has to be cut away first. The two bytes that follow mark
              // little-endian order, which is also how writeShort writes.
              juce::FileOutputStream out (file);
              out.setPosition (0);
              out.truncate();
              out.writeByte ((char) 0xff);
              out.writeByte ((char) 0xfe);
              for (auto c : juce::String ("<PROPERTIES><VALUE name=\"k\"><?x?>b</VALUE></PROPERTIES>"))
                  out.writeShort ((short) c);
          }, "processing instruction" },
        { "a value the save would hang on", text (head + "<VALUE name=\"k\" val=\"&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;\"/></PROPERTIES>"),
          "the value of \"k\": a processing instruction" },
        { "a character cut by the first pass's 8 KB", text (cutAt8K (head + "<VALUE name=\"a\" val=\"1\"/><VALUE name=\"j\" val=\"")
                                                            + "\"/></PROPERTIES>"), nullptr },
        { "a start tag cut inside a character at 8 KB", text (cutAt8K ("<PROPERTIES a=\"") + "\"/>"), "which cut a character" },
        { "a character cut off by the end of the file", [&file] {
              const char bytes[] = "<PROPERTIES><VALUE name=\"a\" val=\"\xe4\xb8";
              // The size is lowered by one to leave out the terminating zero, so the file really
              // ends in the middle of the character.
              file.replaceWithData (bytes, sizeof (bytes) - 1);
          }, "not UTF-8" },
        { "not a properties file", text ("<soundboards/>"), "not <PROPERTIES>" },
        { "empty", text (""), "empty" },
        { "truncated", text (head + "<VALUE name=\"a\" va"), "not XML" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        row.write();
        // Taken after the row is written and before the open, as the reference for the check that
        // opening changes nothing.
        const auto before = file.loadFileAsString();
        juce::String problem;
        std::unique_ptr<juce::PropertiesFile> props;
        {
            // The limit covers only the open, while the pointer is declared outside so that the
            // result can be examined afterwards.
            const ScopedTimeLimit limit (row.name);
            props = GuardedXmlReader::openPropertiesFile (file, juce::PropertiesFile::Options(),
                                                          GuardedXmlReader::WhenUnreadable::refuse, "the file", &problem);
        }
        if (row.problem == nullptr)
        {
            ASSERT_NE (props, nullptr) << problem;
            // Each row that opens holds "a" with the value 1, which shows that the content was
            // loaded and not replaced by an empty set.
            EXPECT_EQ (props->getValue ("a"), "1");
        }
        else
        {
            EXPECT_EQ (props, nullptr);
            EXPECT_TRUE (problem.contains (row.problem)) << problem;
        }
        EXPECT_EQ (file.loadFileAsString(), before) << "refused, never replaced";
    }
    EXPECT_TRUE (UnreadableFileKeeper::takeNotices().empty()) << "refusing keeps nothing aside";
}

TEST (GuardedXmlReader, APropertiesFileDropsAValueItsSaveWouldHangOn)
{
    TempHome home;
    home.dir.createDirectory();
    const auto file = home.dir.getChildFile ("p.settings");
    juce::PropertiesFile::Options options;
    // A negative value turns off saving on a timer, so the first write is the explicit save below,
    // inside its time limit.
    options.millisecondsBeforeSaving = -1;
    // Nothing has been written to this path yet; even with refuse, that gives an empty set of
    // properties and not a null pointer.
    auto props = GuardedXmlReader::openPropertiesFile (file, options, GuardedXmlReader::WhenUnreadable::refuse, "the file");
    ASSERT_NE (props, nullptr);

    // When saving, the framework tries to parse each value as XML to decide how to store it, so
    // this text would make the save itself hang.
    props->setValue ("device", "<a><?x?>b</a>");   // a device's name, say
    props->setValue ("kept", "<default>");
    // The value is gone as soon as it is set, before any save, so later reads see the key as
    // missing.
    EXPECT_FALSE (props->containsKey ("device"));
    {
        const ScopedTimeLimit limit ("saving the properties file");
        ASSERT_TRUE (props->save());
    }
    EXPECT_EQ (GuardedXmlReader::findHazardInFile (file), juce::String());
    // A value that does not parse as XML is stored as an escaped attribute, so this form shows
    // that the harmless value was kept as plain text.
    EXPECT_TRUE (file.loadFileAsString().contains ("&lt;default&gt;")) << file.loadFileAsString();
}
