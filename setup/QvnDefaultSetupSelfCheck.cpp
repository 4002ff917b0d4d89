// QvnDefaultSetup: the guided setup's self check (its plan cases and rule groups, one report).
//
// Every plan case and every group computes its own result; none stops the check, so a fault in
// one rule still lets the report show how all the others fare. The groups that put their own
// card words into the process-wide tuning restore it before they return, whatever happens.
#include "QvnDefaultSetup.h"

#include <cmath>
#include <functional>

namespace
{
using Setup = QvnDefaultSetup;

// The tolerance is absolute. Around 3000 neighbouring floats are about 0.00024 apart, so for the
// EQ frequencies this amounts to an exact match.
bool near (float a, float b) { return std::abs (a - b) < 1.0e-4f; }

// Keeps order and repeats as given. The checks compare whole arrays, so the expected rows must be
// written in the order the rules produce them.
juce::StringArray names (std::initializer_list<const char*> list)
{
    juce::StringArray result;
    for (auto* s : list)
        result.add (s);
    return result;
}

// The returned var takes a counted reference to the new object, which frees it with the last var
// that holds it. Nothing here may delete it by hand.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        o->setProperty (name, value);
    return juce::var (o);
}

// The pointer leads into the tuning passed in, so callers keep that tuning in a local for as long
// as they use the result. Keys are compared as written, so they must already be lower case; a
// missing row gives nullptr.
const Setup::RowTuning* rowTuningOf (const Setup::Tuning& t, const juce::String& key)
{
    const auto found = t.rows.find (key);
    return found != t.rows.end() ? &found->second : nullptr;
}

//==== the groups ================================================================================
bool interfaceNamesKnown()
{
    return Setup::isInterfaceName ("Speakers (Focusrite USB Audio)")
        && Setup::isInterfaceName ("Scarlett 2i2 4th Gen")
        && ! Setup::isInterfaceName ("MacBook Pro Microphone")
        && ! Setup::isInterfaceName ("Realtek(R) Audio");
}

// The Windows choice compares the whole trimmed name, so the Thunderbolt driver cannot match. The
// Mac choice looks for a part of the name and has to exclude Thunderbolt explicitly; both give an
// empty string when nothing fits.
bool interfaceChoices()
{
    return Setup::windowsInterfaceChoice (names ({ "<< none >>", "Focusrite Thunderbolt ASIO", "Focusrite USB ASIO" }))
               == "Focusrite USB ASIO"
        && Setup::windowsInterfaceChoice (names ({ "Focusrite Thunderbolt ASIO" })).isEmpty()
        && Setup::windowsInterfaceChoice (names ({ "Realtek ASIO", "ASIO4ALL v2" })).isEmpty()
        && Setup::macInterfaceChoice (names ({ "MacBook Pro Microphone", "Scarlett 2i2 4th Gen" })) == "Scarlett 2i2 4th Gen"
        && Setup::macInterfaceChoice (names ({ "Focusrite Thunderbolt", "MacBook Pro Speakers" })).isEmpty();
}

bool playsToRows()
{
    struct PlaysCase
    {
        const char* plays;
        juce::StringArray rows;
    };

    // These cover the vocals names that add no row, repeats folded into one row, mixed case with
    // stray spaces, the underscore form, and names that are unknown or map to no row. The expected
    // lists follow the order of the play list, not rowOrderList.
    const PlaysCase cases[] = {
        { "drums", names ({ "Drums" }) },
        { "lead vocals,lead guitar,piano / keys", names ({ "Lead guitar", "Keys" }) },
        { "lead vocals", {} },
        { "", {} },
        { "drums,electronic drums,percussion", names ({ "Drums", "Percussion" }) },
        { "Violin / fiddle, Slide / pedal steel ,saxophone", names ({ "Violin", "Pedal steel", "Saxophone" }) },
        { "lead_vocals,rhythm_guitar,piano_/_keys,slide_/_pedal_steel", names ({ "Rhythm guitar", "Keys", "Pedal steel" }) },
        { "producer / engineer,kazoo", {} },
    };

    bool ok = true;

    // Once a case fails, the later ones are skipped by the &&. That is enough here, because a
    // group reports a single verdict.
    for (const auto& c : cases)
        ok = ok && Setup::rowsForPlays (c.plays) == c.rows;

    // Seven different rows against a limit of six: the last one named, Other, is the one dropped.
    const auto many = Setup::rowsForPlays ("guitar,bass,drums,keys,horns,strings,other");
    ok = ok && many.size() == 6 && ! many.contains ("Other");

    // The length limit is tested on both sides, 400 accepted and 401 refused. The other refusals
    // come from "&", "=", "<" and ">", which are outside the plain set.
    ok = ok && Setup::playIsPlain ("lead vocals,piano / keys,rapper / mc")
            && ! Setup::playIsPlain ("drums&g=x")
            && ! Setup::playIsPlain ("<b>")
            && ! Setup::playIsPlain (juce::String::repeatedString ("a", 401))
            && Setup::playIsPlain (juce::String::repeatedString ("a", 400));

    return ok;
}

// The expected sentences fix the rule for what starts audible: Vocals and the first instrument row
// are on, while further instrument rows and Track are muted. With Lead guitar and Keys, only Keys
// joins Track on the muted side.
bool joinQuestionNamesRows()
{
    return Setup::joinRowsText (names ({ "Drums" }), true, false) == "Your inputs become: Vocals and Drums, on. Track, muted."
        && Setup::joinRowsText ({}, true, false) == "Your inputs become: Vocals, on. Track, muted."
        && Setup::joinRowsText (names ({ "Lead guitar", "Keys" }), true, false)
               == "Your inputs become: Vocals and Lead guitar, on. Keys and Track, muted."
        && Setup::joinRowsText ({}, false, false) == "Your inputs become: Vocals, on."
        && Setup::joinRowsText ({}, false, true) == "Your inputs: Vocals, on.";
}

// The exact numbers 0, 9, 100 and 1000 are checked as well as the order, so adding a row to
// rowOrderList changes the expected rank of Other here.
bool rowsPutBackInPlace()
{
    bool ok = Setup::rowOrder ("vocals") == 0
           && Setup::rowOrder ("TRACK") == 1000
           && Setup::rowOrder ("Lead guitar") < Setup::rowOrder ("Keys")
           && Setup::rowOrder ("Keys") < Setup::rowOrder ("Other")
           && Setup::rowOrder ("Other") == 9
           && Setup::rowOrder ("Violin") == 100
           && Setup::rowOrder ("Other") < Setup::rowOrder ("Violin");

    // Goes through the live list instead of a copy, so a row added later is also checked to come
    // before Track.
    for (const auto& row : Setup::rowOrderList())
        ok = ok && Setup::rowOrder (row) < Setup::rowOrder (Setup::trackRow);

    return ok && Setup::rowOrder ("Violin") < Setup::rowOrder (Setup::trackRow);
}

bool bassRowsOnly()
{
    const auto builtIn = Setup::builtInTuning();
    const auto* bass = rowTuningOf (builtIn, "bass");
    const auto* upright = rowTuningOf (builtIn, "upright bass");

    // The size of 2 is what rules out tuning for every other row; the lead guitar and drums
    // lookups only name two examples. The last two lines check that both spellings of the
    // instrument lead to the Bass row the tuning is meant for.
    return builtIn.rows.size() == 2
        && bass != nullptr && bass->compressor
        && upright != nullptr && upright->compressor
        && rowTuningOf (builtIn, "lead guitar") == nullptr
        && rowTuningOf (builtIn, "drums") == nullptr
        && Setup::rowForInstrument ("bass") == "Bass"
        && Setup::rowForInstrument ("bass_guitar") == "Bass";
}

// The second list holds the names where the order of tests in isComputerSpeakers matters.
// "Speakers (Focusrite USB Audio)" contains "speaker" but is ruled out first as an interface, and
// "Headphones (HDMI Audio)" contains "hdmi" but is ruled out first by the headphone words. An
// empty name counts as no speakers.
bool computerSpeakersKnown()
{
    for (auto* name : { "MacBook Pro Speakers", "MacBook Air Speakers", "Built-in Output", "Speakers (Realtek(R) Audio)",
                        "Speakers (2- High Definition Audio Device)", "DELL U2720Q (Intel(R) Display Audio)", "LG TV (HDMI)" })
        if (! Setup::isComputerSpeakers (name))
            return false;

    for (auto* name : { "Speakers (Focusrite USB Audio)", "External Headphones", "Headphones (Realtek(R) Audio)",
                        "Headset Earphone (Jabra EVOLVE)", "AirPods Pro", "Headphones (HDMI Audio)", "Scarlett 2i2 4th Gen", "" })
        if (Setup::isComputerSpeakers (name))
            return false;

    return true;
}

// Each case states the whole decision as a four-place code: mute, notify, unmute, forget, with a
// dash for an act not taken. Comparing the full code also catches an act that should not have
// happened.
bool speakersDecisions()
{
    struct SpeakersCase
    {
        // The fields from here to muteRemembered are the arguments of speakersAct, in its order.
        const char* output;
        bool join;
        const char* remembered;
        bool mutedNow;
        bool muteRemembered;
        const char* code;
    };

    const SpeakersCase cases[] = {
        { "MacBook Pro Speakers", true, "", false, false, "MN--" },                                      // a join on speakers
        { "Speakers (Realtek(R) Audio)", false, "MacBook Pro Speakers", false, true, "MN--" },            // reconnect, other speakers
        { "DELL U2720Q (Intel(R) Display Audio)", true, "", false, false, "MN--" },                       // a screen's sound
        { "MacBook Pro Speakers", true, "", true, false, "-N--" },                                       // a join, already muted
        { "MacBook Pro Speakers", false, "MacBook Pro Speakers", true, true, "----" },                     // own reconnect
        { "External Headphones", false, "MacBook Pro Speakers", true, true, "--UF" },                      // the mute still on
        { "External Headphones", false, "MacBook Pro Speakers", false, true, "---F" },                     // already lifted
        { "External Headphones", true, "", true, false, "----" },                                         // a mute set by hand
        { "Scarlett 2i2 4th Gen", true, "", false, false, "----" },                                       // an interface
    };

    bool ok = true;

    // Traced for the headphones with a remembered mute: forget is set because the mute is
    // remembered, and unmute only if the input is still muted. That gives "--UF" when it is, and
    // "---F" when the player has already lifted it.
    for (const auto& c : cases)
        ok = ok && Setup::speakersAct (c.output, c.join, c.remembered, c.mutedNow, c.muteRemembered).code() == c.code;

    // The three texts must differ from each other, and two must keep a key phrase. The rest of
    // their wording can change without touching this check.
    const auto own0 = Setup::computerOwnText (0);
    const auto own1 = Setup::computerOwnText (1);
    const auto own2 = Setup::computerOwnText (2);

    return ok && own0 != own1 && own1 != own2 && own0 != own2
              && own1.contains ("press MUTE at the top, beside INPUT MIXER")
              && own2.contains ("still in the room");
}

bool gearGuessedAndKept()
{
    using Gear = Setup::Gear;

    struct GuessCase
    {
        const char* name;
        Gear gear;
    };

    // "Microphone (USB Audio CODEC)" holds both a mic word and the board's name, so it fails if
    // the board test ever moves below the mic words. The double space in "USB AUDIO  CODEC"
    // disappears because spaces are removed before the search. The last two names match no word at
    // all and fall back to interface.
    const GuessCase guesses[] = {
        { "Scarlett 2i2 4th Gen", Gear::interface },
        { "Focusrite USB ASIO", Gear::interface },
        { "Microphone (USB Audio CODEC)", Gear::board },
        { "USB AUDIO  CODEC", Gear::board },
        { "Yeti Stereo Microphone", Gear::mic },
        { "Built-in Microphone", Gear::mic },
        { "MacBook Pro Microphone", Gear::mic },
        { "Microphone Array (Realtek(R) Audio)", Gear::mic },
        { "UMC ASIO Driver", Gear::interface },
        { "Line 6 HX Stomp", Gear::interface },
    };

    bool ok = true;

    for (const auto& g : guesses)
        ok = ok && Setup::gearGuess (g.name) == g.gear;

    ok = ok && Setup::gearFromString ("x") == Gear::none && Setup::gearFromString ("") == Gear::none;

    // None takes part in the round trip too: its text is empty, no listed gear has that text, and
    // gearFromString then returns none.
    for (auto gear : { Gear::none, Gear::interface, Gear::board, Gear::mic, Gear::own })
        ok = ok && Setup::gearFromString (Setup::gearToString (gear)) == gear;

    const auto withKeep = Setup::gearChoices (true);
    ok = ok && withKeep.size() == 4 && withKeep[3] == "Keep my inputs as they are"
            && Setup::gearChoices (false).size() == 3;

    // Only the outer spaces go. Case and the inner double space stay in the key, so changing this
    // form would stop answers stored under the old keys from being found.
    return ok && Setup::gearKey (" USB AUDIO  CODEC ") == "qvnGear:USB AUDIO  CODEC";
}

// The last case is the one with a repeat: Bass is already a row when Other turns into Bass, and
// the result still holds it once.
bool otherBecomesThePick()
{
    return Setup::replaceOther (names ({ "Other" }), Setup::justVocals).isEmpty()
        && Setup::replaceOther (names ({ "Other" }), "Bass") == names ({ "Bass" })
        && Setup::replaceOther (names ({ "Other" }), "") == names ({ "Other" })
        && Setup::replaceOther (names ({ "Bass", "Other" }), "Bass") == names ({ "Bass" });
}

bool gearSentencesAndCards()
{
    using Gear = Setup::Gear;

    // A mic has one input, so Drums takes the place of Vocals there, while the same kind of list
    // on an interface keeps Vocals and adds the instrument. The last argument switches "Your
    // inputs become" to "Your inputs".
    bool ok = Setup::gearRowsText (Gear::board, {}, false, false, false)
                  == "Your inputs become: Board, on: your board's whole mix, in stereo."
           && Setup::gearRowsText (Gear::mic, {}, false, false, true) == "Your inputs: Vocals, on: your mic."
           && Setup::gearRowsText (Gear::mic, names ({ "Drums" }), true, false, false) == "Your inputs become: Drums, on: your mic."
           && Setup::gearRowsText (Gear::interface, names ({ "Bass" }), true, false, false) == "Your inputs become: Vocals and Bass, on.";

    // An interface without a play list must give exactly the general sentence, in both wordings,
    // so the two functions cannot drift apart.
    for (bool already : { false, true })
        ok = ok && Setup::gearRowsText (Gear::interface, {}, false, false, already) == Setup::noListRowsText (already);

    // The two mic cards differ only in the last argument: with true the sample rate advice is
    // absent, with false it is there.
    return ok && Setup::gearCardText (Gear::board, {}, false, false, true).contains ("PHONES")
              && Setup::gearCardText (Gear::interface, names ({ "Bass" }), true, false, true).contains ("My instruments")
              && ! Setup::gearCardText (Gear::mic, {}, false, false, true).contains ("Sample rate 48000")
              && Setup::gearCardText (Gear::mic, {}, false, false, false).contains ("Sample rate 48000");
}

bool builtInStartingPoints()
{
    const auto builtIn = Setup::builtInTuning();

    // A void value, a text, a number and an array are all not objects. For each the whole built-in
    // tuning must come back, not a partly filled one.
    for (const auto& notAnObject : { juce::var(), juce::var ("text"), juce::var (5), juce::var (juce::Array<juce::var> { 1, 2 }) })
        if (Setup::parseTuning (notAnObject) != builtIn)
            return false;

    const auto& v = builtIn.vocals;
    const auto* bass = rowTuningOf (builtIn, "bass");
    const auto* upright = rowTuningOf (builtIn, "upright bass");

    const auto bassCompressor = [] (const Setup::RowTuning* row)
    {
        // The null test comes first, so a missing row makes the check fail instead of being
        // dereferenced.
        return row != nullptr && row->compressor && near (row->compThresholdDb, -20.0f) && near (row->compRatio, 4.0f);
    };

    // The vocals compressor is on while compNumbersGiven is false: being switched on and having
    // numbers of its own are separate facts, and both are checked.
    return v.compressor && ! v.compNumbersGiven
        && v.eq && near (v.eqGainDb, 3.0f) && near (v.eqFreq, 3000.0f) && near (v.eqQ, 1.2f)
        && v.reverb && near (v.reverbSendDb, -11.0f)
        && builtIn.rows.size() == 2 && bassCompressor (bass) && bassCompressor (upright)
        && builtIn.winBuffer == 256 && builtIn.macBuffer == 128 && builtIn.sendFileToAll == -1 && builtIn.cards.empty();
}

bool websiteSettingsRead()
{
    // Good and bad numbers are mixed inside one object on purpose: each is judged alone, so the
    // vocals gain of 4 is taken although the send of -99 and the frequency of 50000 beside it are
    // not.
    const auto parsed = Setup::parseTuning (object ({
        { "rev", 3 },
        { "reverbSize", 2 },
        { "vocals", object ({ { "eqGainDb", 4 }, { "reverbSendDb", -99 }, { "eqFreq", 50000 } }) },
        { "rows", object ({ { "Lead guitar", object ({ { "compressor", true } }) },
                            { "Drums", object ({ { "compressor", true }, { "compRatio", 3 } }) },
                            { "Keys", object ({ { "eq", true }, { "eqQ", 0 } }) } }) },
    }));

    const auto& v = parsed.vocals;
    const auto* lead = rowTuningOf (parsed, "lead guitar");
    const auto* drums = rowTuningOf (parsed, "drums");
    const auto* keys = rowTuningOf (parsed, "keys");

    // Sending "rows" replaces the built-in rows instead of adding to them: three rows remain and
    // bass is gone. Drums sends only a ratio of 3, which sets compNumbersGiven, and its threshold
    // is filled in as -20. The row names arrive as "Lead guitar" and are found in lower case.
    return parsed.rev == 3 && near (parsed.reverbSize, 0.3f)
        && near (v.eqGainDb, 4.0f) && near (v.eqFreq, 3000.0f) && near (v.reverbSendDb, -11.0f)
        && v.compressor && ! v.compNumbersGiven
        && parsed.rows.size() == 3 && rowTuningOf (parsed, "bass") == nullptr
        && lead != nullptr && lead->compressor && ! lead->compNumbersGiven
        && drums != nullptr && drums->compressor && drums->compNumbersGiven
            && near (drums->compRatio, 3.0f) && near (drums->compThresholdDb, -20.0f)
        && keys != nullptr && keys->eq && near (keys->eqQ, 1.0f);
}

// These four values are also tested in builtInStartingPoints, so a changed default has to be
// updated in both groups.
bool builtInBuffersAndCards()
{
    const auto builtIn = Setup::builtInTuning();
    return builtIn.winBuffer == 256 && builtIn.macBuffer == 128 && builtIn.sendFileToAll == -1 && builtIn.cards.empty();
}

bool websiteBuffersSendAndCards()
{
    // Of the four cards only "scarlett" survives: an empty text, a number and an unknown card name
    // are each dropped without harming the others. Its outer spaces are trimmed and the inner line
    // break is kept. The flag true is stored as 1.
    const auto first = Setup::parseTuning (object ({
        { "winBuffer", 512 },
        { "macBuffer", 5000 },
        { "sendFileToAll", true },
        { "cards", object ({ { "scarlett", " Line one\nLine two " }, { "board", "" }, { "mic", 5 }, { "nope", "words" } }) },
    }));

    const bool firstOk = first.winBuffer == 512 && first.macBuffer == 128 && first.sendFileToAll == 1
                      && first.cards.size() == 1 && first.cards.count ("scarlett") == 1
                      && first.cards.at ("scarlett") == "Line one\nLine two";

    // A card one character over the limit is dropped whole, not cut to length, so no half sentence
    // can reach the player. The text "yes" is not accepted as a flag and leaves sendFileToAll at
    // -1.
    const auto tooLong = Setup::parseTuning (object ({
        { "winBuffer", 256.5 },
        { "macBuffer", 16 },
        { "sendFileToAll", "yes" },
        { "cards", object ({ { "extra", juce::String::repeatedString ("a", 1501) } }) },
    }));

    const bool tooLongOk = tooLong.winBuffer == 256 && tooLong.macBuffer == 128 && tooLong.sendFileToAll == -1
                        && tooLong.cards.empty();

    // Exactly 1500 characters must come through unchanged, which together with the 1501 above pins
    // the limit.
    const auto longest = juce::String::repeatedString ("a", 1500);
    const auto justFits = Setup::parseTuning (object ({ { "cards", object ({ { "extra", longest } }) } }));
    const bool justFitsOk = justFits.cards.size() == 1 && justFits.cards.count ("extra") == 1
                         && justFits.cards.at ("extra") == longest;

    // Settings that are not sent keep their built-in values, here including the bass rows, because
    // no "rows" member was sent at all. False is stored as 0, which means off and must not be
    // confused with -1, which leaves sending as the player has it.
    const auto builtIn = Setup::builtInTuning();
    const auto few = Setup::parseTuning (object ({ { "sendFileToAll", false }, { "macBuffer", 64 } }));
    const bool fewOk = few.macBuffer == 64 && few.winBuffer == 256 && few.sendFileToAll == 0
                    && few.vocals == builtIn.vocals && few.rows == builtIn.rows && few.cards.empty();

    return firstOk && tooLongOk && justFitsOk && fewOk;
}

bool bufferSizeChosen()
{
    const juce::Array<int> offered { 64, 128, 256, 512, 1024 };

    // A size that is not offered moves up, never down: 100 becomes 128. The unsorted list shows
    // that the whole list is searched: for 256, 1024 is taken first, then replaced by the closer
    // 480, and 96 is too small. The result 0 stands for no fitting size, as with 2048 or an empty
    // list.
    return Setup::bufferSizeFor (128, offered) == 128
        && Setup::bufferSizeFor (256, offered) == 256
        && Setup::bufferSizeFor (100, offered) == 128
        && Setup::bufferSizeFor (32, offered) == 64
        && Setup::bufferSizeFor (2048, offered) == 0
        && Setup::bufferSizeFor (256, juce::Array<int> { 1024, 480, 96 }) == 480
        && Setup::bufferSizeFor (128, {}) == 0;
}

// Reads the process-wide tuning, not a freshly built one, so the result depends on what is in
// force when the check runs: it passes only while macBuffer there is 128.
bool ownBufferSize() { return Setup::tuning().macBuffer == 128; }

/** A Scarlett's plan: mic on 0, instrument on 1, the loopback pair from 2. */
const Setup::Plan scarlettPlan { 0, 1, 2 };

// The Scarlett lines are compared to the letter, including line breaks and the two-space indent,
// so a change to the card's wording needs the same change here.
bool cardsFollowInstRule()
{
    const auto scarlettCard = Setup::cardText (scarlettPlan, {}, false);
    const auto interfaceCard = Setup::gearCardText (Setup::Gear::interface, {}, false, false, true);

    return scarlettCard.contains ("- Inst: if your Scarlett has a Select button, press it until 2 is lit.\n"
                                  "  A guitar or bass, straight in or through pedals: Inst on.\n"
                                  "  A keyboard, a preamp or anything line level: Inst off.\n")
        && interfaceCard.contains ("A keyboard, a preamp or anything line level: leave it off.")
        && Setup::questionText().contains ("A row you already have keeps its level.");
}

bool websiteCardWords()
{
    // Built before the tuning is changed and used for both Scarlett cards, so the only difference
    // between them is the website's words.
    const auto sentence = Setup::joinRowsText (juce::StringArray { "Bass" }, true, true);
    // Declared outside the block so the result outlives the scope, since the last test must run
    // after the tuning has been put back.
    bool ok = false;

    {
        // Holds the tuning as it was and puts it back at the end of the block. Starting from its
        // kept copy means only the card words differ while the cards are built.
        const Setup::TuningScope restorer;
        auto withWords = restorer.kept;
        withWords.cards["scarlett"] = "SITE SCARLETT";
        withWords.cards["board"] = "SITE BOARD";
        withWords.cards["extra"] = "SITE EXTRA";
        Setup::tuning() = withWords;

        const auto scarlettCard = Setup::cardText (scarlettPlan, sentence, true);
        const auto boardCard = Setup::gearCardText (Setup::Gear::board, {}, false, false, true);
        const auto micCard = Setup::gearCardText (Setup::Gear::mic, {}, false, false, true);

        // The website's words replace just the gear block: the Loopback step of the Scarlett card
        // must still be there. The extra block goes directly before the closing paragraph. No
        // words were set for the mic, so its card is only expected to gain the extra block.
        ok = scarlettCard.contains ("SITE SCARLETT\n")
          && ! scarlettCard.contains ("On the Scarlett")
          && scarlettCard.contains ("- Loopback: press M on Analogue 1 and 2. Leave Playback 1-2 up.\n")
          && scarlettCard.contains ("SITE EXTRA\n\nTo start over")
          && boardCard.contains ("SITE BOARD\n")
          && ! boardCard.contains ("PHONES")
          && boardCard.endsWith ("SITE EXTRA\n\nSomething else plugged in? Press Set up my sound, beside Setup Audio.")
          && micCard.contains ("SITE EXTRA");
    }

    // Run after the block has ended, this shows that none of the website's words stay behind in
    // later cards.
    return ok && ! Setup::cardText (scarlettPlan, sentence, true).contains ("SITE");
}

struct Group
{
    // Starts with ": " and ends with a line break, because selfCheck writes it straight after the
    // verdict and adds nothing itself.
    const char* text;
    std::function<bool()> passes;
};

// The report follows the order of this table, and a new check runs only once it is listed here.
// The table is built on first use and kept until the program ends.
const std::vector<Group>& groups()
{
    static const std::vector<Group> table {
        { ": Focusrite and Scarlett names known, others not\n", interfaceNamesKnown },
        { ": Windows picks Focusrite USB ASIO, never Thunderbolt; the Mac picks the Scarlett\n", interfaceChoices },
        { ": what a player plays -> the rows kept (Vocals always, unknown names left out)\n", playsToRows },
        { ": the Join question names the rows\n", joinQuestionNamesRows },
        { ": My instruments puts a row back in its place (Vocals first, Track last)\n", rowsPutBackInPlace },
        { ": Bass and Upright bass get the bass compressor, no other row\n", bassRowsOnly },
        { ": the computer's own speakers are known; headphones and interfaces are not\n", computerSpeakersKnown },
        { ": 1.7.11: every Join on speakers starts muted, a screen's sound counts, the app's own reconnect is left alone\n",
          speakersDecisions },
        { ": 1.7.12: a board, a mic and an interface are guessed from the name; the answers are kept\n", gearGuessedAndKept },
        { ": 1.7.12: Other on a profile becomes what the player picks (just vocals: no instrument row)\n", otherBecomesThePick },
        { ": 1.7.12: the Join question and the card name the rows for each kind of gear\n", gearSentencesAndCards },
        { ": 1.7.12: the built-in instrument settings are the site's starting points\n", builtInStartingPoints },
        { ": 1.7.12: the website's settings are read, and a number outside its safe range keeps the built-in one\n",
          websiteSettingsRead },
        { ": 1.7.13: built in: Windows buffer 256, Mac 128, Send to All as the player has it, the card's own words\n",
          builtInBuffersAndCards },
        { ": 1.7.13: the website's buffer, Send to All and card words are read; anything out of range keeps the built-in\n",
          websiteBuffersSendAndCards },
        { ": 1.7.13: the buffer size wanted, else the next bigger one the device offers, else none\n", bufferSizeChosen },
        { ": 1.7.13: this computer asks for its own buffer size\n", ownBufferSize },
        { ": 1.7.13: the cards follow Focusrite's Inst rule; the question says levels stay\n", cardsFollowInstRule },
        { ": 1.7.13: the website's card words replace the gear block, and its extra block is added\n", websiteCardWords },
    };

    return table;
}

const char* verdict (bool passed) { return passed ? "pass" : "FAIL"; }
} // namespace

// The expected plans cover each way through makePlan: loopback found by name, four unnamed
// channels on an interface, and the plain count. Six unnamed channels get no loopback, because the
// unnamed layout is only assumed for exactly four.
std::vector<QvnDefaultSetup::Case> QvnDefaultSetup::planCases()
{
    const auto scarlettNames = names ({ "Input 1", "Input 2", "Loopback 1", "Loopback 2" });

    return {
        { "Scarlett 2i2 4th Gen on a Mac", scarlettNames, "Scarlett 2i2 4th Gen", Plan { 0, 1, 2 } },
        { "Scarlett 2i2 4th Gen on Windows (names seen Dec 3)", scarlettNames, "Focusrite USB ASIO", Plan { 0, 1, 2 } },
        { "Focusrite ASIO, Loopback named", names ({ "Analogue 1", "Analogue 2", "Loopback 1", "Loopback 2" }),
          "Focusrite USB ASIO", Plan { 0, 1, 2 } },
        { "Focusrite ASIO, 4 unnamed inputs", names ({ "1", "2", "3", "4" }), "Focusrite USB ASIO", Plan { 0, 1, 2 } },
        { "Focusrite, 2 inputs, no Loopback", names ({ "Input 1", "Input 2" }), "Scarlett Solo", Plan { 0, 1, -1 } },
        { "Focusrite, 6 unnamed inputs (no guess)", names ({ "1", "2", "3", "4", "5", "6" }), "Focusrite USB ASIO",
          Plan { 0, 1, -1 } },
        { "Focusrite, 1 input", names ({ "Input 1" }), "Scarlett", Plan { 0, -1, -1 } },
    };
}

juce::String QvnDefaultSetup::selfCheck() { return selfCheck (planCases()); }

// The cases come from the caller, but the rule groups run whatever is passed, so an empty list
// still gives a full report on the groups.
juce::String QvnDefaultSetup::selfCheck (const std::vector<Case>& cases)
{
    juce::String report;
    bool allPassed = true;

    for (const auto& c : cases)
    {
        const auto plan = makePlan (c.channelNames, c.deviceName);
        const bool passed = plan == c.expected;
        allPassed = allPassed && passed;

        // The plan found is printed, not the expected one, so a FAIL line shows what makePlan
        // really chose. An input that does not exist appears as -1.
        report << verdict (passed) << ": " << c.name << " -> Vocals " << juce::String (plan.mic) << ", instrument "
               << juce::String (plan.instrument) << ", Track " << juce::String (plan.loopback) << "\n";
    }

    for (const auto& group : groups())
    {
        // The group runs before its result is combined with allPassed. Calling it inside that &&
        // would skip every group after the first failure and lose their report lines.
        const bool passed = group.passes();
        allPassed = allPassed && passed;
        report << verdict (passed) << group.text;
    }

    report << "QVN DEFAULT SETUP CHECK: " << (allPassed ? "PASS" : "FAIL") << "\n";
    return report;
}
