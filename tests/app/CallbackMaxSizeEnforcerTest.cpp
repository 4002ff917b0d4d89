// The size enforcer between the device and the holder: slices, data continuity, channel clamp
// and devices that report no buffer size. Direct callbacks on a fake device.
#include "StandalonePluginHolder.h"

#include "FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Enforcer = juce::StandalonePluginHolder::CallbackMaxSizeEnforcer;

using FakeDevice = FakeAudioDevice;

/** Records every slice and copies input channel c (plus 1000 * c) to output channel c. */
struct RecordingCallback : juce::AudioIODeviceCallback
{
    struct Slice
    {
        int numIns, numOuts, numSamples;
        const float* firstIn;
        float* firstOut;
    };

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        slices.push_back ({ numIns, numOuts, numSamples, numIns > 0 ? ins[0] : nullptr, numOuts > 0 ? outs[0] : nullptr });
        for (int c = 0; c < numOuts; ++c)
            for (int i = 0; i < numSamples; ++i)
                outs[c][i] = (c < numIns ? ins[c][i] : 0.0f) + 1000.0f * (float) c;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }

    std::vector<Slice> slices;
    int starts = 0, stops = 0;
};

/** Device-side buffers: input channel c holds c * 100000 + sample index. */
struct DeviceBuffers
{
    DeviceBuffers (int inputs, int outputs, int samples)
        : in ((size_t) inputs, std::vector<float> ((size_t) samples)),
          out ((size_t) outputs, std::vector<float> ((size_t) samples, 7.0f))
    {
        for (int c = 0; c < inputs; ++c)
        {
            for (int i = 0; i < samples; ++i)
                in[(size_t) c][(size_t) i] = (float) (c * 100000 + i);
            inPtrs.push_back (in[(size_t) c].data());
        }
        for (auto& o : out)
            outPtrs.push_back (o.data());
    }

    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
};

void runBlock (Enforcer& enforcer, DeviceBuffers& b, int samples)
{
    enforcer.audioDeviceIOCallbackWithContext (b.inPtrs.data(), (int) b.inPtrs.size(),
                                               b.outPtrs.data(), (int) b.outPtrs.size(),
                                               samples, juce::AudioIODeviceCallbackContext {});
}

struct SliceCase
{
    int deviceBufferSize;
    int callSamples;
    std::vector<int> expectedSlices;
};

class CallbackMaxSizeEnforcerSlicing : public ::testing::TestWithParam<SliceCase> {};

TEST_P (CallbackMaxSizeEnforcerSlicing, SlicesAtTheDeviceBufferSizeAndKeepTheDataContinuous)
{
    const auto& c = GetParam();
    RecordingCallback inner;
    Enforcer enforcer (inner);
    FakeDevice device (c.deviceBufferSize, 2, 2);
    enforcer.audioDeviceAboutToStart (&device);
    EXPECT_EQ (inner.starts, 1);

    DeviceBuffers b (2, 2, std::max (1, c.callSamples));
    runBlock (enforcer, b, c.callSamples);

    ASSERT_EQ (inner.slices.size(), c.expectedSlices.size());
    int position = 0;
    for (size_t s = 0; s < inner.slices.size(); ++s)
    {
        const auto& slice = inner.slices[s];
        EXPECT_EQ (slice.numSamples, c.expectedSlices[s]) << "slice " << s;
        EXPECT_EQ (slice.numIns, 2);
        EXPECT_EQ (slice.numOuts, 2);
        // Consecutive sample pointers: each slice starts where the previous one ended.
        EXPECT_EQ (slice.firstIn, b.inPtrs[0] + position) << "slice " << s;
        EXPECT_EQ (slice.firstOut, b.outPtrs[0] + position) << "slice " << s;
        position += slice.numSamples;
    }
    EXPECT_EQ (position, c.callSamples);

    // Every device output sample was written from the matching input sample, once.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < c.callSamples; ++i)
            ASSERT_EQ (b.out[(size_t) ch][(size_t) i], (float) (ch * 100000 + i) + 1000.0f * (float) ch)
                << "channel " << ch << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (, CallbackMaxSizeEnforcerSlicing,
    ::testing::Values (SliceCase { 256, 1024, { 256, 256, 256, 256 } },
                       SliceCase { 256, 300, { 256, 44 } },
                       SliceCase { 256, 256, { 256 } },
                       SliceCase { 256, 100, { 100 } },
                       SliceCase { 256, 0, {} },
                       // No positive buffer size reported: the block passes whole (and the loop ends).
                       SliceCase { 0, 512, { 512 } },
                       SliceCase { -1, 300, { 300 } }));

TEST (CallbackMaxSizeEnforcer, PassesNoMoreChannelsThanCountedAtStartNorThanTheCallHas)
{
    RecordingCallback inner;
    Enforcer enforcer (inner);
    FakeDevice device (64, 2, 2);
    enforcer.audioDeviceAboutToStart (&device);

    // The call has more channels than the device announced: two of each reach the inner callback,
    // and the outputs it does not see are cleared rather than left as the device had them.
    {
        DeviceBuffers b (4, 4, 64);
        runBlock (enforcer, b, 64);
        ASSERT_EQ (inner.slices.size(), 1u);
        EXPECT_EQ (inner.slices[0].numIns, 2);
        EXPECT_EQ (inner.slices[0].numOuts, 2);
        for (int ch = 2; ch < 4; ++ch)
            for (float v : b.out[(size_t) ch])
                ASSERT_EQ (v, 0.0f) << "channel " << ch;
    }

    // Fewer channels than at start: only those are passed (the arrays hold just one pointer each).
    {
        inner.slices.clear();
        DeviceBuffers b (1, 1, 64);
        runBlock (enforcer, b, 64);
        ASSERT_EQ (inner.slices.size(), 1u);
        EXPECT_EQ (inner.slices[0].numIns, 1);
        EXPECT_EQ (inner.slices[0].numOuts, 1);
        EXPECT_EQ (b.out[0][10], 10.0f);
    }

    // No input channels at all.
    {
        inner.slices.clear();
        DeviceBuffers b (0, 2, 64);
        enforcer.audioDeviceIOCallbackWithContext (nullptr, 0, b.outPtrs.data(), 2, 64, juce::AudioIODeviceCallbackContext {});
        ASSERT_EQ (inner.slices.size(), 1u);
        EXPECT_EQ (inner.slices[0].numIns, 0);
        EXPECT_EQ (inner.slices[0].numOuts, 2);
    }
}

TEST (CallbackMaxSizeEnforcer, FollowsTheDeviceShapeOfEachStartAndForwardsStop)
{
    RecordingCallback inner;
    Enforcer enforcer (inner);

    FakeDevice small (128, 1, 1);
    enforcer.audioDeviceAboutToStart (&small);
    EXPECT_EQ (enforcer.getMaxBlockSize(), 128);
    enforcer.audioDeviceStopped();
    EXPECT_EQ (inner.stops, 1);

    // A restart on a bigger device: larger slices, more channels.
    FakeDevice big (512, 4, 6);
    enforcer.audioDeviceAboutToStart (&big);
    EXPECT_EQ (inner.starts, 2);
    DeviceBuffers b (4, 6, 1024);
    runBlock (enforcer, b, 1024);
    ASSERT_EQ (inner.slices.size(), 2u);
    EXPECT_EQ (inner.slices[0].numSamples, 512);
    EXPECT_EQ (inner.slices[0].numIns, 4);
    EXPECT_EQ (inner.slices[0].numOuts, 6);
    EXPECT_EQ (b.out[5][1023], 5000.0f);
}

} // namespace
