// Fuzz target: BoundedValueTreeReader, the reader of value trees that arrive from remote peers.
//
// Besides "no crash, no hang, no large allocation": a tree the reader accepts must survive a
// round trip. The harness writes it with juce::ValueTree::writeToStream and reads that back
// with the reader: the second tree must be valid and equivalent to the first, and writing it
// again must give the same bytes (which also catches a var read as the wrong kind, say an
// int64 as an int32, that compares equal). JUCE's own reader, given the accepted input, must
// find an equivalent tree too: every count in it has been checked, so that is safe here.
//
// Input: the bytes as they would come from the network. Inputs above 64 KiB are skipped (the
// reader refuses them unread).
//
// The reader needs only juce_core and juce_data_structures (no message manager), so the
// target runs without a JUCE initialiser.

#include "fuzz_target.h"

#include "BoundedValueTreeReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t max_input = 65536;

void fail(const char* what)
{
    std::fprintf(stderr, "value_tree_reader_fuzz: %s\n", what);
    std::abort();
}

juce::MemoryBlock written(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

std::string as_string(const juce::ValueTree& tree)
{
    const auto block = written(tree);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

juce::ValueTree channel_layout()
{
    juce::ValueTree layout("ChannelLayout");
    layout.setProperty("version", 3, nullptr);
    layout.setProperty("peer", juce::String::fromUTF8("B\xc3\xbchne links"), nullptr);
    for (int g = 0; g < 3; ++g)
    {
        juce::ValueTree group("Group");
        group.setProperty("name", "group " + juce::String(g), nullptr);
        group.setProperty("gain", 0.5 + g, nullptr);
        group.setProperty("muted", g == 1, nullptr);
        for (int c = 0; c < 2; ++c)
        {
            juce::ValueTree channel("Channel");
            channel.setProperty("index", c, nullptr);
            channel.setProperty("pan", c == 0 ? -0.25 : 0.25, nullptr);
            group.appendChild(channel, nullptr);
        }
        layout.appendChild(group, nullptr);
    }
    return layout;
}

juce::ValueTree every_kind()
{
    juce::Array<juce::var> inner { 1, juce::String("two"), 3.0 };
    juce::Array<juce::var> outer { juce::var(inner), juce::var(), juce::var(juce::Array<juce::var>()) };
    const unsigned char raw[] = { 0, 1, 2, 0xfe, 0xff };

    juce::ValueTree t("Kinds");
    t.setProperty("int", -123456, nullptr);
    t.setProperty("int64", (juce::int64) 0x123456789abcLL, nullptr);
    t.setProperty("yes", true, nullptr);
    t.setProperty("no", false, nullptr);
    t.setProperty("double", -1.0e-300, nullptr);
    t.setProperty("text", "abc", nullptr);
    t.setProperty("empty", juce::String(), nullptr);
    t.setProperty("array", outer, nullptr);
    t.setProperty("binary", juce::MemoryBlock(raw, sizeof(raw)), nullptr);
    t.setProperty("void", juce::var(), nullptr);
    t.setProperty("undefined", juce::var::undefined(), nullptr);
    return t;
}

juce::ValueTree chain(int depth)
{
    juce::ValueTree root("N");
    auto at = root;
    for (int d = 1; d < depth; ++d)
    {
        juce::ValueTree next("N");
        at.appendChild(next, nullptr);
        at = next;
    }
    return root;
}

} // namespace

std::vector<std::string> fuzz_seed_corpus()
{
    return { as_string(channel_layout()), as_string(every_kind()), as_string(chain(16)),
             as_string(juce::ValueTree("x")) };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > max_input)
        return 0;

    const auto tree = BoundedValueTreeReader::read(data, size);
    if (!tree.isValid())
        return 0;

    const auto first = written(tree);
    const auto again = BoundedValueTreeReader::read(first.getData(), first.getSize());
    if (!again.isValid())
        fail("a tree it accepted, written again, is refused");
    if (!again.isEquivalentTo(tree))
        fail("a tree it accepted, written and read again, differs");
    if (written(again) != first)
        fail("a tree it accepted, written and read again, writes different bytes");

    if (!juce::ValueTree::readFromData(data, size).isEquivalentTo(tree))
        fail("JUCE's reader finds a different tree in accepted input");
    return 0;
}
