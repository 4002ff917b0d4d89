// The multi-state image button: the state a setState shows, a click that moves to the next state
// before its listeners run (and never toggles), and lists of different lengths.
#include "TeskMultiStateDrawableButton.h"

#include "message_pump.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
std::unique_ptr<juce::Drawable> imageIn (juce::Colour colour)
{
    auto d = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    d->setPath (p);
    d->setFill (colour);
    return d;
}

// Built by push_back because an initializer list hands out its elements as const, and a unique_ptr
// cannot be copied out of one.
std::vector<std::unique_ptr<juce::Drawable>> images (std::initializer_list<juce::Colour> colours)
{
    std::vector<std::unique_ptr<juce::Drawable>> out;
    for (auto c : colours)
        out.push_back (imageIn (c));
    return out;
}

/** The colour of the image the button shows normally; transparent when there is none. */
juce::Colour shownColour (const juce::DrawableButton& button)
{
    // A null image makes the cast null too, so a button without an image and one with another kind
    // of drawable both read as transparent.
    auto* path = dynamic_cast<juce::DrawablePath*> (button.getNormalImage());
    return path != nullptr ? path->getFill().colour : juce::Colours::transparentBlack;
}

// Both are opaque, so neither can be confused with the transparent colour that stands for no
// image.
const juce::Colour a (0xffaa0000), b (0xff0000bb);
} // namespace

TEST (TeskMultiStateDrawableButton, SetStateShowsThatStatesImageAndTextModuloTheNumberOfStates)
{
    TeskMultiStateDrawableButton button ("mode", images ({ a, b }), { "Off", "On" });
    EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageAboveTextLabel);
    EXPECT_EQ (button.getNumStates(), 2);
    EXPECT_EQ (button.getState(), 0);
    EXPECT_EQ (button.getNormalImage(), nullptr) << "no image before the first setState";

    struct Row { int index, state; const char* text; juce::Colour colour; };
    // Index 3 gives 3 % 2 = 1 and index 4 gives 4 % 2 = 0. The rows alternate between the states,
    // so each call has to replace the image and text left by the one before.
    for (const auto& r : { Row { 1, 1, "On", b }, Row { 0, 0, "Off", a }, Row { 3, 1, "On", b }, Row { 4, 0, "Off", a } })
    {
        button.setState (r.index);
        EXPECT_EQ (button.getState(), r.state) << r.index;
        EXPECT_EQ (button.getButtonText(), r.text) << r.index;
        EXPECT_EQ (shownColour (button), r.colour) << r.index;
        EXPECT_EQ (button.getOverImage(), button.getNormalImage()) << "no image of its own when hovered";
        EXPECT_EQ (button.getDownImage(), button.getNormalImage()) << "nor when held";
    }
}

TEST (TeskMultiStateDrawableButton, AClickMovesToTheNextStateBeforeItsListenersRunAndNeverToggles)
{
    TeskMultiStateDrawableButton button ("mode", images ({ a, b }), { "Off", "On" });
    button.setState (1);
    // Asked for on purpose: the button must drop this setting, or a click would flip the toggle
    // state as well as move to the next state.
    button.setClickingTogglesState (true);

    struct Seen { int state; juce::String text; juce::Colour colour; };
    std::vector<Seen> seen;
    // The values are copied inside the callback. Read after the click, they would look the same
    // whether the state had moved before the listener ran or after it.
    button.onClick = [&] { seen.push_back ({ button.getState(), button.getButtonText(), shownColour (button) }); };

    // The click is posted as a message rather than made at once, so messages have to be pumped
    // until the callback has run. From state 1 the next is 2 % 2 = 0, which covers the wrap back
    // to the first state.
    button.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return seen.size() == 1; }, 2000));
    EXPECT_EQ (seen[0].state, 0);
    EXPECT_EQ (seen[0].text, "Off");
    EXPECT_EQ (seen[0].colour, a);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FALSE (button.getClickingTogglesState());

    button.triggerClick();
    // The fatal check guards the indexing below, since a click that never arrives leaves seen with
    // one entry.
    ASSERT_TRUE (pumpUntil ([&] { return seen.size() == 2; }, 2000));
    EXPECT_EQ (seen[1].state, 1);
    EXPECT_EQ (seen[1].text, "On");
    EXPECT_EQ (seen[1].colour, b);
    EXPECT_FALSE (button.getToggleState());
}

TEST (TeskMultiStateDrawableButton, ListsOfDifferentLengthsAreRefused)
{
    struct Row { int images; juce::StringArray labels; };
    // The mismatches go both ways: more images than labels, fewer images than labels, and no
    // images at all.
    for (const auto& r : { Row { 2, { "one" } }, Row { 1, { "one", "two" } }, Row { 0, { "one" } } })
    {
        // A new list for each row, because the constructor is given the previous one by move.
        std::vector<std::unique_ptr<juce::Drawable>> list;
        for (int i = 0; i < r.images; ++i)
            list.push_back (imageIn (a));
        try
        {
            TeskMultiStateDrawableButton button ("mode", std::move (list), r.labels);
            // Reached when the constructor returns instead of throwing. An exception of another
            // type is not caught below and fails the test through GoogleTest.
            ADD_FAILURE() << r.images << " images and " << r.labels.size() << " labels were taken";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "State image and state label vectors must have the same size.");
        }
    }
}
