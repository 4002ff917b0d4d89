// Fuzz target: GuardedXmlReader, the check in front of the framework's XML reader.
//
// Whatever the guard lets through is given to the framework's reader itself, which must end and
// must stay inside the text: a hang is the fuzzer's time-out, a read past the text is
// AddressSanitizer's report in the sanitizer build. Twice: the bytes as a String to
// juce::parseXML, and the bytes as a file to juce::PropertiesFile, which reads the file's bytes
// as they are (the guard checks the file as that reads it). The guard's own parse must agree
// with its check: refused exactly when the check names a hazard, and then with that reason.
//
// Input: the bytes as a file would hold them. Inputs above 64 KiB are skipped.
//
// Only juce_core and juce_data_structures are used (no message manager).

#include "fuzz_target.h"

#include "GuardedXmlReader.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t max_input = 65536;

void fail(const char* what)
{
    std::fprintf(stderr, "xml_guard_fuzz: %s\n", what);
    std::abort();
}

/** A start tag that runs past the 8 KB that PropertiesFile's first pass reads, through
    three-byte characters (so that the first pass ends inside one), then a small document. */
std::string long_start_tag()
{
    std::string text = "<PROPERTIES a=\"";
    while (text.size() < 8400)
        text += "\xe6\x97\xa5";
    return text + "\"><VALUE name=\"k\" val=\"1\"/></PROPERTIES>";
}

} // namespace

std::vector<std::string> fuzz_seed_corpus()
{
    return {
        long_start_tag(),
        "<a><?x?>b</a>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"filterStateXML\">\n"
        "    <VelorinOvO a=\"1\"><ExtraState lastUsername=\"&lt;me&gt;\"/></VelorinOvO>\n  </VALUE>\n"
        "  <VALUE name=\"k\" val=\"&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;\"/>\n</PROPERTIES>\n",
        "<soundboards selected=\"0\"><soundboard name=\"A\"><samples/></soundboard></soundboards>",
        "<a>&x<!--;<?x?>y--></a>",
        "<r><a></a <!-- ><?x?>y --></r>",
        "<a b=\"<!--\"><![CDATA[<?x?>]]>&#x3C;&#60;c</a><!-- -->",
        "<!DOCTYPE a [<!ENTITY e \"<b><?x?>c</b>\">]><a>&e;</a>",
        "<a>&<b>c</b>;&#x12",
        "<a b=\"&\xbb\xbf\"/><c>\xe4\xb8\xad\xbc</c>",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > max_input)
        return 0;

    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int) size);
    const auto hazard = GuardedXmlReader::findHazard(text);

    if (hazard.isEmpty())
        (void) juce::parseXML(text);   // must end, inside the text

    // The same bytes as a properties file (never saved).
    static const juce::TemporaryFile scratch(".settings");
    const auto& file = scratch.getFile();
    if (! file.replaceWithData(data, size) && size > 0)
        fail("the scratch file could not be written");
    if (GuardedXmlReader::findHazardInFile(file).isEmpty())
    {
        juce::PropertiesFile::Options options;
        options.doNotSave = true;
        const juce::PropertiesFile props(file, options);
    }

    const auto result = GuardedXmlReader::parse(text);
    if (result.refused != hazard.isNotEmpty())
        fail("parse refused other than the check says");
    if (result.refused && (result.problem != hazard || result.xml != nullptr))
        fail("a refused text gave an element or another reason");
    if (! result.refused && (result.xml == nullptr) == result.problem.isEmpty())
        fail("a text read without a problem gave no element, or one with a problem");
    return 0;
}
