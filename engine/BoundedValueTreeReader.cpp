#include "BoundedValueTreeReader.h"

#include <climits>
#include <cmath>
#include <cstring>

// The smallest encodings, which turn a declared count into a byte bound: a node is at least a
// one-character type name and its NUL, a property count and a child count; a property at least
// a one-character name and its NUL and a void var; an array element at least a void var.
namespace
{
constexpr size_t minNodeBytes = 4;
constexpr size_t minPropertyBytes = 3;
constexpr size_t minElementBytes = 1;

// The content sizes the writer gives the fixed-size kinds (the marker byte included).
constexpr int int32VarBytes = 5;
constexpr int eightByteVarBytes = 9;
constexpr int markerOnlyVarBytes = 1;

enum Marker : uint8_t
{
    markerInt32 = 1,
    markerTrue = 2,
    markerFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

/** True when the bytes are UTF-8 in its strict form: every character in its shortest
    encoding, no surrogate halves, nothing above U+10FFFF. juce::String measures its UTF-8 by
    re-encoding the characters it decodes and then writes that many of its stored bytes, so a
    longer form of a character (which CharPointer_UTF8::isValidString lets through) would be
    written back short, without its NUL. */
bool isStrictUtf8 (const uint8_t* p, size_t size) noexcept
{
    for (size_t i = 0; i < size;)
    {
        const uint8_t lead = p[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra;
        uint8_t low = 0x80, high = 0xbf;   // the range of the byte after the lead
        if (lead < 0xc2)
            return false;                  // a continuation byte, or a two-byte longer form
        else if (lead < 0xe0)
            extra = 1;
        else if (lead < 0xf0)
        {
            extra = 2;
            if (lead == 0xe0) low = 0xa0;       // longer forms below U+0800
            else if (lead == 0xed) high = 0x9f; // surrogates U+D800 to U+DFFF
        }
        else if (lead < 0xf5)
        {
            extra = 3;
            if (lead == 0xf0) low = 0x90;       // longer forms below U+10000
            else if (lead == 0xf4) high = 0x8f; // above U+10FFFF
        }
        else
            return false;

        if (extra > size - i - 1 || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

uint64_t littleEndian (const uint8_t* p, int numBytes) noexcept
{
    uint64_t v = 0;
    for (int i = numBytes; --i >= 0;)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

/** The bytes not read yet, the limits (the depth already capped) and how many more nodes the
    tree may have. */
struct BoundedValueTreeReader::Input
{
    const uint8_t* at;
    const uint8_t* end;
    const Limits& limits;
    int maxDepth;
    int nodesLeft;

    size_t left() const noexcept { return (size_t) (end - at); }
};

juce::ValueTree BoundedValueTreeReader::read (const void* data, size_t size, const Limits& limits)
{
    if (data == nullptr || size == 0 || size > limits.maxBytes)
        return {};

    const auto* bytes = static_cast<const uint8_t*> (data);
    Input in { bytes, bytes + size, limits, juce::jmin (limits.maxDepth, depthCeiling), limits.maxNodes };

    juce::ValueTree tree;
    if (! readNode (in, 1, nullptr, tree))
        return {};
    // Whatever follows the tree is left unread, as juce::ValueTree::readFromData leaves it.
    return tree;
}

bool BoundedValueTreeReader::readNode (Input& in, int depth, juce::ValueTree* parent, juce::ValueTree& tree)
{
    if (depth > in.maxDepth || in.nodesLeft <= 0)
        return false;
    --in.nodesLeft;

    juce::String type;
    if (! readText (in, type) || type.isEmpty())
        return false;

    tree = juce::ValueTree (juce::Identifier (type));
    // Attached before it is filled: adding a child tells its whole subtree of the new parent,
    // which costs nothing while the child is still empty.
    if (parent != nullptr)
        parent->appendChild (tree, nullptr);

    int numProperties = 0;
    if (! readCount (in, numProperties) || numProperties > in.limits.maxPropertiesPerNode
        || (size_t) numProperties > in.left() / minPropertyBytes)
        return false;

    for (int i = 0; i < numProperties; ++i)
    {
        juce::String name;
        if (! readText (in, name) || name.isEmpty())
            return false;

        const juce::Identifier id (name);
        if (tree.hasProperty (id))
            return false;

        juce::var value;
        if (! readVar (in, depth, value))
            return false;
        tree.setProperty (id, value, nullptr);
    }

    int numChildren = 0;
    if (! readCount (in, numChildren) || numChildren > in.nodesLeft
        || (size_t) numChildren > in.left() / minNodeBytes)
        return false;

    for (int i = 0; i < numChildren; ++i)
    {
        juce::ValueTree child;
        if (! readNode (in, depth + 1, &tree, child))
            return false;
    }
    return true;
}

bool BoundedValueTreeReader::readVar (Input& in, int holderDepth, juce::var& value)
{
    int numBytes = 0;
    if (! readCount (in, numBytes) || (size_t) numBytes > in.left())
        return false;

    if (numBytes == 0)
    {
        value = juce::var();
        return true;
    }

    const uint8_t marker = *in.at++;
    const auto* content = in.at;
    const auto contentSize = (size_t) numBytes - 1;
    in.at += contentSize;   // within the data: numBytes was checked against it above

    switch (marker)
    {
        case markerInt32:
            if (numBytes != int32VarBytes)
                return false;
            value = (int) (uint32_t) littleEndian (content, 4);
            return true;

        case markerInt64:
            if (numBytes != eightByteVarBytes)
                return false;
            value = (juce::int64) littleEndian (content, 8);
            return true;

        case markerDouble:
        {
            if (numBytes != eightByteVarBytes)
                return false;
            const uint64_t bits = littleEndian (content, 8);
            double d;
            std::memcpy (&d, &bits, sizeof (d));
            if (! std::isfinite (d))
                return false;
            value = d;
            return true;
        }

        case markerTrue:
        case markerFalse:
            if (numBytes != markerOnlyVarBytes)
                return false;
            value = (marker == markerTrue);
            return true;

        case markerUndefined:
            if (numBytes != markerOnlyVarBytes)
                return false;
            value = juce::var::undefined();
            return true;

        case markerString:
        {
            // The text, then its NUL as the last byte and the only one.
            const auto* text = reinterpret_cast<const char*> (content);
            if (contentSize == 0 || std::memchr (text, 0, contentSize) != text + contentSize - 1)
                return false;
            const auto textSize = (int) contentSize - 1;
            if (! isStrictUtf8 (content, (size_t) textSize))
                return false;
            value = juce::String::fromUTF8 (text, textSize);
            return true;
        }

        case markerBinary:
            value = juce::MemoryBlock (content, contentSize);
            return true;

        case markerArray:
        {
            if (holderDepth + 1 > in.maxDepth)
                return false;

            // The elements are read from the array's own bytes and must use all of them.
            Input body { content, content + contentSize, in.limits, in.maxDepth, in.nodesLeft };
            int count = 0;
            if (! readCount (body, count) || count > in.limits.maxArrayElements
                || (size_t) count > body.left() / minElementBytes)
                return false;

            juce::Array<juce::var> elements;
            elements.ensureStorageAllocated (count);
            for (int i = 0; i < count; ++i)
            {
                juce::var element;
                if (! readVar (body, holderDepth + 1, element))
                    return false;
                elements.add (std::move (element));
            }
            if (body.at != body.end)
                return false;
            value = std::move (elements);
            return true;
        }

        default:
            return false;
    }
}

bool BoundedValueTreeReader::readCount (Input& in, int& count)
{
    if (in.left() < 1)
        return false;

    const uint8_t sizeByte = *in.at++;
    const int numBytes = sizeByte & 0x7f;
    // A count or size is never negative, and the writer never sets the sign bit of a 0.
    if ((sizeByte & 0x80) != 0 || numBytes > 4 || (size_t) numBytes > in.left())
        return false;

    const uint64_t v = littleEndian (in.at, numBytes);
    in.at += numBytes;
    if (v > (uint64_t) INT_MAX)
        return false;
    count = (int) v;
    return true;
}

bool BoundedValueTreeReader::readText (Input& in, juce::String& text)
{
    const auto* start = reinterpret_cast<const char*> (in.at);
    const auto* nul = static_cast<const char*> (std::memchr (start, 0, in.left()));
    if (nul == nullptr)
        return false;

    const auto size = (int) (nul - start);
    if (! isStrictUtf8 (in.at, (size_t) size))
        return false;

    text = juce::String::fromUTF8 (start, size);
    in.at += size + 1;
    return true;
}
