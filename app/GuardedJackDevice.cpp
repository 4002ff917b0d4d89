#include "GuardedJackDevice.h"

#include <mutex>
#include <vector>

using namespace juce;

namespace
{
/** A framework device with its relay and type, on its way out. */
struct FrameworkDeviceParts
{
    std::unique_ptr<AudioIODevice> device;
    std::unique_ptr<AudioIODeviceCallback> relay;
    std::shared_ptr<AudioIODeviceType> type;
};

/** Framework devices that a libjack thread may still be inside: never deleted, and reachable
    from here until the process ends (no destructor runs for them at exit either). */
std::vector<std::unique_ptr<FrameworkDeviceParts>>& keptFrameworkDevices()
{
    static auto* kept = new std::vector<std::unique_ptr<FrameworkDeviceParts>>();
    return *kept;
}
std::mutex keptFrameworkDevicesLock;

void keepForever (std::unique_ptr<FrameworkDeviceParts> parts)
{
    const std::lock_guard<std::mutex> hold (keptFrameworkDevicesLock);
    keptFrameworkDevices().push_back (std::move (parts));
}
} // namespace

//==============================================================================
/** The framework device's callback. It lives as long as the framework device does, because a
    libjack thread may call it until then. */
class GuardedJackDevice::Relay : public AudioIODeviceCallback
{
public:
    //==== audio thread (JACK process thread): no allocation, no logging, no waiting ====
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const AudioIODeviceCallbackContext& context) override
    {
        if (auto* target = audioTarget.load (std::memory_order_acquire))
        {
            target->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                      numOutputChannels, numSamples, context);
            return;
        }

        for (int ch = 0; ch < numOutputChannels; ++ch)
            if (outputChannelData[ch] != nullptr)
                FloatVectorOperations::clear (outputChannelData[ch], numSamples);
    }

    //==== the message thread, or a libjack thread when the server shuts the client down ====
    void audioDeviceAboutToStart (AudioIODevice*) override
    {
        // The framework's JACK device starts its callback only where it is asked to (the
        // message thread).
        if (MessageManager::existsAndIsCurrentThread() && owner != nullptr)
            owner->frameworkDeviceAboutToStart();
    }

    void audioDeviceStopped() override
    {
        if (! MessageManager::existsAndIsCurrentThread())
        {
            stoppedElsewhere.store (true);
            return;
        }

        if (owner != nullptr)
            owner->frameworkDeviceStopped();
    }

    void audioDeviceError (const String& message) override
    {
        if (MessageManager::existsAndIsCurrentThread() && owner != nullptr && owner->callback != nullptr)
            owner->callback->audioDeviceError (message);
    }

    GuardedJackDevice* owner = nullptr;   ///< message thread only; null once the owner is gone
    std::atomic<AudioIODeviceCallback*> audioTarget { nullptr };   ///< the owner's callback while started
    std::atomic<bool> stoppedElsewhere { false };   ///< a stop arrived off the message thread
};

//==============================================================================
GuardedJackDevice::GuardedJackDevice (std::unique_ptr<AudioIODevice> frameworkDevice,
                                      std::shared_ptr<AudioIODeviceType> frameworkType)
    : AudioIODevice (frameworkDevice->getName(), frameworkDevice->getTypeName()),
      inner (std::move (frameworkDevice)),
      relay (std::make_unique<Relay>()),
      innerType (std::move (frameworkType))
{
    relay->owner = this;
    startTimer (100);
}

GuardedJackDevice::~GuardedJackDevice()
{
    stopTimer();
    stop();
    relay->owner = nullptr;

    // Closing deactivates the JACK client and takes the framework device off libjack's
    // callbacks, as long as the client is still there. It is a request to the JACK server and
    // can block for as long as the server does not answer (the quit watchdog ends the process
    // then).
    inner->close();

    // A client cleared by the framework's shutdown callback reads as a buffer size of 0.
    const bool clientGone = shutDownByServer || relay->stoppedElsewhere.load() || inner->getCurrentBufferSizeSamples() <= 0;

    if (! clientGone)
    {
        inner = nullptr;   // closes the JACK client, which ends libjack's threads first
        relay = nullptr;
        return;
    }

    // Deliberately never freed; see the header.
    auto parts = std::make_unique<FrameworkDeviceParts>();
    parts->device = std::move (inner);
    parts->relay = std::move (relay);
    parts->type = std::move (innerType);
    keepForever (std::move (parts));
}

//==============================================================================
StringArray GuardedJackDevice::getOutputChannelNames()          { return inner->getOutputChannelNames(); }
StringArray GuardedJackDevice::getInputChannelNames()           { return inner->getInputChannelNames(); }
Array<double> GuardedJackDevice::getAvailableSampleRates()      { return inner->getAvailableSampleRates(); }
Array<int> GuardedJackDevice::getAvailableBufferSizes()         { return inner->getAvailableBufferSizes(); }
int GuardedJackDevice::getDefaultBufferSize()                   { return inner->getDefaultBufferSize(); }
bool GuardedJackDevice::isOpen()                                { return inner->isOpen(); }
bool GuardedJackDevice::isPlaying()                             { return callbackStarted && inner->isPlaying(); }
String GuardedJackDevice::getLastError()                        { return inner->getLastError(); }
int GuardedJackDevice::getCurrentBufferSizeSamples()            { return inner->getCurrentBufferSizeSamples(); }
double GuardedJackDevice::getCurrentSampleRate()                { return inner->getCurrentSampleRate(); }
int GuardedJackDevice::getCurrentBitDepth()                     { return inner->getCurrentBitDepth(); }
BigInteger GuardedJackDevice::getActiveOutputChannels() const   { return inner->getActiveOutputChannels(); }
BigInteger GuardedJackDevice::getActiveInputChannels() const    { return inner->getActiveInputChannels(); }
int GuardedJackDevice::getOutputLatencyInSamples()              { return inner->getOutputLatencyInSamples(); }
int GuardedJackDevice::getInputLatencyInSamples()               { return inner->getInputLatencyInSamples(); }
int GuardedJackDevice::getXRunCount() const noexcept            { return inner->getXRunCount(); }

String GuardedJackDevice::open (const BigInteger& inputChannels, const BigInteger& outputChannels,
                                double sampleRate, int bufferSizeSamples)
{
    const auto error = inner->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples);
    takeStopFromElsewhere();
    return error;
}

void GuardedJackDevice::close()
{
    inner->close();
    takeStopFromElsewhere();
}

void GuardedJackDevice::start (AudioIODeviceCallback* newCallback)
{
    if (newCallback == callback)
        return;

    stop();

    if (newCallback == nullptr)
        return;

    callback = newCallback;
    relay->audioTarget.store (newCallback, std::memory_order_release);
    inner->start (relay.get());   // the framework device calls audioDeviceAboutToStart here
}

void GuardedJackDevice::stop()
{
    inner->stop();   // the framework device calls audioDeviceStopped here if it was running
    takeStopFromElsewhere();
    frameworkDeviceStopped();

    relay->audioTarget.store (nullptr, std::memory_order_release);
    callback = nullptr;
}

//==============================================================================
void GuardedJackDevice::frameworkDeviceAboutToStart()
{
    if (callback == nullptr)
        return;

    if (callbackStarted)
        callback->audioDeviceStopped();

    callback->audioDeviceAboutToStart (this);
    callbackStarted = true;
}

void GuardedJackDevice::frameworkDeviceStopped()
{
    if (callback == nullptr || ! callbackStarted)
        return;

    callbackStarted = false;
    callback->audioDeviceStopped();
}

void GuardedJackDevice::takeStopFromElsewhere()
{
    if (! relay->stoppedElsewhere.exchange (false))
        return;

    // Only the framework's shutdown callback stops the JACK device off the message thread.
    shutDownByServer = true;
    frameworkDeviceStopped();

    if (callback != nullptr)
        callback->audioDeviceError (serverShutdownMessage);
}

void GuardedJackDevice::timerCallback()
{
    takeStopFromElsewhere();
}
