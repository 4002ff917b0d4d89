// Fuzz target: the engine's state restore, VelorinAudioProcessor::setStateInformationWithOptions,
// with a state file from anywhere (a host project, a shared setup file).
//
// Besides "no crash, no hang, no large allocation" (ASan-clean when built so): after every
// input the engine's numbers that size or index memory stay in range: the input row count
// within 0..63, every row's channels within 1..64 from a start of 0 or more, the fixed UDP port
// within 0..65535 (restarting networking is kept from the target: the port option is removed
// from inputs that carry it, as the real restart is the network tests' business), the peer
// cache's counts within 0..63; and the state the engine writes afterwards can be read back.
//
// Input: byte 0 chooses the form and the flags (bit 0 XML, bit 1 recents and cache, bit 2 input
// rows); the rest is the state. Inputs above 256 KiB are skipped.
#include "fuzz_target.h"
#include "engine_fuzz_home.h"
#include "InMemoryCredentialStore.h"
#include "VelorinPluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using P = VelorinAudioProcessor;
constexpr size_t max_input = 256 * 1024;

void fail (const char* what)
{
    std::fprintf (stderr, "engine_state_fuzz: %s\n", what);
    std::abort();
}


struct Harness
{
    Harness()
    {
        P::ConstructionOptions options;
        options.deliverable = P::Deliverable::application;
        options.supportDirectory = home.dir.getChildFile (".config/Quorvane");
        options.credentialStore = std::make_shared<InMemoryCredentialStore>();
        engine = std::make_unique<P> (options);
        engine->setRateAndBufferSizeDetails (48000.0, 128);
        engine->prepareToPlay (48000.0, 128);
    }
    EngineFuzzHome home { "engine-state-fuzz" };
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<P> engine;
};

Harness& harness()
{
    static Harness h;
    return h;
}

/** A state written by an engine with something in every node. */
std::string writtenState (bool xml)
{
    auto& p = *harness().engine;
    OvoServerConnectionInfo info;
    info.userName = "ann";
    info.groupName = "band";
    info.serverHost = "127.0.0.1";
    info.serverPort = 10999;
    info.timestamp = 5;
    p.addRecentServerConnectionInfo (info);
    p.setInputGroupCount (2);
    p.setInputGroupName (1, "Keys");
    juce::MemoryBlock block;
    p.getStateInformationWithOptions (block, true, true, xml);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

void checkRanges (P& p)
{
    if (! juce::isPositiveAndBelow (p.getInputGroupCount(), 64))
        fail ("input row count out of range");
    for (int g = 0; g < 64; ++g)
    {
        int start = -1, count = -1;
        p.getInputGroupChannelStartAndCount (g, start, count);
        if (start < 0 || count < 1 || count > 64)
            fail ("input row channels out of range");
    }
    if (! juce::isPositiveAndBelow (p.getUseSpecificUdpPort(), 65536))
        fail ("UDP port out of range");
    for (const auto& entry : p.getPeerStateCacheEntries())
        if (! juce::isPositiveAndBelow (entry.numChanGroups, 64) || ! juce::isPositiveAndBelow (entry.numMultiChanGroups, 64))
            fail ("peer cache counts out of range");
}
} // namespace

std::vector<std::string> fuzz_seed_corpus()
{
    std::vector<std::string> seeds;
    for (int flags = 0; flags < 8; ++flags)
    {
        const bool xml = (flags & 1) != 0;
        auto state = writtenState (xml);
        seeds.push_back (std::string (1, (char) flags) + state);
    }
    const char* hostile = "<VelorinOvO><InputChannelGroups numChanGroups=\"99999\"><ChannelGroup chanstart=\"-4\" numchan=\"1e9\"/>"
                          "</InputChannelGroups><PeerStateCacheMap><PeerStateCache name=\"x\" numChanGroups=\"-1\"/>"
                          "</PeerStateCacheMap></VelorinOvO>";
    seeds.push_back (std::string (1, (char) 7) + hostile);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > max_input)
        return 0;
    auto& h = harness();
    auto& p = *h.engine;
    const int flags = data[0];
    const bool xml = (flags & 1) != 0;
    std::string state (reinterpret_cast<const char*> (data + 1), size - 1);

    // The network restart a stored port asks for is not what is fuzzed here.
    for (const char* key : { "UseUdpPort" })
        for (size_t at = state.find (key); at != std::string::npos; at = state.find (key, at + 1))
            state[at] = 'X';

    p.setStateInformationWithOptions (state.data(), (int) state.size(), (flags & 2) != 0, (flags & 4) != 0, xml);
    checkRanges (p);

    // What the engine writes now reads back, in either form.
    juce::MemoryBlock written;
    p.getStateInformationWithOptions (written, true, true, ! xml);
    if (juce::parseXML (juce::String::createStringFromData (written.getData(), (int) written.getSize())) == nullptr && ! xml)
        fail ("the written XML state does not parse");
    p.getStateInformationWithOptions (written, true, true, xml);
    if (xml)
    {
        if (juce::parseXML (juce::String::createStringFromData (written.getData(), (int) written.getSize())) == nullptr)
            fail ("the written XML state does not parse");
    }
    else if (! juce::ValueTree::readFromData (written.getData(), written.getSize()).isValid())
    {
        fail ("the written binary state does not read");
    }
    return 0;
}
