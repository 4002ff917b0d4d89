// GuardedXmlReader: the one way in to the framework's XML reader (juce::XmlDocument, JUCE 7.0.5)
// for every XML text the program reads: the settings file, setup files, GlobalState.xml, the
// plug-in default file, soundboards.xml, the engine state as XML and the XML values of a
// properties file. It also makes every juce::PropertiesFile of the program (which reads and
// writes XML on its own).
#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Reads XML text only when the framework's reader can read it and end.

    JUCE 7.0.5's XmlDocument has texts that it never finishes or reads past the end of:
      - a processing instruction inside an element followed by text ("<a><?x?>b</a>"): the
        reader skips the instruction while it looks for markup, finds text, goes back to read
        the text, stops at once at the instruction's '<' and starts over, for ever (taking and
        freeing a buffer each time);
      - an entity the reader expands into markup: one declared in a document type declaration
        ("<!DOCTYPE a [<!ENTITY e '<b><?x?>c</b>'>]>"), or an unknown "&<b>...;" whose name the
        reader puts back as markup, either carrying such an instruction;
      - a hexadecimal character reference cut off by the end of the text ("<a>&#x12"): the reader
        steps over the terminating zero and reads whatever memory follows;
      - bytes that are not UTF-8 in form (a character shorter than its first byte declares, a
        continuation byte on its own): the framework's character pointer steps forward by what a
        first byte declares, counts characters by reading them and steps back past every
        continuation byte, so the reader can jump past the end of the text, or step back before
        the character it read and read a quoted value again for ever ("<a b=\"&\xbb\xbf\"/>");
      - elements nested so deep that its recursion (one C++ frame pair per level) ends the stack.

    Each text is first walked by a dry run of the framework's own reading functions
    (parseHeader, parseDTD, skipNextWhiteSpace, readNextElement, readChildElements,
    readQuotedString, readEntity): the walk moves through the characters exactly as the reader
    moves, builds nothing, and stops at the first of these hazards, naming it with its line and
    column. It refuses
      - a processing instruction anywhere from the root element's '<' on (outside comments and
        CDATA sections, where "<?" is text, and outside quoted attribute values): the one in
        element content is what loops; one in the prolog, such as the "<?xml ...?>"
        declaration, is fine;
      - any document type declaration ("<!DOCTYPE", where the reader takes its entity
        declarations "<!ENTITY" from; the program never writes one);
      - an entity reference in element text that the reader would read as markup;
      - the cut-off hexadecimal reference, and bytes that are not UTF-8 in form (a file the
        program reads itself is first made a String, which turns such bytes into characters;
        PropertiesFile reads the file's bytes as they are);
      - elements nested deeper than maxDepth, and texts longer than maxBytes;
      - and, as a last guard, a round of element content that consumes nothing.
    Everything else goes to the framework's reader, which then either reads it or fails
    quickly: text that is not XML at all, or has no element, is not a hazard as long as it is
    UTF-8 (a properties file hands every value to the reader, most of them plain text). The walk
    follows the reader as JUCE 7.0.5 has it (juce_core/xml/juce_XmlDocument.cpp);
    tests/engine/GuardedXmlReaderTest.cpp gives the real reader, on a thread with a time limit,
    what the walk lets through, and tests/fuzz/engine/xml_guard_fuzz.cpp does so under the
    sanitizers.

    Threads: any; nothing is shared (the framework's reader keeps no state between documents). */
class GuardedXmlReader
{
public:
    GuardedXmlReader() = delete;

    /** The longest text the reader is given: 64 MiB. The largest file the program writes is
        the settings file with the engine state, whose peer cache keeps every peer ever met: about
        1.7 MB with 63 input rows and 300 cached peers of four groups each (the binary engine
        state is bounded by the same figure, BoundedValueTreeReader). */
    static constexpr int maxBytes = 64 * 1024 * 1024;

    /** The deepest element nesting the reader is given (the root at depth 1); the program's
        files nest 8 deep at most. */
    static constexpr int maxDepth = 256;

    /** What a read gave: the document's root element, or why there is none. */
    struct Result
    {
        std::unique_ptr<juce::XmlElement> xml;   ///< null when refused or not readable
        juce::String problem;                    ///< why xml is null: "a processing instruction ..., line 1, column 4"
        bool refused = false;                    ///< the guard refused it: the framework's reader never saw it
    };

    /** Why the framework's reader must not be given this text (with line and column), or
        empty when it may. */
    static juce::String findHazard (const juce::String& text);

    /** The text through the guard, then, when it passes, through the framework's reader. */
    static Result parse (const juce::String& text);

    /** The file's text (UTF-8, or UTF-16 with a byte-order mark, as the framework reads a file)
        through parse(); a file longer than maxBytes is refused before it is read, a missing or
        unreadable one gives a problem. */
    static Result parse (const juce::File& file);

    /** A property set's value parsed as PropertySet::getXmlValue parses it, through parse(). */
    static Result parseValue (const juce::PropertySet& set, juce::StringRef key);

    /** What openPropertiesFile does with a file that exists and cannot be read. */
    enum class WhenUnreadable
    {
        setAside,   ///< kept beside it (UnreadableFileKeeper), the user told; a fresh, empty set is made on it
        refuse      ///< nothing is made: the call gives null and the problem
    };

    /** Makes a properties file on `file`, the one way the program makes them. juce::PropertiesFile
        reads its file in its constructor and hands every value to the XML reader when it saves,
        so the file is checked first, as the framework will read it (both of its passes, the
        first 8 KB and the whole); a file the guard refuses, one the framework cannot read, and
        one with a value the guard refuses count as unreadable: `whenUnreadable` says what
        follows, `problem` (when given) says why. `what` names the file for the user ("the
        settings file"). The properties file made also drops, with one line on standard error,
        any value set later that the guard would refuse (its save would hand it to the reader).
        When a file to be set aside cannot be kept, it stays untouched and the set made is empty
        and never saved. */
    static std::unique_ptr<juce::PropertiesFile> openPropertiesFile (const juce::File& file,
                                                                     const juce::PropertiesFile::Options& options,
                                                                     WhenUnreadable whenUnreadable,
                                                                     const juce::String& what,
                                                                     juce::String* problem = nullptr);

    /** Why the framework's reader, reading this file as PropertiesFile reads it, would hang or
        read past the text (or why the file is too long), or empty. */
    static juce::String findHazardInFile (const juce::File& file);
};
