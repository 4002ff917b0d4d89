// The standalone holder on a real settings file in a temporary home: engine state and device
// state round trips, the fallbacks of the engine state, the options, the input mute on the
// device path, and the holder without settings. No sound card: the device manager opens
// nothing, and the device path is driven through the size enforcer with a fake device.
#include "StandalonePluginHolder.h"

#include "FakeAudioDevice.h"
#include "PrivateJackServer.h"
#include "ProbeProcessor.h"
#include "TeskStandaloneFilterApp.h"

#include "../engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace
{

using Holder = juce::StandalonePluginHolder;
using P = VelorinAudioProcessor;

using FakeDevice = FakeAudioDevice;

/** The application's settings file, as the application object sets it up, in the temporary
    home's support folder. */
std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& file)
{
    return std::make_unique<juce::PropertiesFile> (file, juce::VelorinStandaloneFilterApp::settingsOptions());
}

class StandalonePluginHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.supportDir().createDirectory();
        settingsFile = home.supportDir().getChildFile ("Quorvane.settings");
        settings = openSettings (settingsFile);
    }

    Holder::EngineFactory engineFactory()
    {
        const auto dir = home.supportDir();
        return [dir]() -> std::unique_ptr<juce::AudioProcessor> { return makeEngine (Deliverable::application, dir); };
    }

    std::unique_ptr<Holder> makeHolder (juce::PropertySet* props)
    {
        const auto setup = Holder::preferredApplicationSetup();
        return std::make_unique<Holder> (engineFactory(), props, false, juce::String(), &setup);
    }

    std::unique_ptr<Holder> makeProbeHolder (juce::PropertySet* props, ProbeProcessor*& probe)
    {
        auto holder = std::make_unique<Holder> ([]() -> std::unique_ptr<juce::AudioProcessor> { return std::make_unique<ProbeProcessor>(); },
                                                props);
        probe = dynamic_cast<ProbeProcessor*> (holder->processor.get());
        return holder;
    }

    /** The settings as the next start reads them: flushed and read back from the file. */
    void reopenSettings()
    {
        EXPECT_TRUE (settings->saveIfNeeded());
        settings = openSettings (settingsFile);
    }

    static P& engine (Holder& h) { return *dynamic_cast<P*> (h.processor.get()); }

    static juce::String binaryStateBase64 (P& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block.toBase64Encoding();
    }

    TempHome home;
    juce::File settingsFile;
    std::unique_ptr<juce::PropertiesFile> settings;
};

//==============================================================================
TEST_F (StandalonePluginHolderTest, BuildsTheEngineAsStandaloneAtTheApplicationRateAndBlockSize)
{
    auto holder = makeHolder (settings.get());
    ASSERT_NE (holder->processor, nullptr);
    auto& p = engine (*holder);

    EXPECT_EQ (p.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (juce::PluginHostType::jucePlugInClientCurrentWrapperType, juce::AudioProcessor::wrapperType_Undefined)
        << "the reported wrapper type is back to what it was once the engine is built";
    EXPECT_EQ (p.getSampleRate(), 48000.0);
    EXPECT_EQ (p.getBlockSize(), 256);
    for (int i = 1; i < p.getBusCount (true); ++i)
        EXPECT_FALSE (p.getBus (true, i)->isEnabled()) << "input bus " << i;
    for (int i = 1; i < p.getBusCount (false); ++i)
        EXPECT_FALSE (p.getBus (false, i)->isEnabled()) << "output bus " << i;
    EXPECT_EQ (holder->getNumInputChannels(), 2);
    EXPECT_EQ (holder->getNumOutputChannels(), 2);
    EXPECT_EQ (holder->player.getCurrentProcessor(), holder->processor.get()) << "the engine runs on the player";

    // A new engine (reset to default state): the old one is replaced, the player let go of it.
    holder->player.setProcessor (nullptr);
    holder->deletePlugin();
    EXPECT_EQ (holder->processor, nullptr);
    holder->createPlugin();
    ASSERT_NE (holder->processor, nullptr);
    EXPECT_EQ (holder->processor->getSampleRate(), 48000.0);
}

TEST_F (StandalonePluginHolderTest, ChannelCountsAndSettingsDialogLimits)
{
    auto holder = makeHolder (nullptr);
    auto limits = holder->getAudioSettingsChannelLimits();
    // Stereo main buses that also take one channel.
    EXPECT_EQ (limits.minInputs, 1);
    EXPECT_EQ (limits.maxInputs, 2);
    EXPECT_EQ (limits.minOutputs, 1);
    EXPECT_EQ (limits.maxOutputs, 2);

    // A fixed configuration gives the counts and widens the limits.
    holder->channelConfiguration.add ({ 4, 6 });
    EXPECT_EQ (holder->getNumInputChannels(), 4);
    EXPECT_EQ (holder->getNumOutputChannels(), 6);
    limits = holder->getAudioSettingsChannelLimits();
    EXPECT_EQ (limits.minInputs, 1);
    EXPECT_EQ (limits.maxInputs, 4);
    EXPECT_EQ (limits.minOutputs, 1);
    EXPECT_EQ (limits.maxOutputs, 6);
}

TEST_F (StandalonePluginHolderTest, SettingsDialogContentShowsTheMuteToggleOnlyForAFeedbackLoop)
{
    auto holder = makeHolder (nullptr);
    {
        Holder::SettingsComponent content (*holder, holder->deviceManager, 1, 2, 1, 2);
        content.setSize (500, 550);
        EXPECT_FALSE (content.hasMuteToggle());
        // The selector is placed over the whole content (it then trims its own height to its rows).
        const auto selector = content.getDeviceSelector().getBounds();
        EXPECT_EQ (selector.getPosition(), juce::Point<int> (0, 0));
        EXPECT_EQ (selector.getWidth(), 500);
        EXPECT_LE (selector.getHeight(), 550);
    }

    holder->potentialFeedbackLoop = true;
    Holder::SettingsComponent content (*holder, holder->deviceManager, 1, 2, 1, 2);
    content.setSize (500, 550);
    ASSERT_TRUE (content.hasMuteToggle());
    const int h = content.getDeviceSelector().getItemHeight();
    juce::ToggleButton* toggle = nullptr;
    for (auto* child : content.getChildren())
        if (auto* t = dynamic_cast<juce::ToggleButton*> (child); t != nullptr && t->getButtonText() == "Mute audio input")
            toggle = t;
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getBounds(), juce::Rectangle<int> (175, h / 2, 300, h));
    const auto selector = content.getDeviceSelector().getBounds();
    EXPECT_EQ (selector.getPosition(), juce::Point<int> (0, h + h / 2));
    EXPECT_EQ (selector.getWidth(), 500);
    EXPECT_LE (selector.getBottom(), 550);

    // The toggle is the holder's mute option.
    toggle->triggerClick();
    pumpMessages (50);
    EXPECT_TRUE ((bool) holder->shouldMuteInput.getValue());
}

//==============================================================================
TEST_F (StandalonePluginHolderTest, EngineStateRoundTripsThroughTheSettingsFileAsXml)
{
    settings->setValue ("filterState", "c3RhbGU=");   // an older binary form, to be removed
    {
        auto holder = makeHolder (settings.get());
        auto& p = engine (*holder);
        setParam (p, P::paramMetTempo, 133.0f);
        p.setInputGroupCount (2);
        p.setInputGroupName (1, "Guitar");
        holder->savePluginState();

        EXPECT_NE (settings->getXmlValue ("filterStateXML"), nullptr) << "stored as an XML element";
        EXPECT_FALSE (settings->containsKey ("filterState"));
    }
    reopenSettings();
    EXPECT_NE (settings->getXmlValue ("filterStateXML"), nullptr);

    auto holder = makeHolder (settings.get());
    auto& p = engine (*holder);
    EXPECT_FLOAT_EQ (paramValue (p, P::paramMetTempo), 133.0f);
    EXPECT_EQ (p.getInputGroupCount(), 2);
    EXPECT_EQ (p.getInputGroupName (1), "Guitar");
}

struct Base64Case
{
    const char* name;
    bool writeEmptyXmlKey;
};

class StandalonePluginHolderBase64 : public StandalonePluginHolderTest,
                                     public ::testing::WithParamInterface<Base64Case> {};

TEST_P (StandalonePluginHolderBase64, RestoresTheBinaryFormWhenThereIsNoXmlText)
{
    auto source = makeEngine (Deliverable::application, home.supportDir());
    setParam (*source, P::paramMetTempo, 97.0f);
    settings->setValue ("filterState", binaryStateBase64 (*source));
    if (GetParam().writeEmptyXmlKey)
        settings->setValue ("filterStateXML", juce::String());
    source.reset();

    auto holder = makeHolder (settings.get());
    EXPECT_FLOAT_EQ (paramValue (engine (*holder), P::paramMetTempo), 97.0f);
}

INSTANTIATE_TEST_SUITE_P (, StandalonePluginHolderBase64,
    ::testing::Values (Base64Case { "XmlKeyAbsent", false }, Base64Case { "XmlKeyEmpty", true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StandalonePluginHolderTest, UnreadableXmlKeepsTheDefaultsAndIgnoresTheBinaryForm)
{
    auto fresh = makeEngine (Deliverable::application, home.supportDir());
    const float defaultTempo = paramValue (*fresh, P::paramMetTempo);
    setParam (*fresh, P::paramMetTempo, 97.0f);
    settings->setValue ("filterState", binaryStateBase64 (*fresh));
    fresh.reset();

    for (const char* bad : { "<ValueTree", "not xml at all", "<a><b></a>" })
    {
        settings->setValue ("filterStateXML", juce::String (bad));
        auto holder = makeHolder (settings.get());
        EXPECT_FLOAT_EQ (paramValue (engine (*holder), P::paramMetTempo), defaultTempo) << bad;
    }
}

TEST_F (StandalonePluginHolderTest, BadBase64RestoresNothing)
{
    auto fresh = makeEngine (Deliverable::application, home.supportDir());
    const float defaultTempo = paramValue (*fresh, P::paramMetTempo);
    fresh.reset();

    for (const char* bad : { "%%%not base64%%%", "", "AAAA" })
    {
        settings->setValue ("filterState", juce::String (bad));
        auto holder = makeHolder (settings.get());
        EXPECT_FLOAT_EQ (paramValue (engine (*holder), P::paramMetTempo), defaultTempo) << bad;
    }
}

TEST_F (StandalonePluginHolderTest, OtherProcessorsAreStoredAsBase64)
{
    ProbeProcessor* probe = nullptr;
    auto holder = makeProbeHolder (settings.get(), probe);
    holder->savePluginState();
    juce::MemoryBlock stored;
    ASSERT_TRUE (stored.fromBase64Encoding (settings->getValue ("filterState")));
    EXPECT_EQ (stored.toString(), "probe");
}

//==============================================================================
struct RateCase
{
    const char* name;
    bool overrideSampleRate;
    bool rateKept;
};

class StandalonePluginHolderSampleRate : public StandalonePluginHolderTest,
                                         public ::testing::WithParamInterface<RateCase> {};

TEST_P (StandalonePluginHolderSampleRate, OverrideOffDropsTheSavedAndPreferredRate)
{
    const auto& c = GetParam();

    // The helper that prepares what the device manager is asked for.
    {
        juce::XmlElement saved ("DEVICESETUP");
        saved.setAttribute ("audioDeviceRate", 44100.0);
        saved.setAttribute ("audioDeviceBufferSize", 64);
        auto working = Holder::preferredApplicationSetup();
        Holder::applySampleRateOverride (c.overrideSampleRate, &saved, &working);
        EXPECT_EQ (saved.hasAttribute ("audioDeviceRate"), c.rateKept);
        EXPECT_EQ (saved.getIntAttribute ("audioDeviceBufferSize"), 64);
        EXPECT_EQ (working.sampleRate, c.rateKept ? 48000.0 : 0.0);
        EXPECT_EQ (working.bufferSize, 128);
        Holder::applySampleRateOverride (c.overrideSampleRate, nullptr, nullptr);   // either may be missing
    }

    // Through a start: the saved device state that the device manager keeps (and the holder
    // writes back) has lost its rate when the override is off.
    juce::XmlElement saved ("DEVICESETUP");
    saved.setAttribute ("deviceType", "ALSA");
    saved.setAttribute ("audioOutputDeviceName", "no such device");
    saved.setAttribute ("audioDeviceRate", 44100.0);
    settings->setValue ("audioSetup", &saved);
    settings->setValue ("shouldOverrideSampleRate", c.overrideSampleRate);

    auto holder = makeHolder (settings.get());
    EXPECT_EQ ((bool) holder->shouldOverrideSampleRate.getValue(), c.overrideSampleRate);
    holder->saveAudioDeviceState();
    auto written = settings->getXmlValue ("audioSetup");
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->hasAttribute ("audioDeviceRate"), c.rateKept);
    EXPECT_EQ (written->getStringAttribute ("audioOutputDeviceName"), "no such device");
}

INSTANTIATE_TEST_SUITE_P (, StandalonePluginHolderSampleRate,
    ::testing::Values (RateCase { "OverrideOn", true, true }, RateCase { "OverrideOff", false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (StandalonePluginHolderTest, DeviceStateAndOptionsRoundTrip)
{
    {
        auto holder = makeHolder (settings.get());
        EXPECT_TRUE ((bool) holder->shouldOverrideSampleRate.getValue());
        EXPECT_TRUE ((bool) holder->shouldCheckForNewVersion.getValue());
        EXPECT_FALSE ((bool) holder->allowBluetoothInput.getValue());

        holder->shouldOverrideSampleRate = false;
        holder->shouldCheckForNewVersion = false;
        holder->allowBluetoothInput = true;
        holder->recentSetupFiles = { "/home/u/b.qvn", "/home/u/a & c/<x>.qvn", "/z.qvn" };
        holder->lastRecentsSetupFolder = "/home/u/setups";
        holder->saveAudioDeviceState();

        // No device opened and none chosen: an empty value, so the next start uses the preferred setup.
        EXPECT_TRUE (settings->containsKey ("audioSetup"));
        EXPECT_EQ (settings->getXmlValue ("audioSetup"), nullptr);

        auto list = settings->getXmlValue ("recentSetupFiles");
        ASSERT_NE (list, nullptr);
        EXPECT_TRUE (list->hasTagName ("PATHLIST"));
        ASSERT_EQ (list->getNumChildElements(), 3);
        for (auto* child : list->getChildIterator())
            EXPECT_TRUE (child->hasTagName ("PATH"));
        EXPECT_EQ (list->getChildElement (1)->getAllSubText(), "/home/u/a & c/<x>.qvn");
        EXPECT_FALSE (settings->containsKey ("shouldMuteInput")) << "never written";
    }
    // The holder's destruction saves the device state again; then the next start reads it all.
    reopenSettings();
    EXPECT_FALSE (settings->containsKey ("shouldMuteInput"));

    auto holder = makeHolder (settings.get());
    EXPECT_FALSE ((bool) holder->shouldOverrideSampleRate.getValue());
    EXPECT_FALSE ((bool) holder->shouldCheckForNewVersion.getValue());
    EXPECT_TRUE ((bool) holder->allowBluetoothInput.getValue());
    EXPECT_EQ (holder->recentSetupFiles, juce::StringArray ({ "/home/u/b.qvn", "/home/u/a & c/<x>.qvn", "/z.qvn" }));
    EXPECT_EQ (holder->lastRecentsSetupFolder, "/home/u/setups");

    // An empty list is written as an empty PATHLIST and read back as empty.
    holder->recentSetupFiles.clear();
    holder->saveAudioDeviceState();
    auto list = settings->getXmlValue ("recentSetupFiles");
    ASSERT_NE (list, nullptr);
    EXPECT_TRUE (list->hasTagName ("PATHLIST"));
    EXPECT_EQ (list->getNumChildElements(), 0);
}

/** A fake device of the type below. */
struct FakeCardDevice : FakeDevice
{
    FakeCardDevice() : FakeDevice (256, 2, 2) { typeName = "Fake"; }
};

/** A device type of one card, whose devices are fake ones. */
struct FakeDeviceType : juce::AudioIODeviceType
{
    FakeDeviceType() : AudioIODeviceType ("Fake") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "fake card" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new FakeCardDevice(); }
};

TEST_F (StandalonePluginHolderTest, SavesTheDeviceItRunsWhenNoneWasChosenAndTheChosenStateOtherwise)
{
    auto holder = makeHolder (settings.get());
    auto& manager = holder->deviceManager;
    manager.addAudioDeviceType (std::make_unique<FakeDeviceType>());
    manager.setCurrentAudioDeviceType ("Fake", false);   // opened, not chosen
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (manager.createStateXml(), nullptr) << "the framework keeps no state for a device nobody chose";

    holder->saveAudioDeviceState();
    const auto saved = settings->getXmlValue ("audioSetup");
    ASSERT_NE (saved, nullptr) << "the device that runs, not an empty value";
    EXPECT_TRUE (saved->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "Fake");
    EXPECT_EQ (saved->getStringAttribute ("audioOutputDeviceName"), "fake card");
    EXPECT_EQ (saved->getStringAttribute ("audioInputDeviceName"), "fake card");
    EXPECT_EQ (saved->getDoubleAttribute ("audioDeviceRate"), 48000.0);
    EXPECT_FALSE (saved->hasAttribute ("audioDeviceBufferSize")) << "the device's default size";
    EXPECT_FALSE (saved->hasAttribute ("audioDeviceOutChans")) << "the default channels";

    // A setup made explicitly (as in the settings dialog): the framework's own state, as it is.
    auto setup = manager.getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setBit (1);
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    holder->saveAudioDeviceState();
    const auto chosen = settings->getXmlValue ("audioSetup");
    ASSERT_NE (chosen, nullptr);
    EXPECT_TRUE (chosen->isEquivalentTo (manager.createStateXml().get(), false));
    EXPECT_TRUE (chosen->hasAttribute ("audioDeviceOutChans"));
}

TEST_F (StandalonePluginHolderTest, RecentSetupFilesSkipEntriesWithoutTextAndKeepTheOrder)
{
    settings->setValue ("recentSetupFiles",
                        juce::String ("<PATHLIST><PATH>/one.qvn</PATH><PATH/><OTHER>/two.qvn</OTHER>"
                                      "<PATH><X>/nested.qvn</X></PATH><PATH>/three.qvn</PATH></PATHLIST>"));
    auto holder = makeHolder (settings.get());
    EXPECT_EQ (holder->recentSetupFiles, juce::StringArray ({ "/one.qvn", "/two.qvn", "/three.qvn" }));

    // A value that is not XML leaves the list as it was.
    settings->setValue ("recentSetupFiles", juce::String ("/just/a/path"));
    auto second = makeHolder (settings.get());
    EXPECT_TRUE (second->recentSetupFiles.isEmpty());
}

//==============================================================================
struct MuteCase
{
    const char* name;
    bool savedMute;
};

class StandalonePluginHolderMute : public StandalonePluginHolderTest,
                                   public ::testing::WithParamInterface<MuteCase> {};

TEST_P (StandalonePluginHolderMute, SavedMuteFeedsTheEngineSilenceThroughTheDevicePath)
{
    const bool mute = GetParam().savedMute;
    if (mute)
        settings->setValue ("shouldMuteInput", true);

    ProbeProcessor* probe = nullptr;
    auto holder = makeProbeHolder (settings.get(), probe);
    ASSERT_NE (probe, nullptr);
    EXPECT_EQ ((bool) holder->shouldMuteInput.getValue(), mute);

    // The device path as the device manager drives it: device, enforcer, holder, player, engine.
    FakeDevice device (256, 2, 2);
    holder->maxSizeEnforcer.audioDeviceAboutToStart (&device);
    EXPECT_EQ (holder->silentInput.getNumChannels(), 2);
    EXPECT_EQ (holder->silentInput.getNumSamples(), 256);

    std::vector<float> inL (1024, 0.5f), inR (1024, -0.5f), outL (1024), outR (1024);
    const float* ins[] = { inL.data(), inR.data() };
    float* outs[] = { outL.data(), outR.data() };
    holder->maxSizeEnforcer.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 1024, juce::AudioIODeviceCallbackContext {});

    EXPECT_EQ (probe->blockSizes, std::vector<int> ({ 256, 256, 256, 256 }));
    EXPECT_FLOAT_EQ (probe->maxInput, mute ? 0.0f : 0.5f);

    // The option changed on the message thread reaches the audio path.
    holder->shouldMuteInput = ! mute;
    pumpMessages (50);
    probe->maxInput = 0.0f;
    holder->maxSizeEnforcer.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 256, juce::AudioIODeviceCallbackContext {});
    EXPECT_FLOAT_EQ (probe->maxInput, mute ? 0.5f : 0.0f);

    holder->maxSizeEnforcer.audioDeviceStopped();
    EXPECT_EQ (holder->silentInput.getNumChannels(), 0);

    holder->savePluginState();
    holder->saveAudioDeviceState();
    holder.reset();
    EXPECT_EQ (settings->containsKey ("shouldMuteInput"), mute) << "never written by the holder";
    if (mute)
        EXPECT_TRUE (settings->getBoolValue ("shouldMuteInput"));
}

INSTANTIATE_TEST_SUITE_P (, StandalonePluginHolderMute,
    ::testing::Values (MuteCase { "SavedMuteOn", true }, MuteCase { "NoSavedMute", false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StandalonePluginHolderTest, MutedBlockLongerThanTheAnnouncedBufferGivesSilenceNotLiveInput)
{
    settings->setValue ("shouldMuteInput", true);
    ProbeProcessor* probe = nullptr;
    auto holder = makeProbeHolder (settings.get(), probe);

    // A device that reports no buffer size: the enforcer passes the block whole, and the silent
    // buffer (sized from the report) cannot stand in for the inputs.
    FakeDevice device (0, 2, 2);
    holder->maxSizeEnforcer.audioDeviceAboutToStart (&device);
    std::vector<float> inL (128, 0.5f), inR (128, 0.5f), outL (128, 3.0f), outR (128, 3.0f);
    const float* ins[] = { inL.data(), inR.data() };
    float* outs[] = { outL.data(), outR.data() };
    holder->maxSizeEnforcer.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 128, juce::AudioIODeviceCallbackContext {});
    EXPECT_FLOAT_EQ (probe->maxInput, 0.0f);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (outL[(size_t) i], 0.0f);
    holder->maxSizeEnforcer.audioDeviceStopped();
}

//==============================================================================
TEST_F (StandalonePluginHolderTest, WithoutSettingsRunsOnDefaultsAndWritesNothing)
{
    {
        auto holder = makeHolder (nullptr);
        EXPECT_EQ (holder->settings, nullptr);
        ASSERT_NE (holder->processor, nullptr);
        EXPECT_TRUE ((bool) holder->shouldOverrideSampleRate.getValue());
        EXPECT_TRUE ((bool) holder->shouldCheckForNewVersion.getValue());
        EXPECT_FALSE ((bool) holder->allowBluetoothInput.getValue());
        EXPECT_FALSE ((bool) holder->shouldMuteInput.getValue());
        EXPECT_FALSE (holder->potentialFeedbackLoop);
        EXPECT_TRUE (holder->recentSetupFiles.isEmpty());
        EXPECT_TRUE (holder->lastRecentsSetupFolder.isEmpty());
        holder->savePluginState();
        holder->saveAudioDeviceState();
    }
    EXPECT_FALSE (settingsFile.exists());
    EXPECT_TRUE (home.dir.findChildFiles (juce::File::findFiles, true, "*.settings").isEmpty());
}

//==============================================================================
// The settings file is written by JUCE's PropertiesFile, which writes a temporary file beside
// the target and moves it over the target only after a checked write.
TEST_F (StandalonePluginHolderTest, SettingsFileWriteFailureKeepsTheOldFileAndReportsIt)
{
    // A name long enough that the temporary sibling's name passes the file-name limit: the
    // write fails even for root. The old file is put there directly.
    const auto longName = juce::String::repeatedString ("q", 240) + ".settings";
    const auto target = home.supportDir().getChildFile (longName);
    {
        auto first = openSettings (home.supportDir().getChildFile ("seed.settings"));
        first->setValue ("lastRecentsSetupFolder", "/old");
        ASSERT_TRUE (first->save());
        ASSERT_TRUE (home.supportDir().getChildFile ("seed.settings").copyFileTo (target));
    }
    const auto before = target.loadFileAsString();

    auto props = openSettings (target);
    EXPECT_EQ (props->getValue ("lastRecentsSetupFolder"), "/old");
    props->setValue ("lastRecentsSetupFolder", "/new");
    EXPECT_FALSE (props->save()) << "a failed write is reported";
    EXPECT_EQ (target.loadFileAsString(), before) << "the old file is intact";
    EXPECT_EQ (openSettings (target)->getValue ("lastRecentsSetupFolder"), "/old");
}

TEST_F (StandalonePluginHolderTest, SettingsFileInReadOnlyFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the long-name case covers the failure";

    settings->setValue ("lastRecentsSetupFolder", "/old");
    ASSERT_TRUE (settings->save());
    const auto before = settingsFile.loadFileAsString();

    ASSERT_EQ (chmod (home.supportDir().getFullPathName().toRawUTF8(), 0500), 0);
    settings->setValue ("lastRecentsSetupFolder", "/new");
    const bool saved = settings->save();
    chmod (home.supportDir().getFullPathName().toRawUTF8(), 0700);

    EXPECT_FALSE (saved);
    EXPECT_EQ (settingsFile.loadFileAsString(), before);
}

//==============================================================================
TEST_F (StandalonePluginHolderTest, PrefersARunningJackServerSavesThatDeviceAndKeepsASavedType)
{
    if (! PrivateJackServer::isInstalled())
        GTEST_SKIP() << "jackd is not installed";

    PrivateJackServer server;
    ASSERT_TRUE (server.waitUntilAnswering()) << "the private JACK server did not answer";

    {
        auto holder = std::make_unique<Holder> ([]() -> std::unique_ptr<juce::AudioProcessor>
                                                {
                                                    auto p = std::make_unique<ProbeProcessor>();
                                                    p->recordBlockSizes = false;
                                                    return p;
                                                },
                                                settings.get(), false, juce::String(), nullptr);
        auto* probe = dynamic_cast<ProbeProcessor*> (holder->processor.get());
        ASSERT_NE (probe, nullptr);
        EXPECT_EQ (holder->deviceManager.getCurrentAudioDeviceType(), "JACK");
        EXPECT_EQ (holder->deviceManager.getAvailableDeviceTypes().getFirst()->getTypeName(), "JACK")
            << "JACK comes before ALSA while its server answers";
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << "the JACK device opens";

        // The engine runs on the device: device, enforcer, holder, player, engine.
        for (int i = 0; i < 100 && probe->blocksProcessed.load() < 4; ++i)
            juce::Thread::sleep (20);
        EXPECT_GE (probe->blocksProcessed.load(), 4);
        EXPECT_LE (probe->largestBlock.load(), device->getCurrentBufferSizeSamples());

        holder->saveAudioDeviceState();
    }

    // The device the holder opened without a saved state is saved by type and name (the device
    // manager itself keeps no state for it), and the next start opens it again from that state.
    reopenSettings();
    const auto written = settings->getXmlValue ("audioSetup");
    ASSERT_NE (written, nullptr) << "a device state, not an empty value";
    EXPECT_EQ (written->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (written->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (written->getStringAttribute ("audioInputDeviceName"), "system");
    EXPECT_EQ (written->getDoubleAttribute ("audioDeviceRate"), 48000.0);
    {
        auto holder = makeHolder (settings.get());
        EXPECT_EQ (holder->deviceManager.getCurrentAudioDeviceType(), "JACK");
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), "system");
        const auto kept = holder->deviceManager.createStateXml();
        ASSERT_NE (kept, nullptr) << "opened from the saved state";
        EXPECT_TRUE (kept->isEquivalentTo (written.get(), false));
    }

    // A saved state that names ALSA keeps ALSA, although JACK answers.
    juce::XmlElement saved ("DEVICESETUP");
    saved.setAttribute ("deviceType", "ALSA");
    settings->setValue ("audioSetup", &saved);
    {
        auto holder = makeHolder (settings.get());
        EXPECT_EQ (holder->deviceManager.getCurrentAudioDeviceType(), "ALSA");
    }

    // No server under the name asked for: the usual order, ALSA first.
    setenv ("JACK_DEFAULT_SERVER", (server.name + "-absent").toRawUTF8(), 1);
    settings->removeValue ("audioSetup");
    auto holder = makeHolder (settings.get());
    for (auto* type : holder->deviceManager.getAvailableDeviceTypes())
    {
        EXPECT_EQ (type->getTypeName(), "ALSA") << "the first type";
        break;
    }
}

} // namespace
