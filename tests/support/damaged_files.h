#pragma once
// The damaged forms of a file's real content that the tests of unreadable files go through, and
// the capture of standard error that shows the one line naming a file.

#include <juce_core/juce_core.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

namespace damaged_files
{
/** What goes to std::cerr while it lives. */
struct CapturedStandardError
{
    CapturedStandardError() : previous (std::cerr.rdbuf (captured.rdbuf())) {}
    ~CapturedStandardError() { std::cerr.rdbuf (previous); }

    /** The lines that name the file. */
    juce::StringArray linesNaming (const juce::File& file) const
    {
        juce::StringArray naming;
        for (const auto& line : juce::StringArray::fromLines (juce::String (captured.str())))
            if (line.contains (file.getFullPathName()))
                naming.add (line);
        return naming;
    }

    std::ostringstream captured;
    std::streambuf* previous;
};

/** A file's real content changed into a damaged one. */
struct Damage
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::String& real)> make;
    bool propertiesFilesOnly = false;
};

/** Replaces the file's bytes (an empty block too: the framework's replaceWithData would delete it). */
inline bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    // An empty block has no data pointer, which the stream would hand to memcpy.
    return out.openedOk() && (bytes.isEmpty() || out.write (bytes.getData(), bytes.getSize()));
}

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** "<?x?>b" put inside the element that closes first after `from` (the first "</" after it). */
inline juce::String insideElement (const juce::String& real, int from = 0)
{
    const int at = real.indexOf (from, "</");
    return at < 0 ? juce::String() : real.substring (0, at) + "<?x?>b" + real.substring (at);
}

inline const std::vector<Damage>& damages()
{
    static const std::vector<Damage> rows {
        { "the 13 bytes", [] (const juce::String&) { return bytesOf ("<a><?x?>b</a>"); } },
        { "an instruction inside an element", [] (const juce::String& real) { return bytesOf (insideElement (real)); } },
        { "an instruction inside the engine state", [] (const juce::String& real) {
              return bytesOf (insideElement (real, real.indexOf ("name=\"filterStateXML\"")));
          }, true },
        { "an instruction inside the engine state stored as text", [] (const juce::String& real) {
              // The state as an escaped "val" attribute (as the framework stores a value that
              // is not XML): the file reads, the value would hang the reader.
              auto doc = juce::parseXML (real);
              auto* value = doc->getChildByAttribute ("name", "filterStateXML");
              const auto state = insideElement (value->getFirstChildElement()->toString());
              value->deleteAllChildElements();
              value->setAttribute ("val", state);
              return bytesOf (doc->toString());
          }, true },
        { "cut in half", [] (const juce::String& real) {
              const auto bytes = bytesOf (real);
              return juce::MemoryBlock (bytes.getData(), bytes.getSize() / 2);
          } },
        { "empty", [] (const juce::String&) { return juce::MemoryBlock(); } },
        { "random bytes", [] (const juce::String&) {
              juce::Random random (77);
              juce::MemoryBlock bytes (300);
              random.fillBitsRandomly (bytes.getData(), bytes.getSize());
              return bytes;
          } },
    };
    return rows;
}

} // namespace damaged_files
