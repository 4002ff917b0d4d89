// Popups while the application goes to the background, on the X server: with our window given
// the X focus each popup opens; then the X focus moves to another client's window (xmessage, a
// child process of this test). The item chooser's popup closes within 400 ms, as does a
// TeskCallOutBox launched to close in the background; a TeskCallOutBox launched to stay and a
// choice button's popup are still open a second later.
#include "GenericItemChooser.h"
#include "TeskCallOutBox.h"
#include "TeskChoiceButton.h"

#include "message_pump.h"
#include "other_x_client.h"
#include "popup_test_support.h"
#include "x11_input.h"

#include <gtest/gtest.h>

#include <vector>

TEST (PopupsInTheBackground, OnlyThePopupsMeantToCloseCloseWhenAnotherClientHasTheFocus)
{
    juce::Component window;
    window.setSize (400, 300);
    TeskChoiceButton choice;
    choice.setBounds (20, 20, 140, 30);
    choice.addItem ("One-way", 0);
    choice.addItem ("Round-trip", 1);
    window.addAndMakeVisible (choice);
    ASSERT_TRUE (popup_test::showOnDesktop (window, { 20, 20 }));

    OtherClient other;
    ASSERT_TRUE (other.start()) << "no xmessage window";

    enum class Kind { itemChooser, boxClosing, boxStaying, choiceButton };
    struct Case
    {
        const char* what;
        Kind kind;
        bool closes;
    };
    const std::vector<Case> cases {
        { "launchPopupChooser", Kind::itemChooser, true },
        { "TeskCallOutBox, dismissed if backgrounded", Kind::boxClosing, true },
        { "TeskCallOutBox, staying in the background", Kind::boxStaying, false },
        { "the choice button's popup", Kind::choiceButton, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (popup_test::focusWindow (window)) << "our window did not get the X focus";

        const juce::Rectangle<int> target (200, 40, 40, 20);
        switch (c.kind)
        {
            case Kind::itemChooser:
                GenericItemChooser::launchPopupChooser ({ GenericItemChooserItem ("a"), GenericItemChooserItem ("b") }, target,
                                                        &window, nullptr, -1, 0);
                break;
            case Kind::boxClosing:
            case Kind::boxStaying:
            {
                auto panel = std::make_unique<juce::Component>();
                panel->setSize (100, 50);
                TeskCallOutBox::launchAsynchronously (std::move (panel), target, &window, c.kind == Kind::boxClosing, nullptr);
                break;
            }
            case Kind::choiceButton:
                choice.showPopup();
                break;
        }
        juce::Component::SafePointer<juce::CallOutBox> box (popup_test::openBox (window));
        ASSERT_NE (box, nullptr);
        const auto open = [&box] { return box != nullptr && box->isVisible(); };

        pumpMessages (500);
        ASSERT_TRUE (open()) << "the popup closed while we had the focus";

        ASSERT_TRUE (other.takeFocus (window)) << "the other client did not get the X focus\n" << other.log;
        if (c.closes)
        {
            EXPECT_TRUE (pumpUntil ([&] { return ! open(); }, 400)) << "still open in the background";
        }
        else
        {
            pumpMessages (1000);
            EXPECT_TRUE (open()) << "closed in the background";
        }

        if (box != nullptr)
            box->dismiss();
        ASSERT_TRUE (pumpUntil ([&] { return box == nullptr; }, 2000));
    }
}
