// QvnDefaultSetup: the texts (rows sentences, cards, the reset question, the computer's-own and
// no-device messages). Every sentence is fixed English; line breaks inside them are part of the
// text the window shows.
#include "QvnDefaultSetup.h"

#ifndef QUORVANE_WEBSITE_NAME
 #error "QUORVANE_WEBSITE_NAME must be the maker's website as the texts name it"
#endif

namespace
{
// The prefixes end in a space because the first row name is appended directly to them.
constexpr const char* alreadyPrefix = "Your inputs: ";
constexpr const char* becomePrefix = "Your inputs become: ";

// Starts with the vocals so that it can follow either prefix, and ends without a line break:
// gearCardText adds that itself.
constexpr const char* noListSentence =
    "Vocals, on.\nEvery instrument has its own row in INPUT MIXER, muted: press MUTE on the row you play to turn it on.";

constexpr const char* chosenSentence = "They are what you ticked in My instruments.\n";

// Ends in an empty line, so the card block appended after it starts a new paragraph.
constexpr const char* myInstrumentsLine = "To hide a row or put one back: My instruments, beside Setup Audio.\n\n";

juce::String prefixFor (bool already) { return already ? alreadyPrefix : becomePrefix; }

// "A", "A and B", "A, B and C": no comma before the last name.
juce::String joinNames (const juce::StringArray& names)
{
    // Without this an empty list would come out as a bare " and ".
    if (names.isEmpty())
        return {};

    // A single name has nothing to join; the code below would put " and " in front of it.
    if (names.size() == 1)
        return names[0];

    // Works on a copy, because the caller's list is const and its last name is still needed: A, B,
    // C gives "A, B" + " and " + "C".
    juce::StringArray allButLast (names);
    allButLast.remove (allButLast.size() - 1);
    return allButLast.joinIntoString (", ") + " and " + names[names.size() - 1];
}

// The counterpart of chosenSentence for a list that came from the website; it too ends its own
// line.
juce::String profileSentence()
{
    return "They are what you play on your " + QvnDefaultSetup::websiteName() + " profile.\n";
}
} // namespace

// Builds the sentence from instrument rows only: the vocals row is added here, so the caller must
// not include it. With Guitar and Bass, track and already both true, it reads "Your inputs:
// <vocalsRow> and Guitar, on. Bass and <trackRow>, muted."
juce::String QvnDefaultSetup::joinRowsText (const juce::StringArray& rows, bool track, bool already)
{
    juce::StringArray playing { vocalsRow };
    juce::StringArray muted;

    // The order of rows decides what is on: the first instrument joins the vocals, the others are
    // muted.
    for (int i = 0; i < rows.size(); ++i)
        (i == 0 ? playing : muted).add (rows[i]);

    if (track)
        muted.add (trackRow);

    auto text = prefixFor (already) + joinNames (playing) + ", on.";

    // With at most one instrument and no track nothing is muted, and the text ends after "on."
    if (! muted.isEmpty())
        text << " " << joinNames (muted) << ", muted.";

    return text;
}

juce::String QvnDefaultSetup::noListRowsText (bool already)
{
    return prefixFor (already) + noListSentence;
}

// Each gear uses only part of the arguments: mic looks at the first row alone, board at none of
// them, interface at the list and the track. The gears none and own give an empty text.
juce::String QvnDefaultSetup::gearRowsText (Gear gear, const juce::StringArray& rows, bool listKnown, bool track,
                                            bool already)
{
    switch (gear)
    {
        case Gear::mic:
            // The explicit juce::String gives both branches of the conditional the same type.
            return prefixFor (already) + (rows.isEmpty() ? juce::String (vocalsRow) : rows[0]) + ", on: your mic.";

        case Gear::board:
            return prefixFor (already) + "Board, on: your board's whole mix, in stereo.";

        case Gear::interface:
            // An unknown list differs from a known but empty one: the empty list still names the
            // vocals row as on, the unknown one explains how to turn a row on.
            return listKnown ? joinRowsText (rows, track, already) : noListRowsText (already);

        case Gear::none:
        case Gear::own:
            break;
    }

    return {};
}

// Stacks the card from pieces that bring their own line ends: rows sentence, the gear's
// instructions, the sample rate hint, the website's extra text, then the closing line. A new piece
// has to end in a line break too, or the next one runs into it.
juce::String QvnDefaultSetup::gearCardText (Gear gear, const juce::StringArray& rows, bool listKnown, bool track,
                                            bool rateIs48000, bool listFromProfile)
{
    // Passes true for already, so the card describes the inputs as being in place, not as a change
    // to come.
    auto text = gearRowsText (gear, rows, listKnown, track, true) + "\n";

    switch (gear)
    {
        case Gear::mic:
            // Added only when no row was given, which is when the sentence above fell back to the
            // vocals row.
            if (rows.isEmpty())
                text << "With the vocal starting point: a gentle compressor, a little presence, a little reverb.\n";

            text << "\n" << cardBlock ("mic", builtInCardBlock ("mic"));
            break;

        case Gear::board:
            text << cardBlock ("board", builtInCardBlock ("board"));
            break;

        case Gear::interface:
            // "They are what..." refers to the instruments just named, so it is left out when the
            // list is unknown and none were named.
            if (listKnown)
                text << (listFromProfile ? profileSentence() : juce::String (chosenSentence));

            text << myInstrumentsLine << cardBlock ("interface", builtInCardBlock ("interface"));
            break;

        case Gear::none:
        case Gear::own:
            break;
    }

    if (! rateIs48000)
        text << "\nYour device runs at its own sample rate. If you hear crackles: Setup Audio, Sample rate 48000.\n";

    text << "\n" << cardExtra() << "Something else plugged in? Press Set up my sound, beside Setup Audio.";
    return text;
}

// An empty rowsSentence selects the text for a user who has yet to join, and fromProfile is then
// ignored. Of the plan only loopback is read.
juce::String QvnDefaultSetup::cardText (const Plan& plan, const juce::String& rowsSentence, bool fromProfile)
{
    juce::String text;

    if (rowsSentence.isNotEmpty())
    {
        text << rowsSentence << "\n";

        if (fromProfile)
            text << profileSentence();
    }
    else
    {
        text << "Every instrument has its own row in INPUT MIXER, all muted.\n"
             << "Press Join the jam on " << websiteName() << ". When you join, the app keeps Vocals and what you play (from your profile) "
             << "and removes the rest. Vocals and the first instrument on your profile go on. The others stay muted.\n";
    }

    text << myInstrumentsLine << cardBlock ("scarlett", builtInCardBlock ("scarlett"));

    // A loopback of -1 means the plan has no track row; both track passages below depend on this.
    const bool hasTrack = plan.loopback != -1;

    // Continues the dashed list that ends the built-in Scarlett block, so it must come before the
    // empty line added next.
    if (hasTrack)
        text << "- Loopback: press M on Analogue 1 and 2. Leave Playback 1-2 up.\n";

    text << "\n";

    if (hasTrack)
        text << "Track is what your computer plays. Press its MUTE to play a track, again to stop.\n\n";

    text << cardExtra() << "To start over: Set up my sound, beside Setup Audio.";
    return text;
}

juce::String QvnDefaultSetup::questionText()
{
    // The first piece must be a juce::String, since two string literals cannot be added with +.
    return juce::String ("Your inputs go back to the start:\n")
         + "- A row for every instrument, all muted\n"
         + "- Track, muted: what your computer plays (on a Scarlett with Loopback)\n\n"
         + "Then press Join the jam on " + websiteName() + ": the app keeps Vocals and what you play. Vocals and the first instrument\n"
         + "on your profile go on. The others stay muted.\n\n"
         + "This replaces the inputs you have now. A row you already have keeps its level.";
}

// A card from the website replaces the whole built-in block; the two are not merged. parseTuning
// accepts only a fixed set of keys, so a new key has to be added there as well.
juce::String QvnDefaultSetup::cardBlock (const juce::String& key, const juce::String& builtInBlock)
{
    const auto& cards = tuning().cards;
    const auto found = cards.find (key);
    // parseTuning trims its cards, so the final line break is put back here to match the built-in
    // blocks.
    return found != cards.end() ? found->second + "\n" : builtInBlock;
}

// This card has no built-in version: without one the result is empty and leaves no gap in the text
// around it.
juce::String QvnDefaultSetup::cardExtra()
{
    const auto& cards = tuning().cards;
    const auto found = cards.find ("extra");
    return found != cards.end() ? found->second + "\n\n" : juce::String();
}

// Keys must match exactly, and an unknown key gives an empty block. Each block ends in a line
// break, which the callers rely on.
juce::String QvnDefaultSetup::builtInCardBlock (const juce::String& key)
{
    if (key == "scarlett")
        return "On the Scarlett:\n"
               "- Mic in 1. Instrument in 2.\n"
               "- Inst: if your Scarlett has a Select button, press it until 2 is lit.\n"
               "  A guitar or bass, straight in or through pedals: Inst on.\n"
               "  A keyboard, a preamp or anything line level: Inst off.\n"
               "- Hold Auto for 2 seconds, then sing and play for 10 seconds.\n"
               "- Press Direct until only the word Direct is green.\n"
               "\n"
               "In Focusrite Control 2, Mixer:\n"
               "- Direct: Analogue 1 and 2 are you, Playback 1-2 is the band. Slide to balance.\n";

    if (key == "interface")
        return "On your interface:\n"
               "- Mic in input 1. Instrument in input 2.\n"
               "- A guitar or bass, straight in or through pedals: turn on input 2's Inst (or Hi-Z) switch.\n"
               "  A keyboard, a preamp or anything line level: leave it off.\n"
               "- Set each input's gain so your loudest playing never shows red.\n"
               "- The jam app doesn't play your mic back to you: hear yourself through the interface's direct monitor, if it has one.\n";

    if (key == "board")
        return "The jam app sends it to the band in stereo, with no effects: set each channel's tone and level on the board.\n"
               "\n"
               "On the board:\n"
               "- Headphones in the board's PHONES jack: that's how you hear yourself and the band.\n"
               "- Turn the board's main mix up until your loudest playing lights the jam app's meter, never red.\n";

    if (key == "mic")
        return "Wear headphones: through speakers, the band would hear themselves echo back.\n";

    return {};
}

// Kind 2 is for a user still in a room, kind 1 for a muted mic outside one; any other value leaves
// the headphone paragraph out.
juce::String QvnDefaultSetup::computerOwnText (int kind)
{
    juce::String text ("The jam app had no sound device open, so it is using this computer's own mic and speakers.\n\n");

    if (kind == 2)
        text << "You're still in the room, and your mic is muted for now: through speakers the band would hear themselves echo back.\n"
                "Put headphones on, then press MUTE at the top, beside INPUT MIXER. The band hears you from then on.\n\n";
    else if (kind == 1)
        text << "Your mic is muted for now: through speakers a band would hear themselves echo back.\n"
                "Put headphones on, then press MUTE at the top, beside INPUT MIXER.\n\n";

    text << "Have a sound interface, like a Focusrite Scarlett? Plug it in, then quit the jam app and open it again.";
    return text;
}

juce::String QvnDefaultSetup::noInterfaceText (const juce::String& reason)
{
    // A reason means a Scarlett was found but failed to open. It is placed inside brackets before
    // the full stop, so it reads best without its own punctuation.
    if (reason.isNotEmpty())
        return "Your Scarlett was found but did not open (" + reason + ").\n\n"
             + "Close any other program that is using it, then press Set up my sound again.";

    return juce::String ("No sound device with an input is open.\n\n")
         + "- Plug in your Scarlett, interface, board or USB mic.\n"
         + "- Press Setup Audio and pick it.\n"
         + "- Then press Set up my sound again.";
}

juce::String QvnDefaultSetup::websiteName() { return QUORVANE_WEBSITE_NAME; }
