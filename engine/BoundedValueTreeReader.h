// BoundedValueTreeReader: reads a juce::ValueTree in JUCE's binary stream form from bytes that
// came from the network.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>

/** Reads the form juce::ValueTree::writeToStream writes, from untrusted bytes (a remote peer's
    channel layout, a few KB), without trusting anything the bytes declare.

    juce::ValueTree::readFromStream reserves storage for a declared child count, fills arrays to
    a declared element count and recurses as deep as the data nests. This reader instead checks
    every declared count and size against the bytes still present before it allocates anything,
    bounds the nesting depth, the node count, the properties of a node and the elements of an
    array, and refuses data longer than a limit. Work and memory grow with the input's length
    only. Any fault gives an invalid tree: nothing is truncated or repaired.

    The form, as JUCE writes it:
      node      type name (NUL-terminated UTF-8, not empty), compressed int property count, that
                many (name, var) pairs (the name NUL-terminated, not empty), compressed int child
                count, that many nodes
      compressed int
                one size byte (bits 0-6: how many bytes follow, 0 to 4; bit 7: negative), then
                that many bytes of the magnitude, little-endian
      var       compressed int n; 0: a void var; else a marker byte and n - 1 bytes of content:
                1 int32 (4 bytes LE), 6 int64 (8 bytes LE), 2 true, 3 false, 4 double (8 bytes
                LE), 5 string (UTF-8 and its terminating NUL), 7 array (compressed int element
                count, then the elements as vars), 8 binary (the bytes), 9 undefined

    What this reader accepts, and where it differs from readFromStream:
      - Bytes after a whole tree are ignored, as readFromData ignores them (the caller's
        message framing decides what a datagram holds; a tree is self-delimiting).
      - Every text (type names, property names, string vars) must be strict UTF-8: each
        character in its shortest form, no surrogate halves, nothing above U+10FFFF. JUCE makes
        some String of any bytes, and one from a longer form of a character is written back a
        byte short (its NUL lost); this reader refuses such bytes. A string var's content must
        be its text followed by exactly one NUL, which is all the writer ever produces.
      - A var's declared size must match its kind exactly (5 for an int32, 9 for an int64 or a
        double, 1 for a bool or undefined) and an array's elements must fill its declared size
        exactly; JUCE ignores the size for these kinds.
      - Unknown markers, negative counts and sizes (including a "-0"), compressed ints with more
        than 4 bytes or above INT_MAX, empty names, a property name twice in one node, and
        doubles that are not finite (they would not compare equal to themselves) are refused.
      - Marker 9 reads as var::undefined() (JUCE's reader gives a void var; the two compare
        equal).

    Depth: the root node is at depth 1, a child one deeper than its parent, an array one deeper
    than the node or array holding it. Nothing deeper than Limits::maxDepth is accepted, and
    never deeper than depthCeiling, which keeps the recursion within a small stack whatever
    limits are given.

    Threads: any; no shared state (the trees it makes take their names from JUCE's global
    string pool, as every juce::Identifier does).
    Owner: none; a pure function. */
class BoundedValueTreeReader
{
public:
    struct Limits
    {
        int maxDepth = 16;               ///< nodes and arrays, the root at depth 1
        int maxNodes = 1024;             ///< nodes in the whole tree, the root included
        int maxPropertiesPerNode = 256;
        int maxArrayElements = 1024;     ///< elements of one array
        size_t maxBytes = 65536;         ///< longer data is refused unread
    };

    /** The largest depth accepted, whatever Limits::maxDepth says. */
    static constexpr int depthCeiling = 256;

    /** The tree in the data, or an invalid tree when the data is not a whole valid tree within
        the limits. */
    static juce::ValueTree read (const void* data, size_t size, const Limits& limits);
    static juce::ValueTree read (const void* data, size_t size) { return read (data, size, Limits{}); }

private:
    struct Input;

    static bool readNode (Input& in, int depth, juce::ValueTree* parent, juce::ValueTree& tree);
    static bool readVar (Input& in, int holderDepth, juce::var& value);
    static bool readCount (Input& in, int& count);
    static bool readText (Input& in, juce::String& text);
};
