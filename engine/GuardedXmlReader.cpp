#include "GuardedXmlReader.h"

#include "UnreadableFileKeeper.h"

#include <cstring>
#include <iostream>

namespace
{
using Pointer = juce::String::CharPointerType;
using juce::CharacterFunctions;
using juce::CharPointer_ASCII;

/** The framework reader's name characters (XmlIdentifierChars::isIdentifierChar, which its
    file keeps to itself). */
bool isIdentifierChar (juce::juce_wchar c) noexcept
{
    static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    if ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
        return (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;

    return CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Pointer findEndOfToken (Pointer p) noexcept
{
    while (isIdentifierChar (*p))
        ++p;
    return p;
}

/** A dry run of XmlDocument::parseDocumentElement (JUCE 7.0.5, juce_XmlDocument.cpp) over the
    text the reader would get. Each member below mirrors the reader's function of the same name
    statement by statement (skipBlock stands for the reader's three identical steps over a
    comment or an instruction), so that `input` and `outOfData` move exactly as the reader's do;
    nothing is built. Where the reader would go wrong the walk stops and keeps the reason
    (`hazard`) and the place; every mirrored function returns at once after that.

    The reader's errors (setLastError) do not change where it goes next (it reads on after
    them), so they are left out; its document type declaration is refused, so the entities it
    expands are only the five built-in ones, character references and, without a declaration,
    an unknown name, which it gives back as the entity's text. */
class ReaderWalk
{
public:
    ReaderWalk (Pointer text, bool outerElementOnly) : start (text), input (text), onlyOuterElement (outerElementOnly) {}

    /** Empty when the reader may read the text; otherwise the hazard, line and column. */
    juce::String run()
    {
        // The reader steps over a character by the length its first byte declares, without
        // looking at the bytes it steps over (CharPointer_UTF8::operator++), counts the
        // characters before a mark by reading them (indexOf), and steps back over a character
        // by going back past every continuation byte before it (operator--). On bytes that are
        // not UTF-8 in form the three disagree: a jump can take the reader, and this walk, past
        // the end of the text, and a step back can land before the last character read, from
        // where a quoted value is read again for ever ("<a b=\"&\xbb\xbf\"/>").
        for (auto* p = reinterpret_cast<const juce::uint8*> (start.getAddress()); *p != 0;)
        {
            const auto first = *p;
            int declared = 0;
            if (first >= 0xc0)
                declared = first >= 0xf0 ? 3 : (first >= 0xe0 ? 2 : 1);
            else if (first >= 0x80)
                declared = -1;   // a continuation byte without a first byte

            for (int i = 1; i <= declared; ++i)
                if ((p[i] & 0xc0) != 0x80)   // the terminating zero too: reading stops there
                    declared = -1;

            if (declared < 0)
            {
                refuse (Pointer (reinterpret_cast<const char*> (p)), "bytes that are not UTF-8");
                return describe();
            }
            p += 1 + declared;
        }

        // parseDocumentElement: an empty text, a malformed header or DTD give nothing at once.
        if (input.isEmpty() || ! parseHeader() || ! parseDTD())
            return describe();

        readNextElement (! onlyOuterElement);
        return describe();
    }

    /** After run(): true when the walk ended well before `end` (four bytes, the reader's
        farthest look ahead) without running out of data. */
    bool stoppedBefore (const char* end) const noexcept
    {
        return ! outOfData && input.getAddress() + 4 <= end;
    }

private:
    bool stopped() const noexcept { return hazard.isNotEmpty(); }

    void refuse (Pointer where, const juce::String& what)
    {
        hazard = what;
        hazardAt = where;
    }

    juce::String describe() const
    {
        if (! stopped())
            return {};

        int line = 1, column = 1;
        for (auto p = start; p.getAddress() < hazardAt.getAddress() && ! p.isEmpty();)
        {
            if (p.getAndAdvance() == '\n')
            {
                ++line;
                column = 1;
            }
            else
            {
                ++column;
            }
        }
        return hazard + ", line " + juce::String (line) + ", column " + juce::String (column);
    }

    /** Steps over an opening of `openingLength` characters and on past the next `closing`, as
        the reader skips a comment or a processing instruction; without a `closing` the reader
        has run out of data, and stays just after the opening. */
    bool skipBlock (int openingLength, const char* closing)
    {
        input += openingLength;
        const auto close = input.indexOf (CharPointer_ASCII (closing));

        if (close < 0)
        {
            outOfData = true;
            return false;
        }

        input += close + (int) std::strlen (closing);
        return true;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    bool parseHeader()
    {
        skipNextWhiteSpace();

        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            auto headerEnd = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));
            if (headerEnd.isEmpty())
                return false;

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }
        return true;
    }

    bool parseDTD()
    {
        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
        {
            // Its entity declarations would be expanded into the document, markup and all.
            const bool declaresEntities = CharacterFunctions::indexOfIgnoreCase (input, CharPointer_ASCII ("<!ENTITY")) >= 0;
            refuse (input, declaresEntities ? "an entity declaration (<!ENTITY) in a document type declaration"
                                            : "a document type declaration (<!DOCTYPE)");
            return false;
        }
        return true;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    if (! skipBlock (4, "-->"))
                        break;
                    continue;
                }

                if (input[1] == '?')
                {
                    // In the prolog a processing instruction is skipped and done with; from the
                    // root element on, the reader skips it here and then, meeting text after it,
                    // goes back before it and never gets past it.
                    if (insideRootElement)
                    {
                        refuse (input, "a processing instruction (<?...?>) inside an element");
                        return;
                    }

                    if (! skipBlock (2, "?>"))
                        break;
                    continue;
                }
            }

            break;
        }
    }

    void readQuotedString()
    {
        auto quote = readNextChar();

        while (! outOfData)
        {
            auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                readEntity();
                if (stopped())
                    return;
            }
            else
            {
                for (;;)
                {
                    auto character = *input;

                    if (character == quote)
                    {
                        ++input;
                        return;
                    }

                    if (character == '&')
                        break;

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }
    }

    /** True when the reader makes an element here (it then goes on after it in its parent). */
    bool readNextElement (bool alsoParseSubElements)
    {
        skipNextWhiteSpace();

        if (stopped() || outOfData || *input != '<')
            return false;

        ++input;
        insideRootElement = true;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            // no tag name: the reader allows a gap after the '<'
            skipNextWhiteSpace();
            if (stopped())
                return false;

            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return false;   // "tag name missing"
        }

        if (depth >= GuardedXmlReader::maxDepth)
        {
            refuse (input, "elements nested deeper than " + juce::String (GuardedXmlReader::maxDepth));
            return false;
        }

        const juce::ScopedValueSetter<int> oneDeeper (depth, depth + 1);
        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();
            if (stopped())
                return false;

            auto c = *input;

            // empty tag
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            // the element's content
            if (c == '>')
            {
                ++input;

                if (alsoParseSubElements)
                    readChildElements();

                break;
            }

            // an attribute
            if (isIdentifierChar (c))
            {
                auto attNameEnd = findEndOfToken (input);

                if (attNameEnd != input)
                {
                    input = attNameEnd;
                    skipNextWhiteSpace();
                    if (stopped())
                        return false;

                    if (readNextChar() == '=')
                    {
                        skipNextWhiteSpace();
                        if (stopped())
                            return false;

                        auto nextChar = *input;

                        if (nextChar == '"' || nextChar == '\'')
                        {
                            readQuotedString();
                            if (stopped())
                                return false;
                            continue;
                        }
                    }
                    else
                    {
                        return true;   // "expected '='": the element ends here
                    }
                }
            }

            break;   // an illegal character, or a value without quotes: the element ends here
        }

        return ! stopped();
    }

    void readChildElements()
    {
        for (;;)
        {
            auto preWhitespaceInput = input;
            skipNextWhiteSpace();
            if (stopped())
                return;

            if (outOfData)
                break;   // "unmatched tags"

            if (*input == '<')
            {
                auto c1 = input[1];

                if (c1 == '/')
                {
                    // the close tag, whatever its name
                    auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    break;
                }

                if (c1 == '!' && CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    for (;;)
                    {
                        auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }
                }
                else if (! readNextElement (true))
                {
                    break;
                }
            }
            else   // a character block
            {
                input = preWhitespaceInput;   // the reader goes back to take the leading white space
                const auto blockStart = input;

                for (;;)
                {
                    auto c = *input;

                    if (c == '<')
                    {
                        if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                        {
                            if (! skipBlock (4, "-->"))
                                return;
                            continue;
                        }

                        break;
                    }

                    if (c == 0)
                    {
                        outOfData = true;
                        return;
                    }

                    if (c == '&')
                    {
                        const auto reference = input;
                        const auto entity = readEntity();
                        if (stopped())
                            return;

                        // The reader parses such an entity's text as elements of this one.
                        if (entity.startsWithChar ('<') && entity[1] != 0)
                        {
                            refuse (reference, "an entity reference that the reader would read as markup");
                            return;
                        }
                    }
                    else
                    {
                        for (;; ++input)
                        {
                            auto nextChar = *input;

                            if (nextChar == '\r')
                            {
                                nextChar = '\n';

                                if (input[1] == '\n')
                                    continue;
                            }

                            if (nextChar == '<' || nextChar == '&')
                                break;

                            if (nextChar == 0)
                            {
                                outOfData = true;
                                return;
                            }
                        }
                    }
                }

                // A block that took nothing would be read again from the same place for ever
                // (what a processing instruction there causes, refused above).
                if (input == blockStart)
                {
                    refuse (input, "element content that the reader would read again and again");
                    return;
                }
            }
        }
    }

    /** Moves past a reference as the reader does; gives what the reader makes of it where that
        could be markup (an unknown name: the name itself), else a character or nothing. */
    juce::String readEntity()
    {
        // skip over the ampersand
        ++input;

        if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("amp;"), 4) == 0)   { input += 4; return "&"; }
        if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("quot;"), 5) == 0)  { input += 5; return "\""; }
        if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("apos;"), 5) == 0)  { input += 5; return "'"; }
        if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("lt;"), 3) == 0)    { input += 3; return "<"; }
        if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("gt;"), 3) == 0)    { input += 3; return ">"; }

        if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    auto hexValue = CharacterFunctions::getHexDigitValue (input[0]);

                    if (hexValue < 0 || ++numChars > 8)
                    {
                        // The reader steps over the character that ended the digits: here the
                        // text's terminating zero.
                        if (input[0] == 0)
                        {
                            refuse (input, "a character reference (&#x) cut off by the end of the text");
                            return {};
                        }
                        break;
                    }

                    ++input;
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;

                for (;;)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return {};   // "unexpected end of input": the reader stays on the zero

                    if (firstChar == ';')
                        break;

                    if (++numChars > 12)
                        break;

                    ++input;
                }

                ++input;
            }
            else
            {
                return "&";   // "illegal escape sequence"
            }

            return {};   // one character
        }

        auto entityNameStart = input;
        auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');

        if (closingSemiColon < 0)
        {
            outOfData = true;
            return "&";
        }

        input += closingSemiColon + 1;
        return juce::String (entityNameStart, (size_t) closingSemiColon);   // unknown: the name itself
    }

    const Pointer start;
    Pointer input;
    Pointer hazardAt { start };
    const bool onlyOuterElement;
    bool outOfData = false;
    bool insideRootElement = false;
    int depth = 0;
    juce::String hazard;
};

juce::String tooLong (juce::int64 bytes)
{
    return "longer (" + juce::String (bytes) + " bytes) than the " + juce::String (GuardedXmlReader::maxBytes)
           + " bytes this program reads as XML";
}

juce::String walk (Pointer text, bool outerElementOnly = false)
{
    return ReaderWalk (text, outerElementOnly).run();
}

/** The text XmlDocument::getDocumentElement reads from a file: at most maxBytesToRead bytes (all
    when negative) and a terminating zero, as UTF-16 converted to a String when the bytes begin
    with its byte-order mark, else the bytes themselves as UTF-8 after any UTF-8 byte-order mark.
    Files of two bytes or fewer are not read as XML at all (empty). */
struct TextAsTheReaderReadsIt
{
    TextAsTheReaderReadsIt (const juce::File& file, int maxBytesToRead)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return;

        in.readIntoMemoryBlock (data, maxBytesToRead);
        const auto size = data.getSize();
        if (size <= 2)
            return;

        data.append ("", 1);
        auto* text = static_cast<char*> (data.getData());

        if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text))
        {
            converted = juce::String::createStringFromData (data.getData(), (int) data.getSize());
            utf16 = true;
            return;
        }

        // A read cut short at the limit may end inside a character. The first pass reads only
        // the root element's start tag, so it goes that far only with a tag that long: the walk
        // sees the text end where that character began, and must stop well before it.
        if (maxBytesToRead > 0 && size == (size_t) maxBytesToRead)
        {
            for (size_t back = 1; back <= 3 && back <= size; ++back)
            {
                const auto byte = (juce::uint8) text[size - back];
                if ((byte & 0xc0) == 0x80)
                    continue;
                const size_t declared = byte >= 0xf0 ? 3 : (byte >= 0xe0 ? 2 : (byte >= 0xc0 ? 1 : 0));
                if (declared >= back)
                {
                    text[size - back] = 0;
                    cutCharacter = text + size - back;
                }
                break;
            }
        }

        if (juce::CharPointer_UTF8::isByteOrderMark (text))
            text += 3;
        raw = text;
    }

    /** The hazard of this text read as the reader reads it, or empty (also for no text). */
    juce::String hazard (bool outerElementOnly) const
    {
        if (utf16)
            return walk (converted.getCharPointer(), outerElementOnly);
        if (raw == nullptr)
            return {};

        ReaderWalk walker (Pointer (raw), outerElementOnly);
        auto found = walker.run();
        if (found.isEmpty() && cutCharacter != nullptr && ! walker.stoppedBefore (cutCharacter))
            found = "a start tag that runs to the end of the first " + juce::String (data.getSize() - 1)
                    + " bytes, which cut a character";
        return found;
    }

    juce::MemoryBlock data;
    juce::String converted;
    const char* raw = nullptr;
    const char* cutCharacter = nullptr;   ///< where a character cut by the limit began (now the end)
    bool utf16 = false;
};

/** Why a properties file as the framework read it cannot be kept: a value the guard refuses
    (the file's save hands every value to the reader). Empty when there is none. */
juce::String findHazardInValues (juce::PropertySet& set)
{
    const auto& values = set.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
        if (const auto hazard = GuardedXmlReader::findHazard (values.getAllValues()[i]); hazard.isNotEmpty())
            return "the value of \"" + values.getAllKeys()[i] + "\": " + hazard;
    return {};
}

/** The program's properties file: the framework's, except that a value set that the guard
    refuses is dropped at once (with one line on standard error) instead of reaching the reader
    when the file is saved. */
class GuardedPropertiesFile : public juce::PropertiesFile
{
public:
    GuardedPropertiesFile (const juce::File& file, const Options& options, juce::String whatFile)
        : PropertiesFile (file, options), what (std::move (whatFile))
    {
    }

protected:
    void propertyChanged() override
    {
        auto& values = getAllProperties();
        for (int i = values.size(); --i >= 0;)
        {
            const auto hazard = GuardedXmlReader::findHazard (values.getAllValues()[i]);
            if (hazard.isEmpty())
                continue;

            std::cerr << "Quorvane: the value of \"" << values.getAllKeys()[i] << "\" in " << what << " "
                      << getFile().getFullPathName() << " was not kept (" << hazard << ")" << std::endl;
            values.remove (i);
        }
        PropertiesFile::propertyChanged();
    }

private:
    const juce::String what;
};

/** Why an existing file that has no hazard still cannot be read as a properties file. */
juce::String whyNotAPropertiesFile (const juce::File& file)
{
    if (file.getSize() == 0)
        return "the file is empty";

    const auto result = GuardedXmlReader::parse (file);
    if (result.xml == nullptr)
        return result.problem;
    if (! result.xml->hasTagName ("PROPERTIES"))
        return "its root element is <" + result.xml->getTagName() + ">, not <PROPERTIES>";
    return "the framework could not read it as a properties file";
}
/** True when writing the element on one line would hand the framework's writer a null line
    end: JUCE 7.0.5's XmlElement::writeElementAsText gives an element that follows a text node
    indentation 0 even in a single-line text, and an element with indentation writes the (null)
    line end before its element children, before its closing tag and between attributes past
    the wrap length, which is strlen of a null pointer. PropertiesFile writes every XML value of
    a file it reads that way, so such a value ended the program at start. An element after text
    is therefore accepted only with at most one attribute and no element inside (the program
    never writes text beside elements). */
bool breaksTheSingleLineWriter (const juce::XmlElement& element, bool indented)
{
    if (indented && element.getNumAttributes() > 1)
        return true;
    bool lastWasText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            lastWasText = true;
            continue;
        }
        if (indented || breaksTheSingleLineWriter (*child, lastWasText))
            return true;
        lastWasText = false;
    }
    return false;
}

/** The values of a properties file that its reader would write with that fault. */
juce::String findValueWriteHazard (const juce::File& file)
{
    const auto result = GuardedXmlReader::parse (file);
    if (result.xml == nullptr || ! result.xml->hasTagName ("PROPERTIES"))
        return {};
    for (auto* value : result.xml->getChildWithTagNameIterator ("VALUE"))
        if (auto* content = value->getFirstChildElement(); content != nullptr && ! content->isTextElement()
                                                             && breaksTheSingleLineWriter (*content, false))
            return "the value \"" + value->getStringAttribute ("name") + "\" holds an element after text with "
                   "elements inside, which the framework's writer cannot write on one line";
    return {};
}
} // namespace

//==============================================================================
juce::String GuardedXmlReader::findHazard (const juce::String& text)
{
    const auto bytes = (juce::int64) text.getNumBytesAsUTF8();
    if (bytes > maxBytes)
        return tooLong (bytes);
    return walk (text.getCharPointer());
}

GuardedXmlReader::Result GuardedXmlReader::parse (const juce::String& text)
{
    Result result;
    result.problem = findHazard (text);

    if (result.problem.isNotEmpty())
    {
        result.refused = true;
        return result;
    }

    juce::XmlDocument document (text);
    result.xml = document.getDocumentElement();

    if (result.xml == nullptr)
    {
        const auto error = document.getLastParseError();
        result.problem = text.isEmpty() ? juce::String ("the text is empty")
                                        : "not XML" + (error.isNotEmpty() ? ": " + error : juce::String());
    }
    return result;
}

GuardedXmlReader::Result GuardedXmlReader::parse (const juce::File& file)
{
    Result result;

    if (! file.existsAsFile())
    {
        result.problem = "there is no such file";
        return result;
    }

    if (const auto size = file.getSize(); size > maxBytes)
    {
        result.problem = tooLong (size);
        result.refused = true;
        return result;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        result.problem = "the file could not be opened";
        return result;
    }

    if (bytes.isEmpty())
    {
        result.problem = "the file is empty";
        return result;
    }

    return parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

GuardedXmlReader::Result GuardedXmlReader::parseValue (const juce::PropertySet& set, juce::StringRef key)
{
    return parse (set.getValue (key));
}

juce::String GuardedXmlReader::findHazardInFile (const juce::File& file)
{
    if (const auto size = file.getSize(); size > maxBytes)
        return tooLong (size);

    // PropertiesFile::loadAsXml reads with parseXMLIfTagMatches: the root element's start tag
    // from the first 8 KB, then (when its name matches) the whole file. A UTF-16 file's second
    // pass reads the first pass's text again.
    const TextAsTheReaderReadsIt head (file, 8192);
    if (const auto hazard = head.hazard (true); hazard.isNotEmpty())
        return hazard;
    if (head.utf16)
        return head.hazard (false);

    if (const auto hazard = TextAsTheReaderReadsIt (file, -1).hazard (false); hazard.isNotEmpty())
        return hazard;
    return findValueWriteHazard (file);
}

std::unique_ptr<juce::PropertiesFile> GuardedXmlReader::openPropertiesFile (const juce::File& file,
                                                                           const juce::PropertiesFile::Options& options,
                                                                           WhenUnreadable whenUnreadable,
                                                                           const juce::String& what,
                                                                           juce::String* problem)
{
    juce::String why;
    std::unique_ptr<juce::PropertiesFile> made;

    if (file.existsAsFile())
    {
        why = findHazardInFile (file);

        if (why.isEmpty())
        {
            made = std::make_unique<GuardedPropertiesFile> (file, options, what);

            if (! made->isValidFile())
                why = whyNotAPropertiesFile (file);
            else
                why = findHazardInValues (*made);

            if (why.isNotEmpty())
                made = nullptr;   // nothing changed since it was read: it writes nothing
        }
    }
    else
    {
        made = std::make_unique<GuardedPropertiesFile> (file, options, what);
    }

    if (problem != nullptr)
        *problem = why;

    if (made != nullptr || whenUnreadable == WhenUnreadable::refuse)
        return made;

    if (UnreadableFileKeeper::setAside (file, what, why) != juce::File())
        return std::make_unique<GuardedPropertiesFile> (file, options, what);

    // The file stays where it is; this run's set lives in memory only.
    auto unsaved = options;
    unsaved.doNotSave = true;
    return std::make_unique<GuardedPropertiesFile> (juce::File(), unsaved, what);
}
