// GuardedJackDevice: the framework's JACK device behind a guard that keeps a JACK server's
// shutdown away from the rest of the application and from a device that is being deleted.
//
// When the JACK server stops or dies, libjack calls the framework's shutdown callback on one of
// libjack's own threads. The framework's device then stops its callback from there: the device
// manager, the holder, the player and the engine would see audioDeviceStopped (and the engine
// releaseResources) on a libjack thread while the message thread uses them. The callback also
// keeps running on the device after that, and the device's destructor skips closing its JACK
// client once the callback has cleared it, so a device deleted at that moment (a quit, a device
// change) was used after it was freed: the SIGSEGV of a JACK server stopped together with the
// application.
//
// This device owns the framework's device and is its callback (through a relay that lives as
// long as the framework's device). A stop that arrives on any thread but the message thread is
// only noted in an atomic flag; a timer on the message thread hands it on to this device's own
// callback (the device manager) as audioDeviceStopped followed by audioDeviceError. At
// deletion this device stops and closes the framework's device itself (which takes the
// device off libjack's callbacks while its client still runs); a framework device whose JACK
// client is gone by then (shut down by its server, or never opened) is never deleted: libjack's
// thread may still be inside it, and deleting it would only free memory. It stays, with its
// relay and its device type, until the process ends (reachable from a list, so that no
// destructor runs for it at exit either).
//
// Threads: every member function on the message thread, except the relay's device callbacks:
// the IO callback on the JACK process thread (passes the block on, no allocation, no locks of
// its own), audioDeviceStopped on whichever thread the framework's device stops on.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

class GuardedJackDevice : public juce::AudioIODevice,
                          private juce::Timer
{
public:
    /** Takes over `frameworkDevice` (a device of the framework's JACK type); `frameworkType`
        (its type) is kept alive as long as that device may be. */
    GuardedJackDevice (std::unique_ptr<juce::AudioIODevice> frameworkDevice,
                       std::shared_ptr<juce::AudioIODeviceType> frameworkType);
    ~GuardedJackDevice() override;

    /** The framework's device inside (for its type's device index). */
    juce::AudioIODevice* getFrameworkDevice() const noexcept { return inner.get(); }

    /** True once the JACK server shut this device's client down (seen on the message thread). */
    bool wasShutDownByServer() const noexcept { return shutDownByServer; }

    /** The error text handed to the callback when the JACK server shut the client down. */
    static constexpr const char* serverShutdownMessage = "The JACK server stopped; the application runs without audio";

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

private:
    class Relay;

    void timerCallback() override;

    /** The framework's device started or stopped on the message thread (through the relay). */
    void frameworkDeviceAboutToStart();
    void frameworkDeviceStopped();
    /** Hands a stop noted off the message thread on to the callback, once. */
    void takeStopFromElsewhere();

    std::unique_ptr<juce::AudioIODevice> inner;
    std::unique_ptr<Relay> relay;
    std::shared_ptr<juce::AudioIODeviceType> innerType;

    juce::AudioIODeviceCallback* callback = nullptr;   ///< the device manager's, while started
    bool callbackStarted = false;   ///< audioDeviceAboutToStart reached the callback, no stop since
    bool shutDownByServer = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedJackDevice)
};
