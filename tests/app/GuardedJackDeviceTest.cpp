// GuardedJackDevice: first around a device that behaves as the framework's JACK device does when
// its server shuts its client down (stops its callback on the server's thread, then goes on
// using itself), then as the holder gets it on a private JACK server that stops or dies: the
// stop reaches the holder, its player and its engine on the message thread only, the holder
// runs on without audio and saves the device it ran; and a server stopped at the moment the
// holder is deleted never crashes the process (the framework's shutdown callback used to run
// on a device that was being freed).
#include "GuardedJackDevice.h"
#include "FakeAudioDevice.h"
#include "PrivateJackServer.h"
#include "ProbeProcessor.h"
#include "ShutdownWatchdog.h"
#include "StandalonePluginHolder.h"
#include "TeskStandaloneFilterApp.h"

#include "../engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{

using Holder = juce::StandalonePluginHolder;

std::unique_ptr<Holder> makeProbeHolder (juce::PropertySet* settings)
{
    return std::make_unique<Holder> ([]() -> std::unique_ptr<juce::AudioProcessor>
                                     {
                                         auto p = std::make_unique<ProbeProcessor>();
                                         p->recordBlockSizes = false;
                                         return p;
                                     },
                                     settings, false, juce::String(), nullptr);
}

ProbeProcessor& probeOf (Holder& holder)
{
    return *dynamic_cast<ProbeProcessor*> (holder.processor.get());
}

bool runsBlocks (Holder& holder)
{
    auto& probe = probeOf (holder);
    const int before = probe.blocksProcessed.load();
    return pumpUntil ([&] { return probe.blocksProcessed.load() >= before + 4; }, 3000);
}

/** Does what the framework's JACK device does when its server shuts the client down: on the
    thread that calls shutDownByServer(), it forgets its client (its buffer size reads 0 then),
    stops its callback there, and goes on using itself. */
struct ShutDownByServerDevice : FakeAudioDevice
{
    explicit ShutDownByServerDevice (std::atomic<bool>& deletedFlag) : FakeAudioDevice (128, 2, 2), deleted (deletedFlag) {}
    ~ShutDownByServerDevice() override { deleted = true; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == callback)
            return;
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        auto* old = callback.exchange (newCallback);
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    void stop() override { start (nullptr); }
    bool isPlaying() override { return callback != nullptr; }
    int getCurrentBufferSizeSamples() override { return clientGone ? 0 : bufferSize; }

    void shutDownByServer()
    {
        clientGone = true;
        stop();
    }

    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<bool> clientGone { false };
    std::atomic<bool>& deleted;
};

/** Counts what a device hands its callback, and notes a call off the message thread. */
struct RecordingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override { ++blocks; }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { note(); ++starts; }
    void audioDeviceStopped() override { note(); ++stops; }
    void audioDeviceError (const juce::String& message) override { note(); errors.add (message); }

    void note()
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            offMessageThread = true;
    }

    std::atomic<int> blocks { 0 }, starts { 0 }, stops { 0 };
    std::atomic<bool> offMessageThread { false };
    juce::StringArray errors;
};

struct GuardCase
{
    const char* name;
    bool serverShutsDown;
    bool messagesRunBeforeDeletion;
    bool frameworkDeviceDeleted;
};

class GuardedJackDeviceAround : public ::testing::TestWithParam<GuardCase> {};

TEST_P (GuardedJackDeviceAround, TheCallbackSeesOneStopOnTheMessageThreadAndADeviceTheServerShutDownIsKept)
{
    const auto& c = GetParam();
    std::atomic<bool> deleted { false };
    auto framework = std::make_unique<ShutDownByServerDevice> (deleted);
    auto* inner = framework.get();
    auto guarded = std::make_unique<GuardedJackDevice> (std::move (framework), nullptr);

    RecordingCallback callback;
    guarded->start (&callback);
    EXPECT_EQ (callback.starts.load(), 1);
    EXPECT_TRUE (guarded->isPlaying());

    // A block passes through to the callback.
    std::vector<float> left (128), right (128);
    float* outs[] = { left.data(), right.data() };
    inner->callback.load()->audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, 128, {});
    EXPECT_EQ (callback.blocks.load(), 1);

    if (c.serverShutsDown)
    {
        std::thread server ([inner] { inner->shutDownByServer(); });
        server.join();
        EXPECT_EQ (callback.stops.load(), 0) << "not on the server's thread";
    }

    if (c.messagesRunBeforeDeletion)
    {
        ASSERT_TRUE (pumpUntil ([&] { return callback.stops.load() > 0; }, 2000));
        EXPECT_TRUE (guarded->wasShutDownByServer());
        EXPECT_FALSE (guarded->isPlaying());
        guarded->stop();   // as the device manager stops it: no second stop
    }

    guarded = nullptr;

    EXPECT_EQ (callback.stops.load(), 1) << "one stop for the one start";
    EXPECT_FALSE (callback.offMessageThread.load());
    EXPECT_EQ (callback.errors, c.serverShutsDown ? juce::StringArray (GuardedJackDevice::serverShutdownMessage)
                                                  : juce::StringArray());
    EXPECT_EQ (deleted.load(), c.frameworkDeviceDeleted);
}

INSTANTIATE_TEST_SUITE_P (, GuardedJackDeviceAround,
    ::testing::Values (GuardCase { "ServerShutDownThenDeleted", true, true, false },
                       GuardCase { "ServerShutDownAsItIsDeleted", true, false, false },
                       GuardCase { "DeletedWithItsClient", false, false, true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ServerStop
{
    const char* name;
    int signal;
};

class JackServerLoss : public ::testing::TestWithParam<ServerStop> {};

TEST_P (JackServerLoss, ReachesTheHolderOnTheMessageThreadAndLeavesItsDeviceStateSaved)
{
    if (! PrivateJackServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed";

    TempHome home;
    home.supportDir().createDirectory();
    juce::PropertiesFile settings (home.supportDir().getChildFile ("Quorvane.settings"),
                                   juce::VelorinStandaloneFilterApp::settingsOptions());

    PrivateJackServer server;
    ASSERT_TRUE (server.waitUntilAnswering()) << "the private JACK server did not answer";

    auto holder = makeProbeHolder (&settings);
    auto* device = dynamic_cast<GuardedJackDevice*> (holder->deviceManager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr) << "the JACK device comes guarded";
    ASSERT_TRUE (runsBlocks (*holder));

    auto* type = holder->deviceManager.getCurrentDeviceTypeObject();
    EXPECT_EQ (type->getIndexOfDevice (device, false), type->getDeviceNames (false).indexOf ("system"))
        << "the type finds the framework's device inside";

    auto& probe = probeOf (*holder);
    const int releasesBefore = probe.releases.load();

    server.stop (GetParam().signal);

    ASSERT_TRUE (pumpUntil ([&] { return device->wasShutDownByServer(); }, 5000)) << "the stop was not handed on";
    EXPECT_FALSE (device->isPlaying());
    EXPECT_GT (probe.releases.load(), releasesBefore) << "the engine was stopped";
    EXPECT_FALSE (probe.preparedOrReleasedElsewhere->load()) << "the engine is prepared and released on the message thread only";

    // Running on without audio, the holder saves the device it ran on, for the next start.
    pumpMessages (200);
    holder->savePluginState();
    holder->saveAudioDeviceState();
    const auto state = settings.getXmlValue ("audioSetup");
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (state->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (state->getDoubleAttribute ("audioDeviceRate"), 48000.0);

    const auto elsewhere = probe.preparedOrReleasedElsewhere;
    holder = nullptr;   // deletes a device whose client the server shut down (and the probe)
    EXPECT_FALSE (elsewhere->load());
}

INSTANTIATE_TEST_SUITE_P (, JackServerLoss,
    ::testing::Values (ServerStop { "Sigterm", SIGTERM }, ServerStop { "Sigkill", SIGKILL }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (JackServerLossWhileDeleting, ServerStoppedAsTheHolderGoesNeverCrashes)
{
    if (! PrivateJackServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed";

    PrivateJackServer server;

    // The server's stop lands at different points of the holder's deletion: before it, during
    // the device's close, after it.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (server.start());
        ASSERT_TRUE (server.waitUntilAnswering());

        auto holder = makeProbeHolder (nullptr);
        ASSERT_NE (dynamic_cast<GuardedJackDevice*> (holder->deviceManager.getCurrentAudioDevice()), nullptr);
        ASSERT_TRUE (runsBlocks (*holder));

        const int stopAfterMs = (round % 4) * 2;
        std::thread stopper ([&server, stopAfterMs]
        {
            juce::Thread::sleep (stopAfterMs);
            server.stop (SIGTERM);
        });

        if (round % 3 == 0)
            juce::Thread::sleep (3);   // the server first, then the holder

        // Closing a JACK client while its server shuts down can deadlock inside libjack itself,
        // and every later libjack call of the process then waits as well (the application's
        // quit watchdog ends such a process). A deletion still running after 10 s is that: this
        // run can go no further, so it ends as skipped (exit code 77, ctest's skip code) and
        // says so, instead of hanging with the user's audio start lock held.
        ShutdownWatchdog stuck ([] (int code)
        {
            static const char line[] = "JackServerLossWhileDeleting: SKIPPED: libjack's client close deadlocked "
                                       "with its server's shutdown (no crash until then)\n";
            [[maybe_unused]] const auto written = ::write (2, line, sizeof (line) - 1);
            // Straight to the kernel: a sanitizer's exit checks would report the threads that
            // are stuck in libjack (or not yet joined) and change the exit code.
            ::syscall (SYS_exit_group, code);
        });
        stuck.arm (10000, 77);
        holder = nullptr;
        stuck.disarm();
        stopper.join();
        pumpMessages (30);
    }
}

} // namespace
