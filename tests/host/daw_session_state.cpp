// Reads a saved Ardour session and checks that the plug-in's own saved state (the VST3 chunk
// of "Quorvane Instrument") and the host's copy of its parameters (the processor's
// Controllables) agree: every on/off parameter, and the metronome tempo the plug-in may take
// from the host by itself. A host that holds one value while the plug-in restores another
// would change the user's project at the next open.
//
// Usage: daw_session_state <session file (.ardour)>
// Prints each value pair; exits 1 when any pair differs or the state cannot be read.
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <map>

namespace
{
int failures = 0;

void fail (const juce::String& what)
{
    ++failures;
    std::fprintf (stderr, "FAILED: %s\n", what.toRawUTF8());
}

/** The plug-in's saved tree: the chunk is a VST3 preset stream (magic, version, class id,
    offset of the chunk list), and the component state that follows starts with the plug-in's
    own tree. */
juce::ValueTree pluginTree (const juce::String& base64)
{
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, base64.trim()))
        return {};
    const auto* data = static_cast<const char*> (decoded.getData());
    const size_t size = decoded.getDataSize();
    constexpr size_t headerSize = 4 + 4 + 32 + 8;
    if (size <= headerSize || std::memcmp (data, "VST3", 4) != 0)
        return {};
    return juce::ValueTree::readFromData (data + headerSize, size - headerSize);
}

/** The on/off parameters, by the host's name and the saved state's identifier. */
struct OnOff { const char* hostName; const char* id; };
constexpr OnOff onOffParameters[] = {
    { "Metronome Enabled", "metenabled" },        { "Send Metronome Audio", "sendmetaudio" },
    { "Send Playback Audio", "sendfileaudio" },   { "Send Soundboard Audio", "sendsoundboardaudio" },
    { "Hear Latency Test", "hearlatencytest" },   { "Record Metronome to File", "metisrecorded" },
    { "Main Reverb Enabled", "mainreverbenabled" }, { "Main Send Mute", "mastsendmute" },
    { "Main Receive Mute", "mastrecvmute" },      { "Main In Mute", "mastinmute" },
    { "Main Monitor Solo", "mastmonsolo" },       { "Dynamic Resampling", "dynamicresampling" },
    { "Reconnect Last", "reconnectlast" },        { "Sync to Host", "syncMetHost" },
    { "Sync Met to File Playback", "syncMetFile" },
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: daw_session_state <session.ardour>\n");
        return 2;
    }

    const auto xml = juce::XmlDocument::parse (juce::File (juce::String (argv[1])));
    if (xml == nullptr)
    {
        fail ("the session file does not parse");
        return 1;
    }

    const juce::XmlElement* processor = nullptr;
    std::function<void (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e) {
        if (processor == nullptr && e.hasTagName ("Processor") && e.getStringAttribute ("type") == "vst3"
            && e.getStringAttribute ("name") == "Quorvane Instrument")
            processor = &e;
        for (auto* child : e.getChildIterator())
            find (*child);
    };
    find (*xml);
    if (processor == nullptr)
    {
        fail ("no Quorvane Instrument in the session");
        return 1;
    }

    std::map<juce::String, double> host;
    const juce::XmlElement* chunk = nullptr;
    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& e) {
        if (e.hasTagName ("Controllable"))
            host[e.getStringAttribute ("name")] = e.getDoubleAttribute ("value");
        if (e.hasTagName ("chunk") && chunk == nullptr)
            chunk = &e;
        for (auto* child : e.getChildIterator())
            collect (*child);
    };
    collect (*processor);

    const auto tree = chunk != nullptr ? pluginTree (chunk->getAllSubText()) : juce::ValueTree();
    if (! tree.isValid())
    {
        fail ("the plug-in's saved state is missing or unreadable");
        return 1;
    }
    std::map<juce::String, double> saved;
    for (const auto& child : tree)
        if (child.hasType ("PARAM"))
            saved[child.getProperty ("id").toString()] = (double) child.getProperty ("value");

    auto compare = [&] (const juce::String& hostName, const juce::String& id, double hostValue) {
        const auto s = saved.find (id);
        if (s == saved.end())
        {
            fail ("the plug-in's state has no \"" + id + "\"");
            return;
        }
        std::printf ("%-28s host %-10g plug-in %g\n", hostName.toRawUTF8(), hostValue, s->second);
        if (std::abs (hostValue - s->second) > 1e-4)
            fail (hostName + ": the host holds " + juce::String (hostValue) + ", the plug-in saved "
                  + juce::String (s->second));
    };

    for (const auto& p : onOffParameters)
    {
        const auto h = host.find (p.hostName);
        if (h == host.end())
            fail (juce::String ("the host has no \"") + p.hostName + "\"");
        else
            compare (p.hostName, p.id, h->second > 0.5 ? 1.0 : 0.0);
    }

    // The tempo: the host holds the normalised value of the plug-in's range (10 to 400 bpm in
    // whole steps, skewed towards the slow end).
    const juce::NormalisableRange<double> tempoRange (10.0, 400.0, 1.0, 0.5);
    if (const auto h = host.find ("Metronome Tempo"); h != host.end())
        compare ("Metronome Tempo", "mettempo", tempoRange.convertFrom0to1 (h->second));
    else
        fail ("the host has no \"Metronome Tempo\"");

    return failures == 0 ? 0 : 1;
}
