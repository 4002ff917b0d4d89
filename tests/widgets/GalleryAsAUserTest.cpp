// The widget gallery on the X server, used as a person uses it: xdotool moves the real pointer
// and clicks through the server. A click on the cut-off corner of a quarter button reaches what
// lies beneath it; an image button shows its hover and press overlays on the screen; a
// two-state button steps its image and label at each click, its listener seeing each state; the
// choice button opens its list and shows the row clicked; a drag over the beat grid lights the
// pad under the pointer. The gallery's screenshot is kept.
#include "TeskLookAndFeel.h"
#include "WidgetGallery.h"

#include "image_checks.h"
#include "popup_test_support.h"
#include "message_pump.h"
#include "test_artefacts.h"
#include "x11_input.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
class GalleryAsAUser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        gallery = std::make_unique<WidgetGallery>();
        gallery->setTopLeftPosition (0, 0);
        gallery->addToDesktop (0);
        gallery->setVisible (true);
        for (int i = 0; i < 300 && ! (gallery->isShowing() && gallery->getPeer() != nullptr); ++i)
            pumpMessages (10);
        ASSERT_TRUE (gallery->isShowing());
        pumpMessages (300);
        ASSERT_TRUE (x11_input::focus (*gallery));
    }

    void TearDown() override
    {
        gallery = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** What the X server shows of the gallery now, as an image (empty when the capture failed). */
    juce::Image screen (const juce::String& name)
    {
        gallery->getPeer()->performAnyPendingRepaintsNow();
        pumpMessages (150);
        const auto file = test_artefacts::screenshot (*gallery, name);
        return file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
    }

    /** The screen pixel at a point of a control of the gallery. */
    static juce::Colour pixelAt (const juce::Image& image, juce::Component& control, juce::Point<int> at)
    {
        const auto p = control.getBoundsInParent().getPosition() + at;
        return image.getPixelAt (p.x, p.y);
    }

    TeskLookAndFeel lookAndFeel { false };
    std::unique_ptr<WidgetGallery> gallery;
};
} // namespace

TEST_F (GalleryAsAUser, AClickOnTheCutOffCornerOfAQuarterButtonReachesTheComponentBeneath)
{
    auto& quarter = gallery->quarterBottomRight;
    ASSERT_EQ (quarter.getBounds(), gallery->beneathQuarter.getBounds());

    // The bottom-right corner lies outside the quarter's curve.
    ASSERT_TRUE (x11_input::click (quarter, { quarter.getWidth() - 3, quarter.getHeight() - 3 }));
    pumpMessages (150);
    EXPECT_EQ (gallery->beneathQuarter.clicks, 1) << "the click did not fall through";
    EXPECT_EQ (gallery->quarterClicks, 0);

    // Near the top-left corner it is the button's.
    ASSERT_TRUE (x11_input::click (quarter, { 4, 4 }));
    pumpMessages (150);
    EXPECT_EQ (gallery->quarterClicks, 1);
    EXPECT_EQ (gallery->beneathQuarter.clicks, 1);
}

TEST_F (GalleryAsAUser, HoveringAndPressingAnImageButtonShowItsOverlays)
{
    auto& button = *gallery->overlayButton;
    // A point of the button's background away from its image and its text.
    const juce::Point<int> spot { 6, button.getHeight() / 2 - 6 };
    ASSERT_TRUE (x11_input::moveTo (gallery->label, { 2, 2 }));
    const auto idle = pixelAt (screen ("gallery-idle"), button, spot);
    ASSERT_TRUE (x11_input::moveTo (button, spot));
    const auto over = pixelAt (screen ("gallery-hover"), button, spot);
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    const auto down = pixelAt (screen ("gallery-press"), button, spot);
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    pumpMessages (100);

    // Each overlay is the look-and-feel's colour laid over the button's background.
    const auto overColour = lookAndFeel.findColour (TeskDrawableButton::overColourId);
    const auto downColour = lookAndFeel.findColour (TeskDrawableButton::downColourId);
    EXPECT_TRUE (image_checks::near (over, idle.overlaidWith (overColour), 3))
        << "idle " << idle.toDisplayString (true) << ", hovered " << over.toDisplayString (true);
    EXPECT_TRUE (image_checks::near (down, idle.overlaidWith (downColour), 3))
        << "idle " << idle.toDisplayString (true) << ", pressed " << down.toDisplayString (true);
    EXPECT_GT (down.getPerceivedBrightness(), over.getPerceivedBrightness());
    EXPECT_GT (over.getPerceivedBrightness(), idle.getPerceivedBrightness());
}

TEST_F (GalleryAsAUser, TwoClicksStepATwoStateButtonsImageAndLabel)
{
    auto& button = *gallery->twoState;
    ASSERT_EQ (button.getState(), 1);
    EXPECT_EQ (button.getButtonText(), "On");
    const auto imageArea = button.getImageBounds().toNearestInt();
    const auto before = screen ("gallery-two-state-on");

    ASSERT_TRUE (x11_input::click (button, imageArea.getCentre()));
    pumpMessages (150);
    EXPECT_EQ (button.getState(), 0);
    EXPECT_EQ (button.getButtonText(), "Off");
    const auto after = screen ("gallery-two-state-off");

    ASSERT_TRUE (x11_input::click (button, imageArea.getCentre()));
    pumpMessages (150);
    EXPECT_EQ (button.getState(), 1);
    EXPECT_EQ (button.getButtonText(), "On");
    EXPECT_EQ (gallery->twoStateSeen, (std::vector<int> { 0, 1 })) << "the listener sees each new state";
    EXPECT_FALSE (button.getToggleState()) << "it never toggles";

    // The image on the screen changed with the state.
    ASSERT_TRUE (before.isValid() && after.isValid());
    int differing = 0;
    for (int y = imageArea.getY(); y < imageArea.getBottom(); ++y)
        for (int x = imageArea.getX(); x < imageArea.getRight(); ++x)
            differing += pixelAt (before, button, { x, y }) != pixelAt (after, button, { x, y }) ? 1 : 0;
    EXPECT_GT (differing, imageArea.getWidth()) << "the image did not change";
}

TEST_F (GalleryAsAUser, TheGalleryShowsEveryControl)
{
    const auto shot = screen ("widget-gallery");
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getWidth(), gallery->getWidth());
    // Every control paints something on the screen that differs from the page behind it.
    const auto page = shot.getPixelAt (gallery->getWidth() - 2, 2);
    std::vector<juce::Component*> controls;
    for (auto* c : gallery->getChildren())
        controls.push_back (c);
    for (auto* c : controls)
    {
        if (c == &gallery->beneathQuarter)
            continue;
        const auto painted = image_checks::countPixels (shot, c->getBounds(), [page] (juce::Colour p)
                                                        { return ! image_checks::near (p, page, 6); });
        EXPECT_GT (painted, 0) << c->getName() << " at " << c->getBounds().toString() << " paints nothing";
    }
}

TEST_F (GalleryAsAUser, TheChoiceButtonShowsTheRowClickedInItsList)
{
    auto& button = gallery->choiceButton;
    ASSERT_EQ (popup_test::shownText (button), "Round-trip");
    ASSERT_TRUE (x11_input::click (button, button.getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return popup_test::chooserIn (popup_test::openBox (*gallery)) != nullptr; }, 3000))
        << "the list did not open";
    auto* chooser = popup_test::chooserIn (popup_test::openBox (*gallery));
    pumpMessages (300);   // the box's fade-in
    screen ("gallery-choice-open");

    ASSERT_TRUE (x11_input::click (*chooser, popup_test::rowCentre (*chooser, 0)));
    EXPECT_TRUE (pumpUntil ([&] { return popup_test::openBox (*gallery) == nullptr; }, 3000)) << "the list stayed open";
    EXPECT_EQ (popup_test::shownText (button), "One-way");
    EXPECT_EQ (button.getSelectedItemIndex(), 0);
}

TEST_F (GalleryAsAUser, ADragOverTheBeatGridLightsThePadUnderThePointer)
{
    auto& grid = gallery->beatGrid;
    auto* first = grid.pads[0];
    auto* second = grid.pads[1];
    ASSERT_TRUE (first != nullptr && second != nullptr && first->isVisible() && second->isVisible());
    const auto inPad = [&] (BeatPad* pad) { return grid.getLocalPoint (pad, juce::Point<int> (12, 12)); };

    ASSERT_TRUE (x11_input::moveTo (grid, inPad (first)));
    ASSERT_TRUE (x11_input::xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (x11_input::moveTo (grid, inPad (second)));
    ASSERT_TRUE (pumpUntil ([&] { return gallery->padLighter.seen.size() >= 2; }, 3000));
    const auto shot = screen ("gallery-beat-grid-drag");
    ASSERT_TRUE (x11_input::xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return gallery->padLighter.seen.size() >= 3; }, 3000));

    EXPECT_EQ (gallery->padLighter.seen.joinIntoString (", "), "pressed 0, moved 0>1, released 1");
    ASSERT_TRUE (shot.isValid());
    const auto at = [&] (BeatPad* pad) { return shot.getPixelAt (pad->getScreenX() - gallery->getScreenX() + 12,
                                                                 pad->getScreenY() - gallery->getScreenY() + 12); };
    const auto lit = at (second), dark = at (first);
    EXPECT_GT (lit.getBlue(), lit.getRed() + 40) << "the pad under the pointer is in the on colour";
    EXPECT_LT (std::abs (dark.getBlue() - dark.getRed()), 20) << "the pad left behind is grey again";
    EXPECT_EQ (second->value, 0) << "released";
}
