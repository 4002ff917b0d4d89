// QvnDefaultSetup: the guided input setup's rules, all static. From the device's input channels
// and what the player plays (a room link's instrument list) it decides which channels and which
// input rows a setup uses (a Plan and row names), guesses the plugged-in gear from device names,
// decides what the speakers rule does, reads the website's tuning (the rows' effects, the buffer
// size, sending file playback to all, the help cards' words) with a range check per value,
// rebuilds the engine's input rows from a plan, words the sentences and cards the window shows,
// and runs the two self checks that the command line offers.
//
// Everything but the engine-facing functions is a pure function of its arguments and, where
// said, of the process-wide tuning. The tables are constant data of the program.
//
// Threads: message thread only (the process-wide tuning is created once, thread-safely, and
// otherwise read and replaced on the message thread without a lock).
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include <map>
#include <vector>

class VelorinAudioProcessor;

class QvnDefaultSetup
{
public:
    QvnDefaultSetup() = delete;

    //==== plans and rows =========================================================================
    /** Input channels of a setup, each an input channel index of the device or -1 for none. */
    struct Plan
    {
        juce::int32 mic = -1;          ///< the one channel of the "Vocals" row
        juce::int32 instrument = -1;   ///< the one channel every instrument row shares
        juce::int32 loopback = -1;     ///< the first of the two channels of the "Track" row

        bool operator== (const Plan& other) const noexcept
        {
            return mic == other.mic && instrument == other.instrument && loopback == other.loopback;
        }
        bool operator!= (const Plan& other) const noexcept { return ! operator== (other); }
    };

    static constexpr const char* vocalsRow = "Vocals";
    static constexpr const char* trackRow = "Track";
    static constexpr const char* boardRow = "Board";
    /** The play choice's row value that stands for "just vocals: no instrument row". */
    static constexpr const char* justVocals = "-";
    /** At most this many instrument rows come from a play list. */
    static constexpr int maxPlayRows = 6;
    /** A play list longer than this (in characters) is not used. */
    static constexpr int maxPlayListLength = 400;

    /** The nine rows of the display order: "Lead guitar" ... "Other". */
    static const juce::StringArray& rowOrderList();

    /** What is offered when a profile's instrument is "Other": the choice shown and the row
        value it stands for ("-" for just vocals), in the order offered. */
    struct PlayChoice
    {
        const char* shown;
        const char* row;
    };
    static const std::vector<PlayChoice>& playChoices();

    /** The instrument rows with "Other" replaced by the picked play choice's row value: empty
        keeps "Other", "-" removes it; a name is never listed twice. */
    static juce::StringArray replaceOther (const juce::StringArray& rows, const juce::String& picked);

    /** The plan for a device from its input channel names (in channel order) and its name. */
    static Plan makePlan (const juce::StringArray& inputChannelNames, const juce::String& deviceName);
    /** The instrument rows of a comma-separated play list (never "Vocals"; at most six). */
    static juce::StringArray rowsForPlays (const juce::String& plays);
    /** Whether a play list from a link may be used: at most 400 characters, letters, digits,
        space, "_", ",", "/" and "-" only. */
    static bool playIsPlain (const juce::String& plays);
    /** The row of one website instrument name; "" for none. */
    static juce::String rowForInstrument (const juce::String& instrument);
    /** Sort key of a row: Vocals 0, the order list 1 to 9, Track 1000, anything else 100. */
    static int rowOrder (const juce::String& row);
    /** Name, "|", first channel, "|", channel count and ";" of every input row in order. */
    static juce::String rowsFingerprint (VelorinAudioProcessor& engine);
    /** A row name as tables and level maps key it: trimmed, in lower case. */
    static juce::String rowKey (const juce::String& rowName);
    /** The first input row whose trimmed name equals the name, ignoring case; -1 without one. */
    static int findRow (VelorinAudioProcessor& engine, const juce::String& rowName);

    //==== gear and speakers ======================================================================
    enum class Gear
    {
        none = 0,
        interface = 1,
        board = 2,
        mic = 3,
        own = 4
    };

    /** What the speakers rule does; `code` prints it as "MNUF" with "-" for false. */
    struct SpeakersAct
    {
        bool mute = false, notify = false, unmute = false, forget = false;
        juce::String code() const;
    };

    /** The application setting under which the speakers rule remembers its mute ("1"). */
    static constexpr const char* speakersMutedKey = "qvnSpeakersMuted";

    static Gear gearGuess (const juce::String& inputDeviceName);
    static Gear gearFromString (const juce::String&);
    static juce::String gearToString (Gear);
    /** The gear answers offered, three, or four with "Keep my inputs as they are". */
    static juce::StringArray gearChoices (bool withKeepMyInputs);
    /** "qvnGear:" + the device name trimmed at both ends. */
    static juce::String gearKey (const juce::String& deviceName);
    static bool isComputerSpeakers (const juce::String& outputDeviceName);

    /** Whether a name is a Focusrite or Scarlett one (contains either, any case). */
    static bool isInterfaceName (const juce::String& deviceName);
    /** Whether a device of this name is the supported interface: a Scarlett, or a Focusrite
        that is not a Thunderbolt one. */
    static bool isSupportedInterfaceName (const juce::String& deviceName);
    /** The device type the interface is looked for under: the system's own ("ALSA" here;
        JACK lists no device names). */
    static juce::String systemDeviceTypeName();
    /** The device manager's type of that name, creating and scanning the types when they never
        were; null without it. */
    static juce::AudioIODeviceType* systemType (juce::AudioDeviceManager&);
    /** Whether the device manager's system device type lists the supported interface,
        attached even when not open (scans the types first when they never were). */
    static bool interfacePresent (juce::AudioDeviceManager&);
    /** Whether the open device (may be null) is the supported interface. */
    static bool alreadyOnInterface (juce::AudioIODevice* openDevice);
    /** Whether any input row has a name. */
    static bool hasOwnInputs (VelorinAudioProcessor& engine);
    /** The speakers decision. */
    static SpeakersAct speakersAct (const juce::String& outputDeviceName, bool joinRequested,
                                    const juce::String& rememberedOutputName, bool inputMutedNow,
                                    bool speakersMuteRemembered);

    /** The interface among Windows driver names: the one that is "Focusrite USB ASIO" (trimmed,
        any case), else "". */
    static juce::String windowsInterfaceChoice (const juce::StringArray& driverNames);
    /** The interface among Mac device names: the first Scarlett, else the first Focusrite that is
        not a Thunderbolt one, else "". */
    static juce::String macInterfaceChoice (const juce::StringArray& deviceNames);
    /** The buffer size to ask the device for: the one wanted when offered, else the next bigger
        one offered, else 0 (none). */
    static int bufferSizeFor (int wanted, const juce::Array<int>& offered);

    //==== tuning =================================================================================
    struct RowTuning
    {
        bool compressor = false;
        bool compNumbersGiven = false;
        float compThresholdDb = -20.0f;
        float compRatio = 4.0f;
        bool eq = false;
        float eqFreq = 3000.0f;
        float eqGainDb = 0.0f;
        float eqQ = 1.0f;
        bool reverb = false;
        float reverbSendDb = -11.0f;

        bool operator== (const RowTuning&) const noexcept;
        bool operator!= (const RowTuning& o) const noexcept { return ! operator== (o); }
    };

    struct Tuning
    {
        juce::int32 rev = 0;
        RowTuning vocals;
        float reverbSize = 0.3f;
        std::map<juce::String, RowTuning> rows;   ///< key: the row name trimmed, in lower case
        juce::int32 winBuffer = 256;
        juce::int32 macBuffer = 128;              ///< this system's buffer size
        juce::int32 sendFileToAll = -1;           ///< -1 leave the player's setting, 0 off, 1 on
        std::map<juce::String, juce::String> cards;

        bool operator== (const Tuning&) const;
        bool operator!= (const Tuning& o) const { return ! operator== (o); }
    };

    /** The process-wide tuning, built in until replaced as a whole. */
    static Tuning& tuning();
    static Tuning builtInTuning();
    /** The base of a row that the website names. */
    static RowTuning rowTuningBase();
    /** The built-in tuning with every acceptable value of the JSON object put in; anything but
        an object gives the built-in tuning. */
    static Tuning parseTuning (const juce::var& value);
    static RowTuning parseRowTuning (const juce::var& value, const RowTuning& base);

    /** Puts the process-wide tuning back as it was when made, however the scope ends; may put
        another one in force for the scope. */
    class TuningScope
    {
    public:
        TuningScope() = default;
        explicit TuningScope (Tuning forTheScope) { tuning() = std::move (forTheScope); }
        ~TuningScope() { tuning() = kept; }

        const Tuning kept = tuning();

        TuningScope (const TuningScope&) = delete;
        TuningScope& operator= (const TuningScope&) = delete;
    };

    //==== applying a plan ========================================================================
    /** Row name (trimmed, lower case) to level (linear gain), for one rebuild. */
    using LevelMap = std::map<juce::String, float>;

    static void applyGroups (VelorinAudioProcessor& engine, const Plan& plan, const juce::StringArray& rows, bool on);
    static void applyBoard (VelorinAudioProcessor& engine, int inputs);
    static void applyMic (VelorinAudioProcessor& engine, const juce::StringArray& rows);
    static void addOneRow (VelorinAudioProcessor& engine, int channelCount, const juce::String& name);
    static void vocalEffects (VelorinAudioProcessor& engine, int row);
    static void instrumentEffects (VelorinAudioProcessor& engine, int row, const juce::String& name);
    static LevelMap rowLevels (VelorinAudioProcessor& engine);
    static void keepLevel (VelorinAudioProcessor& engine, int row, const LevelMap& levels, const juce::String& name);
    static void applySendFile (VelorinAudioProcessor& engine);

    //==== texts ==================================================================================
    static juce::String joinRowsText (const juce::StringArray& rows, bool track, bool already);
    static juce::String noListRowsText (bool already);
    static juce::String gearRowsText (Gear, const juce::StringArray& rows, bool listKnown, bool track, bool already);
    /** `listFromProfile`: a known list is what the player's profile names (a room link's), else
        the rows they ticked in My instruments. */
    static juce::String gearCardText (Gear, const juce::StringArray& rows, bool listKnown, bool track, bool rateIs48000,
                                      bool listFromProfile = true);
    static juce::String cardText (const Plan& plan, const juce::String& rowsSentence, bool fromProfile);
    static juce::String questionText();
    /** The website's words for the card key, followed by a line break, or the built-in block. */
    static juce::String cardBlock (const juce::String& key, const juce::String& builtInBlock);
    /** The website's extra words followed by a blank line, or "". */
    static juce::String cardExtra();
    /** The built-in card block of "scarlett", "interface", "board" or "mic" ("" otherwise). */
    static juce::String builtInCardBlock (const juce::String& key);
    static juce::String computerOwnText (int kind);
    static juce::String noInterfaceText (const juce::String& reason);
    /** The maker's website as the texts name it. */
    static juce::String websiteName();

    //==== self checks ============================================================================
    /** One plan case of the self check. */
    struct Case
    {
        juce::String name;
        juce::StringArray channelNames;
        juce::String deviceName;
        Plan expected;
    };
    static std::vector<Case> planCases();

    /** The guided setup's self check over its own plan cases; one line per case and group, and
        the summary "QVN DEFAULT SETUP CHECK: PASS" or "... FAIL". */
    static juce::String selfCheck();
    static juce::String selfCheck (const std::vector<Case>& cases);

    /** The levels check on an engine of its own (application flavour, settings in memory);
        its four lines and the summary. allPassed: every line passed. */
    static juce::String levelsCheck (bool& allPassed);
    /** The same on a given engine (its input rows are rebuilt). */
    static juce::String levelsCheck (VelorinAudioProcessor& engine, bool& allPassed);
};
