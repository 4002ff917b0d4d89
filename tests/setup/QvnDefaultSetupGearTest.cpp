// The guided setup's gear and speakers rules: the gear guess from a device name and its stored
// strings, the interface's names and where it is looked for (a device manager with a scripted
// device type in place of the system's), the speakers decision, the interface choice among
// driver and device names, and the buffer size asked for.
#include "QvnDefaultSetup.h"

#include "../engine/EngineTestSupport.h"
#include "ScriptedAudioDeviceType.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Gear = QvnDefaultSetup::Gear;

// Names for failure messages. They differ from gearToString, which gives an empty string for none
// and would leave a gap in the text. The "?" is reached only by a value outside the enum.
const char* gearName (Gear g)
{
    switch (g)
    {
        case Gear::none: return "none";
        case Gear::interface: return "interface";
        case Gear::board: return "board";
        case Gear::mic: return "mic";
        case Gear::own: return "own";
    }
    return "?";
}
} // namespace

TEST (QvnDefaultSetupGear, GearGuessFromTheInputDeviceName)
{
    struct Case
    {
        const char* device;
        Gear gear;
    };

    // Case is ignored, and so are spaces, as the three spellings of the codec show. The order of
    // the tests matters: "Microphone (USB Audio CODEC)" is a board although it also says
    // microphone. Names that match nothing, the empty one among them, count as an interface, so
    // "USB Audio CODEX", one letter off, ends there.
    const Case cases[] = {
        { "Scarlett 2i2 4th Gen", Gear::interface },
        { "Focusrite USB ASIO", Gear::interface },
        { "Scarlett 2i2 USB, USB Audio", Gear::interface },
        { "Focusrite Thunderbolt", Gear::interface },
        { "Focusrite Microphone", Gear::interface },   // the interface test comes first
        { "Microphone (USB Audio CODEC)", Gear::board },
        { "USB AUDIO  CODEC", Gear::board },
        { "USBAudioCodec", Gear::board },
        { "Yeti Stereo Microphone", Gear::mic },
        { "Built-in Microphone", Gear::mic },
        { "MacBook Pro Microphone", Gear::mic },
        { "Microphone Array (Realtek(R) Audio)", Gear::mic },
        { "HDA Intel PCH, ALC3246 Internal", Gear::mic },
        { "HD Pro Webcam C920", Gear::mic },
        { "USB Camera", Gear::mic },
        { "Logitech Head Set", Gear::mic },   // spaces do not count
        { "UMC ASIO Driver", Gear::interface },
        { "Line 6 HX Stomp", Gear::interface },
        { "USB Audio CODEX", Gear::interface },
        { "", Gear::interface },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        const auto got = QvnDefaultSetup::gearGuess (c.device);
        EXPECT_EQ (got, c.gear) << "got " << gearName (got) << ", expected " << gearName (c.gear);
    }
}

TEST (QvnDefaultSetupGear, GearStringsRoundTripAndOnlyExactStringsAreRead)
{
    // None is stored as an empty string, so a setting that was never written reads back as no
    // answer.
    const std::pair<Gear, const char*> kinds[] = {
        { Gear::none, "" }, { Gear::interface, "interface" }, { Gear::board, "board" }, { Gear::mic, "mic" }, { Gear::own, "own" },
    };

    for (const auto& [gear, text] : kinds)
    {
        SCOPED_TRACE (gearName (gear));
        EXPECT_EQ (QvnDefaultSetup::gearToString (gear), juce::String (text));
        EXPECT_EQ (QvnDefaultSetup::gearFromString (QvnDefaultSetup::gearToString (gear)), gear);
    }

    // Stored values; the setting holds the numbers' meaning only through these strings.
    EXPECT_EQ ((int) Gear::interface, 1);
    // Together with the check above this pins both ends of the enum, so inserting or reordering a
    // value in between shows up here.
    EXPECT_EQ ((int) Gear::own, 4);

    // Reading is strict where guessing is lenient: another case or a stray space makes the string
    // unknown. "none" gives Gear::none only because it is not recognised either, and a number such
    // as "1" is not accepted.
    for (const char* other : { "x", "", "Interface", "BOARD", " mic", "own ", "none", "1" })
    {
        SCOPED_TRACE (other);
        EXPECT_EQ (QvnDefaultSetup::gearFromString (other), Gear::none);
    }
}

TEST (QvnDefaultSetupGear, GearChoicesAndTheKeyTheAnswerIsKeptUnder)
{
    const juce::StringArray three { "An interface (a mic input and an instrument input)",
                                    "A mixing board (everything mixed on the board)",
                                    "A mic only (a USB mic, or this computer's own)" };
    EXPECT_EQ (QvnDefaultSetup::gearChoices (false), three);

    auto four = three;
    // The extra choice comes last, so the positions of the first three are the same in both lists.
    four.add ("Keep my inputs as they are");
    EXPECT_EQ (QvnDefaultSetup::gearChoices (true), four);

    struct Case
    {
        const char* device;
        const char* key;
    };

    // Whitespace is trimmed at the ends only, tabs and line ends included. Case and inner spaces
    // stay, so the double space in "USB AUDIO  CODEC" is part of the key. An empty device name
    // still gives a key, the bare prefix.
    const Case keys[] = {
        { " USB AUDIO  CODEC ", "qvnGear:USB AUDIO  CODEC" },
        { "Scarlett 2i2 4th Gen", "qvnGear:Scarlett 2i2 4th Gen" },
        { "\tScarlett Solo\n", "qvnGear:Scarlett Solo" },
        { "", "qvnGear:" },
    };

    for (const auto& c : keys)
    {
        SCOPED_TRACE (c.device);
        EXPECT_EQ (QvnDefaultSetup::gearKey (c.device), juce::String (c.key));
    }
}

TEST (QvnDefaultSetupGear, ComputerSpeakersAreKnownHeadphonesAndInterfacesAreNot)
{
    struct Case
    {
        const char* output;
        bool speakers;
    };

    // Signs of headphones or of an interface outweigh signs of speakers: "Speakers (Realtek(R)
    // Audio)" counts, "Headphones (Realtek(R) Audio)" does not, and neither does "Speakers
    // (Focusrite USB Audio)". Display and HDMI outputs count as speakers. A name that says nothing
    // clear, such as the analog one, does not.
    const Case cases[] = {
        { "MacBook Pro Speakers", true },
        { "MacBook Air Speakers", true },
        { "Built-in Output", true },
        { "Speakers (Realtek(R) Audio)", true },
        { "Speakers (2- High Definition Audio Device)", true },
        { "DELL U2720Q (Intel(R) Display Audio)", true },
        { "LG TV (HDMI)", true },
        { "HDA Intel HDMI, HDMI 0", true },
        { "Speakers (Focusrite USB Audio)", false },
        { "External Headphones", false },
        { "Headphones (Realtek(R) Audio)", false },
        { "Headset Earphone (Jabra EVOLVE)", false },
        { "AirPods Pro", false },
        { "Galaxy Buds2 Speaker", false },
        { "Headphones (HDMI Audio)", false },
        { "Scarlett 2i2 4th Gen", false },
        { "Scarlett Speakers", false },
        { "HDA Intel PCH, ALC3246 Analog", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        EXPECT_EQ (QvnDefaultSetup::isComputerSpeakers (c.output), c.speakers);
    }
}

TEST (QvnDefaultSetupGear, InterfaceNamesAndTheSupportedOnes)
{
    struct Case
    {
        const char* name;
        bool interfaceName;
        bool supported;
    };

    // A supported name is an interface name that says Scarlett, or Focusrite without Thunderbolt.
    // "Focusrite Thunderbolt" therefore gives true and false, and Thunderbolt without either name
    // gives false for both.
    const Case cases[] = {
        { "Speakers (Focusrite USB Audio)", true, true },
        { "Scarlett 2i2 4th Gen", true, true },
        { "Scarlett 2i2 USB, USB Audio", true, true },
        { "FOCUSRITE USB", true, true },
        { "scarlett solo", true, true },
        { "Focusrite Thunderbolt", true, false },
        { "focusrite THUNDERBOLT ASIO", true, false },
        { "Scarlett (Focusrite Thunderbolt)", true, true },   // a Scarlett counts whatever else it says
        { "MacBook Pro Microphone", false, false },
        { "Realtek(R) Audio", false, false },
        { "Thunderbolt Dock", false, false },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (QvnDefaultSetup::isInterfaceName (c.name), c.interfaceName);
        EXPECT_EQ (QvnDefaultSetup::isSupportedInterfaceName (c.name), c.supported);
    }
}

TEST (QvnDefaultSetupGear, SystemDeviceTypeIsJucesAlsaType)
{
    // JUCE hands over ownership of the new type, so the unique_ptr deletes it. It returns null on
    // a platform without ALSA, which makes this test one for Linux builds.
    std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    ASSERT_NE (alsa, nullptr);
    EXPECT_EQ (QvnDefaultSetup::systemDeviceTypeName(), alsa->getTypeName());
}

TEST (QvnDefaultSetupGear, InterfacePresentAmongTheSystemTypesOutputDevices)
{
    struct Case
    {
        const char* what;
        const char* typeName;
        juce::StringArray attached;
        bool present;
    };

    // Only the type with exactly the system's name is searched: a Focusrite listed under "JACK" or
    // "alsa" is not found. One supported device is enough, wherever it stands in the list, and a
    // Thunderbolt one beside it does no harm.
    const Case cases[] = {
        { "a Focusrite USB device", "ALSA", { "HDA Intel PCH, ALC3246 Analog", "Focusrite USB" }, true },
        { "a Scarlett", "ALSA", { "Scarlett 2i2 USB, USB Audio; Direct hardware device" }, true },
        { "only a Thunderbolt Focusrite", "ALSA", { "HDA Intel PCH, ALC3246 Analog", "Focusrite Thunderbolt" }, false },
        { "a Thunderbolt one and a USB one", "ALSA", { "Focusrite Thunderbolt", "Focusrite USB" }, true },
        { "no interface", "ALSA", { "HDA Intel PCH, ALC3246 Analog", "HDA Intel HDMI, HDMI 0" }, false },
        { "no devices", "ALSA", {}, false },
        { "no ALSA type", "JACK", { "Focusrite USB" }, false },
        { "the type name must match exactly", "alsa", { "Scarlett Solo" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto script = std::make_shared<AudioDeviceScript>();
        script->attachNamed (c.attached);
        ScriptedDeviceManager manager (script, c.typeName);

        // The types were never created: the rule creates and scans them itself.
        EXPECT_EQ (QvnDefaultSetup::interfacePresent (manager), c.present);
        // At least one scan is required even where the answer is false, which shows that the
        // answer did not come from an empty, unscanned list.
        EXPECT_GE (script->scans, 1);
    }
}

TEST (QvnDefaultSetupGear, InterfacePresentScansAgainForADevicePluggedInSince)
{
    auto script = std::make_shared<AudioDeviceScript>();
    script->attachNamed ({ "HDA Intel PCH, ALC3246 Analog" });
    ScriptedDeviceManager manager (script, QvnDefaultSetup::systemDeviceTypeName());

    // Forces the first scan before the device is plugged in. A true answer later can then come
    // only from interfacePresent scanning again, not from the types being created late.
    ASSERT_EQ (manager.getAvailableDeviceTypes().size(), 1);   // types created and scanned here
    EXPECT_FALSE (QvnDefaultSetup::interfacePresent (manager));

    script->attach (ScriptedAudioDevice ("Scarlett 2i2 USB, USB Audio"));
    EXPECT_TRUE (QvnDefaultSetup::interfacePresent (manager));

    // The reverse matters too: a device found once must not be remembered after it is unplugged.
    script->detach ("Scarlett 2i2 USB, USB Audio");
    EXPECT_FALSE (QvnDefaultSetup::interfacePresent (manager));
}

TEST (QvnDefaultSetupGear, AlreadyOnInterfaceTestsTheOpenDevicesName)
{
    // JUCE's device manager gives a null current device when none is open, so null has to be a
    // plain no.
    EXPECT_FALSE (QvnDefaultSetup::alreadyOnInterface (nullptr));

    struct Case
    {
        const char* device;
        bool onInterface;
    };

    // The Thunderbolt case shows that the stricter rule for supported names applies here, the same
    // one interfacePresent uses.
    const Case cases[] = {
        { "Scarlett 2i2 USB, USB Audio", true },
        { "Focusrite USB", true },
        { "Focusrite Thunderbolt", false },
        { "HDA Intel PCH, ALC3246 Analog", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        // The device stands alone, with no manager and without being opened, so the answer rests
        // on the object passed in.
        ScriptedAudioIODevice device { ScriptedAudioDevice (c.device) };
        EXPECT_EQ (QvnDefaultSetup::alreadyOnInterface (&device), c.onInterface);
    }
}

TEST (QvnDefaultSetupGear, HasOwnInputsWhenARowInUseHasAName)
{
    TempHome home;
    auto engine = makeEngine (Deliverable::application, home.supportDir());

    engine->setInputGroupCount (0);
    EXPECT_FALSE (QvnDefaultSetup::hasOwnInputs (*engine));

    engine->setInputGroupCount (2);
    engine->setInputGroupName (0, "");
    // A name made of nothing but whitespace counts as no name.
    engine->setInputGroupName (1, "  \t");
    engine->setInputGroupName (2, "Bass");   // named, but not in use
    EXPECT_FALSE (QvnDefaultSetup::hasOwnInputs (*engine));

    engine->setInputGroupName (1, " Keys ");
    EXPECT_TRUE (QvnDefaultSetup::hasOwnInputs (*engine));

    // Row 1 loses its name again, so the answer now depends on row 2. Its name was set while the
    // count was 2, and raising the count to 3 brings the row into use with that name.
    engine->setInputGroupName (1, "");
    engine->setInputGroupCount (3);
    EXPECT_TRUE (QvnDefaultSetup::hasOwnInputs (*engine));
}

TEST (QvnDefaultSetupGear, SpeakersDecision)
{
    // The code has one fixed place each for mute, notify, unmute and forget, with a dash for what
    // is not done. This lets the table below compare the whole decision as one short string.
    QvnDefaultSetup::SpeakersAct all;
    all.mute = all.notify = all.unmute = all.forget = true;
    EXPECT_EQ (all.code(), juce::String ("MNUF"));
    QvnDefaultSetup::SpeakersAct some;
    some.notify = some.forget = true;
    EXPECT_EQ (some.code(), juce::String ("-N-F"));

    struct Case
    {
        const char* what;
        const char* output;
        bool join;
        const char* remembered;
        bool mutedNow;
        // Tells a mute made by this rule from one set by hand. Only the first may be lifted
        // automatically.
        bool muteRemembered;
        const char* code;
    };

    // On speakers something happens after a join, or on a reconnect if the output is not the
    // remembered one; muting is left out if already muted, but the notice stays. Off speakers a
    // remembered mute is forgotten, and lifted only if it is still on. With "MacBook Pro Speakers"
    // remembered and headphones now, muted gives "--UF" and not muted gives "---F". A mute set by
    // hand gives "----".
    const Case cases[] = {
        { "speakers, a join, not muted", "MacBook Pro Speakers", true, "", false, false, "MN--" },
        { "speakers, a join on the speakers remembered", "MacBook Pro Speakers", true, "MacBook Pro Speakers", false, true, "MN--" },
        { "speakers, a reconnect after the output changed", "Speakers (Realtek(R) Audio)", false, "LG TV (HDMI)", false, false, "MN--" },
        { "speakers, a join, already muted", "LG TV (HDMI)", true, "", true, false, "-N--" },
        { "speakers, a reconnect on the same speakers", "MacBook Pro Speakers", false, "MacBook Pro Speakers", false, false, "----" },
        { "speakers, a reconnect on the same speakers, still muted", "MacBook Pro Speakers", false, "MacBook Pro Speakers", true, true, "----" },
        { "headphones, the speakers mute still on", "External Headphones", true, "MacBook Pro Speakers", true, true, "--UF" },
        { "headphones, a reconnect, the speakers mute still on", "External Headphones", false, "MacBook Pro Speakers", true, true, "--UF" },
        { "headphones, the speakers mute already lifted", "External Headphones", true, "MacBook Pro Speakers", false, true, "---F" },
        { "headphones, no speakers mute remembered", "Headphones (Realtek(R) Audio)", true, "", false, false, "----" },
        { "headphones, a mute set by hand", "Headphones (Realtek(R) Audio)", true, "MacBook Pro Speakers", true, false, "----" },
        { "a Scarlett as output", "Scarlett 2i2 4th Gen", true, "", true, false, "----" },
        { "a Scarlett after the speakers mute", "Scarlett 2i2 4th Gen", false, "MacBook Pro Speakers", true, true, "--UF" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (QvnDefaultSetup::speakersAct (c.output, c.join, c.remembered, c.mutedNow, c.muteRemembered).code(),
                   juce::String (c.code));
    }
}

TEST (QvnDefaultSetupGear, InterfaceChoiceAmongDriverAndDeviceNames)
{
    struct Case
    {
        const char* what;
        juce::StringArray names;
        const char* chosen;
    };

    // The whole name has to be the USB driver's, apart from case and outer spaces, so "Focusrite
    // USB ASIO (old)" is refused. The result is the entry as listed, outer spaces included, and an
    // empty string means no choice.
    const Case windows[] = {
        { "USB among others", { "<< none >>", "Focusrite Thunderbolt ASIO", "Focusrite USB ASIO" }, "Focusrite USB ASIO" },
        { "Thunderbolt alone", { "Focusrite Thunderbolt ASIO" }, "" },
        { "no Focusrite", { "Realtek ASIO", "ASIO4ALL v2" }, "" },
        { "another case and spaces: the name as listed", { "ASIO4ALL v2", " focusrite usb asio " }, " focusrite usb asio " },
        { "a longer name is not the driver", { "Focusrite USB ASIO (old)" }, "" },
        { "no drivers", {}, "" },
    };

    for (const auto& c : windows)
    {
        SCOPED_TRACE (juce::String ("Windows: ") + c.what);
        EXPECT_EQ (QvnDefaultSetup::windowsInterfaceChoice (c.names), juce::String (c.chosen));
    }

    // Here part of a name is enough, and there are two passes: the first Scarlett anywhere in the
    // list, and failing that the first Focusrite that is not Thunderbolt. That is why "Scarlett
    // Solo" wins although "Focusrite USB Audio" stands before it.
    const Case mac[] = {
        { "the Scarlett", { "MacBook Pro Microphone", "Scarlett 2i2 4th Gen" }, "Scarlett 2i2 4th Gen" },
        { "Thunderbolt only", { "Focusrite Thunderbolt", "MacBook Pro Speakers" }, "" },
        { "a Scarlett before an earlier Focusrite", { "Focusrite USB Audio", "Scarlett Solo" }, "Scarlett Solo" },
        { "the first Scarlett", { "Scarlett Solo", "Scarlett 2i2" }, "Scarlett Solo" },
        { "a USB Focusrite after a Thunderbolt one", { "Focusrite Thunderbolt", "Focusrite USB" }, "Focusrite USB" },
        { "no devices", {}, "" },
    };

    for (const auto& c : mac)
    {
        SCOPED_TRACE (juce::String ("Mac: ") + c.what);
        EXPECT_EQ (QvnDefaultSetup::macInterfaceChoice (c.names), juce::String (c.chosen));
    }
}

TEST (QvnDefaultSetupGear, BufferSizeWantedElseTheNextBiggerOfferedElseNone)
{
    struct Case
    {
        int wanted;
        juce::Array<int> offered;
        int chosen;
    };

    // The result is the smallest offered size that is not below the wanted one, whatever the order
    // of the list. For 100 out of 96, 144 and 120, 96 is too small and 120 beats 144. If nothing
    // is big enough, as with 1024 wanted and 512 the most offered, the result is 0.
    const Case cases[] = {
        { 128, { 64, 128, 256 }, 128 },
        { 128, { 64, 256, 512 }, 256 },
        { 128, { 1024, 512, 64, 256, 32 }, 256 },   // unsorted: the smallest bigger one
        { 256, { 512, 1024, 256 }, 256 },
        { 1024, { 64, 128, 512 }, 0 },
        { 128, {}, 0 },
        { 100, { 96, 144, 120 }, 120 },
    };

    for (const auto& c : cases)
    {
        // Text for the trace only; the rule itself gets the numbers.
        juce::StringArray offered;
        for (auto size : c.offered)
            offered.add (juce::String (size));
        SCOPED_TRACE ("wanted " + juce::String (c.wanted) + ", offered " + offered.joinIntoString (","));
        EXPECT_EQ (QvnDefaultSetup::bufferSizeFor (c.wanted, c.offered), c.chosen);
    }
}
