// QvnDefaultSetup: gear and speakers (the gear guess and its strings, the interface's names and
// where it is looked for, the speakers decision, the buffer rule).
#include "QvnDefaultSetup.h"

#include "VelorinPluginProcessor.h"

namespace
{
bool containsAny (const juce::String& text, std::initializer_list<const char*> words)
{
    for (auto* w : words)
        if (text.contains (w))
            return true;

    return false;
}

bool isScarlettName (const juce::String& name) { return name.containsIgnoreCase ("scarlett"); }

bool isUsbFocusriteName (const juce::String& name)
{
    return name.containsIgnoreCase ("focusrite") && ! name.containsIgnoreCase ("thunderbolt");
}
} // namespace

juce::String QvnDefaultSetup::SpeakersAct::code() const
{
    juce::String c;
    c << (mute ? "M" : "-") << (notify ? "N" : "-") << (unmute ? "U" : "-") << (forget ? "F" : "-");
    return c;
}

QvnDefaultSetup::Gear QvnDefaultSetup::gearGuess (const juce::String& inputDeviceName)
{
    if (isInterfaceName (inputDeviceName))
        return Gear::interface;

    const auto squeezed = inputDeviceName.toLowerCase().removeCharacters (" ");

    // A mixing board's USB audio is usually called "USB Audio CODEC"; it is tested before the
    // mic words because such a device is often listed as a "Microphone".
    if (squeezed.contains ("usbaudiocodec"))
        return Gear::board;

    if (containsAny (squeezed, { "mic", "built-in", "internal", "realtek", "webcam", "camera", "headset" }))
        return Gear::mic;

    return Gear::interface;
}

QvnDefaultSetup::Gear QvnDefaultSetup::gearFromString (const juce::String& s)
{
    for (auto g : { Gear::interface, Gear::board, Gear::mic, Gear::own })
        if (s == gearToString (g))
            return g;

    return Gear::none;
}

juce::String QvnDefaultSetup::gearToString (Gear g)
{
    switch (g)
    {
        case Gear::interface: return "interface";
        case Gear::board: return "board";
        case Gear::mic: return "mic";
        case Gear::own: return "own";
        case Gear::none: break;
    }

    return {};
}

juce::StringArray QvnDefaultSetup::gearChoices (bool withKeepMyInputs)
{
    juce::StringArray choices { "An interface (a mic input and an instrument input)",
                                "A mixing board (everything mixed on the board)",
                                "A mic only (a USB mic, or this computer's own)" };

    if (withKeepMyInputs)
        choices.add ("Keep my inputs as they are");

    return choices;
}

juce::String QvnDefaultSetup::gearKey (const juce::String& deviceName) { return "qvnGear:" + deviceName.trim(); }

bool QvnDefaultSetup::isComputerSpeakers (const juce::String& outputDeviceName)
{
    if (outputDeviceName.isEmpty() || isInterfaceName (outputDeviceName))
        return false;

    const auto lower = outputDeviceName.toLowerCase();

    // Anything worn on the head wins over the words below ("Headphones (HDMI Audio)").
    if (containsAny (lower, { "headphone", "headset", "earphone", "earbud", "airpods", "buds" }))
        return false;

    // A television or a monitor plays into the room just like speakers do.
    return containsAny (lower, { "speaker", "built-in output", "hdmi", "display audio" });
}

bool QvnDefaultSetup::isInterfaceName (const juce::String& deviceName)
{
    return deviceName.containsIgnoreCase ("focusrite") || isScarlettName (deviceName);
}

bool QvnDefaultSetup::isSupportedInterfaceName (const juce::String& deviceName)
{
    return isScarlettName (deviceName) || isUsbFocusriteName (deviceName);
}

juce::String QvnDefaultSetup::systemDeviceTypeName() { return "ALSA"; }

juce::AudioIODeviceType* QvnDefaultSetup::systemType (juce::AudioDeviceManager& manager)
{
    // getAvailableDeviceTypes creates and scans the types when that never happened.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type != nullptr && type->getTypeName() == systemDeviceTypeName())
            return type;
    return nullptr;
}

bool QvnDefaultSetup::interfacePresent (juce::AudioDeviceManager& manager)
{
    auto* type = systemType (manager);
    if (type == nullptr)
        return false;

    // Scanned again: the interface may have been plugged in since the last scan.
    type->scanForDevices();
    return macInterfaceChoice (type->getDeviceNames (false)).isNotEmpty();
}

bool QvnDefaultSetup::alreadyOnInterface (juce::AudioIODevice* openDevice)
{
    return openDevice != nullptr && isSupportedInterfaceName (openDevice->getName());
}

bool QvnDefaultSetup::hasOwnInputs (VelorinAudioProcessor& engine)
{
    const int count = juce::jmin (engine.getInputGroupCount(), VelorinAudioProcessor::maxInputGroups);

    for (int i = 0; i < count; ++i)
        if (engine.getInputGroupName (i).trim().isNotEmpty())
            return true;

    return false;
}

QvnDefaultSetup::SpeakersAct QvnDefaultSetup::speakersAct (const juce::String& outputDeviceName, bool joinRequested,
                                                           const juce::String& rememberedOutputName, bool inputMutedNow,
                                                           bool speakersMuteRemembered)
{
    SpeakersAct act;

    if (isComputerSpeakers (outputDeviceName))
    {
        // The application's own reconnect on the same speakers is left alone: the player may
        // have lifted the mute on purpose.
        if (joinRequested || outputDeviceName != rememberedOutputName)
        {
            act.notify = true;
            act.mute = ! inputMutedNow;
        }

        return act;
    }

    // Off the speakers: only a mute this rule set is lifted, never one the player set by hand.
    act.forget = speakersMuteRemembered;
    act.unmute = act.forget && inputMutedNow;
    return act;
}

juce::String QvnDefaultSetup::windowsInterfaceChoice (const juce::StringArray& driverNames)
{
    for (const auto& name : driverNames)
        if (name.trim().equalsIgnoreCase ("Focusrite USB ASIO"))
            return name;

    return {};
}

juce::String QvnDefaultSetup::macInterfaceChoice (const juce::StringArray& deviceNames)
{
    for (const auto& name : deviceNames)
        if (isScarlettName (name))
            return name;

    for (const auto& name : deviceNames)
        if (isUsbFocusriteName (name))
            return name;

    return {};
}

int QvnDefaultSetup::bufferSizeFor (int wanted, const juce::Array<int>& offered)
{
    if (offered.contains (wanted))
        return wanted;

    int best = 0;
    bool found = false;

    for (auto size : offered)
    {
        if (size > wanted && (! found || size < best))
        {
            best = size;
            found = true;
        }
    }

    return found ? best : 0;
}
