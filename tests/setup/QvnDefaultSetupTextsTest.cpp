// The guided setup's sentences and cards, compared whole against their fixed wording: with the
// built-in card blocks, and with the website's card words put into the process-wide tuning.
#include "QvnDefaultSetup.h"
#include "SetupTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Setup = QvnDefaultSetup;
using Gear = QvnDefaultSetup::Gear;

// The website's name is a build setting: golden texts write it as {site}.
juce::String golden (const char* text) { return juce::String (text).replace ("{site}", Setup::websiteName()); }

// The built-in tuning with the website's card words.
Setup::Tuning withCards (std::map<juce::String, juce::String> cards)
{
    // The built-in tuning is the start, so a card differs from a built-in one through the card
    // words alone. The map given takes the place of the old one and isn't merged with it: a key
    // left out has no website words, and its card keeps the built-in block.
    auto t = Setup::builtInTuning();
    t.cards = std::move (cards);
    return t;
}

// Copied by hand rather than taken from the code under test, so that a changed word fails a test.
// It ends in a single line break because the Loopback line may follow as the next list item. A
// card without Loopback adds the blank line itself.
const char* const scarlettBlock =
    "On the Scarlett:\n"
    "- Mic in 1. Instrument in 2.\n"
    "- Inst: if your Scarlett has a Select button, press it until 2 is lit.\n"
    "  A guitar or bass, straight in or through pedals: Inst on.\n"
    "  A keyboard, a preamp or anything line level: Inst off.\n"
    "- Hold Auto for 2 seconds, then sing and play for 10 seconds.\n"
    "- Press Direct until only the word Direct is green.\n"
    "\n"
    "In Focusrite Control 2, Mixer:\n"
    "- Direct: Analogue 1 and 2 are you, Playback 1-2 is the band. Slide to balance.\n";

// Like the Scarlett block it ends in one line break, and the blank line after it belongs to the
// card. The gear card tests get that blank line from the break at the start of their closing
// sentence.
const char* const interfaceBlock =
    "On your interface:\n"
    "- Mic in input 1. Instrument in input 2.\n"
    "- A guitar or bass, straight in or through pedals: turn on input 2's Inst (or Hi-Z) switch.\n"
    "  A keyboard, a preamp or anything line level: leave it off.\n"
    "- Set each input's gain so your loudest playing never shows red.\n"
    "- The jam app doesn't play your mic back to you: hear yourself through the interface's direct monitor, if it has one.\n";

// This block starts as running text: on the card it stands right under the rows sentence, with no
// blank line between them. The blank line before the list is part of the block, so website words
// for the board replace that too.
const char* const boardBlock =
    "The jam app sends it to the band in stereo, with no effects: set each channel's tone and level on the board.\n"
    "\n"
    "On the board:\n"
    "- Headphones in the board's PHONES jack: that's how you hear yourself and the band.\n"
    "- Turn the board's main mix up until your loudest playing lights the jam app's meter, never red.\n";

// The blank line above this sentence comes from the card and not from the block, so it is still
// there when the block changes.
const char* const micBlock = "Wear headphones: through speakers, the band would hear themselves echo back.\n";

// Kept without its opening words and without a last line break, so that the tests can put "Your
// inputs become: " or "Your inputs: " before it and join it into a longer card.
const char* const noListSentence =
    "Vocals, on.\nEvery instrument has its own row in INPUT MIXER, muted: press MUTE on the row you play to turn it on.";
} // namespace

// The first name given goes on beside Vocals, and the names after it are muted in the order given.
// Track, when there is one, is last among the muted. With Lead guitar, Keys and Track, the result
// is "Vocals and Lead guitar, on. Keys and Track, muted."
TEST (QvnDefaultSetupTexts, JoinRowsTextNamesPlayingAndMutedRows)
{
    struct Row
    {
        juce::StringArray rows;
        // With track set, Track joins the muted names. With already set, the sentence opens with
        // "Your inputs:" for rows that are there now, instead of "Your inputs become:" for rows
        // about to change.
        bool track, already;
        const char* expected;
    };

    // The cases cover zero to three muted names, because the joining changes with the number: none
    // drops the muted sentence, one stands alone, two take "and", three take a comma and then
    // "and".
    const Row cases[] = {
        { { "Drums" }, true, false, "Your inputs become: Vocals and Drums, on. Track, muted." },
        { {}, true, false, "Your inputs become: Vocals, on. Track, muted." },
        { { "Lead guitar", "Keys" }, true, false, "Your inputs become: Vocals and Lead guitar, on. Keys and Track, muted." },
        { {}, false, false, "Your inputs become: Vocals, on." },
        { {}, false, true, "Your inputs: Vocals, on." },
        { { "Bass" }, false, true, "Your inputs: Vocals and Bass, on." },
        // Three muted names: commas between, none before the last.
        { { "Lead guitar", "Keys", "Bass" }, true, true, "Your inputs: Vocals and Lead guitar, on. Keys, Bass and Track, muted." },
        { { "Drums", "Keys", "Bass", "Violin" }, false, false, "Your inputs become: Vocals and Drums, on. Keys, Bass and Violin, muted." },
    };

    for (const auto& c : cases)
    {
        // The cases share one loop, so the trace puts the expected sentence beside a failure to
        // tell which case broke.
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (Setup::joinRowsText (c.rows, c.track, c.already), juce::String (c.expected));
    }
}

TEST (QvnDefaultSetupTexts, NoListAndGearRowsSentences)
{
    // The flag changes the opening words alone. What follows is the same sentence for both, which
    // is why one constant serves the two checks.
    EXPECT_EQ (Setup::noListRowsText (false), juce::String ("Your inputs become: ") + noListSentence);
    EXPECT_EQ (Setup::noListRowsText (true), juce::String ("Your inputs: ") + noListSentence);

    struct Row
    {
        Gear gear;
        juce::StringArray rows;
        // With listKnown false, an interface gets the sentence about a row for every instrument,
        // whatever rows and track hold.
        bool listKnown, track, already;
        juce::String expected;
    };

    // The gear decides which arguments count. A board gives the same sentence with or without rows
    // and Track. A mic takes the first row's name in place of Vocals and leaves the others out:
    // Drums and Keys give "Drums, on: your mic." An interface with a known list names its rows as
    // joinRowsText does. The none and own gears give an empty text.
    const Row cases[] = {
        { Gear::board, {}, false, false, false, "Your inputs become: Board, on: your board's whole mix, in stereo." },
        { Gear::board, { "Bass" }, true, true, true, "Your inputs: Board, on: your board's whole mix, in stereo." },
        { Gear::mic, {}, false, false, true, "Your inputs: Vocals, on: your mic." },
        { Gear::mic, { "Drums" }, true, false, false, "Your inputs become: Drums, on: your mic." },
        { Gear::mic, { "Drums", "Keys" }, true, true, true, "Your inputs: Drums, on: your mic." },
        { Gear::interface, { "Bass" }, true, false, false, "Your inputs become: Vocals and Bass, on." },
        { Gear::interface, { "Bass", "Keys" }, true, true, true, "Your inputs: Vocals and Bass, on. Keys and Track, muted." },
        // Without the list the rows given do not matter: every instrument gets a row.
        { Gear::interface, { "Bass" }, false, true, false, juce::String ("Your inputs become: ") + noListSentence },
        { Gear::interface, {}, false, false, true, juce::String ("Your inputs: ") + noListSentence },
        { Gear::none, { "Bass" }, true, true, true, "" },
        { Gear::own, { "Bass" }, true, true, false, "" },
    };

    for (const auto& c : cases)
    {
        // The gear and rows are in the trace as well as the expected text, since two of the cases
        // expect the same empty text and could not be told apart by it.
        SCOPED_TRACE (Setup::gearToString (c.gear) + " " + c.rows.joinIntoString (",") + " " + c.expected);
        EXPECT_EQ (Setup::gearRowsText (c.gear, c.rows, c.listKnown, c.track, c.already), c.expected);
    }

    // Compares the two methods with each other instead of with fixed words, so an interface
    // without a list can't drift away from noListRowsText when the sentence is reworded.
    for (bool already : { false, true })
        EXPECT_EQ (Setup::gearRowsText (Gear::interface, {}, false, false, already), Setup::noListRowsText (already));
}

TEST (QvnDefaultSetupTexts, InterfaceCardsWithBuiltInBlocks)
{
    // The cards read their blocks from the process-wide tuning, so it is pinned to the built-in
    // one first. The object needs a name: an unnamed one would be gone at the end of this line,
    // before the first card is built.
    const KeepTuning builtIn (Setup::builtInTuning());

    // Rows from the profile, a Loopback pair: the Loopback line follows the Scarlett block.
    EXPECT_EQ (Setup::cardText (plan (0, 1, 2), "Your inputs: Vocals and Bass, on. Track, muted.", true),
               golden ("Your inputs: Vocals and Bass, on. Track, muted.\n"
                       "They are what you play on your {site} profile.\n"
                       "To hide a row or put one back: My instruments, beside Setup Audio.\n\n")
                   + scarlettBlock
                   + "- Loopback: press M on Analogue 1 and 2. Leave Playback 1-2 up.\n"
                     "\n"
                     "Track is what your computer plays. Press its MUTE to play a track, again to stop.\n\n"
                     "To start over: Set up my sound, beside Setup Audio.");

    // No rows sentence and no Loopback: every instrument row, neither the Loopback line nor Track.
    const auto noTrack = Setup::cardText (plan (0, 1, -1), {}, true);
    // An empty rows sentence brings in the text about joining the jam. The last argument is true
    // here too, yet the "They are what you play" sentence stays out, because it needs a rows
    // sentence to refer to. The single line break before "To start over" makes the blank line
    // after the block.
    EXPECT_EQ (noTrack,
               golden ("Every instrument has its own row in INPUT MIXER, all muted.\n"
                       "Press Join the jam on {site}. When you join, the app keeps Vocals and what you play (from your "
                       "profile) and removes the rest. Vocals and the first instrument on your profile go on. The others "
                       "stay muted.\n"
                       "To hide a row or put one back: My instruments, beside Setup Audio.\n\n")
                   + scarlettBlock + "\nTo start over: Set up my sound, beside Setup Audio.");
    // The full comparison above already covers these two. They name the parts that must go
    // together when the plan has no Loopback pair, so a failure says which one slipped in.
    EXPECT_FALSE (noTrack.contains ("Loopback: press M"));
    EXPECT_FALSE (noTrack.contains ("Track is what your computer plays"));

    // A sentence that is not from the profile gets no profile sentence.
    const auto notFromProfile = Setup::cardText (plan (0, 1, -1), "Your inputs: Vocals, on.", false);
    // Checking the start shows that the line on hiding rows follows the rows sentence directly,
    // with no gap where the profile sentence would have been.
    EXPECT_TRUE (notFromProfile.startsWith ("Your inputs: Vocals, on.\nTo hide a row or put one back:"));
    EXPECT_FALSE (notFromProfile.contains ("They are what you play"));

    // The Inst advice must be there with Loopback, without a rows sentence and without the profile
    // flag, so it depends on none of them.
    EXPECT_TRUE (Setup::cardText (plan (0, 1, 2), {}, false)
                     .contains ("- Inst: if your Scarlett has a Select button, press it until 2 is lit.\n"
                                "  A guitar or bass, straight in or through pedals: Inst on.\n"
                                "  A keyboard, a preamp or anything line level: Inst off.\n"));
}

TEST (QvnDefaultSetupTexts, GearCardsWithBuiltInBlocks)
{
    const KeepTuning builtIn (Setup::builtInTuning());

    struct Row
    {
        const char* what;
        Gear gear;
        juce::StringArray rows;
        // With rateIs48000 false, the card gets the sentence about crackles. The flag works the
        // same way for a mic and for an interface.
        bool listKnown, track, rateIs48000;
        juce::String expected;
    };

    // It starts with a line break because the text before it ends in one, and the two together
    // make a blank line. For the own gear the card holds nothing else but one more break, so that
    // card starts with two.
    const juce::String end ("\nSomething else plugged in? Press Set up my sound, beside Setup Audio.");
    // This has a line break at both ends: the first makes the blank line after the block, the last
    // lets the closing sentence make its own. Its place is between the block and the closing
    // sentence.
    const juce::String rateSentence ("\nYour device runs at its own sample rate. If you hear crackles: Setup Audio, Sample rate 48000.\n");
    // The two breaks at the end put the blank line before the interface block. Board and mic cards
    // don't have this line.
    const juce::String myInstruments ("To hide a row or put one back: My instruments, beside Setup Audio.\n\n");

    // Two sentences depend on the case. The vocal starting point is named for a mic without rows,
    // and not for a mic on the Drums row. The profile sentence appears for an interface whose list
    // is known, and not for one without a list.
    const Row cases[] = {
        { "board", Gear::board, {}, false, false, true,
          "Your inputs: Board, on: your board's whole mix, in stereo.\n" + juce::String (boardBlock) + end },
        { "mic, no rows, another rate", Gear::mic, {}, false, false, false,
          "Your inputs: Vocals, on: your mic.\n"
          "With the vocal starting point: a gentle compressor, a little presence, a little reverb.\n"
          "\n" + juce::String (micBlock) + rateSentence + end },
        { "mic on a row", Gear::mic, { "Drums" }, true, false, true,
          "Your inputs: Drums, on: your mic.\n\n" + juce::String (micBlock) + end },
        { "interface, list known", Gear::interface, { "Bass" }, true, true, true,
          "Your inputs: Vocals and Bass, on. Track, muted.\n" + golden ("They are what you play on your {site} profile.\n")
              + myInstruments + interfaceBlock + end },
        { "interface, no list, another rate", Gear::interface, {}, false, false, false,
          juce::String ("Your inputs: ") + noListSentence + "\n" + myInstruments + interfaceBlock + rateSentence + end },
        { "keep my inputs", Gear::own, {}, false, false, true, "\n" + end },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Setup::gearCardText (c.gear, c.rows, c.listKnown, c.track, c.rateIs48000), c.expected);
    }

    // Short checks on one telling word each. The last two calls differ in the rate flag alone, so
    // they show that this flag brings the sample rate sentence in.
    EXPECT_TRUE (Setup::gearCardText (Gear::board, {}, false, false, true).contains ("PHONES"));
    EXPECT_TRUE (Setup::gearCardText (Gear::interface, {}, false, false, true).contains ("My instruments"));
    EXPECT_FALSE (Setup::gearCardText (Gear::mic, {}, false, false, true).contains ("Sample rate 48000"));
    EXPECT_TRUE (Setup::gearCardText (Gear::mic, {}, false, false, false).contains ("Sample rate 48000"));
}

TEST (QvnDefaultSetupTexts, WebsiteCardWordsReplaceBlocksAndExtraGoesLast)
{
    // This is a copy, not a reference to the process-wide tuning. A reference would follow the
    // changes made below, and the comparison at the end would then hold whatever happened.
    const auto found = Setup::tuning();

    {
        // The mic is left out on purpose, to see website words and built-in blocks side by side.
        // The braces around this part end the object's life before the next set of words goes in.
        const KeepTuning site (withCards (std::map<juce::String, juce::String> { { "scarlett", "SITE SCARLETT" }, { "board", "SITE BOARD" }, { "extra", "SITE EXTRA" } }));

        // Website words get one line break added, so they end like a built-in block. The fallback
        // in the next check comes back exactly as given, with nothing added.
        EXPECT_EQ (Setup::cardBlock ("scarlett", "BUILT IN"), juce::String ("SITE SCARLETT\n"));
        EXPECT_EQ (Setup::cardBlock ("mic", "BUILT IN"), juce::String ("BUILT IN"));
        // The extra words get a blank line after them, since the closing sentence always follows.
        EXPECT_EQ (Setup::cardExtra(), juce::String ("SITE EXTRA\n\n"));

        const auto scarlettCard = Setup::cardText (plan (0, 1, 2), "Your inputs: Vocals, on. Track, muted.", false);
        // The website replaces the block alone: the Loopback and Track lines stay built in and
        // keep their places. Without the line break added to "SITE SCARLETT", the Loopback line
        // would run on behind it.
        EXPECT_EQ (scarlettCard, juce::String ("Your inputs: Vocals, on. Track, muted.\n"
                                               "To hide a row or put one back: My instruments, beside Setup Audio.\n\n"
                                               "SITE SCARLETT\n"
                                               "- Loopback: press M on Analogue 1 and 2. Leave Playback 1-2 up.\n"
                                               "\n"
                                               "Track is what your computer plays. Press its MUTE to play a track, again to stop.\n\n"
                                               "SITE EXTRA\n\n"
                                               "To start over: Set up my sound, beside Setup Audio."));
        EXPECT_FALSE (scarlettCard.contains ("On the Scarlett"));

        // Without Loopback the blank line comes straight after the website's block, and the extra
        // words still stand right before the closing sentence.
        EXPECT_TRUE (Setup::cardText (plan (0, -1, -1), "Your inputs: Vocals, on.", false)
                         .endsWith ("SITE SCARLETT\n\nSITE EXTRA\n\nTo start over: Set up my sound, beside Setup Audio."));

        const auto boardCard = Setup::gearCardText (Gear::board, {}, false, false, true);
        // The board's words sit directly under the rows sentence, as the built-in block does, and
        // the extra words come after a blank line.
        EXPECT_EQ (boardCard, juce::String ("Your inputs: Board, on: your board's whole mix, in stereo.\n"
                                            "SITE BOARD\n"
                                            "\n"
                                            "SITE EXTRA\n\n"
                                            "Something else plugged in? Press Set up my sound, beside Setup Audio."));
        EXPECT_FALSE (boardCard.contains ("PHONES"));

        // No website words for the mic: the built-in block stays, the extra block still comes.
        EXPECT_EQ (Setup::gearCardText (Gear::mic, { "Drums" }, true, false, false),
                   juce::String ("Your inputs: Drums, on: your mic.\n"
                                 "\n"
                                 "Wear headphones: through speakers, the band would hear themselves echo back.\n"
                                 "\n"
                                 "Your device runs at its own sample rate. If you hear crackles: Setup Audio, Sample rate 48000.\n"
                                 "\n"
                                 "SITE EXTRA\n\n"
                                 "Something else plugged in? Press Set up my sound, beside Setup Audio."));
    }

    {
        // Words of several lines are taken as they are, the block's line break added after them.
        const KeepTuning site (withCards (std::map<juce::String, juce::String> { { "interface", "Line one\nLine two" } }));
        // The expected ending starts with the line before the block. That shows the website's
        // words stand where the block began, with nothing of the built-in interface text left in
        // front of them.
        EXPECT_TRUE (Setup::gearCardText (Gear::interface, {}, false, false, true)
                         .endsWith ("Setup Audio.\n\nLine one\nLine two\n\nSomething else plugged in? Press Set up my sound, beside Setup Audio."));
        // Without extra words the result is empty, not a bare blank line, so a card has no gap
        // before its closing sentence.
        EXPECT_EQ (Setup::cardExtra(), juce::String());
    }

    // Both scopes have ended here, so the words found at the start must be back. Other tests in
    // the same process read this tuning too and would otherwise see the website's words.
    EXPECT_EQ (Setup::tuning().cards, found.cards);
    EXPECT_FALSE (Setup::cardText (plan (0, 1, 2), {}, false).contains ("SITE"));
}

// The lookup by key is checked apart from the cards, without touching the process-wide tuning.
TEST (QvnDefaultSetupTexts, BuiltInBlocksByKey)
{
    EXPECT_EQ (Setup::builtInCardBlock ("scarlett"), juce::String (scarlettBlock));
    EXPECT_EQ (Setup::builtInCardBlock ("interface"), juce::String (interfaceBlock));
    EXPECT_EQ (Setup::builtInCardBlock ("board"), juce::String (boardBlock));
    EXPECT_EQ (Setup::builtInCardBlock ("mic"), juce::String (micBlock));
    // The extra card has no built-in words. It gives the same empty text as an unknown key, and
    // the next check shows that a key must match whole: "Scarlett x" doesn't find the Scarlett
    // block.
    EXPECT_EQ (Setup::builtInCardBlock ("extra"), juce::String());
    EXPECT_EQ (Setup::builtInCardBlock ("Scarlett x"), juce::String());
}

TEST (QvnDefaultSetupTexts, QuestionText)
{
    // The line breaks inside the paragraphs are part of the wording, such as the one after "the
    // first instrument". Moving one changes how the question is laid out and fails here.
    EXPECT_EQ (Setup::questionText(),
               golden ("Your inputs go back to the start:\n"
                       "- A row for every instrument, all muted\n"
                       "- Track, muted: what your computer plays (on a Scarlett with Loopback)\n"
                       "\n"
                       "Then press Join the jam on {site}: the app keeps Vocals and what you play. Vocals and the first instrument\n"
                       "on your profile go on. The others stay muted.\n"
                       "\n"
                       "This replaces the inputs you have now. A row you already have keeps its level."));
}

TEST (QvnDefaultSetupTexts, ComputerOwnTextPerKind)
{
    // The opening and closing are the same for the three kinds, so they are written once. The
    // opening ends with a blank line, and each middle part must do the same before the closing.
    const juce::String opening ("The jam app had no sound device open, so it is using this computer's own mic and speakers.\n\n");
    const juce::String closing ("Have a sound interface, like a Focusrite Scarlett? Plug it in, then quit the jam app and open it again.");

    // Kind 0 has no middle part: it says nothing about a muted mic or headphones.
    EXPECT_EQ (Setup::computerOwnText (0), opening + closing);
    // Kind 1 speaks of "a band" that would hear the echo. Kind 2 speaks of "the band", says the
    // person is still in the room, and adds when the band hears them again.
    EXPECT_EQ (Setup::computerOwnText (1),
               opening
                   + "Your mic is muted for now: through speakers a band would hear themselves echo back.\n"
                     "Put headphones on, then press MUTE at the top, beside INPUT MIXER.\n\n"
                   + closing);
    EXPECT_EQ (Setup::computerOwnText (2),
               opening
                   + "You're still in the room, and your mic is muted for now: through speakers the band would hear "
                     "themselves echo back.\n"
                     "Put headphones on, then press MUTE at the top, beside INPUT MIXER. The band hears you from then on.\n\n"
                   + closing);

    // A number below 0 or above 2 gives the text of kind 0, so an unknown kind doesn't claim that
    // the mic is muted. The number is printed on failure because the loop has no trace.
    for (int otherKind : { -1, 3, 7 })
        EXPECT_EQ (Setup::computerOwnText (otherKind), Setup::computerOwnText (0)) << otherKind;
}

TEST (QvnDefaultSetupTexts, NoInterfaceTextWithAndWithoutReason)
{
    // The reason goes into the brackets as it is. An empty reason doesn't just drop the brackets:
    // it picks another text, which says that no device with an input is open and lists what to do.
    EXPECT_EQ (Setup::noInterfaceText ("the device is busy"),
               juce::String ("Your Scarlett was found but did not open (the device is busy).\n\n"
                             "Close any other program that is using it, then press Set up my sound again."));
    EXPECT_EQ (Setup::noInterfaceText ({}),
               juce::String ("No sound device with an input is open.\n\n"
                             "- Plug in your Scarlett, interface, board or USB mic.\n"
                             "- Press Setup Audio and pick it.\n"
                             "- Then press Set up my sound again."));
}
