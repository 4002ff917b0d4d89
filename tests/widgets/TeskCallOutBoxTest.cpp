// The call-out box with a modal-event predicate, in a window of ours on the X server: while it
// is modal, a real click (xdotool) on a component outside it reaches that component when the
// predicate answers true for it, and otherwise counts as a click outside the box, which closes
// it; the hide callback runs once the box is hidden; the box and its content are deleted after.
#include "TeskCallOutBox.h"

#include "message_pump.h"
#include "popup_test_support.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A component outside the box that counts the presses it receives. */
struct Target : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    int presses = 0;
};

class TeskCallOutBoxInAWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setSize (500, 400);
        allowed.setBounds (20, 300, 80, 60);
        blocked.setBounds (300, 300, 80, 60);
        window.addAndMakeVisible (allowed);
        window.addAndMakeVisible (blocked);
        ASSERT_TRUE (popup_test::showOnDesktop (window, { 40, 40 }));
        ASSERT_TRUE (popup_test::focusWindow (window));
    }

    void TearDown() override
    {
        if (box != nullptr)
            box->dismiss();
        pumpUntil ([this] { return box == nullptr; }, 2000);
    }

    void launch (std::function<bool (const juce::Component*)> predicate)
    {
        auto panel = std::make_unique<juce::Component>();
        panel->setSize (120, 60);
        content = panel.get();
        box = &TeskCallOutBox::launchAsynchronously (std::move (panel), { 200, 20, 40, 20 }, &window, false,
                                                     std::move (predicate));
        box->onHidden = [this] {
            ++hiddenCalls;
            visibleWhenHiddenRan = box != nullptr && box->isVisible();
        };
    }

    juce::Component window;
    Target allowed, blocked;
    juce::Component::SafePointer<TeskCallOutBox> box;
    juce::Component::SafePointer<juce::Component> content;
    int hiddenCalls = 0;
    bool visibleWhenHiddenRan = true;
};
} // namespace

TEST_F (TeskCallOutBoxInAWindow, AnOutsideClickReachesTheComponentsThePredicateLetsThroughAndClosesTheBoxOtherwise)
{
    struct Case
    {
        const char* what;
        bool withPredicate;
        bool clickAllowed;   // else the blocked target
        bool reaches, closes;
    };
    const std::vector<Case> cases {
        { "let through", true, true, true, false },
        { "not let through", true, false, false, true },
        { "no predicate", false, true, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        allowed.presses = blocked.presses = 0;
        hiddenCalls = 0;
        launch (c.withPredicate ? std::function<bool (const juce::Component*)> (
                                      [this] (const juce::Component* target) { return target == &allowed; })
                                : nullptr);
        ASSERT_NE (box, nullptr);
        ASSERT_TRUE (box->isCurrentlyModal());
        EXPECT_EQ (box->getParentComponent(), &window);
        EXPECT_EQ (content->getParentComponent(), box.getComponent());
        EXPECT_EQ (box->canModalEventBeSentToComponent (&allowed), c.withPredicate);
        EXPECT_FALSE (box->canModalEventBeSentToComponent (&blocked));

        auto& target = c.clickAllowed ? allowed : blocked;
        ASSERT_TRUE (x11_input::click (target, { 40, 30 }));
        pumpMessages (200);
        if (c.reaches)
            EXPECT_EQ (target.presses, 1) << "the click did not reach the component";
        if (c.closes)
        {
            EXPECT_TRUE (pumpUntil ([this] { return box == nullptr && content == nullptr; }, 2000))
                << "the box (or its content) is still there";
            EXPECT_EQ (hiddenCalls, 1);
            EXPECT_FALSE (visibleWhenHiddenRan) << "the hide callback ran before the box was hidden";
        }
        else
        {
            ASSERT_NE (box, nullptr);
            EXPECT_TRUE (box->isVisible() && box->isCurrentlyModal()) << "the box closed";
            EXPECT_EQ (hiddenCalls, 0);
            box->dismiss();
            ASSERT_TRUE (pumpUntil ([this] { return box == nullptr && content == nullptr; }, 2000));
            EXPECT_EQ (hiddenCalls, 1) << "dismissing hides the box and runs the callback";
        }
    }
}
