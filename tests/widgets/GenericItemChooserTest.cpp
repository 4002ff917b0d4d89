// The item chooser: its size from its rows, how a row is drawn, who is told of a choice and in
// which order, that disabled rows cannot be chosen, and its popup (launchPopupChooser) in a
// window of ours on the X server: the current row, the maximum height, and that the box and its
// chooser are gone after a choice and after Escape.
#include "GenericItemChooser.h"
#include "TeskLookAndFeel.h"

#include "message_pump.h"
#include "painting.h"
#include "popup_test_support.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
juce::Array<GenericItemChooserItem> namedItems (const juce::StringArray& names)
{
    juce::Array<GenericItemChooserItem> items;
    for (const auto& name : names)
        items.add (GenericItemChooserItem (name));
    return items;
}

juce::Image icon (int side)
{
    juce::Image image (juce::Image::ARGB, side, side, true);
    image.clear (image.getBounds(), juce::Colours::red);
    return image;
}

juce::Font itemFont()
{
    return juce::Font (16.0f * TeskLookAndFeel::fontScale);
}

/** Records, in order, which listener was told of which row. */
struct Recorder : GenericItemChooser::Listener
{
    Recorder (std::vector<std::string>& log, std::string listenerName) : calls (log), name (std::move (listenerName)) {}
    void genericItemChooserSelected (GenericItemChooser*, int index) override
    {
        calls.push_back (name + ":" + std::to_string (index));
        if (onCall)
            onCall();
    }
    std::vector<std::string>& calls;
    std::string name;
    std::function<void()> onCall;
};

/** A window of ours on the X server, with the X focus, that popups open in. */
class ChooserPopup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setSize (500, 420);
        ASSERT_TRUE (popup_test::showOnDesktop (window, { 30, 30 }));
        ASSERT_TRUE (popup_test::focusWindow (window)) << "the window did not get the X focus";
    }

    void TearDown() override
    {
        if (auto* box = popup_test::openBox (window))
            box->dismiss();
        pumpUntil ([this] { return popup_test::openBox (window) == nullptr; }, 2000);
        pumpMessages (100);
    }

    /** Opens a popup at a target near the top left of the window; the choices go to `chosen`. */
    GenericItemChooser* launch (const juce::Array<GenericItemChooserItem>& items, int selected, int maxHeight)
    {
        GenericItemChooser::launchPopupChooser (items, { 20, 20, 60, 24 }, &window,
                                                [this] (GenericItemChooser*, int index) { chosen.push_back (index); },
                                                selected, maxHeight, false);
        box = popup_test::openBox (window);
        chooser = popup_test::chooserIn (box);
        return chooser;
    }

    juce::Component window;
    juce::Component::SafePointer<juce::CallOutBox> box;
    juce::Component::SafePointer<GenericItemChooser> chooser;
    std::vector<int> chosen;
};
} // namespace

TEST (GenericItemChooser, SizesItselfToItsRows)
{
    const juce::String longName ("A row name well beyond the floor");
    const int longText = (int) std::ceil (itemFont().getStringWidthFloat (longName));
    ASSERT_GT (longText, 60) << "the long name must be wider than the floor";

    struct Case
    {
        const char* what;
        juce::Array<GenericItemChooserItem> items;
        int width, height;
    };
    const std::vector<Case> cases {
        { "no items", {}, 90, 4 },
        { "four short items: the 60 floor plus 30", namedItems ({ "One", "Two", "Six", "Ten" }), 90, 4 * 32 + 4 },
        { "a long name", namedItems ({ "x", longName }), longText + 30, 2 * 32 + 4 },
        { "the long name with an icon: 24 more", juce::Array<GenericItemChooserItem> { GenericItemChooserItem ("x"),
                                                                    GenericItemChooserItem (longName, icon (16)) },
          longText + 24 + 30, 2 * 32 + 4 },
    };
    for (const auto& c : cases)
    {
        GenericItemChooser chooser (c.items, 0);
        EXPECT_EQ (chooser.getWidth(), c.width) << c.what;
        EXPECT_EQ (chooser.getHeight(), c.height) << c.what;
        EXPECT_EQ (chooser.getAutoWidth(), c.width) << c.what;
    }

    // Another row height: rows x (height + 2), limited by a maximum above 0; the icon's share
    // follows the row height.
    GenericItemChooser chooser (juce::Array<GenericItemChooserItem> { GenericItemChooserItem (longName, icon (16)),
                                                                      GenericItemChooserItem ("b"), GenericItemChooserItem ("c") },
                                0);
    chooser.setTopLeftPosition (7, 9);
    chooser.setRowHeight (20);
    EXPECT_EQ (chooser.getBounds(), juce::Rectangle<int> (7, 9, longText + 12 + 30, 3 * 22));
    chooser.setMaxHeight (50);
    EXPECT_EQ (chooser.getHeight(), 50);
    chooser.setRowHeight (10);
    EXPECT_EQ (chooser.getHeight(), 36) << "under the maximum";
    chooser.setRowHeight (0);
    EXPECT_EQ (chooser.getRowHeight(), 1) << "at least one pixel";
}

TEST (GenericItemChooser, DrawsEachRowInItsColourWithItsIconAndSeparator)
{
    juce::Array<GenericItemChooserItem> items { GenericItemChooserItem ("Plain"), GenericItemChooserItem ("Current"),
                                                GenericItemChooserItem ("Off", {}, {}, false, true),
                                                GenericItemChooserItem ("Below a line", {}, {}, true),
                                                GenericItemChooserItem ("Pictured", icon (8)) };
    GenericItemChooser chooser (items, 0);
    chooser.setCurrentRow (1);
    const int w = 200, h = 32;

    struct Case
    {
        int row;
        bool selected;
        juce::uint32 text;
        bool filled;   // the selected-row background
        int textX;
    };
    const std::vector<Case> cases {
        { 0, false, 0xccffffff, false, 8 },   { 0, true, 0xccffffff, true, 8 },
        { 1, false, 0xe666ccff, false, 8 },   { 2, true, 0xb2b2b2b2, false, 8 },   // disabled: never filled
        { 3, false, 0xccffffff, false, 8 },   { 4, false, 0xccffffff, false, h },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("row " + std::to_string (c.row) + (c.selected ? ", selected" : ""));
        const auto p = painting::drawInto (w, h, [&] (juce::Graphics& g) { chooser.paintListBoxItem (c.row, g, w, h, c.selected); });
        ASSERT_FALSE (p.calls->drawnGlyphs.empty());
        for (const auto& glyph : p.calls->drawnGlyphs)
            EXPECT_EQ (glyph.colour, juce::Colour (c.text));
        EXPECT_TRUE (painting::sameOrigins (painting::glyphOrigins (*p.calls),
                                            painting::fittedTextOrigins (itemFont(), items[c.row].name,
                                                                         { c.textX, 0, w - c.textX, h },
                                                                         juce::Justification::centredLeft, 1, 0.5f)));
        const auto fills = p.calls->rectsFilledWith (juce::Colour (0x803d70c8));
        EXPECT_EQ (! fills.empty(), c.filled);
        if (c.filled)
            EXPECT_EQ (fills.front(), juce::Rectangle<float> (0, 0, (float) w, (float) h));
        // The separator: a line along the top edge (right of any text), only on its row.
        if (! c.filled)
            EXPECT_EQ (p.image.getPixelAt (w - 2, 0).getAlpha() > 0, c.row == 3);
        // The icon: inside the square (2, 4, h - 8, h - 8), centred and not enlarged.
        // (Drawn at the opacity of the row's text colour, set just before.)
        const auto isRed = [&p] (int x, int y) {
            const auto px = p.image.getPixelAt (x, y);
            return px.getAlpha() > 0 && px.getRed() > 200 && px.getGreen() < 40 && px.getBlue() < 40;
        };
        EXPECT_EQ (isRed (2 + (h - 8) / 2, 4 + (h - 8) / 2), c.row == 4);
        if (c.row == 4)
            EXPECT_FALSE (isRed (5, 7)) << "the 8-pixel icon was scaled up";
    }

    // A row past the end is empty, in the current colour when it is the current row.
    chooser.setCurrentRow (9);
    const auto past = painting::drawInto (w, h, [&] (juce::Graphics& g) { chooser.paintListBoxItem (9, g, w, h, true); });
    EXPECT_TRUE (past.calls->drawnGlyphs.empty());
    EXPECT_EQ (chooser.getNameForRow (9), "Row 10") << "the framework's text for a row past the end";
    EXPECT_EQ (chooser.getNameForRow (1), "Current");
}

TEST (GenericItemChooser, TellsTheLatestListenerFirstThenOnSelectedAndSkipsOnesRemovedMeanwhile)
{
    std::vector<std::string> calls;
    GenericItemChooser chooser (namedItems ({ "a", "b", "c" }), 7);
    chooser.onSelected = [&] (GenericItemChooser* c, int index) {
        calls.push_back ("onSelected:" + std::to_string (index) + ":" + std::to_string (c->getTag()));
    };

    Recorder a (calls, "A"), b (calls, "B");
    chooser.addListener (&a);
    chooser.addListener (&b);
    chooser.addListener (&a);   // once only
    chooser.returnKeyPressed (2);   // not inside a box: the dismiss step is skipped
    EXPECT_EQ (calls, (std::vector<std::string> { "B:2", "A:2", "onSelected:2:7" }));

    // C, added last, is told first and removes A, which has not been told yet.
    calls.clear();
    Recorder c (calls, "C");
    c.onCall = [&] { chooser.removeListener (&a); };
    chooser.addListener (&c);
    chooser.returnKeyPressed (0);
    EXPECT_EQ (calls, (std::vector<std::string> { "C:0", "B:0", "onSelected:0:7" }));

    // A row past the end is passed on as it is; the receivers check it.
    calls.clear();
    chooser.removeListener (&c);
    chooser.returnKeyPressed (5);
    EXPECT_EQ (calls, (std::vector<std::string> { "B:5", "onSelected:5:7" }));

    // Without dismissOnSelect the chosen row becomes the current one.
    chooser.dismissOnSelect = false;
    chooser.returnKeyPressed (1);
    EXPECT_EQ (chooser.getCurrentRow(), 1);
}

TEST (GenericItemChooser, AListenerThatDeletesTheChooserEndsTheChoiceThere)
{
    std::vector<std::string> calls;
    auto chooser = std::make_unique<GenericItemChooser> (namedItems ({ "a", "b" }), 0);
    chooser->onSelected = [&] (GenericItemChooser*, int) { calls.push_back ("onSelected"); };
    Recorder a (calls, "A"), b (calls, "B");
    b.onCall = [&] { chooser.reset(); };
    chooser->addListener (&a);
    chooser->addListener (&b);
    chooser->returnKeyPressed (1);
    EXPECT_EQ (calls, (std::vector<std::string> { "B:1" }));
    EXPECT_EQ (chooser, nullptr);
}

TEST_F (ChooserPopup, MarksTheSelectedRowAndKeepsToTheMaximumHeight)
{
    const juce::StringArray ten { "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9" };

    ASSERT_NE (launch (namedItems (ten), -1, 0), nullptr);
    EXPECT_EQ (chooser->getHeight(), 10 * 32 + 4);
    EXPECT_EQ (chooser->getCurrentRow(), -1);
    EXPECT_EQ (popup_test::listOf (*chooser)->getNumSelectedRows(), 0);
    EXPECT_TRUE (chooser->dismissOnSelect) << "a popup closes on a choice whatever the caller asked";
    EXPECT_EQ (chooser->getTag(), 0);
    EXPECT_TRUE (box->hasKeyboardFocus (true)) << "the box takes the keyboard focus";
    box->dismiss();
    ASSERT_TRUE (pumpUntil ([this] { return box == nullptr; }, 2000));

    ASSERT_NE (launch (namedItems (ten), 2, 100), nullptr);
    EXPECT_EQ (chooser->getHeight(), 100) << "limited; the list scrolls";
    EXPECT_EQ (chooser->getCurrentRow(), 2);
    auto* list = popup_test::listOf (*chooser);
    EXPECT_EQ (list->getSelectedRow(), 2);
    EXPECT_EQ (list->getNumSelectedRows(), 1);
    EXPECT_TRUE (list->getViewport()->getVerticalScrollBar().isVisible());
    // Drawn as the list draws it: row 2 in the current-item colour on the selected background.
    const auto row = painting::drawInto (90, 32, [&] (juce::Graphics& g) {
        chooser->paintListBoxItem (2, g, 90, 32, list->isRowSelected (2));
    });
    ASSERT_FALSE (row.calls->drawnGlyphs.empty());
    EXPECT_EQ (row.calls->drawnGlyphs.front().colour, juce::Colour (0xe666ccff));
    EXPECT_FALSE (row.calls->rectsFilledWith (juce::Colour (0x803d70c8)).empty());
}

TEST_F (ChooserPopup, ADisabledRowIgnoresClickAndReturnAndAChoiceClosesTheBox)
{
    juce::Array<GenericItemChooserItem> items { GenericItemChooserItem ("Title", {}, {}, false, true),
                                                GenericItemChooserItem ("First"), GenericItemChooserItem ("Second") };
    ASSERT_NE (launch (items, -1, 0), nullptr);
    pumpMessages (250);

    ASSERT_TRUE (x11_input::click (*chooser, popup_test::rowCentre (*chooser, 0)));
    pumpMessages (250);
    ASSERT_TRUE (x11_input::keys ({ "Return" }));
    pumpMessages (250);
    EXPECT_TRUE (chosen.empty()) << "a disabled row was chosen";
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isVisible()) << "a disabled row closed the popup";

    ASSERT_TRUE (x11_input::click (*chooser, popup_test::rowCentre (*chooser, 2)));
    EXPECT_TRUE (pumpUntil ([this] { return box == nullptr && chooser == nullptr; }, 2000)) << "the box stayed after a choice";
    EXPECT_EQ (chosen, std::vector<int> { 2 });
}

TEST_F (ChooserPopup, EscapeClosesTheBoxWithoutAChoice)
{
    ASSERT_NE (launch (namedItems ({ "One", "Two" }), 0, 0), nullptr);
    // A box that consumes its dismissal clicks ignores them, and Escape, for its first 200 ms.
    pumpMessages (300);
    ASSERT_TRUE (x11_input::keys ({ "Escape" }));
    EXPECT_TRUE (pumpUntil ([this] { return box == nullptr && chooser == nullptr; }, 2000)) << "Escape left the box";
    EXPECT_TRUE (chosen.empty());
}

TEST_F (ChooserPopup, ReturnChoosesTheSelectedRow)
{
    ASSERT_NE (launch (namedItems ({ "One", "Two", "Three" }), 1, 0), nullptr);
    pumpMessages (100);
    ASSERT_TRUE (x11_input::keys ({ "Down", "Return" }));
    EXPECT_TRUE (pumpUntil ([this] { return box == nullptr && chooser == nullptr; }, 2000));
    EXPECT_EQ (chosen, std::vector<int> { 2 });
}
