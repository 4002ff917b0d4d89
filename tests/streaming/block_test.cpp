/*
 * Exercises ovo::block from both ends of a transfer. On the sending side assign() takes a whole
 * block of bytes and get_frame() cuts it into frames; on the receiving side set() announces the
 * total size and frame count, and add_frame() fills the block in whatever order frames arrive. A
 * bit mask of missing frames carries the state between these calls: it starts with one bit per
 * frame and reaches 0 when the block is complete. The refusal tests compare the state before and
 * after a rejected call, because a rejected call must leave the block as it was.
 */
#include "block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The step of 7 shares no factor with 256, so the bytes repeat only after 256 positions. A frame
// written at an offset that is wrong by anything but a multiple of 256 therefore changes the
// reassembled bytes.
std::vector<char> pattern(int32_t n)
{
    std::vector<char> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = char((i * 7 + 3) & 0xff);
    return v;
}

// A sent block as the source keeps it, and its frames as they go out.
struct cut_block
{
    ovo::block sent;
    std::vector<std::vector<char>> frames;
};

// Packet size minus 80 is the payload in these tests: 600 gives m = 520, so 1000 bytes need k = 2
// frames of 520 and 480. A failing get_frame() returns 0, which would leave an empty frame here
// and show up in the callers' size or content checks.
cut_block cut(const std::vector<char>& bytes, int32_t packetsize)
{
    cut_block c;
    const int32_t m = ovo::block::frame_bytes_for_packet(packetsize);
    const int32_t k = ovo::block::count_frames(int32_t(bytes.size()), m);
    EXPECT_TRUE(c.sent.assign(1, 48000, 0, bytes.data(), int32_t(bytes.size()), k, m));
    std::vector<char> buffer(4096);
    for (int32_t i = 0; i < k; ++i)
    {
        const int32_t n = c.sent.get_frame(i, buffer.data(), int32_t(buffer.size()));
        c.frames.emplace_back(buffer.begin(), buffer.begin() + n);
    }
    return c;
}

struct CutCase
{
    int32_t totalsize;
    int32_t packetsize;
    std::vector<int32_t> frame_sizes;
    std::vector<int32_t> arrival; // order in which the sink receives the frames
};

class BlockCutting : public testing::TestWithParam<CutCase>
{
};

TEST_P(BlockCutting, CutsAndReassemblesInAnyOrder)
{
    const auto& c = GetParam();
    const auto bytes = pattern(c.totalsize);
    const cut_block sent = cut(bytes, c.packetsize);
    std::vector<int32_t> sizes;
    for (const auto& f : sent.frames)
        sizes.push_back(int32_t(f.size()));
    EXPECT_EQ(sizes, c.frame_sizes);

    ovo::block b;
    // The receiver is told the total size and the number of frames but not the frame size; it has
    // to work that out from the first frame that arrives. The fractional rate checks that it is
    // not cut to an integer.
    ASSERT_TRUE(b.set(17, 48000.5, 3, c.totalsize, int32_t(c.frame_sizes.size())));
    EXPECT_EQ(b.sequence(), 17);
    EXPECT_EQ(b.samplerate(), 48000.5);
    EXPECT_EQ(b.channel(), 3);
    EXPECT_EQ(b.size(), c.totalsize);
    EXPECT_EQ(b.received_frames(), 0);
    for (size_t n = 0; n < c.arrival.size(); ++n)
    {
        EXPECT_FALSE(b.complete());
        const int32_t i = c.arrival[n];
        EXPECT_FALSE(b.has_frame(i));
        ASSERT_TRUE(b.add_frame(i, sent.frames[size_t(i)].data(), int32_t(sent.frames[size_t(i)].size())))
            << "frame " << i;
        EXPECT_TRUE(b.has_frame(i));
        EXPECT_EQ(b.received_frames(), int32_t(n + 1));
    }
    EXPECT_TRUE(b.complete());
    EXPECT_EQ(b.frame_mask(), 0u);
    EXPECT_EQ(std::vector<char>(b.data(), b.data() + b.size()), bytes);
    // A block of one frame has just a last frame, which need not reveal a regular frame size, so
    // framesize() is compared only for two frames or more.
    if (c.frame_sizes.size() > 1)
    {
        EXPECT_EQ(b.framesize(), c.frame_sizes[0]);
    }
}

// The cases that start with the last frame are the hard ones, since its offset depends on a frame
// size not seen yet. For 1000 bytes in 3 frames a last frame of 136 leaves 864, which the two
// others share as 432 each, so the last one belongs at offset 864.
INSTANTIATE_TEST_SUITE_P(
    , BlockCutting,
    testing::Values(CutCase{1000, 600, {520, 480}, {0, 1}},
                    CutCase{1000, 600, {520, 480}, {1, 0}},          // short last frame first
                    CutCase{1000, 512, {432, 432, 136}, {0, 1, 2}},
                    CutCase{1000, 512, {432, 432, 136}, {2, 0, 1}},  // last first
                    CutCase{1000, 512, {432, 432, 136}, {1, 2, 0}},
                    CutCase{1024, 512, {432, 432, 160}, {2, 1, 0}},
                    CutCase{1024, 600, {520, 504}, {1, 0}},
                    CutCase{300, 600, {300}, {0}}));

TEST(Block, SixtyFourFramesFillTheWholeMask)
{
    // 637 bytes make 63 frames of 10 and a last one of 7. The loop below delivers the last first,
    // so the size follows from (637 - 7) / 63 = 10.
    const auto bytes = pattern(64 * 10 - 3);
    const cut_block sent = cut(bytes, 90); // 10-byte frames
    ASSERT_EQ(sent.frames.size(), 64u);
    ovo::block b;
    ASSERT_TRUE(b.set(0, 0, 0, int32_t(bytes.size()), 64));
    // With 64 frames every bit is in use. This count needs its own test because shifting a 64-bit
    // value by 64 is undefined in C++, so a mask built as (1 << n) - 1 would not work here.
    EXPECT_EQ(b.frame_mask(), ~uint64_t(0));
    for (int32_t i = 63; i >= 0; --i)
        ASSERT_TRUE(b.add_frame(i, sent.frames[size_t(i)].data(), int32_t(sent.frames[size_t(i)].size())));
    EXPECT_TRUE(b.complete());
    EXPECT_EQ(std::vector<char>(b.data(), b.data() + b.size()), bytes);
}

TEST(Block, GetFrameReportsErrors)
{
    const auto bytes = pattern(1000);
    ovo::block b;
    ASSERT_TRUE(b.assign(4, 48000, 0, bytes.data(), 1000, 2, 520));
    std::vector<char> out(600);

    EXPECT_EQ(b.get_frame(1, out.data(), 600), 480); // the last frame is the rest
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 480, bytes.begin() + 520));

    struct Case
    {
        int32_t index;
        int32_t size;
        std::string message;
    };
    // The room needed is that of the requested frame, not the regular frame size: frame 1 asks for
    // its own 480 bytes, while frame 0 fails at 519 because it needs 520.
    for (const Case& c : {Case{-1, 600, "frame number -1 out of range!\n"},
                          Case{2, 600, "frame number 2 out of range!\n"},
                          Case{0, 519, "buffer too small! got 519, need 520\n"},
                          Case{1, 100, "buffer too small! got 100, need 480\n"}})
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ(b.get_frame(c.index, out.data(), c.size), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

TEST(Block, EmptyBufferIsReported)
{
    ovo::block b;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(b.complete()); // still answers from the (empty) mask
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "buffer is 0!\n");
    // -1 is the sequence number of a block that was never set or assigned.
    EXPECT_EQ(b.sequence(), -1);
}

struct SetCase
{
    const char* name;
    int32_t totalsize;
    int32_t nframes;
    bool accepted;
};

class BlockSet : public testing::TestWithParam<SetCase>
{
};

TEST_P(BlockSet, RefusesLayoutsThatFramesCannotFill)
{
    const auto& c = GetParam();
    ovo::block b;
    ASSERT_TRUE(b.set(5, 44100, 1, 1000, 2));
    const char frame[520] = {};
    // Frame 0 clears bit 0 and leaves bit 1, so the mask is 2 and the frame size is 520. These are
    // the values a refused set() has to preserve below.
    ASSERT_TRUE(b.add_frame(0, frame, 520));

    EXPECT_EQ(b.set(6, 48000, 2, c.totalsize, c.nframes), c.accepted);
    if (c.accepted)
    {
        EXPECT_EQ(b.size(), c.totalsize);
        EXPECT_EQ(b.missing_frames(), c.nframes);
        EXPECT_EQ(b.framesize(), 0);
    }
    else
    {
        EXPECT_EQ(b.sequence(), 5);
        EXPECT_EQ(b.samplerate(), 44100);
        EXPECT_EQ(b.size(), 1000);
        EXPECT_EQ(b.nframes(), 2);
        EXPECT_EQ(b.framesize(), 520);
        EXPECT_EQ(b.frame_mask(), 2u);
    }
}

// A layout must give each frame at least one byte and at most 4016, with 1 to 64 frames. So 3
// bytes cannot fill 4 frames, and 2 * 4016 + 1 = 8033 bytes do not fit into 2.
INSTANTIATE_TEST_SUITE_P(
    , BlockSet,
    testing::Values(SetCase{"nframes0", 1000, 0, false},
                    SetCase{"nframes65", 1000, 65, false},
                    SetCase{"nframesNegative", 1000, -1, false},
                    SetCase{"totalsize0", 0, 1, false},
                    SetCase{"totalsizeNegative", -1, 1, false},
                    SetCase{"totalsizeAboveMax", 64 * 4016 + 1, 64, false},
                    SetCase{"totalsizeHuge", INT32_MAX, 64, false},
                    SetCase{"fewerBytesThanFrames", 3, 4, false},
                    SetCase{"framesWouldExceed4016", 2 * 4016 + 1, 2, false},
                    SetCase{"oneByteOneFrame", 1, 1, true},
                    SetCase{"largestBlock", 64 * 4016, 64, true},
                    SetCase{"sixtyFourFrames", 64, 64, true}),
    [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

struct FrameCase
{
    const char* name;
    int32_t totalsize;
    int32_t nframes;
    std::vector<std::pair<int32_t, int32_t>> before; // accepted frames (index, size)
    int32_t index;
    int32_t size;
};

class BlockAddFrame : public testing::TestWithParam<FrameCase>
{
};

TEST_P(BlockAddFrame, RefusesHostileFramesAndChangesNothing)
{
    const auto& c = GetParam();
    // Accepted frames carry ones and the refused frame twos, so a refused frame that was copied
    // even in part would alter the snapshot taken below.
    const std::vector<char> ones(8192, 1);
    const std::vector<char> twos(8192, 2);
    ovo::block b;
    ASSERT_TRUE(b.set(9, 48000, 0, c.totalsize, c.nframes));
    for (const auto& f : c.before)
        ASSERT_TRUE(b.add_frame(f.first, ones.data(), f.second));
    const uint64_t mask = b.frame_mask();
    const int32_t framesize = b.framesize();
    const std::vector<char> bytes(b.data(), b.data() + b.size());

    EXPECT_FALSE(b.add_frame(c.index, twos.data(), c.size));
    EXPECT_EQ(b.frame_mask(), mask);
    EXPECT_EQ(b.framesize(), framesize);
    EXPECT_EQ(std::vector<char>(b.data(), b.data() + b.size()), bytes);
}

// Sizes are checked against the whole layout. Two non-last frames of 600 would need 1200 of 1000
// bytes; after frames of 520 the last must be 480, not 470; after 432 it must be 1000 - 864 = 136,
// not 137. If a last frame of 135 comes first, the remaining 865 bytes cannot be split evenly
// between two frames.
INSTANTIATE_TEST_SUITE_P(
    , BlockAddFrame,
    testing::Values(
        FrameCase{"indexNegative", 1000, 2, {}, -1, 520},
        FrameCase{"indexIsNframes", 1000, 2, {}, 2, 480},
        FrameCase{"indexHuge", 1000, 2, {}, INT32_MAX, 480},
        FrameCase{"sizeZero", 1000, 2, {}, 0, 0},
        FrameCase{"sizeNegative", 1000, 2, {}, 0, -5},
        FrameCase{"oversizeFrame", 8000, 2, {}, 0, 4017},
        FrameCase{"nonLastEndsPastBlock", 1000, 2, {}, 0, 1001},
        FrameCase{"nonLastLeavesNothingForLast", 1000, 2, {}, 0, 1000},
        FrameCase{"nonLastTimesOthersExceedsTotal", 1000, 3, {}, 0, 600},
        FrameCase{"nonLastDiffersFromFrameSize", 1000, 3, {{0, 432}}, 1, 400},
        FrameCase{"nonLastDiffersFromSizeFixedByLast", 1000, 2, {{1, 480}}, 0, 500},
        FrameCase{"lastBiggerThanBlock", 100, 1, {}, 0, 101},
        FrameCase{"singleFrameShorterThanBlock", 100, 1, {}, 0, 50},
        FrameCase{"lastInconsistentWithFrameSize", 1000, 2, {{0, 520}}, 1, 470},
        FrameCase{"lastNotTheRest", 1000, 3, {{0, 432}}, 2, 137},
        FrameCase{"lastFirstRestNotEven", 1000, 3, {}, 2, 135}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST(Block, NullFrameDataIsRefused)
{
    ovo::block b;
    ASSERT_TRUE(b.set(0, 0, 0, 10, 1));
    // The size matches the single 10-byte frame exactly, so the null pointer is the one reason
    // left to refuse it.
    EXPECT_FALSE(b.add_frame(0, nullptr, 10));
    EXPECT_FALSE(b.has_frame(0));
}

TEST(Block, AssignRefusesFramesOutsideTheBytes)
{
    const auto bytes = pattern(1000);
    struct Case
    {
        int32_t size, nframes, framesize;
    };
    for (const Case c : {Case{1000, 2, 400},  // 2 x 400 < 1000: last frame would be 600
                         Case{1000, 3, 500},  // 2 x 500 = 1000: last frame empty
                         Case{1000, 0, 520}, Case{1000, 65, 16}, Case{1000, 2, 0}, Case{0, 1, 520}})
    {
        ovo::block b;
        EXPECT_FALSE(b.assign(1, 0, 0, bytes.data(), c.size, c.nframes, c.framesize))
            << c.size << " " << c.nframes << " " << c.framesize;
        // The refused call asked for sequence 1; still reading -1 shows that nothing of it was
        // recorded.
        EXPECT_EQ(b.sequence(), -1);
    }
}

} // namespace
