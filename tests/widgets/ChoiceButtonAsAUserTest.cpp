// A choice button as a user meets it, in a window on the X server with xdotool's real pointer
// and keys: a click on the button (on its label) opens its popup, a click on the second row
// tells the listener index 1 and that row's ident, the button then shows that name (in its
// label and on the screen) and has the keyboard focus again once the popup has gone; in the
// reopened popup Down and Return choose the next row. The screens are kept as screenshots.
#include "TeskChoiceButton.h"
#include "TeskLookAndFeel.h"

#include "image_checks.h"
#include "message_pump.h"
#include "popup_test_support.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Window : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202228)); }
};

struct Picks : TeskChoiceButton::Listener
{
    void choiceButtonSelected (TeskChoiceButton*, int index, int ident) override
    {
        calls.push_back (std::to_string (index) + ":" + std::to_string (ident));
    }
    std::vector<std::string> calls;
};


/** How many pixels of the area differ between two images by more than the tolerance. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 8)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image_checks::near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;
    return n;
}

class ChoiceButtonAsAUser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<Window>();
        button = std::make_unique<TeskChoiceButton>();
        button->addItem ("One-way", 10);
        button->addItem ("Round-trip", 11);
        button->addItem ("Multi-city", 12);
        button->setSelectedItemIndex (0);
        button->addChoiceButtonListener (&picks);
        button->setBounds (30, 30, 180, 32);
        window->setSize (360, 280);
        window->addAndMakeVisible (*button);
        ASSERT_TRUE (popup_test::showOnDesktop (*window, { 0, 0 }));
        ASSERT_TRUE (popup_test::focusWindow (*window));
    }

    void TearDown() override
    {
        if (auto* open = popup_test::openBox (*window))
            open->dismiss();
        pumpUntil ([this] { return popup_test::openBox (*window) == nullptr; }, 2000);
        button = nullptr;
        window = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** What the X server shows of the window now (empty when the capture failed). */
    juce::Image screen (const juce::String& name)
    {
        window->getPeer()->performAnyPendingRepaintsNow();
        pumpMessages (150);
        const auto file = test_artefacts::screenshot (*window, name);
        return file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
    }

    /** Clicks the button and waits for its popup. */
    juce::CallOutBox* openByClick()
    {
        if (! x11_input::click (*button, { button->getWidth() / 2, button->getHeight() / 2 }))
            return nullptr;
        pumpUntil ([this] { return popup_test::openBox (*window) != nullptr; }, 2000);
        return popup_test::openBox (*window);
    }

    TeskLookAndFeel lookAndFeel { false };
    std::unique_ptr<Window> window;
    std::unique_ptr<TeskChoiceButton> button;
    Picks picks;
};
} // namespace

TEST_F (ChoiceButtonAsAUser, ChoosesByPointerAndByKeyboard)
{
    const auto before = screen ("choice-button-as-a-user-1-closed");
    ASSERT_TRUE (before.isValid()) << "no screenshot";

    // A click in the middle of the button, on its label, opens the popup.
    juce::Component::SafePointer<juce::CallOutBox> box (openByClick());
    ASSERT_NE (box, nullptr) << "the click opened no popup";
    auto* chooser = popup_test::chooserIn (box);
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getCurrentRow(), 0);
    pumpMessages (300);
    screen ("choice-button-as-a-user-2-open");

    // The second row.
    ASSERT_TRUE (x11_input::click (*chooser, popup_test::rowCentre (*chooser, 1)));
    ASSERT_TRUE (pumpUntil ([this] { return ! picks.calls.empty(); }, 2000)) << "the listener was not told";
    EXPECT_EQ (picks.calls, std::vector<std::string> { "1:11" });
    EXPECT_TRUE (pumpUntil ([&] { return box == nullptr; }, 2000)) << "the popup stayed open";
    EXPECT_EQ (popup_test::shownText (*button), "Round-trip");
    EXPECT_EQ (button->getSelectedItemIndex(), 1);
    pumpMessages (300);   // past the 200 ms after the choice
    EXPECT_TRUE (button->hasKeyboardFocus (false)) << "the button did not get the keyboard focus back";

    // On the screen: the button's text as it paints itself now, and not as it was with
    // "One-way". (Its arrow is left out: the X server's copy of that stroke differs from the
    // painting into an image by a few levels of anti-aliasing.)
    const auto after = screen ("choice-button-as-a-user-3-chosen");
    ASSERT_TRUE (after.isValid());
    const auto painted = image_checks::snapshot (*window);
    const auto textArea = button->getBounds().withTrimmedRight (24).reduced (4);
    EXPECT_LE (differingPixels (after, painted, textArea), 4) << "the screen does not show the button's painting";
    EXPECT_GT (differingPixels (after, before, textArea), 40) << "the screen still shows the old name";

    // Reopened: the chosen row is current; Down and Return choose the next one.
    box = openByClick();
    ASSERT_NE (box, nullptr) << "the second click opened no popup";
    chooser = popup_test::chooserIn (box);
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getCurrentRow(), 1);
    pumpMessages (300);
    EXPECT_TRUE (box->hasKeyboardFocus (true)) << "the popup does not have the keyboard focus";
    ASSERT_TRUE (x11_input::keys ({ "Down" }));
    pumpMessages (200);
    screen ("choice-button-as-a-user-4-keyboard");
    ASSERT_TRUE (x11_input::keys ({ "Return" }));
    ASSERT_TRUE (pumpUntil ([this] { return picks.calls.size() >= 2; }, 2000)) << "Return chose nothing";
    EXPECT_EQ (picks.calls.back(), "2:12");
    EXPECT_TRUE (pumpUntil ([&] { return box == nullptr; }, 2000));
    EXPECT_EQ (popup_test::shownText (*button), "Multi-city");
    screen ("choice-button-as-a-user-5-keyboard-chosen");
}
