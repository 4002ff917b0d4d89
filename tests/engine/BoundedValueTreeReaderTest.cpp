// The bounded reader of JUCE's binary value-tree form: trees written by
// juce::ValueTree::writeToStream read back equal, JUCE's own reader finds the same trees in
// valid streams, and malformed or oversized streams give an invalid tree.
#include "BoundedValueTreeReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>

using namespace std::string_literals;

namespace
{
using Bytes = std::string;
using Limits = BoundedValueTreeReader::Limits;

// Serialises with JUCE's own writer and holds the result in a std::string, used here as a plain
// byte buffer that the tests can join, cut and compare.
Bytes written (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    // The explicit length matters: the stream form contains many zero bytes, and a string built
    // from the pointer alone would end at the first of them.
    return Bytes (static_cast<const char*> (out.getData()), out.getDataSize());
}

// With limits left out the reader's defaults apply. The limit test at the end expects these to be
// 16 levels, 1024 nodes, 256 properties per node, 1024 array elements and 65536 bytes.
juce::ValueTree read (const Bytes& bytes, const Limits& limits = {})
{
    return BoundedValueTreeReader::read (bytes.data(), bytes.size(), limits);
}

// The reference reading: JUCE parses the same bytes with no limits passed, so its tree can be
// compared with the bounded reader's.
juce::ValueTree readByJuce (const Bytes& bytes)
{
    return juce::ValueTree::readFromData (bytes.data(), bytes.size());
}

// Hand-made pieces of the stream form, for the streams no writer makes.

/** A NUL-terminated text. */
Bytes text (const Bytes& s) { return s + '\0'; }

/** A compressed int as JUCE writes it. */
Bytes cint (int value)
{
    // Letting JUCE encode the number keeps the hand-made pieces in step with its writer. The form
    // is a length byte followed by that many magnitude bytes, lowest first, with the sign in the
    // top bit of the length byte: 0 is 00, 5 is 01 05, 256 is 02 00 01 and -1 is 81 01.
    juce::MemoryOutputStream out;
    out.writeCompressedInt (value);
    return Bytes (static_cast<const char*> (out.getData()), out.getDataSize());
}

// Takes ints so that values such as 0x80 can stand in the braces; in a list of chars they would be
// a narrowing error where char is signed.
Bytes raw (std::initializer_list<int> bytes)
{
    Bytes b;
    for (int v : bytes)
        b += (char) v;
    return b;
}

/** A var: its size, the marker and the content. */
Bytes var (int marker, const Bytes& content) { return cint (1 + (int) content.size()) + (char) marker + content; }

// The content is four bytes, lowest first, so the whole var takes seven: int32Var (5) gives 01 05
// for the size, 01 for the marker and 05 00 00 00 for the content.
Bytes int32Var (int v) { return var (1, raw ({ v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, (v >> 24) & 0xff })); }

// Copies the bit pattern unchanged, so a NaN, an infinity or a negative zero reaches the stream
// exactly as given.
Bytes doubleVar (double d)
{
    Bytes b (8, '\0');
    std::memcpy (b.data(), &d, 8);   // little-endian host
    return var (4, b);
}

/** A node with no properties and no children. */
Bytes leaf (const Bytes& type) { return text (type) + cint (0) + cint (0); }

/** A node "a" with one property "p" holding the given var, and no children. */
Bytes withProperty (const Bytes& value) { return text ("a") + cint (1) + text ("p") + value + cint (0); }

// Trees made with juce::ValueTree.

juce::ValueTree channelLayout()
{
    // Includes a zero byte and bytes above 0x7f, which would be lost or changed if binary data
    // were handled as text.
    const unsigned char raw[] = { 0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff };
    juce::Array<juce::var> inner { 7, juce::String ("seven"), 7.5 };
    // An array inside an array, a void element, an empty array and a bool, so that array elements
    // are read through several kinds of value and not just numbers.
    juce::Array<juce::var> routes { juce::var (inner), juce::var(), juce::var (juce::Array<juce::var>()), false };

    juce::ValueTree layout ("ChannelLayout");
    layout.setProperty ("version", 3, nullptr);
    // Holds UTF-8 characters of two, three and four bytes, so each multi-byte length passes the
    // reader's text check.
    layout.setProperty ("peer", juce::String::fromUTF8 ("B\xc3\xbchne links \xe2\x80\x93 \xf0\x9f\x8e\xb8"), nullptr);
    // Needs more than 32 bits and is negative, so reading it as an int32 or dropping its sign
    // would show.
    layout.setProperty ("sessionId", (juce::int64) -0x0123456789abcdefLL, nullptr);
    layout.setProperty ("latencyMs", 12.75, nullptr);
    // The negative number closest to zero that a double can hold; it must survive although it is
    // not a normalised value.
    layout.setProperty ("tiny", -4.9e-324, nullptr);
    // An empty text still has one content byte, its NUL, so its var size is 2.
    layout.setProperty ("note", juce::String(), nullptr);
    layout.setProperty ("routes", routes, nullptr);
    layout.setProperty ("avatar", juce::MemoryBlock (raw, sizeof (raw)), nullptr);
    // An empty block has no content at all: the var size is 1, for the marker alone.
    layout.setProperty ("nothing", juce::MemoryBlock(), nullptr);
    // JUCE writes a void var as a size of 0 with no marker after it, the one kind of value that
    // has none.
    layout.setProperty ("unset", juce::var(), nullptr);
    // Unlike void, this has a marker of its own and a size of 1, so the two must not be merged on
    // reading.
    layout.setProperty ("undefined", juce::var::undefined(), nullptr);

    // The groups get one, two and three channels, each with a Meter below it. With the root and
    // the empty group that makes 17 nodes on four levels, well inside the default limits.
    for (int g = 0; g < 3; ++g)
    {
        juce::ValueTree group ("Group");
        group.setProperty ("name", "group " + juce::String (g), nullptr);
        // Gives one group true and two false; JUCE stores the two as different markers without
        // content.
        group.setProperty ("muted", g == 1, nullptr);
        group.setProperty ("gain", INT_MIN + g, nullptr);
        for (int c = 0; c < g + 1; ++c)
        {
            juce::ValueTree channel ("Channel");
            channel.setProperty ("index", c, nullptr);
            channel.setProperty ("pan", c == 0 ? -0.25 : 0.25, nullptr);
            channel.appendChild (juce::ValueTree ("Meter"), nullptr);
            group.appendChild (channel, nullptr);
        }
        layout.appendChild (group, nullptr);
    }
    // The space makes this type name no valid identifier, yet it must be read back unchanged.
    layout.appendChild (juce::ValueTree ("Empty Group"), nullptr);
    return layout;
}

/** Nodes nested depth deep (a root with one child with one child...). */
juce::ValueTree chain (int depth)
{
    juce::ValueTree root ("N");
    // A ValueTree is a handle to a shared node, so moving this one down the chain leaves root
    // pointing at the top.
    auto at = root;
    // Starts at 1 because the root is already the first level: chain (3) adds two nodes, and chain
    // (1) is the root alone.
    for (int d = 1; d < depth; ++d)
    {
        juce::ValueTree next ("N");
        at.appendChild (next, nullptr);
        at = next;
    }
    return root;
}

/** A root with n leaf children. */
juce::ValueTree wide (int n)
{
    // The root counts as a node too, so wide (1023) has 1024 nodes and just fits the default
    // limit.
    juce::ValueTree root ("R");
    for (int i = 0; i < n; ++i)
        root.appendChild (juce::ValueTree ("c"), nullptr);
    return root;
}

juce::ValueTree withProperties (int n)
{
    juce::ValueTree t ("P");
    // The number keeps the names distinct; setting one name again would replace its value and
    // leave fewer than n properties.
    for (int i = 0; i < n; ++i)
        t.setProperty ("p" + juce::String (i), i, nullptr);
    return t;
}

/** A root holding an array of n ints. */
juce::ValueTree withArray (int n)
{
    juce::Array<juce::var> a;
    for (int i = 0; i < n; ++i)
        a.add (i);
    juce::ValueTree t ("A");
    t.setProperty ("a", a, nullptr);
    return t;
}

/** A root holding arrays nested levels deep (the innermost empty). */
juce::ValueTree withNestedArrays (int levels)
{
    juce::var v { juce::Array<juce::var>() };
    // Each pass wraps the value so far in a new one-element array, so 3 levels give [[[]]]. Since
    // the node holding the array is itself a level, 15 levels reach a depth of 16.
    for (int i = 1; i < levels; ++i)
        v = juce::Array<juce::var> { v };
    juce::ValueTree t ("A");
    t.setProperty ("a", v, nullptr);
    return t;
}

juce::ValueTree withBinary (size_t size)
{
    juce::MemoryBlock block (size, true);
    juce::ValueTree t ("B");
    t.setProperty ("b", block, nullptr);
    return t;
}

/** The stream of a tree holding one binary value, exactly streamSize bytes long (11 of them
    are the node's and the var's framing when the value is over 255 bytes). */
Bytes streamOfSize (size_t streamSize)
{
    // For "B" and "b" the framing is 2 bytes of type name, 2 of property count, 2 of property
    // name, 3 of var size, 1 marker and 1 child count. A 65536-byte stream thus holds 65525 bytes
    // of data. A streamSize below 11 would wrap round to a huge size.
    auto stream = written (withBinary (streamSize - 11));
    // Guards the fixed 11: a small value has a var size of only 2 bytes, which would leave the
    // stream a byte short and the limit test off its boundary. It throws because gtest's ASSERT
    // macros need a function returning void.
    if (stream.size() != streamSize)
        throw std::logic_error ("the binary tree's framing is not 11 bytes");
    return stream;
}

// Although parent is passed by value, the copy refers to the same node, so the caller's tree gains
// the child as well.
juce::ValueTree withChild (juce::ValueTree parent, const juce::ValueTree& child)
{
    parent.appendChild (child, nullptr);
    return parent;
}
} // namespace

TEST (BoundedValueTreeReader, ReadsBackARealisticTreeWithEveryKindOfValue)
{
    const auto layout = channelLayout();
    const auto stream = written (layout);

    const auto tree = read (stream);
    // Stops here on failure, as the comparisons below mean nothing for an invalid tree.
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (tree.isEquivalentTo (layout));
    // var's equality is loose (an int equals the same int64, double or text); the same bytes
    // written again show that every value kept its kind as well.
    EXPECT_EQ (written (tree), stream);
    EXPECT_TRUE (tree.isEquivalentTo (readByJuce (stream)));
}

TEST (BoundedValueTreeReader, FindsTheTreeJuceFindsInValidStreams)
{
    struct Row { const char* what; Bytes stream; };
    // In the padded row, 4 1 0 0 0 is a property count of 1 spread over four bytes, 2 5 0 is a var
    // size of 5 in two, and the content 42 is followed by one child. The rows with trailing data
    // show that reading ends with the first whole tree and ignores what follows, even another
    // tree.
    const Row rows[] = {
        { "a single node", written (juce::ValueTree ("x")) },
        { "a realistic layout", written (channelLayout()) },
        { "bytes after the tree", written (channelLayout()) + "\x07junk\x00\xff"s },
        { "a second tree after the tree", written (juce::ValueTree ("first")) + written (channelLayout()) },
        { "nodes as deep as the limit", written (chain (16)) },
        { "as many nodes as the limit", written (wide (1023)) },
        { "as many properties as the limit", written (withProperties (256)) },
        { "an array as long as the limit", written (withArray (1024)) },
        { "arrays as deep as the limit", written (withNestedArrays (15)) },
        { "the largest data accepted", streamOfSize (65536) },
        // Longer compressed ints than the writer uses are still the same numbers.
        { "padded counts and sizes", text ("a") + raw ({ 4, 1, 0, 0, 0 }) + text ("p") + raw ({ 2, 5, 0 }) + (char) 1
                                         + raw ({ 42, 0, 0, 0 }) + raw ({ 1, 1 }) + leaf ("b") },
        { "names that are not identifiers", text ("two words") + cint (1) + text ("x y/z") + int32Var (1) + cint (0) },
        { "extreme numbers", text ("a") + cint (4) + text ("min") + int32Var (INT_MIN) + text ("max") + int32Var (INT_MAX)
                                 + text ("big") + doubleVar (std::numeric_limits<double>::max())
                                 + text ("neg0") + doubleVar (-0.0) + cint (0) },
    };

    for (const auto& row : rows)
    {
        const auto ours = read (row.stream);
        const auto juces = readByJuce (row.stream);
        // Must hold before comparing: two invalid trees count as equivalent, so a stream that
        // neither reader accepts would otherwise pass the last check.
        ASSERT_TRUE (juces.isValid()) << row.what;
        EXPECT_TRUE (ours.isValid()) << row.what;
        EXPECT_TRUE (ours.isEquivalentTo (juces)) << row.what;
    }
}

TEST (BoundedValueTreeReader, RefusesEveryProperPrefixOfAValidStream)
{
    // A tree ends where its last child count ends, so no proper prefix holds a whole tree.
    for (const auto& tree : { channelLayout(), chain (16), withNestedArrays (15) })
    {
        const auto stream = written (tree);
        // Without this, a reader that refused everything would pass the loop below.
        ASSERT_TRUE (read (stream).isValid());
        // Runs from the empty stream to one byte short. For chain (2), the bytes are 4e 00 00 01
        // 01 4e 00 00 00; a cut at 8 takes only the inner node's child count, and that alone must
        // make the whole tree invalid.
        for (size_t cut = 0; cut < stream.size(); ++cut)
            EXPECT_FALSE (read (stream.substr (0, cut)).isValid()) << tree.getType().toString() << " cut at " << cut;
    }
}

// The good streams show what each marker requires: 1 takes four bytes, 6 takes eight, 4 takes
// eight forming a finite double, 5 takes UTF-8 text ending in its only NUL, 7 takes a count and
// that many vars filling it exactly, and 2 and 9 take nothing. A fault at any level refuses the
// whole tree, as the last row shows for a grandchild.
TEST (BoundedValueTreeReader, RefusesMalformedStreams)
{
    // Each bad stream differs from a good one by the fault alone; the good one must read, so
    // that the bad one fails for the reason given.
    struct Row { const char* what; Bytes good; Bytes bad; };
    // Some pairs straddle an exact boundary. ed 9f bf is U+D7FF and ed a0 80 the first surrogate,
    // U+D800; f4 8f bf bf is U+10FFFF and f4 90 80 80 one above it. The longer forms spell a
    // character in more bytes than it needs: c0 af is a slash in two. In the row with array
    // elements beyond the declared size, two int32 elements need a size of 1 + 2 + 14 = 17, but
    // the bad stream declares 10, so the second element lies outside the array.
    const Row rows[] = {
        { "empty input", leaf ("a"), "" },
        { "empty type name", leaf ("a"), leaf ("") },
        { "type name runs off the end", leaf ("abc"), "abc" },
        { "child count 2^30 with one child present", text ("a") + cint (0) + cint (1) + leaf ("b"),
                                                     text ("a") + cint (0) + cint (1 << 30) + leaf ("b") },
        { "child count beyond the bytes left", text ("a") + cint (0) + cint (2) + leaf ("b") + leaf ("c"),
                                               text ("a") + cint (0) + cint (3) + leaf ("b") + leaf ("c") },
        { "property count 2^30", withProperty (int32Var (1)),
                                 text ("a") + cint (1 << 30) + text ("p") + int32Var (1) + cint (0) },
        { "string size INT_MAX", withProperty (var (5, text ("ab"))),
                                 withProperty (cint (INT_MAX) + (char) 5 + text ("ab")) },
        { "string size one past the data", withProperty (var (5, text ("ab"))),
                                           text ("a") + cint (1) + text ("p") + cint (6) + (char) 5 + text ("ab") },
        { "binary size INT_MAX", withProperty (var (8, "xyz")), withProperty (cint (INT_MAX) + (char) 8 + "xyz") },
        { "array element count 2^30", withProperty (var (7, cint (1) + int32Var (5))),
                                      withProperty (var (7, cint (1 << 30) + int32Var (5))) },
        { "negative property count", withProperty (int32Var (1)),
                                     text ("a") + cint (-1) + text ("p") + int32Var (1) + cint (0) },
        { "negative child count", leaf ("a"), text ("a") + cint (0) + cint (-1) },
        { "negative var size", withProperty (int32Var (1)), withProperty (cint (-5) + (char) 1 + raw ({ 1, 0, 0, 0 })) },
        { "negative array element count", withProperty (var (7, cint (0))), withProperty (var (7, cint (-1))) },
        { "sign bit on a zero", leaf ("a"), text ("a") + raw ({ 0x80 }) + cint (0) },
        { "compressed int of 5 bytes", text ("a") + cint (0) + cint (1) + leaf ("b"),
                                       text ("a") + cint (0) + raw ({ 5, 1, 0, 0, 0, 0 }) + leaf ("b") },
        { "compressed int above INT_MAX", text ("a") + cint (0) + raw ({ 4, 1, 0, 0, 0 }) + leaf ("b"),
                                          text ("a") + cint (0) + raw ({ 4, 1, 0, 0, 0x80 }) + leaf ("b") },
        { "child with an empty type name", text ("a") + cint (0) + cint (2) + leaf ("b") + leaf ("c"),
                                           text ("a") + cint (0) + cint (2) + leaf ("b") + leaf ("") },
        { "empty property name", withProperty (int32Var (1)), text ("a") + cint (1) + text ("") + int32Var (1) + cint (0) },
        { "property name twice", text ("a") + cint (2) + text ("p") + int32Var (1) + text ("q") + int32Var (2) + cint (0),
                                 text ("a") + cint (2) + text ("p") + int32Var (1) + text ("p") + int32Var (2) + cint (0) },
        { "unknown marker 10", withProperty (var (9, "")), withProperty (var (10, "")) },
        { "unknown marker 0", withProperty (var (9, "")), withProperty (var (0, "")) },
        { "int32 of 3 bytes", withProperty (var (1, raw ({ 1, 2, 3, 4 }))), withProperty (var (1, raw ({ 1, 2, 3 }))) },
        { "int32 of 5 bytes", withProperty (var (1, raw ({ 1, 2, 3, 4 }))), withProperty (var (1, raw ({ 1, 2, 3, 4, 5 }))) },
        { "int64 of 9 bytes", withProperty (var (6, Bytes (8, '\1'))), withProperty (var (6, Bytes (9, '\1'))) },
        { "double of 4 bytes", withProperty (doubleVar (1.0)), withProperty (var (4, Bytes (4, '\0'))) },
        { "bool with content", withProperty (var (2, "")), withProperty (var (2, "x")) },
        { "undefined with content", withProperty (var (9, "")), withProperty (var (9, "x")) },
        { "double not a number", withProperty (doubleVar (1.0)), withProperty (doubleVar (std::numeric_limits<double>::quiet_NaN())) },
        { "double infinite", withProperty (doubleVar (-1.0e308)), withProperty (doubleVar (-std::numeric_limits<double>::infinity())) },
        { "string without its NUL", withProperty (var (5, text ("ab"))), withProperty (var (5, "ab")) },
        { "string with no bytes at all", withProperty (var (5, text (""))), withProperty (var (5, "")) },
        { "string with a NUL inside", withProperty (var (5, text ("ab"))), withProperty (var (5, text ("a\0b"s))) },
        { "string not UTF-8", withProperty (var (5, text ("\xc3\xa9"))), withProperty (var (5, text ("\xc3("))) },
        { "string cut inside a character", withProperty (var (5, text ("\xe2\x80\x93"))), withProperty (var (5, text ("\xe2\x80"))) },
        { "string with a broken character", withProperty (var (5, text ("\xe2\x80\x93"))), withProperty (var (5, text ("\xe2\x80("))) },
        { "type name not UTF-8", leaf ("\xc3\xa9"), leaf ("\xff") },
        { "type name in a longer form", leaf ("\xc7\x82"), leaf ("\xe0\x87\x82") },
        { "property name in a longer form", withProperty (int32Var (1)),
                                            text ("a") + cint (1) + text ("\xc0\xaf") + int32Var (1) + cint (0) },
        { "string in a longer form", withProperty (var (5, text ("\xf0\x90\x80\x80"))),
                                     withProperty (var (5, text ("\xf0\x80\x80\xaf"))) },
        { "string with a surrogate half", withProperty (var (5, text ("\xed\x9f\xbf"))),
                                          withProperty (var (5, text ("\xed\xa0\x80"))) },
        { "string above U+10FFFF", withProperty (var (5, text ("\xf4\x8f\xbf\xbf"))),
                                   withProperty (var (5, text ("\xf4\x90\x80\x80"))) },
        { "property name not UTF-8", withProperty (int32Var (1)), text ("a") + cint (1) + text ("\xc0") + int32Var (1) + cint (0) },
        { "array content longer than its elements", withProperty (var (7, cint (1) + int32Var (5))),
                                                    withProperty (var (7, cint (1) + int32Var (5) + cint (0))) },
        { "array elements beyond its declared size", withProperty (var (7, cint (2) + int32Var (5) + int32Var (6))),
                                                     text ("a") + cint (1) + text ("p") + var (7, cint (2) + int32Var (5))
                                                         + int32Var (6) + cint (0) },
        { "array element malformed", withProperty (var (7, cint (1) + var (5, text ("x")))),
                                     withProperty (var (7, cint (1) + var (5, "x"))) },
        { "child of a child malformed", text ("a") + cint (0) + cint (1) + text ("b") + cint (0) + cint (1) + leaf ("c"),
                                        text ("a") + cint (0) + cint (1) + text ("b") + cint (0) + cint (1) + text ("c") + cint (-1) + cint (0) },
    };

    for (const auto& row : rows)
    {
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's
        // text tells which one failed.
        EXPECT_TRUE (read (row.good).isValid()) << row.what << " (the good stream)";
        EXPECT_FALSE (read (row.bad).isValid()) << row.what;
    }
}

// Each row pairs a tree exactly at a limit with one just past it, so both an off-by-one and a
// limit that is never applied would show.
TEST (BoundedValueTreeReader, RefusesTreesBeyondEachLimit)
{
    // Only the depth is changed; the other fields keep their defaults, here and in the Limits
    // objects below.
    Limits shallow;
    shallow.maxDepth = 3;
    Limits unbounded;
    // A caller may ask for any depth, but the reader is expected to hold it to depthCeiling, so
    // this value must behave like the ceiling itself.
    unbounded.maxDepth = INT_MAX;
    // With 100 bytes of data the var size fits in 2 bytes, so the framing is 10 bytes and the
    // stream 110.
    const auto small = written (withBinary (100));
    Limits tight;
    tight.maxBytes = small.size();
    // Three limits share one object because the rows using it exceed one at a time: wide (5) has
    // six nodes, for instance, but no properties or arrays.
    Limits few;
    few.maxNodes = 5;
    few.maxPropertiesPerNode = 2;
    few.maxArrayElements = 3;

    struct Row { const char* what; Limits limits; Bytes atLimit; Bytes beyond; };
    // Depth counts the root as 1 and carries on through children and arrays alike: under a root
    // "r", the child is level 2 and its array level 3, so a second nested array passes a limit of
    // 3. Nodes are counted over the whole tree: chain (3) with wide (1) attached makes 3 + 2 = 5,
    // and wide (2) makes 6, although no single node has more than two children.
    const Row rows[] = {
        { "depth", {}, written (chain (16)), written (chain (17)) },
        { "depth, set lower", shallow, written (chain (3)), written (chain (4)) },
        { "depth, set above the ceiling", unbounded, written (chain (BoundedValueTreeReader::depthCeiling)),
                                                     written (chain (BoundedValueTreeReader::depthCeiling + 1)) },
        { "arrays count as depth", {}, written (withNestedArrays (15)), written (withNestedArrays (16)) },
        { "arrays count as depth, set lower", shallow, written (withNestedArrays (2)), written (withNestedArrays (3)) },
        { "arrays in a child count from the child", shallow,
              written (withChild (juce::ValueTree ("r"), withNestedArrays (1))),
              written (withChild (juce::ValueTree ("r"), withNestedArrays (2))) },
        { "nodes", {}, written (wide (1023)), written (wide (1024)) },
        { "nodes, set lower", few, written (wide (4)), written (wide (5)) },
        { "nodes, counted across levels", few, written (withChild (chain (3), wide (1))),
                                               written (withChild (chain (3), wide (2))) },
        { "properties", {}, written (withProperties (256)), written (withProperties (257)) },
        { "properties, set lower", few, written (withProperties (2)), written (withProperties (3)) },
        { "array elements", {}, written (withArray (1024)), written (withArray (1025)) },
        { "array elements, set lower", few, written (withArray (3)), written (withArray (4)) },
        { "bytes", {}, streamOfSize (65536), streamOfSize (65537) },
        // The extra byte would be ignored as bytes after the tree: only the size refuses it.
        { "bytes, set lower", tight, small, small + '\0' },
    };

    for (const auto& row : rows)
    {
        // Passing here shows that the refusal on the next line comes from the limit and not from
        // the shape of the tree.
        EXPECT_TRUE (read (row.atLimit, row.limits).isValid()) << row.what;
        EXPECT_FALSE (read (row.beyond, row.limits).isValid()) << row.what;
    }
}
